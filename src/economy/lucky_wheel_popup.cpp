/*
 * Runs a prize wheel that allows one spin per showing. StartAnim draws the slice before the wheel
 * moves, and the rotation only brings that result under the pointer. EndAnim unlocks the popup
 * without paying; GetCoin pays, called by its registered op or on the way out. isBackkeyOn locks
 * input during a spin and while leaving, isSpine stays true from the spin's start until the next
 * Init, and _paid keeps the prize to one payment. The slices must be deserialized before Awake,
 * which looks up one piece node for each of them.
 */
#include "economy/lucky_wheel_popup.h"

#include <nlohmann/json.hpp>

#include "app/scene_manager.h"
#include "app/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "game/solving_area.h"
#include "popups/level_clear_popup.h"
#include "popups/popup_manager.h"
#include "services/ad_manager.h"

void LuckyWhellPopup::Deserialize(const nlohmann::json& d) {
  PopupBase::Deserialize(d);
  // Without the key the present list stays; an empty list in the data, by contrast, clears it.
  if (!d.contains("valuePercents")) return;
  const auto& list = d["valuePercents"];
  if (!list.is_array()) {
    eng::LogError("[DB] lucky wheel: valuePercents is not a list");
    return;
  }
  valuePercents.clear();
  for (const auto& e : list) {
    ValuePercent vp;
    // The object test has to come first, as value() throws on other JSON types. `val` must be a
    // whole number, so 12.5 is turned down, while `per` may have a fraction.
    if (e.is_object() && e.value("val", nlohmann::json()).is_number_integer() &&
        e.value("per", nlohmann::json()).is_number()) {
      vp.val = e["val"].get<int32_t>();
      vp.per = e["per"].get<float>();
    } else {
      eng::LogError("[DB] lucky wheel: bad slice " + e.dump() + ", pays nothing");
    }
    // A bad slice is still added: dropping it would shift the later ones away from their piece
    // nodes and stop angles.
    valuePercents.push_back(vp);
  }
}

void LuckyWhellPopup::Awake() {
  PopupBase::Awake();
  wheelImg = node->FindDeep("wheelImg");
  particlePos = node->FindDeep("particlePos");
  if (eng::Node* n = node->FindDeep("coinTxt")) coinTxt = n->GetComponent<eng::Text>();
  for (size_t i = 0; i < valuePercents.size(); ++i) {
    eng::Node* n = node->FindDeep("piece" + std::to_string(i));
    eng::Animator* a = n ? n->GetComponent<eng::Animator>() : nullptr;
    if (!a) eng::LogError("[DB] lucky wheel: no animator for slice " + std::to_string(i));
    // Null is stored as well, so that the index of a piece stays equal to the index of its slice.
    pieceObjects.push_back(a);
  }
  spinBtns[0] = node->FindDeep("OnPressedAdsBtn");
  spinBtns[1] = node->FindDeep("spinBtnStandby");
  if (eng::Node* n = node->FindDeep("spinBtns")) spinBtnAnim = n->GetComponent<eng::Animator>();
  RegisterOp("OnPressedAdsBtn", [this] { OnPressedAdsBtn(); });
  RegisterOp("GetCoin", [this] { GetCoin(); });
  RegisterOp("EndPopup1", [this] { EndPopup1(); });
  RegisterOp("EndPopup2", [this] { EndPopup2(); });
}

void LuckyWhellPopup::OnDestroy() {
  // Leaves Instance alone if another popup has already taken it over.
  if (Instance == this) Instance = nullptr;
}

bool LuckyWhellPopup::ForTestFlight() {
  const auto* s = SdbManager::GetSdbOrNull<CommonSetting>();
  return s && s->isForTestFlight;
}

void LuckyWhellPopup::PreInit() {
  PopupBase::PreInit();
  // Stand-by look until Init or the listener reports a video.
  ChangeBtns(false);
  myAnim = node->GetComponent<eng::Animator>();
  Instance = this;
  // Registered here and not in Init, since Init runs at each showing and would add the listener
  // again.
  AdManager::Instance()->AddAvailabilityListener(RewardPlacement::LuckyWheel, this,
                                                 [this](bool on) { ChangeBtns(on); });
}

void LuckyWhellPopup::ChangeBtns(bool _isOn) {
  auto* ad = AdManager::Existing();
  // A capped placement keeps the stand-by look even when a video is available; the test flight
  // setting overrides both. Exactly one of the two buttons is active at a time.
  bool available = ForTestFlight() || (_isOn && !(ad && ad->IsCapped(RewardPlacement::LuckyWheel)));
  if (spinBtns[0]) spinBtns[0]->SetActive(available);
  if (spinBtns[1]) spinBtns[1]->SetActive(!available);
  if (spinBtnAnim) spinBtnAnim->Play("LWSpinBtn");
}

// Resets what the last showing left behind; without clearing isSpine the spin button would stay
// dead after the first spin.
void LuckyWhellPopup::Init() {
  PopupBase::Init();
  isBackkeyOn = true;
  isSpine = false;
  _paid = false;
  if (wheelImg) wheelImg->rect.rotation = 0;
  // The button shows whether a spin video can be played now; later changes come through the listener.
  auto* ad = AdManager::Existing();
  ChangeBtns(ad && ad->IsRewardedVideoReady(RewardPlacement::LuckyWheel));
  if (myAnim) myAnim->Play("LWBefore1");
}

// The last chance to pay: after EndPopup1 or EndPopup2 _paid is already set and nothing more
// happens. A wheel that is still turning is not paid here.
void LuckyWhellPopup::Release() {
  // A spin left before its coins came is paid all the same.
  if (isSpine && !_paid && !eng::Tweens().IsTweening(wheelImg)) GetCoin();
  PopupBase::Release();
}

void LuckyWhellPopup::OnPressedAdsBtn() {
  if (!isBackkeyOn || isSpine) return;  // one spin per showing; none while the wheel turns or the popup leaves
  if (ForTestFlight()) {
    StartAnim();
    return;
  }
  // The spin starts when the watched video closes; a cancelled one leaves the wheel waiting.
  eng::OwnerRef self(this);
  AdManager::Instance()->ShowRewardVideo(
      RewardPlacement::LuckyWheel,
      [this, self] {
        // Checked again because the popup may have been destroyed, closed or spun while the video
        // ran. Alive() must come first, before any member is read.
        if (self.Alive() && isBackkeyOn && !isSpine) StartAnim();
      },
      nullptr);
}

// Slices are 60 degrees wide and 1800 is five full turns. Slice 2 with a = 20 gives -1650, which
// is 150 degrees past a full turn and so 30 degrees into the slice from 120 to 180. A larger `a`
// stops nearer the slice's start: slice 0 rests at 50 degrees for a = 0 and at 10 for a = 40,
// clear of both edges.
float LuckyWhellPopup::StopAngle(int idx, int a) { return -(static_cast<float>(a) - 60.0f * idx - 50.0f + 1800.0f); }

float LuckyWhellPopup::WheelRotation() const { return wheelImg ? wheelImg->rect.rotation : 0; }

void LuckyWhellPopup::StartAnim() {
  // Blocks touches while the wheel turns; the back key does not pass through raycasts, so
  // isBackkeyOn locks it separately.
  if (group) group->blocksRaycasts = false;
  if (wheelImg) wheelImg->rect.rotation = 0;
  isBackkeyOn = false;
  isSpine = true;
  _paid = false;
  if (myAnim) myAnim->Play("LWBefore2");
  idx = valuePercents.empty() ? 0 : ValuePercent::ReturnRandomIndex(valuePercents);
  // A draw outside the list falls back to slice 0, which keeps the lookups below in range.
  if (idx < 0 || idx >= static_cast<int>(valuePercents.size())) idx = 0;
  int amount = valuePercents.empty() ? 0 : valuePercents[static_cast<size_t>(idx)].val;
  if (coinTxt) coinTxt->text = "+" + std::to_string(amount);
  eng::Log("[QZ] lucky wheel: " + std::to_string(amount));
  // The upper bound is exclusive, so the offset is 0 to 40.
  int a = eng::RandomRange(0, 41);
  // The whole way round, not the shortest way.
  float z = StopAngle(idx, a);
  // Both branches must end in EndAnim, the step that lifts the locks set above; without a wheel
  // image a timer of the same length calls it.
  if (wheelImg) {
    eng::Node* w = wheelImg;
    auto t = eng::Tweens().To<float>(
        this, w, [w] { return w->rect.rotation; }, [w](const float& r) { w->rect.rotation = r; }, z, kSpinTime);
    t.SetEase(eng::Ease::OutCubic);
    t.OnComplete([this] { EndAnim(); });
  } else {
    eng::Invoke(this, "EndAnim", kSpinTime, [this] { EndAnim(); });
  }
  if (auto* sm = SoundManager::Instance()) sm->PlayEffect(EffectSound::Wheel);
}

// isSpine is left true on purpose of the flow: it blocks a second spin and tells the closing
// methods that a prize is due.
void LuckyWhellPopup::EndAnim() {
  isBackkeyOn = true;
  if (group) group->blocksRaycasts = true;
  if (myAnim) myAnim->Play("LWAfter1");
  if (idx >= 0 && idx < static_cast<int>(pieceObjects.size()) && pieceObjects[static_cast<size_t>(idx)])
    pieceObjects[static_cast<size_t>(idx)]->Play("ScaleUpDown");
}

void LuckyWhellPopup::GetCoin() {
  if (!isSpine || _paid || idx < 0 || idx >= static_cast<int>(valuePercents.size())) return;
  // Set before paying, so a further call from the op, a closing method or Release returns at the
  // first check.
  _paid = true;
  int amount = valuePercents[static_cast<size_t>(idx)].val;
  if (CoinManager::Instance) {
    eng::Vec2 from = particlePos ? particlePos->WorldPosition().xy() : node->WorldPosition().xy();
    // UpdateCoinUI changes the wallet and saves by itself, hence the return: going on would pay
    // the slice twice.
    CoinManager::Instance->UpdateCoinUI(amount, from, 0.5f, 0, 0);
    return;
  }
  UserInfo& user = GameDataManager::userInfoCache;
  // Without a coin bar the record is changed and saved directly. A negative language turns into a
  // huge index here and fails the size check below.
  size_t lan = static_cast<size_t>(user.currentLan);
  if (amount == 0 || lan >= user.coin.size()) return;
  user.coin[lan] += amount;
  GameDataManager::Instance().SaveUserCache(true);
}

void LuckyWhellPopup::GoOn(bool toNextLevel) {
  // A cleared stage wins over `toNextLevel`, so both ways out lead to the stage clear popup after
  // the last level.
  SolvingArea* area = SolvingArea::Existing();
  if (area && area->IsStageClear()) {
    GoToStageClear();
  } else if (toNextLevel) {
    if (area) area->GoNextLevel();
  } else if (auto* sm = SceneManager::Instance()) {
    sm->ChangeScene(SCENE_KIND::LEVEL);
  }
}

void LuckyWhellPopup::OnPressedBackKey() {
  // 1; not while the wheel still slides in: the manager could not hide it yet, and the game would go on under it.
  if (!isBackkeyOn || !IsShown) return;
  // Locks out a second press before anything else happens, since the popup is still there while it
  // leaves.
  isBackkeyOn = false;
  // The key is locked while the wheel turns, so isSpine here means a finished spin: pay and go to
  // the level menu. Without a spin the game goes on to the next level.
  if (isSpine) {
    EndPopup1();
    return;
  }
  // The base version is named explicitly; the override would only lead back to this method.
  PopupBase::OnPressedCloseButton();
  GoOn(true);
}

void LuckyWhellPopup::OnPressedCloseButton() { OnPressedBackKey(); }

void LuckyWhellPopup::EndPopup1() {
  isBackkeyOn = false;
  // Paid before hiding, while the popup's nodes still give the coins their starting point; if the
  // op has already paid, this does nothing.
  GetCoin();
  if (PopupManager* pm = PopupManager::Instance()) pm->PopHidePopup(false);
  GoOn(false);
}

void LuckyWhellPopup::EndPopup2() {
  if (!isInit || !isSpine || eng::Tweens().IsTweening(wheelImg)) return;  // a press while the popup leaves
  isBackkeyOn = false;
  // Same order as in EndPopup1: pay, hide, then move on, here to the next level.
  GetCoin();
  if (PopupManager* pm = PopupManager::Instance()) pm->PopHidePopup(false);
  GoOn(true);
}

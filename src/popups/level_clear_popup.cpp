/*
 * Shows the result of a cleared level, fills the gift gauge and leads the player on. Init resets
 * the showing's flags and displays the gauge as stored; UpdateGauge then raises the stored value
 * and animates slider and label up to it. EndUpdateGauge picks the ordinary end or, with a full
 * gauge, the gift. The ordinary end goes through Leave to the next level, the level menu or the
 * stage clear popup, while the gift is paid by ColectNext, which also opens the lucky wheel.
 * Gauge, play count and coins are kept per language in the cached user record.
 */
#include "popups/level_clear_popup.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/scene_manager.h"
#include "app/sound_manager.h"
#include "app/ui_util.h"
#include "crosspromo/new_cross_promotion_manager.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "economy/lucky_wheel_popup.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/fx/particles.h"
#include "engine/loc/localization.h"
#include "engine/ui/layout.h"
#include "game/solving_area.h"
#include "menus/screens.h"
#include "popups/popup_manager.h"
#include "services/notification_manager.h"
#include "services/game_service_manager.h"

namespace {
UserInfo& User() { return GameDataManager::userInfoCache; }
// A negative language counts as 0. An index past the end is not caught here, so code that indexes
// the record must compare it with the list's size.
size_t Lan() { return static_cast<size_t>(std::max(0, User().currentLan)); }

int& GaugeOf(UserInfo& u) {
  static int none = 0;
  size_t lan = Lan();
  // A record without this language's entry (repaired on load, so not expected) fills a throw-away gauge.
  none = 0;
  return lan < u.gauges.size() ? u.gauges[lan] : none;
}

void Save() { GameDataManager::Instance().SaveUserCache(true); }

void Play(EffectSound e) {
  if (auto* sm = SoundManager::Instance()) sm->PlayEffect(e);
}

template <class T>
T* Find(eng::Node* root, const char* name) {
  eng::Node* n = root->FindDeep(name);
  return n ? n->GetComponent<T>() : nullptr;
}

eng::Gradient ToParticleGradient(const ColorGradient& g) {
  eng::Gradient out;
  // Each color key is sampled through Evaluate at its own time. A gradient without color keys
  // still gets one key at time 0, so the particles always have a color to take.
  for (const GradientColorKey& k : g.colorKeys) out.keys.push_back({k.time, g.Evaluate(k.time)});
  if (out.keys.empty()) out.keys.push_back({0, g.Evaluate(0)});
  return out;
}

// The stage and level just played; the selected stage's first level when there is no puzzle.
StageLevel PlayedLevel() {
  if (SolvingArea* area = SolvingArea::Existing()) return area->currSL;
  return StageLevel(LevelMenu::Instance ? LevelMenu::Instance->stage : 1, 0);
}

bool StageFinished() {
  SolvingArea* area = SolvingArea::Existing();
  return area && area->IsStageClear();
}

void DumpGauge(void* orderedJson) {
  LevelClearPopup* p = LevelClearPopup::Instance;
  PopupManager* pm = PopupManager::Existing();
  // The dump gets a gauge entry only while the popup is on the manager's stack.
  if (!p || !pm || !pm->StackContains(PopupType::LEVEL_CLEAR)) return;
  (*static_cast<nlohmann::ordered_json*>(orderedJson))["gauge"] = p->Val();
}
}  // namespace

// ---- GaugeSlider -------------------------------------------------------------------------------------------------

void GaugeSlider::Deserialize(const nlohmann::json& d) {
  minValue = d.value("minValue", minValue);
  maxValue = d.value("maxValue", maxValue);
  _value = d.value("value", _value);
  _fillName = d.value("fillRect", _fillName);
}

// Deserialize only stores the value; it reaches the bar here, once the fill node has been found by
// name.
void GaugeSlider::Awake() {
  fillRect = node->FindDeep(_fillName);
  SetValue(_value);
}

void GaugeSlider::SetValue(float v) {
  _value = std::clamp(v, minValue, maxValue);
  if (!fillRect) return;
  // The value's share of the range becomes the fill's right anchor: 30 in a range of 0 to 100
  // gives 0.3. Equal limits count as 0, which avoids a division by zero, and at 0 the fill node is
  // switched off.
  float t = maxValue > minValue ? (_value - minValue) / (maxValue - minValue) : 0;
  fillRect->rect.anchorMin = {0, 0};
  fillRect->rect.anchorMax = {t, 1};
  fillRect->SetActive(t > 0);
}

// ---- LevelClearPopup ---------------------------------------------------------------------------------------------

void LevelClearPopup::Awake() {
  PopupBase::Awake();
  eng::Node* root = node;
  wowTxt = Find<eng::Text>(root, "wowTxt");
  levelTxt = Find<eng::Text>(root, "levelTxt");
  gaugeTxt = Find<eng::Text>(root, "gaugeTxt");
  coinTxt = Find<eng::Text>(root, "coinTxt");
  nextBtn = Find<eng::Image>(root, "nextBtn");
  gaugeParticle = Find<eng::ParticleSystem>(root, "gaugeParticle");
  giftGauge = Find<GaugeSlider>(root, "giftGauge");
  particlePos = root->FindDeep("particlePos");
  bannerVided = root->FindDeep("bannerVided");
  if (eng::Node* n = root->FindDeep("particle")) n->GetComponentsInChildren<eng::ParticleSystem>(particle, true);
  // The handlers are found by these texts, so a renamed method must keep its registered name or
  // callers using that name lose it.
  RegisterOp("OnPressedNextBtn", [this] { OnPressedNextBtn(); });
  RegisterOp("UpdateGauge", [this] { UpdateGauge(); });
  RegisterOp("OnBackkey", [this] { OnBackkey(); });
  RegisterOp("ColectNext", [this] { ColectNext(); });
  RegisterOp("CollectExit", [this] { CollectExit(); });
  RegisterOp("OnLuckyWheelPopup", [this] { OnLuckyWheelPopup(); });
  RegisterOp("HideThisPopup", [this] { HideThisPopup(); });
  RegisterOp("SetReview", [this] { SetReview(); });
  RegisterOp("PlaySound", [this] { PlaySound(); });
  RegisterOp("PlayFullSound", [this] { PlayFullSound(); });
  RegisterOp("PlayBannerVideo", [this] { PlayBannerVideo(); });
}

void LevelClearPopup::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void LevelClearPopup::PreInit() {
  PopupBase::PreInit();
  myAnim = node->GetComponent<eng::Animator>();
  if (giftGauge) giftGauge->SetValue(static_cast<float>(GaugeOf(User())));
  Instance = this;
}

void LevelClearPopup::Init() {
  PopupBase::Init();
  // Both flags belong to one showing: the first lets UpdateGauge run once more, the second marks a
  // gift that was earned but not yet paid.
  _gaugeUpdated = false;
  _giftPending = false;
  StageLevel sl = PlayedLevel();
  const CountryClass* country = nullptr;
  // Stages count from 1 and the list from 0, so stage 1 reads entry 0. Without a matching country
  // the colors are left as they were and the popup still works.
  if (countryDatas && sl.stageIdx >= 1 && sl.stageIdx <= static_cast<int>(countryDatas->size()))
    country = &(*countryDatas)[static_cast<size_t>(sl.stageIdx - 1)];
  else eng::LogError("[DB] level clear: no country for stage " + std::to_string(sl.stageIdx));
  // Level indexes count from 0, so index 4 is shown as level 5.
  if (levelTxt) levelTxt->text = GameUtil::ReplaceXX(eng::Localize("levelButton"), sl.levelIdx + 1);
  if (wowTxt) {
    const auto* cd = SdbManager::GetSdbOrNull<CountryData>();
    if (country) wowTxt->color = country->TextColor();
    // The list's size is passed as the upper bound, so the pick relies on RandomRange leaving that
    // bound out.
    if (cd && !cd->wowText.empty())
      wowTxt->text =
          eng::Localize(cd->wowText[static_cast<size_t>(eng::RandomRange(0, static_cast<int>(cd->wowText.size())))]);
  }
  if (nextBtn && country) nextBtn->color = country->NextBtnColor();
  // The frame shows only when a downloaded promotion video can play in it.
  if (bannerVided) bannerVided->SetActive(NewCrossPromotionManager::BannerReady(0));
  if (country) {
    eng::Gradient g = ToParticleGradient(country->ParticleColor());
    for (eng::ParticleSystem* ps : particle) {
      ps->startColor.mode = eng::MinMaxColor::Mode::RandomColor;
      ps->startColor.gradient = g;
    }
  }
  if (myAnim) myAnim->Play("LevelClearPopup", 0, 0);
  // Slider and label start from the gauge as it was before this level; the step is added later by
  // UpdateGauge.
  int gauge = GaugeOf(User());
  if (giftGauge) giftGauge->SetValue(static_cast<float>(gauge));
  SetVal(gauge);
  Save();
  // The label names a fixed amount; what is paid is gaugeReward.
  if (coinTxt) coinTxt->text = GameUtil::ReplaceXX(eng::Localize("coin"), 30);
  // While this is false, the next button and the back key do nothing. The flag below guards the
  // gift in the same way against being taken twice.
  isBackkeyOn = false;
  isBtnPress = false;
  Play(EffectSound::Clear);
  // The frame starts at zero size, even when active, until PlayBannerVideo scales it up.
  if (bannerVided) bannerVided->rect.localScale = {0, 0, 0};
}

// Pays a gift the player earned but did not collect before the popup went. The gauge was already
// emptied and saved by then, so without this the coins would be lost.
void LevelClearPopup::Release() {
  if (_giftPending && !isBtnPress) {
    isBtnPress = true;
    GetCoin();
  }
  _giftPending = false;
  PopupBase::Release();
}

void LevelClearPopup::SetVal(int v) {
  val = v;
  if (gaugeTxt) gaugeTxt->text = std::to_string(v) + "%";
}

void LevelClearPopup::UpdateGauge() {
  // Once per showing, and only while shown: an event of a hidden popup moves nothing.
  if (_gaugeUpdated || !isInit) return;
  _gaugeUpdated = true;
  // With the gauge switched off, the end step still runs, because it starts the animation that
  // follows.
  if (!isUpdateGauge) {
    EndUpdateGauge();
    return;
  }
  UserInfo& user = User();
  size_t lan = Lan();
  int& gauge = GaugeOf(user);
  // The record is raised at once and the animation only catches up with it, so closing the popup
  // half way loses no progress. The clamp drops whatever goes beyond 100.
  gauge = std::clamp(gauge + kGaugeStep, 0, 100);
  int target = gauge;
  // Counts one more played level for this language; the same number is reported as the high score
  // below.
  if (lan < user.gameCnt.size()) user.gameCnt[lan] += 1;
  if (gaugeParticle) gaugeParticle->Play();
  Play(EffectSound::Gauge);
  // EndUpdateGauge has to follow in either case: the slider's tween calls it on completion, and
  // without a slider a timer of the same half second does.
  if (giftGauge) {
    GaugeSlider* s = giftGauge;
    eng::Tweens()
        .To<float>(
            this, s, [s] { return s->Value(); }, [s](const float& v) { s->SetValue(v); }, static_cast<float>(target),
            0.5f)
        .OnComplete([this] { EndUpdateGauge(); });
  } else {
    eng::Invoke(this, "EndUpdateGauge", 0.5f, [this] { EndUpdateGauge(); });
  }
  // The label counts longer than the slider, 0.7 seconds against 0.5. Its target is a fixed copy,
  // so it still heads for 100 after EndUpdateGauge has set a full gauge back to 0.
  eng::Tweens().To<int>(
      this, &val, [this] { return val; }, [this](const int& v) { SetVal(v); }, target, 0.7f);
  Save();
  if (lan < user.gameCnt.size()) GameServiceManager::Instance()->ReportHighScore(user.gameCnt[lan]);
}

void LevelClearPopup::EndUpdateGauge() {
  int& gauge = GaugeOf(User());
  if (gaugeTxt) gaugeTxt->text = std::to_string(gauge) + "%";
  if (gaugeParticle) gaugeParticle->Stop();
  // Only a gauge of 100 gets here, since the value is a whole number clamped to that. It is
  // emptied and saved before the gift is paid, and _giftPending carries the debt until ColectNext
  // or Release settles it.
  if (gauge > 99) {
    if (myAnim) myAnim->Play("LevelClearPopup3", 0, 0);
    gauge = 0;
    Save();
    _giftPending = true;
    if (CoinManager::Instance) CoinManager::Instance->isBlockBtn = true;
  } else {
    if (myAnim) myAnim->Play("LevelClearPopup2", 0, 0);
  }
}

void LevelClearPopup::ColectNext() {
  if (isBtnPress) return;
  // Set before paying so that a second press returns above. Clearing _giftPending as well keeps
  // Release from paying the same gift again.
  isBtnPress = true;
  _giftPending = false;
  GetCoin();
  if (PopupManager* pm = PopupManager::Instance()) pm->ShowPopup(PopupType::LUCKY_WHEEL, true, false);
  // The wheel is asked for first and this popup is hidden only after the delay.
  eng::Invoke(this, "HideThisPopup", kHideDelay, [this] { HideThisPopup(); });
}

void LevelClearPopup::CollectExit() { ColectNext(); }

void LevelClearPopup::GetCoin() {
  const auto* setting = SdbManager::GetSdbOrNull<CommonSetting>();
  // Without the settings table the reward is 0, and the wallet path below then changes and saves
  // nothing.
  int reward = setting ? setting->gaugeReward : 0;
  if (CoinManager::Instance) {
    // The coins start at the particlePos node, or at the popup's own position when the layout has
    // none.
    eng::Vec2 from = particlePos ? particlePos->WorldPosition().xy() : node->WorldPosition().xy();
    CoinManager::Instance->UpdateCoinUI(reward, from, 0.5f, 0, 0);
    return;
  }
  // Without a coin bar the wallet still gets the gift.
  UserInfo& user = User();
  size_t lan = Lan();
  if (reward == 0 || lan >= user.coin.size()) return;
  user.coin[lan] += reward;
  Save();
}

void LevelClearPopup::OnLuckyWheelPopup() {
  if (PopupManager* pm = PopupManager::Instance()) pm->ShowPopup(PopupType::LUCKY_WHEEL, false, false);
}

void LevelClearPopup::HideThisPopup() {
  // By its own type: another popup opened since the gift was taken (the coin bar's offer) may be on top, and
  // hiding the top one would leave this popup up with its one way on already used.
  if (PopupManager* pm = PopupManager::Instance()) pm->PopHidePopup(PopupType::LEVEL_CLEAR, false);
}

// Hides the popup first and picks the destination afterwards. A finished stage leads to the stage
// clear step whichever button was pressed; otherwise toNextLevel decides between the next level
// and the level menu.
void LevelClearPopup::Leave(bool toNextLevel) {
  // One way out per showing: a second press while the popup leaves would skip a level.
  isBackkeyOn = false;
  PopupBase::OnPressedCloseButton();
  if (isInit) {
    // The manager did not take the hide (an animation runs): stay, and let the press come again.
    isBackkeyOn = true;
    return;
  }
  if (StageFinished()) {
    GoToStageClear();
  } else if (toNextLevel) {
    if (SolvingArea* area = SolvingArea::Existing()) area->GoNextLevel();
  } else if (auto* sm = SceneManager::Instance()) {
    sm->ChangeScene(SCENE_KIND::LEVEL);
  }
}

void LevelClearPopup::OnPressedNextBtn() {
  if (!isBackkeyOn) return;
  Leave(true);
}

void LevelClearPopup::OnPressedBackKey() {
  if (!isBackkeyOn) return;
  Leave(false);
}

void LevelClearPopup::OnPressedCloseButton() {
  // The close button shows only in the ordinary end; once the popup leaves it does nothing more.
  if (!isInit) return;
  Leave(false);
}

void LevelClearPopup::SetReview() {
  UserInfo& user = User();
  size_t lan = Lan();
  if (lan >= user.maxSL.size() || user.isReview) return;
  const StageLevel& m = user.maxSL[lan];
  // True from stage 2 on, or in stage 1 from level index 20, which players see as level 21.
  bool farEnough = m.stageIdx > 1 || (m.stageIdx == 1 && m.levelIdx >= 20);
  if (!farEnough) return;
  // Marked as reviewed whatever the player answers: the prompt comes once per record.
  NotificationManager::Instance()->TestRateApp();
  user.isReview = true;
  Save();
}

void LevelClearPopup::PlaySound() { Play(EffectSound::GiftBox); }

void LevelClearPopup::PlayFullSound() { Play(EffectSound::FullGauge); }

void LevelClearPopup::PlayBannerVideo() {
  // Once the stage is finished, neither the video nor its frame is started.
  if (StageFinished()) return;
  if (auto* promo = NewCrossPromotionManager::Existing()) promo->ShowBannerVideo(0);
  if (!bannerVided || !bannerVided->ActiveSelf()) return;
  eng::Node* b = bannerVided;
  // A tween left from an earlier call would write the same scale as the new sequence, so it is
  // stopped first.
  eng::Tweens().Kill(b);
  auto get = [b] { return b->rect.localScale; };
  auto set = [b](const eng::Vec3& s) { b->rect.localScale = s; };
  auto seq = eng::Tweens().NewSequence(this, b);
  // The frame grows to 1.1 in 0.3 seconds and then settles at 0.9 in another 0.1.
  seq.Append(eng::Tweens().To<eng::Vec3>(this, b, get, set, {1.1f, 1.1f, 0}, 0.3f));
  seq.Append(eng::Tweens().To<eng::Vec3>(this, b, get, set, {0.9f, 0.9f, 0}, 0.1f));
}

// ---- the way on after a stage ------------------------------------------------------------------------------------

void GoToStageClear() {
  PopupManager* pm = PopupManager::Instance();
  // The popup is used only when the manager is ready and knows it; otherwise the player goes to
  // the stage menu, so a finished stage still has a way on.
  if (pm && pm->IsInit() && pm->HasPopup(PopupType::STAGE_CLEAR)) {
    pm->ShowPopup(PopupType::STAGE_CLEAR, true, false);
    return;
  }
  eng::Log("[QZ] popup STAGE_CLEAR is not available: back to the stage menu");
  SolvingArea* area = SolvingArea::Existing();
  // The menu is pointed at the stage just played before the scene changes. Without a puzzle or a
  // menu its selection stays as it was.
  if (area && LevelMenu::Instance) LevelMenu::Instance->stage = area->currSL.stageIdx;
  if (auto* sm = SceneManager::Instance()) sm->ChangeScene(SCENE_KIND::STAGE);
}

void RegisterLevelClearComponents() {
  eng::ComponentRegistry::Register<GaugeSlider>("GaugeSlider");
  eng::ComponentRegistry::Register<LevelClearPopup>("LevelClearPopup");
  eng::ComponentRegistry::Register<LuckyWhellPopup>("LuckyWhellPopup");
  // Keeps a repeated call from adding the dump member twice; the component registrations above run
  // at each call.
  static bool dumpAdded = false;
  if (!dumpAdded) {
    dumpAdded = true;
    GameHost::AddDumpMember(DumpGauge);
  }
}

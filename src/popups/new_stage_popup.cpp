#include "popups/new_stage_popup.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/scene_manager.h"
#include "app/sound_manager.h"
#include "data/game_data_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "menus/plag_obj.h"
#include "popups/popup_manager.h"
#include "popups/stage_popup_util.h"

namespace {
StageLevel CurrentMaxSL() {
  const UserInfo& user = GameDataManager::userInfoCache;
  size_t lan = StagePopupLanguage();
  if (lan < user.maxSL.size()) return user.maxSL[lan];
  return {1, 0};
}

constexpr float kReferenceMapWidth = 1080;
}  // namespace

NewStagePopup::~NewStagePopup() {
  if (Instance == this) Instance = nullptr;
}

void NewStagePopup::Deserialize(const nlohmann::json& d) {
  PopupBase::Deserialize(d);
  if (d.contains("balloonSpeed") && d["balloonSpeed"].is_number() && d["balloonSpeed"].get<float>() > 0)
    balloonSpeed = d["balloonSpeed"].get<float>();
  else if (d.contains("balloonSpeed"))
    eng::LogError("[DB] new stage popup: balloonSpeed must be a positive number, kept " + std::to_string(balloonSpeed));
}

void NewStagePopup::Awake() {
  PopupBase::Awake();
  if (eng::Node* n = node->FindDeep("countryTxt")) countryTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("randmarkTxt")) randmarkTxt = n->GetComponent<eng::Text>();
  plagParent = node->FindDeep("plagParent");
  if (eng::Node* n = node->FindDeep("cap")) cap = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("capBase")) _capBase = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("OnPressedCloseButton")) closeBtn = n->GetComponent<eng::Image>();
  hotAirBalloon = node->FindDeep("hotAirBalloon");
  if (eng::Node* n = node->FindDeep("plagObj")) {
    plagObj = n->GetComponent<PlagObj>();
    n->SetActive(false);
  }
  myAnim = node->GetComponent<eng::Animator>();
  RegisterOp("StickLastPlag", [this] { StickLastPlag(); });
  RegisterOp("OnBakkey", [this] { OnBakkey(); });
  RegisterOp("PlayBalloonSound", [this] { PlayBalloonSound(); });
}

void NewStagePopup::PreInit() {
  PopupBase::PreInit();
  Instance = this;
  if (plagObj && plagParent)
    plagPool = std::make_unique<ObjectPool<PlagObj>>(plagObj, "PlagObj", plagParent, 30, 5);
  else
    eng::LogError("[DB] new stage popup: the flag template or its layer is missing");
  if (!hotAirBalloon) eng::LogError("[DB] new stage popup: no balloon");
}

eng::Vec2 NewStagePopup::MapPoint(int countryIdx) const {
  const CountryClass* country = StagePopupCountry(countryIdx, "new stage popup");
  if (!country) return {0, 0};
  float width = plagParent ? plagParent->RectSize().x : kReferenceMapWidth;
  return PlagMapPosition(country->plagPos, width);
}

float NewStagePopup::FlightTime(eng::Vec2 from, eng::Vec2 to, float speed) {
  float dx = to.x - from.x, dy = to.y - from.y;
  float t = speed > 0 ? std::sqrt(dx * dx + dy * dy) / speed : kMinFlightTime;
  return std::max(t, kMinFlightTime);
}

void NewStagePopup::Init() {
  PopupBase::Init();
  StageLevel maxSL = CurrentMaxSL();
  int newIdx = maxSL.stageIdx - 1;
  // 1
  if (const CountryClass* country = StagePopupCountry(newIdx, "new stage popup")) {
    if (countryTxt) countryTxt->text = InStagePopupLanguage(country->countryName);
    if (randmarkTxt) randmarkTxt->text = InStagePopupLanguage(country->randmarkName);
    if (cap) cap->color = country->MainColor();
    if (_capBase) _capBase->color = country->MainColor();
    if (closeBtn) closeBtn->color = country->CloseBtnColor();
  }
  // 2
  isBackkeyOn = false;
  _touchBegan = false;
  SoundManager::Instance()->PlayEffect(EffectSound::NewStage);
  if (myAnim) myAnim->Play("NSP_OffExitBtnWait");
  // 3
  if (plagPool) {
    plagPool->PushAll(false);
    for (int i = 0; i <= maxSL.stageIdx - 2; ++i) {
      PlagObj* plag = plagPool->Pop(true);
      if (!plag) break;
      plag->SetIsPlaying(false);
      plag->node->rect.anchoredPosition = MapPoint(i);
    }
  }
  // 4
  flightTarget = MapPoint(newIdx);
  float width = plagParent ? plagParent->RectSize().x : kReferenceMapWidth;
  flightStart = maxSL.stageIdx <= 1 ? kFirstStart * (width / kReferenceMapWidth) : MapPoint(maxSL.stageIdx - 2);
  moveTime = FlightTime(flightStart, flightTarget, balloonSpeed);
  // 5
  if (hotAirBalloon) {
    eng::Tweens().Kill(&hotAirBalloon->rect);
    hotAirBalloon->rect.anchoredPosition = flightStart;
    eng::Vec3& scale = hotAirBalloon->rect.localScale;
    scale = {1, 1, scale.z};
    eng::Vec2* pos = &hotAirBalloon->rect.anchoredPosition;
    eng::Vec3* sc = &scale;
    auto getPos = [pos] { return *pos; };
    auto setPos = [pos](const eng::Vec2& v) { *pos = v; };
    auto getScale = [sc] { return *sc; };
    auto setScale = [sc](const eng::Vec3& v) { *sc = v; };
    float half = moveTime * 0.5f;
    eng::Tweens()
        .To<eng::Vec2>(this, &hotAirBalloon->rect, getPos, setPos, flightTarget, moveTime)
        .SetDelay(kStartDelay)
        .SetEase(eng::Ease::InOutQuart);
    eng::Tweens()
        .To<eng::Vec3>(this, &hotAirBalloon->rect, getScale, setScale, eng::Vec3{2, 2, sc->z}, half)
        .SetDelay(kStartDelay)
        .SetEase(eng::Ease::OutExpo)
        .OnComplete([this, sc, getScale, setScale, half] {
          eng::Tweens()
              .To<eng::Vec3>(this, &hotAirBalloon->rect, getScale, setScale, eng::Vec3{1, 1, sc->z}, half)
              .SetEase(eng::Ease::InExpo)
              .OnComplete([this] { StickLastPlag(); });
        });
  }
  // 6, 7
  eng::Invoke(this, "PlayBalloonSound", kStartDelay, [this] { PlayBalloonSound(); });
  eng::Invoke(this, "OnBakkey", moveTime + kExitDelay, [this] { OnBakkey(); });
}

void NewStagePopup::StickLastPlag() {
  if (!plagPool) return;
  PlagObj* plag = plagPool->Pop(true);
  if (!plag) return;
  plag->SetIsPlaying(true);
  plag->PlayStickAnim();
  plag->node->rect.anchoredPosition = MapPoint(CurrentMaxSL().stageIdx - 1);
  plag->node->SetAsLastSibling();
  SoundManager::Instance()->PlayEffect(EffectSound::MapPlaced);
}

void NewStagePopup::OnBakkey() {
  if (myAnim) myAnim->Play("NSP_OnExitBtn");
  isBackkeyOn = true;
}

void NewStagePopup::PlayBalloonSound() { SoundManager::Instance()->PlayEffect(EffectSound::AirBalloon); }

void NewStagePopup::Update(float) {
  bool began = _touchBegan;
  _touchBegan = false;
  if (isBackkeyOn && group && group->blocksRaycasts && began) OnPressedCloseButton();
}

void NewStagePopup::OnPressedCloseButton() {
  if (!isBackkeyOn) return;
  // Cleared first: a second touch in the same moment must not start the puzzle twice.
  isBackkeyOn = false;
  if (PopupManager* pm = PopupManager::Existing()) pm->PopHidePopup(false);
  eng::Log("[DB] NEW STAGE POPUP ");
  if (SceneManager* sm = SceneManager::Instance()) sm->ChangeScene(SCENE_KIND::INGAME);
}

void NewStagePopup::OnPressedBackKey() {
  if (!isBackkeyOn) return;
  isBackkeyOn = false;
  if (PopupManager* pm = PopupManager::Existing()) pm->PopHidePopup(false);
  if (SceneManager* sm = SceneManager::Instance()) sm->ChangeScene(SCENE_KIND::INGAME);
}

void NewStagePopup::Release() {
  PopupBase::Release();
  // A popup taken down early leaves no flight, flag or exit behind for its next showing.
  eng::CancelInvoke(this);
  if (hotAirBalloon) eng::Tweens().Kill(&hotAirBalloon->rect);
  if (plagPool) plagPool->PushAll(false);
}

/*
 * Stages the balloon flight that opens a stage, driven by the player's record for the current
 * language. Init places the flags of the stages already passed, then starts tweens that move the
 * balloon and swell it; their setters also refit the picture to the map and advance the small
 * route display. When the swelling has gone down again the new flag is planted, and a separately
 * timed call opens the exit, after which a touch or the back key leads to the INGAME scene.
 * PreInit has to build the flag pool before Init can plant anything, and Release stops tweens and
 * timed calls so the same object can be shown again.
 */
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
#include "engine/loc/localization.h"
#include "menus/plag_obj.h"
#include "popups/popup_manager.h"
#include "popups/stage_popup_util.h"
#include "app/ui_util.h"

namespace {
// A language without an entry in the record counts as being on stage 1. stageIdx starts at 1, so
// callers subtract 1 to get a country index.
StageLevel CurrentMaxSL() {
  const UserInfo& user = GameDataManager::userInfoCache;
  size_t lan = StagePopupLanguage();
  if (lan < user.maxSL.size()) return user.maxSL[lan];
  return {1, 0};
}

// Stands in for the map's width when the flag layer is missing, and scales kFirstStart: on a map
// 540 wide the first flight sets out from (-210, -120).
constexpr float kReferenceMapWidth = 1080;
}  // namespace

// Instance is cleared only while it still points here, so destroying an old popup does not wipe
// out a newer one's entry.
NewStagePopup::~NewStagePopup() {
  if (Instance == this) Instance = nullptr;
}

void NewStagePopup::Deserialize(const nlohmann::json& d) {
  PopupBase::Deserialize(d);
  // A rejected value leaves the previous speed in place, because FlightTime divides by it and
  // would fall back to the minimum time for zero or less.
  if (d.contains("balloonSpeed") && d["balloonSpeed"].is_number() && d["balloonSpeed"].get<float>() > 0)
    balloonSpeed = d["balloonSpeed"].get<float>();
  else if (d.contains("balloonSpeed"))
    eng::LogError("[DB] new stage popup: balloonSpeed must be a positive number, kept " + std::to_string(balloonSpeed));
}

// Children are found by name, and one that is absent leaves its pointer null, which the later
// methods test before use.
void NewStagePopup::Awake() {
  PopupBase::Awake();
  if (eng::Node* n = node->FindDeep("countryTxt")) countryTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("randmarkTxt")) randmarkTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("stageTxt")) _stageTxt = n->GetComponent<eng::Text>();
  plagParent = node->FindDeep("plagParent");
  if (eng::Node* n = node->FindDeep("cap")) cap = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("capBase")) _capBase = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("OnPressedCloseButton")) closeBtn = n->GetComponent<eng::Image>();
  hotAirBalloon = node->FindDeep("hotAirBalloon");
  if (eng::Node* n = node->FindDeep("plagObj")) {
    plagObj = n->GetComponent<PlagObj>();
    // The template itself must not show as a flag on the map; PreInit hands it to the pool.
    n->SetActive(false);
  }
  myAnim = node->GetComponent<eng::Animator>();
  plagClusters.SetTemplate(node->FindDeep("plagCluster"));
  _balloonBody = node->FindDeep("balloonBody");
  if (eng::Node* img = node->FindDeep("balloonImg")) {
    eng::Vec2 size = img->rect.sizeDelta, pivot = img->rect.pivot, at = img->rect.anchoredPosition;
    const float bob = 16;  // the idle clip lifts the picture this much
    // The lower left corner follows from position and pivot: a 200 by 300 picture at (0, 0) with
    // pivot (0.5, 0.5) gives x -100, y -150, width 200 and height 316 with the bob.
    _balloonBox = {at.x - size.x * pivot.x, at.y - size.y * pivot.y, size.x, size.y + bob};
  }
  if (eng::Node* n = node->FindDeep("routeFromFlag")) _routeFrom = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("routeToFlag")) _routeTo = n->GetComponent<eng::Image>();
  _routeFromCard = node->FindDeep("routeFrom");
  _routeToCard = node->FindDeep("routeTo");
  // Kept from loading, so that ShowRoute passes FitCardToSprite the same box at every showing.
  if (_routeToCard) _routeCardBox = _routeToCard->rect.sizeDelta;
  _routeBalloon = node->FindDeep("routeBalloon");
  // Child order matters: ShowRouteProgress takes the first dot as the start of the route and the
  // last as its end.
  if (eng::Node* dots = node->FindDeep("routeDots"))
    for (auto& d : dots->Children())
      if (auto* img = d->GetComponent<eng::Image>()) _routeDots.push_back(img);
  RegisterOp("StickLastPlag", [this] { StickLastPlag(); });
  RegisterOp("OnBakkey", [this] { OnBakkey(); });
  RegisterOp("PlayBalloonSound", [this] { PlayBalloonSound(); });
}

void NewStagePopup::PreInit() {
  PopupBase::PreInit();
  Instance = this;
  // Without a pool no flags are planted, but the flight and the exit still run.
  if (plagObj && plagParent) plagPool = std::make_unique<ObjectPool<PlagObj>>(plagObj, "PlagObj", plagParent, 30, 5);
  else eng::LogError("[DB] new stage popup: the flag template or its layer is missing");
  if (!hotAirBalloon) eng::LogError("[DB] new stage popup: no balloon");
}

// Flags and balloon both take their places from here, so the balloon comes down exactly where its
// flag will stand. An unknown country gives the map's origin.
eng::Vec2 NewStagePopup::MapPoint(int countryIdx) const {
  const CountryClass* country = StagePopupCountry(countryIdx, "new stage popup");
  if (!country) return {0, 0};
  float width = plagParent ? plagParent->RectSize().x : kReferenceMapWidth;
  return PlagMapPosition(country->plagPos, width);
}

// From (0, 0) to (300, 400) at speed 250 is 500 units, so 2 seconds; a hop of 100 units would take
// 0.4 and is raised to 1.
float NewStagePopup::FlightTime(eng::Vec2 from, eng::Vec2 to, float speed) {
  float dx = to.x - from.x, dy = to.y - from.y;
  float t = speed > 0 ? std::sqrt(dx * dx + dy * dy) / speed : kMinFlightTime;
  return std::max(t, kMinFlightTime);
}

void NewStagePopup::Init() {
  PopupBase::Init();
  StageLevel maxSL = CurrentMaxSL();
  // With stageIdx 3 the new country is index 2, flags stand at 0 and 1, and the balloon flies from
  // 1 to 2.
  int newIdx = maxSL.stageIdx - 1;
  if (const CountryClass* country = StagePopupCountry(newIdx, "new stage popup")) {
    if (countryTxt) countryTxt->text = InStagePopupLanguage(country->countryName);
    if (randmarkTxt) randmarkTxt->text = InStagePopupLanguage(country->randmarkName);
    if (cap) cap->color = country->MainColor();
    if (_capBase) _capBase->color = country->MainColor();
    if (closeBtn) closeBtn->color = country->CloseBtnColor();
    _routeColor = country->MainColor();
  }
  // Where "Tap to start" comes once the exit opens, the stage the player flies to meanwhile.
  if (_stageTxt) _stageTxt->text = GameUtil::ReplaceXX(eng::Localize("stageTitle"), maxSL.stageIdx);
  isBackkeyOn = false;
  _touchBegan = false;
  SoundManager::Instance()->PlayEffect(EffectSound::NewStage);
  if (myAnim) myAnim->Play("NSP_OffExitBtnWait");
  if (plagPool) {
    // Flags from an earlier showing go back first, or they would stand twice. On stage 1 the loop
    // below does not run at all.
    plagPool->PushAll(false);
    for (int i = 0; i <= maxSL.stageIdx - 2; ++i) {
      PlagObj* plag = plagPool->Pop(true);
      if (!plag) break;
      plag->SetIsPlaying(false);
      plag->node->rect.anchoredPosition = MapPoint(i);
    }
    float width = plagParent ? plagParent->RectSize().x : kReferenceMapWidth;
    // Runs after the flags have their positions. The new country's flag is not among them yet,
    // since it is popped only on landing.
    plagClusters.Show(plagPool->PopList(), PlagClusterBox(width));
  }
  flightTarget = MapPoint(newIdx);
  float width = plagParent ? plagParent->RectSize().x : kReferenceMapWidth;
  flightStart = maxSL.stageIdx <= 1 ? kFirstStart * (width / kReferenceMapWidth) : MapPoint(maxSL.stageIdx - 2);
  moveTime = FlightTime(flightStart, flightTarget, balloonSpeed);
  if (hotAirBalloon) {
    // Both tweens use the rect's address as their key, so one call stops movement and scaling
    // before the start values are written.
    eng::Tweens().Kill(&hotAirBalloon->rect);
    hotAirBalloon->rect.anchoredPosition = flightStart;
    eng::Vec3& scale = hotAirBalloon->rect.localScale;
    scale = {1, 1, scale.z};
    eng::Vec2* pos = &hotAirBalloon->rect.anchoredPosition;
    eng::Vec3* sc = &scale;
    auto getPos = [pos] { return *pos; };
    // The position is written first because both helpers read it back from the rect.
    auto setPos = [this, pos](const eng::Vec2& v) {
      *pos = v;
      KeepBalloonInMap();
      ShowRouteProgress();
    };
    auto getScale = [sc] { return *sc; };
    auto setScale = [this, sc](const eng::Vec3& v) {
      *sc = v;
      KeepBalloonInMap();
    };
    KeepBalloonInMap();
    // For a moveTime of 4 the balloon grows from second 1 to 3 and shrinks from 3 to 5, ending
    // together with the movement. The shrink has no delay of its own, as it starts when the growth
    // completes.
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
  // Comes after the flight points, the balloon's position and the route colour are set, because it
  // ends by drawing the progress from them.
  ShowRoute(newIdx);
  eng::Invoke(this, "PlayBalloonSound", kStartDelay, [this] { PlayBalloonSound(); });
  // The flight itself ends at moveTime + 1 s, which leaves about 2 s to see the flag planted
  // before the exit opens.
  eng::Invoke(this, "OnBakkey", moveTime + kExitDelay, [this] { OnBakkey(); });
}

void NewStagePopup::KeepBalloonInMap() {
  if (!hotAirBalloon || !_balloonBody || !plagParent || _balloonBox.w <= 0) return;
  const float margin = 10;
  eng::Vec2 half = plagParent->RectSize() * 0.5f;
  eng::Vec2 at = hotAirBalloon->rect.anchoredPosition;
  // The floor keeps the divisions below away from zero.
  float s = std::max(hotAirBalloon->rect.localScale.x, 0.01f);
  // The shift d (in the body's units) that keeps at + s * (d + box) inside the frame, on each axis.
  auto fit = [s, margin](float pos, float extent, float lo, float hi) {
    // With a half width of 540, the balloon at 500, scale 2 and a box from -100 to 100, dMax is 30
    // / 2 - 100 = -85. The picture shifts by -85 and its right edge lands on 530, the margin
    // inside the frame.
    float dMin = (-extent + margin - pos) / s - lo, dMax = (extent - margin - pos) / s - hi;
    // When the picture is larger than the frame no shift fits, so it is centred on the map;
    // otherwise the shift nearest to zero wins.
    return dMin > dMax ? (dMin + dMax) * 0.5f : std::clamp(0.0f, dMin, dMax);
  };
  _balloonBody->rect.anchoredPosition = {fit(at.x, half.x, _balloonBox.x, _balloonBox.x + _balloonBox.w),
                                         fit(at.y, half.y, _balloonBox.y, _balloonBox.y + _balloonBox.h)};
}

void NewStagePopup::ShowRoute(int newIdx) {
  // An unknown country or an empty isoCode yields no sprite, and the card is then hidden.
  auto flagOf = [](int idx) -> std::shared_ptr<eng::Sprite> {
    const CountryClass* c = StagePopupCountry(idx, "new stage popup");
    return c && !c->isoCode.empty() ? eng::LoadSprite("Countries/flag_" + c->isoCode) : nullptr;
  };
  auto show = [this](eng::Node* card, eng::Image* img, std::shared_ptr<eng::Sprite> sprite) {
    if (!card || !img) return;
    img->SetSprite(std::move(sprite));
    card->SetActive(img->sprite != nullptr);
    FitCardToSprite(card, img, _routeCardBox);
  };
  // The first stage sets out from nowhere in particular: no flag at the start.
  show(_routeFromCard, _routeFrom, newIdx >= 1 ? flagOf(newIdx - 1) : nullptr);
  show(_routeToCard, _routeTo, flagOf(newIdx));
  ShowRouteProgress();
}

void NewStagePopup::ShowRouteProgress() {
  if (!hotAirBalloon) return;
  eng::Vec2 way = flightTarget - flightStart, done = hotAirBalloon->rect.anchoredPosition - flightStart;
  float len2 = way.x * way.x + way.y * way.y;
  // Projects the distance flown onto the whole way, so progress follows the eased position and not
  // the clock: 150, 200 out of 300, 400 gives 0.5. Equal start and target give 0.
  float t = len2 > 0 ? std::clamp((done.x * way.x + done.y * way.y) / len2, 0.0f, 1.0f) : 0.0f;
  if (_routeBalloon && !_routeDots.empty()) {
    float x0 = _routeDots.front()->node->rect.anchoredPosition.x, x1 = _routeDots.back()->node->rect.anchoredPosition.x;
    _routeBalloon->rect.anchoredPosition.x = x0 + (x1 - x0) * t;
  }
  for (size_t i = 0; i < _routeDots.size(); ++i) {
    // Five dots sit at 0, 0.25, 0.5, 0.75 and 1, so at half way three are coloured. A single dot
    // waits for the arrival.
    float at = _routeDots.size() > 1 ? static_cast<float>(i) / static_cast<float>(_routeDots.size() - 1) : 1.0f;
    _routeDots[i]->color = at <= t ? _routeColor : eng::Color(0.83f, 0.79f, 0.72f, 1);
  }
}

// Each call takes another flag from the pool; the next PushAll brings it back.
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
  // Cleared every frame, even while the exit is shut, so a tap made during the flight does not
  // close the popup later.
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
  // Shares the flag with the close button, so whichever comes first leaves and the other does
  // nothing.
  isBackkeyOn = false;
  if (PopupManager* pm = PopupManager::Existing()) pm->PopHidePopup(false);
  if (SceneManager* sm = SceneManager::Instance()) sm->ChangeScene(SCENE_KIND::INGAME);
}

void NewStagePopup::Release() {
  PopupBase::Release();
  plagClusters.Clear();
  // A popup taken down early leaves no flight, flag or exit behind for its next showing.
  eng::CancelInvoke(this);
  // The tweens write through pointers into this rect and end by popping a flag, so they are
  // stopped before the flags go back.
  if (hotAirBalloon) eng::Tweens().Kill(&hotAirBalloon->rect);
  if (plagPool) plagPool->PushAll(false);
}

/*
 * Runs the in-game screen around the puzzle: InGameManager passes the scene's PreInit, Init and
 * Release on to the solving area and the background, and handles the back, bonus and reward
 * buttons. The background picks its country by LevelMenu's stage, so that stage has to be set
 * before the scene changes. On each visit BgImageParent sets up the picture, gradient and
 * decoration, then tries to merge them into one cached image; where that is impossible they stay
 * separate layers. StageObj works apart from this, scaling its nodes once to fit the screen.
 */
#include "game/in_game_manager.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/ui_util.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/res/resources.h"
#include "engine/ui/layout.h"
#include "game/solving_area.h"
#include "menus/screens.h"
#include "popups/popup_manager.h"
#include "services/ad_manager.h"

namespace {
const CommonSetting& Settings() {
  static const CommonSetting kDefaults;
  // Looked up on each call, so a table that becomes available later replaces the defaults; callers
  // never have to check for a missing one.
  const CommonSetting* cs = SdbManager::GetSdbOrNull<CommonSetting>();
  return cs ? *cs : kDefaults;
}

void AskPopup(PopupType type, bool isQueued) {
  PopupManager* pm = PopupManager::Instance();
  // A popup that can't be shown is logged and dropped, not kept for later.
  if (!pm || !pm->IsInit() || !pm->GetPopup(type)) {
    eng::Log(std::string("[QZ] popup ") + PopupTypeName(type) + " is not available");
    return;
  }
  pm->ShowPopup(type, isQueued, false);
}

eng::Canvas* CanvasOf(const eng::Node* n) {
  while (n && n->Parent()) n = n->Parent();
  return n ? n->GetComponent<eng::Canvas>() : nullptr;
}
}  // namespace

// ---- InGameManager ------------------------------------------------------------------------------------------------

void InGameManager::Awake() {
  SceneBase::Awake();
  if (eng::Node* n = node->FindDeep("solvingArea")) solvingArea = n->GetComponent<SolvingArea>();
  adsBtn = node->FindDeep("adsBtn");
  adsBtns[0] = node->FindDeep("adsBtnOn");
  adsBtns[1] = node->FindDeep("adsBtnOff");
  if (eng::Node* n = node->FindDeep("imageParent")) imageParent = n->GetComponent<BgImageParent>();
  RegisterOp("OnPressedBackBtn", [this] { OnPressedBackBtn(); });
  RegisterOp("OnPressedBonusBtn", [this] { OnPressedBonusBtn(); });
  RegisterOp("OnPressedAdsBtn", [this] { OnPressedAdsBtn(); });
}

void InGameManager::OnDestroy() {
  SceneBase::OnDestroy();
  // Another instance may have taken over the pointer by now, and must keep it.
  if (Instance == this) Instance = nullptr;
}

void InGameManager::PreInit() {
  SceneBase::PreInit();
  Instance = this;
  AdsBtnChange(false);
  if (Settings().isForTestFlight) AdsBtnChange(true);
  if (solvingArea) solvingArea->PreInit();
  if (imageParent) imageParent->PreInit();
  AdManager::Instance()->AddAvailabilityListener(RewardPlacement::GetCoin, this, [this](bool on) { AdsBtnChange(on); });
  if (pendingStartLevel) eng::Invoke(this, "StartPendingLevel", 0, [this] { StartPendingLevel(); });
}

void InGameManager::StartPendingLevel() {
  if (!pendingStartLevel || !solvingArea) return;
  StageLevel sl = *pendingStartLevel;
  // Cleared before the scene changes, so the request is carried out only once.
  pendingStartLevel.reset();
  if (Title::Instance) Title::Instance->StopInvoke();
  // Both the menu's stage and the puzzle's level must be in place before ChangeScene: Init of this
  // screen reads the first for the background and starts the puzzle with the second.
  if (LevelMenu::Instance) LevelMenu::Instance->stage = sl.stageIdx;
  solvingArea->SetStageAndLevel(sl);
  eng::Log("[QZ] starting at stage " + std::to_string(sl.stageIdx) + ", level " + std::to_string(sl.levelIdx));
  SceneManager::Instance()->ChangeScene(SCENE_KIND::INGAME);
}

void InGameManager::Init() {
  SceneBase::Init();
  if (solvingArea) solvingArea->InitSolvingArea();
  if (imageParent) imageParent->Init();
  if (CoinManager::Instance) {
    CoinManager::Instance->OnCoinBar(0);
    CoinManager::Instance->SetColor(true);
  }
  eng::Log("[DB] INGAME INIT!!!!!!");
  const auto& user = GameDataManager::userInfoCache;
  if (!user.isPlayedTutorial) AskPopup(PopupType::TUTORIAL, true);
  // Both tutorials can be asked for in one visit, so they are queued, the general one first.
  if (!user.isPlayedTutorial4 && user.currentLan == 2) AskPopup(PopupType::TUTORIAL4, true);
}

void InGameManager::Release() {
  SceneBase::Release();
  if (solvingArea) solvingArea->ReleaseSolvingArea();
  if (imageParent) imageParent->Release();
}

void InGameManager::OnPressedBackBtn() {
  // Hands the stage of the level now in play back to the menu, which may still hold another one.
  if (LevelMenu::Instance && solvingArea) LevelMenu::Instance->stage = solvingArea->currSL.stageIdx;
  SceneManager::Instance()->ChangeScene(SCENE_KIND::LEVEL);
}

// Only while the screen takes touches (level completion and tutorials block it).
void InGameManager::OnPressedBackKey() {
  if (group && group->blocksRaycasts) OnPressedBackBtn();
}

void InGameManager::OnPressedBonusBtn() { AskPopup(PopupType::BONUS, false); }

void InGameManager::OnPressedAdsBtn() {
  // In this mode the reward is paid at once, without a video.
  if (Settings().isForTestFlight) {
    GetAdReward();
    return;
  }
  // The video can outlast this screen, so the callback checks that the owner is alive before it
  // touches any member.
  eng::OwnerRef self(this);
  AdManager::Instance()->ShowRewardVideo(
      RewardPlacement::GetCoin,
      [this, self] {
        if (self.Alive()) GetAdReward();
      },
      nullptr);
}

void InGameManager::GetAdReward() {
  // With no coin manager to run the coin display, the balance is changed directly.
  if (!CoinManager::Instance) {
    SolvingArea::ChangeCoins(Settings().adReward);
    return;
  }
  eng::Vec2 from = adsBtn ? adsBtn->WorldPosition().xy() : eng::Vec2{};
  CoinManager::Instance->UpdateCoinUI(Settings().adReward, from, 0.5f, 0, 0);
}

void InGameManager::AdsBtnChange(bool _isOn) {
  auto* ad = AdManager::Existing();
  // The test mode overrides everything; otherwise an available video still counts as off once its
  // cap is reached. The two button nodes are always set to opposite states.
  bool shown = Settings().isForTestFlight || (_isOn && !(ad && ad->IsCapped(RewardPlacement::GetCoin)));
  if (adsBtns[0]) adsBtns[0]->SetActive(shown);
  if (adsBtns[1]) adsBtns[1]->SetActive(!shown);
  if (solvingArea) {
    std::string reward = std::to_string(Settings().adReward);
    if (solvingArea->rewardCoinText1) solvingArea->rewardCoinText1->text = reward;
    if (solvingArea->rewardCoinText2) solvingArea->rewardCoinText2->text = reward;
  }
}

// ---- BgImageParent ------------------------------------------------------------------------------------------------

void BgImageParent::Awake() {
  UIObject::Awake();
  auto image = [this](const char* name) {
    eng::Node* n = node->FindDeep(name);
    return n ? n->GetComponent<eng::Image>() : nullptr;
  };
  bg = image("bg");
  gradient = image("gradient");
  bgColor = image("bgColor");
}

void BgImageParent::PreInit() {
  UIObject::PreInit();
  if (auto* cd = SdbManager::GetSdbOrNull<CountryData>()) countries = &cd->countryData;
}

void BgImageParent::Init() {
  UIObject::Init();
  if (DeviceUtil::GetScaleMatch() == 1.0f) {
    node->rect.sizeDelta = {0, 870};
  } else {
    // The screen's height in canvas units, less the wheel area.
    eng::Canvas* c = CanvasOf(node);
    // A missing canvas or zero scale falls back to 1, which avoids dividing by zero. For example,
    // 2400 pixels at scale 1.5 are 1600 canvas units, which leaves a height of 500.
    float scale = c && c->Scale() > 0 ? c->Scale() : 1;
    node->rect.sizeDelta = {0, eng::Screen::SizePx().y / scale - 1100};
  }
  int stage = LevelMenu::Instance ? LevelMenu::Instance->stage : 1;
  if (!countries || stage < 1 || static_cast<size_t>(stage - 1) >= countries->size()) {
    eng::LogError("[DB] no country for stage " + std::to_string(stage));
    return;
  }
  const CountryClass& country = (*countries)[static_cast<size_t>(stage - 1)];
  // Also replaces the merged sprite that an earlier visit may have left here, so that baking
  // starts again from the country's own picture.
  if (bg) bg->SetSprite(country.bgSprite);
  if (gradient) {
    gradient->SetSprite(country.Gradient());
    // An earlier bake may have switched this node off.
    gradient->node->SetActive(true);
  }
  if (bgColor) {
    bgColor->color = country.BgColor();
    // Under an opaque picture the plain colour would only cost drawing time.
    bgColor->node->SetActive(!bg || !bg->sprite);
  }
  // Covers an Init that follows another without a Release between them; otherwise decorations
  // would pile up.
  if (currBgObj) eng::Node::Destroy(currBgObj);
  currBgObj = nullptr;
  // Loaded on first use and kept for the whole run, including a failed load, which is not tried
  // again.
  static const std::optional<nlohmann::json> decoTemplate = eng::Resources::LoadJson(kDecoTemplate);
  if (!decoTemplate || !decoTemplate->is_object()) {
    eng::LogError(std::string("[QZ] no decoration template ") + kDecoTemplate);
    return;
  }
  currBgObj = eng::BuildUnder(*decoTemplate, node);
  if (eng::Node* img = currBgObj->FindDeep("decoImg"))
    if (auto* im = img->GetComponent<eng::Image>()) im->SetSprite(country.bgDeco);
  // Must come last: the bake reads the final sizes, colours and sprites of all three layers.
  BakeBackground();
}

namespace {
eng::Rect WorldRect(const eng::Node* n) {
  eng::Affine m = n->LocalToWorld();
  eng::Rect r = n->LocalRect();
  // Two opposite corners describe the box only when the node isn't rotated, which is why the bake
  // also tests Upright.
  eng::Vec2 a = m.Apply({r.x, r.y}), b = m.Apply({r.x + r.w, r.y + r.h});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}
bool Upright(const eng::Node* n) {
  eng::Affine m = n->LocalToWorld();
  // The off-diagonal terms reveal rotation or skew, and positive diagonal terms rule out
  // mirroring; the pixel mapping in the bake handles neither.
  return std::fabs(m.b) < 1e-4f && std::fabs(m.c) < 1e-4f && m.a > 0 && m.d > 0;
}
bool Drawable(const eng::Image* im) {
  // A sprite with borders is stretched unevenly, which the bake's straight mapping can't
  // reproduce.
  return im && im->enabled && im->node->ActiveInHierarchy() && im->sprite && im->sprite->image &&
         !im->sprite->HasBorder();
}
}  // namespace

void BgImageParent::BakeBackground() {
  // Software drawing pays for every translucent pixel each frame. The picture, its gradient and the decoration
  // never move against each other during a visit, so they are drawn once into one opaque picture.
  if (!Drawable(bg) || !Upright(bg->node)) return;
  const eng::ImageData& src = *bg->sprite->image;
  if (src.w <= 0 || src.h <= 0) return;
  // The order here is the blending order: the gradient first, the decoration over it.
  std::vector<eng::Image*> overlays;
  if (Drawable(gradient)) overlays.push_back(gradient);
  if (currBgObj)
    if (eng::Node* d = currBgObj->FindDeep("decoImg"))
      if (auto* im = d->GetComponent<eng::Image>(); Drawable(im)) overlays.push_back(im);
  if (overlays.empty()) return;
  const eng::Rect bw = WorldRect(bg->node);
  if (bw.w <= 0 || bw.h <= 0) return;
  // The key gathers whatever changes the result: sprite names, sizes, tints and each overlay's
  // position relative to the picture. Moving the whole background together therefore needs no new
  // bake.
  std::string key = bg->sprite->name;
  for (eng::Image* o : overlays) {
    // Such an overlay may cover only part of its rectangle, while the bake fills all of it.
    // Returning here leaves every layer visible and drawn separately.
    if (!Upright(o->node) || o->preserveAspect || o->fillAmount < 1) return;
    eng::Rect r = WorldRect(o->node);
    key += "|" + o->sprite->name;
    for (float v : {r.x - bw.x, r.y - bw.y, r.w, r.h, bw.w, bw.h, o->color.r, o->color.g, o->color.b, o->color.a})
      key += "," + std::to_string(v);
  }
  // One result is kept, shared by all instances: returning to the same country reuses it, another
  // country replaces it.
  static std::string cachedKey;
  static std::shared_ptr<eng::Sprite> cached;
  if (key != cachedKey || !cached) {
    // Read only to bake: a picture with holes shows what lies behind it and is left as it is.
    if (!eng::EnsurePixels(src)) return;
    bool opaque = true;
    // Every fourth byte is alpha; the scan stops at the first pixel that isn't fully opaque.
    for (size_t i = 0; i < src.rgba.size() && opaque; i += 4) opaque = src.rgba[i + 3] == 255;
    eng::ReleasePixels(src);
    if (!opaque) return;
    // Holds copies of the placement and tint and shared ownership of the image, so that a later
    // remake needs no node. The decoration's node is destroyed at the end of the visit.
    struct Layer {
      std::shared_ptr<const eng::ImageData> image;
      eng::Rect region, rect;
      eng::Color color;
    };
    std::vector<Layer> layers;
    for (eng::Image* o : overlays)
      layers.push_back({o->sprite->image, o->sprite->region, WorldRect(o->node), o->color});
    std::shared_ptr<const eng::ImageData> source = bg->sprite->image;
    auto img = std::make_shared<eng::ImageData>();
    // The result has the source picture's resolution, whatever size it is shown at.
    img->w = src.w;
    img->h = src.h;
    img->id = eng::ImageData::NewImageId();
    // Like a picture read from a file, the baked one holds its pixels only until they are uploaded, and is
    // baked again from its sources when they are asked for.
    img->remake = [source, layers, bw](eng::ImageData& out) {
      if (!eng::EnsurePixels(*source)) return false;
      out.rgba = source->rgba;
      eng::ReleasePixels(*source);
      const int sw = out.w, sh = out.h;
      for (const Layer& o : layers) {
        const eng::ImageData& oi = *o.image;
        // An overlay whose pixels can't be loaded is left out, and the others are still drawn.
        if (!eng::EnsurePixels(oi)) continue;
        const eng::Rect& reg = o.region;
        const eng::Rect& r = o.rect;
        if (r.w <= 0 || r.h <= 0) continue;
        // The picture's pixels whose centres lie under the overlay, each blended with the overlay's nearest texel.
        int x0 = std::max(0, static_cast<int>(std::floor((r.x - bw.x) / bw.w * sw)));
        // The range is rounded outwards and the test on u trims it. With a picture 1000 wide in
        // 500 pixels and an overlay from 100 to 401, x runs from 50 to 200; pixel 200 has its
        // centre at 401, so u is 1 and it is skipped.
        int x1 = std::min(sw, static_cast<int>(std::ceil((r.x + r.w - bw.x) / bw.w * sw)));
        // World y grows upwards but rows count downwards, so the overlay's top edge gives the
        // first row. In a picture 1000 high with 500 rows, an overlay from 600 to 800 covers rows
        // 100 to 199.
        int y0 = std::max(0, static_cast<int>(std::floor((bw.y + bw.h - (r.y + r.h)) / bw.h * sh)));
        int y1 = std::min(sh, static_cast<int>(std::ceil((bw.y + bw.h - r.y) / bw.h * sh)));
        for (int y = y0; y < y1; ++y) {
          float wy = bw.y + bw.h - (static_cast<float>(y) + 0.5f) / sh * bw.h;
          float v = (r.y + r.h - wy) / r.h;
          if (v < 0 || v >= 1) continue;
          // The region offsets into the image, since a sprite may use only part of it; the clamp
          // keeps rounding at the edges inside the pixel data.
          int ty = std::clamp(static_cast<int>(reg.y + v * reg.h), 0, oi.h - 1);
          uint8_t* row = &out.rgba[static_cast<size_t>(y) * static_cast<size_t>(sw) * 4];
          for (int x = x0; x < x1; ++x) {
            float wx = bw.x + (static_cast<float>(x) + 0.5f) / sw * bw.w;
            float u = (wx - r.x) / r.w;
            if (u < 0 || u >= 1) continue;
            int tx = std::clamp(static_cast<int>(reg.x + u * reg.w), 0, oi.w - 1);
            const uint8_t* t =
                &oi.rgba[(static_cast<size_t>(ty) * static_cast<size_t>(oi.w) + static_cast<size_t>(tx)) * 4];
            float a = t[3] / 255.0f * o.color.a;
            if (a <= 0) continue;
            uint8_t* p = row + static_cast<size_t>(x) * 4;
            // Moves the pixel towards the tinted texel by a, with 0.5 added for rounding: 100
            // towards 200 at a = 0.25 gives 125. Alpha isn't written, because the base was checked
            // to be opaque.
            p[0] = static_cast<uint8_t>(p[0] + (t[0] * o.color.r - p[0]) * a + 0.5f);
            p[1] = static_cast<uint8_t>(p[1] + (t[1] * o.color.g - p[1]) * a + 0.5f);
            p[2] = static_cast<uint8_t>(p[2] + (t[2] * o.color.b - p[2]) * a + 0.5f);
          }
        }
        eng::ReleasePixels(oi);
      }
      return true;
    };
    // Works on a copy, so the country's own sprite keeps its image for later visits. The copied
    // region still fits, as the new image has the same dimensions.
    auto sprite = std::make_shared<eng::Sprite>(*bg->sprite);
    sprite->image = img;
    sprite->name = key;
    cached = sprite;
    cachedKey = key;
  }
  bg->sprite = cached;
  // Their pixels are now part of the picture; left on, they would be blended twice.
  for (eng::Image* o : overlays) o->node->SetActive(false);
}

void BgImageParent::Release() {
  UIObject::Release();
  if (currBgObj) eng::Node::Destroy(currBgObj);
  currBgObj = nullptr;
}

// ---- StageObj -----------------------------------------------------------------------------------------------------

bool EqualResolution(const ScreenVector& v, eng::Vec2 _resolution) {
  // An empty entry matches nothing, and the division below needs nonzero sizes. Against 1080 x
  // 1920, a 1080 x 2400 screen gives 1 and 1.25, both rounding to 1, so it matches; 1440 x 2960
  // gives 1.33 and 1.54, which round to 1 and 2, so it doesn't.
  if (v.screenSize.x == 0 || v.screenSize.y == 0) return false;
  // nearbyint rounds halves to even in the default rounding mode.
  return std::nearbyint(_resolution.x / v.screenSize.x) == std::nearbyint(_resolution.y / v.screenSize.y);
}

void StageObj::Deserialize(const nlohmann::json& d) {
  if (d.contains("objs") && d["objs"].is_array())
    for (auto& o : d["objs"])
      if (o.is_string()) _objNames.push_back(o.get<std::string>());
}

void StageObj::Awake() {
  UIObject::Awake();
  for (auto& name : _objNames)
    if (eng::Node* n = node->FindDeep(name)) objs.push_back(n);
  // Only an empty list selects this node itself; listed names that aren't found are just skipped.
  if (_objNames.empty()) objs.push_back(node);
}

void StageObj::OnEnable() {
  // Scale multiplies the current values in place, so a second run would compound: 1.5 twice makes
  // 2.25.
  if (_fitted) return;
  _fitted = true;
  eng::Vec2 s = eng::Screen::SizePx();
  eng::Log(std::to_string(static_cast<int>(s.x)) + " " + std::to_string(static_cast<int>(s.y)));
  if (ContainScreen()) return;
  Scale(FallbackFactor(s, DeviceUtil::GetScaleMatch()));
}

bool StageObj::ContainScreen() {
  eng::Vec2 s = eng::Screen::SizePx();
  // The first match wins, so the order of the entries matters.
  for (const ScreenVector& v : Settings().screenVectorList) {
    if (!EqualResolution(v, s)) continue;
    Scale(v.scale);
    return true;
  }
  return false;
}

float StageObj::FallbackFactor(eng::Vec2 screenPx, float scaleMatch) {
  // A match of 0 keeps the authored size. Otherwise only the height counts: 2400 gives 2400 / 1920
  // = 1.25.
  if (scaleMatch == 0) return 1;
  return screenPx.y < 1920 ? screenPx.y / 720 : screenPx.y / 1920;
}

void StageObj::Scale(float k) {
  for (eng::Node* n : objs) {
    // The offset is scaled along with the size to keep the arrangement in proportion: at 1.5, a
    // position of (100, -40) becomes (150, -60).
    n->rect.anchoredPosition = n->rect.anchoredPosition * k;
    n->rect.localScale = n->rect.localScale * k;
  }
}

/*
 * Ties the flags, the zoomable picture and the postcard grid to one number, the highest stage
 * reached in the current language. PreInit builds the flag pool from what Awake found; Init then
 * enables and refreshes the grid and places the flags, so the three must run in that order. The
 * grid binds a recycled cell, the cell looks up its country, and a press goes back through the
 * cell and the adapter to the popup, with the chosen country left in a static. Cells hand out
 * stage numbers from 1, while countries are looked up from 0.
 */
#include "menus/world_map.h"

#include <algorithm>
#include <set>
#include <string>

#include "app/localize_font.h"
#include "data/game_data_manager.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/tween/motion.h"
#include "engine/tween/tween.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll.h"
#include "engine/ui/ui.h"
#include "menus/plag_obj.h"
#include "popups/popup_manager.h"

namespace {
// A negative language counts as 0. A language with no entry yet starts at stage 1, which gives one
// flag and no open postcard.
StageLevel CurrentMaxSL() {
  const UserInfo& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(std::max(user.currentLan, 0));
  if (lan < user.maxSL.size()) return user.maxSL[lan];
  return {1, 0};
}

size_t Language() { return static_cast<size_t>(std::max(GameDataManager::userInfoCache.currentLan, 0)); }

std::string InLanguage(const std::vector<std::string>& texts) {
  size_t lan = Language();
  return lan < texts.size() ? texts[lan] : std::string();
}

// Null tells the caller to leave the font the text already has.
std::shared_ptr<eng::Font> LanguageFont() {
  LocalizeFont* lf = LocalizeFont::Instance();
  size_t lan = Language();
  return lf && lan < lf->fonts.size() ? lf->fonts[lan] : nullptr;
}

// A stage without a country in the content is drawn blank; said once per stage, not on every rebind.
const CountryClass* CountryAt(int index) {
  const CountryData* cd = SdbManager::GetSdbOrNull<CountryData>();
  if (!cd || index < 0 || index >= static_cast<int>(cd->countryData.size())) {
    // Cells and flags share this set, so a stage reported by one is not reported again by the
    // other. Index 4 is logged as stage 5.
    static std::set<int> told;
    if (told.insert(index).second) eng::Log("[QZ] world map: no country for stage " + std::to_string(index + 1));
    return nullptr;
  }
  // Points into the table itself, so it holds only while that vector stays unchanged.
  return &cd->countryData[static_cast<size_t>(index)];
}
}  // namespace

// ---- WorldMapCell ---------------------------------------------------------------------------------------------------

void WorldMapCell::Awake() {
  UIObject::Awake();
  // A node the layout lacks leaves its pointer null; the methods below test each pointer before
  // using it.
  rockImg = node->FindDeep("rockImg");
  cardImg = node->FindDeep("cardImg");
  if (eng::Node* n = node->FindDeep("buttonImg")) buttonImg = n->GetComponent<eng::InvisibleGraphic>();
  if (eng::Node* n = node->FindDeep("bgImg")) bgImg = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("countryTxt")) countryTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("randmarkTxt")) randmarkTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("stageTxt")) stageTxt = n->GetComponent<eng::Text>();
  RegisterOp("OnPressedCellButton", [this] { OnPressedCellButton(); });
}

void WorldMapCell::SetIsOpened(bool value) {
  _isOpend = value;
  if (rockImg) rockImg->SetActive(!value);
  if (cardImg) cardImg->SetActive(value);
  if (buttonImg) buttonImg->enabled = value;
}

void WorldMapCell::InitWorldMapCell(int index, std::function<void(int)> action) {
  stageCnt = index + 1;
  _buttonAction = std::move(action);
  if (const CountryClass* country = CountryAt(index)) {
    if (bgImg) bgImg->SetSprite(country->cardSprite);
    auto font = LanguageFont();
    if (countryTxt) {
      countryTxt->text = InLanguage(country->countryName);
      if (font) countryTxt->font = font;
    }
    if (randmarkTxt) {
      randmarkTxt->text = InLanguage(country->randmarkName);
      if (font) randmarkTxt->font = font;
    }
  } else {
    // A reused cell must not keep the last country it showed.
    if (bgImg) bgImg->SetSprite(std::shared_ptr<eng::Sprite>());
    if (countryTxt) countryTxt->text.clear();
    if (randmarkTxt) randmarkTxt->text.clear();
  }
  if (stageTxt) stageTxt->text = std::to_string(stageCnt);
  // Closing first puts the cover back on a reused cell that last showed an open stage.
  SetIsOpened(false);
  // Strictly less, because the highest stage is still being played: at stage 4, postcards 1 to 3
  // open and 4 stays covered.
  if (stageCnt < CurrentMaxSL().stageIdx) SetIsOpened(true);
}

void WorldMapCell::OnPressedCellButton() {
  // The open state is tested here too, whatever the press target let through, and calling an empty
  // std::function would throw.
  if (_isOpend && _buttonAction) _buttonAction(stageCnt);
}

// ---- WorldMapScrollView ---------------------------------------------------------------------------------------------

void WorldMapViewsHolder::CollectViews(eng::Node* cellRoot) {
  root = cellRoot;
  worldMapCell = cellRoot ? cellRoot->GetComponent<WorldMapCell>() : nullptr;
}

void WorldMapScrollView::Awake() {
  grid = node->GetComponent<eng::RecyclingGridView>();
  if (!grid) {
    eng::LogError("[QZ] WorldMapScrollView needs a RecyclingGridView on " + node->name);
    return;
  }
  contentTrs = grid->content;
  // Every cell gets its holder when the grid creates it. Binding looks the holder up by node, so a
  // cell that was never announced here is skipped.
  grid->onCellCreated = [this](eng::Node* cell) {
    auto h = std::make_unique<WorldMapViewsHolder>();
    h->CollectViews(cell);
    _holders[cell] = std::move(h);
  };
  grid->onBindCell = [this](eng::Node* cell, int index) {
    if (WorldMapViewsHolder* h = HolderOf(cell)) {
      h->itemIndex = index;
      UpdateCellViewsHolder(*h);
    }
  };
}

WorldMapViewsHolder* WorldMapScrollView::HolderOf(const eng::Node* cell) {
  auto it = _holders.find(cell);
  return it == _holders.end() ? nullptr : it->second.get();
}

WorldMapCellModel WorldMapScrollView::CreateNewWorldMapCellModel(int itemIdx) const {
  return WorldMapCellModel{itemIdx};
}

// The models are rebuilt even without a grid. Binding does not read them; it works from the index
// the grid passes.
void WorldMapScrollView::RefreshWorldMapScrollView() {
  int n = static_cast<int>(ProtectedPromplems::Instance().stageData().Count());
  worldMapCellData.clear();
  for (int i = 0; i < n; ++i) worldMapCellData.push_back(CreateNewWorldMapCellModel(i));
  if (!grid) return;
  grid->SetItemCount(n);
  grid->ScrollTo({0, 0});
  grid->Refresh();
}

void WorldMapScrollView::UpdateCellViewsHolder(WorldMapViewsHolder& holder) {
  if (!isInit || !holder.worldMapCell) return;
  // The action captures this adapter, so the adapter must outlive the cells that hold it.
  holder.worldMapCell->InitWorldMapCell(holder.itemIndex, [this](int cellIdx) { OnPressedWorldMapButton(cellIdx); });
}

void WorldMapScrollView::OnPressedWorldMapButton(int cellIdx) {
  // Stage 5 becomes country 4. It is stored before the popup is requested, because the popup reads
  // it from there.
  WorldMap::popupCountryCnt = cellIdx - 1;
  PopupManager* pm = PopupManager::Instance();
  if (!pm || !pm->IsInit() || !pm->HasPopup(PopupType::WORLD_MAP)) {
    eng::Log("[QZ] popup WORLD_MAP is not available");
    return;
  }
  pm->ShowPopup(PopupType::WORLD_MAP, false);
}

// ---- WorldMap -------------------------------------------------------------------------------------------------------

WorldMap::~WorldMap() {
  // If a newer map has already put itself in Instance, clearing it here would unregister that one.
  if (Instance == this) Instance = nullptr;
}

void WorldMap::Awake() {
  SceneBase::Awake();
  if (eng::Node* n = node->FindDeep("scrollView")) scrollView = n->GetComponent<WorldMapScrollView>();
  plagParent = node->FindDeep("plagParent");
  hotAirBalloon = node->FindDeep("hotAirBalloon");
  if (eng::Node* n = node->FindDeep("plagObj")) {
    plagObj = n->GetComponent<PlagObj>();
    // The template itself stays hidden; PreInit hands it to the pool as the model for the flags.
    n->SetActive(false);
  }
  plagClusters.SetTemplate(node->FindDeep("plagCluster"));
  // Each press on a marker zooms further in, up to where the picture would turn soft.
  plagClusters.onPressed = [this](eng::Vec2 at) { ZoomTo(at, std::min(_zoom * kMarkerZoom, kMaxZoom)); };
  _mapZoom = node->FindDeep("mapZoom");
  _zoomOutBtn = node->FindDeep("OnPressedZoomOutBtn");
  RegisterOp("OnPressedZoomOutBtn", [this] { OnPressedZoomOutBtn(); });
  if (eng::Node* n = node->FindDeep("titleTxt")) titleTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("postcardTxt")) postcardTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("postcardCntTxt")) postcardCntTxt = n->GetComponent<eng::Text>();
  RegisterOp("OnPressedBackBtn", [this] { OnPressedBackBtn(); });
}

void WorldMap::PreInit() {
  SceneBase::PreInit();
  Instance = this;
  if (CoinManager::Instance) CoinManager::Instance->SetColor(false);
  // Without a pool the flags and their markers are left out, while the postcards, texts and
  // balloon still work.
  if (plagObj && plagParent) plagPool = std::make_unique<ObjectPool<PlagObj>>(plagObj, "PlagObj", plagParent, 30, 5);
  else eng::LogError("[QZ] world map: the flag template or its layer is missing");
  stageData = &ProtectedPromplems::Instance();
  countryDatas = SdbManager::GetSdbOrNull<CountryData>();
}

int WorldMap::StageCount() const { return static_cast<int>(ProtectedPromplems::Instance().stageData().Count()); }

// An unknown country gives the map's centre, which looks like a real place, so PlaceFlags checks
// CountryAt before it uses the result.
eng::Vec2 WorldMap::MapPoint(int countryIdx) const {
  const CountryClass* country = CountryAt(countryIdx);
  if (!country) return {0, 0};
  float width = plagParent ? plagParent->RectSize().x : kWorldPictureWidth;
  return PlagMapPosition(country->plagPos, width);
}

void WorldMap::Init() {
  SceneBase::Init();
  if (scrollView) {
    // Must come before the refresh, since the adapter ignores binds until it is switched on and
    // the cells would stay unfilled.
    scrollView->WorldMapScrollInit();
    scrollView->RefreshWorldMapScrollView();
  }
  if (CoinManager::Instance) CoinManager::Instance->SetColor(false);
  PlaceFlags();
  if (titleTxt) titleTxt->text = eng::Localize("worldMapTitle");
  if (postcardTxt) postcardTxt->text = eng::Localize("postcardTitle");
  if (postcardCntTxt) {
    int n = StageCount();
    // Counts passed stages only: at stage 4 of 10 it shows 3 / 10. The clamp keeps a stage number
    // of 0 from giving -1 and one beyond the content from exceeding the total.
    int opened = std::clamp(CurrentMaxSL().stageIdx - 1, 0, n);
    postcardCntTxt->text = std::to_string(opened) + " / " + std::to_string(n);
  }
}

void WorldMap::PlaceFlags() {
  // Whatever way the map was left last time, it starts empty, showing the whole world.
  ReturnFlags();
  ApplyZoom({0, 0}, 1);
  StageLevel maxSL = CurrentMaxSL();
  int n = StageCount();
  // Limits the flags to the stages that exist: with 10 stages and a stage number of 11, ten flags
  // are placed and none of them is highlighted.
  int s = std::min(maxSL.stageIdx, n);
  if (plagPool) {
    for (int i = 0; i < s; ++i) {
      if (!CountryAt(i)) continue;  // no place on the map to put it
      PlagObj* plag = plagPool->Pop(true);
      if (!plag) break;
      // Set outright, so a flag taken from the pool does not depend on its last use.
      plag->SetIsPlaying(false);
      if (i + 1 == maxSL.stageIdx) {
        plag->SetIsPlaying(true);
        plag->OnParticle();
      }
      plag->node->rect.anchoredPosition = MapPoint(i);
      plag->node->SetAsLastSibling();
    }
    // The flag of the stage in progress stands in front of the others.
    for (PlagObj* plag : plagPool->PopList())
      if (plag->IsPlaying()) plag->node->SetAsLastSibling();
    float width = plagParent ? plagParent->RectSize().x : kWorldPictureWidth;
    // Runs once all flags stand in place. The zoom was reset to 1 above, so the box keeps its full
    // size.
    plagClusters.Show(plagPool->PopList(), PlagClusterBox(width) / _zoom);
  }
  // With no stages s is 0, and the test keeps index -1 from being looked up and logged.
  if (hotAirBalloon && s >= 1 && CountryAt(s - 1)) hotAirBalloon->rect.anchoredPosition = MapPoint(s - 1);
}

void WorldMap::ReturnFlags() {
  // Markers stand for flags in use, so they go before the flags return to the pool.
  plagClusters.Clear();
  if (plagPool) plagPool->PushAll(false);
}

void WorldMap::ApplyZoom(eng::Vec2 at, float zoom) {
  // Below 1 the picture would no longer cover its area.
  _zoom = std::max(zoom, 1.0f);
  _zoomAt = at;
  // The small margin keeps the button hidden when rounding leaves the zoom a hair above 1.
  if (_zoomOutBtn) _zoomOutBtn->SetActive(_zoom > 1.001f);
  if (!_mapZoom || !_mapZoom->Parent()) return;
  // The picture always covers the map's area: the point comes to the middle only as far as the edges allow.
  eng::Vec2 room = _mapZoom->Parent()->RectSize() * (0.5f * (_zoom - 1));
  _mapZoom->rect.localScale = {_zoom, _zoom, 1};
  // With an area 1000 wide and zoom 3, room.x is 1000: a point at 200 moves the picture by -600,
  // while one at 450 would need -1350 and stops at -1000. At zoom 1 there is no room, so the
  // picture is centred.
  _mapZoom->rect.anchoredPosition = {std::clamp(-at.x * _zoom, -room.x, room.x),
                                     std::clamp(-at.y * _zoom, -room.y, room.y)};
  // The picture's scale multiplies that of the flags on it, so the inverse cancels it: 3 times 1/3
  // is 1.
  float keep = 1 / _zoom;
  if (plagPool)
    for (PlagObj* p : plagPool->PopList()) p->node->rect.localScale = {keep, keep, 1};
  if (hotAirBalloon) hotAirBalloon->rect.localScale = {keep, keep, 1};
  plagClusters.SetScale(keep);
}

void WorldMap::ZoomTo(eng::Vec2 at, float zoom) {
  if (!_mapZoom) return;
  zoom = std::max(zoom, 1.0f);
  // The flags part as they would stand at the new size; the zoom then carries them apart.
  if (plagPool && plagParent) plagClusters.Show(plagPool->PopList(), PlagClusterBox(plagParent->RectSize().x) / zoom);
  // Markers just shown must match the zoom still on screen; ApplyZoom rescales them from there.
  plagClusters.SetScale(1 / _zoom);
  // Stops a zoom still running, also before the immediate branch, or its next step would overwrite
  // the new position.
  eng::Tweens().Kill(_mapZoom);
  if (eng::ReducedMotion()) {
    ApplyZoom(at, zoom);
    return;
  }
  // Copied by value because ApplyZoom overwrites both members at each step. A zoom begun in the
  // middle of another starts from where the picture stands.
  const eng::Vec2 fromAt = _zoomAt;
  const float fromZoom = _zoom;
  // The tween uses this after the function has returned, so it has to be a member and not a local.
  auto* t = &_zoomProgress;
  *t = 0;
  eng::Tweens()
      .To<float>(
          this, _mapZoom, [t] { return *t; },
          [this, t, fromAt, at, fromZoom, zoom](const float& v) {
            *t = v;
            // Point and zoom move together: going from 1 to 3, the zoom is 2 when v is 0.5.
            ApplyZoom(eng::Lerp(fromAt, at, v), fromZoom + (zoom - fromZoom) * v);
          },
          1.0f, 0.35f)
      .SetEase(eng::Ease::OutCubic);
}

void WorldMap::OnPressedZoomOutBtn() { ZoomTo({0, 0}, 1); }

void WorldMap::OnPressedBackBtn() {
  SceneManager::Instance()->ChangeScene(SCENE_KIND::STAGE);
  // Touches members after the scene change was requested, so this scene must still be alive when
  // ChangeScene returns.
  ReturnFlags();
}
void WorldMap::OnPressedBackKey() { OnPressedBackBtn(); }

// Has to run before a layout that uses these names is built.
void RegisterWorldMapComponents() {
  RegisterMapMenuCommands();
  using eng::ComponentRegistry;
  ComponentRegistry::Register<WorldMap>("WorldMap");
  ComponentRegistry::Register<WorldMapScrollView>("WorldMapScrollView");
  ComponentRegistry::Register<WorldMapCell>("WorldMapCell");
  ComponentRegistry::Register<PlagObj>("PlagObj");
}

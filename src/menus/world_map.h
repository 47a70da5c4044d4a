#pragma once
// The world map: a map with a flag per stage reached (the stage in progress highlighted, the hot-air balloon on
// the furthest flag) over a scrolling grid of postcards, one per stage; the countries already passed show their
// postcard and open it large when pressed, the others stay covered.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/object_pool.h"
#include "app/scene_manager.h"
#include "data/content_tables.h"
#include "engine/core/live_ref.h"
#include "menus/plag_obj.h"

namespace eng {
class Image;
class InvisibleGraphic;
class RecyclingGridView;
class Text;
}  // namespace eng

class PlagObj;
class ProtectedPromplems;

// One postcard of the grid.
class WorldMapCell : public UIObject {
public:
  const char* TypeName() const override { return "WorldMapCell"; }
  // Finds rockImg, cardImg, buttonImg, bgImg, countryTxt and randmarkTxt below this node.
  void Awake() override;

  // `index` is the 0-based country index; the cell shows stage index + 1.
  void InitWorldMapCell(int index, std::function<void(int)> action);
  // The cell's press: an open cell hands its stage number to the action.
  void OnPressedCellButton();

  bool IsOpened() const { return _isOpend; }
  // Shows the rock cover exactly when false, the postcard exactly when true; the press target follows.
  void SetIsOpened(bool value);

  int stageCnt = 1;
  eng::Node* rockImg = nullptr;
  eng::Node* cardImg = nullptr;
  eng::InvisibleGraphic* buttonImg = nullptr;
  eng::Image* bgImg = nullptr;
  eng::Text* countryTxt = nullptr;
  eng::Text* randmarkTxt = nullptr;
  // The stage number on the cover.
  eng::Text* stageTxt = nullptr;

private:
  bool _isOpend = false;
  std::function<void(int)> _buttonAction;
};

struct WorldMapCellModel {
  int stageIdx = 0;
};

struct WorldMapViewsHolder {
  eng::Node* root = nullptr;
  WorldMapCell* worldMapCell = nullptr;
  int itemIndex = -1;
  void CollectViews(eng::Node* cellRoot);
};

// The grid adapter: sits beside the RecyclingGridView and fills its cells.
class WorldMapScrollView : public eng::Component {
public:
  const char* TypeName() const override { return "WorldMapScrollView"; }
  void Awake() override;

  void WorldMapScrollInit() { isInit = true; }
  void WorldMapScrollRelease() { isInit = false; }
  void RefreshWorldMapScrollView();
  void UpdateCellViewsHolder(WorldMapViewsHolder& holder);
  // `cellIdx` is the stage number of the pressed postcard.
  void OnPressedWorldMapButton(int cellIdx);
  WorldMapCellModel CreateNewWorldMapCellModel(int itemIdx) const;

  std::vector<WorldMapCellModel> worldMapCellData;
  eng::RecyclingGridView* grid = nullptr;
  eng::Node* contentTrs = nullptr;
  bool isInit = false;

  WorldMapViewsHolder* HolderOf(const eng::Node* cell);

private:
  std::map<const eng::Node*, std::unique_ptr<WorldMapViewsHolder>> _holders;
};

class WorldMap : public SceneBase {
public:
  static inline eng::LiveRef<WorldMap> Instance;
  // The 0-based country the world-map popup shows, set before it is requested.
  static inline int popupCountryCnt = 0;
  ~WorldMap() override;
  const char* TypeName() const override { return "WorldMap"; }
  void Awake() override;
  void PreInit() override;
  void Init() override;
  void OnPressedBackBtn();
  void OnPressedBackKey() override;

  // The number of stages of the current language.
  int StageCount() const;
  // Where a country's flag stands on the shown map (canvas units from the map's centre).
  eng::Vec2 MapPoint(int countryIdx) const;

  WorldMapScrollView* scrollView = nullptr;
  eng::Node* plagParent = nullptr;
  eng::Node* hotAirBalloon = nullptr;
  PlagObj* plagObj = nullptr;  // the flag template
  std::unique_ptr<ObjectPool<PlagObj>> plagPool;
  // The markers that stand for flags merged where they crowd.
  PlagClusterMarkers plagClusters;
  const CountryData* countryDatas = nullptr;
  ProtectedPromplems* stageData = nullptr;
  // The screen title and the postcard count above the grid.
  eng::Text* titleTxt = nullptr;
  eng::Text* postcardTxt = nullptr;
  eng::Text* postcardCntTxt = nullptr;

  // The map zoomed by `zoom` about `at` (map units), the flags and markers kept at their size; a press on a
  // marker zooms there so its flags stand apart, the globe button (OnPressedZoomOutBtn) shows the whole world.
  void ZoomTo(eng::Vec2 at, float zoom);
  void OnPressedZoomOutBtn();
  float Zoom() const { return _zoom; }
  static constexpr float kMarkerZoom = 3.0f;
  static constexpr float kMaxZoom = 7.0f;

private:
  void PlaceFlags();
  void ReturnFlags();
  void ApplyZoom(eng::Vec2 at, float zoom);
  eng::Node* _mapZoom = nullptr;
  eng::Node* _zoomOutBtn = nullptr;
  float _zoom = 1;
  float _zoomProgress = 0;
  eng::Vec2 _zoomAt{0, 0};
};

// Registers the world map's component types (and the map flag) with the layout builder.
void RegisterWorldMapComponents();

// The runner's commands and dump members for the level menu and the world map (map_menu_commands.cpp).
void RegisterMapMenuCommands();

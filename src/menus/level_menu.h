#pragma once
// The level menu: the levels of the selected stage as a scrolling grid of round numbered buttons in the colours
// of the stage's country. Reached levels are open and start the puzzle there; the others are locked.
// The one level menu also owns the game-wide selected stage, `LevelMenu::Instance->stage`.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/scene_manager.h"
#include "data/content_tables.h"
#include "engine/core/live_ref.h"

namespace eng {
class Image;
class InvisibleGraphic;
class RecyclingGridView;
class Text;
}  // namespace eng

class LevelMenu;

// How a level button looks beside open and locked: a level already cleared, the one to play next, or one not
// reached yet.
enum class LevelCellState { Cleared, Current, Locked };

// One round level button.
class LevelCell : public UIObject {
public:
  const char* TypeName() const override { return "LevelCell"; }
  // Finds buttonImg, circleBg0..2 and levelText below this node, and the marks of the states.
  void Awake() override;

  void InitLevelCell(int cellIdx, std::function<void(int)> onPressedLevelAction);
  // The cell's press: an open cell hands its level index to the action.
  void OnPressedCellButton();
  // Open: the country's open colour around white; locked: its locked colours.
  void SetColor();

  bool IsOpened() const { return _isOpend; }
  // Also switches the press target and recolours the cell.
  void SetIsOpened(bool value);
  int CellIdx() const { return _cellIdx; }
  // Also writes the number shown (the index + 1).
  void SetCellIdx(int value);

  LevelCellState State() const { return _state; }
  // The state of level cellIdx of `stage` for a player whose furthest level is maxSL.
  static LevelCellState StateOf(int stage, int cellIdx, StageLevel maxSL);

  eng::InvisibleGraphic* buttonImg = nullptr;
  std::array<eng::Image*, 3> circleBg{};
  eng::Text* levelText = nullptr;
  // The marks: a halo round the level to play next, a lock on the levels not reached, a star under the cleared.
  eng::Image* currentHalo = nullptr;
  eng::Node* lockIcon = nullptr;
  eng::Node* clearMark = nullptr;

private:
  // Shows the marks of _state and places the number for it.
  void ShowState();
  LevelCellState _state = LevelCellState::Locked;
  eng::Vec2 _textPos{0, 0};
  float _textSize = 0;
  bool _isOpend = false;
  int _cellIdx = 0;
  std::function<void(int)> _buttonAction;
};

struct LevelCellModel {
  int skinIdx = 0;
};

// What the grid view keeps per cell object.
struct LevelViewsHolder {
  eng::Node* root = nullptr;
  LevelCell* levelCell = nullptr;
  int itemIndex = -1;
  void CollectViews(eng::Node* cellRoot);
};

// The grid adapter: sits beside the RecyclingGridView and fills its cells.
class LevelScroll : public eng::Component {
public:
  const char* TypeName() const override { return "LevelScroll"; }
  void Awake() override;

  void LevelScrollInit();
  void RefreshLevelScrollView();
  void UpdateCellViewsHolder(LevelViewsHolder& holder);
  void OnPressedLevelButton(int cellIdx);
  LevelCellModel CreateNewLevelCellModel(int itemIdx) const;
  // Sets the number of cells.
  void ResetItems(int count);

  // The canvas units the grid opens scrolled down by, before clamping: the furthest level's row (five levels a
  // row, 200 units apart) on the stage in progress, else the top.
  static float ScrollTarget(int stage, StageLevel maxSL);

  std::vector<LevelCellModel> levelCellData;
  eng::RecyclingGridView* grid = nullptr;
  eng::Node* contentTrs = nullptr;
  eng::RectTransform* recTr = nullptr;
  bool isInit = false;
  LevelMenu* levelMenu = nullptr;

  LevelViewsHolder* HolderOf(const eng::Node* cell);

private:
  std::map<const eng::Node*, std::unique_ptr<LevelViewsHolder>> _holders;
};

class LevelMenu : public SceneBase {
public:
  static inline eng::LiveRef<LevelMenu> Instance;
  ~LevelMenu() override;
  const char* TypeName() const override { return "LevelMenu"; }
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void PreInit() override;
  void Init() override;
  void OnPressedBackBtn();
  void OnPressedBackKey() override;

  // The selected stage (a stage number from 1).
  int stage = 1;
  LevelScroll* levelScroll = nullptr;
  eng::Text* randMarkTxt = nullptr;
  eng::Image* bgImg = nullptr;
  // The country's name and landmark under the title, its flag, and its pale landscape along the bottom.
  eng::Text* countryTxt = nullptr;
  eng::Image* decoImg = nullptr;
  eng::Image* flagImg = nullptr;
  // How many levels of the stage are cleared, as a count and a bar.
  eng::Text* progressTxt = nullptr;
  eng::Node* progressFill = nullptr;
  const CountryData* countryDatas = nullptr;

  // The country of the selected stage, or none.
  const CountryClass* Country() const;

private:
  // The flag card takes the flag's own proportions within the room the layout gives it.
  void FitFlagCard();
  void ShowProgress(int levels);
  // The grid below the header, as tall as its rows (within the screen) and centred in the room left.
  void FitGrid();
  eng::Node* _hero = nullptr;
  eng::Node* _flagCard = nullptr;
  eng::Vec2 _flagBox{0, 0};
};

// Registers the level menu's component types with the layout builder.
void RegisterLevelMenuComponents();

// The level menu, built from the shipped layout over the real English content: which cells open for the stage in
// progress, a passed and a later stage, their colours, the row the grid opens at (also on a long synthetic stage
// that really scrolls), presses through the pointer, and the ways back.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_fixture.h"
#include "app/game_host.h"
#include "headless_play.h"
#include "app/scene_manager.h"
#include "app/ui_util.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"
#include "engine/anim/animator.h"
#include "engine/loc/localization.h"
#include "engine/res/resources.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll.h"
#include "game/solving_area.h"
#include "menus/level_menu.h"

TEST(LevelScrollTarget, FurthestRowOnTheStageInProgressElseTheTop) {
  struct Case {
    int stage;
    StageLevel maxSL;
    float target;
    const char* what;
  } cases[] = {
      {3, {3, 0}, 20, "first row"},
      {3, {3, 4}, 20, "fifth level: still the first row"},
      {3, {3, 5}, 220, "sixth level: second row"},
      {3, {3, 7}, 220, "eighth level: second row"},
      {3, {3, 12}, 420, "thirteenth level: third row"},
      {2, {3, 7}, 20, "a passed stage opens at the top"},
      {4, {3, 7}, 20, "a later stage opens at the top"},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(LevelScroll::ScrollTarget(c.stage, c.maxSL), c.target) << c.what;
}

class LevelMenuTest : public AppFixture {
protected:
  static void SetUpTestSuite() {
    ProtectedPromplems::Instance().PreInit();
    eng::Localization::Current().Load();
  }

  void SetUp() override {
    AppFixture::SetUp();
    RegisterAppComponents();
    eng::RegisterEngineAnimComponents();
    auto& user = GameDataManager::userInfoCache;
    user.currentLan = 1;
    ProtectedPromplems::Instance().SetLanguage(1);
    eng::Localization::Current().SetLanguage(1);

    root = engine->world.CreateRoot("MainGame");
    root->AddComponent<eng::Canvas>()->SetScreen({1080, 1920});
    area = root->CreateChild("solvingArea")->AddComponent<SolvingArea>();
    auto data = eng::Resources::LoadJson("UI/Screens/LevelMenu");
    ASSERT_TRUE(data.has_value());
    menu = eng::BuildUnder(*data, root)->GetComponent<LevelMenu>();
    ASSERT_NE(menu, nullptr);
    menu->PreInit();
    ASSERT_EQ(LevelMenu::Instance, menu);
    ASSERT_NE(menu->levelScroll, nullptr);
    grid = menu->levelScroll->grid;
    ASSERT_NE(grid, nullptr);
  }
  void TearDown() override { AppFixture::TearDown(); }

  void Enter(int stage, StageLevel maxSL) {
    GameDataManager::userInfoCache.maxSL[1] = maxSL;
    menu->stage = stage;
    SceneManager::Instance()->currentScene = SCENE_KIND::LEVEL;
    menu->Init();
    menu->SetActiveCanvasGroup(true, 0);
    Run(0.05f);
  }
  LevelCell* Cell(int level) const {
    eng::Node* n = grid->GetCellForItem(level);
    return n ? n->GetComponent<LevelCell>() : nullptr;
  }
  std::vector<bool> OpenCells() const {
    std::vector<bool> open;
    for (int i = 0; i < grid->ItemCount(); ++i) open.push_back(Cell(i) && Cell(i)->IsOpened());
    return open;
  }
  void Tap(eng::Node* n) {
    eng::Rect r = eng::ScreenBounds(n);
    eng::Vec2 at{r.x + r.w / 2, r.y + r.h / 2};
    engine->pointer.Down(at);
    engine->Frame(1.0f / 60);
    engine->pointer.Up(at);
    engine->Frame(1.0f / 60);
  }
  const CountryClass& Country(int stage) const {
    return SdbManager::GetSdbOrNull<CountryData>()->countryData[static_cast<size_t>(stage - 1)];
  }
  float Scroll() const { return menu->levelScroll->contentTrs->rect.anchoredPosition.y; }

  eng::Node* root = nullptr;
  SolvingArea* area = nullptr;
  LevelMenu* menu = nullptr;
  eng::RecyclingGridView* grid = nullptr;
};

TEST_F(LevelMenuTest, CellsOpenUpToTheFurthestLevelOnlyOnTheStageInProgress) {
  const std::vector<bool> none(10, false), all(10, true);
  std::vector<bool> eight(10, false);
  for (int i = 0; i < 8; ++i) eight[static_cast<size_t>(i)] = true;
  std::vector<bool> first(10, false);
  first[0] = true;
  struct Case {
    int stage;
    StageLevel maxSL;
    std::vector<bool> open;
    const char* what;
  } cases[] = {
      {3, {3, 7}, eight, "in progress at level 8: levels 1 to 8 open"},
      {2, {3, 7}, all, "a passed stage: every level open"},
      {4, {3, 7}, none, "a later stage: every level locked"},
      {1, {1, 0}, first, "a new player: only the first level"},
      {60, {61, 0}, all, "every stage finished: the last one is all open"},
  };
  // One menu for every case, as in the game: the same cells are bound again on each entry.
  int cellsMade = -1;
  for (const Case& c : cases) {
    Enter(c.stage, c.maxSL);
    ASSERT_EQ(grid->ItemCount(), 10) << c.what;
    EXPECT_EQ(OpenCells(), c.open) << c.what;
    for (int i = 0; i < 10; ++i) {
      ASSERT_NE(Cell(i), nullptr);
      EXPECT_EQ(Cell(i)->CellIdx(), i);
      EXPECT_EQ(Cell(i)->levelText->text, std::to_string(i + 1)) << c.what;
      EXPECT_EQ(Cell(i)->buttonImg->enabled, c.open[static_cast<size_t>(i)]) << c.what << ", press target of " << i;
    }
    EXPECT_EQ(menu->randMarkTxt->text, "Stage " + std::to_string(c.stage));
    if (cellsMade < 0) cellsMade = grid->CreatedCellCount();
    EXPECT_EQ(grid->CreatedCellCount(), cellsMade) << c.what;
  }
}

TEST_F(LevelMenuTest, CellsAndBackgroundTakeTheCountrysColours) {
  Enter(3, {3, 2});
  const CountryClass& country = Country(3);
  auto open = country.OpenBtnColor(), lock = country.LockBtnColor();
  ASSERT_GE(lock.size(), 2u);
  LevelCell* o = Cell(2);
  EXPECT_EQ(o->circleBg[0]->color, open[0]);
  EXPECT_EQ(o->circleBg[1]->color, eng::Color::White());
  EXPECT_EQ(o->circleBg[2]->color, open[0]);
  EXPECT_EQ(o->levelText->color, eng::Color::White());
  LevelCell* l = Cell(3);
  EXPECT_EQ(l->circleBg[0]->color, lock[0]);
  EXPECT_EQ(l->circleBg[1]->color, lock[1]);
  EXPECT_EQ(l->circleBg[2]->color, lock[0]);
  // The locked number in the country's text colour: lock[1] on lock[0] cannot be read.
  EXPECT_EQ(l->levelText->color, country.TextColor());
  EXPECT_EQ(menu->bgImg->color, lock[1]);
  EXPECT_EQ(menu->countryTxt->text, "United States - Statue of Liberty");
}

TEST_F(LevelMenuTest, PressingAnOpenCellStartsThatLevelAndALockedOneDoesNothing) {
  Enter(3, {3, 7});
  area->currSL = StageLevel(9, 9);
  Tap(Cell(8)->node);  // locked
  EXPECT_EQ(SceneManager::Instance()->currentScene, SCENE_KIND::LEVEL);
  EXPECT_EQ(area->currSL, StageLevel(9, 9));
  Tap(Cell(2)->node);  // cleared before: starts again
  EXPECT_EQ(SceneManager::Instance()->currentScene, SCENE_KIND::INGAME);
  EXPECT_EQ(area->currSL, StageLevel(3, 2));

  Enter(2, {3, 7});
  Tap(Cell(9)->node);
  EXPECT_EQ(area->currSL, StageLevel(2, 9));
}

TEST_F(LevelMenuTest, BackButtonAndBackKeyLeaveForTheStageMenu) {
  Enter(2, {3, 0});
  Tap(root->FindDeep("OnPressedBackBtn"));
  EXPECT_EQ(SceneManager::Instance()->currentScene, SCENE_KIND::STAGE);
  Enter(2, {3, 0});
  menu->OnPressedBackKey();
  EXPECT_EQ(SceneManager::Instance()->currentScene, SCENE_KIND::STAGE);
}

TEST_F(LevelMenuTest, TenLevelsFitSoTheGridOpensAtItsStart) {
  Enter(3, {3, 7});
  EXPECT_FLOAT_EQ(Scroll(), 0);
}

TEST_F(LevelMenuTest, ALongStageOpensOnTheFurthestRowWithinTheScrollRoom) {
  // Stage 3 with 40 levels: 8 rows, content 40 + 8 x 170 + 7 x 30 + 60 = 1670 units, more than the screen has
  // below the header, so the grid takes all that room and scrolls.
  StageDic& dic = ProtectedPromplems::Instance().stageData();
  StageLeveles* levels = dic.Find(3);
  ASSERT_NE(levels, nullptr);
  struct Restore {
    StageLeveles* levels;
    std::vector<Stage> keep;
    ~Restore() { levels->list = keep; }
  } restore{levels, levels->list};
  while (levels->list.size() < 40) levels->list.push_back(levels->list.front());

  Enter(3, {3, 7});
  EXPECT_EQ(grid->ItemCount(), 40);
  EXPECT_FLOAT_EQ(menu->levelScroll->contentTrs->RectSize().y, 1670);
  const float shown = menu->levelScroll->node->RectSize().y;
  EXPECT_GT(shown, 800);
  EXPECT_LT(shown, 1670);
  const float room = 1670 - shown;
  EXPECT_FLOAT_EQ(Scroll(), 220);
  ASSERT_NE(Cell(7), nullptr);
  EXPECT_TRUE(Cell(7)->IsOpened());
  EXPECT_FALSE(Cell(8)->IsOpened());

  Enter(3, {3, 39});
  EXPECT_FLOAT_EQ(Scroll(), room);
  ASSERT_NE(Cell(39), nullptr);
  EXPECT_TRUE(Cell(39)->IsOpened());

  Enter(3, {4, 0});
  EXPECT_FLOAT_EQ(Scroll(), 20);  // passed: the top row, 20 units in
  restore.levels->list = restore.keep;
  Enter(2, {3, 39});
  EXPECT_FLOAT_EQ(Scroll(), 0);                                 // ten levels: no room, at the start
  EXPECT_FLOAT_EQ(menu->levelScroll->node->RectSize().y, 470);  // the grid as tall as its two rows
}

TEST_F(LevelMenuTest, EachCellShowsWhetherItIsClearedTheNextToPlayOrLocked) {
  using S = LevelCellState;
  struct Case {
    int stage;
    StageLevel maxSL;
    std::vector<S> states;  // of the first row
    const char* progress;
    const char* what;
  } cases[] = {
      {3, {3, 2}, {S::Cleared, S::Cleared, S::Current, S::Locked, S::Locked}, "2 / 10", "in progress at level 3"},
      {3, {3, 0}, {S::Current, S::Locked, S::Locked, S::Locked, S::Locked}, "0 / 10", "a stage just entered"},
      {2, {3, 2}, {S::Cleared, S::Cleared, S::Cleared, S::Cleared, S::Cleared}, "10 / 10", "a passed stage"},
      {4, {3, 2}, {S::Locked, S::Locked, S::Locked, S::Locked, S::Locked}, "0 / 10", "a later stage"},
  };
  for (const Case& c : cases) {
    Enter(c.stage, c.maxSL);
    for (size_t i = 0; i < c.states.size(); ++i) {
      LevelCell* cell = Cell(static_cast<int>(i));
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->State(), c.states[i]) << c.what << ", level " << i + 1;
      EXPECT_EQ(cell->lockIcon->ActiveSelf(), c.states[i] == S::Locked) << c.what << ", level " << i + 1;
      EXPECT_EQ(cell->clearMark->ActiveSelf(), c.states[i] == S::Cleared) << c.what << ", level " << i + 1;
      EXPECT_EQ(cell->currentHalo->node->ActiveSelf(), c.states[i] == S::Current) << c.what << ", level " << i + 1;
    }
    EXPECT_EQ(menu->progressTxt->text, c.progress) << c.what;
  }
}

TEST_F(LevelMenuTest, TheFlagCardTakesTheFlagsOwnProportions) {
  // Sprites with their sizes (read from the files' headers), as in the game; no pixels are needed.
  eng::SetImageLoader([](const std::string&) { return std::shared_ptr<eng::ImageData>(); });
  struct Unset {
    ~Unset() { eng::SetImageLoader({}); }
  } unset;
  Enter(4, {4, 0});  // the United Kingdom's flag is twice as wide as high
  eng::Vec2 flag = menu->flagImg->node->RectSize();
  ASSERT_GT(flag.y, 0);
  EXPECT_NEAR(flag.x / flag.y, 2.0f, 0.02f);
  Enter(1, {4, 0});  // France's, 3 : 2
  flag = menu->flagImg->node->RectSize();
  EXPECT_NEAR(flag.x / flag.y, 1.5f, 0.02f);
}

// ---- the real game, headless ----------------------------------------------------------------------------------------

TEST(LevelMenuFlow, AnEarlierStagesGridFromTheCarouselStartsTheLevelTapped) {
  // On stage 3: the carousel (opening on stage 3 each time) steps back to stage 2, whose play button opens its
  // level grid. The fourth cell of the first row is at x 55 + 3 x 200 + 85, y 934 (the grid's top: the header
  // ends at 820, the grid a fifth of the spare room below it) + 40 + 85.
  auto dumps = PlayHeadless(
      "advance 12.5\nreach 3 2\nopen-scene STAGE\nadvance 0.5\n"
      // the day's hint gift, taken so the menu offers nothing more today
      "tap-node OnPressedCollectBtn\nadvance 1\ntap-node OnPressedCloseButton\nadvance 0.5\n"
      "tap-node prevArrowBtn\nadvance 0.5\ntap-node playBtn\nadvance 0.5\ndump\n"
      "back\nadvance 0.5\ndump\n"
      "tap-node prevArrowBtn\nadvance 0.5\ntap-node playBtn\nadvance 0.5\ntap 740 1059\nadvance 0.5\ndump\nquit\n",
      "flow");
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_EQ(dumps[0]["scene"], "LEVEL");
  EXPECT_EQ(dumps[0]["levelMenu"]["stage"], 2);
  EXPECT_EQ(dumps[0]["levelMenu"]["levels"], 10);
  ASSERT_EQ(dumps[0]["levelMenu"]["cells"].size(), 10u);
  for (auto& c : dumps[0]["levelMenu"]["cells"]) EXPECT_EQ(c["open"], true) << c["level"];
  EXPECT_EQ(dumps[1]["scene"], "STAGE");
  EXPECT_EQ(dumps[2]["scene"], "INGAME");
  EXPECT_EQ(dumps[2]["level"], (nlohmann::json{{"stageIdx", 2}, {"levelIdx", 3}}));
}

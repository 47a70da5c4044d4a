// The lucky wheel in the real game: where the spin stops, what it pays, the spin button without a ready video, and
// the ways on with and without a spin, on an ordinary level and on the last level of a stage.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/scene_manager.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "economy/lucky_wheel_popup.h"
#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "popups/popup_manager.h"

TEST(LuckyWheelStop, FiveTurnsBackFromTheSliceEndingTenToFiftyDegreesIntoIt) {
  struct Case {
    int idx, a;
    float z;
  };
  for (Case c : {Case{0, 0, -1750}, Case{0, 40, -1790}, Case{5, 40, -1490}, Case{3, 20, -1590}}) {
    SCOPED_TRACE(c.idx * 100 + c.a);
    float z = LuckyWhellPopup::StopAngle(c.idx, c.a);
    EXPECT_FLOAT_EQ(z, c.z);
    // Under the pointer at the top (counter-clockwise turn z): 10 to 50 degrees into slice idx, clockwise.
    float under = std::fmod(z + 3600.0f, 360.0f);
    EXPECT_GE(under, 60.0f * c.idx + 10);
    EXPECT_LE(under, 60.0f * c.idx + 50);
  }
}

namespace {
using Names = std::vector<std::string>;

class LuckyWheelFlow : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("kes-wheel-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // No reward video gets ready during these tests: the wheel without one, or on test-flight builds.
    std::ofstream(dir / "settings.json") << R"({"rewardVideoLoadMilliseconds": 600000})";
    InGameManager::pendingStartLevel = StageLevel(1, 0);
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = "en";
    host = std::make_unique<GameHost>(o);
    ASSERT_TRUE(host->Boot());
    Cmd("advance 6");
    ClearPopups();
    area = SolvingArea::Existing();
    wheel = LuckyWhellPopup::Instance;
    setting = SdbManager::GetSdbOrNull<CommonSetting>();
    ASSERT_NE(area, nullptr);
    ASSERT_NE(wheel, nullptr);
    ASSERT_NE(setting, nullptr);
    ASSERT_EQ(wheel->valuePercents.size(), 6u);
  }
  void TearDown() override {
    if (setting) setting->isForTestFlight = false;
    ValuePercent::SetRandomRange({});
    host.reset();
    InGameManager::pendingStartLevel.reset();
    std::filesystem::remove_all(dir);
  }
  std::string Cmd(const std::string& line) {
    std::ostringstream out;
    host->RunCommand(line, out);
    return out.str();
  }
  void ClearPopups() {
    for (int i = 0; i < 5 && !Pm()->IsStackEmpty(); ++i) {
      Pm()->PopHidePopup(true);
      Cmd("advance 0.5");
    }
    ASSERT_TRUE(Pm()->IsStackEmpty());
  }
  nlohmann::json Dump() { return nlohmann::json::parse(Cmd("dump")); }
  PopupManager* Pm() { return PopupManager::Existing(); }
  int Coins() { return GameDataManager::userInfoCache.coin[1]; }
  void GoToLevel(bool last) {
    area->ReleaseSolvingArea();
    area->currSL = StageLevel(1, last ? area->LevelCount(1) - 1 : 2);
    area->InitSolvingArea();
  }
  // Shows the wheel as the gift does (queued onto an empty screen).
  void ShowWheel() {
    Pm()->ShowPopup(PopupType::LUCKY_WHEEL, true);
    Cmd("advance 0.8");
    ASSERT_EQ(Pm()->StackNames(), Names{"LUCKY_WHEEL"});
  }
  // Draws slice `slice` (the weights are walked in order, so r just above the earlier weights lands on it).
  void DrawSlice(int slice) {
    float r = 1;
    for (int i = 0; i < slice; ++i) r += wheel->valuePercents[static_cast<size_t>(i)].per;
    ValuePercent::SetRandomRange([r](float, float) { return r; });
  }
  bool Shown(eng::Node* node) { return node && node->ActiveInHierarchy(); }

  std::filesystem::path dir;
  std::unique_ptr<GameHost> host;
  SolvingArea* area = nullptr;
  LuckyWhellPopup* wheel = nullptr;
  CommonSetting* setting = nullptr;
  static inline int n = 0;
};
}  // namespace

TEST_F(LuckyWheelFlow, WithoutAReadyVideoTheButtonWaitsAndLeavingGoesOn) {
  ShowWheel();
  EXPECT_FALSE(Shown(wheel->spinBtns[0]));
  EXPECT_TRUE(Shown(wheel->spinBtns[1]));
  wheel->OnPressedAdsBtn();
  Cmd("advance 1");
  EXPECT_FALSE(wheel->isSpine);
  EXPECT_FLOAT_EQ(wheel->WheelRotation(), 0);
  // Without a spin: the next level.
  StageLevel before = area->currSL;
  Cmd("back");
  Cmd("back");
  Cmd("advance 0.5");
  EXPECT_TRUE(Pm()->IsStackEmpty());
  EXPECT_EQ(area->currSL, StageLevel(1, before.levelIdx + 1));
  EXPECT_EQ(Dump()["scene"], "INGAME");

  // On the last level of the stage: the stage clear popup (or, while the game has none, the stage menu).
  GoToLevel(true);
  ShowWheel();
  Cmd("tap-node OnPressedCloseButton");
  Cmd("advance 1");
  if (Pm()->HasPopup(PopupType::STAGE_CLEAR)) EXPECT_EQ(Pm()->StackNames(), Names{"STAGE_CLEAR"});
  else EXPECT_EQ(Dump()["scene"], "STAGE");
}

TEST_F(LuckyWheelFlow, TestFlightSpinsAtOnceStopsOnTheDrawnSliceAndPaysIt) {
  setting->isForTestFlight = true;
  ShowWheel();
  EXPECT_TRUE(Shown(wheel->spinBtns[0]));
  EXPECT_FALSE(Shown(wheel->spinBtns[1]));
  DrawSlice(3);
  int coins = Coins();
  Cmd("tap-node OnPressedAdsBtn");
  EXPECT_TRUE(wheel->isSpine);
  EXPECT_EQ(wheel->idx, 3);
  EXPECT_FALSE(wheel->Group()->blocksRaycasts);
  // The back key during the spin is ignored.
  Cmd("advance 2");
  Cmd("back");
  Cmd("advance 2.9");
  EXPECT_EQ(Pm()->StackNames(), Names{"LUCKY_WHEEL"});
  EXPECT_EQ(Coins(), coins);
  Cmd("advance 0.2");
  float z = wheel->WheelRotation();
  float a = 60.0f * 3 + 50 - 1800 - z;
  EXPECT_NEAR(a, std::round(a), 1e-3);
  EXPECT_GE(a, 0);
  EXPECT_LE(a, 40);
  EXPECT_TRUE(wheel->Group()->blocksRaycasts);
  EXPECT_EQ(wheel->pieceObjects[3]->CurrentState(), "ScaleUpDown");
  Cmd("advance 1");
  int won = wheel->valuePercents[3].val;
  EXPECT_EQ(Coins(), coins + won);
  // A second spin is not offered; collecting leaves for the next level and pays nothing more.
  EXPECT_FALSE(Shown(wheel->spinBtns[0]));
  wheel->OnPressedAdsBtn();
  StageLevel before = area->currSL;
  Cmd("tap-node EndPopup2");
  Cmd("advance 0.5");
  EXPECT_EQ(Coins(), coins + won);
  EXPECT_EQ(area->currSL, StageLevel(1, before.levelIdx + 1));
  EXPECT_TRUE(Pm()->IsStackEmpty());
}

TEST_F(LuckyWheelFlow, BackKeyAfterASpinGoesToTheLevelMenuOrTheStageClearOnce) {
  setting->isForTestFlight = true;
  for (bool last : {false, true}) {
    SCOPED_TRACE(last ? "last level" : "ordinary level");
    if (Dump()["scene"] != "INGAME") {
      SceneManager::Instance()->ChangeScene(SCENE_KIND::INGAME);
      Cmd("advance 1");
      area = SolvingArea::Existing();
      ClearPopups();
    }
    GoToLevel(last);
    StageLevel played = area->currSL;
    ShowWheel();
    DrawSlice(0);
    int coins = Coins();
    wheel->OnPressedAdsBtn();
    Cmd("advance 5.1");
    // Straight after the stop, before the stopped state pays: leaving pays all the same, once.
    Cmd("back");
    Cmd("back");
    Cmd("advance 0.1");  // before anything that follows pays its own reward
    EXPECT_EQ(Coins(), coins + wheel->valuePercents[0].val);
    Cmd("advance 1");
    EXPECT_EQ(area->currSL, played);
    if (!last) {
      EXPECT_EQ(Dump()["scene"], "LEVEL");
      EXPECT_TRUE(Pm()->IsStackEmpty());
    } else if (Pm()->HasPopup(PopupType::STAGE_CLEAR)) {
      EXPECT_EQ(Pm()->StackNames(), Names{"STAGE_CLEAR"});
      ClearPopups();
    } else {
      EXPECT_EQ(Dump()["scene"], "STAGE");
    }
  }
}

// The close button pressed while the wheel still slides in must neither go on under the wheel nor leave a
// wheel that can no longer be closed.
TEST_F(LuckyWheelFlow, CloseDuringTheSlideInIsIgnoredAndTheWheelClosesOnceShown) {
  StageLevel before = area->currSL;
  Pm()->ShowPopup(PopupType::LUCKY_WHEEL, true);
  Cmd("advance 0.05");
  ASSERT_EQ(Pm()->StackNames(), Names{"LUCKY_WHEEL"});
  ASSERT_FALSE(wheel->IsShown);
  wheel->OnPressedCloseButton();  // as a tap would
  Cmd("tap-node OnPressedCloseButton");
  Cmd("advance 1");
  EXPECT_EQ(area->currSL, before);
  EXPECT_EQ(Pm()->StackNames(), Names{"LUCKY_WHEEL"});
  Cmd("tap-node OnPressedCloseButton");
  Cmd("advance 0.5");
  EXPECT_TRUE(Pm()->IsStackEmpty());
  EXPECT_EQ(area->currSL, StageLevel(1, before.levelIdx + 1));
}

// The run's seed fixes the slice: the weighted pick draws from the engine's generator.
TEST_F(LuckyWheelFlow, TheEnginesSeedFixesTheDrawnSlice) {
  ShowWheel();
  std::vector<int> drawn[2];
  for (auto& run : drawn)
    for (unsigned seed = 1; seed <= 8; ++seed) {
      eng::Engine::Get().rng.seed(seed);
      wheel->StartAnim();
      run.push_back(wheel->idx);
      Cmd("advance 5.5");
    }
  EXPECT_EQ(drawn[0], drawn[1]);
}

// Level completion and level moves: the furthest level, replays, the end of a stage, the level jump and the
// content check; the screen's back rule, the video button and the fitting of the background.
#include "ingame_fixture.h"

namespace {
std::vector<Stage> Levels(int n) {
  std::vector<Stage> v;
  for (int i = 0; i < n; ++i) v.push_back(MakeStage("TEN", {"NET", "TEN"}));
  return v;
}
}  // namespace

class CompletionTest : public InGameFixture {
protected:
  void SetUp() override {
    InGameFixture::SetUp();
    SetStage(1, Levels(10));
    SetStage(2, Levels(3));
  }
  void Win() {
    Trace("NET");
    Trace("TEN");
    Frame(static_cast<int>(1.5f * 60) + 2);
  }
};

TEST_F(CompletionTest, FirstClearOfTheFurthestLevelMovesItOnAndForgetsHints) {
  User().maxSL[1] = StageLevel(1, 3);
  User().hintList[1].list = {eng::Vec2(0, 0)};
  Visit(1, 3);
  Win();
  EXPECT_EQ(User().maxSL[1], StageLevel(1, 4));
  EXPECT_TRUE(User().hintList[1].list.empty());
  EXPECT_TRUE(area->lastClearWasFirst);
  // Saved: the stored record has it too.
  GameDataManager::Instance().Reset();
  GameDataManager::Instance().PreInit();
  EXPECT_EQ(GameDataManager::userInfoCache.maxSL[1], StageLevel(1, 4));
}

TEST_F(CompletionTest, ReplayOfAnOlderLevelChangesNoProgress) {
  User().maxSL[1] = StageLevel(2, 1);
  User().hintList[1].list = {eng::Vec2(0, 0)};
  Visit(1, 3);
  Win();
  EXPECT_EQ(User().maxSL[1], StageLevel(2, 1));
  EXPECT_EQ(User().hintList[1].list.size(), 1u);
  EXPECT_FALSE(area->lastClearWasFirst);
}

TEST_F(CompletionTest, LastLevelOfAStageLeadsToTheNextStage) {
  for (int stage : {2, 3}) {
    SCOPED_TRACE(stage);
    // Stage 3 does not exist: past the last stage the next one is named all the same.
    if (stage == 3) SetStage(3, Levels(2));
    User().maxSL[1] = StageLevel(stage, stage == 2 ? 2 : 1);
    if (area) area->ReleaseSolvingArea();
    Visit(stage, stage == 2 ? 2 : 1);
    EXPECT_TRUE(area->IsStageClear());
    Win();
    EXPECT_EQ(User().maxSL[1], StageLevel(stage + 1, 0));
  }
}

TEST_F(CompletionTest, LevelMovesClampIntoTheStage) {
  Visit(1, 0);
  EXPECT_FALSE(area->IsStageClear());
  area->GoNextOrBackLevel(false);
  EXPECT_EQ(area->currSL, StageLevel(1, 0));
  area->currSL.levelIdx = 8;
  area->GoNextLevel();
  EXPECT_EQ(area->currSL, StageLevel(1, 9));
  EXPECT_TRUE(area->IsStageClear());
  area->GoNextLevel();  // replays the last level
  EXPECT_EQ(area->currSL, StageLevel(1, 9));
  EXPECT_EQ(Tiles().size(), 3u);  // the old visit's tiles went back to the pool
  // Visit start clamps both ways.
  area->ReleaseSolvingArea();
  area->currSL = StageLevel(1, -1);
  area->InitSolvingArea();
  EXPECT_EQ(area->currSL.levelIdx, 0);
  area->ReleaseSolvingArea();
  area->currSL = StageLevel(1, 10);
  area->InitSolvingArea();
  EXPECT_EQ(area->currSL.levelIdx, 9);
  // The level jump counts from 1 and ignores anything that is not a whole number.
  for (auto [text, want] : std::vector<std::pair<std::string, int>>{{"3", 2}, {"x3", 2}, {"", 2}, {"2.5", 2}, {"+5", 4}}) {
    area->testMove = text;
    area->MoveLevel();
    EXPECT_EQ(area->currSL.levelIdx, want) << text;
  }
}

TEST_F(CompletionTest, ContentCheckFindsAnswersTheWheelCannotSpell) {
  SetStage(1, {MakeStage("TEN", {"NET", "TENT"})});
  Visit(1, 0);
  eng::LogCapture log;
  area->CheckPossibleComplete();
  EXPECT_TRUE(log.Contains("[DB] IMPOSSIBLE ANSWER!!! - Stage : 1, Level : 0"));
  area->ReleaseSolvingArea();
  SetStage(1, {MakeStage("TEN", {"net", "TEN"})});
  Visit(1, 0);
  area->CheckPossibleComplete();
  EXPECT_TRUE(log.Contains("[DB] POSSIBLE ANSWER!!!"));
}

TEST_F(CompletionTest, BackKeyOnlyWhileTheScreenTakesTouches) {
  SetStage(3, Levels(2));
  Visit(3, 0);
  levelMenu->stage = 7;
  // During level completion touches are blocked and the back key is ignored.
  Trace("NET");
  Trace("TEN");
  ASSERT_FALSE(inGame->Group()->blocksRaycasts);
  inGame->OnPressedBackKey();
  EXPECT_EQ(levelMenu->stage, 7);
  // Otherwise it leads to the level menu of the stage being played.
  inGame->Group()->blocksRaycasts = true;
  inGame->OnPressedBackKey();
  EXPECT_EQ(levelMenu->stage, 3);
}

TEST_F(CompletionTest, TestFlightVideoButtonPaysAtOnce) {
  auto cs = std::make_shared<CommonSetting>(*SdbManager::GetSdbOrNull<CommonSetting>());
  cs->isForTestFlight = true;
  cs->adReward = 25;
  auto keep = SdbManager::GetSdbOrNull<CommonSetting>() ? *SdbManager::GetSdbOrNull<CommonSetting>() : CommonSetting{};
  SdbManager::Register(cs);
  Visit(1, 0);
  EXPECT_TRUE(inGame->adsBtns[0]->ActiveSelf());
  EXPECT_FALSE(inGame->adsBtns[1]->ActiveSelf());
  int coins = Coins();
  inGame->OnPressedAdsBtn();
  EXPECT_EQ(Coins(), coins + 25);
  SdbManager::Register(std::make_shared<CommonSetting>(keep));
}

TEST(StageObjFit, FactorsAndResolutionMatch) {
  // Halves round to even: 1.5 -> 2, 2.5 -> 2.
  EXPECT_TRUE(EqualResolution({{1080, 1920}, 1}, {1440, 2560}));
  EXPECT_TRUE(EqualResolution({{720, 1280}, 1}, {1080, 1920}));
  EXPECT_TRUE(EqualResolution({{720, 1280}, 1}, {1800, 3200}));
  EXPECT_FALSE(EqualResolution({{1080, 1920}, 1}, {540, 1920}));
  EXPECT_FLOAT_EQ(StageObj::FallbackFactor({1440, 2560}, 1), 2560.0f / 1920);
  EXPECT_FLOAT_EQ(StageObj::FallbackFactor({720, 1280}, 1), 1280.0f / 720);
  EXPECT_FLOAT_EQ(StageObj::FallbackFactor({720, 1280}, 0), 1);
}

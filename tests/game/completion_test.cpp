// Level completion and level moves: the furthest level, replays, the end of a stage, the level jump and the
// content check; the screen's back rule, the video button and the fitting of the background.
#include <array>

#include "app/manager_resets.h"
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
  ResetManagers();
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

// Every clear counts in gameEndCount, a first clear or a replay, and is saved at once.
TEST_F(CompletionTest, EveryLevelClearIsCountedAndSaved) {
  User().maxSL[1] = StageLevel(1, 3);
  const int before = User().gameEndCount;
  Visit(1, 3);
  Win();
  area->ReleaseSolvingArea();
  Visit(1, 0);  // a replay
  Win();
  EXPECT_EQ(User().gameEndCount, before + 2);
  UserInfo stored;
  ASSERT_TRUE(UserInfo::TryParse(prefs->GetString("UserInfo"), stored));
  EXPECT_EQ(stored.gameEndCount, before + 2);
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
  for (auto [text, want] :
       std::vector<std::pair<std::string, int>>{{"3", 2}, {"x3", 2}, {"", 2}, {"2.5", 2}, {"+5", 4}}) {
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

namespace {
std::shared_ptr<eng::Sprite> SolidSprite(int w, const std::vector<std::array<uint8_t, 4>>& rows,
                                         const std::string& name) {
  auto img = std::make_shared<eng::ImageData>();
  img->w = w;
  img->h = static_cast<int>(rows.size());
  img->id = eng::ImageData::NewImageId();
  for (auto& r : rows)
    for (int x = 0; x < w; ++x) img->rgba.insert(img->rgba.end(), r.begin(), r.end());
  auto s = std::make_shared<eng::Sprite>();
  s->image = img;
  s->region = {0, 0, static_cast<float>(w), static_cast<float>(rows.size())};
  s->name = name;
  return s;
}
}  // namespace

TEST_F(CompletionTest, GradientAndDecorationAreDrawnIntoThePictureWhereTheyLie) {
  Visit(1, 0);
  BgImageParent* bgp = inGame->imageParent;
  ASSERT_EQ(bgp->node->rect.sizeDelta.y, 870);
  // A red picture of 192 rows over the 1920 units of the picture node (10 units a row); a gradient over the
  // lowest 320 units of the 870-unit area, clear in its upper half and blue in its lower half, tinted to 0.8;
  // over both a white decoration 500 units high at 0.7.
  bgp->bg->sprite = SolidSprite(4, std::vector<std::array<uint8_t, 4>>(192, {255, 0, 0, 255}), "test-red");
  bgp->gradient->sprite = SolidSprite(1, {{0, 0, 255, 0}, {0, 0, 255, 255}}, "test-blue");
  bgp->gradient->color = eng::Color(1, 1, 1, 0.8f);
  bgp->gradient->node->SetActive(true);
  ASSERT_NE(bgp->currBgObj, nullptr);
  auto* deco = bgp->currBgObj->FindDeep("decoImg")->GetComponent<eng::Image>();
  deco->sprite = SolidSprite(1, {{255, 255, 255, 255}}, "test-white");
  deco->color = eng::Color(1, 1, 1, 0.7f);
  bgp->BakeBackground();
  EXPECT_FALSE(bgp->gradient->node->ActiveSelf());
  EXPECT_FALSE(deco->node->ActiveSelf());
  const auto& img = *bgp->bg->sprite->image;
  auto px = [&](int row) {
    return std::array<int, 4>{img.rgba[row * 16], img.rgba[row * 16 + 1], img.rgba[row * 16 + 2],
                              img.rgba[row * 16 + 3]};
  };
  // The baked picture holds its pixels only while they are needed, and bakes the same ones again after
  // giving them back (as a texture dropped with its hidden screen asks for them again).
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(eng::EnsurePixels(img)) << pass;
    for (int row : {0, 36, 87, 191}) EXPECT_EQ(px(row), (std::array<int, 4>{255, 0, 0, 255})) << row;
    for (int row : {37, 54, 70}) EXPECT_EQ(px(row), (std::array<int, 4>{255, 179, 179, 255})) << row;
    for (int row : {71, 86}) EXPECT_EQ(px(row), (std::array<int, 4>{194, 179, 240, 255})) << row;
    eng::ReleasePixels(img);
    EXPECT_TRUE(img.rgba.empty());
  }
}

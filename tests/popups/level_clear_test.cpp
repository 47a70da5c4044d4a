// The level clear popup in the real game: the gift gauge on first clears and replays, the gift once per showing
// and the lucky wheel after it, the ways on from an ordinary and from the last level of a stage, the rate prompt.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/scene_manager.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "popups/level_clear_popup.h"
#include "popups/popup_manager.h"

namespace {
using Names = std::vector<std::string>;

class LevelClearFlow : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("kes-clear-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    InGameManager::pendingStartLevel = StageLevel(1, 0);
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = "en";
    host = std::make_unique<GameHost>(o);
    ASSERT_TRUE(host->Boot());
    Cmd("advance 6");
    for (int i = 0; i < 5 && !Pm()->IsStackEmpty(); ++i) {
      Pm()->PopHidePopup(true);
      Cmd("advance 0.5");
    }
    ASSERT_TRUE(Pm()->IsStackEmpty());
    area = SolvingArea::Existing();
    popup = LevelClearPopup::Instance;
    ASSERT_NE(area, nullptr);
    ASSERT_NE(popup, nullptr);
  }
  void TearDown() override {
    host.reset();
    InGameManager::pendingStartLevel.reset();
    std::filesystem::remove_all(dir);
  }
  std::string Cmd(const std::string& line) {
    std::ostringstream out;
    host->RunCommand(line, out);
    return out.str();
  }
  nlohmann::json Dump() { return nlohmann::json::parse(Cmd("dump")); }
  PopupManager* Pm() { return PopupManager::Existing(); }
  UserInfo& User() { return GameDataManager::userInfoCache; }
  nlohmann::json Stored() { return nlohmann::json::parse(eng::Preferences::Current()->GetString("UserInfo", "{}")); }
  std::string State() { return popup->myAnim ? popup->myAnim->CurrentState() : ""; }
  // Puts the puzzle on a level of stage 1 (index from 0; -1: the last).
  void GoToLevel(int levelIdx) {
    if (levelIdx < 0) levelIdx = area->LevelCount(1) - 1;
    area->ReleaseSolvingArea();
    area->currSL = StageLevel(1, levelIdx);
    area->InitSolvingArea();
  }
  // Shows the popup as level completion does, with the gauge at `gauge` before it.
  void ShowAfterClear(bool firstClear, int gauge) {
    User().gauges[1] = gauge;
    popup->isUpdateGauge = firstClear;
    Pm()->ShowPopup(PopupType::LEVEL_CLEAR);
  }
  int Coins() { return User().coin[1]; }

  std::filesystem::path dir;
  std::unique_ptr<GameHost> host;
  SolvingArea* area = nullptr;
  LevelClearPopup* popup = nullptr;
  static inline int n = 0;
};
}  // namespace

TEST_F(LevelClearFlow, ReplayedLevelLeavesGaugeAndScoreAndEndsAtOnce) {
  User().gameCnt[1] = 7;
  ShowAfterClear(false, 40);
  Cmd("advance 1.5");
  EXPECT_EQ(State(), "LevelClearPopup2");
  EXPECT_EQ(User().gauges[1], 40);
  EXPECT_EQ(User().gameCnt[1], 7);
  EXPECT_EQ(Dump()["gauge"], 40);
  EXPECT_TRUE(popup->isBackkeyOn);
}

TEST_F(LevelClearFlow, FirstClearFillsFivePointsCountsUpAndScores) {
  User().gameCnt[1] = 7;
  ShowAfterClear(true, 40);
  Cmd("advance 0.65");  // the fill has begun
  EXPECT_EQ(User().gauges[1], 45);
  EXPECT_EQ(Stored()["gauges"][1], 45);
  EXPECT_EQ(User().gameCnt[1], 8);
  EXPECT_LT(Dump()["gauge"].get<int>(), 45);
  Cmd("advance 1");
  EXPECT_EQ(Dump()["gauge"], 45);
  EXPECT_FLOAT_EQ(popup->giftGauge->Value(), 45);
  EXPECT_EQ(State(), "LevelClearPopup2");
  // The gauge is only in the dump while the popup is up.
  Cmd("tap-node nextBtn");
  Cmd("advance 0.5");
  EXPECT_FALSE(Dump().contains("gauge"));
}

TEST_F(LevelClearFlow, FullGaugePaysTheGiftOnceThenTheLuckyWheel) {
  int reward = SdbManager::GetSdbOrNull<CommonSetting>()->gaugeReward;
  ASSERT_GT(reward, 0);
  ShowAfterClear(true, 95);
  Cmd("advance 1.5");
  EXPECT_EQ(State(), "LevelClearPopup3");
  EXPECT_EQ(Dump()["gauge"], 100);
  EXPECT_EQ(User().gauges[1], 0);
  EXPECT_EQ(Stored()["gauges"][1], 0);
  EXPECT_FALSE(popup->isBackkeyOn);  // only the gift leads on
  int coins = Coins();
  Cmd("tap-node ColectNext");
  Cmd("tap-node ColectNext");
  popup->CollectExit();
  EXPECT_EQ(Coins(), coins + reward);
  EXPECT_EQ(Pm()->QueueNames(), Names{"LUCKY_WHEEL"});
  Cmd("advance 0.9");
  EXPECT_EQ(Pm()->StackNames(), Names{"LEVEL_CLEAR"});
  Cmd("advance 0.5");
  EXPECT_EQ(Pm()->StackNames(), Names{"LUCKY_WHEEL"});
  EXPECT_EQ(Coins(), coins + reward);
  // The next showing starts from the emptied gauge.
  EXPECT_EQ(User().gauges[1], 0);
}

TEST_F(LevelClearFlow, NextAndBackWaitForTheOrdinaryEnd) {
  ShowAfterClear(false, 10);
  Cmd("advance 0.4");
  popup->OnPressedNextBtn();
  Cmd("back");
  Cmd("advance 0.1");
  EXPECT_EQ(Pm()->StackNames(), Names{"LEVEL_CLEAR"});
  EXPECT_EQ(area->currSL, StageLevel(1, 0));
}

TEST_F(LevelClearFlow, WaysOnFromAnOrdinaryLevelAndFromTheLastOfTheStage) {
  struct Case {
    const char* how;
    bool last;
  };
  for (Case c : {Case{"next", false}, Case{"back", false}, Case{"close", false}, Case{"next", true}, Case{"back", true},
                 Case{"close", true}}) {
    SCOPED_TRACE(std::string(c.how) + (c.last ? " on the last level" : ""));
    GoToLevel(c.last ? -1 : 2);
    StageLevel played = area->currSL;
    ShowAfterClear(false, 10);
    Cmd("advance 1.5");
    ASSERT_TRUE(popup->isBackkeyOn);
    std::string how = c.how;
    if (how == "next") Cmd("tap-node nextBtn");
    else if (how == "back") Cmd("back");
    else Cmd("tap-node OnPressedCloseButton");
    // A second press while the popup leaves changes nothing.
    popup->OnPressedNextBtn();
    Cmd("advance 1");
    auto d = Dump();
    EXPECT_EQ(Pm()->StackNames().size() <= 1, true);
    if (c.last) {
      // The stage clear popup once this one has gone, or the stage menu while the game has none.
      if (Pm()->HasPopup(PopupType::STAGE_CLEAR)) EXPECT_EQ(Pm()->StackNames(), Names{"STAGE_CLEAR"});
      else EXPECT_EQ(d["scene"], "STAGE");
    } else if (how == "next") {
      EXPECT_EQ(d["scene"], "INGAME");
      EXPECT_EQ(area->currSL, StageLevel(1, played.levelIdx + 1));
      EXPECT_TRUE(Pm()->IsStackEmpty());
    } else {
      EXPECT_EQ(d["scene"], "LEVEL");
      EXPECT_TRUE(Pm()->IsStackEmpty());
    }
    // Back on the puzzle for the next case.
    for (int i = 0; i < 5 && !Pm()->IsStackEmpty(); ++i) {
      Pm()->PopHidePopup(true);
      Cmd("advance 0.5");
    }
    if (d["scene"] != "INGAME") {
      InGameManager::pendingStartLevel.reset();
      SceneManager::Instance()->ChangeScene(SCENE_KIND::INGAME);
      Cmd("advance 1");
      area = SolvingArea::Existing();
    }
  }
}

TEST_F(LevelClearFlow, RatePromptFromTheTwentyFirstLevelOnceARecord) {
  struct Case {
    StageLevel maxSL;
    bool offered;
  };
  for (Case c : {Case{{1, 19}, false}, Case{{1, 20}, true}, Case{{2, 0}, true}}) {
    SCOPED_TRACE(c.maxSL.levelIdx);
    User().isReview = false;
    User().maxSL[1] = c.maxSL;
    eng::LogCapture log;
    popup->SetReview();
    EXPECT_EQ(User().isReview, c.offered);
    EXPECT_EQ(Stored()["isReview"].get<bool>(), c.offered);
    EXPECT_EQ(log.Contains("rate prompt"), c.offered);
  }
  // Never again on later clears.
  eng::LogCapture log;
  ShowAfterClear(true, 10);
  Cmd("advance 1.5");
  EXPECT_FALSE(log.Contains("rate prompt"));
  EXPECT_TRUE(User().isReview);
}

TEST_F(LevelClearFlow, ClearingALevelShowsThePopupAndItsGaugeInsteadOfGoingOnAlone) {
  User().gauges[1] = 20;
  area->ClearGame();  // the furthest level: a first clear
  EXPECT_TRUE(popup->isUpdateGauge);
  Cmd("advance 3");
  EXPECT_EQ(Pm()->StackNames(), Names{"LEVEL_CLEAR"});
  EXPECT_EQ(area->currSL, StageLevel(1, 0));  // the in-game fallback did not move on
  EXPECT_EQ(Dump()["gauge"], 25);
  Cmd("tap-node nextBtn");
  Cmd("advance 0.5");
  EXPECT_EQ(area->currSL, StageLevel(1, 1));
  // Replaying the level before: no gauge.
  GoToLevel(0);
  area->ClearGame();
  EXPECT_FALSE(popup->isUpdateGauge);
  Cmd("advance 2");
  EXPECT_EQ(Dump()["gauge"], 25);
}

TEST_F(LevelClearFlow, GiftTakenJustBeforeTheFreeCoinsOfferStillLeadsOn) {
  ShowAfterClear(true, 95);
  // The free coins offer, asked for from the coin bar while the gauge fills, and closed again.
  Cmd("advance 0.3");
  Cmd("tap-node OnBtnDown");
  Cmd("advance 1.5");
  ASSERT_EQ(Pm()->StackNames(), (Names{"LEVEL_CLEAR", "ADS"}));
  Cmd("back");
  Cmd("advance 1.5");
  ASSERT_EQ(State(), "LevelClearPopup3Loop");
  // The gift taken, and the offer asked for again before the popup's own hide falls due: the level clear
  // leaves from under the offer, and the lucky wheel follows once the offer is closed.
  Cmd("tap-node ColectNext");
  Cmd("advance 0.1");
  Cmd("tap-node OnBtnDown");
  Cmd("advance 1.5");
  EXPECT_EQ(Pm()->StackNames(), Names{"ADS"});
  EXPECT_EQ(Pm()->QueueNames(), Names{"LUCKY_WHEEL"});
  Cmd("back");
  Cmd("advance 1.5");
  EXPECT_EQ(Pm()->StackNames(), Names{"LUCKY_WHEEL"});
}

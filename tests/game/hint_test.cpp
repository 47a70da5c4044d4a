// Hints: the order letters open in, the payment by hint item or coins, the badge, and the letters kept for the
// player's furthest level across visits.
#include "ingame_fixture.h"

namespace {
using Opened = std::vector<std::pair<int, int>>;  // (row, letter)
}

class HintTest : public InGameFixture {
protected:
  void SetUp() override {
    InGameFixture::SetUp();
    SetStage(1, {MakeStage("CATHORSE", {"CAT", "HORSE"}), MakeStage("TEN", {"NET", "TEN"})});
    User().hintItem[1] = 50;
    User().maxSL[1] = StageLevel(1, 0);
  }
  Opened OpenCells() const {
    Opened out;
    for (size_t r = 0; r < Rows().size(); ++r) {
      const auto& cells = Rows()[r]->cellPool->PopList();
      for (size_t c = 0; c < cells.size(); ++c)
        if (cells[c]->IsOpen) out.emplace_back(static_cast<int>(r), static_cast<int>(c));
    }
    return out;
  }
  // The cells a hint opened since the last call, in the order the hints came.
  std::pair<int, int> Hint() {
    Opened before = OpenCells();
    area->OnPressedHintBtn();
    Opened after = OpenCells();
    for (auto& p : after)
      if (std::find(before.begin(), before.end(), p) == before.end()) return p;
    return {-1, -1};
  }
  bool HintButtonTakesTouches() const { return area->hintBtn->GetComponent<eng::Graphic>()->raycastTarget; }
};

TEST_F(HintTest, FirstLettersOfEveryUnsolvedRowFirstThenTheNext) {
  Visit(1, 0);
  ASSERT_EQ(area->answers, (std::vector<std::string>{"CAT", "HORSE"}));
  EXPECT_EQ(Hint(), std::make_pair(0, 0));  // C
  EXPECT_EQ(Hint(), std::make_pair(1, 0));  // H
  EXPECT_EQ(Hint(), std::make_pair(0, 1));  // A
  EXPECT_EQ(Hint(), std::make_pair(1, 1));  // O
  Trace("CAT");
  // Only the hidden letters of HORSE are left, lowest letter index first.
  EXPECT_EQ(Hint(), std::make_pair(1, 2));
  EXPECT_EQ(Hint(), std::make_pair(1, 3));
  EXPECT_EQ(Hint(), std::make_pair(1, 4));
  // Hints never count as found; the level is won by tracing only.
  EXPECT_EQ(area->ansDoneList, (std::vector<std::string>{"CAT"}));
  EXPECT_FALSE(Rows()[1]->isClear());
  // Nothing left to open: the button stops taking touches and nothing is spent.
  int items = User().hintItem[1];
  eng::LogCapture log;
  EXPECT_EQ(Hint(), std::make_pair(-1, -1));
  EXPECT_TRUE(log.Contains("[DB] ALL OPEN CANT USE HINT!!"));
  EXPECT_FALSE(HintButtonTakesTouches());
  EXPECT_EQ(User().hintItem[1], items);
  // Touches come back with the next visit.
  area->ReleaseSolvingArea();
  Visit(1, 0);
  EXPECT_TRUE(HintButtonTakesTouches());
}

TEST_F(HintTest, ItemsFirstThenCoinsAndNothingWhenNeitherPays) {
  Visit(1, 0);
  int cost = area->Settings().hintCost;
  ASSERT_GT(cost, 0);
  User().hintItem[1] = 2;
  User().coin[1] = 0;
  area->SetHintCntObj();
  EXPECT_TRUE(area->hintCntObj->ActiveSelf());
  EXPECT_EQ(area->hintCntTxt->text, "2");
  EXPECT_NE(Hint().first, -1);
  EXPECT_EQ(area->hintCntTxt->text, "1");
  EXPECT_NE(Hint().first, -1);
  EXPECT_FALSE(area->hintCntObj->ActiveSelf());
  // No item and too few coins: nothing spent, nothing opened, the player is told.
  EXPECT_EQ(Hint(), std::make_pair(-1, -1));
  EXPECT_TRUE(ToastPlayed());
  EXPECT_EQ(User().hintItem[1], 0);
  EXPECT_EQ(Coins(), 0);
  // Exactly the cost in coins pays.
  User().coin[1] = cost;
  EXPECT_NE(Hint().first, -1);
  EXPECT_EQ(Coins(), 0);
}

TEST_F(HintTest, PressDuringATraceDoesNothing) {
  Visit(1, 0);
  Press(Tiles()[0]);
  EXPECT_EQ(Hint(), std::make_pair(-1, -1));
  Lift();
}

TEST_F(HintTest, FurthestLevelKeepsItsHintsAcrossVisitsUntilCleared) {
  Visit(1, 0);
  Hint();
  Hint();
  ASSERT_EQ(User().hintList[1].list.size(), 2u);
  EXPECT_EQ(User().hintList[1].list[1], eng::Vec2(1, 0));
  area->ReleaseSolvingArea();
  Visit(1, 0);
  EXPECT_EQ(OpenCells(), (Opened{{0, 0}, {1, 0}}));
  // Reopened without the hint animation.
  EXPECT_NE(Rows()[0]->cellPool->PopList()[0]->myAnim->CurrentState(), "UseHint");
  // Cleared: the stored letters are gone and the replay starts without them.
  Trace("CAT");
  Trace("HORSE");
  Frame(100);
  EXPECT_TRUE(User().hintList[1].list.empty());
  area->ReleaseSolvingArea();
  Visit(1, 0);
  EXPECT_TRUE(OpenCells().empty());
}

TEST_F(HintTest, OlderLevelForgetsItsHintsAndBadStoredPositionsAreSkipped) {
  User().maxSL[1] = StageLevel(1, 1);
  Visit(1, 0);
  Hint();
  EXPECT_TRUE(User().hintList[1].list.empty());
  area->ReleaseSolvingArea();
  Visit(1, 0);
  EXPECT_TRUE(OpenCells().empty());
  area->ReleaseSolvingArea();
  // Stored positions are outside input: those that do not fit the level are left out.
  User().hintList[1].list = {eng::Vec2(0, 1), eng::Vec2(5, 0), eng::Vec2(0, 3), eng::Vec2(-1, 0), eng::Vec2(1, 2.5f)};
  Visit(1, 1);
  EXPECT_EQ(OpenCells(), (Opened{{0, 1}, {1, 2}}));
}

// Every change a hint makes to the record is saved at once: the item spent in any level, the first-hint flag.
TEST_F(HintTest, ItemSpentInAnOlderLevelAndTheFirstHintFlagAreSavedAtOnce) {
  User().maxSL[1] = StageLevel(1, 1);
  User().isHintFirst = false;
  Visit(1, 0);
  Hint();
  UserInfo stored;
  ASSERT_TRUE(UserInfo::TryParse(prefs->GetString("UserInfo"), stored));
  EXPECT_TRUE(stored.isHintFirst);
  EXPECT_EQ(User().hintItem[1], 49);
  EXPECT_EQ(stored.hintItem[1], 49);
  EXPECT_TRUE(stored.hintList[1].list.empty());  // an older level keeps no letters
}

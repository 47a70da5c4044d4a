// The word check on release: every outcome with its display animation, toast, sound and record, traced with a
// finger on the shipped in-game screen.
#include "ingame_fixture.h"

class WordCheckTest : public InGameFixture {
protected:
  void SetUp() override {
    InGameFixture::SetUp();
    // SAT is both a bonus word and an answer; "cats" is written in lower case in the record.
    SetStage(1, {MakeStage("CATS", {"CAT", "SAT", "cats"}, {"ACT", "SAT"}), MakeStage("TEN", {"NET", "TEN"})});
    Visit(1, 0);
    audio->ClearRecord();
  }
  AnswerCellParent* Row(const std::string& word) {
    for (size_t i = 0; i < area->answers.size(); ++i)
      if (area->answers[i] == word) return Rows()[i];
    return nullptr;
  }
  bool OnlyBonusRecorded(const std::string& word) {
    const auto& got = User().gettedBonusWords[1].list;
    return std::count_if(got.begin(), got.end(), [&](const BonusData& b) {
             return b.bonusWord == word && b.stageLevel == StageLevel(1, 0);
           }) == 1;
  }
};

struct Outcome {
  const char* name;
  std::vector<std::string> before;  // traced first, effects then forgotten
  std::string word;
  std::string display;
  bool toast;
  int alreadyFound;  // AlreadyFound sounds of this release
  int bonusSound;
};

TEST_F(WordCheckTest, OutcomeTable) {
  const std::vector<Outcome> table = {
      {"new bonus word", {}, "ACT", "Bonus", false, 0, 1},
      {"bonus word traced before in this visit", {"ACT"}, "ACT", "Shake", true, 1, 0},
      {"new answer", {}, "CAT", "Clear", false, 0, 0},
      {"answer found before", {"CAT"}, "CAT", "Clear", false, 1, 0},
      {"anything else", {}, "TAC", "Shake", false, 1, 0},
      {"lower-case answer in the record", {}, "CATS", "Clear", false, 0, 0},
  };
  for (const Outcome& o : table) {
    SCOPED_TRACE(o.name);
    area->ReleaseSolvingArea();
    User().gettedBonusWords[1].list.clear();
    BonusWordPopup::Instance->UpdateDic();
    Visit(1, 0);
    for (auto& w : o.before) Trace(w);
    Frame(2);
    audio->ClearRecord();
    area->toastPopup->Play("Hide");
    Trace(o.word);
    EXPECT_EQ(DisplayState(), o.display);
    EXPECT_EQ(ToastPlayed(), o.toast);
    EXPECT_EQ(EffectCount("AlreadyFound"), o.alreadyFound);
    EXPECT_EQ(EffectCount("Bonus"), o.bonusSound);
    // Every release resets the trace.
    EXPECT_TRUE(area->selectedBlock.empty());
    EXPECT_EQ(area->currWord, "");
    for (WordBlock* t : Tiles()) EXPECT_FALSE(t->isPressed());
  }
}

TEST_F(WordCheckTest, AnswersFillRowsAndRepeatsChangeNothing) {
  Trace("CAT");
  EXPECT_TRUE(Row("CAT")->isClear());
  EXPECT_EQ(area->ansDoneList, (std::vector<std::string>{"CAT"}));
  Frame(60);
  Trace("CAT");
  EXPECT_EQ(area->ansDoneList, (std::vector<std::string>{"CAT"}));
  // Found again: the row's cells flash.
  Frame(10);
  EXPECT_EQ(Row("CAT")->cellPool->PopList()[0]->myAnim->CurrentState(), "Overlab");
  // The lower-case record word is stored as written.
  Trace("CATS");
  EXPECT_EQ(area->ansDoneList.back(), "cats");
}

TEST_F(WordCheckTest, WordThatIsBothBonusAndAnswer) {
  Trace("SAT");
  EXPECT_EQ(DisplayState(), "Bonus");
  EXPECT_FALSE(Row("SAT")->isClear());
  EXPECT_TRUE(OnlyBonusRecorded("SAT"));
  audio->ClearRecord();
  Trace("SAT");
  // The bonus path of a word traced before (toast), then a new answer without the rejection sound.
  EXPECT_TRUE(ToastPlayed());
  EXPECT_TRUE(Row("SAT")->isClear());
  EXPECT_EQ(DisplayState(), "Clear");
  EXPECT_EQ(EffectCount("AlreadyFound"), 0);
}

TEST_F(WordCheckTest, BonusWordOfAnEarlierVisitPaysNothingButCountsAsTraced) {
  Trace("ACT");
  Frame(120);  // the reward is paid
  int coins = Coins();
  area->ReleaseSolvingArea();
  Visit(1, 0);
  audio->ClearRecord();
  Trace("ACT");
  EXPECT_EQ(DisplayState(), "Shake");
  EXPECT_TRUE(ToastPlayed());
  EXPECT_EQ(area->bonusDoneList, (std::vector<std::string>{"ACT"}));
  EXPECT_TRUE(OnlyBonusRecorded("ACT"));
  Frame(120);
  EXPECT_EQ(Coins(), coins);
}

// The reward is credited and saved in the same save as the word: a stop during the glow's flight loses neither.
TEST_F(WordCheckTest, NewBonusWordIsPaidAndSavedWithTheWordTheFlightOnlyShowsIt) {
  int coins = Coins();
  int reward = area->Settings().bonusReward;
  ASSERT_GT(reward, 0);
  Trace("ACT");
  EXPECT_EQ(Coins(), coins + reward);
  UserInfo stored;
  ASSERT_TRUE(UserInfo::TryParse(prefs->GetString("UserInfo"), stored));
  EXPECT_EQ(stored.coin[1], coins + reward);
  ASSERT_FALSE(stored.gettedBonusWords[1].list.empty());
  EXPECT_EQ(stored.gettedBonusWords[1].list.back().bonusWord, "ACT");
  // 0.2 s until the glow starts, 0.5 s of flight, 0.75 s until the button shows the payment: nothing more paid.
  Frame(static_cast<int>(1.5f * 60));
  EXPECT_EQ(Coins(), coins + reward);
  EXPECT_EQ(area->bonusBtnAnim->CurrentState(), "BonusBtn");
}

TEST_F(WordCheckTest, LiftingWithoutATileDoesNothing) {
  engine->pointer.Down(CanvasPx(area->node->WorldPosition().xy()));  // the empty middle of the wheel
  Frame();
  EXPECT_TRUE(area->isPressed);
  std::string before = DisplayState();
  Lift();
  EXPECT_FALSE(area->isPressed);
  EXPECT_TRUE(audio->Effects().empty());
  EXPECT_EQ(DisplayState(), before);
}

TEST_F(WordCheckTest, LastAnswerBlocksTouchesAndClearsAfterADelay) {
  Trace("CAT");
  Trace("SAT");  // bonus first
  Trace("SAT");
  Trace("CATS");
  EXPECT_FALSE(inGame->Group()->blocksRaycasts);
  EXPECT_TRUE(area->coinButtonsBlocked);
  EXPECT_EQ(User().maxSL[1], StageLevel(1, 0));
  Frame(static_cast<int>(1.45f * 60));
  EXPECT_EQ(User().maxSL[1], StageLevel(1, 0));
  Frame(6);
  EXPECT_EQ(User().maxSL[1], StageLevel(1, 1));
  EXPECT_FALSE(area->coinButtonsBlocked);
  // Without the level clear popup the next level starts by itself, with touches back.
  Frame(static_cast<int>(SolvingArea::kGoOnDelay * 60) + 2);
  EXPECT_EQ(area->currSL, StageLevel(1, 1));
  EXPECT_TRUE(inGame->Group()->blocksRaycasts);
  EXPECT_TRUE(area->ansDoneList.empty());
}

// What the board shows around a release: found letters flying into their cells, a bonus word flying into the
// star, the praise for a run of finds, the red of a rejected word and where the toast sits.
#include "engine/loc/localization.h"
#include "engine/tween/motion.h"
#include "game/letter_flight.h"
#include "ingame_fixture.h"

using eng::Localize;

class FeedbackTest : public InGameFixture {
protected:
  void SetUp() override {
    InGameFixture::SetUp();
    SetStage(1, {MakeStage("CATS", {"CAT", "SAT", "cats"}, {"ACT"})});
  }
  void TearDown() override {
    eng::SetReducedMotion(false);
    InGameFixture::TearDown();
  }
  AnswerCellParent* Row(const std::string& word) {
    for (size_t i = 0; i < area->answers.size(); ++i)
      if (area->answers[i] == word) return Rows()[i];
    return nullptr;
  }
  int FacesShown(AnswerCellParent* row) {
    int n = 0;
    for (AnswerCell* c : row->cellPool->PopList()) n += c->answerBlock->ActiveSelf();
    return n;
  }
  void Seconds(float s) { Frame(static_cast<int>(s * 60 + 0.5f)); }
  std::string PraiseShown() {
    return area->praiseAnim->CurrentState() == "Praise" ? area->praiseText->text : std::string();
  }
};

TEST_F(FeedbackTest, FoundLettersFlyFromTheWheelAndOpenTheirCellsAsTheyLand) {
  Visit(1, 0);
  LetterFlight* flight = area->letterFlight;
  ASSERT_NE(flight, nullptr);
  std::vector<WordBlock*> path = TilesFor("CAT");
  eng::Vec2 tileC = path[0]->BGPos();
  Trace("CAT");
  AnswerCellParent* row = Row("CAT");
  // The word counts at once (the record, hints and the dump see it); only the picture waits for the letters.
  EXPECT_TRUE(row->isClear());
  EXPECT_TRUE(row->isAllOpen());
  EXPECT_EQ(FacesShown(row), 0);
  EXPECT_EQ(flight->Flying(), 3);
  eng::Node* c = screenNode->FindDeep("flyLetter0");
  ASSERT_NE(c, nullptr);
  EXPECT_LT((c->WorldPosition().xy() - tileC).Length(), 10.0f);  // a tile is over 120 units wide
  // Each letter lands on its own cell, one after another.
  Seconds(flight->LandTime(0) + 0.02f);
  EXPECT_EQ(FacesShown(row), 1);
  Seconds(flight->LandTime(2) - flight->LandTime(0));
  EXPECT_EQ(FacesShown(row), 3);
  EXPECT_EQ(flight->Flying(), 0);

  // Leaving the level in mid-flight leaves nothing in the air, and nothing lands on the next visit's rows.
  Trace("SAT");
  Frame(3);
  area->ReleaseSolvingArea();
  EXPECT_EQ(flight->Flying(), 0);
  Visit(1, 0);
  for (AnswerCellParent* r : Rows()) EXPECT_EQ(FacesShown(r), 0);

  // Reduced motion: the row opens where it is.
  eng::SetReducedMotion(true);
  Trace("CAT");
  EXPECT_EQ(flight->Flying(), 0);
  EXPECT_EQ(FacesShown(Row("CAT")), 3);
}

TEST_F(FeedbackTest, ANewBonusWordFliesIntoTheStarWhichShowsItsCoins) {
  Visit(1, 0);
  eng::Node* fly = area->bonusWordFly;
  ASSERT_NE(fly, nullptr);
  eng::Vec2 star = area->bonusBtnAnim->node->FindDeep("icon")->WorldPosition().xy();
  Trace("ACT");
  Seconds(0.25f);
  ASSERT_TRUE(fly->ActiveSelf());
  EXPECT_EQ(area->bonusWordText->text, "ACT");
  float start = (fly->WorldPosition().xy() - star).Length();
  Seconds(0.3f);
  EXPECT_LT((fly->WorldPosition().xy() - star).Length(), start);
  Seconds(0.2f);
  EXPECT_FALSE(fly->ActiveSelf());
  // The star swells and "+N" rises from it.
  EXPECT_EQ(area->bonusBtnAnim->CurrentState(), "BonusBtn");
  EXPECT_EQ(area->bonusPlus->text, "+" + std::to_string(area->Settings().bonusReward));
  Seconds(0.2f);
  EXPECT_GT(area->bonusPlus->color.a, 0.5f);

  // Reduced motion: no flight; the star still shows the coins.
  area->ReleaseSolvingArea();
  User().gettedBonusWords[1].list.clear();
  BonusWordPopup::Instance->UpdateDic();
  eng::SetReducedMotion(true);
  Visit(1, 0);
  Trace("ACT");
  Seconds(0.3f);
  EXPECT_FALSE(fly->ActiveSelf());
  Seconds(0.3f);
  EXPECT_EQ(area->bonusBtnAnim->CurrentState(), "BonusBtn");
}

TEST_F(FeedbackTest, PraiseFollowsARunOfFindsAndAMissEndsTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> traces;
    std::string praise;  // the term shown after the last trace, "" for none
  };
  const std::vector<Case> table = {
      {"one find", {"CAT"}, ""},
      {"two in a row", {"CAT", "SAT"}, "praiseRun_0"},
      {"a bonus word keeps the run", {"CAT", "ACT", "SAT"}, "praiseRun_0"},
      {"three in a row", {"CAT", "SAT", "CATS"}, "praiseRun_1"},
      {"a miss ends it", {"CAT", "TAC", "SAT"}, ""},
      {"an answer found before ends it", {"CAT", "CAT", "SAT"}, ""},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    if (root) area->ReleaseSolvingArea();
    User().gettedBonusWords[1].list.clear();
    if (BonusWordPopup::Instance) BonusWordPopup::Instance->UpdateDic();
    Visit(1, 0);
    for (const std::string& w : c.traces) {
      Trace(w);
      Frame(2);
    }
    EXPECT_EQ(PraiseShown(), c.praise.empty() ? "" : Localize(c.praise));
  }
  // Long runs keep the last word; every word has its text in the three languages.
  area->ShowPraise(40);
  EXPECT_EQ(area->praiseText->text, Localize("praiseRun_" + std::to_string(SolvingArea::kPraiseWords - 1)));
  auto table2 = eng::Resources::LoadJson("Localization/ingame");
  ASSERT_TRUE(table2.has_value());
  for (int i = 0; i < SolvingArea::kPraiseWords; ++i)
    for (const char* lan : {"ko", "en", "ja"}) {
      std::string term = "praiseRun_" + std::to_string(i);
      EXPECT_FALSE((*table2)["terms"][term].value(lan, "").empty()) << term << " " << lan;
    }
}

TEST_F(FeedbackTest, ARejectedWordTurnsRedAsItShakesAndTheNextWordIsPlainAgain) {
  Visit(1, 0);
  eng::Image* tint = screenNode->FindDeep("wrongTint")->GetComponent<eng::Image>();
  for (bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
    eng::SetReducedMotion(reduced);
    Trace("TAC");
    Frame(6);
    EXPECT_GT(tint->color.a, 0.9f);
    EXPECT_EQ(area->currentText->currentTxt->color, eng::Color::White());
    Seconds(0.6f);
    Press(TilesFor("C")[0]);
    Frame(2);
    EXPECT_EQ(tint->color.a, 0.0f);
    EXPECT_NE(area->currentText->currentTxt->color, eng::Color::White());
    Lift();
  }
}

class ToastPlacementTest : public FeedbackTest, public testing::WithParamInterface<eng::Vec2> {};

TEST_P(ToastPlacementTest, TheToastSitsInsideTheWheelClearOfTheGridAndTheTiles) {
  BuildScreen(GetParam());
  // Four tiles (the largest, one on each side) under four rows, and five tiles under five rows in two columns.
  SetStage(1, {MakeStage("CATS", {"CAT", "SAT", "CATS", "ACT"}),
               MakeStage("CATSE", {"CAT", "SAT", "CATS", "EAST", "SEAT"})});
  auto overlap = [](eng::Rect a, eng::Rect b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  };
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    if (level) area->ReleaseSolvingArea();
    Visit(1, level);
    area->ShowToast("Already found");
    Frame();
    eng::Rect toast = eng::ScreenBounds(area->toastPopup->node);
    EXPECT_FALSE(overlap(toast, eng::ScreenBounds(area->gridPanel->node)));
    for (WordBlock* t : Tiles()) EXPECT_FALSE(overlap(toast, eng::ScreenBounds(t->tileDisc->node)));
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ToastPlacementTest,
                         testing::Values(eng::Vec2{1080, 1920}, eng::Vec2{1080, 2340}, eng::Vec2{1200, 1600}));

TEST_F(FeedbackTest, AnUntouchedBoardSendsAHopRoundTheTilesAndATouchRestartsTheWait) {
  Visit(1, 0);
  auto hopping = [this] {
    int n = 0;
    for (WordBlock* t : Tiles()) n += t->rotateObj->rect.anchoredPosition.y > 1;
    return n;
  };
  Seconds(SolvingArea::kIdleWaveAfter - 1);
  EXPECT_EQ(hopping(), 0);
  // A touch on the wheel starts the wait again.
  Press(Tiles()[0]);
  Lift();
  Seconds(SolvingArea::kIdleWaveAfter - 0.5f);
  EXPECT_EQ(hopping(), 0);
  Seconds(0.6f);
  EXPECT_GE(hopping(), 1);
  Seconds(1.0f);
  EXPECT_EQ(hopping(), 0);  // every tile is back in its place

  eng::SetReducedMotion(true);
  Seconds(SolvingArea::kIdleWaveAfter + 0.2f);
  EXPECT_EQ(hopping(), 0);
}

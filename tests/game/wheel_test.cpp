// The letter wheel: tile size, distance and angle by screen shape and letter count, upright letters placed by
// language, and tracing with the finger: selection, backtracking, touch areas, the line and the display.
#include <cmath>

#include "ingame_fixture.h"

namespace {
// One row of the table: the screen, language index and wheel letters go in; tile scale, distance
// from the wheel centre, and the letter's offset and scale inside its tile are expected back.
struct WheelCase {
  eng::Vec2 screen;
  int lan;
  std::string map;
  float size, distance;
  eng::Vec2 letterPos;
  float letterScale;
};
}  // namespace

class WheelTest : public InGameFixture {};

TEST_F(WheelTest, GeometryAndLetterPlacementTable) {
  const eng::Vec2 wide{1080, 1920}, narrow{1080, 2340};
  // In the wide English rows the tile scale drops at five and at seven letters (1.8, 1.4, 1.2)
  // while the distance grows (325, 345, 350). Within one tile scale, the longer word gets the
  // smaller letter scale: CARTS 1.2, STARCH 1.05.
  const std::vector<WheelCase> table = {
      {wide, 1, "CAT", 1.8f, 325, {0, -10}, 1.05f},           {wide, 1, "CATS", 1.8f, 325, {0, -10}, 1},
      {wide, 1, "CARTS", 1.4f, 345, {0, -10}, 1.2f},          {wide, 1, "STARCH", 1.4f, 345, {0, -10}, 1.05f},
      {wide, 1, "CHARTS", 1.4f, 345, {0, -10}, 1.05f},        {wide, 1, "CHATTER", 1.2f, 350, {0, -10}, 1.1f},
      {wide, 1, "SCATTERS", 1.2f, 350, {0, -10}, 1},          {narrow, 1, "CAT", 1.8f, 350, {0, -10}, 1.05f},
      {narrow, 1, "CHART", 1.5f, 365, {0, -10}, 1.2f},        {narrow, 1, "CHATTER", 1.3f, 375, {0, -10}, 1.1f},
      {wide, 0, "가나다라", 1.8f, 325, {0, -5}, 1},           {wide, 0, "가나다라마바사", 1.2f, 350, {0, -5}, 1},
      {wide, 2, "あいうえ", 1.8f, 325, {0, 5}, 1.2f},         {wide, 2, "あいうえお", 1.4f, 345, {0, 5}, 1.3f},
      {narrow, 2, "あいうえおかき", 1.3f, 375, {0, 5}, 1.3f},
  };
  for (const WheelCase& c : table) {
    SCOPED_TRACE(c.map + (c.screen == narrow ? " narrow" : " wide"));
    // Each row needs a new engine and screen, so the fixture is restarted by hand. The calls stay
    // paired: the first TearDown closes the SetUp gtest ran, and gtest's last TearDown closes the
    // SetUp of the last row.
    TearDown();
    SetUp();
    // SetUp puts the language back to 1, so this has to come after it. SetStage writes only the
    // content of language 1, which is why the list is filled directly below.
    User().currentLan = c.lan;
    ProtectedPromplems::Instance().SetLanguage(c.lan);
    auto& all = ProtectedPromplems::Instance().allStageData;
    all[static_cast<size_t>(c.lan)][1].list = {MakeStage(c.map, {})};
    // Must come before Visit, which would otherwise build the default 1080 x 1920 screen.
    BuildScreen(c.screen);
    Visit(1, 0);
    // Counts letters, not bytes: a Korean or Japanese letter takes several bytes in the string.
    const auto letters = SolvingArea::Letters(c.map);
    const int L = static_cast<int>(letters.size());
    ASSERT_EQ(Tiles().size(), letters.size());
    eng::Vec2 centre = area->node->WorldPosition().xy();
    for (int i = 0; i < L; ++i) {
      WordBlock* t = Tiles()[static_cast<size_t>(i)];
      EXPECT_EQ(t->myText, letters[static_cast<size_t>(i)]);
      // With four letters the tiles stand at 0, -90, -180 and -270 degrees; rotateObj turns by the
      // opposite angle to cancel this.
      float angle = -(360.0f / L) * i;
      EXPECT_FLOAT_EQ(t->node->rect.rotation, angle);
      EXPECT_FLOAT_EQ(t->rotateObj->rect.rotation, -angle);
      EXPECT_FLOAT_EQ(t->sizeObj->rect.localScale.x, c.size);
      EXPECT_EQ(t->sizeObj->rect.anchoredPosition, eng::Vec2(0, c.distance));
      EXPECT_EQ(t->showText->node->rect.anchoredPosition, c.letterPos);
      EXPECT_FLOAT_EQ(t->showText->node->rect.localScale.x, c.letterScale);
      // On the circle, tile 0 at the top and the others clockwise at equal steps.
      eng::Vec2 p = t->BGPos() - centre;
      // The sign flips because a negative rotation is clockwise. Tile 1 of 4 has angle -90, so rad
      // is pi/2 and the tile is expected at (325, 0), right of the centre.
      float rad = -angle * 3.14159265f / 180;
      EXPECT_NEAR(p.x, c.distance * std::sin(rad), 0.05f);
      EXPECT_NEAR(p.y, c.distance * std::cos(rad), 0.05f);
      // The letter stays upright.
      EXPECT_NEAR(t->showText->node->LocalToWorld().RotationDeg(), 0, 0.01f);
    }
  }
}

class TraceTest : public InGameFixture {
protected:
  void SetUp() override {
    InGameFixture::SetUp();
    SetStage(1, {MakeStage("TNEW", {"NEW", "TEN", "WENT"}, {"NET"})});
    Visit(1, 0);
  }
  // Tiles follow the order of the map "TNEW", so these indexes hold only for that map. On the
  // wheel T is at the top, N right, E at the bottom and W left.
  WordBlock* T() { return Tiles()[0]; }
  WordBlock* N() { return Tiles()[1]; }
  WordBlock* E() { return Tiles()[2]; }
  WordBlock* W() { return Tiles()[3]; }
  // Returns a copy, so a later move does not alter a selection already taken.
  std::vector<WordBlock*> Selected() const { return area->selectedBlock; }
};

TEST_F(TraceTest, TilesJoinAsTheFingerEntersThemAndLeaveByBacktracking) {
  Press(T());
  engine->pointer.Move(TilePx(N()));  // the tile joins as the finger enters it, before the frame
  EXPECT_EQ(area->currWord, "TN");
  Frame();
  MoveTo(E());
  EXPECT_EQ(Selected(), (std::vector<WordBlock*>{T(), N(), E()}));
  EXPECT_EQ(area->currentText->currentTxt->text, "TNE");
  // Back onto the previous tile takes the last one off; twice in a row takes two.
  MoveTo(N());
  EXPECT_EQ(area->currWord, "TN");
  EXPECT_FALSE(E()->isPressed());
  MoveTo(T());
  EXPECT_EQ(area->currWord, "T");
  EXPECT_EQ(area->currWordBlock, T());
  // A removed tile can join again; a tile of the trace that is not the previous one changes nothing.
  MoveTo(N());
  MoveTo(E());
  MoveTo(T());
  EXPECT_EQ(area->currWord, "TNE");
  EXPECT_EQ(area->currentText->currentTxt->text, "TNE");
  Lift();
  EXPECT_TRUE(area->ansDoneList.empty());
}

TEST_F(TraceTest, FullTraceGivesEveryLetterAndALinePointPerTilePlusTheFinger) {
  Press(T());
  MoveTo(N());
  MoveTo(E());
  MoveTo(W());
  // A point close to the centre, away from the tiles, so the finger moves on without changing the
  // word.
  eng::Vec2 finger = area->node->WorldPosition().xy() + eng::Vec2(10, 20);
  engine->pointer.Move(CanvasPx(finger));
  Frame();
  EXPECT_EQ(area->currWord, "TNEW");
  auto* line = area->lineRenderer;
  ASSERT_TRUE(line->node->ActiveSelf());
  ASSERT_EQ(line->Points().size(), 5u);
  eng::Vec2 origin = area->node->WorldPosition().xy();
  for (size_t i = 0; i < 4; ++i) {
    // Line points are relative to the wheel centre. Those of the tiles are scaled by lineOffset,
    // while the finger's point is expected unscaled, at (10, 20).
    eng::Vec2 want = (Tiles()[i]->BGPos() - origin) * area->lineOffset;
    EXPECT_NEAR(line->Points()[i].x, want.x, 0.01f);
    EXPECT_NEAR(line->Points()[i].y, want.y, 0.01f);
  }
  EXPECT_NEAR(line->Points()[4].x, 10, 0.5f);
  EXPECT_NEAR(line->Points()[4].y, 20, 0.5f);
  Lift();
  EXPECT_FALSE(line->node->ActiveSelf());
}

TEST_F(TraceTest, TouchAreasSwitchDuringATraceAndBackAfter) {
  for (WordBlock* t : Tiles()) EXPECT_TRUE(t->btn1->ActiveSelf() && !t->btn2->ActiveSelf());
  Press(T());
  MoveTo(E());
  // T and E are in the trace and N and W are not, so both sides of the switch are covered.
  for (WordBlock* t : Tiles()) {
    EXPECT_EQ(t->btn1->ActiveSelf(), t->isPressed());
    EXPECT_EQ(t->btn2->ActiveSelf(), !t->isPressed());
  }
  Lift();
  for (WordBlock* t : Tiles()) EXPECT_TRUE(t->btn1->ActiveSelf() && !t->btn2->ActiveSelf());
}

TEST_F(TraceTest, TapChecksAOneLetterWordAndShowsTheDisplay) {
  // Drops the sounds recorded so far, so the counts below belong to this tap alone.
  audio->ClearRecord();
  Press(T());
  EXPECT_EQ(DisplayState(), "Init");
  EXPECT_EQ(EffectCount("WordSelect"), 1);
  Lift();
  // "T" is neither an answer nor a bonus word, so it is rejected like a longer wrong word.
  EXPECT_EQ(DisplayState(), "Shake");
  EXPECT_EQ(EffectCount("AlreadyFound"), 1);
  // The display hides itself when its animation ends.
  Frame(40);
  EXPECT_EQ(DisplayState(), "Hide");
}

TEST_F(TraceTest, AFingerPressedOutsideTheTilesStartsTheTraceOnTheFirstTileItEnters) {
  engine->pointer.Down(CanvasPx(area->node->WorldPosition().xy()));
  Frame();
  MoveTo(W());
  MoveTo(E());
  EXPECT_EQ(area->currWord, "WE");
  Lift();
  EXPECT_EQ(area->currWord, "");
}

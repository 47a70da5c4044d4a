/*
 * Checks that the null renderer tallies the calls it gets, refuses to save an image and measures
 * text by simple arithmetic that layout code can rely on.
 */
#include <gtest/gtest.h>

#include "engine/backend/null/null_renderer.h"
#include "engine/core/log.h"

using namespace eng;

TEST(NullRenderer, CountsEachKindOfCall) {
  NullRenderer r(540, 960);
  EXPECT_EQ(r.Width(), 540);
  EXPECT_EQ(r.Height(), 960);
  Sprite sp;
  SpriteDraw sd;
  sd.sprite = &sp;
  Rect clip{0, 0, 10, 10};
  // Two frames show that Begin does not reset the counters. Clearing the clip with null counts
  // too, hence four.
  for (int frame = 0; frame < 2; ++frame) {
    r.Begin(Color(0, 0, 0, 1));
    r.DrawShape({});
    r.DrawShape({});
    r.DrawSprite(sd);
    r.DrawText({});
    r.DrawTriangles({});
    r.SetClip(&clip);
    r.SetClip(nullptr);
    r.End();
  }
  EXPECT_EQ(r.frames, 2);
  EXPECT_EQ(r.shapes, 4);
  EXPECT_EQ(r.sprites, 2);
  EXPECT_EQ(r.texts, 2);
  EXPECT_EQ(r.triangleBatches, 2);
  EXPECT_EQ(r.clips, 4);
  LogCapture log;
  EXPECT_FALSE(r.SavePng("/tmp/never.png"));
  EXPECT_TRUE(log.Contains("ERROR:"));
}

TEST(NullRenderer, MeasuresByAFixedRule) {
  struct Case {
    const char* what;
    std::string text;
    float size, spacing, wrap;
    Vec2 expect;
  };
  const Case cases[] = {
      {"latin", "abcd", 20, 1, 0, {44, 29}},
      {"hangul counts characters, not bytes", "가나다라", 20, 1, 0, {44, 29}},
      {"empty keeps one line", "", 20, 1, 0, {0, 29}},
      {"wrapped into three lines", "abcdefghij", 20, 1, 40, {40, 87}},
      {"newline", "ab\nabcd", 20, 1, 0, {44, 58}},
      {"line spacing between lines only", "ab\nab", 20, 2, 0, {22, 87}},
      {"line spacing of one line", "ab", 20, 2, 0, {22, 29}},
  };
  NullRenderer r;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextStyle st;
    st.sizePx = c.size;
    st.lineSpacing = c.spacing;
    Vec2 m = r.MeasureText(c.text, st, c.wrap);
    EXPECT_NEAR(m.x, c.expect.x, 0.01);
    EXPECT_NEAR(m.y, c.expect.y, 0.01);
  }
}

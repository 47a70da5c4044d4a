// Line breaking by script: Latin and Hangul at spaces, Japanese between phrases, no closing mark or small kana
// at a line's start, and no last line left with a character or two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/line_break.h"

namespace {

// Every character one unit wide (code points, so kana and Hangul count as one).
int Units(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::vector<std::string> Break(const std::string& text, int width) { return eng::BreakLines(text, width, Units); }

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l;
  return s;
}

}  // namespace

TEST(LineBreak, BreaksWhereEachScriptAllows) {
  struct Case {
    const char* what;
    std::string text;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"Latin at spaces", "find every word here", 11, {"find every", "word here"}},
      {"a long word alone breaks inside", "abcdefgh", 5, {"abcde", "fgh"}},
      {"Hangul at spaces, endings with their word",
       "단어를 찾아 코인을 모으세요",
       8,
       {"단어를 찾아", "코인을 모으세요"}},
      {"no wrapping", "one two", 0, {"one two"}},
      {"line feeds kept, \\r dropped", "ab\r\ncd", 10, {"ab", "cd"}},
      {"Japanese between phrases, particles kept",
       "単語を見つけてコインをゲットしよう",
       12,
       {"単語を見つけてコインを", "ゲットしよう"}},
      {"a katakana word stays whole", "コインをゲット", 5, {"コインを", "ゲット"}},
      {"a closing mark goes with its character", "はい。", 2, {"は", "い。"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Break(c.text, c.width), c.lines) << c.what;
}

TEST(LineBreak, NoLineStartsWithAClosingMarkOrSmallKana) {
  const std::vector<std::string> texts = {"ちょっとまって、ください。", "「ボーナス」をゲット！",
                                          "レベルクリア！コイン×100"};
  const std::vector<std::string> noStart = {"、", "。", "」", "！", "ょ", "っ", "ー"};
  for (const std::string& t : texts)
    for (int w = 2; w <= 12; ++w) {
      std::vector<std::string> lines = Break(t, w);
      EXPECT_EQ(Joined(lines), t) << w;
      for (size_t i = 1; i < lines.size(); ++i) {
        for (const auto& m : noStart) EXPECT_NE(lines[i].rfind(m, 0), 0u) << t << " at " << w << ": " << lines[i];
        EXPECT_FALSE(lines[i - 1].size() >= 3 && lines[i - 1].compare(lines[i - 1].size() - 3, 3, "「") == 0)
            << lines[i - 1];
      }
    }
}

TEST(LineBreak, NoLastLineOfACharacterOrTwo) {
  // Greedy breaking would leave "す。" (or one short word) alone on the last line.
  for (const auto& [text, width] : std::vector<std::pair<std::string, int>>{{"今日のボーナスをもらいます。", 12},
                                                                            {"tap the tiles to make a word a", 27},
                                                                            {"오늘의 보너스를 받아 가세요 네", 16}}) {
    std::vector<std::string> lines = Break(text, width);
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_GE(Units(lines.back()) * 3, Units(lines.front())) << text << ": " << lines.back();
    for (const auto& l : lines) EXPECT_LE(Units(l), width) << l;
  }
}

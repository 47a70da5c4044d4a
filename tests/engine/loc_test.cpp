/*
 * Checks how Localization gathers terms and picks a text for the current language. Terms come in
 * through AddTerms, or through Load, which reads a folder of documents; SetLanguage then chooses
 * by index, 0 for ko, 1 for en and 2 for ja, and Localize looks up the term. Missing texts and bad
 * documents do not stop anything but leave log lines, which the tests read through a LogCapture
 * opened just before the calls in question.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/res/paths.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One term with all languages, two with gaps and one with no text at all, for the steps of the
// fallback.
const json kTerms = json::parse(R"({"terms": {
  "levelButton": {"ko": "레벨 XX", "en": "Level XX", "ja": "レベル XX"},
  "onlyKorean": {"ko": "한국어"},
  "noEnglish": {"ko": "코인", "ja": "コイン"},
  "empty": {}
}})");

// Counts lines that contain part, not its occurrences, to tell once from repeated.
size_t Count(const eng::LogCapture& cap, const std::string& part) {
  return std::count_if(cap.lines.begin(), cap.lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(Localization, TextOfTheCurrentLanguage) {
  eng::Localization loc;
  ASSERT_TRUE(loc.AddTerms(kTerms, "test"));
  const char* want[] = {"레벨 XX", "Level XX", "レベル XX"};
  for (int lan = 0; lan < 3; ++lan) {
    loc.SetLanguage(lan);
    EXPECT_EQ(loc.Language(), lan);
    EXPECT_EQ(loc.Localize("levelButton"), want[lan]);
  }
  eng::LogCapture cap;
  // An index out of range is logged and the language stays at 2.
  loc.SetLanguage(3);
  EXPECT_EQ(loc.Language(), 2);
  EXPECT_TRUE(cap.Contains("no language 3"));
}

TEST(Localization, MissingTextsFallBackAndAreLoggedOnce) {
  eng::Localization loc;
  loc.AddTerms(kTerms, "test");
  loc.SetLanguage(2);
  eng::LogCapture cap;
  struct Case {
    const char* term;
    const char* want;
  } cases[] = {{"onlyKorean", "한국어"}, {"noEnglish", "コイン"}, {"empty", "empty"}, {"nowhere", "nowhere"}};
  // Three rounds, yet one line per term. Nothing is logged for noEnglish, since it has the ja text
  // asked for, so three lines are the total.
  for (int round = 0; round < 3; ++round)
    for (auto& c : cases) EXPECT_EQ(loc.Localize(c.term), c.want) << c.term;
  EXPECT_EQ(Count(cap, "\"onlyKorean\" has no ja text"), 1u);
  EXPECT_EQ(Count(cap, "\"empty\""), 1u);
  EXPECT_EQ(Count(cap, "unknown term \"nowhere\""), 1u);
  EXPECT_EQ(cap.lines.size(), 3u);
  EXPECT_TRUE(loc.Has("empty"));
  EXPECT_FALSE(loc.Has("nowhere"));
}

TEST(Localization, BadDocumentsAreSkippedWithALine) {
  eng::Localization loc;
  eng::LogCapture cap;
  EXPECT_FALSE(loc.AddTerms(json::array(), "a.json"));
  EXPECT_FALSE(loc.AddTerms(json::parse(R"({"terms": []})"), "b.json"));
  // A bad entry does not fail the document: t is skipped, while u keeps its ko text and loses only
  // the number under en, so English falls back to ko.
  EXPECT_TRUE(loc.AddTerms(json::parse(R"({"terms": {"t": "flat", "u": {"en": 5, "ko": "유"}}})"), "c.json"));
  EXPECT_TRUE(cap.Contains("a.json"));
  EXPECT_TRUE(cap.Contains("b.json"));
  EXPECT_TRUE(cap.Contains("c.json: term \"t\""));
  EXPECT_FALSE(loc.Has("t"));
  loc.SetLanguage(1);
  EXPECT_EQ(loc.Localize("u"), "유");
}

TEST(Localization, LoadsEveryFileOfTheFolder) {
  std::string t = (fs::temp_directory_path() / "kes-loc-XXXXXX").string();
  // mkdtemp fills in the X's in place, so it needs the string's writable buffer.
  fs::path root = mkdtemp(t.data());
  fs::create_directories(root / "Resources/Localization");
  auto write = [&](const char* name, const char* text) {
    std::ofstream(root / "Resources/Localization" / name) << text;
  };
  write("a.json", R"({"terms": {"appName": {"en": "First"}, "coin": {"en": "XX Coins"}}})");
  write("b.json", R"({"terms": {"appName": {"en": "Second"}}})");
  // Cut off on purpose: a document that does not parse is logged, and Load still succeeds with the
  // others.
  write("c.json", R"({"terms": )");
  write("readme.txt", "not terms");
  eng::Paths::SetAssetsDirOverride(root.string());
  eng::Localization loc;
  eng::LogCapture cap;
  bool ok = loc.Load();
  // Load has read what it needs. The override is shared by the process and would also steer the
  // shipped-terms test below.
  eng::Paths::SetAssetsDirOverride("");
  fs::remove_all(root);
  EXPECT_TRUE(ok);
  loc.SetLanguage(1);
  EXPECT_EQ(loc.Localize("appName"), "Second");  // later file wins
  EXPECT_EQ(loc.Localize("coin"), "XX Coins");
  EXPECT_EQ(loc.TermCount(), 2u);
  EXPECT_TRUE(cap.Contains("Localization/c"));
}

TEST(Localization, ShippedTermsAndTheFreeFunction) {
  // The free function reads this shared instance, so load and language are set here and outlast
  // the test.
  auto& loc = eng::Localization::Current();
  ASSERT_TRUE(loc.Load());
  loc.SetLanguage(0);
  EXPECT_EQ(eng::Localize("levelButton"), "레벨 XX");
  loc.SetLanguage(1);
  EXPECT_EQ(eng::Localize("levelButton"), "Level XX");
}

}  // namespace

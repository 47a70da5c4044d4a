// The shipped levels meet the content rules: the same check that `kestrova-levels check` runs, on the asset
// as the game reads it (registry, key asset, ProtectedPromplems), with the committed word lists.
#include <gtest/gtest.h>

#include "../../tools/levels/content_check.h"
#include "app/manager_resets.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"

namespace {

const char* kTools = KES_SOURCE_DIR "/tools/levels";

TEST(ContentLevelsTest, ShippedLevelsPassTheContentCheck) {
  ResetManagers();
  SdbManager::InitSdbManager();
  ASSERT_NE(SdbManager::GetSdbOrNull<StageData>(), nullptr);
  auto& pp = ProtectedPromplems::Instance();
  std::string key;
  ASSERT_TRUE(ProtectedPromplems::LoadKeyText(key));
  pp.SetKeyValue(key);
  eng::LogCapture cap;
  pp.PreInit();
  EXPECT_FALSE(cap.Contains("cannot decrypt"));
  auto words = levels::LoadWordLists(std::string(kTools) + "/words");
  for (int lan = 0; lan < 3; ++lan) ASSERT_TRUE(words.Has(lan)) << levels::kLanguageCodes[lan];
  auto faults =
      levels::CheckContent(pp.allStageData, levels::LoadBlocklists(std::string(kTools) + "/blocklist"), 1, 100, &words);
  for (size_t i = 0; i < faults.size() && i < 20; ++i) ADD_FAILURE() << faults[i];
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults";
  // One country a stage: every language ships the stages that have a country.
  auto* countries = SdbManager::GetSdbOrNull<CountryData>();
  ASSERT_NE(countries, nullptr);
  for (int lan = 0; lan < 3; ++lan)
    EXPECT_EQ(pp.allStageData.at(lan).Count(), countries->countryData.size()) << levels::kLanguageCodes[lan];

  // The words a review of the earlier levels found are no required answers, and the offensive ones are not
  // accepted at all.
  struct Quoted {
    int lan;
    std::vector<std::string> noAnswer, never;
  };
  const Quoted quoted[] = {
      {1, {"DON", "KEN", "THOU", "HUH", "DAMNED", "GOD", "LOSER"}, {"RAPES", "HOS", "CUMS", "NUDES", "PONCE"}},
      {0, {"대전", "남산", "아시아", "가나", "그제서야", "레이다", "어이"}, {"성감", "중절", "작부"}},
      {2,
       {"かなざわし", "きんかくじ", "じみんとう", "ぱそこん", "といれ", "じさつ", "さつじん", "しけい"},
       {"くそ", "うんこ", "ごうかん", "しな"}},
  };
  for (auto& q : quoted)
    for (auto& [s, stage] : pp.allStageData.at(q.lan))
      for (auto& st : stage.list) {
        for (auto& w : q.noAnswer)
          EXPECT_EQ(std::count(st.answers.list.begin(), st.answers.list.end(), w), 0) << w << " stage " << s;
        for (auto& w : q.never) {
          EXPECT_EQ(std::count(st.answers.list.begin(), st.answers.list.end(), w), 0) << w << " stage " << s;
          EXPECT_EQ(std::count(st.bonus.list.begin(), st.bonus.list.end(), w), 0) << w << " stage " << s;
        }
      }
  pp.allStageData.clear();
  ResetManagers();
}

Stage MakeLevel(std::string map, std::vector<std::string> answers, std::vector<std::string> bonus = {}) {
  Stage s;
  s.map = std::move(map);
  s.answers.list = std::move(answers);
  s.bonus.list = std::move(bonus);
  return s;
}

// A valid English stage: ten 4-tile wheels, each with a word that uses every tile, laid out so that no answer
// reads around the rim, no answer in two levels.
StageLeveles GoodStage() {
  StageLeveles l;
  l.list = {MakeLevel("STPO", {"TOP", "POT", "STOP"}, {"OPT"}), MakeLevel("LMIE", {"LIE", "LIME", "MILE"}),
            MakeLevel("COER", {"ORE", "ROE", "CORE"}),          MakeLevel("BAER", {"BAR", "EAR", "BEAR"}),
            MakeLevel("DIEM", {"DIM", "MID", "DIME"}),          MakeLevel("NOET", {"NET", "TEN", "NOTE"}),
            MakeLevel("HNAD", {"AND", "HAD", "HAND"}, {"DAN"}), MakeLevel("SAEL", {"ALE", "SEA", "SEAL"}, {"LEA"}),
            MakeLevel("WODR", {"ROD", "ROW", "WORD"}),          MakeLevel("TNUA", {"ANT", "NUT", "TUNA"})};
  return l;
}

// The word list of the fixture: every answer above, and a few words that hold a rule's case.
levels::WordLists FixtureWords() {
  levels::WordLists w;
  auto& l = w.lists[1];
  int rank = 100;
  for (auto& st : GoodStage().list)
    for (auto& a : st.answers.list) l.words[a] = {2, rank++, "", levels::MaskOf(levels::SplitChars(a))};
  l.words["OPT"] = {2, 1, "", levels::MaskOf(levels::SplitChars("OPT"))};          // commonest
  l.words["DAN"] = {3, 400, "proper", levels::MaskOf(levels::SplitChars("DAN"))};  // a name
  l.words["AXE"] = {3, 500, "uk", levels::MaskOf(levels::SplitChars("AXE"))};      // UK spelling
  for (auto& x : {"LAX", "LEA", "AXLE", "OWE", "WORE"})
    l.words[x] = {2, 900, "", levels::MaskOf(levels::SplitChars(x))};
  l.Sort();
  return w;
}

// Each rule catches its fault and names the rule, the language, the stage and the level.
TEST(ContentLevelsTest, EachRuleFailsItsDamagedFixture) {
  struct Case {
    const char* rule;
    std::function<void(StageLeveles&, StageLeveles&)> damage;  // stage 1, stage 2 (empty: one stage only)
    const char* expect;
  };
  auto second = [](StageLeveles& s1, StageLeveles& s2) { s2 = s1; };
  const Case cases[] = {
      {"unformable", [](StageLeveles& l, StageLeveles&) { l.list[0].answers.list[0] = "STOOP"; },
       "word: en stage 1 level 0: answer 'STOOP' cannot be formed"},
      {"two answers", [](StageLeveles& l, StageLeveles&) { l.list[1].answers.list.pop_back(); },
       "answers: en stage 1 level 1: fewer than 3 answers"},
      {"repeated wheel", [](StageLeveles& l, StageLeveles&) { l.list[3].map = "ROCE"; },
       "wheel-repeat: en stage 1 level 3"},
      {"blocklisted bonus", [](StageLeveles& l, StageLeveles&) { l.list[3].bonus.list = {"BRA"}; },
       "blocked: en stage 1 level 3: bonus 'BRA'"},
      {"lower-case tile", [](StageLeveles& l, StageLeveles&) { l.list[4].map = "DIEm"; }, "tiles: en stage 1 level 4"},
      {"nine levels", [](StageLeveles& l, StageLeveles&) { l.list.pop_back(); }, "stages: en stage 1: 9 levels"},
      {"repeated word", [](StageLeveles& l, StageLeveles&) { l.list[5].bonus.list = {"NOTE"}; },
       "word: en stage 1 level 5: bonus 'NOTE' repeated"},
      {"no full word",
       [](StageLeveles& l, StageLeveles&) {
         l.list[0].answers.list = {"TOP", "POT", "OPT"};
       },
       "full-wheel: en stage 1 level 0"},
      {"read clockwise", [](StageLeveles& l, StageLeveles&) { l.list[1].map = "LIME"; },
       "wheel-spells: en stage 1 level 1: answer 'LIME'"},
      {"read counter-clockwise", [](StageLeveles& l, StageLeveles&) { l.list[1].map = "EMIL"; },
       "wheel-spells: en stage 1 level 1: answer 'LIME'"},
      {"answer in two levels",  // 1 level of 10 is the 3% limit of so small a fixture
       [](StageLeveles& l, StageLeveles&) {
         l.list[8] = MakeLevel("WOER", {"ROW", "ORE", "OWE", "WORE"});
       },
       "overused: en stage 1 level 8: answer 'ORE'"},
      {"half the answers shared",
       [](StageLeveles& l, StageLeveles&) {
         l.list[5] = MakeLevel("SPTO", {"TOP", "STOP", "OPT"});
       },
       "shared-answers: en stage 1 level 5: shares 2 answers with en stage 1 level 0"},
      {"fewer tiles",
       [&](StageLeveles& s1, StageLeveles& s2) {
         second(s1, s2);
         s2.list[3] = MakeLevel("BAR", {"BAR", "BRA", "RAB"});
       },
       "difficulty: en stage 2 level 3: mean tiles"},
      {"fewer answers",
       [&](StageLeveles& s1, StageLeveles& s2) {
         for (auto& st : s1.list) st.answers.list.push_back(st.answers.list[0]);
         second(s1, s2);
         s2.list[6].answers.list.pop_back();
       },
       "difficulty: en stage 2 level 6: mean answers"},
      {"commoner answers later",
       [&](StageLeveles& s1, StageLeveles& s2) {
         second(s1, s2);
         s2.list[0].answers.list = {"OPT", "POT", "STOP"};
       },
       "difficulty: en stage 2 level 0: answer rarity"},
      {"bonus-only word as answer", [](StageLeveles& l, StageLeveles&) { l.list[6].answers.list[1] = "DAN"; },
       "answer-word: en stage 1 level 6: answer 'DAN' is a bonus-only word (proper)"},
      {"UK spelling not accepted",
       [](StageLeveles& l, StageLeveles&) {
         l.list[3] = MakeLevel("ALXE", {"LAX", "LEA", "AXLE"});
       },
       "uk-spelling: en stage 1 level 3: UK spelling 'AXE'"},
  };
  levels::Blocklists block;
  block.words[1] = {"BRA"};
  auto words = FixtureWords();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    std::vector<StageDic> all(3);
    StageLeveles s1 = GoodStage(), s2;
    c.damage(s1, s2);
    all[1].Add(1, s1);
    if (!s2.list.empty()) all[1].Add(2, s2);
    auto faults = levels::CheckContent(all, block, 0, 100, &words);
    bool found = false;
    for (auto& f : faults) found = found || f.rfind(c.expect, 0) == 0;
    std::string got;
    for (auto& f : faults) got += "\n  " + f;
    EXPECT_TRUE(found) << "expected a line starting " << c.expect << ", got:" << got;
  }
  // Undamaged: no faults. Without OPT among its bonus words, the first level drops a common word.
  std::vector<StageDic> all(3);
  all[1].Add(1, GoodStage());
  auto clean = levels::CheckContent(all, block, 0, 100, &words);
  EXPECT_TRUE(clean.empty()) << clean.front();
  StageLeveles dropped1 = GoodStage();
  dropped1.list[0].bonus.list.clear();
  all[1].Add(1, dropped1);
  auto dropped = levels::CheckContent(all, block, 0, 100, &words);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].rfind("bonus-dropped: en stage 1 level 0: 'OPT' (rank 1) can be formed but is not accepted", 0),
            0u)
      << dropped[0];
}

TEST(ContentLevelsTest, WheelRimAndTileSets) {
  using levels::ReadAroundWheel;
  auto wheel = levels::SplitChars("STPO");
  EXPECT_FALSE(ReadAroundWheel(wheel, "STOP"));
  EXPECT_TRUE(ReadAroundWheel(wheel, "POST"));  // from P, clockwise, round past the end
  EXPECT_TRUE(ReadAroundWheel(wheel, "OPTS"));  // from O, counter-clockwise
  EXPECT_FALSE(ReadAroundWheel(wheel, "TS"));   // two tiles are always side by side somewhere
  EXPECT_TRUE(ReadAroundWheel(levels::SplitChars("がこっう"), "こがう"));
  // Korean tiles come from the 2350 KS X 1001 syllables only; Japanese small kana are tiles of their own, and
  // katakana with ー make the loanword levels.
  EXPECT_TRUE(levels::IsTileOf(0, "가"));
  EXPECT_FALSE(levels::IsTileOf(0, "똠"));  // a valid syllable outside KS X 1001
  EXPECT_TRUE(levels::IsTileOf(2, "ょ"));
  EXPECT_TRUE(levels::IsTileOf(2, "カ"));
  EXPECT_TRUE(levels::IsTileOf(2, "ー"));
  EXPECT_FALSE(levels::IsTileOf(2, "漢"));
  std::vector<StageDic> all(3);
  StageLeveles ja;
  ja.list.push_back(MakeLevel("コーヒしー", {"コーヒー"}));
  all[2].Add(1, ja);
  bool mixed = false;
  for (auto& f : levels::CheckContent(all, {}, 0, 100))
    mixed = mixed || f.rfind("tiles: ja stage 1 level 0: wheel コーヒしー mixes hiragana and katakana", 0) == 0;
  EXPECT_TRUE(mixed);
}

}  // namespace

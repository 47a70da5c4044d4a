// The shipped levels meet the content rules: the same check that `kestrova-levels check` runs, on the asset
// as the game reads it (registry, key asset, ProtectedPromplems).
#include <gtest/gtest.h>

#include "../../tools/levels/content_check.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"

namespace {

TEST(ContentLevelsTest, ShippedLevelsPassTheContentCheck) {
  SdbManager::Reset();
  SdbManager::InitSdbManager();
  ASSERT_NE(SdbManager::GetSdbOrNull<StageData>(), nullptr);
  auto& pp = ProtectedPromplems::Instance();
  std::string key;
  ASSERT_TRUE(ProtectedPromplems::LoadKeyText(key));
  pp.SetKeyValue(key);
  eng::LogCapture cap;
  pp.PreInit();
  EXPECT_FALSE(cap.Contains("cannot decrypt"));
  auto faults = levels::CheckContent(pp.allStageData, levels::LoadBlocklists(KES_SOURCE_DIR "/tools/levels/blocklist"));
  for (size_t i = 0; i < faults.size() && i < 20; ++i) ADD_FAILURE() << faults[i];
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults";
  EXPECT_EQ(pp.allStageData.at(0).Count(), 30u);
  EXPECT_EQ(pp.allStageData.at(1).Count(), 60u);
  EXPECT_EQ(pp.allStageData.at(2).Count(), 60u);
  pp.allStageData.clear();
  SdbManager::Reset();
}

// The check itself catches each kind of fault.
TEST(ContentLevelsTest, CheckFindsEachFault) {
  auto level = [](std::string map, std::vector<std::string> answers, std::vector<std::string> bonus = {}) {
    Stage s;
    s.map = std::move(map);
    s.answers.list = std::move(answers);
    s.bonus.list = std::move(bonus);
    return s;
  };
  // A valid English stage of 10 distinct 4-tile wheels.
  const char* wheels[10] = {"STOP", "TEAR", "LIME", "CORE", "BEAR", "DIME", "NOTE", "MILK", "SEAL", "WORD"};
  auto good = [&] {
    StageLeveles l;
    for (auto* w : wheels) {
      std::string m = w;
      l.list.push_back(level(m, {m, std::string(m.rbegin(), m.rend()), m.substr(0, 3)}));
    }
    return l;
  };
  struct Case {
    const char* name;
    std::function<void(StageLeveles&)> damage;
    const char* expect;
  };
  const Case cases[] = {
      {"unformable answer", [](StageLeveles& l) { l.list[0].answers.list[0] = "STOOP"; }, "cannot be formed"},
      {"two answers", [](StageLeveles& l) { l.list[1].answers.list.pop_back(); }, "fewer than 3 answers"},
      {"repeated wheel", [](StageLeveles& l) { l.list[2].map = "POTS"; }, "repeats an earlier wheel"},
      {"blocklisted bonus", [](StageLeveles& l) { l.list[3].bonus.list = {"ORC"}; }, "blocklisted"},
      {"lower-case tile", [](StageLeveles& l) { l.list[4].map = "BEAr"; }, "not of the language's set"},
      {"nine levels", [](StageLeveles& l) { l.list.pop_back(); }, "9 levels"},
      {"repeated word", [](StageLeveles& l) { l.list[5].bonus.list = {"DIME"}; }, "repeated"},
  };
  levels::Blocklists block;
  block.words[1] = {"ORC"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<StageDic> all(3);
    StageLeveles l = good();
    c.damage(l);
    all[1].Add(1, l);
    auto faults = levels::CheckContent(all, block, 0, 60);
    bool found = false;
    for (auto& f : faults) found = found || f.find(c.expect) != std::string::npos;
    EXPECT_TRUE(found) << (faults.empty() ? "no faults" : faults[0]);
  }
  // Undamaged: no faults; a second stage with smaller wheels breaks the curve.
  std::vector<StageDic> all(3);
  all[1].Add(1, good());
  auto clean = levels::CheckContent(all, block, 0, 60);
  EXPECT_TRUE(clean.empty()) << clean.front();
  StageLeveles small;
  const char* three[10] = {"ACT", "BAG", "CUP", "DOG", "EGO", "FIG", "GUM", "HUT", "INK", "JAM"};
  for (auto* w : three) {
    std::string m = w;
    small.list.push_back(level(m, {m, m.substr(0, 2) + "X", m}));
  }
  all[1].Add(2, small);
  bool curve = false;
  for (auto& f : levels::CheckContent(all, block, 0, 60)) curve = curve || f.find("easier than the stage before") != std::string::npos;
  EXPECT_TRUE(curve);
  // Korean tiles come from the 2350 KS X 1001 syllables only.
  EXPECT_TRUE(levels::IsTileOf(0, "가"));
  EXPECT_FALSE(levels::IsTileOf(0, "똠"));  // a valid syllable outside KS X 1001
  EXPECT_TRUE(levels::IsTileOf(2, "ょ"));
  EXPECT_FALSE(levels::IsTileOf(2, "カ"));
}

}  // namespace

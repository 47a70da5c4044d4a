// Whole-game flows on the puzzle through the headless runner, with the shipped content and a fresh record.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "engine/core/log.h"
#include "game/in_game_manager.h"

namespace {
struct FlowRun {
  std::vector<nlohmann::json> dumps;
  int errors = 0;
  eng::LogCapture log;
};

// Starts the game on a level and runs the script after start-up (tutorial closed with the back key).
void PlayLevel(StageLevel sl, const std::string& script, FlowRun& run, const std::string& lang = "en") {
  static int n = 0;
  auto dir =
      std::filesystem::temp_directory_path() / ("kes-ingame-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  std::filesystem::remove_all(dir);
  GameOptions o;
  o.headless = true;
  o.dataDir = dir.string();
  o.systemLanguage = lang;
  o.startLevel = std::make_pair(sl.stageIdx, sl.levelIdx);
  {
    GameHost host(o);
    ASSERT_TRUE(host.Boot());
    std::istringstream in("advance 6\nback\nadvance 0.5\n" + script + "quit\n");
    std::ostringstream out;
    host.RunScript(in, out);
    run.errors = host.errors;
    std::istringstream lines(out.str());
    std::string l;
    while (std::getline(lines, l)) run.dumps.push_back(nlohmann::json::parse(l));
  }
  std::filesystem::remove_all(dir);
}

std::vector<bool> Found(const nlohmann::json& d) {
  std::vector<bool> v;
  for (auto& a : d["answers"]) v.push_back(a["found"].get<bool>());
  return v;
}
}  // namespace

// Level 1 of the English content: wheel ROYU, answers OUR, YOU, YOUR.
TEST(InGameFlow, PlayALevelToItsEnd) {
  FlowRun run;
  PlayLevel({1, 0},
            "dump\ntrace OUR\ndump\n"
            "advance 2.5\ndump\nback\nadvance 0.5\n"  // the hint tutorial after the first row
            "trace you\ntrace YOUR\ndump\nadvance 1.6\ndump\nadvance 2\ndump\n",
            run);
  ASSERT_EQ(run.dumps.size(), 6u);
  EXPECT_EQ(run.errors, 0);
  auto& start = run.dumps[0];
  EXPECT_EQ(start["scene"], "INGAME");
  EXPECT_EQ(start["level"], (nlohmann::json{{"stageIdx", 1}, {"levelIdx", 0}}));
  EXPECT_EQ(start["wheel"], "ROYU");
  EXPECT_EQ(Found(start), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(Found(run.dumps[1]), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(run.dumps[1]["answers"][0]["open"], (nlohmann::json{true, true, true}));
  EXPECT_EQ(run.dumps[2]["popups"], (nlohmann::json{"TUTORIAL2"}));
  // The last answer: everything found, progress not yet moved.
  EXPECT_EQ(Found(run.dumps[3]), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(run.dumps[3]["record"]["maxSL"][1], (nlohmann::json{{"stageIdx", 1}, {"levelIdx", 0}}));
  // 1.5 s later the first clear is recorded and saved.
  EXPECT_EQ(run.dumps[4]["record"]["maxSL"][1], (nlohmann::json{{"stageIdx", 1}, {"levelIdx", 1}}));
  EXPECT_TRUE(run.log.Contains("[DB] LEVEL CLEAR!! LOCAL DATA!! : "));
  // The level clear popup takes over, over the puzzle.
  EXPECT_EQ(run.dumps[5]["scene"], "INGAME");
  EXPECT_EQ(run.dumps[5]["popups"], (nlohmann::json{"LEVEL_CLEAR"}));
}

// Level 2 of the English content: wheel HETY, answers THE, YET, THEY, bonus words HEY, THY.
TEST(InGameFlow, BonusWordIsPaidWithTheWordAndTheBarCountsAfterItsFlight) {
  FlowRun run;
  PlayLevel({1, 1}, "dump\ntrace HEY\ndump\nadvance 1.4\ndump\nadvance 0.7\ndump\ntrace HEY\nadvance 2\ndump\n", run);
  ASSERT_EQ(run.dumps.size(), 5u);
  int start = run.dumps[0]["record"]["coin"][1];
  // In the wallet (and saved with the word) at once; the bar still shows the old total while the glow flies.
  EXPECT_EQ(run.dumps[1]["bonusFound"], (nlohmann::json{"HEY"}));
  EXPECT_EQ(run.dumps[1]["record"]["coin"][1], start + 2);
  EXPECT_EQ(run.dumps[2]["coin"], start);
  // The bar counts up to the wallet once the flight has landed.
  EXPECT_EQ(run.dumps[3]["coin"], start + 2);
  // Traced again: nothing more.
  EXPECT_EQ(run.dumps[4]["record"]["coin"][1], start + 2);
  EXPECT_EQ(run.dumps[4]["record"]["gettedBonusWords"][1]["list"].size(), 1u);
}

TEST(InGameFlow, FirstHintExplainsItselfThenOpensALetter) {
  FlowRun run;
  PlayLevel({1, 0}, "tap-node hintBtn\nadvance 0.5\ndump\nback\nadvance 0.5\ndump\n", run);
  ASSERT_EQ(run.dumps.size(), 2u);
  EXPECT_EQ(run.dumps[0]["popups"], (nlohmann::json{"HINT"}));
  EXPECT_TRUE(run.dumps[0]["record"]["isHintFirst"].get<bool>());
  EXPECT_EQ(run.dumps[0]["record"]["hintItem"][1], 2);
  // Closing it spends one hint item and opens the first letter of the first row.
  EXPECT_EQ(run.dumps[1]["popups"], nlohmann::json::array());
  EXPECT_EQ(run.dumps[1]["record"]["hintItem"][1], 1);
  EXPECT_EQ(run.dumps[1]["answers"][0]["open"], (nlohmann::json{true, false, false}));
  EXPECT_EQ(run.dumps[1]["record"]["hintList"][1]["list"].size(), 1u);
}

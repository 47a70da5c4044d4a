// The headless runner drives the real game: these are whole-flow tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "data/game_data_manager.h"
#include "engine/core/log.h"

namespace {
std::filesystem::path FreshDir(const std::string& tag) {
  static int n = 0;
  auto d = std::filesystem::temp_directory_path() / ("kes-run-" + tag + std::to_string(::getpid()) + "-" + std::to_string(n++));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d;
}

struct RunResult {
  std::vector<nlohmann::json> dumps;
  int errors = 0;
  eng::LogCapture log;
};

void Play(const std::filesystem::path& dir, const std::string& script, RunResult& run,
          const std::string& lang = "en") {
  GameOptions o;
  o.headless = true;
  o.dataDir = dir.string();
  o.systemLanguage = lang;
  GameHost host(o);
  ASSERT_TRUE(host.Boot());
  std::istringstream in(script);
  std::ostringstream out;
  host.RunScript(in, out);
  run.errors = host.errors;
  std::istringstream lines(out.str());
  std::string l;
  while (std::getline(lines, l)) run.dumps.push_back(nlohmann::json::parse(l));
}
}  // namespace

TEST(Runner, SplashThenTitleThenStageMenu) {
  auto dir = FreshDir("flow");
  RunResult run;
  Play(dir, "dump\nadvance 2.1\ndump\nadvance 3.1\ndump\nquit\n", run);
  ASSERT_EQ(run.dumps.size(), 3u);
  EXPECT_TRUE(run.dumps[0]["scene"].is_null());
  EXPECT_EQ(run.dumps[1]["scene"], "SPLASH");
  EXPECT_EQ(run.dumps[2]["scene"], "STAGE");
  EXPECT_TRUE(run.dumps[2]["record"].is_object());
  EXPECT_TRUE(run.dumps[2]["popups"].is_array());
  EXPECT_TRUE(run.dumps[2]["queue"].is_array());
  EXPECT_TRUE(run.dumps[2]["texts"].is_array());
  EXPECT_TRUE(run.log.Contains("[DB] MAIN START DONE"));
  std::filesystem::remove_all(dir);
}

TEST(Runner, BadCommandsAreReportedAndTheRunGoesOn) {
  auto dir = FreshDir("bad");
  RunResult run;
  Play(dir, "jump 3\nadvance -1\ntap 10\ntap-node NoSuchNode\n# a comment\n\ndump\nquit\n", run);
  EXPECT_EQ(run.errors, 4);
  EXPECT_TRUE(run.log.Contains("unknown command jump"));
  EXPECT_EQ(run.dumps.size(), 1u);
  std::filesystem::remove_all(dir);
}

TEST(Runner, BackKeyOnTheTitleQuits) {
  auto dir = FreshDir("back");
  RunResult run;
  Play(dir, "advance 2.1\nback\ndump\n", run);
  EXPECT_TRUE(run.dumps.empty());  // the game ended before the dump
  EXPECT_TRUE(run.log.Contains("ENABLE: True"));
  std::filesystem::remove_all(dir);
}

TEST(Runner, ScreenshotIsAFullSizePicture) {
  auto dir = FreshDir("shot");
  RunResult run;
  auto png = (dir / "title.png").string();
  Play(dir, "advance 2.5\nscreenshot " + png + "\nquit\n", run);
  EXPECT_EQ(run.errors, 0);
  ASSERT_TRUE(std::filesystem::exists(png));
  // PNG header: width and height as big-endian words at offset 16.
  FILE* f = std::fopen(png.c_str(), "rb");
  unsigned char h[24];
  ASSERT_EQ(std::fread(h, 1, 24, f), 24u);
  std::fclose(f);
  EXPECT_EQ((h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19], 1080);
  EXPECT_EQ((h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23], 1920);
  std::filesystem::remove_all(dir);
}

TEST(Runner, SystemLanguagePicksTheFirstContentLanguage) {
  for (auto [lang, lan] : {std::pair{"ko", 0}, std::pair{"ja", 2}, std::pair{"en", 1}}) {
    auto dir = FreshDir(lang);
    RunResult run;
    Play(dir, "advance 2.1\ndump\nquit\n", run, lang);
    ASSERT_EQ(run.dumps.size(), 1u);
    EXPECT_EQ(run.dumps[0]["record"]["currentLan"], lan) << lang;
    std::filesystem::remove_all(dir);
  }
}

TEST(Runner, RecordIsReadBackEqualOnTheNextStart) {
  auto dir = FreshDir("restart");
  RunResult first, second;
  Play(dir, "advance 5.5\ndump\nquit\n", first, "ja");
  EXPECT_TRUE(GameDataManager::Instance().isFirstAcces);
  Play(dir, "advance 5.5\ndump\nquit\n", second, "ko");
  EXPECT_FALSE(GameDataManager::Instance().isFirstAcces);
  ASSERT_EQ(first.dumps.size(), 1u);
  ASSERT_EQ(second.dumps.size(), 1u);
  // The language of the first launch stays; the system language of later launches does not matter.
  EXPECT_EQ(second.dumps[0]["record"]["currentLan"], 2);
  // Creation times are part of the record and come back too.
  EXPECT_EQ(first.dumps[0]["record"], second.dumps[0]["record"]);
  std::filesystem::remove_all(dir);
}

TEST(Runner, LevelArgumentOpensThePuzzleOnThatLevel) {
  auto dir = FreshDir("level");
  GameOptions o;
  o.headless = true;
  o.dataDir = dir.string();
  o.systemLanguage = "en";
  o.startLevel = std::make_pair(3, 4);
  GameHost host(o);
  ASSERT_TRUE(host.Boot());
  std::istringstream in("advance 7\ndump\nquit\n");
  std::ostringstream out;
  host.RunScript(in, out);
  auto d = nlohmann::json::parse(out.str());
  EXPECT_EQ(d["scene"], "INGAME");
  EXPECT_EQ(d["level"]["stageIdx"], 3);
  EXPECT_EQ(d["level"]["levelIdx"], 4);
  EXPECT_FALSE(d["wheel"].get<std::string>().empty());
  std::filesystem::remove_all(dir);
}

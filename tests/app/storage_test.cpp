// The game and its data folder: one game at a time, and a folder that cannot be written.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "plain_user.h"

namespace {

namespace fs = std::filesystem;

fs::path FreshDir(const std::string& tag) {
  auto d = fs::temp_directory_path() / ("kes-storage-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

GameOptions Headless(const fs::path& dir) {
  GameOptions o;
  o.headless = true;
  o.dataDir = dir.string();
  o.systemLanguage = "en";
  return o;
}

std::vector<nlohmann::json> RunLines(GameHost& host, const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out;
  host.RunScript(in, out);
  std::vector<nlohmann::json> dumps;
  std::istringstream lines(out.str());
  for (std::string l; std::getline(lines, l);) dumps.push_back(nlohmann::json::parse(l));
  return dumps;
}

bool HasText(const nlohmann::json& dump, const std::string& text) {
  for (auto& t : dump["texts"])
    if (t == text) return true;
  return false;
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Storage, SecondGameOnTheSameDataFolderIsRefused) {
  auto dir = FreshDir("lock");
  {
    GameHost first(Headless(dir));
    ASSERT_TRUE(first.Boot());
    eng::LogCapture cap;
    GameHost second(Headless(dir));
    EXPECT_FALSE(second.Boot());
    EXPECT_TRUE(cap.Contains("ERROR: another Kestrova is already running on the data folder " + dir.string()));
  }
  GameHost after(Headless(dir));  // the lock goes with the game that held it
  EXPECT_TRUE(after.Boot());
}

// As a plain user (the superuser gives up what bypasses permissions): the saved record is played on, the
// player is told once that nothing will be saved, and the folder is left exactly as it was.
TEST(Storage, ReadOnlyDataFolderPlaysOnWhatWasSavedAndSaysSoOnce) {
  auto dir = FreshDir("readonly");
  fs::permissions(dir, fs::perms::all);  // the plain user may pass through
  {
    GameHost host(Headless(dir));
    ASSERT_TRUE(host.Boot());
    RunLines(host, "advance 2.5\ncoins 77\nquit\n");
  }
  const std::string before = Contents(dir / "prefs.db");
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir, readOnly);
  for (auto& e : fs::directory_iterator(dir)) fs::permissions(e.path(), fs::perms::owner_read | fs::perms::others_read);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!BecomePlainUser()) _exit(99);
    eng::SetLogQuiet(true);
    GameHost host(Headless(dir));
    if (!host.Boot()) _exit(1);
    auto dumps = RunLines(host, "advance 3\ndump\ncoins 5\nadvance 6\ndump\nquit\n");
    if (dumps.size() != 2) _exit(2);
    if (dumps[0]["record"]["coin"][1] != 277) _exit(3);  // what was saved
    const std::string notice = eng::Localize("saveUnavailableToast");
    if (notice.empty() || !HasText(dumps[0], notice)) _exit(4);
    if (HasText(dumps[1], notice)) _exit(5);             // once, not for the whole run
    if (dumps[1]["record"]["coin"][1] != 282) _exit(6);  // the run plays on
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  fs::permissions(dir, fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot drop privileges here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Contents(dir / "prefs.db"), before);
  for (auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().string().find(".corrupt-"), std::string::npos);
  fs::remove_all(dir);
}

// Record changes the runner makes or the start-up makes, each as README and the record's meaning say.
TEST(Storage, RecordFieldsAtCreationReachAndTheWallet) {
  auto dir = FreshDir("fields");
  GameHost host(Headless(dir));
  ASSERT_TRUE(host.Boot());
  auto dumps = RunLines(host,
                        "clock 2026-12-24 09:30:00\nadvance 0.5\ndump\nadvance 5\n"
                        "reach 2 3\nreach 4 0\ndump\nreach 2 0\ndump\n"
                        "coins -999999\nadvance 1\ndump\nquit\n");
  ASSERT_EQ(dumps.size(), 4u);
  // The splash names the content language.
  EXPECT_TRUE(HasText(dumps[0], "영어")) << dumps[0]["texts"];
  // The three creation times are those of the record's making, not a fixed date of the default record.
  for (const char* f : {"outDateTime", "coinAdPopupTime", "resetQelCoinTime"})
    EXPECT_NE(dumps[1]["record"][f], "2000-01-01 00:00:00") << f;
  // reach: the stages before STAGE entered and rewarded, STAGE entered (entries already there included).
  EXPECT_EQ(dumps[1]["record"]["clearStage"][1]["list"], (nlohmann::json{true, true, true, false}));
  EXPECT_EQ(dumps[2]["record"]["clearStage"][1]["list"], (nlohmann::json{true, true}));
  // The wallet never goes below 0.
  EXPECT_EQ(dumps[3]["record"]["coin"][1], 0);
  EXPECT_EQ(dumps[3]["coin"], 0);
}

}  // namespace

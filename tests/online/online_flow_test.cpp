// The game signed in to a real kestrova-server (its own process, SQLite or Redis store): sign-in, the restore
// question between two data folders, the weekly board of three accounts, and the game offline without one.
#include <httplib.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../server/test_servers.h"
#include "app/game_host.h"
#include "data/cloud_service_manager.h"
#include "data/game_data_manager.h"
#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences.h"
#include "platform/online_services.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// One device: a data folder and a running game on it.
class Device {
public:
  // The data folder is what makes a device: building another Device on the same folder starts the
  // game again with what the last run saved there. A constructor cannot use the ASSERT macros, so
  // a failed boot is reported with EXPECT.
  Device(const fs::path& dir, const std::string& serviceUrl, const std::string& lang = "en",
         std::optional<std::pair<int, int>> level = std::nullopt) {
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = lang;
    o.serviceUrl = serviceUrl;
    o.startLevel = level;
    host = std::make_unique<GameHost>(o);
    EXPECT_TRUE(host->Boot());
  }
  // Any error counted by the host during the run fails the test, even when the test itself looks
  // at something else.
  ~Device() {
    EXPECT_EQ(host->errors, 0);
    host.reset();
  }
  // The script's own output is dropped; the tests read the state through Dump() instead.
  void Run(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream out;
    host->RunScript(in, out);
  }
  json Dump() { return json::parse(host->Dump()); }
  // From start-up to the sign-in overlay, then signed in (or the account made).
  void SignIn(const std::string& name, bool create) {
    // The first wait-online lets the start-up requests finish before the fields are used. After
    // the button the game gets a short advance between two waits, so that it can handle the answer
    // and any request that follows from it is waited for too.
    Run("advance 2.5\nwait-online\ntap-node nameField\ntype " + name +
        "\ntap-node passwordField\ntype password123\ntap-node " +
        (create ? "OnPressedCreateAccountBtn" : "OnPressedSignInBtn") + "\nwait-online\nadvance 0.1\nwait-online\n");
  }
  std::unique_ptr<GameHost> host;
};

// This is the global record of the running game, so tests keep one Device alive at a time. Changes
// made here stay in memory until SaveUserCache() is called.
UserInfo& User() { return GameDataManager::userInfoCache; }

// The first-visit tutorials and today's gifts would stand in front of what these tests look at.
void NoTutorials() {
  User().isPlayedTutorial = User().isPlayedTutorial2 = User().isPlayedTutorial3 = User().isPlayedTutorial4 = true;
  // A gift taken at this moment counts as today's, so none is offered during the test. The calls
  // come after the first 0.1 s of a run, before the start-up has gone on to the menus.
  User().lastGetRewardTime = eng::Device::Now();
  for (auto& t : User().lastGetVipReward) t = eng::Device::Now();
}

// Runs each test once per store kind, with a fresh server and an empty folder each time, so
// accounts and records do not carry over from one test to the next.
class OnlineFlow : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    // The process id, the store and the test name keep parallel runs and the two store kinds out
    // of each other's files.
    dir = fs::temp_directory_path() / ("kes-online-" + std::to_string(getpid()) + "-" + GetParam() + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    std::string store = "sqlite:" + (dir / "server.db").string();
    if (GetParam() == "redis") {
      // Skipping leaves SetUp() before the server is started, and the test body does not run, but
      // TearDown() still does. So Kill() must also work on a server that was never started.
      if (testsrv::RedisServerPath().empty()) GTEST_SKIP() << "redis-server is not installed; Redis store not tested";
      ASSERT_TRUE(redis.Start((dir / "redis").string()));
      store = redis.Url();
    }
    ASSERT_TRUE(server.Start(store, (dir / "server").string()));
  }
  void TearDown() override {
    server.Kill();
    fs::remove_all(dir);
  }
  // The cloud record of an account, read as another client would.
  json CloudRecord(const std::string& account) {
    // Signs in with its own client, so it sees what the server has stored and not what the game
    // believes it saved. Any failure gives a null JSON, which makes the caller's comparison fail
    // instead of throwing.
    httplib::Client c("127.0.0.1", server.port);
    auto in = c.Post("/v1/session", json{{"name", account}, {"password", "password123"}}.dump(), "application/json");
    if (!in || in->status != 200) return nullptr;
    httplib::Headers h{{"Authorization", "Bearer " + json::parse(in->body)["token"].get<std::string>()}};
    auto r = c.Get("/v1/cloud/UserInfo", h);
    if (!r || r->status != 200) return nullptr;
    // The stored value is itself JSON text inside the JSON reply, hence the two parses.
    return json::parse(json::parse(r->body)["value"].get<std::string>());
  }
  // Device A: signs up and saves this progress to the cloud.
  void FirstDevice(std::vector<int> gameCnt, std::vector<int> coin = {}) {
    // The device lives only inside this helper, so its game has ended before the test starts
    // another one.
    Device a(dir / "a", server.Url());
    a.SignIn("Anna", true);
    ASSERT_EQ(a.Dump()["service"]["cloudState"], "Success");
    User().gameCnt = NullableList<int>(gameCnt);
    if (!coin.empty()) User().coin = NullableList<int>(coin);
    // With true the record also goes to the cloud; the later calls with false save on the device
    // alone.
    GameDataManager::Instance().SaveUserCache(true);
    a.Run("wait-online\n");
    // Confirms the server's copy, as the tests built on this helper compare against it.
    ASSERT_EQ(CloudRecord("Anna")["gameCnt"], json(gameCnt));
  }
  fs::path dir;
  testsrv::Redis redis;
  testsrv::ServerProcess server;
};

TEST_P(OnlineFlow, RestoreQuestionAcceptedRestoresTheRecordAndReturnsToTheTitle) {
  FirstDevice({10, 0, 0}, {500, 200, 200});
  eng::LogCapture log;
  Device b(dir / "b", server.Url());
  b.Run("advance 0.1\n");
  NoTutorials();
  b.Run("advance 2.4\nadvance 4\n");
  ASSERT_EQ(b.Dump()["scene"], "STAGE");
  // This device is ahead in English and Japanese but behind in Korean: the question comes.
  User().gameCnt = NullableList<int>({3, 5, 0});
  // Saved before signing in, so that the sign-in finds differing progress on both sides. The
  // sign-in fields are still open over the stage menu at this point.
  GameDataManager::Instance().SaveUserCache(false);
  b.Run(
      "tap-node nameField\ntype Anna\ntap-node passwordField\ntype password123\ntap-node OnPressedSignInBtn\n"
      "wait-online\nadvance 1\n");
  json d = b.Dump();
  EXPECT_EQ(d["popups"], json({"ASYNC_ASK"}));
  EXPECT_TRUE(log.Contains("CLOUD : 10, 0, 0 / LOCAL : 3, 5, 0"));
  // While the question is open, nothing may be saved to the cloud, or the local record could
  // overwrite the one being offered.
  EXPECT_TRUE(CloudServiceManager::Instance().IsPauseSaving);
  b.Run("tap-node OnPressedYesBtn\nadvance 1\n");
  d = b.Dump();
  EXPECT_EQ(d["scene"], "SPLASH");
  // The cloud record replaces the local one as a whole, with no merging: the local 5 in the second
  // place is gone.
  EXPECT_EQ(d["record"]["gameCnt"], json({10, 0, 0}));
  EXPECT_EQ(d["record"]["coin"][1], 200);
  // The test below expects the same value after declining, so it marks the question as answered
  // and not that a restore took place.
  EXPECT_EQ(eng::Preferences::Current()->GetInt("RecoveredCloudData"), 1);
  b.Run("advance 3.5\nwait-online\n");
  EXPECT_EQ(b.Dump()["scene"], "STAGE");
  // Saved here and to the cloud again.
  EXPECT_EQ(CloudRecord("Anna")["gameCnt"], json({10, 0, 0}));
  // The token is in its own key, never in the record or the log.
  std::string token = eng::Preferences::Current()->GetString("GameServiceToken");
  // An empty token would make the two searches below meaningless. They look for what follows its
  // first 33 characters, so text that shows just the beginning would still pass.
  ASSERT_FALSE(token.empty());
  EXPECT_EQ(GameDataManager::userInfoCache.ToJsonText().find(token.substr(33)), std::string::npos);
  for (auto& l : log.lines) EXPECT_EQ(l.find(token.substr(33)), std::string::npos) << l;
}

TEST_P(OnlineFlow, DeclinedRestoreStopsCloudWritesForTheRun) {
  FirstDevice({10, 0, 0});
  eng::LogCapture log;
  {
    Device b(dir / "b", server.Url());
    b.Run("advance 0.1\n");
    NoTutorials();
    b.Run("advance 2.4\n");
    User().gameCnt = NullableList<int>({3, 5, 0});
    GameDataManager::Instance().SaveUserCache(false);
    b.Run(
        "tap-node nameField\ntype Anna\ntap-node passwordField\ntype password123\ntap-node OnPressedSignInBtn\n"
        "wait-online\nadvance 1\n");
    ASSERT_EQ(b.Dump()["popups"], json({"ASYNC_ASK"}));
    // Closing the question counts as declining: the local record stays as it was.
    b.Run("tap-node OnPressedCloseButton\nadvance 1\n");
    EXPECT_EQ(b.Dump()["record"]["gameCnt"], json({3, 5, 0}));
    EXPECT_EQ(eng::Preferences::Current()->GetInt("RecoveredCloudData"), 1);
    User().gameCnt[1] = 6;
    // Asks for a cloud save after new progress. The pause from the declined question must hold it
    // back, so the server still has 10, 0, 0 afterwards.
    GameDataManager::Instance().SaveUserCache(true);
    b.Run("wait-online\n");
    EXPECT_TRUE(log.Contains("[QZ] PAUSE SAVING!"));
    EXPECT_EQ(CloudRecord("Anna")["gameCnt"], json({10, 0, 0}));
  }
  // A device whose last sign-in failed does not talk to the cloud during its run.
  {
    Device c(dir / "c", server.Url());
    // Closing the sign-in overlay counts as a failed sign-in and is kept in the record, which the
    // next run on this folder reads.
    c.Run("advance 2.5\nwait-online\ntap-node OnPressedCloseButton\nwait-online\n");
    EXPECT_TRUE(c.Dump()["record"]["isPlayServiceFailed"]);
  }
  // A new capture, so that the checks below see the second run of this device and not the network
  // lines of the first.
  eng::LogCapture second;
  Device c(dir / "c", server.Url());
  c.Run("advance 2.5\nwait-online\nadvance 4\n");
  json d = c.Dump();
  EXPECT_EQ(d["service"]["signedIn"], false);
  EXPECT_EQ(d["service"]["cloudState"], "Fail");
  EXPECT_FALSE(second.Contains("GameService is Available!!"));
  EXPECT_FALSE(second.Contains("[net]"));
}

// The question depends on the game counts and not on coins: with 4, 0, 0 on both sides, 900 coins
// in the cloud do not raise it, and saving is not paused.
TEST_P(OnlineFlow, EqualCountsWithMoreCoinsInTheCloudAskNothing) {
  FirstDevice({4, 0, 0}, {900, 900, 900});
  eng::LogCapture log;
  Device b(dir / "b", server.Url());
  b.Run("advance 0.1\n");
  NoTutorials();
  b.Run("advance 2.4\n");
  User().gameCnt = NullableList<int>({4, 0, 0});
  GameDataManager::Instance().SaveUserCache(false);
  b.Run(
      "tap-node nameField\ntype Anna\ntap-node passwordField\ntype password123\ntap-node OnPressedSignInBtn\n"
      "wait-online\nadvance 1\n");
  EXPECT_TRUE(b.Dump()["popups"].empty());
  EXPECT_TRUE(log.Contains("[QZ] NOT CHANGED KEY T_T"));
  EXPECT_FALSE(CloudServiceManager::Instance().IsPauseSaving);
}

// Progress on one device reaches another that is running, through the change poll.
TEST_P(OnlineFlow, AWriteFromAnotherDeviceRaisesTheQuestionWhilePlaying) {
  FirstDevice({1, 0, 0});
  Device b(dir / "b", server.Url());
  b.Run("advance 0.1\n");
  NoTutorials();
  // Equal to the cloud record, so signing in raises no question and one that appears later must
  // come from the other client's write.
  User().gameCnt = NullableList<int>({1, 0, 0});
  b.SignIn("Anna", false);
  b.Run("advance 4\n");
  ASSERT_TRUE(b.Dump()["popups"].empty());
  // Another client saves more progress under the same account.
  httplib::Client c("127.0.0.1", server.port);
  auto in = c.Post("/v1/session", R"({"name":"Anna","password":"password123"})", "application/json");
  ASSERT_TRUE(in);
  httplib::Headers h{{"Authorization", "Bearer " + json::parse(in->body)["token"].get<std::string>()}};
  auto cur = json::parse(c.Get("/v1/cloud/UserInfo", h)->body);
  json rec = json::parse(cur["value"].get<std::string>());
  rec["gameCnt"] = {7, 0, 0};
  // The write carries the version that was just read along with the value. Everything in the
  // record but gameCnt is sent back unchanged.
  auto put = c.Put("/v1/cloud/UserInfo", h, json{{"value", rec.dump()}, {"version", cur["version"]}}.dump(),
                   "application/json");
  ASSERT_EQ(put->status, 200);
  // The poll runs on the game's own time, so each try moves the game on a little before looking.
  // The result of the wait is not checked here; the EXPECT after it reports a question that never
  // came.
  testsrv::WaitFor(
      [&] {
        b.Run("advance 0.05\nwait-online 2\n");
        return b.Dump()["popups"] == json({"ASYNC_ASK"});
      },
      8000);
  EXPECT_EQ(b.Dump()["popups"], json({"ASYNC_ASK"}));
}

TEST_P(OnlineFlow, ThreeAccountsClearingLevelsFillTheWeeklyBoard) {
  // Each starts from a different first-clear count and clears English level 1.
  const std::pair<std::string, int> players[] = {{"Anna", 0}, {"Ben", 4}, {"Cleo", 2}};
  int i = 0;
  for (auto& [player, before] : players) {
    Device d(dir / ("p" + std::to_string(i++)), server.Url(), "en", std::make_pair(1, 0));
    d.SignIn(player, true);
    d.Run("advance 4\nback\nadvance 0.5\n");
    // Set after signing in and before the level is cleared, so the clear adds one on top: Ben goes
    // from 4 to 5, Cleo from 2 to 3 and Anna from 0 to 1.
    User().gameCnt[1] = before;
    // The answers of the shipped level, the first, then the hint tutorial it brings, then the rest.
    json answers = d.Dump()["answers"];
    ASSERT_GE(answers.size(), 2u);
    std::string rest;
    // Starts at 1 because the first answer is traced by itself. The tutorial it brings must be
    // dismissed with the back key before the other words can be traced.
    for (size_t k = 1; k < answers.size(); ++k) rest += "trace " + answers[k]["word"].get<std::string>() + "\n";
    d.Run("trace " + answers[0]["word"].get<std::string>() + "\nadvance 2.5\nback\nadvance 0.5\n" + rest +
          "advance 1.6\nadvance 2\nwait-online\n");
    ASSERT_EQ(d.Dump()["popups"], json({"LEVEL_CLEAR"})) << player;
    EXPECT_EQ(d.Dump()["record"]["gameCnt"][1], before + 1);
  }
  // Cleo's folder again: her account was saved there, so this run signs in without typing a name.
  Device d(dir / "p2", server.Url(), "en");
  d.Run("advance 0.1\n");
  NoTutorials();
  d.Run("advance 2.4\nwait-online\nadvance 4\n");
  ASSERT_EQ(d.Dump()["scene"], "STAGE");
  // Twice quickly: one board.
  d.Run("tap-node ShowRanking\ntap-node ShowRanking\nwait-online\nadvance 0.2\n");
  json board = d.Dump()["leaderboard"];
  ASSERT_EQ(board.size(), 3u);
  EXPECT_EQ(board[0], (json{{"name", "Ben"}, {"score", 5}, {"rank", 1}}));
  EXPECT_EQ(board[1], (json{{"name", "Cleo"}, {"score", 3}, {"rank", 2}}));
  EXPECT_EQ(board[2], (json{{"name", "Anna"}, {"score", 1}, {"rank", 3}}));
  // The picture goes into the test's folder and is removed with it. Once the board is closed, the
  // dump no longer has a leaderboard entry.
  d.Run("screenshot " + (dir / "board.png").string() + "\ntap-node OnPressedCloseButton\nadvance 0.2\n");
  EXPECT_FALSE(d.Dump().contains("leaderboard"));
  EXPECT_FALSE(d.Dump()["record"]["isPlayServiceFailed"]);
}

// The lambda puts the store name into the test name, so a failure shows which store it came from.
INSTANTIATE_TEST_SUITE_P(Stores, OnlineFlow, ::testing::Values("sqlite", "redis"),
                         [](const auto& param) { return param.param; });

TEST(OnlineOffline, NoServiceMeansOfflineAsBefore) {
  auto dir = fs::temp_directory_path() / ("kes-offline-" + std::to_string(getpid()));
  fs::remove_all(dir);
  // An empty URL and a refused one must end in the same offline state; the refused one also logs
  // the reason. Each gets its own folder, so the second run does not start from the first one's
  // record.
  for (std::string url : {std::string(""), std::string("http://example.com:8787")}) {
    eng::LogCapture log;
    Device d(dir / (url.empty() ? "none" : "remote"), url);
    d.Run("advance 0.1\n");
    NoTutorials();
    d.Run("advance 2.4\nadvance 4\ntap-node ShowRanking\nadvance 0.5\n");
    json s = d.Dump()["service"];
    EXPECT_EQ(s,
              (json{{"available", false}, {"signedIn", false}, {"cloudState", "Fail"}, {"rankingIDs", json::array()}}))
        << url;
    EXPECT_TRUE(log.Contains("GameService is Unavailable!!"));
    if (!url.empty()) {
      EXPECT_TRUE(log.Contains("plain http only to this machine"));
    }
  }
  fs::remove_all(dir);
}

// Plain http is accepted for the whole 127 range, localhost and the IPv6 loopback, while https may
// go to any host. The refused rows include a host name that merely begins like a loopback address,
// so comparing prefixes is not enough, and a loopback URL with a user part.
TEST(OnlineOffline, OnlyLoopbackTakesPlainHttp) {
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8787", true},
      {"http://localhost:8787/", true},
      {"http://[::1]:8787", true},
      {"http://127.3.4.5", true},
      {"https://games.example", true},
      {"http://10.0.0.5:8787", false},
      {"http://127.0.0.1.example", false},
      {"http://user@127.0.0.1", false},
      {"ftp://127.0.0.1", false},
      {"http://example.com", false},
      {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(IsAllowedServiceUrl(c.url), c.ok) << c.url;
}

}  // namespace

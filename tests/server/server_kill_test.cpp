// A server killed with SIGKILL in the middle of writes has kept every write it answered with success.
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_servers.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Runs a server process over one store, kills it in three rounds while four clients write to it,
// then starts it once more and checks what was kept. A writer records a write only after its 200
// has arrived, so the records are what the store must still hold. The last start signs in to each
// recorded account and compares its stored value with the record. The kill hits the server process
// alone: the SQLite file or the Redis process stays for the next start.
class ServerKillTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ServerKillTest, AnsweredWritesSurviveSigkill) {
  std::string dir = (fs::temp_directory_path() / ("kes-kill-" + std::to_string(getpid()) + "-" + GetParam())).string();
  fs::remove_all(dir);
  testsrv::Redis redis;
  std::string store = "sqlite:" + dir + "/server.db";
  if (GetParam() == "redis") {
    if (testsrv::RedisServerPath().empty()) GTEST_SKIP() << "redis-server is not installed; Redis store not tested";
    ASSERT_TRUE(redis.Start(dir + "/redis"));
    store = redis.Url();
  }
  struct Acked {
    std::string value;
    int64_t version = 0;
  };
  std::map<std::string, Acked> acked;           // per account name: the last answered write
  std::map<std::string, std::string> accounts;  // every answered account creation
  std::mutex m;

  // Each round opens the store as the previous kill left it. The round number in the account
  // names, such as w1x3, keeps them apart from those of earlier rounds.
  for (int round = 0; round < 3; ++round) {
    testsrv::ServerProcess server;
    ASSERT_TRUE(server.Start(store, dir + "/run" + std::to_string(round)));
    std::atomic<int> answered{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
      writers.emplace_back([&, w] {
        httplib::Client c("127.0.0.1", server.port);
        c.set_read_timeout(5, 0);
        std::string name = "w" + std::to_string(round) + "x" + std::to_string(w);
        auto made = c.Post("/v1/accounts", json{{"name", name}, {"password", "password1"}}.dump(), "application/json");
        if (!made || made->status != 201) return;
        {
          std::lock_guard lock(m);
          accounts[name] = "password1";
        }
        httplib::Headers h{{"Authorization", "Bearer " + json::parse(made->body)["token"].get<std::string>()}};
        int64_t version = 0;
        for (int i = 1; !stop; ++i) {
          std::string value = json{{"currentLan", 1}, {"gameCnt", {i, 0, 0}}}.dump();
          auto r =
              c.Put("/v1/cloud/UserInfo", h, json{{"value", value}, {"version", version}}.dump(), "application/json");
          if (!r) return;  // the server is gone: this write was never answered
          // A refused write leaves version as it was, so the next pass offers the same version
          // again with a new i.
          if (r->status != 200) continue;
          version = json::parse(r->body)["version"];
          std::lock_guard lock(m);
          acked[name] = {value, version};
          ++answered;
        }
      });
    }
    // Kill among the writes, once some have been answered.
    testsrv::WaitFor([&] { return answered >= 20 * (round + 1); }, 10000);
    // answered starts at zero in each round, so the kills aim at 20, 40 and 60 answers plus 0, 17
    // and 34 ms, which spreads them over different moments of the work.
    std::this_thread::sleep_for(std::chrono::milliseconds(17 * round));
    server.Kill(SIGKILL);
    stop = true;
    for (auto& t : writers) t.join();
  }

  testsrv::ServerProcess server;
  ASSERT_TRUE(server.Start(store, dir + "/check"));
  httplib::Client c("127.0.0.1", server.port);
  ASSERT_FALSE(acked.empty());
  for (auto& [name, pw] : accounts) {
    auto in = c.Post("/v1/session", json{{"name", name}, {"password", pw}}.dump(), "application/json");
    ASSERT_TRUE(in);
    ASSERT_EQ(in->status, 200) << name;
    if (!acked.count(name)) continue;
    httplib::Headers h{{"Authorization", "Bearer " + json::parse(in->body)["token"].get<std::string>()}};
    auto got = c.Get("/v1/cloud/UserInfo", h);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->status, 200) << name;
    json j = json::parse(got->body);
    // The answered write, or one after it whose answer the kill cut off.
    EXPECT_GE(j["version"].get<int64_t>(), acked[name].version) << name;
    // At the same version the value must be the recorded one; i makes each writer's values differ,
    // so an older one would show. A later version holds a value that was never recorded, so there
    // is nothing to compare.
    if (j["version"] == acked[name].version) {
      EXPECT_EQ(j["value"], acked[name].value) << name;
    }
  }
  server.Kill();
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerKillTest, ::testing::Values("sqlite", "redis"),
                         [](const auto& param) { return param.param; });

}  // namespace

// kestrova-server over HTTP, with each store: accounts, sessions, abuse, cloud strings, change polls, boards.
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server.h"
#include "test_servers.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Thursday 2026-12-24 12:00 UTC.
constexpr int64_t kThursday = 1798113600;

// Runs kes::Server inside the test process and talks to it over loopback HTTP, once with SQLite
// and once with Redis. SetUp hands the store to StartServer, which runs the server on its own
// thread; Call sends a request and returns status and parsed body, and Create returns the token
// that later calls pass on. The server takes its time from now, so a test moves days ahead by
// adding seconds. Two tests at the end do without the fixture: one checks week names directly, the
// other runs two server processes on one Redis.
class ServerTest : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    // For a parameterised test name() ends in the store, as in IsoTest/sqlite, so the path gains a
    // nested folder and create_directories has to make both levels.
    dir = fs::temp_directory_path() / ("kes-server-" + std::to_string(getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string spec;
    if (GetParam() == "redis") {
      // A skip here leaves out the test body, but TearDown still runs; it then finds servers empty
      // and has nothing to stop.
      if (testsrv::RedisServerPath().empty()) GTEST_SKIP() << "redis-server is not installed; Redis store not tested";
      ASSERT_TRUE(redis.Start(dir + "/redis"));
      spec = redis.Url();
    } else {
      spec = "sqlite:" + dir + "/server.db";
    }
    server = StartServer(spec);
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(30, 0);
  }
  void TearDown() override {
    // Run uses the server through a bare pointer, so each thread is joined before clear destroys
    // the servers. The folder goes last, once they have let go of the store.
    for (auto& [s, t] : servers) {
      s->Stop();
      t.join();
    }
    servers.clear();
    fs::remove_all(dir);
  }

  // Returns a pointer that stays valid until TearDown, since servers owns the object. It also sets
  // port, which the clients read. The checks are EXPECT because an ASSERT needs a function that
  // returns void.
  kes::Server* StartServer(const std::string& spec) {
    kes::ServerOptions opt;
    opt.quiet = true;
    opt.pwOps = 1;
    opt.pwMemBytes = 8192;
    opt.pollSeconds = 1;
    opt.maxScore = {100, 100, 100};
    opt.now = [this] { return now.load(); };
    auto s = std::make_unique<kes::Server>(opt, kes::OpenStore(spec));
    // Port 0 lets the system pick a free port, so tests running side by side do not collide. The
    // chosen one comes back as the result.
    port = s->Bind("127.0.0.1", 0);
    EXPECT_GT(port, 0);
    kes::Server* raw = s.get();
    std::thread t([raw] { raw->Run(); });
    testsrv::WaitFor([&] { return testsrv::CanConnect(port); });
    // Moving the unique_ptr moves only the ownership; the server stays at the same address, so raw
    // in the running thread remains good.
    servers.emplace_back(std::move(s), std::move(t));
    return raw;
  }

  struct Answer {
    int status = 0;
    json body;
  };
  // No answer at all gives status 0 and a null body, and a body that is not JSON gives a discarded
  // value instead of an exception, so a failure shows up in the caller's status check. Methods
  // other than POST, PUT and DELETE go out as GET, and body is sent with POST and PUT only. A
  // second thread passes its own client, so that a waiting poll does not hold up the shared one.
  Answer Call(const std::string& method, const std::string& path, const std::string& body = "",
              const std::string& token = "", httplib::Client* c = nullptr) {
    if (!c) c = client.get();
    httplib::Headers h;
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    auto send = [&]() {
      if (method == "POST") return c->Post(path.c_str(), h, body, "application/json");
      if (method == "PUT") return c->Put(path.c_str(), h, body, "application/json");
      if (method == "DELETE") return c->Delete(path.c_str(), h);
      return c->Get(path.c_str(), h);
    };
    auto r = send();
    if (!r) return {};
    return {r->status, json::parse(r->body, nullptr, false)};
  }
  std::string Create(const std::string& name, const std::string& pw = "password1") {
    auto a = Call("POST", "/v1/accounts", json{{"name", name}, {"password", pw}}.dump());
    EXPECT_EQ(a.status, 201) << name;
    return a.body.value("token", "");
  }
  // Gives the record as JSON text. A cloud value is a string, so callers put this text in another
  // JSON object, where it is escaped once more.
  std::string Record(int kr, int en = 0, int ja = 0) {
    return json{{"currentLan", 0}, {"gameCnt", {kr, en, ja}}}.dump();
  }

  std::string dir;
  testsrv::Redis redis;
  // Atomic because the test thread moves it while server threads read it through opt.now.
  std::atomic<int64_t> now{kThursday};
  std::vector<std::pair<std::unique_ptr<kes::Server>, std::thread>> servers;
  kes::Server* server = nullptr;
  int port = 0;
  std::unique_ptr<httplib::Client> client;
};

TEST_P(ServerTest, AccountsSessionsAndSignOut) {
  std::string t = Create("Anna");
  EXPECT_EQ(Call("GET", "/v1/session", "", t).body["name"], "Anna");
  // Names are unique whatever the Latin case.
  EXPECT_EQ(Call("POST", "/v1/accounts", R"({"name":"ANNA","password":"password1"})").status, 409);
  auto in = Call("POST", "/v1/session", R"({"name":"anna","password":"password1"})");
  ASSERT_EQ(in.status, 200);
  std::string t2 = in.body["token"];
  EXPECT_NE(t, t2);
  // A wrong password and an unknown name get the same status, so the status does not tell which
  // names exist.
  EXPECT_EQ(Call("POST", "/v1/session", R"({"name":"anna","password":"password2"})").status, 401);
  EXPECT_EQ(Call("POST", "/v1/session", R"({"name":"nobody","password":"password1"})").status, 401);

  EXPECT_EQ(Call("DELETE", "/v1/session", "", t2).status, 200);
  EXPECT_EQ(Call("GET", "/v1/session", "", t2).status, 401);
  EXPECT_EQ(Call("GET", "/v1/session", "", t).status, 200);  // the other session lives on

  // A wrong secret half, a made-up token, none at all.
  std::string forged = t.substr(0, 33) + std::string(64, '0');
  // The forged token keeps the first 33 characters of a real one and replaces the rest with 64
  // others. That makes 97, the length of the last token in the list, so both long ones test more
  // than a length check.
  for (const std::string& bad : {forged, std::string("abc"), std::string(97, 'x')})
    EXPECT_EQ(Call("GET", "/v1/session", "", bad).status, 401) << bad;
  EXPECT_EQ(Call("GET", "/v1/cloud").status, 401);

  // The same token was accepted a few lines above, so only the 31 days that have passed can
  // explain the refusal.
  now += 31 * 86400;
  EXPECT_EQ(Call("GET", "/v1/session", "", t).status, 401);
}

TEST_P(ServerTest, BadAccountRequestsStoreNothing) {
  struct Case {
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"{", 400},
      {"[1,2]", 400},
      {R"({"name":"Bo"})", 400},
      {R"({"name":5,"password":"password1"})", 400},
      {R"({"name":"","password":"password1"})", 400},
      {R"({"name":"abcdefghijklmnopqrstu","password":"password1"})", 400},  // 21 characters
      {R"({"name":"tab\there","password":"password1"})", 400},
      {R"({"name":"bell\u0007","password":"password1"})", 400},
      {R"({"name":" lead","password":"password1"})", 400},
      {R"({"name":"zero\u200bwidth","password":"password1"})", 400},
      {"{\"name\":\"bad\xff\",\"password\":\"password1\"}", 400},
      {R"({"name":"Bo","password":"short"})", 400},
  };
  for (auto& c : cases) EXPECT_EQ(Call("POST", "/v1/accounts", c.body).status, c.status) << c.body;
  EXPECT_EQ(Call("POST", "/v1/session", R"({"name":"Bo","password":"password1"})").status, 401);
  // Names in the game's three languages are fine, up to 20 characters.
  Create("김민수");
  Create("さくら");
  // Exactly 20 letters, one fewer than the name refused above, so the two pin the limit from both
  // sides.
  Create("abcdefghijklmnopqrst");
}

TEST_P(ServerTest, RepeatedFailedSignInsAreSlowedPerAccountAndPerAddress) {
  Create("Anna");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Call("POST", "/v1/session", R"({"name":"Anna","password":"guess0000"})").status, 401);
  // Now even the right password waits, with a Retry-After.
  auto r = client->Post("/v1/session", R"({"name":"Anna","password":"password1"})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  // Call drops the headers, so this request went through client directly.
  EXPECT_FALSE(r->get_header_value("Retry-After").empty());
  if (GetParam() == "sqlite") {  // Redis counts in its own time
    now += 16 * 60;
    EXPECT_EQ(Call("POST", "/v1/session", R"({"name":"Anna","password":"password1"})").status, 200);
    // One address guessing many names is slowed too.
    for (int i = 0; i < 20; ++i)
      Call("POST", "/v1/session", json{{"name", "x" + std::to_string(i)}, {"password", "password1"}}.dump());
    // x0 to x19 failed once each, far from the five failures that slowed Anna, and Anna has just
    // signed in with success. What is left to cause the 429 is the count for the shared address.
    EXPECT_EQ(Call("POST", "/v1/session", R"({"name":"Anna","password":"password1"})").status, 429);
  }
}

TEST_P(ServerTest, CloudValuesHaveVersionsAndOldWritesAreRefused) {
  std::string a = Create("Anna"), b = Create("Ben");
  auto w1 = Call("PUT", "/v1/cloud/UserInfo", json{{"value", Record(1)}, {"version", 0}}.dump(), a);
  ASSERT_EQ(w1.status, 200);
  int64_t v1 = w1.body["version"];
  auto w2 = Call("PUT", "/v1/cloud/UserInfo", json{{"value", Record(2)}, {"version", v1}}.dump(), a);
  ASSERT_EQ(w2.status, 200);
  int64_t v2 = w2.body["version"];
  EXPECT_GT(v2, v1);
  // A writer that read v1 loses, and is told the current version.
  auto stale = Call("PUT", "/v1/cloud/UserInfo", json{{"value", Record(9)}, {"version", v1}}.dump(), a);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body["version"], v2);
  // Version 0 says that the writer has seen no value yet. It was right for the first write and is
  // refused now that the key exists.
  EXPECT_EQ(Call("PUT", "/v1/cloud/UserInfo", json{{"value", Record(9)}, {"version", 0}}.dump(), a).status, 409);
  auto got = Call("GET", "/v1/cloud/UserInfo", "", a);
  EXPECT_EQ(got.body["value"], Record(2));
  EXPECT_EQ(got.body["version"], v2);
  EXPECT_EQ(Call("GET", "/v1/cloud", "", a).body["keys"]["UserInfo"], v2);

  // Each account sees only its own values.
  EXPECT_EQ(Call("GET", "/v1/cloud/UserInfo", "", b).status, 404);
  // Ben's version 0 is accepted although Anna's key of the same name is already past it: versions
  // are checked per account.
  EXPECT_EQ(Call("PUT", "/v1/cloud/UserInfo", json{{"value", Record(7)}, {"version", 0}}.dump(), b).status, 200);
  EXPECT_EQ(Call("GET", "/v1/cloud/UserInfo", "", a).body["value"], Record(2));
}

TEST_P(ServerTest, BadCloudWritesAreRefusedAndStoreNothing) {
  std::string a = Create("Anna");
  struct Case {
    std::string key, body;
    int status;
  };
  // Here 400 marks a malformed request or key, 422 a well-formed request whose record is refused,
  // and 413 a body that is too large: the value alone has 1,048,576 characters.
  const Case cases[] = {
      {"UserInfo", "{not json", 400},
      {"UserInfo", R"({"value":5,"version":0})", 400},
      {"UserInfo", R"({"value":"{}","version":-1})", 400},
      // What the game's own reader refuses, or reads with a member of the wrong type.
      {"UserInfo", json{{"value", "not a record"}, {"version", 0}}.dump(), 422},
      {"UserInfo", json{{"value", "[1,2,3]"}, {"version", 0}}.dump(), 422},
      {"UserInfo", json{{"value", R"({"coin":"lots"})"}, {"version", 0}}.dump(), 422},
      {"bad%20key", json{{"value", "x"}, {"version", 0}}.dump(), 400},
      {std::string(65, 'k'), json{{"value", "x"}, {"version", 0}}.dump(), 400},
      {"UserInfo", json{{"value", std::string(1 << 20, 'x')}, {"version", 0}}.dump(), 413},
  };
  for (auto& c : cases)
    EXPECT_EQ(Call("PUT", "/v1/cloud/" + c.key, c.body, a).status, c.status) << c.body.substr(0, 60);
  EXPECT_TRUE(Call("GET", "/v1/cloud", "", a).body["keys"].empty());
  // A refused write must not advance seq either, or change polls would report a change that never
  // happened.
  EXPECT_EQ(Call("GET", "/v1/cloud", "", a).body["seq"], 0);
  // Keys other than the record take any string, up to a number of keys.
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(Call("PUT", "/v1/cloud/k" + std::to_string(i), R"({"value":"x","version":0})", a).status, 200);
  // k0 to k31 fill the 32 places, since no refused write above took one; the 33rd key is turned
  // away.
  EXPECT_EQ(Call("PUT", "/v1/cloud/one-more", R"({"value":"x","version":0})", a).status, 422);
}

// Uses a bare socket because an HTTP client would send the whole body. The header announces the
// full length, only half of it follows, and the connection closes.
TEST_P(ServerTest, ClientDroppingMidBodyStoresNothing) {
  std::string a = Create("Anna");
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string body = json{{"value", Record(3)}, {"version", 0}}.dump();
  std::string head = "PUT /v1/cloud/UserInfo HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + a +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n";
  std::string part = head + body.substr(0, body.size() / 2);
  ASSERT_EQ(send(fd, part.data(), part.size(), 0), static_cast<ssize_t>(part.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  close(fd);
  // Gives the server time to notice the closed connection, so the 404 is not just a check made too
  // early.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Call("GET", "/v1/cloud/UserInfo", "", a).status, 404);
}

TEST_P(ServerTest, ChangePollAnswersOnAChangeOrAfterItsTime) {
  std::string a = Create("Anna");
  std::string other = Call("POST", "/v1/session", R"({"name":"Anna","password":"password1"})").body["token"];
  // No change: an empty answer after the poll time (1 s here).
  auto t0 = std::chrono::steady_clock::now();
  auto quiet = Call("GET", "/v1/changes?since=0", "", a);
  // The bound is 900 ms rather than the full second, which leaves room for timer differences.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
  EXPECT_TRUE(quiet.body["keys"].empty());
  EXPECT_EQ(Call("GET", "/v1/changes?since=x", "", a).status, 400);

  // A write from another device wakes the poll at once.
  Answer woke;
  std::thread poller([&] {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30, 0);
    woke = Call("GET", "/v1/changes?since=0", "", a, &c);
  });
  // Lets the poll reach the server and start waiting, while staying well inside its one second, so
  // the write lands during the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(Call("PUT", "/v1/cloud/UserInfo", json{{"value", Record(4)}, {"version", 0}}.dump(), other).status, 200);
  poller.join();
  EXPECT_EQ(woke.body["keys"].size(), 1u);
  EXPECT_TRUE(woke.body["keys"].contains("UserInfo"));
  // Already past: answers at once.
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Call("GET", "/v1/changes?since=0", "", a).body["seq"], woke.body["seq"]);
  // 500 ms is half the poll time, so an answer that had waited for the timeout would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
}

TEST_P(ServerTest, WeeklyBoardRanksBestScoresAndStartsEmptyEachWeek) {
  auto ids = Call("GET", "/v1/leaderboards").body["leaderboards"];
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0]["language"], "ko");
  EXPECT_EQ(ids[1]["language"], "en");
  EXPECT_EQ(ids[2]["language"], "ja");
  std::string en = ids[1]["id"], path = "/v1/leaderboards/" + en;

  std::string a = Create("Anna"), b = Create("Ben"), c = Create("Cleo");
  auto report = [&](const std::string& t, int64_t s) {
    return Call("POST", path + "/scores", json{{"score", s}}.dump(), t).status;
  };
  EXPECT_EQ(report(a, 12), 200);
  EXPECT_EQ(report(b, 30), 200);
  EXPECT_EQ(report(c, 12), 200);
  EXPECT_EQ(report(b, 5), 200);  // the week's best stays
  // The options cap scores at 100, so 101 is the first value above the range and -1 the first
  // below it.
  for (int64_t bad : {-1, 101}) EXPECT_EQ(report(a, bad), 422) << bad;
  EXPECT_EQ(Call("POST", path + "/scores", R"({"score":"9"})", a).status, 400);
  EXPECT_EQ(Call("POST", path + "/scores", R"({"score":9})").status, 401);
  EXPECT_EQ(Call("POST", "/v1/leaderboards/nope/scores", R"({"score":9})", a).status, 404);

  auto board = Call("GET", path, "", c).body;
  ASSERT_EQ(board["entries"].size(), 3u);
  EXPECT_EQ(board["entries"][0], (json{{"name", "Ben"}, {"score", 30}, {"rank", 1}}));
  EXPECT_EQ(board["entries"][1], (json{{"name", "Anna"}, {"score", 12}, {"rank", 2}}));
  EXPECT_EQ(board["entries"][2], (json{{"name", "Cleo"}, {"score", 12}, {"rank", 2}}));
  // me belongs to the token's account. Cleo ties with Anna at 12 points, so both have rank 2.
  EXPECT_EQ(board["me"]["rank"], 2);
  EXPECT_EQ(board["week"], "2026-W52");
  // Other languages' boards are their own.
  EXPECT_TRUE(Call("GET", "/v1/leaderboards/" + std::string(ids[0]["id"])).body["entries"].empty());

  // Thursday noon plus four days is Monday 2026-12-28, 12:00 UTC, the first day of week 53.
  now += 4 * 86400;  // Monday: a new week
  auto next = Call("GET", path, "", a).body;
  EXPECT_EQ(next["week"], "2026-W53");
  EXPECT_TRUE(next["entries"].empty());
  EXPECT_TRUE(next["me"].is_null());
  // The last week can still be read.
  EXPECT_EQ(Call("GET", path + "?week=2026-W52").body["entries"].size(), 3u);
  EXPECT_EQ(Call("GET", path + "?week=bad").status, 400);
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerTest, ::testing::Values("sqlite", "redis"),
                         [](const auto& param) { return param.param; });

TEST(IsoWeek, UtcWeeksAcrossYearEnds) {
  struct Case {
    int64_t t;
    const char* week;
  };
  // An ISO week starts on Monday and belongs to the year that holds its Thursday. Friday
  // 2027-01-01 has its Thursday on 2026-12-31, so it is still 2026-W53; Monday 2024-12-30 has it
  // on 2025-01-02, so it is already 2025-W01, and one second earlier is 2024-W52.
  const Case cases[] = {
      {1798113600, "2026-W52"},  // Thu 2026-12-24 12:00
      {1798502399, "2026-W53"},  // Mon 2026-12-28 23:59:59 ... 2026 has 53 weeks
      {1798761600, "2026-W53"},  // Fri 2027-01-01 00:00
      {1799107200, "2027-W01"},  // Tue 2027-01-05 00:00
      {1735516800, "2025-W01"},  // Mon 2024-12-30 00:00
      {1735516799, "2024-W52"},  // Sun 2024-12-29 23:59:59
  };
  for (auto& c : cases) EXPECT_EQ(kes::IsoWeek(c.t), c.week) << c.t;
}

// Two server processes behind one Redis see each other's writes, the change poll included.
TEST(RedisSharing, TwoServersShareAccountsBoardsAndChanges) {
  if (testsrv::RedisServerPath().empty()) GTEST_SKIP() << "redis-server is not installed; Redis store not tested";
  std::string dir = (fs::temp_directory_path() / ("kes-share-" + std::to_string(getpid()))).string();
  testsrv::Redis redis;
  ASSERT_TRUE(redis.Start(dir + "/redis"));
  testsrv::ServerProcess s1, s2;
  ASSERT_TRUE(s1.Start(redis.Url(), dir + "/s1", {"--poll-seconds", "5"}));
  ASSERT_TRUE(s2.Start(redis.Url(), dir + "/s2", {"--poll-seconds", "5"}));
  httplib::Client c1("127.0.0.1", s1.port), c2("127.0.0.1", s2.port);
  c1.set_read_timeout(30, 0);
  auto made = c1.Post("/v1/accounts", R"({"name":"Anna","password":"password1"})", "application/json");
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 201);
  auto in = c2.Post("/v1/session", R"({"name":"Anna","password":"password1"})", "application/json");
  ASSERT_TRUE(in);
  ASSERT_EQ(in->status, 200);
  std::string t1 = json::parse(made->body)["token"], t2 = json::parse(in->body)["token"];
  httplib::Headers h1{{"Authorization", "Bearer " + t1}}, h2{{"Authorization", "Bearer " + t2}};

  json woke;
  auto t0 = std::chrono::steady_clock::now();
  std::thread poller([&] {
    auto r = c1.Get("/v1/changes?since=0", h1);
    if (r) woke = json::parse(r->body, nullptr, false);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto w = c2.Put("/v1/cloud/UserInfo", h2, R"({"value":"{\"currentLan\":1}","version":0})", "application/json");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->status, 200);
  poller.join();
  // The poll time is 5 s, so an answer within 3 s, the 300 ms pause included, means that the write
  // on s2 woke the poll on s1 and not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_TRUE(woke["keys"].contains("UserInfo"));
  auto sc = c2.Post("/v1/leaderboards/kestrova.weekly.en/scores", h2, R"({"score":3})", "application/json");
  ASSERT_TRUE(sc);
  EXPECT_EQ(sc->status, 200);
  auto board = c1.Get("/v1/leaderboards/kestrova.weekly.en");
  ASSERT_TRUE(board);
  EXPECT_EQ(json::parse(board->body)["entries"][0]["name"], "Anna");
  s1.Kill();
  s2.Kill();
  fs::remove_all(dir);
}

}  // namespace

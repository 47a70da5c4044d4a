// Load on kestrova-server over loopback: 200 concurrent clients, a fixed number of requests each, for sign-in,
// cloud write and score report; the SQLite store, the Redis store, and two server processes sharing one Redis.
// Prints requests per second and p50 / p99 latency beside two floors: the same clients on a request that touches
// no store (the HTTP layer alone) and one Argon2id hash at the server's cost (what a sign-in must spend).
//
//   build-test/bench/server_load_bench [--clients N] [--requests N]
#include <httplib.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../tests/server/test_servers.h"

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {
int gClients = 200;
int gRequests = 20;  // per client, for cloud writes, score reports and the floor
int gSignIns = 2;    // per client: each costs an Argon2id hash

struct Result {
  size_t ok = 0, failed = 0;
  double seconds = 0;
  std::vector<double> ms;
};

void Print(const char* config, const char* op, Result r) {
  std::sort(r.ms.begin(), r.ms.end());
  auto pct = [&](double p) { return r.ms.empty() ? 0.0 : r.ms[std::min(r.ms.size() - 1, size_t(p * r.ms.size()))]; };
  std::printf("%-22s %-14s %7zu ok %4zu failed %9.0f req/s   p50 %7.2f ms   p99 %7.2f ms\n", config, op, r.ok, r.failed,
              r.ok / r.seconds, pct(0.50), pct(0.99));
  std::fflush(stdout);
}

// Every client runs `count` requests of `op` at once with the others; `op(client, index, i)` returns success.
template <class Op>
Result Run(const std::vector<int>& ports, int count, Op op) {
  std::vector<std::vector<double>> ms(static_cast<size_t>(gClients));
  std::atomic<size_t> ok{0}, failed{0};
  std::barrier start(gClients + 1);
  std::vector<std::thread> threads;
  for (int c = 0; c < gClients; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", ports[static_cast<size_t>(c) % ports.size()]);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(60, 0);
      client.set_connection_timeout(10, 0);
      start.arrive_and_wait();
      for (int i = 0; i < count; ++i) {
        auto t0 = Clock::now();
        bool good = op(client, c, i);
        ms[static_cast<size_t>(c)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        (good ? ok : failed)++;
      }
    });
  }
  auto t0 = Clock::now();
  start.arrive_and_wait();
  for (auto& t : threads) t.join();
  Result r;
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.ok = ok;
  r.failed = failed;
  for (auto& v : ms) r.ms.insert(r.ms.end(), v.begin(), v.end());
  return r;
}

void Measure(const char* config, const std::vector<int>& ports, const std::string& tag) {
  // Accounts first (not timed): one per client.
  std::vector<std::string> tokens(static_cast<size_t>(gClients));
  auto made = Run(ports, 1, [&](httplib::Client& c, int k, int) {
    auto r = c.Post("/v1/accounts", json{{"name", tag + std::to_string(k)}, {"password", "password123"}}.dump(),
                    "application/json");
    if (!r || r->status != 201) {
      if (k < 3)
        std::printf("  account %d: %s\n", k,
                    r ? (std::to_string(r->status) + " " + r->body).c_str() : httplib::to_string(r.error()).c_str());
      return false;
    }
    tokens[static_cast<size_t>(k)] = json::parse(r->body)["token"];
    return true;
  });
  if (made.failed) std::printf("%s: %zu accounts could not be made\n", config, made.failed);

  Print(config, "floor: no store", Run(ports, gRequests, [](httplib::Client& c, int, int) {
          auto r = c.Get("/v1/leaderboards");
          return r && r->status == 200;
        }));
  Print(config, "sign-in", Run(ports, gSignIns, [&](httplib::Client& c, int k, int) {
          auto r = c.Post("/v1/session", json{{"name", tag + std::to_string(k)}, {"password", "password123"}}.dump(),
                          "application/json");
          return r && r->status == 200;
        }));
  std::vector<int64_t> versions(static_cast<size_t>(gClients), 0);
  // A record of about 6 KB, the size of a player's record some stages in.
  json rec = {{"currentLan", 1}, {"gameCnt", {10, 40, 3}}, {"coin", {120, 900, 40}}};
  std::vector<std::string> words;
  for (int i = 0; i < 600; ++i) words.push_back("WORD" + std::to_string(i));
  rec["dictionaries"] = {{{"list", words}}, {{"list", json::array()}}, {{"list", json::array()}}};
  std::string value = rec.dump();
  Print(config, "cloud write", Run(ports, gRequests, [&](httplib::Client& c, int k, int) {
          httplib::Headers h{{"Authorization", "Bearer " + tokens[static_cast<size_t>(k)]}};
          auto r =
              c.Put("/v1/cloud/UserInfo", h,
                    json{{"value", value}, {"version", versions[static_cast<size_t>(k)]}}.dump(), "application/json");
          if (!r || r->status != 200) return false;
          versions[static_cast<size_t>(k)] = json::parse(r->body)["version"];
          return true;
        }));
  Print(config, "score report", Run(ports, gRequests, [&](httplib::Client& c, int k, int i) {
          httplib::Headers h{{"Authorization", "Bearer " + tokens[static_cast<size_t>(k)]}};
          auto r = c.Post("/v1/leaderboards/kestrova.weekly.en/scores", h, json{{"score", (k * 7 + i) % 500}}.dump(),
                          "application/json");
          return r && r->status == 200;
        }));
}
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--clients") gClients = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--requests") gRequests = std::max(1, std::atoi(argv[i + 1]));
  }
  if (sodium_init() < 0) return 1;
  {
    char out[crypto_pwhash_STRBYTES];
    auto t0 = Clock::now();
    if (crypto_pwhash_str(out, "password123", 11, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
      std::fprintf(stderr, "the hash of the floor could not be made (out of memory)\n");
      return 1;
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("floor: one Argon2id hash (64 MiB, 2 passes) %.1f ms; %u cores -> at most %.0f sign-ins/s\n", ms, cores,
                cores * 1000.0 / ms);
  }
  std::printf("%d clients on loopback; %d sign-ins and %d of every other request each\n", gClients, gSignIns,
              gRequests);
  fs::path dir = fs::temp_directory_path() / ("kes-load-" + std::to_string(getpid()));
  fs::remove_all(dir);
  std::vector<std::string> extra = {"--threads", std::to_string(gClients + 56)};
  auto start = [&](testsrv::ServerProcess& s, const std::string& store, const std::string& sub) {
    // The real password cost: the least one is for tests only.
    return s.Start(store, (dir / sub).string(), extra, false);
  };
  {
    testsrv::ServerProcess s;
    if (!start(s, "sqlite:" + (dir / "load.db").string(), "sqlite")) return 1;
    Measure("sqlite", {s.port}, "s");
  }
  if (testsrv::RedisServerPath().empty()) {
    std::printf("redis-server is not installed: the Redis rows are left out\n");
  } else {
    testsrv::Redis redis;
    if (!redis.Start((dir / "redis").string())) return 1;
    {
      testsrv::ServerProcess s;
      if (!start(s, redis.Url(), "redis1")) return 1;
      Measure("redis", {s.port}, "r");
    }
    testsrv::ServerProcess a, b;
    if (!start(a, redis.Url(), "redis2a") || !start(b, redis.Url(), "redis2b")) return 1;
    Measure("redis, two servers", {a.port, b.port}, "t");
  }
  fs::remove_all(dir);
  return 0;
}

#pragma once
// kestrova-server: accounts and sessions, weekly leaderboards per content language and each account's cloud
// strings, as HTTP with JSON bodies over one Store.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "store.h"

namespace httplib {
class Server;
}

namespace kes {

struct ServerOptions {
  std::string certFile, keyFile;  // both set: HTTPS
  int threads = 128;              // a long poll holds one while it waits
  int pollSeconds = 25;           // a change poll answers after this long without a change
  int sessionDays = 30;
  // Failed sign-ins: past this many within the window, further tries are refused until it ends.
  int failLimitAccount = 5;
  int failLimitAddress = 20;
  int failWindowSec = 15 * 60;
  // Argon2id cost (libsodium's interactive level by default).
  unsigned long long pwOps = 0, pwMemBytes = 0;
  // Highest score of each language's board: the number of shipped levels. Negative: read from the content.
  std::array<int64_t, 3> maxScore{-1, -1, -1};
  // Seconds since the epoch, UTC (tests move it to another week).
  std::function<int64_t()> now;
  bool quiet = false;  // no request log lines
};

// The ISO week of a UTC time, as "2026-W52".
std::string IsoWeek(int64_t unixSeconds);
// The number of levels of each language in the shipped content.
std::array<int64_t, 3> ShippedLevelCounts();

class Server {
public:
  Server(ServerOptions options, std::unique_ptr<Store> store);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds; port 0 picks a free one. Returns the port, or -1.
  int Bind(const std::string& host, int port);
  // Serves until Stop(). Blocks.
  void Run();
  void Stop();
  bool Https() const;
  Store& store() { return *_store; }

private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
  std::unique_ptr<Store> _store;
};

}  // namespace kes

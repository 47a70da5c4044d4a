#pragma once
// What the server keeps, behind one interface: accounts, sessions, each account's cloud strings with their
// versions, weekly leaderboards and failed sign-in counters. SQLite serves one machine; Redis lets any number
// of server processes share one store.
//
// Every call is safe from many threads. A call that returns without an error has made its write durable
// (SQLite: committed with synchronous FULL; Redis: acknowledged by the server).
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kes {

// The store could not be reached or answered wrongly; the request fails with 503 and nothing is assumed.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Account {
  int64_t id = 0;
  std::string name;          // as the player wrote it
  std::string passwordHash;  // Argon2id string (libsodium's crypto_pwhash_str form)
};

struct Session {
  int64_t accountId = 0;
  std::string verifierHash;  // hash of the secret half of the token
  int64_t expiresAt = 0;     // seconds since the epoch
};

struct CloudValue {
  std::string value;
  int64_t version = 0;  // the account's change counter at the value's last write
};

struct PutResult {
  bool ok = false;      // false: `expected` was not the current version
  int64_t version = 0;  // the new version, or the current one when refused
};

struct BoardEntry {
  int64_t accountId = 0;
  std::string name;
  int64_t score = 0;
  int64_t rank = 0;  // 1 + the number of players with a higher score
};

class Store {
public:
  virtual ~Store() = default;

  // Empty name key taken: none. `nameKey` is the case-folded name that must be unique.
  virtual std::optional<int64_t> CreateAccount(const std::string& name, const std::string& nameKey,
                                               const std::string& passwordHash) = 0;
  virtual std::optional<Account> FindAccount(const std::string& nameKey) = 0;
  virtual std::optional<std::string> AccountName(int64_t id) = 0;

  virtual void AddSession(const std::string& selector, const Session& s) = 0;
  virtual std::optional<Session> FindSession(const std::string& selector) = 0;
  virtual void DeleteSession(const std::string& selector) = 0;

  virtual std::optional<CloudValue> Get(int64_t account, const std::string& key) = 0;
  // Every key of the account with its version.
  virtual std::map<std::string, int64_t> Versions(int64_t account) = 0;
  // Writes when `expected` is the key's current version (0: the key must not exist yet).
  virtual PutResult Put(int64_t account, const std::string& key, const std::string& value, int64_t expected) = 0;
  // The account's change counter: the highest version of any of its keys (0 when none).
  virtual int64_t Seq(int64_t account) = 0;
  // Returns once Seq(account) > since or after `timeoutMs`; the counter then.
  virtual int64_t WaitForChange(int64_t account, int64_t since, int timeoutMs) = 0;

  // Keeps the player's best score of that board and week.
  virtual void ReportScore(const std::string& board, const std::string& week, int64_t account, int64_t score) = 0;
  // Highest first; ties by account id, first created first.
  virtual std::vector<BoardEntry> Top(const std::string& board, const std::string& week, int count) = 0;
  virtual std::optional<BoardEntry> Rank(const std::string& board, const std::string& week, int64_t account) = 0;

  // Counts one failure under `key` within a window of `windowSec` that starts at the first failure; returns
  // the count and the seconds left in the window.
  virtual std::pair<int, int> AddFailure(const std::string& key, int windowSec, int64_t now) = 0;
  virtual std::pair<int, int> Failures(const std::string& key, int64_t now) = 0;
  virtual void ClearFailures(const std::string& key) = 0;
};

// "sqlite:PATH" or "redis://HOST:PORT"; throws StoreError when the store cannot be opened.
std::unique_ptr<Store> OpenStore(const std::string& spec);
std::unique_ptr<Store> OpenSqliteStore(const std::string& path);
std::unique_ptr<Store> OpenRedisStore(const std::string& host, int port);

}  // namespace kes

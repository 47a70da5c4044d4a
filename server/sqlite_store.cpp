// The embedded store: one SQLite file (WAL, synchronous FULL), one connection behind a lock.
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "store.h"

namespace kes {
namespace {

// Owns one prepared statement for the length of a scope or a single chained expression; the
// destructor finalizes it. Parameters are bound from index 1, while result columns are read from
// index 0.
class Stmt {
public:
  Stmt(sqlite3* db, const char* sql) : _db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &_s, nullptr) != SQLITE_OK)
      throw StoreError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(_s); }
  Stmt& Bind(int i, int64_t v) {
    sqlite3_bind_int64(_s, i, v);
    return *this;
  }
  Stmt& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the bound string may go away before the
    // statement runs.
    sqlite3_bind_text(_s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while a row is there.
  bool Step() {
    int rc = sqlite3_step(_s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // A broken constraint gets a type of its own, so that CreateAccount can tell a taken name from
    // a failing database, which surfaces as StoreError.
    if (rc == SQLITE_CONSTRAINT) throw std::logic_error("constraint");
    throw StoreError(std::string("sqlite step: ") + sqlite3_errmsg(_db));
  }
  int64_t Int(int i) { return sqlite3_column_int64(_s, i); }
  std::string Text(int i) {
    // The text is fetched before its length, so that sqlite3_column_bytes counts the UTF-8 form.
    // Using that length keeps embedded zero bytes, and SQL NULL becomes an empty string.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_s, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(_s, i))) : std::string();
  }

private:
  sqlite3* _db;
  sqlite3_stmt* _s = nullptr;
};

class SqliteStore final : public Store {
public:
  explicit SqliteStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // SQLite usually hands back a handle even when opening fails. The message must be copied out
      // before the handle is closed, and the close is needed here because a throwing constructor
      // never reaches the destructor.
      std::string why = _db ? sqlite3_errmsg(_db) : "out of memory";
      sqlite3_close(_db);
      throw StoreError("cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(_db, 5000);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    // SQLite enforces the REFERENCES clauses when this is on for the connection. A session or
    // score for an unknown account then fails as a constraint error in Step.
    Exec("PRAGMA foreign_keys=ON");
    // Runs on each open and leaves existing tables as they are. CreateAccount relies on the UNIQUE
    // name_key, the upserts rely on the primary keys, and scores_rank matches the order Top sorts
    // by.
    Exec(
        "CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL, name_key TEXT NOT NULL "
        "UNIQUE, password TEXT NOT NULL, seq INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS sessions(selector TEXT PRIMARY KEY, account INTEGER NOT NULL REFERENCES "
        "accounts(id), verifier TEXT NOT NULL, expires INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS cloud(account INTEGER NOT NULL REFERENCES accounts(id), key TEXT NOT NULL, "
        "value TEXT NOT NULL, version INTEGER NOT NULL, PRIMARY KEY(account, key));"
        "CREATE TABLE IF NOT EXISTS scores(board TEXT NOT NULL, week TEXT NOT NULL, account INTEGER NOT NULL "
        "REFERENCES accounts(id), score INTEGER NOT NULL, PRIMARY KEY(board, week, account));"
        "CREATE INDEX IF NOT EXISTS scores_rank ON scores(board, week, score DESC, account);"
        "CREATE TABLE IF NOT EXISTS failures(key TEXT PRIMARY KEY, count INTEGER NOT NULL, window_end INTEGER "
        "NOT NULL);");
  }
  ~SqliteStore() override { sqlite3_close(_db); }

  // Lets the UNIQUE name_key decide instead of looking the name up first, so two sign-ups for one
  // name cannot both succeed.
  std::optional<int64_t> CreateAccount(const std::string& name, const std::string& nameKey,
                                       const std::string& passwordHash) override {
    std::lock_guard lock(_mutex);
    try {
      Stmt(_db, "INSERT INTO accounts(name, name_key, password) VALUES(?,?,?)")
          .Bind(1, name)
          .Bind(2, nameKey)
          .Bind(3, passwordHash)
          .Step();
    } catch (const std::logic_error&) {
      return std::nullopt;  // the name is taken
    }
    // The row id is the account id, as id is the INTEGER PRIMARY KEY. It belongs to the
    // connection, so it must be read before the lock is released and another insert changes it.
    return sqlite3_last_insert_rowid(_db);
  }

  std::optional<Account> FindAccount(const std::string& nameKey) override {
    std::lock_guard lock(_mutex);
    Stmt s(_db, "SELECT id, name, password FROM accounts WHERE name_key=?");
    s.Bind(1, nameKey);
    if (!s.Step()) return std::nullopt;
    return Account{s.Int(0), s.Text(1), s.Text(2)};
  }

  std::optional<std::string> AccountName(int64_t id) override {
    std::lock_guard lock(_mutex);
    Stmt s(_db, "SELECT name FROM accounts WHERE id=?");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return s.Text(0);
  }

  void AddSession(const std::string& selector, const Session& session) override {
    std::lock_guard lock(_mutex);
    Stmt(_db, "INSERT OR REPLACE INTO sessions(selector, account, verifier, expires) VALUES(?,?,?,?)")
        .Bind(1, selector)
        .Bind(2, session.accountId)
        .Bind(3, session.verifierHash)
        .Bind(4, session.expiresAt)
        .Step();
  }

  // Expiry is not checked here: an expired session is still returned, with expiresAt for the
  // caller to compare.
  std::optional<Session> FindSession(const std::string& selector) override {
    std::lock_guard lock(_mutex);
    Stmt s(_db, "SELECT account, verifier, expires FROM sessions WHERE selector=?");
    s.Bind(1, selector);
    if (!s.Step()) return std::nullopt;
    return Session{s.Int(0), s.Text(1), s.Int(2)};
  }

  void DeleteSession(const std::string& selector) override {
    std::lock_guard lock(_mutex);
    Stmt(_db, "DELETE FROM sessions WHERE selector=?").Bind(1, selector).Step();
  }

  std::optional<CloudValue> Get(int64_t account, const std::string& key) override {
    std::lock_guard lock(_mutex);
    Stmt s(_db, "SELECT value, version FROM cloud WHERE account=? AND key=?");
    s.Bind(1, account).Bind(2, key);
    if (!s.Step()) return std::nullopt;
    return CloudValue{s.Text(0), s.Int(1)};
  }

  std::map<std::string, int64_t> Versions(int64_t account) override {
    std::lock_guard lock(_mutex);
    std::map<std::string, int64_t> out;
    Stmt s(_db, "SELECT key, version FROM cloud WHERE account=?");
    s.Bind(1, account);
    while (s.Step()) out[s.Text(0)] = s.Int(1);
    return out;
  }

  // Compare and write in one transaction. With the account's seq at 7 and the key at version 3, a
  // Put expecting 3 stores version 8; repeating it with 3 returns {false, 8} and leaves seq alone.
  PutResult Put(int64_t account, const std::string& key, const std::string& value, int64_t expected) override {
    PutResult r;
    {
      std::lock_guard lock(_mutex);
      // IMMEDIATE takes the write lock before the version is read, so no other connection can
      // change it between the check and the write.
      Exec("BEGIN IMMEDIATE");
      try {
        // Stays 0 when the key has no row, which is how an expected version of 0 means "create".
        int64_t current = 0;
        {
          Stmt s(_db, "SELECT version FROM cloud WHERE account=? AND key=?");
          s.Bind(1, account).Bind(2, key);
          if (s.Step()) current = s.Int(0);
        }
        if (current != expected) {
          // The transaction must end before returning, or the next BEGIN on this shared connection
          // would fail.
          Exec("ROLLBACK");
          return {false, current};
        }
        // The counter is shared by all keys of the account, so a new version is higher than that
        // of any other key. The inner scope finalizes the RETURNING statement before COMMIT, which
        // SQLite refuses while a write statement is still open.
        int64_t next = 0;
        {
          Stmt s(_db, "UPDATE accounts SET seq = seq + 1 WHERE id=? RETURNING seq");
          s.Bind(1, account);
          if (!s.Step()) throw StoreError("no such account");
          next = s.Int(0);
        }
        Stmt(_db,
             "INSERT INTO cloud(account, key, value, version) VALUES(?,?,?,?) "
             "ON CONFLICT(account, key) DO UPDATE SET value=excluded.value, version=excluded.version")
            .Bind(1, account)
            .Bind(2, key)
            .Bind(3, value)
            .Bind(4, next)
            .Step();
        Exec("COMMIT");
        r = {true, next};
      } catch (...) {
        // Calls SQLite directly and ignores the result, because Exec could throw here and hide the
        // original error.
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
      }
    }
    // Wakes all waiters, since they may be watching different accounts; each re-reads its own
    // counter. The lock is already released, so they can take it at once.
    _changed.notify_all();
    return r;
  }

  int64_t Seq(int64_t account) override {
    std::lock_guard lock(_mutex);
    return SeqLocked(account);
  }

  // Returns at once if the counter is already past `since`. Otherwise the wait releases the mutex,
  // letting Put run meanwhile.
  int64_t WaitForChange(int64_t account, int64_t since, int timeoutMs) override {
    std::unique_lock lock(_mutex);
    int64_t seq = SeqLocked(account);
    // One fixed deadline for the whole loop, so wake-ups caused by other accounts do not lengthen
    // the wait.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (seq <= since) {
      // Reads the counter once more on timeout, to catch a write that landed right at the
      // deadline.
      if (_changed.wait_until(lock, until) == std::cv_status::timeout) return SeqLocked(account);
      seq = SeqLocked(account);
    }
    return seq;
  }

  void ReportScore(const std::string& board, const std::string& week, int64_t account, int64_t score) override {
    std::lock_guard lock(_mutex);
    // In the upsert, plain `score` is the stored value and `excluded.score` the new one: after 12,
    // a report of 9 leaves 12.
    Stmt(_db,
         "INSERT INTO scores(board, week, account, score) VALUES(?,?,?,?) ON CONFLICT(board, week, account) "
         "DO UPDATE SET score=max(score, excluded.score)")
        .Bind(1, board)
        .Bind(2, week)
        .Bind(3, account)
        .Bind(4, score)
        .Step();
  }

  std::vector<BoardEntry> Top(const std::string& board, const std::string& week, int count) override {
    std::lock_guard lock(_mutex);
    std::vector<BoardEntry> out;
    // Rank counts strictly higher scores, so ties share one: 50, 40, 40, 30 rank 1, 2, 2, 4. LIMIT
    // cuts the list without affecting ranks.
    Stmt s(_db,
           "SELECT s.account, a.name, s.score, (SELECT count(*) FROM scores o WHERE o.board=s.board AND "
           "o.week=s.week AND o.score > s.score) + 1 FROM scores s JOIN accounts a ON a.id = s.account "
           "WHERE s.board=? AND s.week=? ORDER BY s.score DESC, s.account LIMIT ?");
    s.Bind(1, board).Bind(2, week).Bind(3, count);
    while (s.Step()) out.push_back({s.Int(0), s.Text(1), s.Int(2), s.Int(3)});
    return out;
  }

  std::optional<BoardEntry> Rank(const std::string& board, const std::string& week, int64_t account) override {
    std::lock_guard lock(_mutex);
    Stmt s(_db,
           "SELECT s.account, a.name, s.score, (SELECT count(*) FROM scores o WHERE o.board=s.board AND "
           "o.week=s.week AND o.score > s.score) + 1 FROM scores s JOIN accounts a ON a.id = s.account "
           "WHERE s.board=? AND s.week=? AND s.account=?");
    s.Bind(1, board).Bind(2, week).Bind(3, account);
    if (!s.Step()) return std::nullopt;
    return BoardEntry{s.Int(0), s.Text(1), s.Int(2), s.Int(3)};
  }

  std::pair<int, int> AddFailure(const std::string& key, int windowSec, int64_t now) override {
    std::lock_guard lock(_mutex);
    // With a 900-second window, a failure at 1000 gives {1, 900} and one at 1300 gives {2, 600}.
    // At 1900 the window is over, so the count restarts at 1 and the end moves to 2800. Both CASEs
    // see the old window_end, as SQL assigns from the row's prior values.
    Stmt s(_db,
           "INSERT INTO failures(key, count, window_end) VALUES(?1, 1, ?2 + ?3) ON CONFLICT(key) DO UPDATE SET "
           "count = CASE WHEN window_end <= ?2 THEN 1 ELSE count + 1 END, "
           "window_end = CASE WHEN window_end <= ?2 THEN ?2 + ?3 ELSE window_end END "
           "RETURNING count, window_end");
    s.Bind(1, key).Bind(2, now).Bind(3, static_cast<int64_t>(windowSec));
    if (!s.Step()) return {0, 0};
    return {static_cast<int>(s.Int(0)), static_cast<int>(s.Int(1) - now)};
  }

  std::pair<int, int> Failures(const std::string& key, int64_t now) override {
    std::lock_guard lock(_mutex);
    // Uses the same boundary as AddFailure: a window ending exactly at `now` is over and reads as
    // {0, 0}, though its row remains.
    Stmt s(_db, "SELECT count, window_end FROM failures WHERE key=? AND window_end > ?");
    s.Bind(1, key).Bind(2, now);
    if (!s.Step()) return {0, 0};
    return {static_cast<int>(s.Int(0)), static_cast<int>(s.Int(1) - now)};
  }

  void ClearFailures(const std::string& key) override {
    std::lock_guard lock(_mutex);
    Stmt(_db, "DELETE FROM failures WHERE key=?").Bind(1, key).Step();
  }

private:
  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string why = err ? err : "?";
      sqlite3_free(err);
      throw StoreError("sqlite: " + why);
    }
  }
  // The caller must hold _mutex, which is not recursive, so WaitForChange uses this instead of
  // Seq. An unknown account gives 0.
  int64_t SeqLocked(int64_t account) {
    Stmt s(_db, "SELECT seq FROM accounts WHERE id=?");
    s.Bind(1, account);
    return s.Step() ? s.Int(0) : 0;
  }

  sqlite3* _db = nullptr;
  // Held through each public operation, reads included: a statement from another thread would
  // otherwise run inside Put's open transaction on the same connection.
  std::mutex _mutex;
  std::condition_variable _changed;
};

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace kes

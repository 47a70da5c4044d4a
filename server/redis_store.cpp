// The shared store: Redis through hiredis. Every key of one account carries the hash tag {a<ID>}, so a
// Redis Cluster keeps an account on one shard and the version check runs as one script there. Writes are
// published on "kes:chg:<ID>"; each server process holds one pattern subscription and wakes its own waiters.
#include <hiredis/hiredis.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "store.h"

namespace kes {
namespace {

using Reply = std::unique_ptr<redisReply, void (*)(void*)>;

// Compare and set in one step. KEYS are the account, version and value hashes; ARGV is key, value,
// expected version and account id. A key not yet stored counts as version 0. The new version is
// the account's counter after adding one, so versions grow across all its keys: with seq 7 and a
// key at version 3, expecting 3 stores version 8 and returns {1, 8}, while expecting 2 writes
// nothing and returns {0, 3}.
const char* kPutScript = R"lua(
local cur = tonumber(redis.call('HGET', KEYS[2], ARGV[1]) or '0')
if cur ~= tonumber(ARGV[3]) then return {0, cur} end
local seq = redis.call('HINCRBY', KEYS[1], 'seq', 1)
redis.call('HSET', KEYS[2], ARGV[1], seq)
redis.call('HSET', KEYS[3], ARGV[1], ARGV[2])
redis.call('PUBLISH', 'kes:chg:' .. ARGV[4], seq)
return {1, seq}
)lua";

// The first failure starts the window and later ones do not extend it; when the key expires the
// count starts again from 1. Returns the count and the seconds left.
const char* kFailScript = R"lua(
local c = redis.call('INCR', KEYS[1])
if c == 1 then redis.call('EXPIRE', KEYS[1], ARGV[1]) end
return {c, redis.call('TTL', KEYS[1])}
)lua";

// Tag(42) is "kes:{a42}:". Redis Cluster picks the slot from the text inside the braces alone, so
// the three keys of a Put land together.
std::string Tag(int64_t account) { return "kes:{a" + std::to_string(account) + "}:"; }

// Each command borrows a connection from a pool, so request threads can call in parallel, while
// one thread of its own listens for changes.
class RedisStore final : public Store {
public:
  RedisStore(std::string host, int port) : _host(std::move(host)), _port(port) {
    // The connection opened for this check goes into the pool for the first command. A throw here
    // comes before the thread starts, so there is nothing to join.
    Release(Connect());  // fails here, at start, when Redis is not there
    _subscriber = std::thread([this] { Subscribe(); });
  }
  ~RedisStore() override {
    // Set before the socket is shut down, so the subscriber leaves its loop when it wakes and does
    // not reconnect.
    _stopping = true;
    {
      std::lock_guard lock(_subMutex);
      // Makes a blocked redisGetReply return with an error. The subscriber frees the context
      // itself, after clearing this pointer under the same lock, so the descriptor is still open
      // here.
      if (_subContext) shutdown(_subContext->fd, SHUT_RDWR);
    }
    _subscriber.join();
    for (auto* c : _free) redisFree(c);
  }

  std::optional<int64_t> CreateAccount(const std::string& name, const std::string& nameKey,
                                       const std::string& passwordHash) override {
    // A name that turns out to be taken still uses up its id, so ids can have gaps.
    int64_t id = Cmd({"INCR", "kes:next_id"})->integer;
    std::string acct = Tag(id) + "acct";
    // Written before the name points to it, so a lookup by name does not meet an id without its
    // record.
    Cmd({"HSET", acct, "name", name, "password", passwordHash, "seq", "0"});
    // NX decides between two requests for one name: the second gets nil, removes its own record
    // and reports the name as taken.
    auto r = Cmd({"SET", "kes:name:" + nameKey, std::to_string(id), "NX"});
    if (r->type == REDIS_REPLY_NIL) {
      Cmd({"DEL", acct});
      return std::nullopt;
    }
    return id;
  }

  std::optional<Account> FindAccount(const std::string& nameKey) override {
    auto r = Cmd({"GET", "kes:name:" + nameKey});
    if (r->type != REDIS_REPLY_STRING) return std::nullopt;
    int64_t id = std::stoll(std::string(r->str, r->len));
    auto h = Cmd({"HMGET", Tag(id) + "acct", "name", "password"});
    // HMGET answers one element per field and nil for a missing one, so a missing record shows as
    // a nil name, not as a shorter array.
    if (h->elements != 2 || h->element[0]->type != REDIS_REPLY_STRING) return std::nullopt;
    return Account{id, Str(h->element[0]), Str(h->element[1])};
  }

  std::optional<std::string> AccountName(int64_t id) override {
    auto r = Cmd({"HGET", Tag(id) + "acct", "name"});
    if (r->type != REDIS_REPLY_STRING) return std::nullopt;
    return Str(r.get());
  }

  void AddSession(const std::string& selector, const Session& s) override {
    std::string key = "kes:sess:" + selector;
    Cmd({"HSET", key, "account", std::to_string(s.accountId), "verifier", s.verifierHash, "expires",
         std::to_string(s.expiresAt)});
    // Redis drops the session by itself at its expiry time.
    Cmd({"EXPIREAT", key, std::to_string(s.expiresAt)});
  }

  std::optional<Session> FindSession(const std::string& selector) override {
    auto h = Cmd({"HMGET", "kes:sess:" + selector, "account", "verifier", "expires"});
    if (h->elements != 3 || h->element[0]->type != REDIS_REPLY_STRING) return std::nullopt;
    return Session{std::stoll(Str(h->element[0])), Str(h->element[1]), std::stoll(Str(h->element[2]))};
  }

  void DeleteSession(const std::string& selector) override { Cmd({"DEL", "kes:sess:" + selector}); }

  std::optional<CloudValue> Get(int64_t account, const std::string& key) override {
    std::string t = Tag(account);
    // Both fields in one script so the value and its version belong together.
    auto r = Cmd({"EVAL", "return {redis.call('HGET', KEYS[1], ARGV[1]), redis.call('HGET', KEYS[2], ARGV[1])}", "2",
                  t + "cloud", t + "ver", key});
    // A missing field is false in Lua and comes back as nil, so the array still has two elements.
    if (r->elements != 2 || r->element[0]->type != REDIS_REPLY_STRING) return std::nullopt;
    return CloudValue{Str(r->element[0]), std::stoll(Str(r->element[1]))};
  }

  std::map<std::string, int64_t> Versions(int64_t account) override {
    auto r = Cmd({"HGETALL", Tag(account) + "ver"});
    std::map<std::string, int64_t> out;
    // The answer is a flat list of field, version, field, version.
    for (size_t i = 0; i + 1 < r->elements; i += 2) out[Str(r->element[i])] = std::stoll(Str(r->element[i + 1]));
    return out;
  }

  PutResult Put(int64_t account, const std::string& key, const std::string& value, int64_t expected) override {
    std::string t = Tag(account);
    // The "3" says how many of the following arguments are KEYS; the rest become ARGV.
    auto r = Cmd({"EVAL", kPutScript, "3", t + "acct", t + "ver", t + "cloud", key, value, std::to_string(expected),
                  std::to_string(account)});
    if (r->type != REDIS_REPLY_ARRAY || r->elements != 2) throw StoreError("redis: unexpected answer to a write");
    // On a refusal the second number is the version now stored, which the caller can pass on.
    return {r->element[0]->integer == 1, r->element[1]->integer};
  }

  int64_t Seq(int64_t account) override {
    auto r = Cmd({"HGET", Tag(account) + "acct", "seq"});
    return r->type == REDIS_REPLY_STRING ? std::stoll(Str(r.get())) : 0;
  }

  // Returns the account's current counter, whether it has passed since or the time ran out, so the
  // caller compares it with since.
  int64_t WaitForChange(int64_t account, int64_t since, int timeoutMs) override {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(_subMutex);
    // Registered before the first read, so a change published in between is not missed.
    ++_waiters[account].count;
    // Not held during the round trip to Redis, so the subscriber and other waiters can go on.
    lock.unlock();
    int64_t seq = Seq(account);
    lock.lock();
    while (seq <= since && !_stopping && _waiters[account].latest <= since &&
           std::chrono::steady_clock::now() < until) {
      // In slices: a message lost while the subscription reconnects is caught by the read below.
      auto slice = std::min(until, std::chrono::steady_clock::now() + std::chrono::seconds(5));
      // One condition variable serves every account, so a wake may be for another one; the check
      // of latest below tells.
      _changed.wait_until(lock, slice);
      if (_waiters[account].latest > since) break;
      lock.unlock();
      seq = Seq(account);
      lock.lock();
      if (seq > since) break;
    }
    // The last waiter removes the entry, so the map holds just the accounts being waited for.
    if (--_waiters[account].count == 0) _waiters.erase(account);
    lock.unlock();
    // Read again because a wake through latest leaves seq at its old value.
    return Seq(account);
  }

  void ReportScore(const std::string& board, const std::string& week, int64_t account, int64_t score) override {
    std::string key = "kes:lb:" + board + ":" + week;
    // GT keeps the best score: 90 reported after 120 leaves 120. An account not yet on the board
    // is added in any case.
    Cmd({"ZADD", key, "GT", std::to_string(score), std::to_string(account)});
    // A board lives a little past its week so the last week can still be read.
    Cmd({"EXPIRE", key, std::to_string(60 * 60 * 24 * 7 * 5)});
  }

  std::vector<BoardEntry> Top(const std::string& board, const std::string& week, int count) override {
    // The end index is inclusive, so a count of 50 asks for 0 to 49.
    auto r = Cmd({"ZREVRANGE", "kes:lb:" + board + ":" + week, "0", std::to_string(count - 1), "WITHSCORES"});
    std::vector<BoardEntry> out;
    for (size_t i = 0; i + 1 < r->elements; i += 2)
      out.push_back({std::stoll(Str(r->element[i])), "", std::stoll(Str(r->element[i + 1])), 0});
    // Redis orders equal scores by the id as text, in reverse; here the fetched ties go by the
    // number, lowest first.
    std::stable_sort(out.begin(), out.end(), [](const BoardEntry& a, const BoardEntry& b) {
      return a.score != b.score ? a.score > b.score : a.accountId < b.accountId;
    });
    for (size_t i = 0; i < out.size(); ++i) {
      // Equal scores share a rank and the next one skips ahead: 90, 80, 80, 70 rank 1, 2, 2, 4.
      out[i].rank = (i > 0 && out[i].score == out[i - 1].score) ? out[i - 1].rank : static_cast<int64_t>(i) + 1;
      out[i].name = AccountName(out[i].accountId).value_or("");
    }
    return out;
  }

  std::optional<BoardEntry> Rank(const std::string& board, const std::string& week, int64_t account) override {
    std::string key = "kes:lb:" + board + ":" + week;
    auto s = Cmd({"ZSCORE", key, std::to_string(account)});
    if (s->type != REDIS_REPLY_STRING) return std::nullopt;
    int64_t score = std::stoll(Str(s.get()));
    // The "(" leaves out the score itself, so this counts those strictly above and ties rank as in
    // Top: with 90, 80, 80 an 80 gets 1 + 1 = 2.
    auto c = Cmd({"ZCOUNT", key, "(" + std::to_string(score), "+inf"});
    return BoardEntry{account, AccountName(account).value_or(""), score, c->integer + 1};
  }

  // The caller's time is not used, since Redis measures the window by its own clock.
  std::pair<int, int> AddFailure(const std::string& key, int windowSec, int64_t) override {
    auto r = Cmd({"EVAL", kFailScript, "1", "kes:fail:" + key, std::to_string(windowSec)});
    if (r->elements != 2) return {0, 0};
    return {static_cast<int>(r->element[0]->integer), static_cast<int>(std::max<long long>(0, r->element[1]->integer))};
  }

  std::pair<int, int> Failures(const std::string& key, int64_t) override {
    auto c = Cmd({"GET", "kes:fail:" + key});
    if (c->type != REDIS_REPLY_STRING) return {0, 0};
    auto t = Cmd({"TTL", "kes:fail:" + key});
    // The key can expire between the two commands; TTL is then negative and becomes 0 seconds
    // left.
    return {std::stoi(Str(c.get())), static_cast<int>(std::max<long long>(0, t->integer))};
  }

  void ClearFailures(const std::string& key) override { Cmd({"DEL", "kes:fail:" + key}); }

private:
  // Copies by length, so zero bytes survive; a nil reply has no text and gives an empty string.
  static std::string Str(const redisReply* r) { return r->str ? std::string(r->str, r->len) : std::string(); }

  redisContext* Connect() {
    timeval tv{2, 0};
    redisContext* c = redisConnectWithTimeout(_host.c_str(), _port, tv);
    // hiredis reports a failed connection in a context that still has to be freed; null means it
    // could not allocate one.
    if (!c || c->err) {
      std::string why = c ? c->errstr : "out of memory";
      if (c) redisFree(c);
      throw StoreError("cannot reach Redis at " + _host + ":" + std::to_string(_port) + ": " + why);
    }
    timeval rw{10, 0};
    redisSetTimeout(c, rw);
    return c;
  }
  redisContext* Acquire() {
    {
      std::lock_guard lock(_poolMutex);
      if (!_free.empty()) {
        auto* c = _free.back();
        _free.pop_back();
        return c;
      }
    }
    // Outside the lock, so a slow connect does not hold up threads that find a free connection.
    return Connect();
  }
  void Release(redisContext* c) {
    // hiredis cannot go on using a context after an error, so it is dropped and a later command
    // connects anew.
    if (c->err) {
      redisFree(c);
      return;
    }
    std::lock_guard lock(_poolMutex);
    _free.push_back(c);
  }

  // Arguments travel with their lengths and are not parsed as a format, so spaces and zero bytes
  // in a value arrive unchanged. Connection failures and error replies both become StoreError.
  Reply Cmd(std::initializer_list<std::string> args) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto& a : args) {
      argv.push_back(a.data());
      lens.push_back(a.size());
    }
    redisContext* c = Acquire();
    auto* raw = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()));
    if (!raw) {
      // Copied first, because Release frees a failed context and its text with it.
      std::string why = c->errstr;
      Release(c);
      throw StoreError("redis: " + why);
    }
    // The reply has its own memory, so the connection can serve another thread while this one
    // reads it.
    Release(c);
    Reply r(raw, freeReplyObject);
    if (r->type == REDIS_REPLY_ERROR) throw StoreError("redis: " + Str(r.get()));
    return r;
  }

  void Subscribe() {
    while (!_stopping) {
      redisContext* c = nullptr;
      try {
        c = Connect();
      } catch (const StoreError&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        continue;
      }
      timeval none{0, 0};
      // Zero means no limit: a subscription may be silent for long, and the ten seconds set by
      // Connect would break it.
      redisSetTimeout(c, none);
      {
        std::lock_guard lock(_subMutex);
        _subContext = c;
      }
      // Checked again after the pointer is stored: a destructor that ran just before found no
      // socket to shut down, and this thread would block in the read.
      if (!_stopping) {
        if (auto* r = static_cast<redisReply*>(redisCommand(c, "PSUBSCRIBE kes:chg:*"))) freeReplyObject(r);
        void* raw = nullptr;
        while (!_stopping && redisGetReply(c, &raw) == REDIS_OK) {
          Reply r(static_cast<redisReply*>(raw), freeReplyObject);
          // pmessage, pattern, channel, payload
          if (r->type != REDIS_REPLY_ARRAY || r->elements != 4) continue;
          // The account is the part after the last colon: "kes:chg:42" gives 42. A message whose
          // numbers do not parse is skipped.
          std::string channel = Str(r->element[2]);
          int64_t account = 0, seq = 0;
          try {
            account = std::stoll(channel.substr(channel.rfind(':') + 1));
            seq = std::stoll(Str(r->element[3]));
          } catch (...) {
            continue;
          }
          std::lock_guard lock(_subMutex);
          // Accounts nobody in this process waits for are skipped, as every process receives every
          // message.
          auto it = _waiters.find(account);
          if (it != _waiters.end()) {
            it->second.latest = std::max(it->second.latest, seq);
            _changed.notify_all();
          }
        }
      }
      {
        std::lock_guard lock(_subMutex);
        // Cleared under the lock before the free below, so the destructor cannot touch a freed
        // context.
        _subContext = nullptr;
      }
      redisFree(c);
      // Waiters re-read the counter themselves, so nothing is lost while reconnecting.
      _changed.notify_all();
    }
  }

  std::string _host;
  int _port;
  // Guards _free, the idle connections; one in use belongs to the thread that took it.
  std::mutex _poolMutex;
  std::vector<redisContext*> _free;

  // How many calls wait for an account, and the highest counter announced while they do.
  struct Waiters {
    int count = 0;
    int64_t latest = 0;
  };
  // Guards _waiters and _subContext, and is the mutex _changed waits with.
  std::mutex _subMutex;
  std::condition_variable _changed;
  std::unordered_map<int64_t, Waiters> _waiters;
  redisContext* _subContext = nullptr;
  std::atomic<bool> _stopping{false};
  std::thread _subscriber;
};

}  // namespace

std::unique_ptr<Store> OpenRedisStore(const std::string& host, int port) {
  return std::make_unique<RedisStore>(host, port);
}

// The prefix picks the store. A bare "sqlite:" has no path and ends as an unknown store.
std::unique_ptr<Store> OpenStore(const std::string& spec) {
  if (spec.rfind("sqlite:", 0) == 0 && spec.size() > 7) return OpenSqliteStore(spec.substr(7));
  if (spec.rfind("redis://", 0) == 0) {
    std::string rest = spec.substr(8);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    auto colon = rest.rfind(':');
    std::string host = colon == std::string::npos ? rest : rest.substr(0, colon);
    int port = 6379;
    if (colon != std::string::npos) {
      try {
        port = std::stoi(rest.substr(colon + 1));
      } catch (...) {
        throw StoreError("bad Redis address: " + spec);
      }
    }
    if (host.empty() || port <= 0 || port > 65535) throw StoreError("bad Redis address: " + spec);
    return OpenRedisStore(host, port);
  }
  throw StoreError("unknown store '" + spec + "' (sqlite:PATH or redis://HOST:PORT)");
}

}  // namespace kes

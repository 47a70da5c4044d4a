/*
 * Serves accounts, weekly leaderboards and cloud saves as JSON, keeping the data in a Store that
 * the Server owns. The constructor fills in option defaults and ties each route to an Impl method
 * through a guard that turns exceptions into 503 or 500. Methods that need an account call
 * Authorise first, which sends the 401 itself and returns 0. Requests run on pool threads and
 * share the options, the store and a semaphore that limits password hashing. Bind must come before
 * Run, which blocks until Stop; Stop also raises the flag that ends long polls.
 */
#include "server.h"

#include <httplib.h>
#include <sodium.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <regex>
#include <semaphore>
#include <thread>

#include <nlohmann/json.hpp>

#include "data/content_tables.h"
#include "data/sdb_manager.h"
#include "data/user_info.h"

namespace kes {
namespace {

using json = nlohmann::json;

constexpr size_t kMaxBody = 1 << 20;
// Counted in code points, not bytes; SignIn allows for up to 4 bytes each.
constexpr int kMaxNameChars = 20;
// Both limits are in bytes.
constexpr size_t kMinPassword = 8, kMaxPassword = 128;
constexpr int kMaxKeysPerAccount = 32;
constexpr int kBoardSize = 50;
// The index is the language number, and it also picks the entry in maxScore and in the stage data,
// so the order must match theirs.
const char* kLanguages[3] = {"ko", "en", "ja"};

std::string BoardId(int lan) { return std::string("kestrova.weekly.") + kLanguages[lan]; }
// The reverse of BoardId; -1 for an id that is not one of the three boards.
int BoardLanguage(const std::string& id) {
  for (int i = 0; i < 3; ++i)
    if (id == BoardId(i)) return i;
  return -1;
}

std::string Hex(const unsigned char* p, size_t n) {
  // sodium_bin2hex writes two digits a byte and a closing zero, which is then taken off: 16 bytes
  // need 33 characters and give 32.
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  randombytes_buf(b.data(), b.size());
  return Hex(b.data(), b.size());
}

// An unkeyed 32-byte BLAKE2b hash, as 64 hex digits. The store is given this and not the verifier
// itself.
std::string HashVerifier(const std::string& verifier) {
  unsigned char h[32];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), nullptr, 0);
  return Hex(h, sizeof h);
}

// Decodes UTF-8 strictly; false on any malformed, overlong or surrogate sequence.
bool DecodeUtf8(const std::string& s, std::vector<char32_t>& out) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the first byte give the length: 0xE3 >> 4 is 14, so 3 bytes. A continuation
    // byte in first place, such as 0x80, matches none and gives 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!len || i + len > s.size()) return false;
    // Keeps the payload bits of the first byte; each further byte adds six. 0xC3 0xA9 gives 3 << 6
    // | 0x29 = 0xE9.
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest code point that needs each length. 0xC0 0xAF decodes to 0x2F, which is below
    // 0x80 and fits in one byte, so it is refused.
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(cp);
    i += static_cast<size_t>(len);
  }
  return true;
}

// Empty, too long, or holding anything that does not print (controls, line and paragraph separators, format
// marks) or blank ends: refused, with why.
std::string NameProblem(const std::string& name) {
  std::vector<char32_t> cps;
  if (!DecodeUtf8(name, cps)) return "the name is not valid UTF-8";
  if (cps.empty()) return "the name is empty";
  // Twenty Hangul syllables of three bytes each pass, though they take 60 bytes.
  if (static_cast<int>(cps.size()) > kMaxNameChars)
    return "the name is longer than " + std::to_string(kMaxNameChars) + " characters";
  for (char32_t c : cps) {
    bool bad = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
               (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
               (c >= 0xFFF0 && c <= 0xFFFF) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
    if (bad) return "the name holds a character that does not print";
  }
  // The plain, no-break and ideographic spaces. They are refused at the ends and allowed inside a
  // name.
  auto blank = [](char32_t c) { return c == ' ' || c == 0xA0 || c == 0x3000; };
  if (blank(cps.front()) || blank(cps.back())) return "the name starts or ends with a space";
  return "";
}

// Names are unique regardless of Latin letter case.
std::string NameKey(const std::string& name) {
  std::string k = name;
  // Bytes of longer UTF-8 sequences are 0x80 or above and stay as they are, so accented capitals
  // and small letters remain different names.
  for (char& c : k)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return k;
}

bool ValidKey(const std::string& key) {
  if (key.empty() || key.size() > 64) return false;
  // The cast matters: std::isalnum is undefined for a negative char, which a byte above 0x7F may
  // be.
  for (char c : key)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}

void Reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // dump throws on a string that is not valid UTF-8, and the guard around the handlers then
  // answers 500.
  res.set_content(body.dump(), "application/json");
}
void Fail(httplib::Response& res, int status, const std::string& why) { Reply(res, status, json{{"error", why}}); }

// The body as a JSON object; false (and the answer set) otherwise.
bool ParseBody(const httplib::Request& req, httplib::Response& res, json& out) {
  // The false turns exceptions off, so bad JSON comes back as a discarded value.
  out = json::parse(req.body, nullptr, false);
  if (out.is_discarded()) {
    Fail(res, 400, "the body is not JSON");
    return false;
  }
  if (!out.is_object()) {
    Fail(res, 400, "the body is not a JSON object");
    return false;
  }
  return true;
}

// Nothing is converted: a missing field or one of another type gives false and leaves out as it
// was.
bool StringField(const json& j, const char* name, std::string& out) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}
bool IntField(const json& j, const char* name, int64_t& out) {
  auto it = j.find(name);
  // 5 passes and 5.0 does not, since JSON numbers with a fraction are read as floating point.
  if (it == j.end() || !it->is_number_integer()) return false;
  out = it->get<int64_t>();
  return true;
}

}  // namespace

// An ISO week belongs to the year its Thursday falls in, so the Thursday is found first and both
// numbers come from it. Weeks turn over on Monday at 00:00 UTC.
std::string IsoWeek(int64_t unixSeconds) {
  using namespace std::chrono;
  sys_days d = floor<days>(sys_seconds{seconds{unixSeconds}});
  unsigned iso = weekday{d}.iso_encoding();  // Monday 1 .. Sunday 7
  // On a Friday, iso is 5 and this steps back one day. If that Friday is 1 January after a leap
  // year, the Thursday is day 365 counted from 0, and 365 / 7 + 1 = 53, so it still belongs to
  // week 53 of the old year.
  sys_days thursday = d + days{4 - static_cast<int>(iso)};
  year_month_day ymd{thursday};
  sys_days jan1 = sys_days{ymd.year() / January / 1};
  int week = static_cast<int>((thursday - jan1).count() / 7 + 1);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-W%02d", static_cast<int>(ymd.year()), week);
  return buf;
}

// Levels per language, summed over the stages; zeros when the stage table is not there. The
// constructor uses these as the highest score for a language whose limit is not set.
std::array<int64_t, 3> ShippedLevelCounts() {
  std::array<int64_t, 3> out{0, 0, 0};
  auto* data = SdbManager::GetSdbOrNull<StageData>();
  if (!data) return out;
  for (size_t lan = 0; lan < 3 && lan < data->_allStageData.size(); ++lan)
    for (auto& [stage, levels] : data->_allStageData[lan]) out[lan] += static_cast<int64_t>(levels.list.size());
  return out;
}

struct Server::Impl {
  ServerOptions opt;
  // Borrowed from the Server, whose destructor ends the HTTP side before the store goes.
  Store* store = nullptr;
  std::unique_ptr<httplib::Server> http;
  std::string dummyHash;  // verified against for unknown names, so they take as long as known ones
  // Argon2id takes 64 MiB a hash: at most one per core at a time bounds the memory.
  std::counting_semaphore<256> hashing{std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency(), 1, 256)};
  std::atomic<bool> stopping{false};
  // Stays -1 until binding creates the socket.
  int listenSocket = -1;

  int64_t Now() const {
    // A clock given in the options replaces the system's for expiry, throttling and weeks; long
    // polls measure their time with the steady clock instead.
    if (opt.now) return opt.now();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  std::string HashPassword(const std::string& pw) {
    char out[crypto_pwhash_STRBYTES];
    hashing.acquire();
    // The result holds the salt and the cost along with the hash, so checking needs just this
    // string, and hashes made at another cost still verify.
    int rc = crypto_pwhash_str(out, pw.data(), pw.size(), opt.pwOps, static_cast<size_t>(opt.pwMemBytes));
    hashing.release();
    // As a StoreError it reaches the client as 503, not 500.
    if (rc != 0) throw StoreError("out of memory while hashing");
    return out;
  }
  bool VerifyPassword(const std::string& hash, const std::string& pw) {
    // Checking costs as much memory as hashing, so it takes a slot from the same semaphore.
    hashing.acquire();
    bool ok = crypto_pwhash_str_verify(hash.c_str(), pw.data(), pw.size()) == 0;
    hashing.release();
    return ok;
  }

  // "<selector>.<verifier>": the selector finds the session, the verifier's hash is compared in constant time.
  std::string NewSession(int64_t account) {
    // These sizes make 32 and 64 hex digits, the lengths Authorise insists on.
    std::string selector = RandomHex(16), verifier = RandomHex(32);
    store->AddSession(selector, {account, HashVerifier(verifier), Now() + int64_t{opt.sessionDays} * 86400});
    return selector + "." + verifier;
  }

  // The account of the request's bearer token; 0 (and a 401 answer) when there is none or it is wrong or old.
  int64_t Authorise(const httplib::Request& req, httplib::Response& res, std::string* selectorOut = nullptr) {
    std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // Searching backwards from position 0 tests the start of the string alone.
    if (auth.rfind(prefix, 0) != 0) {
      Fail(res, 401, "sign in first");
      return 0;
    }
    std::string token = auth.substr(prefix.size());
    auto dot = token.find('.');
    // 32 digits, the dot and 64 digits make 97 characters. A token without a dot fails here too,
    // as npos is not 32.
    if (dot != 32 || token.size() != 32 + 1 + 64) {
      Fail(res, 401, "the session is not valid");
      return 0;
    }
    std::string selector = token.substr(0, dot), verifier = token.substr(dot + 1);
    auto session = store->FindSession(selector);
    std::string presented = HashVerifier(verifier);
    // sodium_memcmp reads the same number of bytes from both sides, so the lengths must be equal
    // first.
    if (!session || session->verifierHash.size() != presented.size() ||
        sodium_memcmp(session->verifierHash.data(), presented.data(), presented.size()) != 0) {
      Fail(res, 401, "the session is not valid");
      return 0;
    }
    // A session has ended from the very second it expires.
    if (session->expiresAt <= Now()) {
      store->DeleteSession(selector);
      Fail(res, 401, "the session has expired");
      return 0;
    }
    if (selectorOut) *selectorOut = selector;
    return session->accountId;
  }

  // Refused while the account or the address has failed too often; sets the answer.
  bool Throttled(const std::string& nameKey, const std::string& addr, httplib::Response& res) {
    // Failures are counted by name and by address under separate keys. When both limits are
    // reached, the longer wait applies.
    int64_t now = Now();
    auto [acc, accLeft] = store->Failures("acct:" + nameKey, now);
    auto [adr, adrLeft] = store->Failures("addr:" + addr, now);
    int wait = 0;
    if (acc >= opt.failLimitAccount) wait = std::max(wait, accLeft);
    if (adr >= opt.failLimitAddress) wait = std::max(wait, adrLeft);
    // A count over the limit whose window has just run out has 0 seconds left and lets the request
    // through.
    if (wait <= 0) return false;
    res.set_header("Retry-After", std::to_string(wait));
    Fail(res, 429, "too many failed sign-ins; try again in " + std::to_string(wait) + " s");
    return true;
  }

  void CreateAccount(const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!ParseBody(req, res, body)) return;
    std::string name, password;
    if (!StringField(body, "name", name) || !StringField(body, "password", password))
      return Fail(res, 400, "name and password are wanted as strings");
    if (auto why = NameProblem(name); !why.empty()) return Fail(res, 400, why);
    if (password.size() < kMinPassword || password.size() > kMaxPassword)
      return Fail(res, 400,
                  "the password must be " + std::to_string(kMinPassword) + " to " + std::to_string(kMaxPassword) +
                      " bytes long");
    std::string key = NameKey(name);
    // Spares the costly hash for a name known to be taken. Two requests can both get past this, so
    // the store decides again below and its empty answer is a 409 too.
    if (store->FindAccount(key)) return Fail(res, 409, "that name is taken");
    auto id = store->CreateAccount(name, key, HashPassword(password));
    if (!id) return Fail(res, 409, "that name is taken");
    Reply(res, 201, json{{"name", name}, {"token", NewSession(*id)}});
  }

  void SignIn(const httplib::Request& req, httplib::Response& res) {
    json body;
    if (!ParseBody(req, res, body)) return;
    std::string name, password;
    if (!StringField(body, "name", name) || !StringField(body, "password", password))
      return Fail(res, 400, "name and password are wanted as strings");
    // No account name exceeds 20 code points of 4 bytes, 80 bytes, so a longer one is refused
    // without hashing, with the same answer as a wrong password.
    if (name.size() > 4 * kMaxNameChars || password.size() > kMaxPassword)
      return Fail(res, 401, "wrong name or password");
    std::string key = NameKey(name);
    if (Throttled(key, req.remote_addr, res)) return;
    auto account = store->FindAccount(key);
    // The check stands before "&& account" so it runs for unknown names as well, against
    // dummyHash; the other way round they would be answered sooner.
    bool ok = VerifyPassword(account ? account->passwordHash : dummyHash, password) && account;
    if (!ok) {
      int64_t now = Now();
      // Unknown names are counted like known ones, so throttling does not tell them apart.
      store->AddFailure("acct:" + key, opt.failWindowSec, now);
      store->AddFailure("addr:" + req.remote_addr, opt.failWindowSec, now);
      return Fail(res, 401, "wrong name or password");
    }
    // The address keeps its count until its window ends.
    store->ClearFailures("acct:" + key);
    Reply(res, 200, json{{"name", account->name}, {"token", NewSession(account->id)}});
  }

  void SignOut(const httplib::Request& req, httplib::Response& res) {
    std::string selector;
    if (!Authorise(req, res, &selector)) return;
    store->DeleteSession(selector);
    Reply(res, 200, json::object());
  }

  void Me(const httplib::Request& req, httplib::Response& res) {
    int64_t account = Authorise(req, res);
    if (!account) return;
    Reply(res, 200, json{{"name", store->AccountName(account).value_or("")}});
  }

  void Leaderboards(const httplib::Request&, httplib::Response& res) {
    json list = json::array();
    for (int i = 0; i < 3; ++i) list.push_back({{"id", BoardId(i)}, {"language", kLanguages[i]}});
    Reply(res, 200, json{{"leaderboards", list}});
  }

  void ReportScore(const httplib::Request& req, httplib::Response& res) {
    int64_t account = Authorise(req, res);
    if (!account) return;
    // The first group of the route's pattern, the path segment that holds the board id.
    std::string board = req.matches[1];
    int lan = BoardLanguage(board);
    if (lan < 0) return Fail(res, 404, "no such leaderboard");
    json body;
    if (!ParseBody(req, res, body)) return;
    int64_t score = 0;
    if (!IntField(body, "score", score)) return Fail(res, 400, "score is wanted as a whole number");
    if (score < 0 || score > opt.maxScore[static_cast<size_t>(lan)])
      return Fail(res, 422, "the score must be 0 to " + std::to_string(opt.maxScore[static_cast<size_t>(lan)]));
    // Taken once, so the score and the rank refer to the same week even if it turns over in
    // between.
    std::string week = IsoWeek(Now());
    store->ReportScore(board, week, account, score);
    auto me = store->Rank(board, week, account);
    // The best may be higher than the score just sent, as the store keeps the week's highest: 90
    // after 120 answers 120.
    Reply(res, 200, json{{"week", week}, {"best", me ? me->score : score}, {"rank", me ? me->rank : 0}});
  }

  void Board(const httplib::Request& req, httplib::Response& res) {
    std::string board = req.matches[1];
    if (BoardLanguage(board) < 0) return Fail(res, 404, "no such leaderboard");
    std::string week = req.has_param("week") ? req.get_param_value("week") : IsoWeek(Now());
    static const std::regex kWeek("[0-9]{4}-W[0-9]{2}");
    // This checks the form alone; a week without scores gives an empty list, not a 404.
    if (!std::regex_match(week, kWeek)) return Fail(res, 400, "week is wanted as YYYY-Www");
    // The own rank needs a session; the board itself is public.
    int64_t account = 0;
    // A bad or expired token gets its 401 here, even though the board could be read without one.
    if (req.has_header("Authorization")) {
      account = Authorise(req, res);
      if (!account) return;
    }
    json entries = json::array();
    for (auto& e : store->Top(board, week, kBoardSize))
      entries.push_back({{"name", e.name}, {"score", e.score}, {"rank", e.rank}});
    // Stays null without a session, or when the account has no score that week.
    json me = nullptr;
    if (account)
      if (auto r = store->Rank(board, week, account)) me = {{"name", r->name}, {"score", r->score}, {"rank", r->rank}};
    Reply(res, 200, json{{"id", board}, {"week", week}, {"entries", entries}, {"me", me}});
  }

  void Versions(const httplib::Request& req, httplib::Response& res) {
    int64_t account = Authorise(req, res);
    if (!account) return;
    json keys = json::object();
    for (auto& [k, v] : store->Versions(account)) keys[k] = v;
    Reply(res, 200, json{{"seq", store->Seq(account)}, {"keys", keys}});
  }

  void GetKey(const httplib::Request& req, httplib::Response& res) {
    int64_t account = Authorise(req, res);
    if (!account) return;
    std::string key = req.matches[1];
    if (!ValidKey(key)) return Fail(res, 400, "keys are 1 to 64 letters, digits, '.', '_' or '-'");
    auto v = store->Get(account, key);
    if (!v) return Fail(res, 404, "no value under that key");
    Reply(res, 200, json{{"value", v->value}, {"version", v->version}});
  }

  void PutKey(const httplib::Request& req, httplib::Response& res) {
    int64_t account = Authorise(req, res);
    if (!account) return;
    std::string key = req.matches[1];
    if (!ValidKey(key)) return Fail(res, 400, "keys are 1 to 64 letters, digits, '.', '_' or '-'");
    json body;
    if (!ParseBody(req, res, body)) return;
    std::string value;
    int64_t version = 0;
    // The version is what the client believes is stored; Put refuses the write if that has
    // changed.
    if (!StringField(body, "value", value) || !IntField(body, "version", version) || version < 0)
      return Fail(res, 400, "value (a string) and version (the one last read, 0 for a new key) are wanted");
    if (key == "UserInfo") {
      // What the game itself cannot read back is never kept for it.
      UserInfo parsed;
      std::vector<std::string> problems;
      // A reported problem refuses the value even when parsing itself succeeds.
      if (!UserInfo::TryParse(value, parsed, &problems) || !problems.empty())
        return Fail(res, 422, "the value is not a player record the game can read");
    }
    // A new key has to be sent with version 0, so other writes cannot raise the number of keys and
    // skip this read. Version 0 for a key that exists passes here and is refused by Put.
    if (version == 0) {
      auto versions = store->Versions(account);
      if (!versions.count(key) && static_cast<int>(versions.size()) >= kMaxKeysPerAccount)
        return Fail(res, 422, "an account keeps at most " + std::to_string(kMaxKeysPerAccount) + " keys");
    }
    auto r = store->Put(account, key, value, version);
    // The 409 carries the stored version, so the client can tell it is behind and read the newer
    // value.
    if (!r.ok) return Reply(res, 409, json{{"error", "a newer value is stored"}, {"version", r.version}});
    Reply(res, 200, json{{"version", r.version}});
  }

  // A long poll: it answers at once if the counter is already past since, and otherwise waits up
  // to pollSeconds. The seq it returns is the since for the next call; a poll that ran out has no
  // keys.
  void Changes(const httplib::Request& req, httplib::Response& res) {
    int64_t account = Authorise(req, res);
    if (!account) return;
    int64_t since = 0;
    try {
      since = req.has_param("since") ? std::stoll(req.get_param_value("since")) : 0;
    } catch (...) {
      return Fail(res, 400, "since is wanted as a whole number");
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(opt.pollSeconds);
    int64_t seq = 0;
    // In slices, so a stopping server lets its pollers go at once.
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      // At most 500 ms each, so a 2 s poll makes about four waits. Time already past becomes 0,
      // which leaves one last read of the counter.
      seq = store->WaitForChange(account, since, static_cast<int>(std::clamp<long long>(left.count(), 0, 500)));
      if (seq > since || stopping || left.count() <= 0) break;
    }
    json keys = json::object();
    // Read after seq, so a write in between may already show; its version is above seq, and the
    // next poll reports it again rather than missing it.
    if (seq > since)
      for (auto& [k, v] : store->Versions(account))
        if (v > since) keys[k] = v;
    Reply(res, 200, json{{"seq", seq}, {"keys", keys}});
  }
};

Server::Server(ServerOptions options, std::unique_ptr<Store> store)
    : _impl(std::make_unique<Impl>()), _store(std::move(store)) {
  // Has to run before any other libsodium call. It returns 1 when already started, so just a
  // negative result is a failure.
  if (sodium_init() < 0) throw StoreError("libsodium cannot start");
  auto& o = _impl->opt;
  o = std::move(options);
  // Zero means not set, here and for the memory.
  if (!o.pwOps) o.pwOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
  if (!o.pwMemBytes) o.pwMemBytes = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  // A negative limit means not set; the stage table is read only when at least one is.
  if (o.maxScore[0] < 0 || o.maxScore[1] < 0 || o.maxScore[2] < 0) {
    auto counts = ShippedLevelCounts();
    for (size_t i = 0; i < 3; ++i)
      if (o.maxScore[i] < 0) o.maxScore[i] = counts[i];
  }
  _impl->store = _store.get();
  // Comes after the cost is settled, so checking against it takes as long as checking a real
  // password. Nobody is told the random password behind it.
  _impl->dummyHash = _impl->HashPassword(RandomHex(16));

  if (!o.certFile.empty() && !o.keyFile.empty())
    _impl->http = std::make_unique<httplib::SSLServer>(o.certFile.c_str(), o.keyFile.c_str());
  else _impl->http = std::make_unique<httplib::Server>();
  auto& http = *_impl->http;
  // The lambdas below keep this plain pointer; they live in the HTTP server, which Impl itself
  // owns.
  Impl* impl = _impl.get();
  // A long poll or an open connection holds a thread, so even a low setting gets 4.
  int threads = std::max(4, o.threads);
  http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  http.set_payload_max_length(kMaxBody);
  http.set_read_timeout(10, 0);
  http.set_write_timeout(10, 0);
  // An idle connection is closed after 30 seconds, which gives its thread back.
  http.set_keep_alive_timeout(30);
  http.set_keep_alive_max_count(10000);
  http.set_tcp_nodelay(true);  // answers go out whole at once, not after a delayed acknowledgement
  // The listening socket is kept so Bind can give it a real backlog: the library's own is 5 connections,
  // and a burst of players connecting at once would wait for SYN retries.
  http.set_socket_options([impl](int sock) {
    // Setting a callback replaces the library's default one, so its options are applied by hand.
    httplib::default_socket_options(sock);
    impl->listenSocket = sock;
  });

  // Each handler runs under one guard: a store that fails answers 503, never a half-done success.
  auto guard = [impl](void (Impl::*fn)(const httplib::Request&, httplib::Response&)) {
    return [impl, fn](const httplib::Request& req, httplib::Response& res) {
      try {
        (impl->*fn)(req, res);
      } catch (const StoreError& e) {
        std::cerr << "[server] store: " << e.what() << std::endl;
        // The client gets a general text; the reason goes to the log.
        Fail(res, 503, "the store is not available");
      } catch (const std::exception& e) {
        std::cerr << "[server] " << req.method << " " << req.path << ": " << e.what() << std::endl;
        Fail(res, 500, "internal error");
      }
    };
  };
  http.Post("/v1/accounts", guard(&Impl::CreateAccount));
  http.Post("/v1/session", guard(&Impl::SignIn));
  http.Delete("/v1/session", guard(&Impl::SignOut));
  http.Get("/v1/session", guard(&Impl::Me));
  http.Get("/v1/leaderboards", guard(&Impl::Leaderboards));
  // [^/]+ takes one path segment, so the board route below does not match an address ending in
  // /scores.
  http.Post(R"(/v1/leaderboards/([^/]+)/scores)", guard(&Impl::ReportScore));
  http.Get(R"(/v1/leaderboards/([^/]+))", guard(&Impl::Board));
  http.Get("/v1/cloud", guard(&Impl::Versions));
  http.Get("/v1/changes", guard(&Impl::Changes));
  http.Get(R"(/v1/cloud/([^/]+))", guard(&Impl::GetKey));
  http.Put(R"(/v1/cloud/([^/]+))", guard(&Impl::PutKey));
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // The library also calls this for errors the handlers answered, whose text must stay; it fills
    // in those the library raised itself.
    if (!res.body.empty()) return;
    const char* why = res.status == 413   ? "the body is larger than 1 MB"
                      : res.status == 404 ? "no such address"
                                          : "the request cannot be served";
    Fail(res, res.status, why);
  });
  if (!o.quiet) {
    // Method, path (never the query or headers: no token, no password), status and time.
    http.set_logger([](const httplib::Request& req, const httplib::Response& res) {
      std::cerr << "[server] " << req.remote_addr << " " << req.method << " " << req.path << " " << res.status
                << std::endl;
    });
  }
}

Server::~Server() {
  // Stopping first lets long polls end. The HTTP server then goes while the store its handlers use
  // still exists.
  Stop();
  _impl->http.reset();
}

int Server::Bind(const std::string& host, int port) {
  // Port 0 returns the port the system chose; either way -1 means it could not bind.
  int bound = port == 0 ? _impl->http->bind_to_any_port(host.c_str())
                        : (_impl->http->bind_to_port(host.c_str(), port) ? port : -1);
  // The library has already called listen; a second call on the same socket just sets a longer
  // queue.
  if (bound > 0 && _impl->listenSocket >= 0) ::listen(_impl->listenSocket, SOMAXCONN);
  return bound;
}

void Server::Run() { _impl->http->listen_after_bind(); }

void Server::Stop() {
  // Raised before the HTTP server stops, so a waiting poll sees it after its current slice, 500 ms
  // at most.
  _impl->stopping = true;
  if (_impl->http) _impl->http->stop();
}

bool Server::Https() const { return !_impl->opt.certFile.empty(); }

}  // namespace kes

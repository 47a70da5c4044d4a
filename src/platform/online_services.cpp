/*
 * Talks to the game server over HTTP with JSON: sign-in, weekly leaderboards and a versioned
 * key-value store. Public methods send requests through the shared Impl, and Pump then runs the
 * answers, the queued events and the retries. Configure has to accept an address before a request
 * can go out, and signing in resets the cloud state before a synchronisation fills it. A
 * synchronisation lists versions, reads the newer values, reports them and then keeps one long
 * poll open for later changes. Raising a generation counter on shutdown or sign-out makes answers
 * to earlier requests fall away.
 */
#include "platform/online_services.h"

#include <chrono>
#include <deque>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/net/web_request.h"
#include "engine/prefs/preferences.h"

using json = nlohmann::json;

namespace {
const char* kTokenKey = "GameServiceToken";
const char* kSessionKey = "GameServiceSession";   // {"url", "name"} of the stored token
const char* kVersionsKey = "CloudStoreVersions";  // {"url", "name", "versions": {key: version}}
// Wait before a failed change poll or cloud write is tried again, measured with Now().
constexpr double kRetrySeconds = 5;

// Seconds on the steady clock, so setting the system time neither stretches nor cuts a retry wait.
// Only differences between two calls mean anything.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of UTF-8
// names stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Percent-encodes a path segment.
std::string Segment(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: a byte above 127 as a negative char would be invalid for isalnum
  // and would index outside the hex table. A slash (0x2F) becomes %2F, so a key "a/b" stays one
  // path segment, "a%2Fb".
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}
}  // namespace

const char* GameAuthStatusName(GameAuthStatus s) { return s == GameAuthStatus::SignedIn ? "SignedIn" : "SignedOut"; }

bool IsAllowedServiceUrl(const std::string& url) {
  std::string u = Lower(url);
  bool https = u.rfind("https://", 0) == 0;
  bool http = u.rfind("http://", 0) == 0;
  if (!https && !http) return false;
  std::string rest = u.substr(https ? 8 : 7);
  // The authority ends at the first slash, question mark or hash, or runs to the end when there is
  // none; an address with nothing there is refused.
  std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string::npos) return false;  // no user info in addresses
  if (https) return true;
  std::string host;
  // A bracketed IPv6 host holds colons itself, so it is cut at the closing bracket: "[::1]:8080"
  // gives "[::1]". Other hosts are cut at the first colon, which drops the port.
  if (authority[0] == '[') {
    auto end = authority.find(']');
    if (end == std::string::npos) return false;
    host = authority.substr(0, end + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8, written as four decimal parts.
  int parts[4], used = 0;
  char tail = 0;
  // %n stores how many characters the four numbers and their dots took. It is not counted in the
  // return value, so 4 is a full match and 5 means that something follows.
  if (std::sscanf(host.c_str(), "%d.%d.%d.%d%n%c", &parts[0], &parts[1], &parts[2], &parts[3], &used, &tail) < 4)
    return false;
  if (static_cast<size_t>(used) != host.size()) return false;
  for (int p : parts)
    if (p < 0 || p > 255) return false;
  return parts[0] == 127;
}

// State behind the public class. Callbacks capture a pointer or reference to it, so it has to stay
// at one address for as long as requests or queued events exist.
struct OnlineServices::Impl {
  std::string url;
  // Borrowed, not owned: it must outlive its use here. When null, the session and the seen
  // versions last only for this run.
  eng::Preferences* prefs = nullptr;
  std::unique_ptr<eng::WebClient> web;   // every request but the change poll
  std::unique_ptr<eng::WebClient> poll;  // the change poll only: it waits up to 25 s
  OnlineScreens screens;
  // Handlers survive Shutdown and a new Configure; ClearHandlers removes them.
  std::vector<std::function<void(GameAuthStatus, const std::string&)>> authHandlers;
  std::vector<std::function<void(bool)>> userHandlers;
  std::vector<std::function<void(const std::vector<std::string>*, int)>> dataHandlers;
  std::deque<std::function<void()>> due;  // events for the next Pump
  unsigned generation = 0;                // bumped by Configure: late answers of an old set-up are dropped

  // Session
  std::string token, name;
  bool signedIn = false;
  // True from the start of an attempt until it succeeds, fails or is cancelled, including the time
  // the sign-in screen is open.
  bool signingIn = false;
  // Synchronize was called during a sign-in; the outcome of that sign-in either starts the
  // synchronisation or reports the store as unavailable.
  bool syncWanted = false;

  // Cloud
  struct Entry {
    std::string value;
    long long version = 0;
    bool have = false;
  };
  std::map<std::string, Entry> cache;
  std::map<std::string, long long> known;  // the versions this device has seen, kept across runs
  // At most one request per key is under way, and at most one value waits behind it. If B and then
  // C are set while A is being sent, C replaces B and B is never sent.
  struct Write {
    bool inFlight = false;
    std::optional<std::string> pending;
  };
  std::map<std::string, Write> writes;
  bool synced = false;
  bool polling = false;
  // Position in the server's change sequence from which the next poll asks.
  long long seq = 0;
  // Times on the Now() clock; 0 means that no retry is due.
  double pollRetryAt = 0, writeRetryAt = 0;

  bool Active() const { return web != nullptr; }

  eng::WebHeaders Headers() const {
    eng::WebHeaders h{{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    if (!token.empty()) h.emplace_back("Authorization", "Bearer " + token);
    return h;
  }

  using Done = std::function<void(long status, const json& body, const std::string& error)>;
  // Sends a request and hands its answer to `done`. An empty `error` means success; a body that is
  // not JSON arrives as null, so callers check the shape themselves. `done` is not called when no
  // server is configured or when the generation has changed since sending, so nothing may depend
  // on it for clean-up in those cases.
  void Call(const std::string& method, const std::string& path, const std::string& body, Done done,
            bool isPoll = false) {
    if (!Active()) return;
    unsigned gen = generation;
    auto& client = isPoll ? *poll : *web;
    client.Send(method, url + path, Headers(), body, [this, gen, done](const eng::WebResult& r) {
      if (gen != generation) return;
      // Parsing without exceptions, since an error page or an empty body need not be JSON.
      json j = json::parse(r.body, nullptr, false);
      std::string error;
      if (!r.ok) {
        // The server's own error text is preferred to the transport's, and "no answer" stands in
        // when neither gives one.
        if (j.is_object() && j.contains("error") && j["error"].is_string()) error = j["error"].get<std::string>();
        else error = r.error.empty() ? "no answer" : r.error;
      }
      done(r.status, j.is_discarded() ? json() : j, error);
    });
  }

  void Emit(GameAuthStatus s, const std::string& error) {
    // Iterates over a copy, because a handler may add or clear handlers while it runs, which would
    // invalidate the loop over the member. The other two emitters do the same.
    auto handlers = authHandlers;
    for (auto& h : handlers) h(s, error);
  }
  void EmitUser(bool available) {
    auto handlers = userHandlers;
    for (auto& h : handlers) h(available);
  }
  void EmitData(const std::vector<std::string>* keys, int reason) {
    auto handlers = dataHandlers;
    for (auto& h : handlers) h(keys, reason);
  }

  // Name stored with the token, or empty when there is no record, it is unreadable, or it was made
  // for another address. Configure relies on the empty result to discard a foreign token.
  std::string StoredSessionOwner() const {
    if (!prefs) return "";
    json s = json::parse(prefs->GetString(kSessionKey), nullptr, false);
    if (!s.is_object() || s.value("url", "") != url) return "";
    return s.value("name", "");
  }
  // Token and owner record are written together, because the token is only taken up again when the
  // record matches the address. `t` may be the member `token` itself, as when a stored session is
  // confirmed.
  void KeepSession(const std::string& t, const std::string& n) {
    token = t;
    name = n;
    if (!prefs) return;
    prefs->SetString(kTokenKey, t);
    prefs->SetString(kSessionKey, json{{"url", url}, {"name", n}}.dump());
  }
  // Leaves the stored versions in place, so the same player signing in again is told only of what
  // changed since.
  void DropSession() {
    token.clear();
    signedIn = false;
    if (!prefs) return;
    prefs->DeleteKey(kTokenKey);
    prefs->DeleteKey(kSessionKey);
  }

  void LoadKnown() {
    known.clear();
    if (!prefs) return;
    json k = json::parse(prefs->GetString(kVersionsKey), nullptr, false);
    // Versions count only for the same address and player, the name compared without regard to
    // case. For anybody else the map stays empty, so everything in the store counts as new. `name`
    // must be set before this call.
    if (!k.is_object() || k.value("url", "") != url || Lower(k.value("name", "")) != Lower(name)) return;
    if (auto it = k.find("versions"); it != k.end() && it->is_object())
      for (auto& [key, v] : it->items())
        if (v.is_number_integer()) known[key] = v.get<long long>();
  }
  void SaveKnown() {
    if (!prefs) return;
    json v = json::object();
    for (auto& [k, ver] : known) v[k] = ver;
    // There is one record in all: saving for one player replaces what was kept for another.
    prefs->SetString(kVersionsKey, json{{"url", url}, {"name", name}, {"versions", v}}.dump());
  }

  // The state is complete before the event goes out, so a handler already sees the player as
  // signed in and can use the store. The cache and queued writes are emptied first because they
  // may belong to another player.
  void SignedInAs(const std::string& n) {
    name = n;
    signedIn = true;
    signingIn = false;
    cache.clear();
    writes.clear();
    synced = false;
    LoadKnown();
    eng::Log("[online] signed in as " + n);
    Emit(GameAuthStatus::SignedIn, "");
    if (syncWanted) {
      syncWanted = false;
      Sync();
    }
  }
  void SignInFailed(const std::string& error) {
    // Cleared before the event, so a handler can start a new attempt at once; Authenticate ignores
    // calls while it is set.
    signingIn = false;
    Emit(GameAuthStatus::SignedOut, error);
    if (syncWanted) {
      syncWanted = false;
      EmitUser(false);
    }
  }

  // ---- cloud ----
  void Sync() {
    Call("GET", "/v1/cloud", "", [this](long status, const json& body, const std::string& error) {
      if (!error.empty() || !body.is_object() || !body.contains("keys") || !body["keys"].is_object()) {
        eng::Log("[online] cloud synchronisation failed: " + (error.empty() ? "unexpected answer" : error));
        if (status == 401) SessionLost();
        EmitUser(false);
        return;
      }
      seq = body.value("seq", 0LL);
      std::vector<std::string> changed;
      for (auto& [key, v] : body["keys"].items()) {
        if (!v.is_number_integer()) continue;
        long long ver = v.get<long long>();
        // Recorded even for keys that are not read, so that a later write names the right version.
        // max keeps a write answered in the meantime from being set back.
        cache[key].version = std::max(cache[key].version, ver);
        // A key never seen gets version 0 here, so any positive version counts as a change.
        if (ver > known[key]) changed.push_back(key);
      }
      Fetch(changed, [this](std::vector<std::string> keys) {
        synced = true;
        EmitUser(true);
        // A null pointer means that nothing changed. Otherwise the list lives only for the
        // duration of the call, and handlers must copy what they keep.
        EmitData(keys.empty() ? nullptr : &keys, kInitialSync);
        StartPoll();
      });
    });
  }

  // Reads the keys' values into the cache; `done` gets those that are newer than this device has seen.
  void Fetch(const std::vector<std::string>& keys, std::function<void(std::vector<std::string>)> done) {
    if (keys.empty()) {
      done({});
      return;
    }
    // The answers arrive one by one, so the countdown and the result list are shared between the
    // callbacks and live until the last has run.
    auto left = std::make_shared<size_t>(keys.size());
    auto fresh = std::make_shared<std::vector<std::string>>();
    for (auto& key : keys) {
      Call(
          "GET", "/v1/cloud/" + Segment(key), "",
          [this, key, left, fresh, done](long, const json& body, const std::string& error) {
            if (error.empty() && body.is_object() && body["value"].is_string() && body["version"].is_number_integer()) {
              long long ver = body["version"].get<long long>();
              // Our own write answered in between: nothing new for this device.
              if (ver > known[key]) {
                cache[key] = {body["value"].get<std::string>(), ver, true};
                known[key] = ver;
                fresh->push_back(key);
              }
            } else {
              eng::Log("[online] cloud read of " + key + " failed: " + error);
            }
            // Counted after failures too, or one failed read would hold back the rest: of three
            // keys with one failing, `done` gets at most two. The failed key's known version stays
            // as it was, so it still compares as newer when listed again.
            if (--*left == 0) {
              SaveKnown();
              done(*fresh);
            }
          });
    }
  }

  void StartPoll() {
    // Keeps a single poll open, however often Synchronize is called, and ends the chain once the
    // player is signed out.
    if (polling || !signedIn) return;
    polling = true;
    Call(
        "GET", "/v1/changes?since=" + std::to_string(seq), "",
        [this](long status, const json& body, const std::string& error) {
          polling = false;
          if (!error.empty() || !body.is_object()) {
            if (status == 401) return SessionLost();
            pollRetryAt = Now() + kRetrySeconds;
            return;
          }
          // Moves forward only. A poll that ends without changes leaves the list empty, reports
          // nothing and simply leads to the next poll.
          seq = std::max(seq, body.value("seq", 0LL));
          std::vector<std::string> changed;
          if (body.contains("keys") && body["keys"].is_object())
            for (auto& [key, v] : body["keys"].items())
              if (v.is_number_integer() && v.get<long long>() > known[key]) changed.push_back(key);
          // These reads go through the other client and do not wait for the poll that starts right
          // after them.
          Fetch(changed, [this](std::vector<std::string> keys) {
            if (!keys.empty()) EmitData(&keys, kServerChange);
          });
          StartPoll();
        },
        true);
  }

  // Sends the waiting value of a key, if there is one and no request for the key is under way.
  // SetString, a finished write and the retry in Pump all come through here, so calling it too
  // often does no harm.
  void Write(const std::string& key) {
    auto& w = writes[key];
    if (w.inFlight || !w.pending || !signedIn) return;
    std::string value = *w.pending;
    w.pending.reset();
    w.inFlight = true;
    // The version this write is based on, 0 for a key not seen before. The server answers 409 when
    // a newer copy is stored.
    long long expected = cache[key].version;
    Call("PUT", "/v1/cloud/" + Segment(key), json{{"value", value}, {"version", expected}}.dump(),
         [this, key, value](long status, const json& body, const std::string& error) {
           auto& entry = writes[key];
           entry.inFlight = false;
           if (error.empty() && body.is_object() && body["version"].is_number_integer()) {
             long long ver = body["version"].get<long long>();
             cache[key] = {value, ver, true};
             known[key] = std::max(known[key], ver);
             SaveKnown();
             // Sends the value that was set while this one was under way; without one it returns
             // at once.
             Write(key);
             return;
           }
           if (status == 409) {
             // Another device wrote first: this copy is not forced over it. The newer one is read and reported
             // as a change; later writes name its version.
             entry.pending.reset();
             eng::Log("[online] cloud write of " + key + " refused: a newer copy is stored");
             Fetch({key}, [this](std::vector<std::string> keys) {
               if (!keys.empty()) EmitData(&keys, kServerChange);
             });
             return;
           }
           if (status == 401) return SessionLost();
           eng::Log("[online] cloud write of " + key + " failed: " + error);
           // Only an unanswered request or a server failure is repeated. Other refusals are logged
           // and the value is not queued again.
           if (status == 0 || status >= 500) {
             // Not reached: the same value goes again unless a newer one came.
             if (!entry.pending) entry.pending = value;
             writeRetryAt = Now() + kRetrySeconds;
           }
         });
  }

  void SessionLost() {
    // Several requests can be answered with 401 for the same session; only the first one reports
    // the loss.
    if (!signedIn) return;
    eng::Log("[online] the session is no longer valid");
    DropSession();
    synced = false;
    Emit(GameAuthStatus::SignedOut, "the session is no longer valid");
    EmitUser(false);
  }
};

OnlineServices::OnlineServices() : _impl(std::make_unique<Impl>()) {}

OnlineServices& OnlineServices::Get() {
  static OnlineServices s;
  return s;
}

bool OnlineServices::Configure(const std::string& url, eng::Preferences* prefs) {
  // Runs even when the new address is then refused, so a failed call leaves the kit offline and
  // not on the old server.
  Shutdown();
  auto& m = *_impl;
  m.prefs = prefs;
  std::string u = url;
  while (!u.empty() && u.back() == '/') u.pop_back();
  if (u.empty()) return true;
  if (!IsAllowedServiceUrl(u)) {
    eng::LogError("[online] refused service address " + u +
                  ": plain http only to this machine (127.0.0.1, "
                  "localhost, [::1]); https elsewhere");
    return false;
  }
  // Must be set before the stored session is looked up below, which compares its address with this
  // one.
  m.url = u;
  eng::WebClient::Options o;
  o.connectTimeoutSec = 5;
  o.timeoutSec = 20;
  o.maxBytes = 2 * 1024 * 1024;
  o.followRedirects = false;  // the token must not follow a redirect anywhere
  m.web = std::make_unique<eng::WebClient>(o);
  o.timeoutSec = 40;  // the server answers a poll after 25 s at the latest
  m.poll = std::make_unique<eng::WebClient>(o);
  if (prefs) {
    // A token belongs to the address it came from.
    if (!m.StoredSessionOwner().empty()) {
      m.token = prefs->GetString(kTokenKey);
      m.name = m.StoredSessionOwner();
    } else if (prefs->HasKey(kTokenKey)) {
      m.DropSession();
    }
  }
  eng::Log("[online] game service at " + u);
  return true;
}

void OnlineServices::Shutdown() {
  auto& m = *_impl;
  // Raised before the clients go, so that a callback still delivered from the old set-up is
  // ignored. The session in the preferences is kept and can be taken up by the next Configure.
  ++m.generation;
  m.web.reset();
  m.poll.reset();
  m.url.clear();
  m.token.clear();
  m.name.clear();
  m.signedIn = m.signingIn = m.syncWanted = m.synced = m.polling = false;
  m.cache.clear();
  m.known.clear();
  m.writes.clear();
  m.due.clear();
  m.seq = 0;
}

void OnlineServices::ClearHandlers() {
  _impl->authHandlers.clear();
  _impl->userHandlers.clear();
  _impl->dataHandlers.clear();
  // The screens go too; a later Authenticate without a stored token then ends in a failed sign-in.
  _impl->screens = {};
}

void OnlineServices::Pump() {
  auto& m = *_impl;
  if (m.web) m.web->Pump();
  if (m.poll) m.poll->Pump();
  while (!m.due.empty()) {
    auto fn = std::move(m.due.front());
    // Removed before it runs, because the event may queue more events or clear the queue through
    // Shutdown. Events queued by a handler are still run in this same call.
    m.due.pop_front();
    fn();
  }
  double now = Now();
  if (m.pollRetryAt > 0 && now >= m.pollRetryAt && m.synced) {
    m.pollRetryAt = 0;
    m.StartPoll();
  }
  if (m.writeRetryAt > 0 && now >= m.writeRetryAt) {
    m.writeRetryAt = 0;
    // Goes over all keys, as one retry time serves them all; Write passes over those with nothing
    // waiting or a request under way.
    for (auto& [key, w] : m.writes) m.Write(key);
  }
}

size_t OnlineServices::Pending() const {
  auto& m = *_impl;
  size_t n = m.due.size() + (m.web ? m.web->Pending() : 0);
  // Values still waiting are counted beside the requests. A key with one write under way and a
  // newer value behind it adds two.
  for (auto& [k, w] : m.writes) n += w.pending ? 1 : 0;
  return n;
}

const std::string& OnlineServices::Url() const { return _impl->url; }
void OnlineServices::SetScreens(OnlineScreens screens) { _impl->screens = std::move(screens); }

bool OnlineServices::IsAvailable() const { return _impl->Active(); }
bool OnlineServices::IsSigningIn() const { return _impl->signingIn; }
bool OnlineServices::IsSignedIn() const { return _impl->signedIn; }

std::string OnlineServices::LocalPlayerDescription() const {
  auto& m = *_impl;
  if (!m.signedIn) return "not signed in";
  return m.name + " at " + m.url;
}

void OnlineServices::OnAuthStatusChanged(std::function<void(GameAuthStatus, const std::string&)> handler) {
  _impl->authHandlers.push_back(std::move(handler));
}

void OnlineServices::Authenticate() {
  auto& m = *_impl;
  if (!m.Active() || m.signingIn) return;
  if (m.signedIn) {
    // Repeats the status through the queue, so the caller gets its event from Pump and not from
    // inside this call.
    m.due.push_back([&m] { m.Emit(GameAuthStatus::SignedIn, ""); });
    return;
  }
  m.signingIn = true;
  if (m.token.empty()) {
    if (m.screens.showSignIn) m.due.push_back([&m] { m.screens.showSignIn(); });
    else m.due.push_back([&m] { m.SignInFailed("no sign-in screen"); });
    return;
  }
  m.Call("GET", "/v1/session", "", [&m](long status, const json& body, const std::string& error) {
    if (error.empty() && body.is_object() && body["name"].is_string()) {
      // Takes the name as the server gives it now, while the token stays the same.
      m.KeepSession(m.token, body["name"].get<std::string>());
      m.SignedInAs(body["name"].get<std::string>());
    } else if (status == 401) {
      // The stored session has ended: ask again.
      m.DropSession();
      if (m.screens.showSignIn) m.screens.showSignIn();
      else m.SignInFailed(error);
    } else {
      // The token is kept here: a server that cannot be reached says nothing about the session,
      // and the next attempt can use it again.
      m.SignInFailed("cannot reach the game service: " + error);
    }
  });
}

void OnlineServices::SubmitSignIn(const std::string& name, const std::string& password, bool createAccount,
                                  std::function<void(long, const std::string&)> done) {
  auto& m = *_impl;
  if (!m.Active()) {
    if (done) done(0, "the game service is not available");
    return;
  }
  m.signingIn = true;
  m.Call("POST", createAccount ? "/v1/accounts" : "/v1/session", json{{"name", name}, {"password", password}}.dump(),
         [&m, done](long status, const json& body, const std::string& error) {
           if (error.empty() && body.is_object() && body["token"].is_string() && body["name"].is_string()) {
             m.KeepSession(body["token"].get<std::string>(), body["name"].get<std::string>());
             // Called before the status event, so the sign-in screen can close before the handlers
             // react.
             if (done) done(status, "");
             m.SignedInAs(body["name"].get<std::string>());
             return;
           }
           // The attempt stays open after a failure, so the player can try again; CancelSignIn is
           // what ends it.
           if (done) done(status, error.empty() ? "unexpected answer" : error);
         });
}

void OnlineServices::CancelSignIn() {
  auto& m = *_impl;
  if (!m.signingIn) return;
  m.SignInFailed("sign-in canceled");
}

void OnlineServices::SignOut() {
  auto& m = *_impl;
  if (!m.Active()) return;
  // Has to come before DropSession, because the headers with the token are built during this call.
  if (!m.token.empty()) m.Call("DELETE", "/v1/session", "", [](long, const json&, const std::string&) {});
  // Remembered because DropSession clears the flag; the store is reported as gone only if it had
  // been in use.
  bool was = m.signedIn;
  m.DropSession();
  m.synced = false;
  ++m.generation;  // the change poll and cloud answers of the old session are dropped
  m.polling = false;
  m.writes.clear();
  m.cache.clear();
  eng::Log("[online] signed out");
  m.due.push_back([&m, was] {
    m.Emit(GameAuthStatus::SignedOut, "");
    if (was) m.EmitUser(false);
  });
}

void OnlineServices::LoadLeaderboards(std::function<void(const std::vector<std::string>&, const std::string&)> done) {
  auto& m = *_impl;
  if (!m.Active()) {
    m.due.push_back([done] { done({}, "the game service is not available"); });
    return;
  }
  m.Call("GET", "/v1/leaderboards", "", [done](long, const json& body, const std::string& error) {
    std::vector<std::string> ids;
    if (error.empty() && body.is_object() && body["leaderboards"].is_array()) {
      for (auto& b : body["leaderboards"])
        if (b.is_object() && b["id"].is_string()) ids.push_back(b["id"].get<std::string>());
      done(ids, "");
    } else {
      done({}, error.empty() ? "unexpected answer" : error);
    }
  });
}

void OnlineServices::ShowLeaderboard(const std::string& id, const std::string& scope, std::function<void()> closed) {
  auto& m = *_impl;
  auto show = [&m, closed](LeaderboardView view) {
    if (m.screens.showLeaderboard) m.screens.showLeaderboard(view, closed);
    else if (closed) closed();
  };
  if (!m.Active() || scope != "weekly") {
    LeaderboardView v;
    v.id = id;
    v.error = m.Active() ? "only weekly boards are kept" : "the game service is not available";
    // Even these failures go to the screen, as a view with an error text and no entries, delivered
    // from Pump.
    m.due.push_back([show, v] { show(v); });
    return;
  }
  m.Call("GET", "/v1/leaderboards/" + Segment(id), "", [id, show](long, const json& body, const std::string& error) {
    LeaderboardView v;
    v.id = id;
    // Fields that have another type keep their defaults, an empty name or 0.
    auto entry = [](const json& e) {
      LeaderboardEntry out;
      if (!e.is_object()) return out;
      if (e["name"].is_string()) out.name = e["name"].get<std::string>();
      if (e["score"].is_number_integer()) out.score = e["score"].get<long long>();
      if (e["rank"].is_number_integer()) out.rank = e["rank"].get<long long>();
      return out;
    };
    if (error.empty() && body.is_object() && body["entries"].is_array()) {
      v.week = body.value("week", "");
      for (auto& e : body["entries"]) v.entries.push_back(entry(e));
      if (body["me"].is_object()) v.me = entry(body["me"]);
    } else {
      v.error = error.empty() ? "unexpected answer" : error;
    }
    show(v);
  });
}

void OnlineServices::ReportScore(const std::string& id, long long score, std::function<void(const std::string&)> done) {
  auto& m = *_impl;
  if (!m.Active() || !m.signedIn) {
    m.due.push_back([done] {
      if (done) done("not signed in");
    });
    return;
  }
  m.Call("POST", "/v1/leaderboards/" + Segment(id) + "/scores", json{{"score", score}}.dump(),
         [&m, done](long status, const json&, const std::string& error) {
           // The loss of the session is reported first, so `done` already finds the player signed
           // out.
           if (status == 401) m.SessionLost();
           if (done) done(error);
         });
}

void OnlineServices::OnCloudUserChanged(std::function<void(bool)> handler) {
  _impl->userHandlers.push_back(std::move(handler));
}
void OnlineServices::OnCloudDataChanged(std::function<void(const std::vector<std::string>*, int)> handler) {
  _impl->dataHandlers.push_back(std::move(handler));
}

bool OnlineServices::IsCloudAvailable() const { return _impl->Active(); }

void OnlineServices::Synchronize() {
  auto& m = *_impl;
  if (!m.Active()) {
    m.due.push_back([&m] { m.EmitUser(false); });
    return;
  }
  if (m.signingIn) {
    // Put off until the sign-in is decided: SignedInAs starts the synchronisation, SignInFailed
    // reports the store as unavailable.
    m.syncWanted = true;
    return;
  }
  if (!m.signedIn) {
    m.due.push_back([&m] { m.EmitUser(false); });
    return;
  }
  m.Sync();
}

void OnlineServices::SetString(const std::string& key, const std::string& value) {
  auto& m = *_impl;
  if (!m.signedIn) return;
  // The cache is changed at once, so GetString returns the new value before the server has
  // answered. While signed out the call is ignored and nothing is queued.
  auto& e = m.cache[key];
  e.value = value;
  e.have = true;
  m.writes[key].pending = value;
  m.Write(key);
}

std::optional<std::string> OnlineServices::GetString(const std::string& key) const {
  auto& m = *_impl;
  auto it = m.cache.find(key);
  // Nothing is returned for a key whose version is listed but whose value has not been read, for
  // instance one unchanged since the last run.
  if (!m.signedIn || it == m.cache.end() || !it->second.have) return std::nullopt;
  return it->second.value;
}

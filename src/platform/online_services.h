#pragma once
// The native services kit of this desktop build: the game service (accounts, sign-in, weekly leaderboards) and
// the cloud key-value store, both over kestrova-server (HTTP with JSON through the engine's web requests).
// Nothing here blocks a frame: requests run on the web workers and every result and event is delivered from
// Pump(), on the main thread.
//
// The session token lives in the preferences store under "GameServiceToken" and goes nowhere else: never into
// the player record, never into a log line.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {
class Preferences;
}

enum class GameAuthStatus { SignedOut, SignedIn };
const char* GameAuthStatusName(GameAuthStatus s);  // "SignedOut", "SignedIn"

struct LeaderboardEntry {
  std::string name;
  long long score = 0;
  long long rank = 0;
};

// What the leaderboard screen shows: one weekly board.
struct LeaderboardView {
  std::string id;
  std::string week;                       // "2026-W52"
  std::vector<LeaderboardEntry> entries;  // top 50, best first
  std::optional<LeaderboardEntry> me;     // the signed-in player's own line, when on the board
  std::string error;                      // why it could not be loaded; empty when it was
};

// The screens the kit shows are drawn by the game; it registers them here.
struct OnlineScreens {
  // The sign-in screen: it calls SubmitSignIn until one succeeds, or CancelSignIn.
  std::function<void()> showSignIn;
  // The leaderboard screen; it calls `closed` once when it goes.
  std::function<void(const LeaderboardView& view, std::function<void()> closed)> showLeaderboard;
};

class OnlineServices {
public:
  static OnlineServices& Get();

  // A server address, or empty for none (offline). Plain http only to a loopback address; anything else is
  // refused with a log line and the kit stays offline. Every state of an earlier configuration is dropped.
  bool Configure(const std::string& url, eng::Preferences* prefs);
  // Offline again, requests dropped (tests, shutdown).
  void Shutdown();
  // Delivers finished requests and due events. Main thread, once a frame.
  void Pump();
  // Requests in flight or results not yet delivered, the change poll not counted.
  size_t Pending() const;
  const std::string& Url() const;
  void SetScreens(OnlineScreens screens);

  // ---- Game service ----
  // False without a configured server; then no sign-in is tried.
  bool IsAvailable() const;
  // A stored session is checked without asking; otherwise the sign-in screen opens. The outcome arrives as an
  // auth status change.
  void Authenticate();
  bool IsSigningIn() const;
  // From the sign-in screen. `done` gets "" on success (the screen then closes and the status changes) or
  // what went wrong, with the server's status (401 wrong name or password, 409 name taken, 429 too many
  // tries, 400 a name or password the server does not take, 0 no answer).
  void SubmitSignIn(const std::string& name, const std::string& password, bool createAccount,
                    std::function<void(long status, const std::string& error)> done);
  // The sign-in screen closed without signing in: a status change with an error.
  void CancelSignIn();
  // Every status change: the new status and an error text (empty for none).
  void OnAuthStatusChanged(std::function<void(GameAuthStatus, const std::string& error)> handler);
  bool IsSignedIn() const;
  std::string LocalPlayerDescription() const;
  void SignOut();
  void LoadLeaderboards(std::function<void(const std::vector<std::string>& ids, const std::string& error)> done);
  // scope: "weekly" (the only one the server keeps).
  void ShowLeaderboard(const std::string& id, const std::string& scope, std::function<void()> closed);
  void ReportScore(const std::string& id, long long score, std::function<void(const std::string& error)> done);

  // ---- Cloud key-value store ----
  // The cloud user changed: whether the store can be read and written.
  void OnCloudUserChanged(std::function<void(bool available)> handler);
  // Saved data changed: the changed keys (none: absent) and a reason.
  void OnCloudDataChanged(std::function<void(const std::vector<std::string>* keys, int reason)> handler);
  // Reasons of a data change.
  static constexpr int kServerChange = 0, kInitialSync = 1, kAccountChange = 3;
  // A server is configured for the store.
  bool IsCloudAvailable() const;
  // Fetches what changed since this device last synchronised; leads to the two events (after the sign-in in
  // progress, if one is).
  void Synchronize();
  void SetString(const std::string& key, const std::string& value);
  std::optional<std::string> GetString(const std::string& key) const;

  // Tests: drop every handler.
  void ClearHandlers();

  struct Impl;

private:
  OnlineServices();
  std::unique_ptr<Impl> _impl;
};

// True for http(s) addresses the game may talk to: https anywhere, plain http only to 127.0.0.0/8, localhost
// or [::1].
bool IsAllowedServiceUrl(const std::string& url);

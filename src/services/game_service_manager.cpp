/*
 * Connects the game to the online services kit for sign-in, leaderboards and score reports.
 * InitGameServiceManager installs the screens and the status handler, then may sign in; a status
 * without an error loads the leaderboard ids, which showing and reporting both need. The ids are
 * indexed by the current language. Answers come through callbacks that check this object is still
 * alive before touching it, and Update pumps the kit each frame.
 */
#include "services/game_service_manager.h"

#include "data/game_data_manager.h"
#include "engine/core/log.h"
#include "platform/online_services.h"
#include "services/online_overlays.h"

namespace {
OnlineServices& Kit() { return OnlineServices::Get(); }
// A negative language becomes a huge value, so the `< rankingIDs.size()` tests reject it too.
size_t CurrentLan() { return static_cast<size_t>(GameDataManager::userInfoCache.currentLan); }
}  // namespace

void GameServiceManager::Update(float) { Kit().Pump(); }

bool GameServiceManager::IsSignedIn() const { return Kit().IsSignedIn(); }

void GameServiceManager::InitGameServiceManager() {
  isInit = true;
  wantUpdate = true;
  // The kit's sign-in and leaderboard screens are ours.
  OnlineScreens screens;
  screens.showSignIn = [] { SignInOverlay::Show(); };
  screens.showLeaderboard = [](const LeaderboardView& v, std::function<void()> closed) {
    LeaderboardOverlay::Show(v, std::move(closed));
  };
  Kit().SetScreens(std::move(screens));
  _onCompleteList.clear();
  eng::OwnerRef self(this);
  // Registered before the sign-in below, so that its answer has a receiver.
  Kit().OnAuthStatusChanged([this, self](GameAuthStatus status, const std::string& error) {
    if (!self.Alive()) return;
    OnAuthStatus(status == GameAuthStatus::SignedIn, error);
  });
  // A failure remembered in the user record stops the automatic sign-in at start-up.
  // ShowHighScoreRanking can still start one, and a status without an error clears the mark.
  if (!GameDataManager::userInfoCache.isPlayServiceFailed) LoginGameService(nullptr);
}

void GameServiceManager::LoginGameService(std::function<void()> onComplete) {
  if (!Kit().IsAvailable()) {
    eng::Log("GameService is Unavailable!!");
    return;
  }
  eng::Log("GameService is Available!!");
  // Queued before Authenticate, so even an immediate answer finds it. When the service is
  // unavailable the callback is not kept and never runs.
  if (onComplete) _onCompleteList.push_back(std::move(onComplete));
  Kit().Authenticate();
}

void GameServiceManager::OnAuthStatus(bool signedIn, const std::string& error) {
  auto& user = GameDataManager::userInfoCache;
  if (!error.empty()) {
    eng::Log("Sign-In Failed with error " + error);
    user.isPlayServiceFailed = true;
  } else {
    // Whatever the new status
    eng::Log("Sign-In Successfully");
    eng::Log(std::string("Auth status: ") +
             GameAuthStatusName(signedIn ? GameAuthStatus::SignedIn : GameAuthStatus::SignedOut));
    eng::Log("Local User Details : " + Kit().LocalPlayerDescription());
    user.isPlayServiceFailed = false;
    LoadLeaderboard(false);
    // The list is moved out first because a callback may sign in again and add to it, which would
    // break a loop over the member.
    auto callbacks = std::move(_onCompleteList);
    _onCompleteList.clear();
    for (auto& cb : callbacks) cb();
  }
  GameDataManager::Instance().SaveUserCache(false);
}

void GameServiceManager::LoadLeaderboard(bool isShow) {
  // The old ids go at once, so until the answer arrives, or after a failed load, there is no board
  // to show or report to.
  rankingIDs = {};
  eng::OwnerRef self(this);
  Kit().LoadLeaderboards([this, self, isShow](const std::vector<std::string>& ids, const std::string& error) {
    if (!self.Alive()) return;
    if (!error.empty()) {
      eng::Log("랭킹 오류! : " + error);
      return;
    }
    for (auto& id : ids) rankingIDs.push_back(id);
    // Ids are in language order: language 2 needs at least three of them, and with only two
    // nothing opens.
    if (isShow && CurrentLan() < rankingIDs.size()) ShowLeaderboard(rankingIDs[CurrentLan()]);
  });
}

void GameServiceManager::ShowHighScoreRanking() {
  if (Kit().IsSignedIn()) {
    // Signed in but without an id for this language: this call only fetches the ids, and a later
    // call can open the board.
    if (CurrentLan() >= rankingIDs.size()) LoadLeaderboard(false);
    else ShowLeaderboard(rankingIDs[CurrentLan()]);
    return;
  }
  eng::OwnerRef self(this);
  LoginGameService([this, self] {
    if (!self.Alive()) return;
    // The ids are loaded separately from the sign-in, so the board opens here only if they have
    // arrived by now.
    if (CurrentLan() < rankingIDs.size()) ShowLeaderboard(rankingIDs[CurrentLan()]);
  });
}

void GameServiceManager::ShowLeaderboard(const std::string& id) {
  // One leaderboard at a time; the flag is lowered only by the closed callback.
  if (isShowing) return;
  isShowing = true;
  eng::OwnerRef self(this);
  Kit().ShowLeaderboard(id, "weekly", [this, self] {
    if (!self.Alive()) return;
    isShowing = false;
    eng::Log("Closed leaderboard UI.");
    // Being signed out when the board closes is saved like a failed sign-in, so the next start
    // does not sign in by itself.
    if (!Kit().IsSignedIn()) {
      GameDataManager::userInfoCache.isPlayServiceFailed = true;
      GameDataManager::Instance().SaveUserCache(true);
    }
  });
}

// Without an id for the language or a signed-in player the score is dropped, not kept for later.
void GameServiceManager::ReportHighScore(int score) {
  if (CurrentLan() >= rankingIDs.size()) return;
  if (!Kit().IsSignedIn()) return;
  std::string id = rankingIDs[CurrentLan()];
  eng::Log("hiscoreID: " + id);
  // Captures copies of the id and score and not this object, so the answer may arrive after the
  // manager is gone and needs no alive check.
  Kit().ReportScore(id, score, [id, score](const std::string& error) {
    if (!error.empty()) {
      eng::Log("[QZ] Request to report score to leaderboard with GID= " + id + " failed.");
      eng::Log("[QZ] Error= " + error + ".");
    } else {
      eng::Log("[QZ] Request to report score to leaderboard with GID= " + id + " finished successfully.");
      eng::Log("[QZ] New score= " + std::to_string(score) + ".");
    }
  });
}

void GameServiceManager::SignOutGameService() { Kit().SignOut(); }

#pragma once
// Sign-in and weekly leaderboards at the game service (kestrova-server through the platform kit): signs in at
// start-up unless the last sign-in failed, remembers a failure in the record, loads the leaderboard ids (one per
// content language, in language order), reports the player's first-clear count after each cleared level and
// shows the current language's weekly board.
#include <functional>
#include <string>
#include <vector>

#include "app/singleton.h"

class GameServiceManager : public Singleton<GameServiceManager> {
public:
  const char* TypeName() const override { return "GameServiceManager"; }
  // Delivers the kit's results on the main thread, once a frame.
  void Update(float dt) override;

  void InitGameServiceManager();
  // Whether the player is signed in to the game service at this moment.
  bool IsSignedIn() const;
  void LoginGameService(std::function<void()> onComplete);
  void SignOutGameService();
  void ShowHighScoreRanking();
  void ReportHighScore(int score);

  std::vector<std::string> rankingIDs;
  bool isShowing = false;
  bool isInit = false;

private:
  void OnAuthStatus(bool signedIn, const std::string& error);
  void LoadLeaderboard(bool isShow);
  void ShowLeaderboard(const std::string& id);
  std::vector<std::function<void()>> _onCompleteList;
};

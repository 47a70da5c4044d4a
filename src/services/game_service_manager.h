#pragma once
// Sign-in and leaderboards at the platform's game service.
#include <functional>

#include "app/singleton.h"

class GameServiceManager : public Singleton<GameServiceManager> {
public:
  const char* TypeName() const override { return "GameServiceManager"; }
  void InitGameServiceManager();
  void ShowLeaderboard();
  // Offline stand-ins until the game service comes: never signed in, and sign-in and sign-out only log.
  bool IsSignedIn() const { return false; }
  void LoginGameService(std::function<void()> onComplete);
  void SignOutGameService();
  bool isInit = false;
};

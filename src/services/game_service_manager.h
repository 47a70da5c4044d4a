#pragma once
// Sign-in and leaderboards at the platform's game service.
#include "app/singleton.h"

class GameServiceManager : public Singleton<GameServiceManager> {
public:
  const char* TypeName() const override { return "GameServiceManager"; }
  void InitGameServiceManager();
  void ShowLeaderboard();
  bool isInit = false;
};

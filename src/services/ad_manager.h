#pragma once
// Reward videos the player chooses to watch.
#include "app/singleton.h"

class AdManager : public Singleton<AdManager> {
public:
  const char* TypeName() const override { return "AdManager"; }
  void InitAdManager();
  bool isInit = false;
};

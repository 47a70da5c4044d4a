#pragma once
// Shows popups over the current screen, at once or queued.
#include <vector>

#include "app/singleton.h"

class PopupManager : public Singleton<PopupManager> {
public:
  const char* TypeName() const override { return "PopupManager"; }
  void PreInit();
  bool IsStackEmpty() const { return true; }
  void OnPressedBackKey();
  // Names of the shown popups (bottom first) and of the queued ones.
  std::vector<std::string> StackNames() const { return {}; }
  std::vector<std::string> QueueNames() const { return {}; }
  bool _isInit = false;
};

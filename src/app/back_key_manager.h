#pragma once
// Turns the device back key into one action: a promotion view, the top popup, or the screen.
#include "app/singleton.h"

class PopupManager;
class SceneManager;

class BackKeyManager : public Singleton<BackKeyManager> {
public:
  const char* TypeName() const override { return "BackKeyManager"; }
  void InitBackKeyManager();
  void FixedUpdate() override;
  bool isEnable() const { return _isEnable; }
  void SetEnable(bool e) { _isEnable = e; }

  PopupManager* popupMgr = nullptr;
  SceneManager* sceneMgr = nullptr;

private:
  bool _isEnable = false;
};

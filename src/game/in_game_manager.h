#pragma once
// The puzzle screen.
#include "app/scene_manager.h"

class InGameManager : public SceneBase {
public:
  static inline InGameManager* Instance = nullptr;
  const char* TypeName() const override { return "InGameManager"; }
  void PreInit() override;
  void Init() override;
  void Release() override;
  void OnPressedBackBtn();
  void OnPressedBackKey() override;
};

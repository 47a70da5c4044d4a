#pragma once
// The menu screens (the stage menu is in stage_menu.h).
#include "app/scene_manager.h"

class LevelMenu : public SceneBase {
public:
  static inline LevelMenu* Instance = nullptr;
  const char* TypeName() const override { return "LevelMenu"; }
  void PreInit() override;
  void Init() override;
  void OnPressedBackBtn();
  void OnPressedBackKey() override;
  // The selected stage (a stage number from 1).
  int stage = 1;
};

class WorldMap : public SceneBase {
public:
  static inline WorldMap* Instance = nullptr;
  const char* TypeName() const override { return "WorldMap"; }
  void PreInit() override;
  void Init() override;
  void OnPressedBackBtn();
  void OnPressedBackKey() override;
};

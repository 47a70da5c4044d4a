#include "menus/screens.h"

void LevelMenu::PreInit() {
  SceneBase::PreInit();
  Instance = this;
  RegisterOp("OnPressedBackBtn", [this] { OnPressedBackBtn(); });
}
void LevelMenu::Init() { SceneBase::Init(); }
void LevelMenu::OnPressedBackBtn() { SceneManager::Instance()->ChangeScene(SCENE_KIND::STAGE); }
void LevelMenu::OnPressedBackKey() { OnPressedBackBtn(); }

void WorldMap::PreInit() {
  SceneBase::PreInit();
  Instance = this;
  RegisterOp("OnPressedBackBtn", [this] { OnPressedBackBtn(); });
}
void WorldMap::Init() { SceneBase::Init(); }
void WorldMap::OnPressedBackBtn() { SceneManager::Instance()->ChangeScene(SCENE_KIND::STAGE); }
void WorldMap::OnPressedBackKey() { OnPressedBackBtn(); }

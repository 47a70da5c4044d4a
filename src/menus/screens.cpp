#include "menus/screens.h"

#include "app/application.h"

void StageMenu::PreInit() {
  SceneBase::PreInit();
  Instance = this;
}
void StageMenu::Init() { SceneBase::Init(); }
void StageMenu::Release() { SceneBase::Release(); }
// The stage menu is the home screen: back quits.
void StageMenu::OnPressedBackKey() { Application::Quit(); }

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

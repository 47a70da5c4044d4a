#include "game/in_game_manager.h"

void InGameManager::PreInit() {
  SceneBase::PreInit();
  Instance = this;
  RegisterOp("OnPressedBackBtn", [this] { OnPressedBackBtn(); });
}
void InGameManager::Init() { SceneBase::Init(); }
void InGameManager::Release() { SceneBase::Release(); }
void InGameManager::OnPressedBackBtn() { SceneManager::Instance()->ChangeScene(SCENE_KIND::LEVEL); }
// Only while the screen takes touches (level completion and tutorials block it).
void InGameManager::OnPressedBackKey() {
  if (group && group->blocksRaycasts) OnPressedBackBtn();
}

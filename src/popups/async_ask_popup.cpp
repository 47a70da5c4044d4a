/*
 * Asks whether to restore the cloud's progress and acts on the answer. Yes restores it, records
 * that the question was answered and closes; the close button or back key only records the answer.
 * Over the title screen, Init stops the title's invoke and Release starts it again; elsewhere a
 * restore leads back to the splash scene.
 */
#include "popups/async_ask_popup.h"

#include "app/scene_manager.h"
#include "data/cloud_service_manager.h"
#include "economy/coin_manager.h"
#include "engine/loc/localization.h"
#include "engine/prefs/preferences.h"
#include "popups/popup_manager.h"

namespace {
bool OnTitle() {
  auto* sm = SceneManager::Existing();
  return sm && sm->IsInitialized() && sm->CurrentSceneKind() == SCENE_KIND::SPLASH;
}
void MarkAnswered() {
  if (auto* prefs = eng::Preferences::Current()) prefs->SetInt(CloudServiceManager::RecoverdCheckKey, 1);
}
}  // namespace

void AsyncAskPopup::Awake() {
  PopupBase::Awake();
  if (eng::Node* n = node->FindDeep("decs")) decs = n->GetComponent<eng::Text>();
  RegisterOp("OnPressedYesBtn", [this] { OnPressedYesBtn(); });
}

void AsyncAskPopup::PreInit() {
  PopupBase::PreInit();
  if (decs) decs->text = eng::Localize("askSyncDesc_And");
  isLoad = false;
}

void AsyncAskPopup::Init() {
  PopupBase::Init();
  // The language may have changed since preparation.
  if (decs) decs->text = eng::Localize("askSyncDesc_And");
  if (OnTitle() && Title::Instance) Title::Instance->StopInvoke();
}

void AsyncAskPopup::OnPressedYesBtn() {
  auto& cloud = CloudServiceManager::Instance();
  cloud.IsPauseSaving = false;
  cloud.RecoverCloudData();
  // Release reads this flag, so it is set before any popup is hidden.
  isLoad = true;
  MarkAnswered();
  if (CoinManager::Instance) CoinManager::Instance->InitCoin();
  auto* pm = PopupManager::Instance();
  pm->HideAllPopup();
  pm->RemoveTutorialPopup();
  // The base version is called directly, because this class's own override would clear isLoad.
  PopupBase::OnPressedCloseButton();
}

void AsyncAskPopup::OnPressedCloseButton() {
  PopupBase::OnPressedCloseButton();
  MarkAnswered();
  isLoad = false;
}

void AsyncAskPopup::Release() {
  PopupBase::Release();
  if (OnTitle()) {
    if (Title::Instance) Title::Instance->StartInvoke(1);
  } else if (isLoad) {
    if (auto* sm = SceneManager::Existing()) sm->ChangeScene(SCENE_KIND::SPLASH);
  }
}

#include "app/back_key_manager.h"

#include "app/scene_manager.h"
#include "crosspromo/new_cross_promotion_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "popups/popup_manager.h"
#include "services/ad_manager.h"
#include "services/notification_manager.h"
#include "services/online_overlays.h"

void BackKeyManager::InitBackKeyManager() {
  popupMgr = PopupManager::Instance();
  sceneMgr = SceneManager::Instance();
  _isEnable = true;
  wantFixedUpdate = true;
}

void BackKeyManager::FixedUpdate() {
  if (!eng::Input().BackDownThisStep()) return;
  eng::Log(std::string("ENABLE: ") + (_isEnable ? "True" : "False"));
  if (!_isEnable) return;
  // The rating prompt is a dialog over everything: the key closes it, as the system's would.
  if (RatePromptShown()) {
    CloseRatePrompt();
    return;
  }
  // A reward video takes the key first: closing it before its end pays nothing.
  if (auto* ad = AdManager::Existing(); ad && ad->IsVideoOnScreen()) {
    ad->CloseVideo();
    return;
  }
  // The game service's screens are over everything, so they take the key first.
  if (CloseTopOnlineOverlay()) return;
  auto* promo = NewCrossPromotionManager::Instance();
  if (promo && promo->HasActiveVideoView()) {
    promo->CloseVideoView();
    return;
  }
  if (promo && promo->HasActiveFullScreenView()) {
    promo->DestroyFullScreenView();
    return;
  }
  if (!popupMgr || popupMgr->IsStackEmpty()) {
    if (SceneBase* s = sceneMgr ? sceneMgr->CurrentSceneObj() : nullptr) s->OnPressedBackKey();
  } else {
    popupMgr->OnPressedBackKey();
  }
}

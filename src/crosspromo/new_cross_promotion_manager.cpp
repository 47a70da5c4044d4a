#include "crosspromo/new_cross_promotion_manager.h"

#include "engine/core/log.h"

eng::Routine NewCrossPromotionManager::InitNewCrossPromotionManager(bool, bool, bool) {
  isInit = true;
  eng::Log("[QZ] promotions: no catalogue configured");
  co_return;
}

void NewCrossPromotionManager::ShowIntersitial() { eng::Log("[QZ] promotions: no interstitial to show"); }

eng::Routine NewCrossPromotionManager::ShowVideo(float) {
  eng::Log("[QZ] promotions: no video to show");
  co_return;
}

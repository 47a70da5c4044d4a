#include "crosspromo/new_cross_promotion_manager.h"

#include "engine/core/log.h"

eng::Routine NewCrossPromotionManager::InitNewCrossPromotionManager(bool, bool, bool) {
  isInit = true;
  eng::Log("[QZ] promotions: no catalogue configured");
  co_return;
}

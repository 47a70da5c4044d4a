// Every component type the layouts may name.
#include "app/localize_font.h"
#include "app/main_scene.h"
#include "app/scene_manager.h"
#include "app/ui_util.h"
#include "crosspromo/cross_promo_views.h"
#include "economy/coin_manager.h"
#include "economy/particle_attractor_linear.h"
#include "economy/reward_popups.h"
#include "engine/ui/layout.h"
#include "game/answer_cell.h"
#include "game/game_components.h"
#include "game/in_game_manager.h"
#include "menus/level_menu.h"
#include "menus/screens.h"
#include "menus/stage_menu.h"
#include "menus/world_map.h"
#include "popups/level_clear_popup.h"
#include "popups/popup_components.h"
#include "services/ad_manager.h"
#include "services/notification_manager.h"
#include "services/online_overlays.h"

// Ties the component names written in the layouts to the C++ types built for them. The string is
// what the layouts refer to: a class can be renamed freely, but a changed string breaks the
// layouts that still use the old one. GameHost::Boot calls this before it loads the splash layout,
// because a name has to be known by the time a layout using it is read.
void RegisterAppComponents() {
  using eng::ComponentRegistry;
  // The host loads just the "Splash" layout by name; Splash::Start then schedules the load of
  // "MainGame" two seconds later, so start-up depends on these names.
  ComponentRegistry::Register<Splash>("Splash");
  ComponentRegistry::Register<Main>("Main");
  ComponentRegistry::Register<SceneManager>("SceneManager");
  ComponentRegistry::Register<LocalizeFont>("LocalizeFont");
  ComponentRegistry::Register<Title>("Title");
  RegisterStageMenuComponents();
  RegisterLevelMenuComponents();
  ComponentRegistry::Register<InGameManager>("InGameManager");
  RegisterWorldMapComponents();
  ComponentRegistry::Register<CoinManager>("CoinManager");
  ComponentRegistry::Register<ParticleAttractorLinear>("ParticleAttractorLinear");
  ComponentRegistry::Register<SafeAreaSetter>("SafeAreaSetter");
  ComponentRegistry::Register<MatchIPX>("MatchIPX");
  ComponentRegistry::Register<ButtonEffectBase>("ButtonEffectBase");
  ComponentRegistry::Register<AlphaButton>("AlphaButton");
  ComponentRegistry::Register<AnswerCellParent>("AnswerCellParent");
  ComponentRegistry::Register<AnswerCell>("AnswerCell");
  RegisterPopupComponents();
  RegisterAdComponents();
  RegisterRewardPopupComponents();
  RegisterNotificationComponents();
  RegisterLevelClearComponents();
  RegisterGameComponents();
  RegisterCrossPromotionComponents();
  RegisterOnlineComponents();
}

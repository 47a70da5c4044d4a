/*
 * Gives the game service and cloud store managers offline bodies that just write a log line, with
 * initialisation also marking each manager as ready.
 */
#include "engine/core/log.h"
#include "services/cloud_service_manager.h"
#include "services/game_service_manager.h"

// These start as the least that lets start-up run; the platform stand-ins come with their features.
void GameServiceManager::InitGameServiceManager() {
  isInit = true;
  eng::Log("[QZ] game service: offline");
}
void GameServiceManager::ShowLeaderboard() { eng::Log("[QZ] leaderboard is not available offline"); }
// The completion callback is neither kept nor called, so no follow-up step runs from here.
void GameServiceManager::LoginGameService(std::function<void()>) { eng::Log("[QZ] game service sign-in is not available offline"); }
void GameServiceManager::SignOutGameService() { eng::Log("[QZ] game service: sign-out (offline)"); }



CloudServiceManager& CloudServiceManager::Instance() {
  // Built on the first call and shared by all later ones.
  static CloudServiceManager m;
  return m;
}
void CloudServiceManager::Synchronize() { eng::Log("[QZ] cloud store: offline, nothing to synchronise"); }
void CloudServiceManager::InitCloudServiceManager() {
  isInit = true;
  eng::Log("[QZ] cloud store: offline");
}

/*
 * Carries quit, pause and end-of-app events to the engine and the managers that exist. Quitting
 * just raises a flag on the engine, while pause and end are filtered through static flags until
 * ResetLifecycle clears them.
 */
#include "app/application.h"

#include "app/manager_resets.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "services/ad_manager.h"
#include "services/notification_manager.h"

void Application::Quit() {
  eng::Log("[QZ] application quit");
  if (eng::Engine::Exists()) eng::Engine::Get().quitRequested = true;
}

bool Application::IsQuitting() { return eng::Engine::Exists() && eng::Engine::Get().quitRequested; }

// A desktop has no runtime permissions: the request is only noted.
void Application::RequestPermission(const std::string& permission) {
  eng::Log("[QZ] permission requested: " + permission);
}

void Application::OnApplicationPause(bool paused) {
  // Repeated reports of the same state stop here, so the managers see changes only.
  if (paused == _paused) return;
  _paused = paused;
  if (auto* ad = AdManager::Existing()) ad->OnApplicationPause(paused);
  if (auto* nm = NotificationManager::Existing()) nm->OnApplicationPause(paused);
}

void Application::OnApplicationQuit() {
  if (_quitDone) return;
  // Set before the call, so a nested call returns early.
  _quitDone = true;
  if (auto* nm = NotificationManager::Existing()) nm->OnApplicationQuit();
}

namespace {
const ManagerReset kReset([] { Application::ResetLifecycle(); });
}  // namespace

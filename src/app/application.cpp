#include "app/application.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

void Application::Quit() {
  eng::Log("[QZ] application quit");
  if (eng::Engine::Exists()) eng::Engine::Get().quitRequested = true;
}

bool Application::IsQuitting() { return eng::Engine::Exists() && eng::Engine::Get().quitRequested; }

// A desktop has no runtime permissions: the request is only noted.
void Application::RequestPermission(const std::string& permission) { eng::Log("[QZ] permission requested: " + permission); }

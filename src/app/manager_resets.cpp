/*
 * Keeps the registered reset functions in one list and runs them in order of registration.
 */
#include "app/manager_resets.h"

#include <vector>

namespace {
std::vector<std::function<void()>>& Resets() {
  // Built on the first call, so registrations made by other files' static initialisers find it
  // ready in whatever order they run.
  static std::vector<std::function<void()>> r;
  return r;
}
}  // namespace

ManagerReset::ManagerReset(std::function<void()> reset) { Resets().push_back(std::move(reset)); }

void ResetManagers() {
  for (auto& r : Resets()) r();
}

// Fuzz target for the UI layouts: any layout text builds a tree (bad parts logged and left out) that can be
// drawn, hit and destroyed without a fault. The engine's own component types are registered.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    eng::SetLogQuiet(true);
    return true;
  }();
  (void)setUp;
  nlohmann::json j = nlohmann::json::parse(data, data + size, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return 0;
  eng::World world;
  eng::RegisterEngineAnimComponents();  // into this world's table of types
  eng::Node* root = world.AddRoot(eng::BuildNode(j));
  if (!root) return 0;
  for (int i = 0; i < 3; ++i) world.Update(1.0f / 60.0f);
  std::vector<std::string> texts;
  eng::DrawUI(nullptr, &texts);
  for (float x : {0.0f, 270.0f, 540.0f}) eng::PointerSystem::Raycast({x, x * 1.7f});
  world.Flush();
  return 0;
}

// Fuzz target for the animation clips (assets/Resources/Anim): any clip text loads (bad parts logged and left
// out), and every state of what loads plays on a small tree without a fault, its values staying finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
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
  if (j.is_discarded()) return 0;
  auto controller = eng::AnimController::FromJson(j, "fuzz");
  if (!controller) return 0;
  for (const auto& [name, state] : controller->states) {
    for (const auto& track : state.tracks)
      for (float t : {-1.0f, 0.0f, state.length * 0.5f, state.length, state.length + 1.0f}) {
        eng::AnimKey k = track.Evaluate(t);
        // Finite keys give finite values.
        bool keysFinite = true;
        for (const auto& key : track.keys)
          for (float v : key.v) keysFinite = keysFinite && std::isfinite(v) && std::isfinite(key.time);
        if (keysFinite && std::isfinite(t))
          for (float v : k.v)
            if (!std::isfinite(v)) std::abort();
      }
  }
  eng::World world;
  eng::RegisterEngineAnimComponents();  // into this world's table of types
  nlohmann::json layout = {{"name", "Display"},
                           {"components", {{{"type", "Image"}}, {{"type", "CanvasGroup"}}}},
                           {"children",
                            {{{"name", "Label"}, {"components", {{{"type", "Text"}}}}},
                             {{"name", "Panel"},
                              {"components", {{{"type", "CanvasGroup"}}}},
                              {"children", {{{"name", "Gauge"}, {"components", {{{"type", "Image"}}}}}}}}}}};
  eng::Node* root = world.AddRoot(eng::BuildNode(layout));
  auto* anim = root->AddComponent<eng::Animator>();
  anim->SetController(controller);
  for (const auto& [name, state] : controller->states) {
    anim->Play(name);
    for (int i = 0; i < 8; ++i) world.Update(0.05f);
  }
  return 0;
}

// Frame cost of every screen and popup of the real game, software drawing at 1080 x 1920, update and drawing
// measured apart. Each case boots a fresh game on a fresh data folder, brings up its screen as a player would,
// lets 30 frames pass (first showings are the minute of play's business) and then times 300 frames, moving the
// finger where the case scrolls or traces. Prints one `frame NAME ...` line per case with the opaque full-frame
// copy floor measured just before it, then the update and drawing parts, and the puzzle's raycast (over what the
// last drawn frame recorded, and walking the tree after a change).
//
//   screens_bench [NAME ...]     only the cases named
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/app/screen_cases.h"
#include "bench_util.h"
#include "engine/backend/factory.h"

namespace {

constexpr int kW = 1080, kH = 1920;
constexpr int kWarmFrames = 30, kFrames = 300;
using screens::Case;

void Run(const Case& c, eng::IRenderer& r) {
  screens::Game g = c.setUp(kW, kH);
  screens::Finger f = c.finger ? c.finger() : screens::Finger{};
  auto& engine = eng::Engine::Get();
  std::vector<double> update, draw, whole;
  for (int i = 0; i < kWarmFrames + kFrames; ++i) {
    auto t0 = kbench::Clock::now();
    f.Next();
    engine.Frame(1.0f / 60.0f);
    double u = kbench::MsSince(t0);
    auto t1 = kbench::Clock::now();
    r.Begin(eng::Color(0, 0, 0, 1));
    eng::DrawUI(&r);
    r.End();
    double d = kbench::MsSince(t1);
    if (i < kWarmFrames) continue;
    update.push_back(u);
    draw.push_back(d);
    whole.push_back(u + d);
  }
  double floor = kbench::FullFrameCopyFloorMs(kW, kH);
  std::string stack;
  if (auto* pm = PopupManager::Existing())
    for (auto& n : pm->StackNames()) stack += (stack.empty() ? "" : ",") + n;
  kbench::PrintFrameLine(c.name, kbench::Of(whole), floor);
  kbench::PrintPartLine(c.name, "update", kbench::Of(update));
  kbench::PrintPartLine(c.name, "draw", kbench::Of(draw));
  std::printf("  popups %s [%s]\n", c.name.c_str(), stack.c_str());
  if (c.name == "puzzle_trace") {
    // The finger's raycast alone, at the points the trace passes.
    std::vector<double> ray;
    for (int i = 0; i < 2000; ++i) {
      eng::Vec2 p = f.path[static_cast<size_t>(i) % f.path.size()];
      auto t0 = kbench::Clock::now();
      eng::Node* hit = eng::PointerSystem::Raycast(p);
      ray.push_back(kbench::MsSince(t0));
      if (hit == reinterpret_cast<eng::Node*>(1)) std::puts("");
    }
    kbench::PrintPartLine(c.name, "raycast", kbench::Of(ray));
    // The same after a change, when the raycast walks the tree itself (headless, or a touch after a handler).
    std::vector<double> walk;
    for (int i = 0; i < 2000; ++i) {
      eng::Vec2 p = f.path[static_cast<size_t>(i) % f.path.size()];
      eng::InvalidateHits();
      auto t0 = kbench::Clock::now();
      eng::Node* hit = eng::PointerSystem::Raycast(p);
      walk.push_back(kbench::MsSince(t0));
      if (hit == reinterpret_cast<eng::Node*>(1)) std::puts("");
    }
    kbench::PrintPartLine(c.name, "raycast_walk", kbench::Of(walk));
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> only(argv + 1, argv + argc);
  auto r = eng::CreateOffscreenRenderer(kW, kH);
  if (!r) return 1;
  for (const Case& c : screens::Cases()) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
    Run(c, *r);
  }
  return 0;
}

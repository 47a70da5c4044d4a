// Frame cost of every screen and popup of the real game, software drawing at 1080 x 1920, update and drawing
// measured apart. Each case boots a fresh game on a fresh data folder, brings up its screen as a player would,
// lets 30 frames pass (first showings are the minute of play's business) and then times 300 frames, moving the
// finger where the case scrolls or traces. Prints one `frame NAME ...` line per case with the opaque full-frame
// copy floor measured just before it, then the update and drawing parts, and the puzzle's raycast.
//
//   screens_bench [NAME ...]     only the cases named
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "bench_util.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/backend/factory.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "game/word_block.h"
#include "popups/level_clear_popup.h"
#include "popups/popup_manager.h"

namespace {

constexpr int kW = 1080, kH = 1920;
constexpr int kWarmFrames = 30, kFrames = 300;

struct Game {
  std::unique_ptr<GameHost> host;
  void Cmd(const std::string& line) {
    std::ostringstream out;
    host->RunCommand(line, out);
  }
  PopupManager* Pm() { return PopupManager::Existing(); }
  void ClearPopups() {
    for (int i = 0; i < 6 && Pm() && !Pm()->IsStackEmpty(); ++i) {
      Pm()->PopHidePopup(true);
      Cmd("advance 0.5");
    }
  }
};

// A fresh English player; with a level, the puzzle opens on it once start-up is done.
Game Boot(std::optional<std::pair<int, int>> level = std::nullopt) {
  eng::SetLogQuiet(true);
  GameOptions o;
  o.headless = true;
  o.dataDir = kbench::FreshDir("screens");
  o.systemLanguage = "en";
  o.startLevel = level;
  Game g;
  g.host = std::make_unique<GameHost>(o);
  if (!g.host->Boot()) {
    std::fprintf(stderr, "bench: the game does not boot\n");
    std::exit(1);
  }
  return g;
}

Game OnStageMenu() {
  Game g = Boot();
  g.Cmd("advance 12.5");
  g.ClearPopups();
  return g;
}

Game OnPuzzle() {
  Game g = Boot(std::make_pair(17, 9));
  g.Cmd("advance 6");
  g.ClearPopups();
  return g;
}

eng::Vec2 TilePx(const WordBlock* t) {
  const eng::Node* root = t->node;
  while (root->Parent()) root = root->Parent();
  auto* c = root->GetComponent<eng::Canvas>();
  return c ? c->CanvasToScreen(t->BGPos()) : t->BGPos();
}

// A finger that keeps moving: a closed path of points, one per frame, pressed at the start and on each lap.
struct Finger {
  std::vector<eng::Vec2> path;
  std::vector<bool> down;  // whether the finger is on the glass at each point
  size_t step = 0;
  bool pressed = false;
  void Next() {
    if (path.empty()) return;
    size_t i = step++ % path.size();
    auto& p = eng::Engine::Get().pointer;
    if (down[i] && !pressed) {
      p.Down(path[i]);
      pressed = true;
    } else if (down[i]) {
      p.Move(path[i]);
    } else if (pressed) {
      p.Up(path[i]);
      pressed = false;
    }
  }
  // A drag from a to b over `frames`, then `rest` frames off the glass.
  void AddDrag(eng::Vec2 a, eng::Vec2 b, int frames, int rest) {
    for (int s = 0; s <= frames; ++s) {
      path.push_back(eng::Lerp(a, b, static_cast<float>(s) / frames));
      down.push_back(true);
    }
    for (int s = 0; s < rest; ++s) {
      path.push_back(b);
      down.push_back(false);
    }
  }
};

// The trace of the puzzle bench: down on tile 0, round the wheel and back, the trace growing and shrinking.
Finger TraceFinger() {
  Finger f;
  SolvingArea* area = InGameManager::Instance ? InGameManager::Instance->solvingArea : nullptr;
  if (!area || !area->blockPool || area->blockPool->PopList().size() < 2) {
    std::fprintf(stderr, "bench: the puzzle is not up\n");
    std::exit(1);
  }
  std::vector<eng::Vec2> at;
  for (auto* t : area->blockPool->PopList()) at.push_back(TilePx(t));
  for (size_t i = 0; i + 1 < at.size(); ++i)
    for (int s = 0; s < 6; ++s) f.path.push_back(eng::Lerp(at[i], at[i + 1], s / 6.0f));
  for (size_t i = at.size() - 1; i > 0; --i)
    for (int s = 0; s < 6; ++s) f.path.push_back(eng::Lerp(at[i], at[i - 1], s / 6.0f));
  f.down.assign(f.path.size(), true);
  return f;
}

struct Case {
  std::string name;
  std::function<Game()> setUp;
  std::function<Finger()> finger;  // none: the finger stays off
};

std::vector<Case> Cases() {
  std::vector<Case> c;
  c.push_back({"stage_menu", OnStageMenu, nullptr});
  c.push_back({"stage_menu_carousel", OnStageMenu, [] {
                 Finger f;
                 f.AddDrag({900, 800}, {300, 800}, 18, 40);
                 f.AddDrag({300, 800}, {900, 800}, 18, 40);
                 return f;
               }});
  c.push_back({"puzzle_trace", OnPuzzle, TraceFinger});
  c.push_back({"level_clear", [] {
                 Game g = OnPuzzle();
                 GameDataManager::userInfoCache.gauges[1] = 40;
                 LevelClearPopup::Instance->SetIsUpdateGauge(true);
                 g.Pm()->ShowPopup(PopupType::LEVEL_CLEAR);
                 return g;
               },
               nullptr});
  c.push_back({"lucky_wheel_spin", [] {
                 Game g = OnPuzzle();
                 if (auto* s = SdbManager::GetSdbOrNull<CommonSetting>()) s->isForTestFlight = true;
                 g.Pm()->ShowPopup(PopupType::LUCKY_WHEEL, true);
                 g.Cmd("advance 0.8");
                 g.Cmd("tap-node OnPressedAdsBtn");
                 return g;
               },
               nullptr});
  c.push_back({"stage_clear", [] {
                 Game g = OnStageMenu();
                 g.Cmd("reach 3 0");
                 GameDataManager::userInfoCache.clearStage[1].list = {true, false, false};
                 g.Cmd("popup STAGE_CLEAR");
                 return g;
               },
               nullptr});
  c.push_back({"new_stage_flight", [] {
                 Game g = OnStageMenu();
                 g.Cmd("reach 4 0");
                 GameDataManager::userInfoCache.clearStage[1].list.pop_back();
                 g.Cmd("open-scene STAGE");
                 g.Cmd("advance 0.5");
                 g.ClearPopups();
                 g.Cmd("tap-node playBtn");
                 return g;
               },
               nullptr});
  c.push_back({"world_map_scroll", [] {
                 Game g = OnStageMenu();
                 g.Cmd("reach 12 0");
                 g.Cmd("open-scene WORLDMAP");
                 g.Cmd("advance 0.5");
                 return g;
               },
               [] {
                 Finger f;
                 f.AddDrag({540, 1300}, {540, 700}, 20, 30);
                 f.AddDrag({540, 700}, {540, 1300}, 20, 30);
                 return f;
               }});
  c.push_back({"level_grid_scroll", [] {
                 Game g = OnStageMenu();
                 g.Cmd("reach 2 0");
                 g.Cmd("open-scene LEVEL 1");
                 g.Cmd("advance 0.5");
                 return g;
               },
               [] {
                 Finger f;
                 f.AddDrag({540, 1400}, {540, 700}, 20, 30);
                 f.AddDrag({540, 700}, {540, 1400}, 20, 30);
                 return f;
               }});
  c.push_back({"tutorial", [] {
                 Game g = Boot(std::make_pair(17, 9));
                 g.Cmd("advance 6");  // the first visit brings the how-to-play guide
                 return g;
               },
               nullptr});
  for (const char* t : {"TUTORIAL2", "TUTORIAL3", "TUTORIAL4"}) {
    std::string type = t;
    std::string name = "tutorial" + type.substr(8);
    c.push_back({name, [type] {
                   Game g = OnPuzzle();
                   g.Cmd("popup " + type);
                   return g;
                 },
                 nullptr});
  }
  return c;
}

void Run(const Case& c, eng::IRenderer& r) {
  Game g = c.setUp();
  Finger f = c.finger ? c.finger() : Finger{};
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
  }
  std::fflush(stdout);
  if (auto* s = SdbManager::GetSdbOrNull<CommonSetting>()) s->isForTestFlight = false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> only(argv + 1, argv + argc);
  auto r = eng::CreateOffscreenRenderer(kW, kH);
  if (!r) return 1;
  for (const Case& c : Cases()) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end()) continue;
    Run(c, *r);
  }
  return 0;
}

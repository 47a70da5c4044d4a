// Puzzle costs in the real game, headless: one frame while a trace is drawn (update alone, and update plus
// software drawing at 1080 x 1920) and the start of a level visit of 7 tiles and 11 answers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "app/game_host.h"
#include "data/protect_problem.h"
#include "engine/backend/factory.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "game/word_block.h"
#include "popups/popup_manager.h"

namespace {
// A fresh record every boot, so the first tutorial comes each time.
GameOptions Options() {
  static int n = 0;
  auto dir = std::filesystem::temp_directory_path() /
             ("kes-ingame-bench-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  std::filesystem::remove_all(dir);
  GameOptions o;
  o.headless = true;
  o.dataDir = dir.string();
  o.systemLanguage = "en";
  return o;
}

// Boots on an English level (7 tiles) with the first tutorial closed.
std::unique_ptr<GameHost> BootOnLevel(StageLevel sl) {
  eng::SetLogQuiet(true);
  GameOptions o = Options();
  o.startLevel = std::make_pair(sl.stageIdx, sl.levelIdx);
  auto host = std::make_unique<GameHost>(o);
  host->Boot();
  std::ostringstream out;
  host->RunCommand("advance 6", out);
  host->RunCommand("back", out);
  host->RunCommand("advance 0.5", out);
  return host;
}

eng::Vec2 TilePx(const WordBlock* t) {
  const eng::Node* root = t->node;
  while (root->Parent()) root = root->Parent();
  auto* c = root->GetComponent<eng::Canvas>();
  return c ? c->CanvasToScreen(t->BGPos()) : t->BGPos();
}

// A finger down on tile 0 that then circles the wheel, taking each tile once and then backing off the last one,
// so the trace keeps changing length.
struct Finger {
  std::vector<eng::Vec2> path;
  size_t step = 0;
  void Start(SolvingArea* area) {
    if (!area || !area->blockPool || area->blockPool->PopList().size() < 2) {
      eng::LogError("bench: the puzzle is not up");
      std::abort();
    }
    const auto& tiles = area->blockPool->PopList();
    std::vector<eng::Vec2> at;
    for (auto* t : tiles) at.push_back(TilePx(t));
    for (size_t i = 0; i + 1 < at.size(); ++i)
      for (int s = 0; s < 6; ++s) path.push_back(eng::Lerp(at[i], at[i + 1], s / 6.0f));
    for (size_t i = at.size() - 1; i > 0; --i)
      for (int s = 0; s < 6; ++s) path.push_back(eng::Lerp(at[i], at[i - 1], s / 6.0f));
    eng::Engine::Get().pointer.Down(path[0]);
  }
  void Next() { eng::Engine::Get().pointer.Move(path[step++ % path.size()]); }
};

SolvingArea* Area() { return InGameManager::Instance->solvingArea; }
}  // namespace

static void BM_TraceFrameUpdate(benchmark::State& state) {
  auto host = BootOnLevel({17, 9});
  Finger f;
  f.Start(Area());
  for (auto _ : state) {
    f.Next();
    eng::Engine::Get().Frame(1.0f / 60.0f);
  }
  state.counters["trace_len"] = static_cast<double>(Area()->selectedBlock.size());
}
BENCHMARK(BM_TraceFrameUpdate)->Unit(benchmark::kMicrosecond);

static void BM_TraceFrameUpdateAndDraw(benchmark::State& state) {
  auto host = BootOnLevel({17, 9});
  auto r = eng::CreateOffscreenRenderer(1080, 1920);
  Finger f;
  f.Start(Area());
  for (auto _ : state) {
    f.Next();
    eng::Engine::Get().Frame(1.0f / 60.0f);
    r->Begin(eng::Color(0, 0, 0, 1));
    eng::DrawUI(r.get());
    r->End();
  }
}
BENCHMARK(BM_TraceFrameUpdateAndDraw)->Unit(benchmark::kMillisecond);

// Visit start of a 7-tile level with 11 answers (a shipped 10-answer level with one more answer).
static void BM_VisitStart(benchmark::State& state) {
  auto host = BootOnLevel({19, 9});
  StageDic& dic = ProtectedPromplems::Instance().stageData();
  Stage& level = dic.Find(19)->list[9];
  if (level.answers.list.size() == 10) level.answers.list.push_back("TAPE");
  SolvingArea* area = Area();
  area->ReleaseSolvingArea();
  area->currSL = StageLevel(19, 9);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    area->InitSolvingArea();
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    area->ReleaseSolvingArea();
    eng::Engine::Get().Frame(1.0f / 60.0f);  // as between two visits of a game: tweens and delayed calls settle
  }
  state.counters["tiles"] = 7;
  state.counters["answers"] = static_cast<double>(level.answers.list.size());
}
BENCHMARK(BM_VisitStart)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The scripted minute of play with every popup is minute_bench, a process of its own for its peak RSS.

BENCHMARK_MAIN();

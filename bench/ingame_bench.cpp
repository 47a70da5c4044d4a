// Puzzle costs in the real game, headless: one frame while a trace is drawn (update alone, and update plus
// software drawing at 1080 x 1920), the start of a level visit of 7 tiles and 11 answers, and a scripted
// minute of play with its worst frame.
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
  auto dir = std::filesystem::temp_directory_path() / ("kes-ingame-bench-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(n++));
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

// A minute of play at 60 frames a second with drawing: every answer traced in turn and a miss now and then, on
// the shipped levels as they follow. A popup that comes up is left after a second (the level clear popup by its
// way to the next level). Reports the frames of the puzzle alone and all frames, popups included.
static void BM_MinuteOfPlay(benchmark::State& state) {
  for (auto _ : state) {
    auto host = BootOnLevel({17, 9});
    auto r = eng::CreateOffscreenRenderer(1080, 1920);
    std::vector<double> all, puzzle;
    int popupFrames = 0;
    auto frame = [&] {
      PopupManager* pm = PopupManager::Instance();
      bool popup = pm && !pm->IsStackEmpty();
      auto t0 = std::chrono::steady_clock::now();
      eng::Engine::Get().Frame(1.0f / 60.0f);
      r->Begin(eng::Color(0, 0, 0, 1));
      eng::DrawUI(r.get());
      r->End();
      double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      all.push_back(ms);
      if (!popup) puzzle.push_back(ms);
      popupFrames = popup ? popupFrames + 1 : 0;
      if (popupFrames > 60) {
        bool levelClear = pm->PopupStack().back() == PopupType::LEVEL_CLEAR;
        pm->PopHidePopup(true);
        if (levelClear) Area()->GoNextLevel();
        popupFrames = 0;
      }
    };
    auto& ptr = eng::Engine::Get().pointer;
    size_t word = 0;
    while (all.size() < 3600) {
      SolvingArea* area = Area();
      PopupManager* pm = PopupManager::Instance();
      if (!area->isInit || !InGameManager::Instance->Group()->blocksRaycasts || area->answers.empty() ||
          (pm && !pm->IsStackEmpty())) {
        frame();
        continue;
      }
      std::string w = area->answers[word++ % area->answers.size()];
      if (word % 5 == 0) w = SolvingArea::Letters(area->currStage.map)[1] + SolvingArea::Letters(area->currStage.map)[0];
      std::vector<WordBlock*> free = area->blockPool->PopList(), path;
      for (auto& l : SolvingArea::Letters(SolvingArea::ToUpper(w))) {
        auto it = std::find_if(free.begin(), free.end(), [&](WordBlock* t) { return t && t->myText == l; });
        if (it == free.end()) break;
        path.push_back(*it);
        *it = nullptr;
      }
      if (path.empty()) {
        frame();
        continue;
      }
      ptr.Down(TilePx(path[0]));
      frame();
      for (size_t i = 1; i < path.size(); ++i)
        for (int s = 1; s <= 8; ++s) {
          ptr.Move(eng::Lerp(TilePx(path[i - 1]), TilePx(path[i]), s / 8.0f));
          frame();
        }
      ptr.Up(ptr.Position());
      for (int i = 0; i < 20; ++i) frame();
    }
    auto report = [&state](std::vector<double> v, const std::string& prefix) {
      if (v.empty()) return;
      std::sort(v.begin(), v.end());
      state.counters[prefix + "frames"] = static_cast<double>(v.size());
      state.counters[prefix + "median_ms"] = v[v.size() / 2];
      state.counters[prefix + "worst_ms"] = v.back();
      state.counters[prefix + "over_16_7ms"] =
          static_cast<double>(std::count_if(v.begin(), v.end(), [](double x) { return x > 16.7; }));
    };
    report(puzzle, "puzzle_");
    report(all, "all_");
  }
}
BENCHMARK(BM_MinuteOfPlay)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();

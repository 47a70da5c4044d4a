// Start-up and frame costs of the real game, headless.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/game_host.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/backend/factory.h"

namespace {
// The name holds only the process id, so hosts booted one after another in this process share one
// folder; create_directories accepts a folder that already exists.
std::string TempDir() {
  auto d = std::filesystem::temp_directory_path() / ("kes-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(d);
  return d.string();
}

GameOptions Options() {
  GameOptions o;
  o.headless = true;
  o.dataDir = TempDir();
  o.systemLanguage = "en";
  return o;
}

// VmHWM is the highest resident size of the process so far, in kB, so the figure also covers
// benchmarks run earlier in the same process. std::stol skips the blanks before the number and
// stops at the unit; a missing line gives 0.
long PeakKb() {
  std::ifstream s("/proc/self/status");
  std::string line;
  while (std::getline(s, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}
}  // namespace

// Boot to the first drawn title frame (splash 2 s of game time are skipped by advancing).
static void BM_StartupToTitle(benchmark::State& state) {
  eng::SetLogQuiet(true);
  for (auto _ : state) {
    // The host is built and destroyed inside the loop, so each iteration also pays for
    // construction and teardown.
    GameHost host(Options());
    host.Boot();
    host.Advance(2.05);
    std::ostringstream out;
    host.RunCommand("dump", out);
    benchmark::DoNotOptimize(out.str());
  }
  state.counters["peak_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(BM_StartupToTitle)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_IdleFrameUpdate(benchmark::State& state) {
  eng::SetLogQuiet(true);
  GameHost host(Options());
  host.Boot();
  host.Advance(6);  // the stage menu, idle
  // The step is a fixed 1/60 s of game time, however long the last frame really took.
  for (auto _ : state) eng::Engine::Get().Frame(1.0f / 60.0f);
}
BENCHMARK(BM_IdleFrameUpdate)->Unit(benchmark::kMicrosecond);

static void BM_IdleFrameUpdateAndDraw(benchmark::State& state) {
  eng::SetLogQuiet(true);
  GameHost host(Options());
  host.Boot();
  host.Advance(2.5);  // the title, with its pictures
  // Made before the loop, so its creation is not timed.
  auto r = eng::CreateOffscreenRenderer(1080, 1920);
  for (auto _ : state) {
    eng::Engine::Get().Frame(1.0f / 60.0f);
    r->Begin(eng::Color(0, 0, 0, 1));
    eng::DrawUI(r.get());
    r->End();
  }
  state.counters["peak_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(BM_IdleFrameUpdateAndDraw)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

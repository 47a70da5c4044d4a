// Per-frame cost of the tween manager, routine runner and delayed calls with
// many live entries (a busy screen has a few dozen; these go well past that).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/log.h"
#include "engine/time/routine.h"
#include "engine/time/scheduler.h"
#include "engine/tween/tween.h"

namespace {

// Cases that measure ticking fill a local manager with n entries before the timed loop, then tick
// it in fixed 1/60 s steps; the entries are set up not to end, so the load stays at n. The
// create-and-finish case instead builds its tween inside the loop.
struct Owner : eng::Object {};

void BM_TweenTick(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  eng::TweenManager tm;
  Owner owner;
  std::vector<eng::Vec3> values(n);
  // Sized once up front: the tween lambdas keep pointers into this vector, and a later
  // reallocation would leave them dangling.
  for (int i = 0; i < n; ++i) {
    eng::Vec3* v = &values[i];
    tm.To<eng::Vec3>(
          &owner, v, [v] { return *v; }, [v](const eng::Vec3& x) { *v = x; }, eng::Vec3{1, 2, 3}, 1)
        .SetEase(eng::Ease::OutBack)
        .SetLoops(-1, eng::LoopType::Yoyo);
  }
  for (auto _ : state) {
    tm.Tick(1 / 60.0f, 1 / 60.0f);
    benchmark::DoNotOptimize(values.data());
  }
  // Counts one item per tween per tick, so rates for 100 and 10000 tweens compare directly.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TweenTick)->Arg(100)->Arg(1000)->Arg(10000);

void BM_TweenCreateAndFinish(benchmark::State& state) {
  eng::TweenManager tm;
  Owner owner;
  float x = 0;
  for (auto _ : state) {
    // Zero duration lets the single tick below complete the tween, so tweens don't pile up across
    // iterations.
    tm.FromTo<float>(
          &owner, &x, [&x](const float& v) { x = v; }, 0.0f, 1.0f, 0)
        .OnComplete([] {});
    tm.Tick(1 / 60.0f, 1 / 60.0f);
  }
  benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_TweenCreateAndFinish);

eng::Routine Loop() {
  // Never returns, so every routine is still waiting at the next tick.
  for (;;) co_await eng::NextFrame();
}

void BM_RoutineTick(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  eng::RoutineRunner runner;
  Owner owner;
  for (int i = 0; i < n; ++i) runner.Start(&owner, Loop());
  for (auto _ : state) runner.Tick(1 / 60.0f, 1 / 60.0f);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RoutineTick)->Arg(100)->Arg(1000)->Arg(10000);

void BM_SchedulerTickIdle(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  eng::Scheduler s;
  Owner owner;
  // At 1/60 s a tick, 1e9 s is about 6e10 ticks away, so only waiting is timed.
  for (int i = 0; i < n; ++i) s.Invoke(&owner, "Later", 1e9f, [] {});
  for (auto _ : state) s.Tick(1 / 60.0f);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SchedulerTickIdle)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();

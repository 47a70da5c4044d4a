// Cost of one durable SetString on the preferences store (prepared UPSERT, WAL, synchronous=FULL) for values
// of 20 KB and 200 KB, the sizes of a long-time player's record and of one far beyond any real one.
// Prints median and p99 per write in milliseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/prefs/preferences.h"

namespace {

void SetString(benchmark::State& state) {
  // The build folder is on the same disk as real data; /tmp may be memory.
  std::string dir = std::string(KES_BINARY_DIR) + "/prefs-bench-XXXXXX";
  dir = mkdtemp(dir.data());
  std::vector<double> ms;
  {
    eng::Preferences prefs(dir + "/prefs.db");
    std::string value(static_cast<size_t>(state.range(0)), 'a');
    size_t i = 0;
    for (auto _ : state) {
      value[i++ % value.size()] ^= 1;  // a different value every time
      auto t0 = std::chrono::steady_clock::now();
      bool ok = prefs.SetString("UserInfo", value);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      if (!ok) state.SkipWithError("write failed");
    }
  }
  std::filesystem::remove_all(dir);
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(SetString)->Arg(20 * 1024)->Arg(200 * 1024)->Iterations(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  eng::SetLogQuiet(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

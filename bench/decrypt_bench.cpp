// Cost of decrypting the level content: all shipped content at start-up (ProtectedPromplems.PreInit), and per
// string through the one-pass batch path and through the single-string call.
#include <benchmark/benchmark.h>

#include "data/protect_problem.h"
#include "data/sdb_manager.h"
#include "engine/core/log.h"

namespace {

size_t CountStrings(const std::vector<StageDic>& all) {
  size_t n = 0;
  for (auto& d : all)
    for (auto& [s, levels] : d)
      for (auto& st : levels.list) n += 1 + st.answers.list.size() + st.bonus.list.size();
  return n;
}

void BM_PreInitShippedContent(benchmark::State& state) {
  eng::SetLogQuiet(true);
  SdbManager::Reset();
  SdbManager::InitSdbManager();
  auto& pp = ProtectedPromplems::Instance();
  pp.keyValue();
  size_t strings = 0;
  for (auto _ : state) {
    pp.PreInit();
    strings = CountStrings(pp.allStageData);
    benchmark::DoNotOptimize(pp.allStageData.data());
  }
  state.counters["strings"] = static_cast<double>(strings);
  // Seconds per string (printed with an SI prefix: "n" is nanoseconds).
  state.counters["per_string"] = benchmark::Counter(static_cast<double>(strings) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreInitShippedContent)->Unit(benchmark::kMillisecond);

// The batch path alone over every shipped ciphertext (no table building).
void BM_DecryptManyPerString(benchmark::State& state) {
  eng::SetLogQuiet(true);
  SdbManager::Reset();
  SdbManager::InitSdbManager();
  auto* data = SdbManager::GetSdbOrNull<StageData>();
  std::vector<const std::string*> in;
  for (auto& d : data->_allStageData)
    for (auto& [s, levels] : d)
      for (auto& st : levels.list) {
        in.push_back(&st.map);
        for (auto& w : st.answers.list) in.push_back(&w);
        for (auto& w : st.bonus.list) in.push_back(&w);
      }
  std::vector<std::string> plain(in.size());
  std::vector<std::string*> out;
  for (auto& p : plain) out.push_back(&p);
  const std::string key = ProtectedPromplems::Instance().keyValue();
  for (auto _ : state) {
    for (auto& p : plain) std::string().swap(p);  // fresh strings each round, as at start-up
    benchmark::DoNotOptimize(ProtectProblem::DecryptMany(in, out, key));
  }
  state.counters["per_string"] = benchmark::Counter(static_cast<double>(in.size()) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecryptManyPerString)->Unit(benchmark::kMillisecond);

void BM_DecryptOneString(benchmark::State& state) {
  const std::string key = "0123456789abcdefghijklmnopqrstuv";
  const std::string c = ProtectProblem::Encrypt("RAINBOW", key);
  for (auto _ : state) benchmark::DoNotOptimize(ProtectProblem::Decrypt(c, key));
}
BENCHMARK(BM_DecryptOneString);

}  // namespace

BENCHMARK_MAIN();

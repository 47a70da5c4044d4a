// Cost of decrypting the level content: all shipped content at start-up (ProtectedPromplems.PreInit), and per
// string through the one-pass batch path and through the single-string call.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>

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

// Every shipped ciphertext, in content order.
std::vector<const std::string*> ShippedCiphertexts() {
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
  return in;
}

// The batch path alone over every shipped ciphertext (no table building).
void BM_DecryptManyPerString(benchmark::State& state) {
  const std::vector<const std::string*> in = ShippedCiphertexts();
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

// The floor under the batch path on this machine and data: only reading every shipped string where it lies and
// Base64-decoding it with OpenSSL into one buffer; nothing decrypted, nothing written out.
void BM_Base64DecodeOnlyPerString(benchmark::State& state) {
  const std::vector<const std::string*> in = ShippedCiphertexts();
  size_t total = 0;
  for (auto* s : in) total += s->size() / 4 * 3;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[total]);
  for (auto _ : state) {
    size_t at = 0;
    for (auto* s : in) {
      EVP_DecodeBlock(buf.get() + at, reinterpret_cast<const unsigned char*>(s->data()), static_cast<int>(s->size()));
      at += s->size() / 4 * 3;
    }
    benchmark::DoNotOptimize(buf.get());
    benchmark::ClobberMemory();
  }
  state.counters["per_string"] = benchmark::Counter(static_cast<double>(in.size()) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Base64DecodeOnlyPerString)->Unit(benchmark::kMillisecond);

void BM_DecryptOneString(benchmark::State& state) {
  const std::string key = "0123456789abcdefghijklmnopqrstuv";
  const std::string c = ProtectProblem::Encrypt("RAINBOW", key);
  for (auto _ : state) benchmark::DoNotOptimize(ProtectProblem::Decrypt(c, key));
}
BENCHMARK(BM_DecryptOneString);

}  // namespace

BENCHMARK_MAIN();

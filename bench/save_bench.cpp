// Cost of one save of the player record (JSON text + durable write to the preferences store), for a record of
// about 20 KB (a long-time player) and 200 KB (far beyond any real one). Prints median and p99 per save.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/game_data_manager.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences.h"

namespace {

// Grows the word lists of all three languages until the JSON text reaches `bytes`.
UserInfo MakeRecord(size_t bytes) {
  UserInfo u;
  u.gameCnt = {120, 80, 40};
  u.coin = {1500, 900, 300};
  u.hintItem = {2, 0, 5};
  u.gauges = {40, 60, 0};
  u.maxSL = {StageLevel(12, 3), StageLevel(8, 1), StageLevel(4, 0)};
  u.hintList = {ListParent<eng::Vec2>{{{0, 1}, {2, 0}}}, ListParent<eng::Vec2>{}, ListParent<eng::Vec2>{}};
  u.gettedBonusWords = std::vector<ListParent<BonusData>>(3);
  u.bonusDictionary = std::vector<ListParent<std::string>>(3);
  u.dictionaries = std::vector<ListParent<std::string>>(3);
  u.clearStage = std::vector<ListParent<bool>>(3);
  u.lastGetVipReward = {UserInfo::MinDateTime(), UserInfo::MinDateTime(), UserInfo::MinDateTime()};
  const char* words[] = {"TEAR", "RATE", "STARE", "사과나무", "かきごおり", "ORBIT", "PLANET", "ありがとう"};
  for (int i = 0; u.ToJsonText().size() < bytes; ++i) {
    for (int k = 0; k < 20; ++k, ++i) {
      int lan = i % 3;
      std::string w = std::string(words[i % 8]) + std::to_string(i % 97);
      u.gettedBonusWords[lan].list.push_back({StageLevel(1 + i / 40, i % 10), w});
      if (i % 2 == 0) u.dictionaries[lan].list.push_back(w);
      if (i % 5 == 0) u.bonusDictionary[lan].list.push_back(w);
      if (i % 10 == 0) u.clearStage[lan].list.push_back(true);
    }
  }
  return u;
}

struct Store {
  std::string dir;
  std::unique_ptr<eng::Preferences> prefs;
  Store() {
    char tmpl[] = "/tmp/kes-save-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    prefs = std::make_unique<eng::Preferences>(dir + "/prefs.db");
    eng::Preferences::SetCurrent(prefs.get());
  }
  ~Store() {
    eng::Preferences::SetCurrent(nullptr);
    prefs.reset();
    std::filesystem::remove_all(dir);
  }
};

// The floor under a durable save on this disk: the same number of bytes written over a file in the store's folder
// and fdatasync'd, one between two saves, so both see the same disk at the same moment.
struct SyncFloor {
  int fd = -1;
  std::vector<double> ms;
  explicit SyncFloor(const std::string& dir) { fd = ::open((dir + "/floor.bin").c_str(), O_CREAT | O_WRONLY, 0600); }
  ~SyncFloor() {
    if (fd >= 0) ::close(fd);
  }
  void Once(size_t bytes) {
    static const std::string zeros(1 << 20, 'x');
    auto t0 = std::chrono::steady_clock::now();
    size_t left = bytes;
    off_t at = 0;
    while (left > 0) {
      size_t n = std::min(left, zeros.size());
      if (::pwrite(fd, zeros.data(), n, at) != static_cast<ssize_t>(n)) return;
      left -= n;
      at += static_cast<off_t>(n);
    }
    ::fdatasync(fd);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  void Report(benchmark::State& state) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["floor_median_ms"] = ms[ms.size() / 2];
    state.counters["floor_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  }
};

void Report(benchmark::State& state, std::vector<double>& ms, size_t bytes) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["max_ms"] = ms.back();
  state.counters["record_KB"] = static_cast<double>(bytes) / 1024.0;
}

// The whole save as every caller sees it: SaveUserCache(true), no cloud hook set. Second argument, what changed
// before each save: 0 a coin count (most saves), 1 a bonus word found (lists grow), 2 first save of a record
// (nothing serialised yet, as after start-up or a cloud restore).
void BM_SaveUserCache(benchmark::State& state) {
  eng::SetLogQuiet(true);
  Store store;
  const int mode = static_cast<int>(state.range(1));
  UserInfo base = MakeRecord(static_cast<size_t>(state.range(0)) * 1024);
  GameDataManager::userInfoCache = base;
  size_t bytes = GameDataManager::userInfoCache.ToJsonText().size();
  GameDataManager& gdm = GameDataManager::Instance();
  SyncFloor floor(store.dir);
  std::vector<double> ms;
  ms.reserve(state.max_iterations);
  int n = 0;
  for (auto _ : state) {
    UserInfo& u = GameDataManager::userInfoCache;
    ++n;
    if (mode == 2 || (mode == 1 && n % 50 == 0)) {
      state.PauseTiming();
      u = base;  // keeps the size near the nominal one; the copy starts with nothing serialised
      if (mode == 1) u.ToJsonText();
      state.ResumeTiming();
    }
    u.coin[0] = n;
    if (mode == 1) {
      std::string w = "FOUND" + std::to_string(n);
      u.gettedBonusWords[n % 3].list.push_back({StageLevel(20, n % 10), w});
      u.bonusDictionary[n % 3].list.push_back(w);
    }
    auto t0 = std::chrono::steady_clock::now();
    bool ok = gdm.SaveUserCache();
    auto t1 = std::chrono::steady_clock::now();
    if (!ok) state.SkipWithError("save failed");
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    state.PauseTiming();
    floor.Once(bytes);
    state.ResumeTiming();
  }
  Report(state, ms, bytes);
  floor.Report(state);
}
BENCHMARK(BM_SaveUserCache)
    ->ArgNames({"KB", "change"})
    ->ArgsProduct({{20, 200}, {0, 1, 2}})
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// The JSON text alone, to see the share of serialising in a save: with its pieces kept (arg 1) and from scratch
// as ToJson().dump() would make it (arg 0).
void BM_RecordToJsonText(benchmark::State& state) {
  UserInfo u = MakeRecord(static_cast<size_t>(state.range(0)) * 1024);
  const bool kept = state.range(1) != 0;
  size_t bytes = u.ToJsonText().size();
  std::vector<double> ms;
  ms.reserve(state.max_iterations);
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    std::string text = kept ? u.ToJsonText() : u.ToJson().dump();
    benchmark::DoNotOptimize(text.data());
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  Report(state, ms, bytes);
}
BENCHMARK(BM_RecordToJsonText)
    ->ArgNames({"KB", "kept"})
    ->ArgsProduct({{20, 200}, {0, 1}})
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);

// The store's write alone, for the same texts: what is left of a save once the JSON text is made. Second
// argument: 0 the text keeps its length (a few bytes differ), 1 it grows by one word each time.
void BM_StoreWriteOnly(benchmark::State& state) {
  eng::SetLogQuiet(true);
  Store store;
  UserInfo u = MakeRecord(static_cast<size_t>(state.range(0)) * 1024);
  const bool grows = state.range(1) != 0;
  std::string text = u.ToJsonText();
  const size_t bytes = text.size();
  SyncFloor floor(store.dir);
  std::vector<double> ms;
  ms.reserve(state.max_iterations);
  int n = 0;
  for (auto _ : state) {
    ++n;
    state.PauseTiming();
    if (grows) {
      if (n % 50 == 0) text.resize(bytes);
      text.insert(text.size() / 2, " ");  // JSON whitespace: a valid, longer text
    }
    text[text.size() / 3] = static_cast<char>('0' + n % 10);
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    bool ok = store.prefs->SetString("UserInfo", text);
    auto t1 = std::chrono::steady_clock::now();
    if (!ok) state.SkipWithError("write failed");
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    state.PauseTiming();
    floor.Once(bytes);
    state.ResumeTiming();
  }
  Report(state, ms, bytes);
  floor.Report(state);
}
BENCHMARK(BM_StoreWriteOnly)
    ->ArgNames({"KB", "grows"})
    ->ArgsProduct({{20, 200}, {0, 1}})
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// Reading the stored text back at start-up (once a run).
void BM_RecordParse(benchmark::State& state) {
  std::string text = MakeRecord(static_cast<size_t>(state.range(0)) * 1024).ToJsonText();
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    UserInfo u;
    bool ok = UserInfo::TryParse(text, u);
    benchmark::DoNotOptimize(ok);
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  Report(state, ms, text.size());
}
BENCHMARK(BM_RecordParse)->Arg(20)->Arg(200)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

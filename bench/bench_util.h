#pragma once
// What the game benchmarks share: order statistics of samples, the floors they are measured against, peak RSS
// and fresh data folders. Every figure is printed beside the floor measured in the same run.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kbench {

using Clock = std::chrono::steady_clock;
inline double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Stats {
  double min = 0, median = 0, p99 = 0, max = 0;
  size_t n = 0;
};
inline Stats Of(std::vector<double> v) {
  Stats s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.n = v.size();
  s.min = v.front();
  s.median = v[v.size() / 2];
  s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
  s.max = v.back();
  return s;
}

// An opaque copy of a whole frame of w x h ARGB pixels (SDL's straight blit, a row-wise memcpy): what no frame
// of that size can beat. Median of `rounds` copies, in milliseconds.
inline double FullFrameCopyFloorMs(int w, int h, int rounds = 60) {
  SDL_Surface* a = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* b = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!a || !b) return 0;
  SDL_FillRect(a, nullptr, 0xFF336699u);
  SDL_SetSurfaceBlendMode(a, SDL_BLENDMODE_NONE);
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    SDL_BlitSurface(a, nullptr, b, nullptr);
    ms.push_back(MsSince(t0));
  }
  SDL_FreeSurface(a);
  SDL_FreeSurface(b);
  return Of(ms).median;
}

// A "Name:   123 kB" line of /proc/self/status (VmRSS, RssFile, RssAnon, ...), in kB; 0 when absent.
inline long StatusKb(const std::string& field) {
  std::ifstream s("/proc/self/status");
  std::string line;
  while (std::getline(s, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return 0;
}

inline long PeakRssKb() {
  std::ifstream s("/proc/self/status");
  std::string line;
  while (std::getline(s, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// A new empty data folder, so each run starts as a first launch.
inline std::string FreshDir(const std::string& tag) {
  static int n = 0;
  auto d = std::filesystem::temp_directory_path() /
           ("kes-bench-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  std::filesystem::remove_all(d);
  std::filesystem::create_directories(d);
  return d.string();
}

// The line runs are compared by: `frame NAME median_ms=M p99_ms=P max_ms=X floor_ms=F`.
inline void PrintFrameLine(const std::string& name, const Stats& s, double floorMs) {
  std::printf("frame %s median_ms=%.3f p99_ms=%.3f max_ms=%.3f floor_ms=%.3f\n", name.c_str(), s.median, s.p99, s.max,
              floorMs);
}
inline void PrintPartLine(const std::string& name, const char* part, const Stats& s) {
  std::printf("  %s %s min_ms=%.4f median_ms=%.4f p99_ms=%.4f max_ms=%.4f n=%zu\n", part, name.c_str(), s.min, s.median,
              s.p99, s.max, s.n);
}

}  // namespace kbench

#include "platform/frame_loop.h"

#ifndef __EMSCRIPTEN__
#include <chrono>
#include <thread>

void RunFrameLoop(float hz, std::function<bool()> frame) {
  using clock = std::chrono::steady_clock;
  // Without a vsync that holds the frame, sleep out the rest of it; a little short of the full period, so a real
  // vsync is never missed.
  const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(0.95 / hz));
  for (;;) {
    auto start = clock::now();
    if (!frame()) return;
    std::this_thread::sleep_until(start + period);
  }
}
#endif

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/frame_loop.h"

namespace {
std::function<bool()>& Frame() {
  static auto* f = new std::function<bool()>;
  return *f;
}

void OnAnimationFrame() {
  if (!Frame()()) emscripten_cancel_main_loop();
}
}  // namespace

void RunFrameLoop(float, std::function<bool()> frame) {
  Frame() = std::move(frame);
  // 0 frames a second: on the page's animation frame. Simulating the endless loop hands control back to the
  // browser here and never returns.
  emscripten_set_main_loop(OnAnimationFrame, 0, 1);
}
#endif

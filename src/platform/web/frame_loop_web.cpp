#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/frame_loop.h"

namespace {
std::function<bool()>& Frame() {
  static auto* f = new std::function<bool()>;
  return *f;
}

void OnAnimationFrame() {
  static bool first = true;
  bool more = Frame()();
  if (first) {
    first = false;
    // The page (and the browser test) reads when the game first drew, from the navigation's start.
    EM_ASM({
      window['kesFirstFrameMs'] = performance.now();
      console.log('[render] first frame ' + Math.round(performance.now()) + ' ms after the page started');
    });
  }
  if (!more) emscripten_cancel_main_loop();
}
}  // namespace

void RunFrameLoop(float, std::function<bool()> frame) {
  Frame() = std::move(frame);
  // 0 frames a second: on the page's animation frame. Simulating the endless loop hands control back to the
  // browser here and never returns.
  emscripten_set_main_loop(OnAnimationFrame, 0, 1);
}
#endif

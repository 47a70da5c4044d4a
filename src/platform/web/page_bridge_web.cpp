#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/page_bridge.h"

namespace {
std::function<std::string()>& Reader() {
  static auto* r = new std::function<std::string()>;
  return *r;
}
}  // namespace

void SetPageStateReader(std::function<std::string()> reader) { Reader() = std::move(reader); }

// Module.ccall('kes_page_state', 'string'): the game's dump line, or "" before the game is up. Read only.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kes_page_state() {
  static std::string last;
  last = Reader() ? Reader()() : std::string();
  return last.c_str();
}
#endif

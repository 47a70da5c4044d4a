/*
 * Keeps the game's query function and lets the page's script call it through an exported C
 * function, which passes the question on and returns the answer as text.
 */
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/page_bridge.h"

namespace {
std::function<std::string(const std::string&)>& Query() {
  static auto* q = new std::function<std::string(const std::string&)>;
  return *q;
}
}  // namespace

void SetPageQuery(std::function<std::string(const std::string&)> query) { Query() = std::move(query); }

// Module.ccall('kes_page_query', 'string', ['string'], ['dump']): "" before the game is up.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kes_page_query(const char* question) {
  // Static, so the returned pointer outlives the call; the next question overwrites it.
  static std::string last;
  last = Query() && question ? Query()(question) : std::string();
  return last.c_str();
}
#endif

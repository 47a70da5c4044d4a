// Addresses open in a new tab of the browser (callers choose which addresses may open, as on the desktop).
#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "engine/core/log.h"
#include "platform/open_url.h"

extern "C" int kes_open_tab(const char* url);  // kestrova_web.js

namespace {
std::function<bool(const std::string&)>& Handler() {
  static std::function<bool(const std::string&)> h;
  return h;
}
}  // namespace

void SetOpenURLHandler(std::function<bool(const std::string&)> handler) { Handler() = std::move(handler); }

bool OpenURL(const std::string& url) {
  eng::Log("[QZ] open address: " + url);
  if (Handler()) return Handler()(url);
  if (!kes_open_tab(url.c_str())) {
    eng::LogError("[QZ] the browser refused to open a tab for the address");
    return false;
  }
  return true;
}
#endif

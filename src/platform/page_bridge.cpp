#include "platform/page_bridge.h"

#ifndef __EMSCRIPTEN__
void SetPageStateReader(std::function<std::string()>) {}
#endif

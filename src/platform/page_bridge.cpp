/*
 * Outside the browser build the query is dropped unstored, so it never runs.
 */
#include "platform/page_bridge.h"

#ifndef __EMSCRIPTEN__
void SetPageQuery(std::function<std::string(const std::string&)>) {}
#endif

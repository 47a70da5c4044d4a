#pragma once
// What the page hosting the game may read of it: the browser build hands the dump line to the page's script
// (the browser test plays by pointer events and reads the state this way). The desktop has no page: no-op.
#include <functional>
#include <string>

void SetPageStateReader(std::function<std::string()> reader);

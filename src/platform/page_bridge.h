#pragma once
// What the page hosting the game may ask of it, read only: the browser build hands the page's script the dump
// line and where a node is on the screen (the browser test plays by pointer events this way). The desktop has no
// page: no-op.
#include <functional>
#include <string>

// `query` answers "dump" with the dump line and "where NAME" with {"x":..,"y":..} (screen pixels) or null.
void SetPageQuery(std::function<std::string(const std::string&)> query);

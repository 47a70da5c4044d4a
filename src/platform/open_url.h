#pragma once
// Opens an address with the system (browser, mail app, app market).
#include <functional>
#include <string>

// Logs the address and hands it to the desktop's opener when a display exists. False when nothing could take it.
bool OpenURL(const std::string& url);

// Tests: where addresses go instead of the system (none: back to the system).
void SetOpenURLHandler(std::function<bool(const std::string&)> handler);

/*
 * Sends each line to standard error unless quieted, then to every living LogCapture; captures join
 * the list when constructed and leave it when destroyed.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace eng {
namespace {
// A local static is built on first use, so the list exists even for a capture made during static
// initialisation.
std::vector<LogCapture*>& Captures() {
  static std::vector<LogCapture*> c;
  return c;
}
bool g_quiet = false;

void Emit(const std::string& line, bool error) {
  if (!g_quiet) {
    std::fprintf(stderr, "%s%s\n", error ? "ERROR: " : "", line.c_str());
  }
  for (auto* c : Captures()) c->lines.push_back(error ? "ERROR: " + line : line);
}
}  // namespace

void Log(const std::string& line) { Emit(line, false); }
void LogError(const std::string& line) { Emit(line, true); }
void SetLogQuiet(bool quiet) { g_quiet = quiet; }

LogCapture::LogCapture() { Captures().push_back(this); }
LogCapture::~LogCapture() { std::erase(Captures(), this); }
bool LogCapture::Contains(const std::string& part) const {
  for (auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}
}  // namespace eng

#pragma once
// The engine log: normal and error lines, to standard error (never standard output,
// which the headless runner keeps for dump lines). Tests can capture lines.
#include <functional>
#include <string>
#include <vector>

namespace eng {

void Log(const std::string& line);
void LogError(const std::string& line);

// Test hook: while a capture is alive, every line is also appended to `lines`
// (errors prefixed with "ERROR: ").
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> lines;
  bool Contains(const std::string& part) const;
};

// Silences standard error output (lines still reach captures); for benchmarks.
void SetLogQuiet(bool quiet);

}  // namespace eng

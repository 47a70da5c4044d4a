// Fuzz target for the runner's command parser: any script line and any command line parse without a fault,
// and what a line is accepted as stays within the runner's limits (times 0 to a day, finite coordinates).
// Lines are split at '\n'; a line starting with '-' is also split at spaces into command-line arguments.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "app/script_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string raw; std::getline(in, raw);) {
    if (!raw.empty() && raw[0] == '-') {
      std::vector<std::string> args;
      std::istringstream words(raw);
      for (std::string w; words >> w;) args.push_back(w == "''" ? std::string() : w);
      GameOptions o;
      std::string error;
      if (GameOptions::Parse(args, o, error)) {
        if (o.startLevel && (o.startLevel->first < 1 || o.startLevel->second < 0)) std::abort();
        if (o.width && (o.width < 100 || o.width > 8192 || o.height < 100 || o.height > 8192)) std::abort();
      } else if (error.empty()) {
        std::abort();
      }
    }
    auto line = SplitScriptLine(raw);
    if (!line) continue;
    if (line->cmd.empty() || line->cmd.find('#') != std::string::npos) std::abort();
    BuiltinCommand c;
    std::string error;
    if (!ParseBuiltin(*line, c, error)) {
      if (error.empty()) std::abort();
      continue;
    }
    if (!std::isfinite(c.seconds) || c.seconds < 0 || c.seconds > kMaxCommandSeconds) std::abort();
    for (float v : {c.x, c.y, c.x2, c.y2})
      if (!std::isfinite(v)) std::abort();
  }
  return 0;
}

// Kestrova: a word puzzle game. Starts in a window, or headless for scripts and tests.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "app/script_commands.h"
#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/res/paths.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  GameOptions opt;
  std::string error;
  if (!GameOptions::Parse(args, opt, error)) {
    const std::string help = RunnerHelpText();
    std::cerr << "kestrova: " << error << "\n" << help.substr(0, help.find("\n\n") + 1);
    return 2;
  }
  if (opt.help) {
    std::cout << RunnerHelpText();
    return 0;
  }
  if (opt.version) {
    std::cout << "kestrova " << eng::Device::AppVersion() << "\nassets: " << eng::Paths::AssetsDir() << "\n";
    return 0;
  }
  // On the heap: in the browser the frame loop outlives main's stack. The process ends with _Exit either way.
  GameHost& host = *new GameHost(opt);
  if (!host.Boot()) {
    eng::LogError("the game could not start");
    return 1;
  }
  int rc = 0;
  if (!opt.headless) {
    rc = host.RunWindow();
  } else if (opt.scriptFile.empty()) {
    rc = host.RunScript(std::cin, std::cout);
  } else {
    std::ifstream in(opt.scriptFile);
    if (!in) {
      eng::LogError("cannot open script " + opt.scriptFile);
      return 1;
    }
    rc = host.RunScript(in, std::cout);
  }
  // Saved and closed; the rest is memory the system takes back at once.
  host.CloseForExit();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(rc);
}

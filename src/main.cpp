// Kestrova: a word puzzle game. Starts in a window, or headless for scripts and tests.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "app/script_commands.h"
#include "engine/core/log.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  GameOptions opt;
  std::string error;
  if (!GameOptions::Parse(args, opt, error)) {
    std::cerr << "kestrova: " << error << "\n"
              << "usage: kestrova [--headless] [--data-dir DIR] [--size WxH] [--system-language ko|en|ja]\n"
                 "                [--seed N] [--script FILE] [--level STAGE LEVEL] [--help]\n";
    return 2;
  }
  if (opt.help) {
    std::cout << RunnerHelpText();
    return 0;
  }
  GameHost host(opt);
  if (!host.Boot()) {
    eng::LogError("the game could not start");
    return 1;
  }
  if (!opt.headless) return host.RunWindow();
  if (opt.scriptFile.empty()) return host.RunScript(std::cin, std::cout);
  std::ifstream in(opt.scriptFile);
  if (!in) {
    eng::LogError("cannot open script " + opt.scriptFile);
    return 1;
  }
  return host.RunScript(in, std::cout);
}

/*
 * Boots a game in its own folder, feeds it the script and parses the output line by line, so a
 * script may print nothing but JSON.
 */
#pragma once
// Runs a script through the real game, headless, on a fresh data folder; returns the dump lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_host.h"

inline std::vector<nlohmann::json> PlayHeadless(const std::string& script, const std::string& tag) {
  auto dir = std::filesystem::temp_directory_path() / ("kes-play-" + tag + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::vector<nlohmann::json> dumps;
  {
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = "en";
    // Lives in the inner block so that the host is destroyed before its folder is removed.
    GameHost host(o);
    // Not ASSERT, which cannot be used in a function returning a value.
    EXPECT_TRUE(host.Boot());
    std::istringstream in(script);
    std::ostringstream out;
    host.RunScript(in, out);
    EXPECT_EQ(host.errors, 0);
    std::istringstream lines(out.str());
    for (std::string l; std::getline(lines, l);) dumps.push_back(nlohmann::json::parse(l));
  }
  std::filesystem::remove_all(dir);
  return dumps;
}

/*
 * Builds store, engine and managers in order of dependence before each test, and tears the engine
 * and store down in reverse.
 */
#pragma once
// A running engine on the null back-ends with a fresh store, for tests of the application frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/manager_resets.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/backend/factory.h"
#include "engine/core/engine.h"
#include "engine/prefs/preferences.h"

class AppFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id separates parallel test processes, the counter separates tests within one.
    dir = std::filesystem::temp_directory_path() /
          ("kes-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    prefs = std::make_unique<eng::Preferences>((dir / "prefs.db").string());
    eng::Preferences::SetCurrent(prefs.get());
    engine = std::make_unique<eng::Engine>(eng::CreateNullRenderer(), eng::CreateNullAudio());
    eng::Screen::SetSizePx({1080, 1920});
    ResetManagers();
    GameDataManager::Instance().PreInit();
  }
  void TearDown() override {
    // The engine goes while its preferences still exist, and the current pointer is cleared before
    // they are freed.
    engine.reset();
    eng::Preferences::SetCurrent(nullptr);
    prefs.reset();
    std::filesystem::remove_all(dir);
  }
  // Frames of 1/60 s.
  void Run(float seconds) {
    // Rounds to the nearest frame: 0.33 s is 19.8 frames and runs 20, not 19.
    int frames = static_cast<int>(seconds * 60 + 0.5f);
    for (int i = 0; i < frames; ++i) engine->Frame(1.0f / 60.0f);
  }
  std::filesystem::path dir;
  std::unique_ptr<eng::Preferences> prefs;
  std::unique_ptr<eng::Engine> engine;
  static inline int counter = 0;
};

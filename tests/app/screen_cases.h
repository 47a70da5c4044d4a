/*
 * Builds a table of named cases, each of which boots its own game and steers it to one picture
 * with script commands, direct writes to the player record and popup calls. A user calls setUp
 * with the screen size and keeps the returned Game alive while looking at it. If the case has a
 * finger, it is made after setUp, since it reads the live screen size or tile positions, and its
 * Next is then called once per frame. Failures of the set-up end the process, so a caller needs no
 * test framework.
 */
#pragma once
// Every screen and popup of the game brought up as a player would see it, headless on a fresh English player:
// shared by the reference screenshot test and the screens benchmark, so both look at the same screens.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "data/content_tables.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "game/word_block.h"
#include "popups/level_clear_popup.h"
#include "popups/popup_manager.h"

namespace screens {

// Owns a running game together with its data directory. It can be moved but not copied, which lets
// the set-up functions return it by value.
struct Game {
  std::unique_ptr<GameHost> host;
  std::filesystem::path dir;
  Game() = default;
  Game(Game&&) = default;
  Game& operator=(Game&&) = default;
  ~Game() {
    // The host has to go before its directory is deleted.
    host.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // The command's output is thrown away and no error is passed back, so a mistyped line goes
  // unnoticed here and shows only as a wrong picture.
  void Cmd(const std::string& line) {
    std::ostringstream out;
    host->RunCommand(line, out);
  }
  static PopupManager* Pm() { return PopupManager::Existing(); }
  // Whatever the screen showed on arrival goes (daily offers and the like).
  void ClearPopups() {
    // Closing one popup can bring up the next, so the loop is bounded: at most 6 popups with half
    // a second after each, 3 seconds of game time in all. The manager is looked up anew each time
    // and may be null.
    for (int i = 0; i < 6 && Pm() && !Pm()->IsStackEmpty(); ++i) {
      Pm()->PopHidePopup(true);
      Cmd("advance 0.5");
    }
  }
};

// A fresh English player; with a level, the puzzle opens on it once start-up is done.
inline Game Boot(int w, int h, std::optional<std::pair<int, int>> level = std::nullopt) {
  eng::SetLogQuiet(true);
  static int n = 0;
  Game g;
  g.dir = std::filesystem::temp_directory_path() /
          ("kes-screens-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  std::filesystem::remove_all(g.dir);
  std::filesystem::create_directories(g.dir);
  GameOptions o;
  o.headless = true;
  o.dataDir = g.dir.string();
  o.systemLanguage = "en";
  o.width = w;
  o.height = h;
  o.seed = 7;
  o.startLevel = level;
  g.host = std::make_unique<GameHost>(o);
  if (!g.host->Boot()) {
    std::fprintf(stderr, "the game does not boot\n");
    std::exit(1);
  }
  return g;
}

inline constexpr std::pair<int, int> kLevel{17, 9};

// Climbs to the topmost node to find the canvas, whose conversion turns the tile's position into
// screen pixels. Without a canvas on the root the position is returned as it is.
inline eng::Vec2 TilePx(const WordBlock* t) {
  const eng::Node* root = t->node;
  while (root->Parent()) root = root->Parent();
  auto* c = root->GetComponent<eng::Canvas>();
  return c ? c->CanvasToScreen(t->BGPos()) : t->BGPos();
}

// A finger on a closed path of points, one per frame; pressed where `down` says so.
struct Finger {
  std::vector<eng::Vec2> path;
  std::vector<bool> down;
  size_t step = 0;
  bool pressed = false;
  void Next() {
    if (path.empty()) return;
    // The path repeats without end: with 59 points, step 59 is point 0 again. A path should
    // therefore end near where it began, or the finger jumps.
    size_t i = step++ % path.size();
    auto& p = eng::Engine::Get().pointer;
    if (down[i] && !pressed) {
      p.Down(path[i]);
      pressed = true;
    } else if (down[i]) {
      p.Move(path[i]);
    } else if (pressed) {
      p.Up(path[i]);
      pressed = false;
    }
  }
  // A drag from a to b (fractions of the screen) over `frames`, then `rest` frames off the glass.
  void AddDrag(eng::Vec2 a, eng::Vec2 b, int frames, int rest) {
    eng::Vec2 s = eng::Screen::SizePx();
    for (int k = 0; k <= frames; ++k) {
      eng::Vec2 f = eng::Lerp(a, b, static_cast<float>(k) / frames);
      path.push_back({f.x * s.x, f.y * s.y});
      down.push_back(true);
    }
    for (int k = 0; k < rest; ++k) {
      // The resting frames repeat the last point, so the release happens exactly where the drag
      // ended.
      path.push_back(path.back());
      down.push_back(false);
    }
  }
};

// Down on tile 0, round the wheel and back: the trace grows and shrinks.
inline Finger TraceFinger() {
  Finger f;
  SolvingArea* area = InGameManager::Instance ? InGameManager::Instance->solvingArea : nullptr;
  // At least two tiles are needed: with fewer there is no leg between tiles and the path would be
  // empty.
  if (!area || !area->blockPool || area->blockPool->PopList().size() < 2) {
    std::fprintf(stderr, "the puzzle is not up\n");
    std::exit(1);
  }
  std::vector<eng::Vec2> at;
  for (auto* t : area->blockPool->PopList()) at.push_back(TilePx(t));
  // Six points per leg, at 0/6 to 5/6 of the way; the end tile is left out because the next leg
  // starts on it. Five tiles give 4 legs, so 24 points out and 24 back.
  for (size_t i = 0; i + 1 < at.size(); ++i)
    for (int s = 0; s < 6; ++s) f.path.push_back(eng::Lerp(at[i], at[i + 1], s / 6.0f));
  // The way back stops one sixth short of tile 0, and the wrap to the first point closes the gap.
  for (size_t i = at.size() - 1; i > 0; --i)
    for (int s = 0; s < 6; ++s) f.path.push_back(eng::Lerp(at[i], at[i - 1], s / 6.0f));
  // Down throughout, so the finger is pressed once and never lifts: the word is never submitted,
  // however long the case runs.
  f.down.assign(f.path.size(), true);
  return f;
}

struct Case {
  std::string name;
  // Each call boots a separate game, so cases do not share a player record.
  std::function<Game(int w, int h)> setUp;
  std::function<Finger()> finger;  // none: the finger stays off
};

inline Game OnStageMenu(int w, int h) {
  Game g = Boot(w, h);
  g.Cmd("advance 12.5");
  g.ClearPopups();
  return g;
}

inline Game OnPuzzle(int w, int h) {
  Game g = Boot(w, h, kLevel);
  g.Cmd("advance 6");
  g.ClearPopups();
  return g;
}

inline std::vector<Case> Cases() {
  std::vector<Case> c;
  c.push_back({"stage_menu", OnStageMenu, nullptr});
  c.push_back({"stage_menu_carousel", OnStageMenu, [] {
                 Finger f;
                 // There and back, so the carousel is not pushed further along with each repeat of
                 // the path.
                 f.AddDrag({0.83f, 0.42f}, {0.28f, 0.42f}, 18, 40);
                 f.AddDrag({0.28f, 0.42f}, {0.83f, 0.42f}, 18, 40);
                 return f;
               }});
  c.push_back({"puzzle_trace", OnPuzzle, TraceFinger});
  c.push_back({"level_clear",
               [](int w, int h) {
                 Game g = OnPuzzle(w, h);
                 // Index 1 belongs to English, the currentLan value of an English player; the
                 // other per-language lists written below use it too. The gauge is set before the
                 // popup is shown.
                 GameDataManager::userInfoCache.gauges[1] = 40;
                 LevelClearPopup::Instance->SetIsUpdateGauge(true);
                 g.Pm()->ShowPopup(PopupType::LEVEL_CLEAR);
                 return g;
               },
               nullptr});
  c.push_back({"lucky_wheel_spin",
               [](int w, int h) {
                 Game g = OnPuzzle(w, h);
                 // The setting lives in a shared table, not in this Game, so it is put back below;
                 // otherwise later cases in the same process would run with it. The table may be
                 // absent, hence the null check.
                 if (auto* s = SdbManager::GetSdbOrNull<CommonSetting>()) s->isForTestFlight = true;
                 g.Pm()->ShowPopup(PopupType::LUCKY_WHEEL, true);
                 g.Cmd("advance 0.8");
                 // The same slice every run, so the picture can be compared.
                 ValuePercent::SetRandomRange([](float lo, float hi) { return (lo + hi) * 0.5f; });
                 g.Cmd("tap-node OnPressedAdsBtn");
                 // The range hook is static as well. An empty function takes the midpoint rule
                 // away once the tap has used it.
                 ValuePercent::SetRandomRange({});
                 if (auto* s = SdbManager::GetSdbOrNull<CommonSetting>()) s->isForTestFlight = false;
                 return g;
               },
               nullptr});
  c.push_back({"stage_clear",
               [](int w, int h) {
                 Game g = OnStageMenu(w, h);
                 g.Cmd("reach 3 0");
                 GameDataManager::userInfoCache.clearStage[1].list = {true, false, false};
                 g.Cmd("popup STAGE_CLEAR");
                 return g;
               },
               nullptr});
  c.push_back({"new_stage_flight",
               [](int w, int h) {
                 Game g = OnStageMenu(w, h);
                 g.Cmd("reach 4 0");
                 // The list must not be empty here, since pop_back on an empty one is undefined;
                 // the edit therefore comes after reach. Opening STAGE afterwards initialises the
                 // screen again on the shortened list.
                 GameDataManager::userInfoCache.clearStage[1].list.pop_back();
                 g.Cmd("open-scene STAGE");
                 g.Cmd("advance 0.5");
                 g.ClearPopups();
                 g.Cmd("tap-node playBtn");
                 return g;
               },
               nullptr});
  c.push_back({"world_map_scroll",
               [](int w, int h) {
                 Game g = OnStageMenu(w, h);
                 g.Cmd("reach 12 0");
                 g.Cmd("open-scene WORLDMAP");
                 g.Cmd("advance 0.5");
                 return g;
               },
               [] {
                 Finger f;
                 f.AddDrag({0.5f, 0.68f}, {0.5f, 0.36f}, 20, 30);
                 f.AddDrag({0.5f, 0.36f}, {0.5f, 0.68f}, 20, 30);
                 return f;
               }});
  c.push_back({"level_grid_scroll",
               [](int w, int h) {
                 Game g = OnStageMenu(w, h);
                 g.Cmd("reach 2 0");
                 g.Cmd("open-scene LEVEL 1");
                 g.Cmd("advance 0.5");
                 return g;
               },
               [] {
                 Finger f;
                 f.AddDrag({0.5f, 0.73f}, {0.5f, 0.36f}, 20, 30);
                 f.AddDrag({0.5f, 0.36f}, {0.5f, 0.73f}, 20, 30);
                 return f;
               }});
  c.push_back({"tutorial",
               [](int w, int h) {
                 // Boots directly instead of through OnPuzzle, whose ClearPopups would close the
                 // guide.
                 Game g = Boot(w, h, kLevel);
                 g.Cmd("advance 6");  // the first visit brings the how-to-play guide
                 return g;
               },
               nullptr});
  c.push_back({"bonus_words",
               [](int w, int h) {
                 Game g = OnPuzzle(w, h);
                 GameDataManager::userInfoCache.bonusDictionary[1].list = {"NET", "WET", "NEWT", "WEN", "TENT", "STEW"};
                 g.Cmd("tap-node bonusBtn");
                 return g;
               },
               nullptr});
  c.push_back({"dictionary_meaning",
               [](int w, int h) {
                 Game g = OnStageMenu(w, h);
                 // TEN has to be among these words: its entry is tapped by that name below.
                 GameDataManager::userInfoCache.dictionaries[1].list = {"WENT", "TEN", "NEW", "NET", "WET", "STONE"};
                 g.Cmd("tap-node OnPressedBonusPopup");
                 g.Cmd("advance 0.5");
                 g.Cmd("tap-node TEN");
                 return g;
               },
               nullptr});
  c.push_back({"settings",
               [](int w, int h) {
                 Game g = OnStageMenu(w, h);
                 g.Cmd("tap-node OnPressedSettingPopup");
                 return g;
               },
               nullptr});
  for (const char* t : {"TUTORIAL2", "TUTORIAL3", "TUTORIAL4"}) {
    // A copy that the lambda captures by value, since setUp is called long after this loop has
    // ended. "TUTORIAL" has 8 letters, so substr(8) leaves the digit and the case is named
    // tutorial2.
    std::string type = t;
    c.push_back({"tutorial" + type.substr(8),
                 [type](int w, int h) {
                   Game g = OnPuzzle(w, h);
                   g.Cmd("popup " + type);
                   return g;
                 },
                 nullptr});
  }
  return c;
}

}  // namespace screens

// The runner's view of the level menu and the world map: dump members while they are up, and two commands for
// scripts that need a given progress or screen without playing their way there.
//   reach STAGE LEVEL      sets the furthest stage and level of the current language (and saves)
//   open-scene KIND [S]    shows LEVEL (of stage S), WORLDMAP or STAGE through the scene manager
#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/scene_manager.h"
#include "data/game_data_manager.h"
#include "data/protect_problem.h"
#include "engine/core/log.h"
#include "engine/ui/scroll.h"
#include "menus/level_menu.h"
#include "menus/plag_obj.h"
#include "menus/world_map.h"

namespace {
// Accepts a number only if it takes up the whole string: "12" passes, while "12x", "+3", an empty
// string and a value too large for int all fail. A minus sign parses, so callers check the range
// themselves. On failure v keeps the value it had.
bool ParseInt(const std::string& s, int& v) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// False while there is no scene manager or it is not initialized yet; the current kind is asked
// for only after both checks, so a dump may run at any moment.
bool Shown(SCENE_KIND kind) {
  auto* sm = SceneManager::Existing();
  return sm && sm->IsInitialized() && sm->CurrentSceneKind() == kind;
}

// False means only that the command has another name. A bad reach still returns true, after
// counting an error in the host and logging it, and changes nothing in the record.
bool ReachCommand(const std::string& cmd, const std::vector<std::string>& args, std::ostream&, GameHost& host) {
  if (cmd != "reach") return false;
  int stage = 0, level = 0;
  int stages = static_cast<int>(ProtectedPromplems::Instance().stageData().Count());
  // One stage past the last is allowed and means that every stage is passed: with 10 stages, 11 is
  // accepted and 12 is not. The level has no upper limit here, only the check against negatives.
  if (args.size() != 2 || !ParseInt(args[0], stage) || !ParseInt(args[1], level) || stage < 1 || stage > stages + 1 ||
      level < 0) {
    ++host.errors;
    eng::LogError("bad command 'reach': reach STAGE LEVEL (stage 1.." + std::to_string(stages + 1) + ")");
    return true;
  }
  // A reference into the shared cache, so the writes below change the live record at once, before
  // it is saved.
  UserInfo& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  // Both per-language lists are checked before either is written, so a failure cannot leave the
  // furthest level changed and the stage list not.
  if (lan >= user.maxSL.size() || lan >= user.clearStage.size()) {
    ++host.errors;
    eng::LogError("bad command 'reach': the record has no entry for the current language");
    return true;
  }
  user.maxSL[lan] = StageLevel(stage, level);
  // Every stage up to the one in progress has been entered; the passed ones paid their reward.
  auto& entered = user.clearStage[lan].list;
  // The list never grows beyond the real stages. With 10 stages, "reach 4 2" gives 4 entries with
  // the first three set true; "reach 11 0" gives 10 entries, all true.
  int want = std::min(stage, stages);
  // Going back to an earlier stage drops the entries of the later ones; going forward adds new
  // entries as false.
  if (static_cast<int>(entered.size()) > want) entered.resize(static_cast<size_t>(want));
  while (static_cast<int>(entered.size()) < want) entered.push_back(false);
  for (int i = 0; i + 1 < stage && i < want; ++i) entered[static_cast<size_t>(i)] = true;
  GameDataManager::Instance().SaveUserCache(false);
  return true;
}

bool OpenSceneCommand(const std::string& cmd, const std::vector<std::string>& args, std::ostream&, GameHost& host) {
  if (cmd != "open-scene") return false;
  // Returns true so that "return fail(...)" both reports the error and marks the command as
  // handled.
  auto fail = [&host](const std::string& why) {
    ++host.errors;
    eng::LogError("bad command 'open-scene': " + why);
    return true;
  };
  auto* sm = SceneManager::Existing();
  // Tested before the arguments, so a script that runs too early gets this message whatever it
  // asked for.
  if (!sm || !sm->IsInitialized()) return fail("the screens are not up yet");
  if (args.empty()) return fail("open-scene LEVEL STAGE | WORLDMAP | STAGE");
  if (args[0] == "LEVEL") {
    int stage = 0;
    // The checks run left to right: the stage is looked up only once exactly two arguments are
    // there and the second has parsed.
    if (args.size() != 2 || !ParseInt(args[1], stage) || !ProtectedPromplems::Instance().stageData().Find(stage))
      return fail("LEVEL needs a stage number of the current language");
    if (!LevelMenu::Instance) return fail("no level menu");
    // The stage is selected before the change of scene, so the menu already holds it when the
    // change begins.
    LevelMenu::Instance->stage = stage;
    sm->ChangeScene(SCENE_KIND::LEVEL);
  } else if (args[0] == "WORLDMAP" && args.size() == 1) {
    sm->ChangeScene(SCENE_KIND::WORLDMAP);
  } else if (args[0] == "STAGE" && args.size() == 1) {
    sm->ChangeScene(SCENE_KIND::STAGE);
  } else {
    return fail("open-scene LEVEL STAGE | WORLDMAP | STAGE");
  }
  return true;
}

// Locked leaves the switch and shares the last return, which also gives a value outside the enum a
// name.
const char* LevelCellStateName(LevelCellState s) {
  switch (s) {
    case LevelCellState::Cleared: return "cleared";
    case LevelCellState::Current: return "current";
    case LevelCellState::Locked: break;
  }
  return "locked";
}

// The pointer must really be an ordered_json, since the cast cannot check it. Each member is added
// only while its scene is the current one, so a script can tell from a missing key that the screen
// is not up.
void DumpMaps(void* orderedJson) {
  auto& j = *static_cast<nlohmann::ordered_json*>(orderedJson);
  if (Shown(SCENE_KIND::LEVEL) && LevelMenu::Instance && LevelMenu::Instance->levelScroll) {
    LevelScroll* ls = LevelMenu::Instance->levelScroll;
    nlohmann::ordered_json cells = nlohmann::ordered_json::array();
    // An item for which the grid returns no cell is skipped, so "cells" can be shorter than
    // "levels". Its "level" is the index from 0: the button showing 1 is listed as level 0.
    if (ls->grid)
      for (int i = 0; i < ls->grid->ItemCount(); ++i)
        if (eng::Node* c = ls->grid->GetCellForItem(i))
          if (auto* cell = c->GetComponent<LevelCell>())
            cells.push_back({{"level", i}, {"open", cell->IsOpened()}, {"state", LevelCellStateName(cell->State())}});
    j["levelMenu"] = {{"stage", LevelMenu::Instance->stage},
                      {"levels", ls->grid ? ls->grid->ItemCount() : 0},
                      {"scroll", ls->contentTrs ? ls->contentTrs->rect.anchoredPosition.y : 0.0f},
                      {"cells", cells}};
  }
  if (Shown(SCENE_KIND::WORLDMAP) && WorldMap::Instance) {
    WorldMap* wm = WorldMap::Instance;
    nlohmann::ordered_json flags = nlohmann::ordered_json::array();
    // Flags merged into a marker are listed too, with "shown" false, because merging only
    // deactivates their nodes.
    if (wm->plagPool)
      for (PlagObj* p : wm->plagPool->PopList())
        flags.push_back({{"x", p->node->rect.anchoredPosition.x},
                         {"y", p->node->rect.anchoredPosition.y},
                         {"playing", p->IsPlaying()},
                         {"shown", p->node->ActiveSelf()}});
    nlohmann::ordered_json clusters = nlohmann::ordered_json::array();
    for (const auto& m : wm->plagClusters.Markers())
      clusters.push_back({{"x", m.at.x}, {"y", m.at.y}, {"count", m.count}});
    nlohmann::ordered_json cards = nlohmann::ordered_json::array();
    if (wm->scrollView && wm->scrollView->grid) {
      eng::RecyclingGridView* g = wm->scrollView->grid;
      // Cards are skipped like level cells when the grid has none for the item, but "stage" counts
      // from 1, unlike "level" above.
      for (int i = 0; i < g->ItemCount(); ++i)
        if (eng::Node* c = g->GetCellForItem(i))
          if (auto* cell = c->GetComponent<WorldMapCell>())
            cards.push_back({{"stage", i + 1}, {"open", cell->IsOpened()}});
    }
    // Without a balloon the dump still holds a pair, 0 and 0, so its shape stays the same.
    eng::Vec2 b = wm->hotAirBalloon ? wm->hotAirBalloon->rect.anchoredPosition : eng::Vec2{0, 0};
    j["worldMap"] = {
        {"flags", flags}, {"clusters", clusters}, {"zoom", wm->Zoom()}, {"balloon", {b.x, b.y}}, {"postcards", cards}};
  }
}
}  // namespace

void RegisterMapMenuCommands() {
  // Later calls do nothing; otherwise the commands and the dump member would be added again.
  static bool added = false;
  if (added) return;
  added = true;
  GameHost::AddCommand(ReachCommand);
  GameHost::AddCommand(OpenSceneCommand);
  GameHost::AddDumpMember(DumpMaps);
}

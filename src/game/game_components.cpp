// The in-game screen's component types, and the runner's "trace" command and dump members.
#include "game/game_components.h"

#include <ostream>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/scene_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/layout.h"
#include "game/answer_cell.h"
#include "game/current_text.h"
#include "game/letter_flight.h"
#include "game/in_game_manager.h"
#include "game/keyboard_play.h"
#include "game/solving_area.h"
#include "game/word_block.h"

namespace {

bool InGameShown() {
  // Never create the scene manager from here: the dump runs during the splash too.
  auto* sm = SceneManager::Existing();
  return sm && sm->IsInitialized() && sm->CurrentSceneKind() == SCENE_KIND::INGAME && InGameManager::Instance &&
         InGameManager::Instance->solvingArea && InGameManager::Instance->solvingArea->isInit;
}

eng::Vec2 TileScreenPos(const WordBlock* tile) {
  const eng::Node* root = tile->node;
  while (root->Parent()) root = root->Parent();
  auto* c = root->GetComponent<eng::Canvas>();
  return c ? c->CanvasToScreen(tile->BGPos()) : tile->BGPos();
}

// trace WORD: press on the tile of the first letter, move over the tiles of the others, release.
bool TraceCommand(const std::string& cmd, const std::vector<std::string>& args, std::ostream&, GameHost& host) {
  if (cmd != "trace") return false;
  auto fail = [&host](const std::string& why) {
    ++host.errors;
    eng::LogError("trace: " + why);
    return true;
  };
  if (args.size() != 1) return fail("usage: trace WORD");
  if (!InGameShown()) return fail("the in-game screen is not shown");
  SolvingArea* sa = InGameManager::Instance->solvingArea;
  if (!sa->blockPool) return fail("no wheel");
  // Letters are matched to tiles as the word check compares them; each tile is used once.
  std::vector<WordBlock*> tiles = sa->blockPool->PopList();
  std::vector<WordBlock*> path;
  for (const std::string& letter : SolvingArea::Letters(SolvingArea::ToUpper(args[0]))) {
    auto it = std::find_if(tiles.begin(), tiles.end(), [&](WordBlock* t) { return t && t->myText == letter; });
    if (it == tiles.end()) return fail("no free tile for letter '" + letter + "' of " + args[0]);
    path.push_back(*it);
    *it = nullptr;
  }
  // A trace the wheel cannot feel would do nothing at all: say what takes the touch instead.
  if (std::string by = host.TouchSwallowedBy(TileScreenPos(path[0]), path[0]->node); !by.empty())
    return fail("the wheel does not take the touch for " + args[0] + ": it lands on " + by);
  auto& ptr = eng::Engine::Get().pointer;
  constexpr double kFrame = 1.0 / 60.0;
  constexpr int kStepsPerTile = 4;
  eng::Vec2 at = TileScreenPos(path[0]);
  ptr.Down(at);
  host.Advance(kFrame);
  for (size_t i = 1; i < path.size(); ++i) {
    eng::Vec2 to = TileScreenPos(path[i]);
    for (int s = 1; s <= kStepsPerTile; ++s) {
      ptr.Move(eng::Lerp(at, to, static_cast<float>(s) / kStepsPerTile));
      host.Advance(kFrame);
    }
    at = to;
  }
  ptr.Up(at);
  host.Advance(kFrame);
  return true;
}

void DumpInGame(void* orderedJson) {
  if (!InGameShown()) return;
  auto& j = *static_cast<nlohmann::ordered_json*>(orderedJson);
  SolvingArea* sa = InGameManager::Instance->solvingArea;
  j["level"] = {{"stageIdx", sa->currSL.stageIdx}, {"levelIdx", sa->currSL.levelIdx}};
  j["wheel"] = sa->currStage.map;
  // Where each tile of the wheel is, in screen pixels (a driver that plays by real pointer events needs it).
  nlohmann::ordered_json tiles = nlohmann::ordered_json::array();
  if (sa->blockPool)
    for (WordBlock* t : sa->blockPool->PopList()) {
      eng::Vec2 at = TileScreenPos(t);
      tiles.push_back({{"letter", t->myText}, {"x", at.x}, {"y", at.y}});
    }
  j["tiles"] = tiles;
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  if (sa->cellParentPool) {
    const auto& list = sa->cellParentPool->PopList();
    for (size_t i = 0; i < list.size(); ++i) {
      nlohmann::ordered_json open = nlohmann::ordered_json::array();
      if (list[i]->cellPool)
        for (AnswerCell* c : list[i]->cellPool->PopList()) open.push_back(c->IsOpen);
      rows.push_back({{"word", i < sa->answers.size() ? sa->answers[i] : list[i]->answer},
                      {"found", list[i]->isClear()},
                      {"open", open}});
    }
  }
  j["answers"] = rows;
  j["bonusFound"] = sa->bonusDoneList;
}

}  // namespace

void RegisterGameComponents() {
  using eng::ComponentRegistry;
  ComponentRegistry::Register<SolvingArea>("SolvingArea");
  ComponentRegistry::Register<WordBlock>("WordBlock");
  ComponentRegistry::Register<WordBlockTouch>("WordBlockTouch");
  ComponentRegistry::Register<CircleTouchArea>("CircleTouchArea");
  ComponentRegistry::Register<CurrentText>("CurrentText");
  ComponentRegistry::Register<LetterFlight>("LetterFlight");
  ComponentRegistry::Register<ContentSizeFitter>("ContentSizeFitter");
  ComponentRegistry::Register<BgImageParent>("BgImageParent");
  ComponentRegistry::Register<StageObj>("StageObj");
  RegisterKeyboardCommand();
  static bool commandsAdded = false;
  if (!commandsAdded) {
    commandsAdded = true;
    GameHost::AddCommand(TraceCommand);
    GameHost::AddDumpMember(DumpInGame);
  }
}

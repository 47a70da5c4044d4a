#include "game/keyboard_play.h"

#include <algorithm>
#include <ostream>
#include <vector>

#include "app/game_host.h"
#include "app/play_prefs.h"
#include "app/scene_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/input_field.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "game/word_block.h"
#include "popups/popup_manager.h"

SolvingArea* KeyboardPlay::Target() {
  if (!PlayPrefs::KeyboardPlay()) return nullptr;
  auto* sm = SceneManager::Existing();
  if (!sm || !sm->IsInitialized() || sm->CurrentSceneKind() != SCENE_KIND::INGAME) return nullptr;
  if (!InGameManager::Instance || !InGameManager::Instance->solvingArea) return nullptr;
  if (auto* pm = PopupManager::Existing(); pm && !pm->IsStackEmpty()) return nullptr;
  SolvingArea* sa = InGameManager::Instance->solvingArea;
  if (!sa->isInit || !sa->blockPool) return nullptr;
  // The screen's touches are off while a level completes: keys wait too.
  if (InGameManager::Instance->Group() && !InGameManager::Instance->Group()->blocksRaycasts) return nullptr;
  // A finger trace in progress keeps the wheel to itself.
  if (sa->isPressed && !sa->keyboardTrace) return nullptr;
  return sa;
}

void KeyboardPlay::OnText(const std::string& utf8) {
  // A focused text field (the sign-in overlay's) takes typing before the wheel.
  if (eng::InputField::TypeText(utf8)) return;
  for (const std::string& letter : SolvingArea::Letters(SolvingArea::ToUpper(utf8))) {
    SolvingArea* sa = Target();
    if (!sa) return;
    const auto& tiles = sa->blockPool->PopList();
    auto it = std::find_if(tiles.begin(), tiles.end(), [&](WordBlock* t) {
      return t->node->ActiveInHierarchy() && !t->isPressed() && t->myText == letter;
    });
    if (it == tiles.end()) continue;  // not on the wheel, or every such tile is taken
    if (!sa->isPressed) {
      sa->keyboardTrace = true;
      sa->isPressed = true;
    }
    (*it)->SelectBlock();
  }
}

void KeyboardPlay::OnKey(Key key) {
  if (eng::InputField::Focused()) {
    if (key == Key::Backspace) eng::InputField::Backspace();
    return;
  }
  SolvingArea* sa = Target();
  if (!sa || !sa->keyboardTrace || sa->selectedBlock.empty()) return;
  if (key == Key::Enter) {
    sa->SetIsPressed(false);
    return;
  }
  if (sa->selectedBlock.size() >= 2) {
    sa->CheckRemoveBlock(sa->selectedBlock[sa->selectedBlock.size() - 2]);
    return;
  }
  sa->CancelTrace();
}

// ---- the runner's "type" command ---------------------------------------------------------------------------------

namespace {
// type TEXT: sends the keys of TEXT one by one, a frame after each; "\n" is Enter, "\b" Backspace, "\e" Escape
// (the back key) and "\\" a backslash. Words of TEXT are joined by spaces, which no wheel holds.
bool TypeCommand(const std::string& cmd, const std::vector<std::string>& args, std::ostream&, GameHost& host) {
  if (cmd != "type") return false;
  if (args.empty()) {
    ++host.errors;
    eng::LogError("type: usage: type TEXT");
    return true;
  }
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) text += (i ? " " : "") + args[i];
  constexpr double kFrame = 1.0 / 60.0;
  auto& input = eng::Engine::Get().input;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[i + 1];
      i += 2;
      if (c == 'n') KeyboardPlay::OnKey(KeyboardPlay::Key::Enter);
      else if (c == 'b') KeyboardPlay::OnKey(KeyboardPlay::Key::Backspace);
      else if (c == 'e') {
        input.PressBack();
        for (int f = 0; f < 4 && input.BackPending(); ++f) host.Advance(kFrame);
      } else KeyboardPlay::OnText(std::string(1, c));
      host.Advance(kFrame);
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    KeyboardPlay::OnText(text.substr(i, len));
    i += len;
    host.Advance(kFrame);
  }
  return true;
}
}  // namespace

void RegisterKeyboardCommand() {
  static bool added = false;
  if (added) return;
  added = true;
  GameHost::AddCommand(TypeCommand);
}

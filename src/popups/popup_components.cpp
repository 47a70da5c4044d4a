/*
 * Makes the popup layer usable by name: registration ties each component class to the type name
 * layouts use, and a text command handler drives the PopupManager. The handler checks its words
 * first and then calls the manager's public operations, so a typed request passes the same tests
 * as one from a screen.
 */
#include "popups/popup_components.h"

#include "app/game_host.h"
#include "engine/core/log.h"
#include "engine/ui/layout.h"
#include "popups/async_ask_popup.h"
#include "popups/hint_popup.h"
#include "popups/new_stage_popup.h"
#include "popups/popup_manager.h"
#include "popups/stage_clear_popup.h"
#include "popups/stage_popup_util.h"
#include "popups/tutorial_popups.h"
#include "popups/world_map_popup.h"
#include "popups/words_popups.h"

namespace {
// popup TYPE [queued] [first]: asks for a popup as a screen would; popup-hide [TYPE]: hides the top one or that
// one; loading on|off: the loading overlay.
bool PopupCommand(const std::string& cmd, const std::vector<std::string>& args, std::ostream&, GameHost& host) {
  if (cmd != "popup" && cmd != "popup-hide" && cmd != "loading") return false;
  // A failed command still returns true, because its word was recognised; the failure shows in
  // host.errors and the log.
  auto fail = [&](const std::string& why) {
    ++host.errors;
    eng::LogError("[QZ] " + why);
    return true;
  };
  PopupManager* pm = PopupManager::Existing();
  if (!pm) return fail(cmd + ": no popup manager");
  if (cmd == "loading") {
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return fail("usage: loading on|off");
    pm->SetLoading(args[0] == "on");
    return true;
  }
  PopupType type{};
  bool named = !args.empty() && ParsePopupType(args[0], type);
  // Tested before the hide branch, so a mistyped name is an error and does not hide the top popup
  // instead.
  if (!args.empty() && !named) return fail(cmd + ": unknown popup type " + args[0]);
  if (cmd == "popup-hide") {
    if (named) pm->PopHidePopup(type, false);
    else pm->PopHidePopup(false);
    return true;
  }
  if (!named) return fail("usage: popup TYPE [queued] [first]");
  bool queued = false, first = false;
  // The words may come in either order. "first" without "queued" is accepted but changes nothing,
  // as ShowPopup reads it only for a request that has to wait.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "queued") queued = true;
    else if (args[i] == "first") first = true;
    else return fail("popup: unknown word " + args[i]);
  }
  pm->ShowPopup(type, queued, first);
  return true;
}
}  // namespace

void RegisterPopupComponents() {
  using eng::ComponentRegistry;
  ComponentRegistry::Register<PopupManager>("PopupManager");
  ComponentRegistry::Register<Dimming>("Dimming");
  ComponentRegistry::Register<CountryColorObject>("CountryColorObject");
  ComponentRegistry::Register<PopupTermText>("PopupTermText");
  ComponentRegistry::Register<BasicPopup>("BasicPopup");
  ComponentRegistry::Register<LoadingPopup>("LoadingPopup");
  ComponentRegistry::Register<HintPopup>("HintPopup");
  ComponentRegistry::Register<TutorialPopup>("TutorialPopup");
  ComponentRegistry::Register<Tutorial2Popup>("Tutorial2Popup");
  ComponentRegistry::Register<Tutorial3Popup>("Tutorial3Popup");
  ComponentRegistry::Register<Tutorial4Popup>("Tutorial4Popup");
  ComponentRegistry::Register<StageClearPopup>("StageClearPopup");
  ComponentRegistry::Register<NewStagePopup>("NewStagePopup");
  ComponentRegistry::Register<WorldMapPopup>("WorldMapPopup");
  ComponentRegistry::Register<AsyncAskPopup>("AsyncAskPopup");
  RegisterWordsPopupComponents();
  // Kept across calls, so registering the components again does not add the command handler and
  // the dumps twice.
  static bool commandsAdded = false;
  if (!commandsAdded) {
    commandsAdded = true;
    GameHost::AddCommand(PopupCommand);
    RegisterStagePopupDumps();
  }
}

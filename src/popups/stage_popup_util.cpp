/*
 * Gives the stage popups their shared look-ups by language and country index, and reports the
 * state of two of them as JSON. The look-ups read the cached user record and the CountryData table
 * and answer bad indexes with an empty or null result. RegisterStagePopupDumps hands
 * DumpStagePopups to GameHost.
 */
#include "popups/stage_popup_util.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "menus/plag_obj.h"
#include "popups/new_stage_popup.h"
#include "popups/popup_manager.h"
#include "popups/stage_clear_popup.h"

// A negative currentLan becomes 0 here; cast directly, -1 would turn into a huge index.
size_t StagePopupLanguage() { return static_cast<size_t>(std::max(GameDataManager::userInfoCache.currentLan, 0)); }

std::string InStagePopupLanguage(const std::vector<std::string>& texts) {
  size_t lan = StagePopupLanguage();
  return lan < texts.size() ? texts[lan] : std::string();
}

// The result points into the table's own list, so it is good only while that list stays unchanged.
// The who text just names the caller in the log.
const CountryClass* StagePopupCountry(int index, const char* who) {
  const CountryData* cd = SdbManager::GetSdbOrNull<CountryData>();
  if (!cd || index < 0 || index >= static_cast<int>(cd->countryData.size())) {
    eng::LogError(std::string("[DB] ") + who + ": no country " + std::to_string(index));
    return nullptr;
  }
  return &cd->countryData[static_cast<size_t>(index)];
}

namespace {
// While shown: "stageClear" (the reward shown, whether the player may leave) and "newStage" (flags on the map,
// the balloon, its flight time, whether a tap now starts the puzzle).
void DumpStagePopups(void* orderedJson) {
  // The cast is unchecked: the caller has to pass an nlohmann::ordered_json, as ordered_json and
  // json are different types.
  auto& j = *static_cast<nlohmann::ordered_json*>(orderedJson);
  PopupManager* pm = PopupManager::Existing();
  if (!pm) return;
  // Instance alone does not mean shown, as hiding the popup does not clear it, so the manager's
  // stack is asked too.
  if (StageClearPopup* p = StageClearPopup::Instance; p && pm->StackContains(PopupType::STAGE_CLEAR))
    j["stageClear"] = {{"reward", p->coinTxt ? p->coinTxt->text : ""}, {"canLeave", p->isBackkeyOn}};
  if (NewStagePopup* p = NewStagePopup::Instance; p && pm->StackContains(PopupType::NEW_STAGE)) {
    // Flags standing or merged into a marker alike.
    int flags = p->plagPool ? static_cast<int>(p->plagPool->PopList().size()) : 0;
    eng::Vec2 b = p->hotAirBalloon ? p->hotAirBalloon->rect.anchoredPosition : eng::Vec2{};
    j["newStage"] = {
        {"flags", flags}, {"balloon", {b.x, b.y}}, {"moveTime", p->moveTime}, {"canLeave", p->isBackkeyOn}};
  }
}
}  // namespace

void RegisterStagePopupDumps() {
  static bool added = false;
  // Later calls do nothing, so the dump function is not added twice.
  if (added) return;
  added = true;
  GameHost::AddDumpMember(DumpStagePopups);
}

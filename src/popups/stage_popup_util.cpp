#include "popups/stage_popup_util.h"

#include <algorithm>

#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/core/log.h"

size_t StagePopupLanguage() { return static_cast<size_t>(std::max(GameDataManager::userInfoCache.currentLan, 0)); }

std::string InStagePopupLanguage(const std::vector<std::string>& texts) {
  size_t lan = StagePopupLanguage();
  return lan < texts.size() ? texts[lan] : std::string();
}

const CountryClass* StagePopupCountry(int index, const char* who) {
  const CountryData* cd = SdbManager::GetSdbOrNull<CountryData>();
  if (!cd || index < 0 || index >= static_cast<int>(cd->countryData.size())) {
    eng::LogError(std::string("[DB] ") + who + ": no country " + std::to_string(index));
    return nullptr;
  }
  return &cd->countryData[static_cast<size_t>(index)];
}

/*
 * Registers the component types of the bonus word, dictionary and settings popups and adds their
 * state to the runner's JSON dump. Registration runs first; the dump callback it hands to GameHost
 * later reads the live popups and the cached user record, and changes neither.
 */
#include "popups/words_popups.h"

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/play_prefs.h"
#include "data/game_data_manager.h"
#include "engine/ui/layout.h"
#include "popups/bonus_word_popup.h"
#include "popups/dictionary_popup.h"
#include "popups/popup_manager.h"
#include "popups/setting_popup.h"

namespace {
// While shown: "bonus" (the words listed, newest first), "dictionary" (the list, and the meaning open or null),
// "settings" (language, the two sound switches, reduced motion, keyboard play).
void DumpWordsPopups(void* orderedJson) {
  auto& j = *static_cast<nlohmann::ordered_json*>(orderedJson);
  PopupManager* pm = PopupManager::Existing();
  if (!pm) return;
  const UserInfo& user = GameDataManager::userInfoCache;
  // Both tests are needed: the popup object must exist and its type must be on the stack.
  // Otherwise the key is left out, so a missing "bonus" means not shown and an empty list means
  // shown without words.
  if (BonusWordPopup* p = BonusWordPopup::Instance; p && pm->StackContains(PopupType::BONUS))
    j["bonus"] = p->ShownWords();
  if (DictionaryPopup* p = DictionaryPopup::Instance; p && pm->StackContains(PopupType::DICTIONARY)) {
    // A negative language turns into a huge index here, so the single range check below covers
    // both ends and gives an empty word list.
    size_t lan = static_cast<size_t>(user.currentLan);
    nlohmann::ordered_json d;
    d["words"] = lan < user.dictionaries.size() ? user.dictionaries[lan].list : std::vector<std::string>{};
    if (const std::string* m = p->ShownMeaning()) d["meaning"] = *m;
    else d["meaning"] = nullptr;
    j["dictionary"] = d;
  }
  if (SettingPopup::Instance && pm->StackContains(PopupType::SETTING))
    j["settings"] = {{"lan", user.currentLan},
                     {"sfx", user.isSfxOn},
                     {"bgm", user.isBgmOn},
                     {"reducedMotion", PlayPrefs::ReducedMotion()},
                     {"keyboard", PlayPrefs::KeyboardPlay()}};
}
}  // namespace

void RegisterWordsPopupComponents() {
  using eng::ComponentRegistry;
  ComponentRegistry::Register<BonusWordPopup>("BonusWordPopup");
  ComponentRegistry::Register<BonusText>("BonusText");
  ComponentRegistry::Register<DictionaryPopup>("DictionaryPopup");
  ComponentRegistry::Register<DictionaryScrollView>("DictionaryScrollView");
  ComponentRegistry::Register<DictionaryText>("DictionaryText");
  ComponentRegistry::Register<SettingPopup>("SettingPopup");
  ComponentRegistry::Register<CheckLoginPopup>("CheckLoginPopup");
  // The component registrations above repeat on every call, but the dump callback is added only on
  // the first; a second copy would run the same dump twice.
  static bool added = false;
  if (added) return;
  added = true;
  GameHost::AddDumpMember(DumpWordsPopups);
}

#include "popups/dictionary_popup.h"

#include <algorithm>

#include "data/game_data_manager.h"
#include "engine/core/log.h"

void DictionaryPopup::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void DictionaryPopup::PreInit() {
  Instance = this;
}

void DictionaryPopup::AddDictionaryTxt(const std::string& dicString) {
  auto& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  if (lan >= user.dictionaries.size()) {
    eng::LogError("[DB] dictionary: no list for language " + std::to_string(lan));
    return;
  }
  auto& list = user.dictionaries[lan].list;
  // 1, 2
  std::vector<std::string> copy = list;
  if (std::find(copy.begin(), copy.end(), dicString) != copy.end()) return;
  // 3
  list.clear();
  list.push_back(dicString);
  list.insert(list.end(), copy.begin(), copy.end());
  GameDataManager::Instance().SaveUserCache(true);
}

DictionaryPopup* DictionaryPopup::EnsureInstance() {
  if (Instance) return Instance;
  eng::World* w = eng::World::Current();
  if (!w) return nullptr;
  auto* p = w->CreateRoot("[DictionaryPopup]")->AddComponent<DictionaryPopup>();
  p->PreInit();
  return p;
}

void DictionaryScrollView::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

DictionaryScrollView* DictionaryScrollView::EnsureInstance() {
  if (Instance) return Instance;
  eng::World* w = eng::World::Current();
  if (!w) return nullptr;
  Instance = w->CreateRoot("[DictionaryScrollView]")->AddComponent<DictionaryScrollView>();
  return Instance;
}

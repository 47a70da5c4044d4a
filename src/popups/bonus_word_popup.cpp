#include "popups/bonus_word_popup.h"

#include <algorithm>

#include "data/game_data_manager.h"
#include "engine/core/log.h"

bool BOStageDic::AddValue(StageLevel sl, const std::string& obj) {
  BOLevelDic& levels = (*this)[sl.stageIdx];
  BonusObject& words = levels[sl.levelIdx];
  if (std::find(words.bonusWords.begin(), words.bonusWords.end(), obj) != words.bonusWords.end()) return false;
  words.bonusWords.push_back(obj);
  return true;
}

void BonusWordPopup::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void BonusWordPopup::PreInit() {
  Instance = this;
  UpdateDic();
}

void BonusWordPopup::UpdateDic() {
  bonusObjDic.clear();
  const auto& user = GameDataManager::userInfoCache;
  for (size_t lan = 0; lan < 3; ++lan) {
    bonusObjDic.emplace_back();
    if (lan >= user.gettedBonusWords.size()) continue;
    for (const BonusData& b : user.gettedBonusWords[lan].list) bonusObjDic.back().AddValue(b.stageLevel, b.bonusWord);
  }
}

bool BonusWordPopup::AddBonusWord(StageLevel sl, const std::string& _obj) {
  auto& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  if (lan >= bonusObjDic.size() || lan >= user.gettedBonusWords.size() || lan >= user.bonusDictionary.size()) {
    eng::LogError("[DB] bonus words: no lists for language " + std::to_string(lan));
    return false;
  }
  // 1
  if (!bonusObjDic[lan].AddValue(sl, _obj)) return false;
  // 2, 3
  user.gettedBonusWords[lan].list.push_back(BonusData{sl, _obj});
  user.bonusDictionary[lan].list.push_back(_obj);
  // 4
  GameDataManager::Instance().SaveUserCache(true);
  return true;
}

void BonusWordPopup::UpdateScroll() {
  _shown.clear();
  const auto& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  if (lan >= user.bonusDictionary.size()) return;
  const auto& list = user.bonusDictionary[lan].list;
  _shown.assign(list.rbegin(), list.rend());
}

void BonusWordPopup::CheckOverBonusDictionary() {
  auto& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  // The count laid out by the last refresh, not the list's length now.
  if (_shown.size() > 9 && lan < user.bonusDictionary.size()) {
    _shown.clear();
    user.bonusDictionary[lan].list.clear();
    GameDataManager::Instance().SaveUserCache(true);
  }
  UpdateScroll();
}

BonusWordPopup* BonusWordPopup::EnsureInstance() {
  if (Instance) return Instance;
  eng::World* w = eng::World::Current();
  if (!w) return nullptr;
  eng::Node* n = w->CreateRoot("[BonusWordPopup]");
  auto* p = n->AddComponent<BonusWordPopup>();
  p->PreInit();
  return p;
}

/*
 * Links the local player record to one key of the cloud store through events and a save hook, both
 * installed by InitCloudServiceManager. The availability event sets the state, and saving, reading
 * and recovering do nothing unless it is Success. A change event compares the cloud record with
 * the local one; if the local one is behind, the key is queued, saving is paused so the older
 * record cannot overwrite the newer, and a popup is requested. RecoverCloudData then replaces the
 * local record with the cloud copy and empties the queue.
 */
#include "data/cloud_service_manager.h"

#include "app/manager_resets.h"
#include "app/scene_manager.h"
#include "data/game_data_manager.h"
#include "economy/coin_manager.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences.h"
#include "platform/online_services.h"
#include "popups/bonus_word_popup.h"
#include "popups/popup_manager.h"

namespace {
OnlineServices& Kit() { return OnlineServices::Get(); }

// Missing entries count as 0, so a record holding just {4} gives "4, 0, 0".
std::string Counts(const UserInfo& u) {
  std::string s;
  for (size_t i = 0; i < 3; ++i) {
    if (i) s += ", ";
    s += std::to_string(i < u.gameCnt.size() ? u.gameCnt[i] : 0);
  }
  return s;
}
}  // namespace

const char* CloudServiceInitStateName(CloudServiceInitState s) {
  switch (s) {
    case CloudServiceInitState::None: return "None";
    case CloudServiceInitState::Success: return "Success";
    case CloudServiceInitState::Fail: return "Fail";
  }
  return "None";
}

CloudServiceManager& CloudServiceManager::Instance() {
  static CloudServiceManager m;
  return m;
}

// Clearing _subscribed makes the next InitCloudServiceManager register its handlers and the save
// hook again.
void CloudServiceManager::Reset() {
  _cloudInitState = CloudServiceInitState::None;
  IsPauseSaving = false;
  changingKeyList.clear();
  isInit = false;
  _subscribed = false;
}

void CloudServiceManager::InitCloudServiceManager() {
  // After a Fail or an unanswered start the call may be repeated: it asks again, and _subscribed
  // keeps the handlers from being registered twice.
  if (_cloudInitState == CloudServiceInitState::Success) return;
  isInit = true;
  eng::Log("[QZ] INIT CLOUD SERVICE!");
  if (!_subscribed) {
    _subscribed = true;
    Kit().OnCloudUserChanged([this](bool available) { OnKeyValueStoreInitialised(available); });
    Kit().OnCloudDataChanged(
        [this](const std::vector<std::string>* keys, int reason) { OnKeyValueStoreChanged(keys, reason); });
    GameDataManager::Instance().SetCloudSaveHook(
        [this](const std::string& json) { SaveUserDataToCloudStoreData(json); });
  }
  // Set before Synchronize, so an answer that arrives during that call is not overwritten.
  _cloudInitState = CloudServiceInitState::None;
  IsPauseSaving = false;
  if (!GameDataManager::userInfoCache.isPlayServiceFailed) Kit().Synchronize();
  else _cloudInitState = CloudServiceInitState::Fail;
}

void CloudServiceManager::OnKeyValueStoreInitialised(bool available) {
  _cloudInitState = available ? CloudServiceInitState::Success : CloudServiceInitState::Fail;
  eng::Log(std::string("[QZ] KEY ALUE STORE INITIALIZSED: ") + CloudServiceInitStateName(_cloudInitState));
}

void CloudServiceManager::OnKeyValueStoreChanged(const std::vector<std::string>* changedKeys, int reason) {
  eng::Log("[QZ] Reason for key-value store change: " + std::to_string(reason) + ".");
  if (!changedKeys) return;
  for (const std::string& key : *changedKeys) {
    eng::Log("[QZ] changed Key: " + key);
    if (key != UserInfoKey) continue;
    auto cloud = GetCloudUserInfo();
    if (!cloud) continue;
    const UserInfo& local = GameDataManager::userInfoCache;
    eng::Log("CLOUD : " + Counts(*cloud) + " / LOCAL : " + Counts(local));
    // One lower count is enough: local 5, 3, 0 against cloud 4, 4, 0 is behind because 3 < 4,
    // although the first count is ahead.
    bool behind = false;
    for (size_t i = 0; i < 3; ++i) {
      int c = i < cloud->gameCnt.size() ? cloud->gameCnt[i] : 0;
      int l = i < local.gameCnt.size() ? local.gameCnt[i] : 0;
      behind |= l < c;
    }
    if (behind) {
      eng::Log("[QZ] ADD CHANGE KEY!");
      changingKeyList.push_back(key);
    } else {
      eng::Log("[QZ] NOT CHANGED KEY T_T");
    }
  }
  // This looks at the whole queue, so a key left from an earlier event raises the popup again even
  // when this event added none. Saving is paused before the popup is requested.
  if (IsHaveCloudData()) {
    IsPauseSaving = true;
    if (auto* pm = PopupManager::Instance()) pm->ShowPopup(PopupType::ASYNC_ASK, true, false);
  }
}

void CloudServiceManager::SaveUserDataToCloudStoreData(const std::string& json) {
  if (_cloudInitState != CloudServiceInitState::Success) return;
  if (IsPauseSaving) {
    eng::Log("[QZ] PAUSE SAVING!");
    return;
  }
  Kit().SetString(UserInfoKey, json);
}

// Gives nullopt when the store is not ready, holds no record, or holds one that does not parse;
// callers treat all three as no cloud copy.
std::optional<UserInfo> CloudServiceManager::GetCloudUserInfo() {
  if (_cloudInitState != CloudServiceInitState::Success) return std::nullopt;
  auto text = Kit().GetString(UserInfoKey);
  if (!text) return std::nullopt;
  UserInfo u;
  std::vector<std::string> problems;
  if (!UserInfo::TryParse(*text, u, &problems)) {
    eng::LogError("[QZ] the cloud copy of the record is not readable; not used");
    return std::nullopt;
  }
  // The same repair as a record read from storage, so a short cloud copy is safe to index by language.
  if (const UserInfo* def = UserInfo::RegisteredDefault()) u.DefaultCheck(*def);
  return u;
}

bool CloudServiceManager::IsHaveCloudData() const {
  return !changingKeyList.empty() && _cloudInitState == CloudServiceInitState::Success;
}

void CloudServiceManager::RecoverCloudData() {
  if (_cloudInitState != CloudServiceInitState::Success) return;
  auto* prefs = eng::Preferences::Current();
  if (prefs && prefs->HasKey(RecoverdCheckKey) && prefs->GetInt(RecoverdCheckKey) == 1) {
    eng::Log("[QZ] Already Recover Data!!");
    // The queue keeps its keys on this path, so IsHaveCloudData can still be true afterwards.
    return;
  }
  eng::Log("[QZ] RECOVER CLOUD DATA!");
  for (const std::string& key : changingKeyList) {
    if (key != UserInfoKey) continue;
    // Read again from the store, since the queue holds key names and not the record seen at the
    // change event.
    auto cloud = GetCloudUserInfo();
    if (!cloud) continue;
    auto coin = [&](size_t i) { return std::to_string(i < cloud->coin.size() ? cloud->coin[i] : 0); };
    auto sl = [&](size_t i) {
      if (i >= cloud->maxSL.size()) return std::string("0 - 0");
      return std::to_string(cloud->maxSL[i].stageIdx) + " - " + std::to_string(cloud->maxSL[i].levelIdx);
    };
    eng::Log("[QZ] cloudUser's coin : <KR : " + coin(0) + " || ENG : " + coin(1) + " || JAP : " + coin(2) + " >");
    eng::Log("[QZ] cloudUser's stage/level :  <KR : " + sl(0) + " || ENG : " + sl(1) + " || JAP : " + sl(2) + " >");
    // The cache is replaced first, then saved, and only then are the coin and bonus-word objects
    // told to refresh; either is skipped when it does not exist.
    GameDataManager::userInfoCache = UserInfo::Copy(*cloud);
    GameDataManager::Instance().SaveUserCache(true);
    if (CoinManager::Instance) CoinManager::Instance->InitCoin();
    if (auto* bonus = BonusWordPopup::EnsureInstance()) bonus->UpdateDic();
  }
  eng::Log("[QZ] RECOVER CLOUD DATA END!");
  changingKeyList.clear();
}

bool CloudServiceManager::IsAvailable() const { return Kit().IsCloudAvailable(); }
void CloudServiceManager::Synchronize() { Kit().Synchronize(); }

namespace {
const ManagerReset kReset([] { CloudServiceManager::Instance().Reset(); });
}  // namespace

#pragma once
// Mirrors the player record to the cloud key-value store while signed in, and raises the restore question when
// the cloud copy shows more first clears than this device for some language.
#include <optional>
#include <string>
#include <vector>

#include "data/user_info.h"

enum class CloudServiceInitState : int { None = 0, Success = 1, Fail = 2 };
const char* CloudServiceInitStateName(CloudServiceInitState s);  // "None", "Success", "Fail"

class CloudServiceManager {
public:
  static CloudServiceManager& Instance();

  static constexpr const char* UserInfoKey = "UserInfo";
  static constexpr const char* RecoverdCheckKey = "RecoveredCloudData";

  void InitCloudServiceManager();
  void SaveUserDataToCloudStoreData(const std::string& json);
  std::optional<UserInfo> GetCloudUserInfo();
  bool IsHaveCloudData() const;
  void RecoverCloudData();
  // The cloud store is there at all (a game service is configured); signed in or not.
  bool IsAvailable() const;
  // Asks the store to synchronise; leads to its two events.
  void Synchronize();

  CloudServiceInitState cloudInitState() const { return _cloudInitState; }
  bool IsPauseSaving = false;
  std::vector<std::string> changingKeyList;
  bool isInit = false;

  // Back to the state before the first start-up (a new game flow in the same process).
  void Reset();

private:
  void OnKeyValueStoreInitialised(bool available);
  void OnKeyValueStoreChanged(const std::vector<std::string>* changedKeys, int reason);
  CloudServiceInitState _cloudInitState = CloudServiceInitState::None;
  bool _subscribed = false;
};

#pragma once
// Mirrors the player record to the cloud key-value store.
class CloudServiceManager {
public:
  static CloudServiceManager& Instance();
  void InitCloudServiceManager();
  bool isInit = false;
};

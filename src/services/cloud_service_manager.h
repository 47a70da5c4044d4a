#pragma once
// Mirrors the player record to the cloud key-value store.
class CloudServiceManager {
public:
  static CloudServiceManager& Instance();
  void InitCloudServiceManager();
  // Offline stand-ins until the cloud store comes.
  bool IsAvailable() const { return false; }
  void Synchronize();
  bool isInit = false;
};

#pragma once
// The registry of content assets: one loaded asset per content type (StageData, CountryData, CommonSetting),
// filled from the JSON assets under the resource folder "Sdb/" on first use.
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>

class SdbManager {
public:
  // Loads every JSON asset under "Sdb/" whose name is a content type and registers it under that type.
  static void InitSdbManager();

  // The asset of exactly type T, or nullptr. Runs InitSdbManager first when the registry is not initialised.
  // The pointer stays valid until Reset().
  template <class T>
  static T* GetSdbOrNull() {
    if (!_isInitialized) InitSdbManager();
    auto it = SdbDictionary().find(std::type_index(typeid(T)));
    return it == SdbDictionary().end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Tests and tools: put an asset in by hand (replacing one of the same type) and mark the registry initialised,
  // so no asset is loaded from disk.
  template <class T>
  static void Register(std::shared_ptr<T> asset) {
    SdbDictionary()[std::type_index(typeid(T))] = std::static_pointer_cast<void>(std::move(asset));
    _isInitialized = true;
  }

  // Empties the registry and marks it uninitialised (tests).
  static void Reset();
  static bool IsInitialized() { return _isInitialized; }

private:
  static std::unordered_map<std::type_index, std::shared_ptr<void>>& SdbDictionary();
  static inline bool _isInitialized = false;
};

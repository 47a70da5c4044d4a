#include "data/sdb_manager.h"

#include <functional>

#include "app/manager_resets.h"
#include "data/content_tables.h"
#include "engine/core/log.h"
#include "engine/res/resources.h"

namespace {

// The content types, by asset name.
template <class T>
std::shared_ptr<void> Load(const std::string& text, const std::string& name) {
  auto asset = std::make_shared<T>();
  if (!ReadJsonText(text, *asset, name)) return nullptr;
  return asset;
}

struct AssetType {
  const char* name;
  std::type_index type;
  std::shared_ptr<void> (*load)(const std::string&, const std::string&);
};
const AssetType kTypes[] = {
    {"StageData", typeid(StageData), &Load<StageData>},
    {"CountryData", typeid(CountryData), &Load<CountryData>},
    {"CommonSetting", typeid(CommonSetting), &Load<CommonSetting>},
};

}  // namespace

std::unordered_map<std::type_index, std::shared_ptr<void>>& SdbManager::SdbDictionary() {
  static std::unordered_map<std::type_index, std::shared_ptr<void>> dict;
  return dict;
}

void SdbManager::InitSdbManager() {
  auto paths = eng::Resources::ListFolder("Sdb", ".json");
  if (paths.empty()) eng::LogError("[DB] SdbManager: no content assets under Sdb/");
  for (const std::string& path : paths) {
    std::string name = path.substr(path.rfind('/') + 1);
    const AssetType* type = nullptr;
    for (auto& t : kTypes)
      if (name == t.name) type = &t;
    if (!type) {
      eng::Log("[DB] SdbManager: " + path + " is no content type, skipped");
      continue;
    }
    auto text = eng::Resources::LoadText(path);
    if (!text) {
      eng::LogError("[DB] SdbManager: cannot read " + path);
      continue;
    }
    if (auto asset = type->load(*text, name)) SdbDictionary()[type->type] = std::move(asset);
  }
  _isInitialized = true;
}

void SdbManager::Reset() {
  SdbDictionary().clear();
  _isInitialized = false;
}

namespace {
const ManagerReset kReset([] { SdbManager::Reset(); });
}  // namespace

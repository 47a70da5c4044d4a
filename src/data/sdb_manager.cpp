/*
 * Fills and clears a process-wide map from C++ type to its one loaded content asset.
 * InitSdbManager matches the base name of each asset under Sdb against kTypes, parses it and
 * stores the object type-erased, and GetSdbOrNull casts it back by the same type key. StageData is
 * tried from a .bin file first and from its JSON text after that.
 */
#include "data/sdb_manager.h"

#include <algorithm>
#include <fstream>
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

// In each entry `type` and `load` must name the same T: GetSdbOrNull finds the object by `type`
// and casts the void pointer to it unchecked.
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
    // "Sdb/StageData" gives "StageData"; without a slash npos + 1 wraps to 0 and the whole path is
    // the name.
    std::string name = path.substr(path.rfind('/') + 1);
    const AssetType* type = nullptr;
    for (auto& t : kTypes)
      if (name == t.name) type = &t;
    if (!type) {
      eng::Log("[DB] SdbManager: " + path + " is no content type, skipped");
      continue;
    }
    // The levels come from their binary form when it reads whole; the JSON is what is left if it does not.
    if (type->type == typeid(StageData)) {
      if (auto bin = eng::Resources::FindFile(path, {".bin"})) {
        auto asset = std::make_shared<StageData>();
        std::string why = "cannot be read";
        std::string bytes;
        std::ifstream in(*bin, std::ios::binary | std::ios::ate);
        if (in) {
          // Opened at the end, so tellg is the file size; its -1 on failure becomes 0, which leads
          // to the JSON.
          bytes.resize(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())));
          in.seekg(0);
          if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) bytes.clear();
        }
        if (!bytes.empty() && ReadStageBinary(bytes, *asset, &why)) {
          SdbDictionary()[type->type] = std::move(asset);
          continue;
        }
        eng::LogError("[DB] SdbManager: " + path + ".bin " + why + "; reading " + path + ".json");
      }
    }
    auto text = eng::Resources::LoadText(path);
    if (!text) {
      eng::LogError("[DB] SdbManager: cannot read " + path);
      continue;
    }
    if (auto asset = type->load(*text, name)) SdbDictionary()[type->type] = std::move(asset);
  }
  // Set even when nothing loaded, so a lookup of an absent type does not scan the folder again.
  _isInitialized = true;
}

void SdbManager::Reset() {
  SdbDictionary().clear();
  _isInitialized = false;
}

namespace {
const ManagerReset kReset([] { SdbManager::Reset(); });
}  // namespace

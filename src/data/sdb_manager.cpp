#include "data/sdb_manager.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/content_tables.h"
#include "engine/core/log.h"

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

std::filesystem::path SdbFolder() { return std::filesystem::path(KES_ASSETS_DIR) / "Resources" / "Sdb"; }

bool ReadFile(const std::filesystem::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace

std::unordered_map<std::type_index, std::shared_ptr<void>>& SdbManager::SdbDictionary() {
  static std::unordered_map<std::type_index, std::shared_ptr<void>> dict;
  return dict;
}

void SdbManager::InitSdbManager() {
  std::error_code ec;
  std::filesystem::directory_iterator it(SdbFolder(), ec), end;
  if (ec) eng::LogError("[DB] SdbManager: no content folder Sdb/");
  for (; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    if (path.extension() != ".json") continue;
    std::string name = path.stem().string();
    const AssetType* type = nullptr;
    for (auto& t : kTypes)
      if (name == t.name) type = &t;
    if (!type) {
      eng::Log("[DB] SdbManager: Sdb/" + name + " is no content type, skipped");
      continue;
    }
    std::string text;
    if (!ReadFile(path, text)) {
      eng::LogError("[DB] SdbManager: cannot read Sdb/" + name);
      continue;
    }
    if (auto asset = type->load(text, name)) SdbDictionary()[type->type] = std::move(asset);
  }
  _isInitialized = true;
}

void SdbManager::Reset() {
  SdbDictionary().clear();
  _isInitialized = false;
}

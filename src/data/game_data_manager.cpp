#include "data/game_data_manager.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "data/sdb_manager.h"
#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences.h"

GameDataManager& GameDataManager::Instance() {
  static GameDataManager instance;
  return instance;
}

int GameDataManager::LanguageIndexOf(const std::string& systemLanguage) {
  std::string code;
  for (char c : systemLanguage.substr(0, 2)) code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (code == "ja") return 2;
  if (code == "ko") return 0;
  return 1;
}

void GameDataManager::Reset() {
  isInit = false;
  isFirstAcces = false;
  userInfoCache = UserInfo();
  _cloudSave = nullptr;
}

void GameDataManager::PreInit() {
  if (isInit) return;
  isInit = true;
  isFirstAcces = false;

  eng::Preferences* prefs = eng::Preferences::Current();
  CommonSetting* common = SdbManager::GetSdbOrNull<CommonSetting>();
  if (common && common->isAllDataRemove) {
    eng::Log("[DB] isAllDataRemove: every stored preference is erased");
    if (!prefs || !prefs->DeleteAll()) eng::LogError("[DB] erasing the stored preferences failed");
  }

  UserInfo* def = UserInfo::RegisteredDefault();
  UserInfo builtIn;
  if (!def) {
    eng::LogError("[DB] no CommonSetting: the player starts from an empty default record");
    def = &builtIn;
  }
  // The default is adjusted in place: the copy rule falls back on these values later in the run too.
  def->lastGetRewardTime = eng::Device::Now();  // the daily gift box is not due on the first day
  def->lastGetVipReward = NullableList<DateTime>(
      std::vector<DateTime>(UserInfo::kLanguageCount, UserInfo::MinDateTime()));  // the hint gift is due at once
  def->currentLan = LanguageIndexOf(eng::Device::SystemLanguage());

  UserInfo copy = UserInfo::Copy(*def, def);
  // A default with short per-language lists would make every reader index past the end.
  copy.DefaultCheck(*def);

  userInfoCache = InitData(SaveDataType::UserInfo, copy);
  SaveDataToJson(userInfoCache, false);  // locally at every start, never to the cloud from here
}

UserInfo GameDataManager::InitData(SaveDataType dataType, const UserInfo& defaultT) {
  const std::string key = SaveDataTypeName(dataType);
  eng::Preferences* prefs = eng::Preferences::Current();
  if (prefs && prefs->HasKey(key)) {
    UserInfo record = LoadDataFromJson(dataType, defaultT);
    record.DefaultCheck(defaultT);
    return record;
  }
  if (!prefs) eng::LogError("[DB] no preferences store: the record lives in memory only");
  isFirstAcces = true;
  SaveDataToJson(defaultT, false);
  return defaultT;
}

UserInfo GameDataManager::LoadDataFromJson(SaveDataType saveDataType, const UserInfo& defaultT) {
  const std::string key = SaveDataTypeName(saveDataType);
  eng::Preferences* prefs = eng::Preferences::Current();
  std::optional<std::string> text = prefs ? prefs->Get(key) : std::nullopt;
  if (!text) {
    isFirstAcces = true;
    return defaultT;
  }
  UserInfo record;
  std::vector<std::string> problems;
  if (!UserInfo::TryParse(*text, record, &problems)) {
    eng::LogError("[DB] the stored " + key + " (" + std::to_string(text->size()) +
                  " bytes) is not a readable record: starting from the default record");
    KeepAside(key, *text, "unreadable");
    return defaultT;
  }
  if (!problems.empty()) {
    eng::LogError("[DB] the stored " + key + " was partly damaged (" + std::to_string(problems.size()) +
                  " problems): the readable parts are kept");
    KeepAside(key, *text, "damaged");
  }
  return record;
}

void GameDataManager::KeepAside(const std::string& key, const std::string& text, const std::string& tag) {
  eng::Preferences* prefs = eng::Preferences::Current();
  if (!prefs) return;
  DateTime t = eng::Device::Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  std::string base = key + "." + tag + "-" + stamp;
  std::string name = base;
  for (int n = 2; prefs->HasKey(name); ++n) name = base + "-" + std::to_string(n);
  if (prefs->SetString(name, text))
    eng::LogError("[DB] the stored text is kept under \"" + name + "\"");
  else
    eng::LogError("[DB] keeping the stored text under \"" + name + "\" failed");
}

bool GameDataManager::SaveDataToJson(const UserInfo& data, bool isSaveWithCloud) {
  const std::string key = SaveDataTypeName(data.saveDataType);
  std::string json = data.ToJsonText();
  eng::Preferences* prefs = eng::Preferences::Current();
  bool stored = prefs && prefs->SetString(key, json);
  if (!stored)
    eng::LogError("[DB] saving " + key + " failed" + (prefs ? "" : ": no preferences store") +
                  "; the record is kept in memory");
  // The cloud copy is still worth sending when the local write failed: it may be the only one to survive.
  if (isSaveWithCloud && _cloudSave) _cloudSave(json);
  return stored;
}

bool GameDataManager::SaveUserCache(bool iswithSaveCloud) { return SaveDataToJson(userInfoCache, iswithSaveCloud); }

#include "data/game_data_manager.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/manager_resets.h"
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
  _lastGoodText.clear();
  _lastGoodSum.clear();
  _loadedText.clear();
  _loadedKept = false;
  _reportedUnsaved = false;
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
  // A record made now is created now (the designers' default holds a fixed date for these).
  copy.outDateTime = copy.coinAdPopupTime = copy.resetQelCoinTime = eng::Device::Now();
  // A default with short per-language lists would make every reader index past the end.
  copy.DefaultCheck(*def);

  userInfoCache = InitData(SaveDataType::UserInfo, copy);
  SaveDataToJson(userInfoCache, false);  // locally at every start, never to the cloud from here
}

namespace {

std::string Checksum(std::string_view text) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), md, &len, EVP_sha256(), nullptr) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out = "sha256:";
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

}  // namespace

std::string GameDataManager::TextChecksum(std::string_view text) { return Checksum(text); }

namespace {

std::string ChecksumKey(const std::string& slot) { return slot + ".checksum"; }
std::string PreviousKey(const std::string& key) { return key + ".previous"; }

struct Slot {
  std::string key;
  std::optional<std::string> text;
  enum State { Missing, Good, NoChecksum, BadChecksum } state = Missing;
  bool unreadable = false;  // tried and not a record
};

Slot ReadSlot(eng::Preferences* prefs, const std::string& key) {
  Slot s{key, prefs ? prefs->Get(key) : std::nullopt};
  if (!s.text) return s;
  std::optional<std::string> sum = prefs->Get(ChecksumKey(key));
  s.state = !sum ? Slot::NoChecksum : *sum == Checksum(*s.text) ? Slot::Good : Slot::BadChecksum;
  return s;
}

}  // namespace

UserInfo GameDataManager::InitData(SaveDataType dataType, const UserInfo& defaultT) {
  const std::string key = SaveDataTypeName(dataType);
  eng::Preferences* prefs = eng::Preferences::Current();
  if (prefs && (prefs->HasKey(key) || prefs->HasKey(PreviousKey(key)))) {
    UserInfo record = LoadDataFromJson(dataType, defaultT);
    record.DefaultCheck(defaultT);
    // A record that held values out of range keeps a copy of its text, so nothing stored is lost.
    if (record.CheckRanges(RecordLimits::FromContent()) > 0 && !_loadedKept && !_loadedText.empty())
      KeepAside(key, _loadedText, "damaged");
    _loadedText.clear();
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
  _loadedText.clear();
  _loadedKept = false;
  Slot slots[] = {ReadSlot(prefs, key), ReadSlot(prefs, PreviousKey(key))};
  if (!slots[0].text && !slots[1].text) {
    isFirstAcces = true;
    return defaultT;
  }
  // First the newest slot that matches its checksum, then whatever still reads, newest first.
  UserInfo record;
  std::vector<std::string> problems;
  Slot* chosen = nullptr;
  for (bool trusted : {true, false}) {
    for (Slot& s : slots) {
      if (chosen || !s.text || (s.state == Slot::Good || s.state == Slot::NoChecksum) != trusted) continue;
      problems.clear();
      if (UserInfo::TryParse(*s.text, record, &problems)) chosen = &s;
      else s.unreadable = true;
    }
  }
  for (Slot& s : slots) {
    if (!s.text || &s == chosen) continue;
    // An older slot passed over for a newer good one is only history, not damage.
    if (chosen == &slots[0] && &s == &slots[1]) continue;
    const bool badSum = s.state == Slot::BadChecksum;
    eng::LogError("[DB] the stored " + s.key + " (" + std::to_string(s.text->size()) + " bytes) " +
                  (badSum ? "fails its checksum" : "") + (badSum && s.unreadable ? " and " : "") +
                  (s.unreadable ? "is not a readable record" : "") +
                  (chosen ? ": the record of " + chosen->key + " is used instead" : std::string()));
    KeepAside(s.key, *s.text, s.unreadable ? "unreadable" : "damaged");
  }
  if (!chosen) {
    eng::LogError("[DB] no stored " + key + " can be read: starting from the default record");
    return defaultT;
  }
  if (chosen->state == Slot::NoChecksum)
    eng::Log("[DB] the stored " + chosen->key + " has no checksum (saved by an older version): taken as it is");
  if (!problems.empty()) {
    eng::LogError("[DB] the stored " + chosen->key + " was partly damaged (" + std::to_string(problems.size()) +
                  " problems): the readable parts are kept");
    KeepAside(chosen->key, *chosen->text, "damaged");
    _loadedKept = true;
  }
  // A whole record is the previous slot of the next save; a repaired one is not trusted that far.
  _lastGoodText.clear();
  _lastGoodSum.clear();
  if (problems.empty() && chosen->state != Slot::BadChecksum) {
    _lastGoodText = *chosen->text;
    _lastGoodSum = Checksum(_lastGoodText);
  }
  _loadedText = std::move(*chosen->text);
  return record;
}

void GameDataManager::KeepAside(const std::string& key, const std::string& text, const std::string& tag) {
  eng::Preferences* prefs = eng::Preferences::Current();
  if (!prefs) return;
  DateTime t = eng::Device::Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string base = key + "." + tag + "-" + stamp;
  std::string name = base;
  for (int n = 2; prefs->HasKey(name); ++n) name = base + "-" + std::to_string(n);
  if (prefs->SetString(name, text)) eng::LogError("[DB] the stored text is kept under \"" + name + "\"");
  else eng::LogError("[DB] keeping the stored text under \"" + name + "\" failed");
}

bool GameDataManager::SaveDataToJson(const UserInfo& data, bool isSaveWithCloud) {
  const std::string key = SaveDataTypeName(data.saveDataType);
  std::string json = data.ToJsonText();
  std::string sum = Checksum(json);
  eng::Preferences* prefs = eng::Preferences::Current();
  const std::string checksumKey = ChecksumKey(key), previousKey = PreviousKey(key),
                    previousChecksumKey = ChecksumKey(previousKey);
  // One transaction: the newest record and its checksum, and the last good one before it as the older slot
  // (kept as it is when nothing changed, so the older slot stays a different record).
  std::vector<std::pair<std::string_view, std::string_view>> rows;
  if (!_lastGoodText.empty() && _lastGoodText != json) {
    rows.emplace_back(previousKey, _lastGoodText);
    rows.emplace_back(previousChecksumKey, _lastGoodSum);
  }
  rows.emplace_back(key, json);
  rows.emplace_back(checksumKey, sum);
  bool stored = prefs && prefs->SetStrings(rows);
  if (stored) {
    _lastGoodText = json;
    _lastGoodSum = std::move(sum);
  } else if (!_reportedUnsaved) {
    // Once a run: a store that cannot be written fails every save the same way.
    _reportedUnsaved = true;
    eng::LogError("[DB] saving " + key + " failed" + (prefs ? "" : ": no preferences store") +
                  "; the record is kept in memory");
  }
  // The cloud copy is still worth sending when the local write failed: it may be the only one to survive.
  if (isSaveWithCloud && _cloudSave) _cloudSave(json);
  return stored;
}

bool GameDataManager::SaveUserCache(bool iswithSaveCloud) { return SaveDataToJson(userInfoCache, iswithSaveCloud); }

bool GameDataManager::CanSave() const {
  eng::Preferences* prefs = eng::Preferences::Current();
  return prefs && prefs->Ok();
}

namespace {
const ManagerReset kReset([] { GameDataManager::Instance().Reset(); });
}  // namespace

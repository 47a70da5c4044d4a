#pragma once
// The local save store: loads the player record from the stored preferences at start-up (or starts from the
// default record on the first launch), keeps it as `userInfoCache` for the whole run and writes it back,
// at once, on every save request; a save can also hand the same JSON text to the cloud sync.
//
// Two slots: every save stores the record under "UserInfo" (the JSON text as it always was) with its checksum
// under "UserInfo.checksum", and in the same transaction keeps the record saved before it under
// "UserInfo.previous" (checksum "UserInfo.previous.checksum"). A start takes the newest slot whose text
// matches its checksum; a record from before checksums (no checksum row) is taken as it is. Values out of
// range are repaired field by field after the load.
//
// Stored text that is not a readable record is never thrown away: it is kept under
// "UserInfo.unreadable-<yyyyMMddHHmmss>" (or "UserInfo.damaged-..." when it failed its checksum or parts of
// it were repaired) before the record is rewritten.
#include <functional>
#include <string>
#include <string_view>

#include "data/user_info.h"

class GameDataManager {
public:
  static GameDataManager& Instance();

  // The live player record. Every part of the game reads and changes this one object, then saves.
  static inline UserInfo userInfoCache;

  bool isInit = false;
  // The store held no player record when the game started: the player's first launch.
  bool isFirstAcces = false;

  // Once per run (a second call returns at once): wipes the store when CommonSetting.isAllDataRemove is set,
  // adjusts the default record, loads or creates the record and writes it back locally.
  void PreInit();

  // The stored record of that kind, repaired from `defaultT`; or `defaultT` (then stored) when there is none.
  UserInfo InitData(SaveDataType dataType, const UserInfo& defaultT);
  // Reads and parses the stored text; `defaultT` when there is none or it cannot be read.
  UserInfo LoadDataFromJson(SaveDataType saveDataType, const UserInfo& defaultT);
  // Writes the record under the name of its kind; true once it is stored. A failed write is logged ("[DB] ")
  // and returns false. With isSaveWithCloud the same text also goes to the cloud hook.
  bool SaveDataToJson(const UserInfo& data, bool isSaveWithCloud);
  // Writes userInfoCache.
  bool SaveUserCache(bool iswithSaveCloud = true);
  // Whether saves reach the disk this run (false: a read-only or missing store; the game says so once).
  bool CanSave() const;

  // Where saves with cloud send their JSON text (set by the cloud sync; none until then).
  void SetCloudSaveHook(std::function<void(const std::string&)> hook) { _cloudSave = std::move(hook); }

  // Back to the state before the first PreInit (tests; a restart of the game flow).
  void Reset();

  // The checksum stored beside a record's text: "sha256:" and the hex digest.
  static std::string TextChecksum(std::string_view text);

  // The first-launch content language for a system language code: "ja" 2, "ko" 0, anything else 1.
  static int LanguageIndexOf(const std::string& systemLanguage);

private:
  GameDataManager() = default;
  // Keeps `text` under "<key>.<tag>-<yyyyMMddHHmmss>" (a free name) so that nothing stored is lost.
  void KeepAside(const std::string& key, const std::string& text, const std::string& tag);

  std::function<void(const std::string&)> _cloudSave;
  // The text of the last record known good (saved, or loaded with a matching checksum): the previous slot of
  // the next save. Empty when there is none to trust.
  std::string _lastGoodText;
  std::string _lastGoodSum;
  // The text the record was loaded from, until the start-up repair decided whether to keep a copy of it.
  std::string _loadedText;
  bool _loadedKept = false;
  bool _reportedUnsaved = false;
};

#pragma once
// The player record: all progress and settings, most of it one entry per content language (0 Korean,
// 1 English, 2 Japanese, indexed by `currentLan`), and its JSON form, which is the same text locally and in
// the cloud.
//
// Reading is tolerant: a member of the wrong type is logged ("[DB] UserInfo.<name>: ...") and keeps the value
// of the no-argument record; only text that is not a JSON object counts as unreadable.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/content_tables.h"
#include "engine/core/device.h"
#include "engine/core/math.h"

// Names the stored records; the name is the storage key.
enum class SaveDataType : int { UserInfo = 0, AdInfo = 1 };
// "UserInfo", "AdInfo".
const char* SaveDataTypeName(SaveDataType type);

// Local wall-clock time, whole seconds; stored as "yyyy-MM-dd HH:mm:ss".
using DateTime = eng::LocalDateTime;

// A list that may be absent (null in JSON), which is not the same as empty: the default-record repair and the
// copy rules tell the two apart. Indexing is bounds-checked (std::out_of_range), so a short or absent list is
// a defined failure, never a stray read.
template <class T>
class NullableList {
public:
  NullableList() = default;  // absent
  NullableList(std::initializer_list<T> items) : _items(items), _present(true) {}
  NullableList(std::vector<T> items) : _items(std::move(items)), _present(true) {}

  bool IsNull() const { return !_present; }
  bool HasValue() const { return _present; }
  void SetNull() {
    _items.clear();
    _present = false;
  }
  // Present and empty.
  void SetEmpty() {
    _items.clear();
    _present = true;
  }

  size_t size() const { return _items.size(); }
  bool empty() const { return _items.empty(); }
  T& operator[](size_t i) { return _items.at(i); }
  const T& operator[](size_t i) const { return _items.at(i); }
  T& at(size_t i) { return _items.at(i); }
  const T& at(size_t i) const { return _items.at(i); }
  T& back() { return _items.at(_items.size() - 1); }
  const T& back() const { return _items.at(_items.size() - 1); }

  // Adding to an absent list makes it present.
  void push_back(T v) {
    _present = true;
    _items.push_back(std::move(v));
  }
  void resize(size_t n) {
    _present = true;
    _items.resize(n);
  }
  void clear() { _items.clear(); }

  auto begin() { return _items.begin(); }
  auto end() { return _items.end(); }
  auto begin() const { return _items.begin(); }
  auto end() const { return _items.end(); }

  // The elements (empty when absent). Mutable access makes the list present.
  const std::vector<T>& Items() const { return _items; }
  std::vector<T>& Items() {
    _present = true;
    return _items;
  }

  bool operator==(const NullableList& o) const { return _present == o._present && _items == o._items; }

private:
  std::vector<T> _items;
  bool _present = false;
};

// Wraps an inner list so that a list of lists can be stored: {"list": [...]}.
template <class T>
struct ListParent {
  std::vector<T> list;
  bool operator==(const ListParent&) const = default;
};

// A bonus word and where it was found.
struct BonusData {
  StageLevel stageLevel;
  std::string bonusWord;
  bool operator==(const BonusData&) const = default;
};

// The serialised word and hint lists of the last JSON text of one record, so that a save serialises only the
// lists that changed since (each checked against a snapshot, so the text is always exactly that of the record).
// A copy of a record starts without one.
class UserInfoTextCache {
public:
  UserInfoTextCache();
  ~UserInfoTextCache();
  UserInfoTextCache(const UserInfoTextCache&);
  UserInfoTextCache& operator=(const UserInfoTextCache&);
  UserInfoTextCache(UserInfoTextCache&&) noexcept;
  UserInfoTextCache& operator=(UserInfoTextCache&&) noexcept;

  struct Impl;
  Impl& Get() const;

private:
  mutable std::unique_ptr<Impl> _impl;
};

// Base of stored records.
class DataBase {
public:
  SaveDataType saveDataType = SaveDataType::UserInfo;
  virtual ~DataBase() = default;
  // Repairs a record that was read from storage, from the default record of its kind.
  virtual void DefaultCheck(const DataBase& defaultMe) = 0;

protected:
  DataBase() = default;
  DataBase(const DataBase&) = default;
  DataBase& operator=(const DataBase&) = default;
};

// What the content allows a record to hold: per language, the number of levels of each stage (entry k is
// stage k + 1). A language without an entry, or without stages, is not checked against the content.
struct RecordLimits {
  std::vector<std::vector<int>> levelsPerStage;
  // From the registered StageData (its stage and level counts are plain text, no decryption needed).
  static RecordLimits FromContent();
};

class UserInfo : public DataBase {
public:
  static constexpr int kLanguageCount = 3;
  // Beyond these a stored list or word is damage, not play: reading stops there so a start stays fast.
  static constexpr size_t kMaxListEntries = 100000;
  static constexpr size_t kMaxWordBytes = 256;

  // Fields in declaration order (also the member order of the JSON text).
  int currentLan = 0;
  NullableList<int> gameCnt;       // per language: first clears of levels
  NullableList<int> coin;          // per language
  NullableList<int> hintItem;      // per language: free hints held
  NullableList<int> gauges;        // per language: gift gauge 0..100
  NullableList<StageLevel> maxSL;  // per language: furthest stage and level
  bool isReview = false;
  bool isPlayedTutorial = false;
  bool isPlayedTutorial2 = false;
  bool isPlayedTutorial3 = false;
  bool isPlayedTutorial4 = false;
  bool isHintFirst = false;
  bool isInterFirst = false;
  bool isPlayServiceFailed = false;
  bool isBgmOn = true;
  bool isSfxOn = true;
  NullableList<ListParent<eng::Vec2>> hintList;           // per language: (answer row, letter index) revealed
  NullableList<ListParent<BonusData>> gettedBonusWords;   // per language: every bonus word found
  NullableList<ListParent<std::string>> bonusDictionary;  // per language: words in the bonus popup
  NullableList<ListParent<std::string>> dictionaries;     // per language: the word dictionary
  NullableList<ListParent<bool>> clearStage;              // per language: entry k is stage k + 1
  NullableList<DateTime> lastGetVipReward;                // per language: daily hint gift
  DateTime lastGetRewardTime;                             // daily gift box
  DateTime outDateTime;
  bool isFocusOuted = false;
  int gameEndCount = 0;
  DateTime coinAdPopupTime;
  DateTime resetQelCoinTime;

  // The no-argument record: lists absent, music and effects on, lastGetRewardTime 2000-01-01 00:00:00, the
  // three creation times the current device time.
  UserInfo();

  // A C++ copy is a plain member-wise (and so independent) copy. The record's own copy rule is Copy() below.
  UserInfo(const UserInfo&) = default;
  UserInfo& operator=(const UserInfo&) = default;
  UserInfo(UserInfo&&) = default;
  UserInfo& operator=(UserInfo&&) = default;

  // The record's copy rule: lists copied element by element; hintItem and lastGetVipReward fall back to the
  // default record's when the source has none; the five lists of lists become exactly three entries (extra
  // source entries dropped, missing ones empty). `defaults` is the default record to fall back on; without
  // it, CommonSetting.defualtUserInfo of the content registry is used.
  static UserInfo Copy(const UserInfo& userInfo);
  static UserInfo Copy(const UserInfo& userInfo, const UserInfo* defaults);

  // After a read from storage: absent hintItem and lastGetVipReward take the default's. Beyond that it makes
  // the record safe to index by language: an absent or short per-language list is completed from the default
  // (lists of lists with empty entries) and a currentLan outside 0..2 takes the default's; each such repair is
  // logged.
  void DefaultCheck(const DataBase& defaultMe) override;

  // After DefaultCheck: every value within what the game can hold, each repair logged once with its field.
  // Coins, hints and counts not below 0, gauges 0..100, maxSL a real level of the content (stage from 1,
  // at most one past the last stage, a level of that stage), clearStage no longer than the content's stages.
  // Returns the number of repairs.
  int CheckRanges(const RecordLimits& limits);

  // JSON form. ToJsonText() is ToJson().dump() (compact), made without building the whole tree each time.
  nlohmann::ordered_json ToJson() const;
  std::string ToJsonText() const;
  // Members missing from `j` keep the no-argument values; members of the wrong type are logged, keep those
  // values too and are described in `problems` when given. A `j` that is not an object gives the
  // no-argument record (and one problem).
  static UserInfo FromJson(const nlohmann::json& j, std::vector<std::string>* problems = nullptr);
  static UserInfo FromJson(const nlohmann::ordered_json& j, std::vector<std::string>* problems = nullptr);
  // Parses a stored text. False (and `out` untouched) when it is not JSON or not a JSON object; `problems`
  // as for FromJson. A text that is JSON but for bytes that are not UTF-8 or numbers beyond any range (a
  // damaged byte) is read with those replaced (U+FFFD, null), which counts as a problem.
  static bool TryParse(const std::string& text, UserInfo& out, std::vector<std::string>* problems = nullptr);

  // The default record of the content registry (CommonSetting.defualtUserInfo), or nullptr when no
  // CommonSetting is registered. The local store adjusts it in place at start-up.
  static UserInfo* RegisteredDefault();

  // The minimum date-time, 0001-01-01 00:00:00.
  static DateTime MinDateTime();
  // Date-time text in and out; Parse accepts exactly "yyyy-MM-dd HH:mm:ss" of a real calendar date.
  static std::string FormatDateTime(const DateTime& t);
  static bool ParseDateTime(const std::string& text, DateTime& out);

private:
  UserInfoTextCache _textCache;
};

struct SaveHelper {
  // If oldData is absent it becomes newData.
  template <class T>
  static void CheckNullData(NullableList<T>& oldData, const NullableList<T>& newData) {
    if (oldData.IsNull()) oldData = newData;
  }
  // A date-time is a plain value and never absent: nothing to do.
  static void CheckNullData(DateTime&, const DateTime&) {}
};

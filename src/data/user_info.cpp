/*
 * Converts the player record to JSON and back, and repairs what a stored text got wrong. TryParse
 * parses the text, mending damaged bytes if the first parse fails, and ReadRecord takes over each
 * member that reads while the others keep their constructed values. DefaultCheck then completes
 * short or absent per-language lists, and CheckRanges pulls values into the limits the content
 * allows. An unreadable currentLan stays -1 until DefaultCheck runs, so that call must come before
 * currentLan is used as an index. ToJson and ToJsonText write the same members in the same order,
 * the latter reusing list text cached from the previous save.
 */
#include "data/user_info.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "data/sdb_manager.h"
#include "engine/core/log.h"

const char* SaveDataTypeName(SaveDataType type) {
  switch (type) {
    case SaveDataType::UserInfo: return "UserInfo";
    case SaveDataType::AdInfo: return "AdInfo";
  }
  // Reached only by a value outside the enumerators, such as one cast from an int; it is treated
  // as a player record.
  return "UserInfo";
}

// ---------------------------------------------------------------------------------------------------------------
// Date-times

DateTime UserInfo::MinDateTime() { return DateTime{1, 1, 1, 0, 0, 0}; }

// For years 1 to 9999 this is the 19-character form ParseDateTime accepts: the zero padding turns
// year 1 into "0001-01-01 00:00:00".
std::string UserInfo::FormatDateTime(const DateTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

namespace {
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// `m` must be 1..12, as it indexes the table directly; ParseDateTime tests the month before it
// calls this.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}
}  // namespace

bool UserInfo::ParseDateTime(const std::string& text, DateTime& out) {
  // Exactly "yyyy-MM-dd HH:mm:ss": fixed positions, digits only, nothing before or after.
  static const char kPattern[] = "dddd-dd-dd dd:dd:dd";
  // sizeof counts the terminating zero of the pattern, hence the -1: the text must have 19
  // characters.
  if (text.size() != sizeof kPattern - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (kPattern[i] == 'd' ? (c < '0' || c > '9') : c != kPattern[i]) return false;
  }
  // Needs no checks of its own, since the loop above has established that these positions hold
  // digits: "2024" builds up as 2, 20, 202, 2024.
  auto num = [&](size_t pos, size_t len) {
    int v = 0;
    for (size_t i = pos; i < pos + len; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  DateTime t{num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2)};
  // The order of the tests matters: a month outside 1..12 must end the condition before
  // DaysInMonth is evaluated. "2023-02-29 00:00:00" is refused because that month has 28 days.
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) || t.hour > 23 ||
      t.minute > 59 || t.second > 59)
    return false;
  // Written only once everything has passed, so on false the caller's old value is intact;
  // Reader::Field relies on this to keep the previous time.
  out = t;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Construction and copy

UserInfo::UserInfo() {
  saveDataType = SaveDataType::UserInfo;
  lastGetRewardTime = DateTime{2000, 1, 1, 0, 0, 0};
  DateTime now = eng::Device::Now();
  // One reading of the clock serves all three times, so they start out equal.
  outDateTime = now;
  coinAdPopupTime = now;
  resetQelCoinTime = now;
}

namespace {

// A template so that the `requires` test depends on CS: the branch that does not fit the
// CommonSetting type is then discarded instead of failing to compile. Returns null without an
// asset; otherwise the pointer leads to shared data, so a change made through it is seen by later
// callers.
template <class CS>
UserInfo* DefaultOf(CS* cs) {
  if (!cs) return nullptr;
  if constexpr (requires { cs->defualtUserInfo; }) {
    return &cs->defualtUserInfo;
  } else {
    // The registry still holds the default in its JSON form: read it once per asset.
    static const CommonSetting* seen = nullptr;
    static nlohmann::json seenJson;
    static UserInfo parsed;  // adjusted in place like the typed member would be
    // The address alone is not enough: an asset loaded after a Reset may land where the old one
    // was, and the JSON of the same asset may be edited. Changes made to `parsed` last until one
    // of the two differs.
    if (seen != cs || seenJson != cs->defualtUserInfoJson) {
      parsed = UserInfo::FromJson(cs->defualtUserInfoJson);
      seen = cs;
      seenJson = cs->defualtUserInfoJson;
    }
    return &parsed;
  }
}

// Exactly three entries, each with its own inner list.
template <class T>
NullableList<ListParent<T>> CopyThree(const NullableList<ListParent<T>>& src, const char* name) {
  // Starting from kLanguageCount empty entries settles every case: an absent source yields empty
  // lists without a log line, a short one is topped up, and entries beyond the count are dropped.
  std::vector<ListParent<T>> out(UserInfo::kLanguageCount);
  if (src.HasValue()) {
    if (src.size() < out.size())
      eng::LogError(std::string("[DB] UserInfo copy: ") + name + " has " + std::to_string(src.size()) +
                    " entries, the missing ones start empty");
    for (size_t i = 0; i < out.size() && i < src.size(); ++i) out[i].list = src[i].list;
  }
  return NullableList<ListParent<T>>(std::move(out));
}

}  // namespace

UserInfo* UserInfo::RegisteredDefault() { return DefaultOf(SdbManager::GetSdbOrNull<CommonSetting>()); }

UserInfo UserInfo::Copy(const UserInfo& userInfo) { return Copy(userInfo, RegisteredDefault()); }

// The result starts as a newly constructed record, so a member not assigned here keeps its
// constructor value; a new member has to be added to this list by hand. The text cache is not
// carried over, so the first save of the copy serialises its lists in full.
UserInfo UserInfo::Copy(const UserInfo& src, const UserInfo* defaults) {
  UserInfo r;
  r.saveDataType = src.saveDataType;
  r.currentLan = src.currentLan;
  r.gameCnt = src.gameCnt;
  r.coin = src.coin;
  r.gauges = src.gauges;
  r.maxSL = src.maxSL;
  r.hintItem = src.hintItem;
  // Only hintItem and lastGetVipReward fall back to the defaults. With `defaults` null, as when no
  // CommonSetting is registered, they stay absent.
  if (r.hintItem.IsNull() && defaults) r.hintItem = defaults->hintItem;
  r.lastGetVipReward = src.lastGetVipReward;
  if (r.lastGetVipReward.IsNull() && defaults) r.lastGetVipReward = defaults->lastGetVipReward;
  r.isReview = src.isReview;
  r.isPlayedTutorial = src.isPlayedTutorial;
  r.isPlayedTutorial2 = src.isPlayedTutorial2;
  r.isPlayedTutorial3 = src.isPlayedTutorial3;
  r.isPlayedTutorial4 = src.isPlayedTutorial4;
  r.isPlayServiceFailed = src.isPlayServiceFailed;
  r.isHintFirst = src.isHintFirst;
  r.isBgmOn = src.isBgmOn;
  r.isSfxOn = src.isSfxOn;
  // isInterFirst is not part of the copy: it is always false.
  r.hintList = CopyThree(src.hintList, "hintList");
  r.gettedBonusWords = CopyThree(src.gettedBonusWords, "gettedBonusWords");
  r.bonusDictionary = CopyThree(src.bonusDictionary, "bonusDictionary");
  r.dictionaries = CopyThree(src.dictionaries, "dictionaries");
  r.clearStage = CopyThree(src.clearStage, "clearStage");
  r.lastGetRewardTime = src.lastGetRewardTime;
  r.outDateTime = src.outDateTime;
  r.isFocusOuted = src.isFocusOuted;
  r.gameEndCount = src.gameEndCount;
  r.coinAdPopupTime = src.coinAdPopupTime;
  r.resetQelCoinTime = src.resetQelCoinTime;
  return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Repair after a read

namespace {

// An absent or short per-language list is completed from `def` (or the type's zero value where the default
// has no entry either).
template <class T>
void CompleteList(NullableList<T>& list, const NullableList<T>& def, const char* name, const T& zero) {
  const size_t n = UserInfo::kLanguageCount;
  // A list with more than three entries also passes and keeps its extra ones.
  if (list.HasValue() && list.size() >= n) return;
  eng::LogError(std::string("[DB] UserInfo.") + name + ": " +
                (list.IsNull() ? std::string("missing") : "only " + std::to_string(list.size()) + " of 3 entries") +
                ", completed from the default record");
  std::vector<T>& items = list.Items();
  // Starts at the present size, so stored entries are kept: [50] with the default [100,100,100]
  // becomes [50,100,100].
  for (size_t i = items.size(); i < n; ++i) items.push_back(i < def.size() ? def[i] : zero);
}

// The counterpart of CompleteList for lists of lists. It takes no default record: the entries
// added by resize are empty inner lists, and existing ones are not touched.
template <class T>
void CompleteLists(NullableList<ListParent<T>>& list, const char* name) {
  const size_t n = UserInfo::kLanguageCount;
  if (list.HasValue() && list.size() >= n) return;
  eng::LogError(std::string("[DB] UserInfo.") + name + ": " +
                (list.IsNull() ? std::string("missing") : "only " + std::to_string(list.size()) + " of 3 entries") +
                ", completed with empty lists");
  list.Items().resize(n);
}

}  // namespace

// Takes the base type, so the kind is checked at run time; with a default of another kind the
// record is returned unrepaired. Nothing here judges the numbers inside the lists, which is the
// work of CheckRanges.
void UserInfo::DefaultCheck(const DataBase& defaultMe) {
  const UserInfo* def = dynamic_cast<const UserInfo*>(&defaultMe);
  if (!def) {
    eng::LogError("[DB] UserInfo.DefaultCheck: the default is not a player record");
    return;
  }
  // These two lists also go through CompleteList below, which handles a list that is present but
  // too short.
  SaveHelper::CheckNullData(hintItem, def->hintItem);
  SaveHelper::CheckNullData(lastGetVipReward, def->lastGetVipReward);

  // Every reader indexes these by currentLan: make that safe whatever the stored text held.
  if (currentLan < 0 || currentLan >= kLanguageCount) {
    // Index 1 is the last resort, used when the default's own language is out of range too.
    int lan = def->currentLan >= 0 && def->currentLan < kLanguageCount ? def->currentLan : 1;
    eng::LogError("[DB] UserInfo.currentLan: " + std::to_string(currentLan) + " is no language, set to " +
                  std::to_string(lan) + " (the default's, from the system language)");
    currentLan = lan;
  }
  CompleteList(gameCnt, def->gameCnt, "gameCnt", 0);
  CompleteList(coin, def->coin, "coin", 0);
  CompleteList(hintItem, def->hintItem, "hintItem", 0);
  CompleteList(gauges, def->gauges, "gauges", 0);
  // Stages count from 1 and levels from 0, so {1,0} is the first level of the first stage.
  CompleteList(maxSL, def->maxSL, "maxSL", StageLevel(1, 0));
  CompleteList(lastGetVipReward, def->lastGetVipReward, "lastGetVipReward", MinDateTime());
  CompleteLists(hintList, "hintList");
  CompleteLists(gettedBonusWords, "gettedBonusWords");
  CompleteLists(bonusDictionary, "bonusDictionary");
  CompleteLists(dictionaries, "dictionaries");
  CompleteLists(clearStage, "clearStage");
}

// ---------------------------------------------------------------------------------------------------------------
// Ranges

RecordLimits RecordLimits::FromContent() {
  // Builds levelsPerStage[language][stage - 1] = number of levels. Without StageData it stays
  // empty, and CheckRanges then applies only the limits that do not depend on content.
  RecordLimits r;
  const StageData* sd = SdbManager::GetSdbOrNull<StageData>();
  if (!sd) return r;
  for (const StageDic& dic : sd->_allStageData) {
    std::vector<int> levels;
    // Stages are numbered from 1 without gaps: count up while the next one is there.
    for (int stage = 1;; ++stage) {
      const StageLeveles* sl = dic.Find(stage);
      // Stages 1, 2 and 4 give two entries: what lies behind a gap does not count.
      if (!sl) break;
      levels.push_back(static_cast<int>(sl->list.size()));
    }
    r.levelsPerStage.push_back(std::move(levels));
  }
  return r;
}

namespace {

// Logs a correction and returns 1, so that callers can log and count in a single expression.
int Fixed(const std::string& field, const std::string& what) {
  eng::LogError("[DB] UserInfo." + field + ": " + what);
  return 1;
}

// A count the player holds or has earned: never below 0.
int NotNegative(NullableList<int>& list, const char* name) {
  int fixes = 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] < 0) {
      // The message is built before the entry is overwritten, because it quotes the old value.
      fixes +=
          Fixed(std::string(name) + "[" + std::to_string(i) + "]", std::to_string(list[i]) + " is below 0, set to 0");
      list[i] = 0;
    }
  return fixes;
}

}  // namespace

// Returns the number of corrections, each of them logged; 0 means the record was not changed. An
// over-long clearStage list counts once, however many entries are cut. When `limits` is empty,
// maxSL is still kept at stage 1 or above and level 0 or above, while clearStage is left alone.
int UserInfo::CheckRanges(const RecordLimits& limits) {
  int fixes = NotNegative(coin, "coin") + NotNegative(hintItem, "hintItem") + NotNegative(gameCnt, "gameCnt");
  for (size_t i = 0; i < gauges.size(); ++i) {
    int g = gauges[i];
    if (g < 0 || g > 100) {
      gauges[i] = std::clamp(g, 0, 100);
      fixes += Fixed("gauges[" + std::to_string(i) + "]",
                     std::to_string(g) + " is outside 0..100, set to " + std::to_string(gauges[i]));
    }
  }
  if (gameEndCount < 0) {
    fixes += Fixed("gameEndCount", std::to_string(gameEndCount) + " is below 0, set to 0");
    gameEndCount = 0;
  }
  for (size_t i = 0; i < maxSL.size(); ++i) {
    // The stored value is kept for the comparison at the end: several of the steps below may
    // change one entry, yet it is logged and counted once.
    const StageLevel was = maxSL[i];
    StageLevel sl = was;
    // A language without stages says nothing about progress (content that failed to load must not undo it).
    const std::vector<int>* levels =
        i < limits.levelsPerStage.size() && !limits.levelsPerStage[i].empty() ? &limits.levelsPerStage[i] : nullptr;
    // The level is dropped along with an impossible stage: {0,5} becomes {1,0}, not {1,5}.
    if (sl.stageIdx < 1) sl = StageLevel(1, 0);
    if (sl.levelIdx < 0) sl.levelIdx = 0;
    if (levels) {
      // One past the last stage is where a player stands who has cleared everything.
      const int stages = static_cast<int>(levels->size());
      // With two stages of 10 and 12 levels, {5,3} becomes {3,0}, the place after the last stage.
      // {2,15} keeps its stage and is cut to {2,11} below.
      if (sl.stageIdx > stages + 1) sl = StageLevel(stages + 1, 0);
      // The place past the last stage has no entry in the table and counts as having one level, so
      // {3,4} in a content of two stages becomes {3,0}.
      const int inStage = sl.stageIdx <= stages ? (*levels)[static_cast<size_t>(sl.stageIdx - 1)] : 1;
      // The max with 1 keeps the result at level 0 for a stage without levels, where inStage - 1
      // would be -1.
      if (sl.levelIdx > std::max(inStage, 1) - 1) sl.levelIdx = std::max(inStage, 1) - 1;
    }
    if (!(sl == was)) {
      maxSL[i] = sl;
      fixes += Fixed("maxSL[" + std::to_string(i) + "]",
                     "{" + std::to_string(was.stageIdx) + "," + std::to_string(was.levelIdx) +
                         "} is no level of the content, set to {" + std::to_string(sl.stageIdx) + "," +
                         std::to_string(sl.levelIdx) + "}");
    }
  }
  // Entry k belongs to stage k + 1: there are no more entries than stages.
  for (size_t i = 0; i < clearStage.size() && i < limits.levelsPerStage.size(); ++i) {
    auto& list = clearStage[i].list;
    const size_t stages = limits.levelsPerStage[i].size();
    // No stages means the content of this language did not load; cutting then would erase the
    // player's whole list.
    if (stages > 0 && list.size() > stages) {
      fixes += Fixed("clearStage[" + std::to_string(i) + "]", std::to_string(list.size()) + " entries for " +
                                                                  std::to_string(stages) + " stages, cut to " +
                                                                  std::to_string(stages));
      list.resize(stages);
    }
  }
  return fixes;
}

// ---------------------------------------------------------------------------------------------------------------
// JSON out

namespace {
using ojson = nlohmann::ordered_json;

// The Out overloads map each member type to its JSON form and are shared by ToJson and ToJsonText.
// They build ordered_json, which keeps members in the order of insertion, so the saved text has a
// fixed order. What they write must stay readable by the Reader::Get overload of the same type.
ojson Out(int v) { return v; }
ojson Out(bool v) { return v; }
ojson Out(const std::string& v) { return v; }
ojson Out(const DateTime& v) { return UserInfo::FormatDateTime(v); }
ojson Out(const StageLevel& v) {
  ojson o = ojson::object();
  o["stageIdx"] = v.stageIdx;
  o["levelIdx"] = v.levelIdx;
  return o;
}
ojson Out(const eng::Vec2& v) {
  ojson a = ojson::array();
  // Widening a float to double is exact, so narrowing it again in Reader::Get gives the same
  // float, although 0.1f is written as 0.10000000149011612.
  a.push_back(static_cast<double>(v.x));
  a.push_back(static_cast<double>(v.y));
  return a;
}
ojson Out(const BonusData& v) {
  ojson o = ojson::object();
  o["stageLevel"] = Out(v.stageLevel);
  o["bonusWord"] = v.bonusWord;
  return o;
}
// Declared ahead of OutVec, because the call Out(e) in there has to find it, while its own body
// calls OutVec.
template <class T>
ojson Out(const ListParent<T>& v);
template <class T>
ojson OutVec(const std::vector<T>& v) {
  ojson a = ojson::array();
  // The JSON class has no reserve of its own, so it is called on the underlying array to avoid
  // regrowth on long lists.
  a.get_ref<ojson::array_t&>().reserve(v.size());
  for (const T& e : v) a.push_back(Out(e));
  return a;
}
template <class T>
ojson Out(const ListParent<T>& v) {
  ojson o = ojson::object();
  o["list"] = OutVec(v.list);
  return o;
}
template <class T>
ojson Out(const NullableList<T>& v) {
  // Absent and empty are kept apart: null is read back by ListField and ParentsField as absent,
  // "[]" as an empty list.
  if (v.IsNull()) return nullptr;
  return OutVec(v.Items());
}
}  // namespace

// Names and order must match ToJsonText, or the two texts differ. A new member belongs in both of
// them, in ReadRecord and in Copy.
nlohmann::ordered_json UserInfo::ToJson() const {
  ojson j = ojson::object();
  j["saveDataType"] = static_cast<int>(saveDataType);
  j["currentLan"] = currentLan;
  j["gameCnt"] = Out(gameCnt);
  j["coin"] = Out(coin);
  j["hintItem"] = Out(hintItem);
  j["gauges"] = Out(gauges);
  j["maxSL"] = Out(maxSL);
  j["isReview"] = isReview;
  j["isPlayedTutorial"] = isPlayedTutorial;
  j["isPlayedTutorial2"] = isPlayedTutorial2;
  j["isPlayedTutorial3"] = isPlayedTutorial3;
  j["isPlayedTutorial4"] = isPlayedTutorial4;
  j["isHintFirst"] = isHintFirst;
  j["isInterFirst"] = isInterFirst;
  j["isPlayServiceFailed"] = isPlayServiceFailed;
  j["isBgmOn"] = isBgmOn;
  j["isSfxOn"] = isSfxOn;
  j["hintList"] = Out(hintList);
  j["gettedBonusWords"] = Out(gettedBonusWords);
  j["bonusDictionary"] = Out(bonusDictionary);
  j["dictionaries"] = Out(dictionaries);
  j["clearStage"] = Out(clearStage);
  j["lastGetVipReward"] = Out(lastGetVipReward);
  j["lastGetRewardTime"] = Out(lastGetRewardTime);
  j["outDateTime"] = Out(outDateTime);
  j["isFocusOuted"] = isFocusOuted;
  j["gameEndCount"] = gameEndCount;
  j["coinAdPopupTime"] = Out(coinAdPopupTime);
  j["resetQelCoinTime"] = Out(resetQelCoinTime);
  return j;
}

// ---------------------------------------------------------------------------------------------------------------
// JSON text
//
// Every member is serialised by the JSON library; only the member names (fixed identifiers) and separators are
// joined here, in the compact form dump() writes, so the text equals ToJson().dump(). The long word and hint
// lists are kept serialised between saves: a list equal to its snapshot reuses its text, a list that only grew
// serialises its new elements alone.

namespace {

// Invalid UTF-8 in a word must not make a save throw: it is stored replaced.
std::string Dump(const ojson& j) { return j.dump(-1, ' ', false, ojson::error_handler_t::replace); }

// The serialised text of one inner list, kept from save to save. While `valid` is set, `text` is
// exactly the JSON of `snapshot`, so the two must change together. Update still compares every old
// element on each call; what it saves is the serialising.
template <class T>
struct ListText {
  std::vector<T> snapshot;
  std::string text;  // "[...]" of snapshot
  bool valid = false;

  const std::string& Update(const std::vector<T>& cur) {
    const size_t n = snapshot.size();
    // The old list has to be an unchanged prefix of the new one. A removed, edited or reordered
    // element fails this test and leads to the full rebuild below.
    if (valid && cur.size() >= n && std::equal(snapshot.begin(), snapshot.end(), cur.begin())) {
      if (cur.size() == n) return text;
      text.pop_back();  // the closing ']'
      for (size_t i = n; i < cur.size(); ++i) {
        // The test on i covers growth from an empty list: "[]" loses its bracket and becomes "["
        // and then "[a]", with no leading comma. A list "[a,b]" becomes "[a,b" and then "[a,b,c]".
        if (i > 0) text += ',';
        text += Dump(Out(cur[i]));
      }
      text += ']';
      snapshot.insert(snapshot.end(), cur.begin() + static_cast<std::ptrdiff_t>(n), cur.end());
      return text;
    }
    text = Dump(OutVec(cur));
    snapshot = cur;
    valid = true;
    return text;
  }
};

}  // namespace

// One vector per list member, with element i caching the text of entry i of that member. lastSize
// is only a hint for reserving memory.
struct UserInfoTextCache::Impl {
  std::vector<ListText<eng::Vec2>> hintList;
  std::vector<ListText<BonusData>> gettedBonusWords;
  std::vector<ListText<std::string>> bonusDictionary;
  std::vector<ListText<std::string>> dictionaries;
  std::vector<ListText<bool>> clearStage;
  size_t lastSize = 0;
};

UserInfoTextCache::UserInfoTextCache() = default;
// Defaulted here and not in the class, because destroying the owned Impl needs its complete type.
UserInfoTextCache::~UserInfoTextCache() = default;
// Deliberately copies nothing: a copied record starts without cached text and builds its own on
// its first save.
UserInfoTextCache::UserInfoTextCache(const UserInfoTextCache&) {}
UserInfoTextCache& UserInfoTextCache::operator=(const UserInfoTextCache& o) {
  if (this != &o) _impl.reset();  // the record's contents are replaced: the old pieces are of no use
  return *this;
}
UserInfoTextCache::UserInfoTextCache(UserInfoTextCache&&) noexcept = default;
UserInfoTextCache& UserInfoTextCache::operator=(UserInfoTextCache&&) noexcept = default;
// Const with lazy creation, so that the const ToJsonText can use it and a record that is never
// saved allocates no Impl.
UserInfoTextCache::Impl& UserInfoTextCache::Get() const {
  if (!_impl) _impl = std::make_unique<Impl>();
  return *_impl;
}

namespace {

// Joins members into one compact JSON object. The constructor writes the opening brace, each Raw,
// Member or Parents call adds a member in calling order, and Finish closes the object and must
// come last.
class TextWriter {
public:
  explicit TextWriter(size_t reserve) {
    _out.reserve(reserve);
    _out += '{';
  }
  void Raw(const char* name, const std::string& valueText) {
    // A size of 1 means that only the opening brace is there, so the first member gets no comma.
    // Name and value are inserted as they are: the name must need no escaping, and the value must
    // already be JSON.
    if (_out.size() > 1) _out += ',';
    _out += '"';
    _out += name;
    _out += "\":";
    _out += valueText;
  }
  template <class V>
  void Member(const char* name, const V& v) {
    Raw(name, Dump(Out(v)));
  }

  // A list of ListParent, each inner list through its cached text.
  template <class T>
  void Parents(const char* name, const NullableList<ListParent<T>>& v, std::vector<ListText<T>>& cache) {
    if (v.IsNull()) {
      Raw(name, "null");
      return;
    }
    // The cache only grows. Entries left over from a longer list do no harm, since Update compares
    // contents before it reuses any text, and new entries start with `valid` false.
    if (cache.size() < v.size()) cache.resize(v.size());
    std::string text = "[";
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) text += ',';
      text += "{\"list\":";
      text += cache[i].Update(v[i].list);
      text += '}';
    }
    text += ']';
    Raw(name, text);
  }
  std::string Finish() {
    _out += '}';
    // A member is not moved implicitly on return, hence the std::move. The writer's buffer is
    // given away, so the writer is not to be used afterwards.
    return std::move(_out);
  }

private:
  std::string _out;
};

}  // namespace

std::string UserInfo::ToJsonText() const {
  // Though the method is const, it changes the cache of this record, so two threads must not run
  // it on the same record at once.
  UserInfoTextCache::Impl& c = _textCache.Get();
  // The last length plus some slack: a save that grew by no more than 256 bytes is assembled
  // without reallocating the output.
  TextWriter w(c.lastSize + 256);
  // Written with Raw because the enum has no Out overload; the number is the same one that ToJson
  // stores.
  w.Raw("saveDataType", std::to_string(static_cast<int>(saveDataType)));
  w.Member("currentLan", currentLan);
  w.Member("gameCnt", gameCnt);
  w.Member("coin", coin);
  w.Member("hintItem", hintItem);
  w.Member("gauges", gauges);
  w.Member("maxSL", maxSL);
  w.Member("isReview", isReview);
  w.Member("isPlayedTutorial", isPlayedTutorial);
  w.Member("isPlayedTutorial2", isPlayedTutorial2);
  w.Member("isPlayedTutorial3", isPlayedTutorial3);
  w.Member("isPlayedTutorial4", isPlayedTutorial4);
  w.Member("isHintFirst", isHintFirst);
  w.Member("isInterFirst", isInterFirst);
  w.Member("isPlayServiceFailed", isPlayServiceFailed);
  w.Member("isBgmOn", isBgmOn);
  w.Member("isSfxOn", isSfxOn);
  w.Parents("hintList", hintList, c.hintList);
  w.Parents("gettedBonusWords", gettedBonusWords, c.gettedBonusWords);
  w.Parents("bonusDictionary", bonusDictionary, c.bonusDictionary);
  w.Parents("dictionaries", dictionaries, c.dictionaries);
  w.Parents("clearStage", clearStage, c.clearStage);
  w.Member("lastGetVipReward", lastGetVipReward);
  w.Member("lastGetRewardTime", lastGetRewardTime);
  w.Member("outDateTime", outDateTime);
  w.Member("isFocusOuted", isFocusOuted);
  w.Member("gameEndCount", gameEndCount);
  w.Member("coinAdPopupTime", coinAdPopupTime);
  w.Member("resetQelCoinTime", resetQelCoinTime);
  std::string text = w.Finish();
  c.lastSize = text.size();
  return text;
}

// ---------------------------------------------------------------------------------------------------------------
// JSON in

namespace {

// Reads members from either JSON class, json or ordered_json, which are separate types. The Get
// overloads convert one value and assign `out` only on success. Around them, the Field methods
// decide what a missing, null or mistyped member means, and Problem reports it to the log and to
// the caller's list, if one was given.
template <class J>
class Reader {
public:
  explicit Reader(std::vector<std::string>* problems) : _problems(problems) {}

  void Problem(const std::string& what) {
    eng::LogError("[DB] UserInfo." + what);
    if (_problems) _problems->push_back("UserInfo." + what);
  }

  static bool Get(const J& v, int& out) {
    if (v.is_number_integer()) {
      // Non-negative integers are parsed as unsigned and must be compared as such:
      // 18446744073709551615 read as int64_t would turn into -1 and pass the range test below.
      if (v.is_number_unsigned()) {
        auto u = v.template get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        out = static_cast<int>(u);
        return true;
      }
      auto s = v.template get<int64_t>();
      if (s < std::numeric_limits<int32_t>::min() || s > std::numeric_limits<int32_t>::max()) return false;
      out = static_cast<int>(s);
      return true;
    }
    if (v.is_number_float()) {  // 3.0 is 3; 3.5 is not an int
      double d = v.template get<double>();
      // The range is tested before the cast, because converting a double that does not fit an int
      // is undefined: 3000000000.0 is refused here.
      if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int32_t>::min() ||
          d > std::numeric_limits<int32_t>::max())
        return false;
      out = static_cast<int>(d);
      return true;
    }
    return false;
  }
  static bool Get(const J& v, bool& out) {
    // Strict: the numbers 0 and 1 are not taken as booleans.
    if (!v.is_boolean()) return false;
    out = v.template get<bool>();
    return true;
  }
  static bool Get(const J& v, std::string& out) {
    if (!v.is_string()) return false;
    const auto& text = v.template get_ref<const typename J::string_t&>();
    if (text.size() > UserInfo::kMaxWordBytes) return false;  // no word of the game is that long
    out = text;
    return true;
  }
  static bool Get(const J& v, float& out) {
    // Integers are accepted as well, so a coordinate may be stored as 3. The size is tested as a
    // double before narrowing, which refuses 1e39.
    if (!v.is_number()) return false;
    double d = v.template get<double>();
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return false;
    out = static_cast<float>(d);
    return true;
  }
  static bool Get(const J& v, DateTime& out) {
    return v.is_string() && UserInfo::ParseDateTime(v.template get_ref<const typename J::string_t&>(), out);
  }
  static bool Get(const J& v, StageLevel& out) {
    if (!v.is_object()) return false;
    // Read into a local, so that a bad levelIdx cannot leave `out` half changed. A missing index
    // keeps the default of StageLevel, while one of the wrong type refuses the whole value.
    StageLevel s;
    auto a = v.find("stageIdx");
    auto b = v.find("levelIdx");
    if (a != v.end() && !Get(*a, s.stageIdx)) return false;
    if (b != v.end() && !Get(*b, s.levelIdx)) return false;
    out = s;
    return true;
  }
  // Accepts [x, y], the form Out writes, and also {"x": .., "y": ..}. Both coordinates are
  // required in either form.
  static bool Get(const J& v, eng::Vec2& out) {
    eng::Vec2 p;
    if (v.is_array()) {
      if (v.size() != 2 || !Get(v[0], p.x) || !Get(v[1], p.y)) return false;
    } else if (v.is_object()) {
      auto a = v.find("x");
      auto b = v.find("y");
      if (a == v.end() || b == v.end() || !Get(*a, p.x) || !Get(*b, p.y)) return false;
    } else {
      return false;
    }
    out = p;
    return true;
  }
  static bool Get(const J& v, BonusData& out) {
    if (!v.is_object()) return false;
    BonusData d;
    auto a = v.find("stageLevel");
    auto b = v.find("bonusWord");
    if (a != v.end() && !Get(*a, d.stageLevel)) return false;
    // A null word counts as missing and leaves the word at its default, whereas a null stageLevel
    // refuses the entry, since null is not an object.
    if (b != v.end() && !b->is_null() && !Get(*b, d.bonusWord)) return false;
    out = std::move(d);
    return true;
  }

  // Elements that do not read: where positions carry meaning they become the zero value, elsewhere they are
  // dropped; one problem line per list.
  template <class T>
  bool GetVec(const J& v, std::vector<T>& out, bool keepPositions, const std::string& name) {
    // False is returned only for something that is not an array; unreadable elements are reported
    // here and the list still counts as read.
    if (!v.is_array()) return false;
    out.clear();
    const size_t n = std::min(v.size(), UserInfo::kMaxListEntries);
    out.reserve(n);
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i) {
      T item{};
      if (Get(v[i], item)) {
        out.push_back(std::move(item));
      } else {
        ++bad;
        // With [5,"x",7] read as ints, keeping positions gives [5,0,7]; otherwise the result is
        // [5,7].
        if (keepPositions) out.push_back(T{});
      }
    }
    if (bad)
      Problem(name + ": " + std::to_string(bad) + " unreadable entr" + (bad == 1 ? "y " : "ies ") +
              (keepPositions ? "set to zero" : "dropped") +
              (std::is_same_v<T, BonusData> || std::is_same_v<T, std::string>
                   ? " (words longer than " + std::to_string(UserInfo::kMaxWordBytes) + " bytes count as unreadable)"
                   : std::string()));
    if (v.size() > n)
      Problem(name + ": " + std::to_string(v.size()) + " entries, only the first " + std::to_string(n) + " kept");
    return true;
  }

  template <class T>
  bool GetParents(const J& v, std::vector<ListParent<T>>& out, bool innerPositions, const std::string& name) {
    if (!v.is_array()) return false;
    out.clear();
    // The outer index is the language, so each entry gets its place up front, and one that cannot
    // be read stays an empty list there instead of shifting those behind it. A null entry, or one
    // without a list, is read as empty without a report. Fewer than three entries are accepted
    // here and completed later by DefaultCheck.
    out.resize(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
      const J& e = v[i];
      std::string entry = name + "[" + std::to_string(i) + "]";
      if (e.is_null()) continue;
      if (!e.is_object()) {
        Problem(entry + ": not an object, read as empty");
        continue;
      }
      auto l = e.find("list");
      if (l == e.end() || l->is_null()) continue;
      if (!GetVec(*l, out[i].list, innerPositions, entry + ".list"))
        Problem(entry + ".list: not a list, read as empty");
    }
    return true;
  }

  // A member: missing keeps the value; null on a list makes it absent.
  template <class T>
  void Field(const J& j, const char* name, T& out) {
    auto it = j.find(name);
    if (it == j.end()) return;
    // Reading goes into a copy, so a refused value leaves the member as it was, and the report can
    // still show what was kept.
    T v = out;
    if (Get(*it, v)) out = std::move(v);
    else Problem(std::string(name) + ": " + Describe(*it) + " where " + Expect(out) + " belongs, kept " + Shown(out));
  }
  template <class T>
  void ListField(const J& j, const char* name, NullableList<T>& out) {
    auto it = j.find(name);
    if (it == j.end()) return;
    if (it->is_null()) {
      out.SetNull();
      return;
    }
    std::vector<T> items;
    // Positions are kept because entry i belongs to language i: dropping an unreadable coin count
    // would hand the next language's coins to this one.
    if (GetVec(*it, items, true, name)) out = NullableList<T>(std::move(items));
    else Problem(std::string(name) + ": " + Describe(*it) + " where a list belongs, left absent");
  }
  template <class T>
  void ParentsField(const J& j, const char* name, NullableList<ListParent<T>>& out, bool innerPositions) {
    auto it = j.find(name);
    if (it == j.end()) return;
    if (it->is_null()) {
      out.SetNull();
      return;
    }
    std::vector<ListParent<T>> items;
    // innerPositions concerns the inner lists only: word and hint lists drop what does not read,
    // clearStage keeps a false in its place.
    if (GetParents(*it, items, innerPositions, name)) out = NullableList<ListParent<T>>(std::move(items));
    else Problem(std::string(name) + ": " + Describe(*it) + " where a list belongs, left absent");
  }

private:
  static std::string Describe(const J& v) {
    std::string t = v.type_name();
    return (t == "object" || t == "array" ? "an " : "a ") + t;
  }
  // Expect and Shown supply the wording of Field's report. A member of a further type read through
  // Field needs an overload of both.
  static std::string Expect(int) { return "an int"; }
  static std::string Expect(bool) { return "a bool"; }
  static std::string Expect(const DateTime&) { return "a \"yyyy-MM-dd HH:mm:ss\" date-time"; }
  static std::string Shown(int v) { return std::to_string(v); }
  static std::string Shown(bool v) { return v ? "true" : "false"; }
  static std::string Shown(const DateTime& v) { return UserInfo::FormatDateTime(v); }

  std::vector<std::string>* _problems;
};

// Yields a record whatever the input: members that are missing or do not read keep the values of
// the UserInfo constructor. The one exception is currentLan, which is set to -1 so that the gap
// can be recognised.
template <class J>
UserInfo ReadRecord(const J& j, std::vector<std::string>* problems) {
  UserInfo u;
  Reader<J> r(problems);
  if (!j.is_object()) {
    r.Problem(std::string("record: ") + j.type_name() + " where an object belongs");
    return u;
  }
  // A player record is always of kind UserInfo (its storage key): any other stored kind is ignored, so that a
  // damaged member can never send later saves to another key.
  if (auto it = j.find("saveDataType"); it != j.end()) {
    // Starts at -1 so that a value Get refuses cannot pass as 0. Both the name "UserInfo" and the
    // number 0 are accepted, and neither is assigned, since the constructor has already set the
    // kind.
    int t = -1;
    bool ok = (it->is_string() && it->template get_ref<const typename J::string_t&>() == "UserInfo") ||
              (Reader<J>::Get(*it, t) && t == 0);
    if (!ok) r.Problem("saveDataType: not UserInfo, kept UserInfo");
  }
  // A language that cannot be read is no language: DefaultCheck then takes the system language's.
  if (auto it = j.find("currentLan"); it == j.end()) {
    // A missing language is logged but not added to `problems`, unlike one of the wrong type.
    eng::LogError("[DB] UserInfo.currentLan: missing, taken as no language");
    u.currentLan = -1;
  } else if (!Reader<J>::Get(*it, u.currentLan)) {
    r.Problem("currentLan: " + std::string(it->type_name()) + " where an int belongs, taken as no language");
    // Needed explicitly, because a failed Get leaves the constructor's language in place, which
    // would look like a stored choice.
    u.currentLan = -1;
  }
  r.ListField(j, "gameCnt", u.gameCnt);
  r.ListField(j, "coin", u.coin);
  r.ListField(j, "hintItem", u.hintItem);
  r.ListField(j, "gauges", u.gauges);
  r.ListField(j, "maxSL", u.maxSL);
  r.Field(j, "isReview", u.isReview);
  r.Field(j, "isPlayedTutorial", u.isPlayedTutorial);
  r.Field(j, "isPlayedTutorial2", u.isPlayedTutorial2);
  r.Field(j, "isPlayedTutorial3", u.isPlayedTutorial3);
  r.Field(j, "isPlayedTutorial4", u.isPlayedTutorial4);
  r.Field(j, "isHintFirst", u.isHintFirst);
  r.Field(j, "isInterFirst", u.isInterFirst);
  r.Field(j, "isPlayServiceFailed", u.isPlayServiceFailed);
  r.Field(j, "isBgmOn", u.isBgmOn);
  r.Field(j, "isSfxOn", u.isSfxOn);
  r.ParentsField(j, "hintList", u.hintList, false);
  r.ParentsField(j, "gettedBonusWords", u.gettedBonusWords, false);
  r.ParentsField(j, "bonusDictionary", u.bonusDictionary, false);
  r.ParentsField(j, "dictionaries", u.dictionaries, false);
  r.ParentsField(j, "clearStage", u.clearStage, true);  // entry k is stage k + 1
  r.ListField(j, "lastGetVipReward", u.lastGetVipReward);
  r.Field(j, "lastGetRewardTime", u.lastGetRewardTime);
  r.Field(j, "outDateTime", u.outDateTime);
  r.Field(j, "isFocusOuted", u.isFocusOuted);
  r.Field(j, "gameEndCount", u.gameEndCount);
  r.Field(j, "coinAdPopupTime", u.coinAdPopupTime);
  r.Field(j, "resetQelCoinTime", u.resetQelCoinTime);
  return u;
}

}  // namespace

UserInfo UserInfo::FromJson(const nlohmann::json& j, std::vector<std::string>* problems) {
  return ReadRecord(j, problems);
}
UserInfo UserInfo::FromJson(const nlohmann::ordered_json& j, std::vector<std::string>* problems) {
  return ReadRecord(j, problems);
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (RFC 3629: no overlong forms, no surrogates, nothing past
// U+10FFFF), or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  // Reading past the end gives 0, which lies below every continuation range, so a sequence cut off
  // by the end of the text returns 0 without separate length checks. `i` itself must be inside the
  // text, as that same 0 would pass for a one-byte character.
  const auto b = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned c = b(i);
  auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return b(k) >= lo && b(k) <= hi; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  // The narrower second byte excludes overlong forms: E0 80 80 returns 0, E0 A0 80 returns 3. The
  // lower bound for F0 does the same for four bytes, and the upper bounds for ED and F4 keep out
  // surrogates and values past U+10FFFF.
  if (c == 0xE0) return cont(i + 1, 0xA0) && cont(i + 2) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(i + 1) && cont(i + 2) ? 3 : 0;
  if (c == 0xED) return cont(i + 1, 0x80, 0x9F) && cont(i + 2) ? 3 : 0;
  if (c == 0xF0) return cont(i + 1, 0x90) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  if (c == 0xF4) return cont(i + 1, 0x80, 0x8F) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  return 0;
}

// The text with what a damaged byte typically leaves behind made readable: bytes that are not UTF-8 (and raw
// control characters inside strings) become U+FFFD, numbers beyond the range of any number become null.
std::string RepairText(const std::string& in, int& repairs) {
  // A single pass that tracks only whether it is inside a string, which is enough to tell a digit
  // in a word from a number. `repairs` is increased for each replacement and not reset, so the
  // caller passes in 0.
  std::string out;
  out.reserve(in.size() + 16);
  bool inString = false;
  for (size_t i = 0; i < in.size();) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    const size_t len = Utf8Length(in, i);
    if (len == 0 || (inString && c < 0x20)) {
      out += "\xEF\xBF\xBD";
      ++repairs;
      // Only one byte is skipped, so scanning resumes at the very next one. For E3 41 82 the
      // result is U+FFFD, "A", U+FFFD and two repairs: the intact letter in the middle survives.
      ++i;
      continue;
    }
    if (inString) {
      // A backslash and the character after it are copied as a pair, so an escaped quote does not
      // end the string and the second of two backslashes does not start a new escape.
      if (c == '\\' && i + 1 < in.size() && Utf8Length(in, i + 1) == 1 &&
          static_cast<unsigned char>(in[i + 1]) >= 0x20) {
        out.append(in, i, 2);
        i += 2;
        continue;
      }
      // Only the state changes here; the quote itself is copied by the append below.
      if (c == '"') inString = false;
      out.append(in, i, len);
      i += len;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t end = i + 1;
      while (end < in.size() && std::strchr("0123456789.eE+-", in[end])) ++end;
      const std::string number = in.substr(i, end - i);
      // strtod is used only to judge the size: 1e999 gives infinity and is written as null, since
      // the parser refuses such a number. A finite one is copied with its original digits, so
      // nothing is rounded.
      const double d = std::strtod(number.c_str(), nullptr);
      if (std::isfinite(d)) {
        out += number;
      } else {
        out += "null";
        ++repairs;
      }
      i = end;
      continue;
    }
    out += static_cast<char>(c);
    ++i;
  }
  return out;
}

}  // namespace

// Returns false, with `out` untouched, when the text cannot be parsed even after repair or is not
// an object. On success the record replaces `out` as a whole. Neither DefaultCheck nor CheckRanges
// is called here, so lists may still be short and values out of range.
bool UserInfo::TryParse(const std::string& text, UserInfo& out, std::vector<std::string>* problems) {
  // With exceptions switched off, a syntax error yields a discarded value, which is tested next.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    int repairs = 0;
    std::string repaired = RepairText(text, repairs);
    // Without a replacement the text is the same as before, and a second parse would fail in the
    // same way.
    if (repairs == 0) return false;
    j = nlohmann::json::parse(repaired, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    const std::string what =
        "record: " + std::to_string(repairs) + " damaged bytes or numbers beyond any range, read as U+FFFD or null";
    eng::LogError("[DB] UserInfo." + what);
    // Reported only after the repaired text has parsed, so a text given up as unreadable adds no
    // entry to `problems`.
    if (problems) problems->push_back("UserInfo." + what);
  }
  if (!j.is_object()) return false;
  out = ReadRecord(j, problems);
  return true;
}

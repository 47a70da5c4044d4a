/*
 * Tests how a player's saved record is written to JSON text, read back and repaired. Reading is
 * lenient: a damaged field costs its own value and is reported, while text that is no JSON object
 * is refused. Two further passes, one filling gaps from a default record and one clamping values
 * against the game content, then make the record usable. Several lists hold one entry per
 * language, so currentLan is also an index into them and positions must survive damage. Many tests
 * start from one complete sample record and damage it, under a fixed device clock.
 */
#include "app/manager_resets.h"
#include "data/user_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "data/sdb_manager.h"
#include "engine/core/device.h"
#include "engine/core/log.h"

namespace {

using ojson = nlohmann::ordered_json;

// Puts `def` in the registry as CommonSetting.defualtUserInfo.
template <class CS = CommonSetting>
void RegisterDefault(const UserInfo& def) {
  // The setting type is a template parameter so that if constexpr can discard the branch that does
  // not fit it. In a plain function both branches would have to compile, and a CommonSetting with
  // just one of the two members would be an error. The second branch hands the record over through
  // its save text.
  auto cs = std::make_shared<CS>();
  if constexpr (requires { cs->defualtUserInfo; }) cs->defualtUserInfo = def;
  else cs->defualtUserInfoJson = nlohmann::json::parse(def.ToJsonText());
  SdbManager::Register(cs);
}

// Builds a complete record with three entries in every per-language list and currentLan 1, so
// index 1 carries the richest data. Tests rely on its literal values: one searches the save text
// for "coin":[100, and another expects coin 250 after a repair, so a changed number or word here
// has to be followed there. The values must also pass CheckRanges with the limits used further
// down, because that test first expects 0 repairs.
UserInfo SampleRecord() {
  UserInfo u;
  u.currentLan = 1;
  u.gameCnt = {3, 5, 0};
  u.coin = {100, 250, 0};
  u.hintItem = {1, 2, 3};
  u.gauges = {10, 20, 30};
  // StageLevel(4, 0) is a valid end state: with three stages it stands one past the last, which
  // the range check accepts.
  u.maxSL = {StageLevel(1, 2), StageLevel(4, 0), StageLevel(1, 0)};
  u.isPlayedTutorial = true;
  u.isBgmOn = false;
  u.hintList = {ListParent<eng::Vec2>{}, ListParent<eng::Vec2>{{{0, 1}, {2, 3}}}, ListParent<eng::Vec2>{}};
  u.gettedBonusWords = {ListParent<BonusData>{}, ListParent<BonusData>{{{StageLevel(2, 3), "TEAR"}}},
                        ListParent<BonusData>{}};
  u.bonusDictionary = {ListParent<std::string>{}, ListParent<std::string>{{"TEAR"}}, ListParent<std::string>{}};
  u.dictionaries = {ListParent<std::string>{{"사과"}}, ListParent<std::string>{{"RATE", "TEAR"}},
                    ListParent<std::string>{{"かき"}}};
  u.clearStage = {ListParent<bool>{{true}}, ListParent<bool>{{true, true, false}}, ListParent<bool>{}};
  // The outer entries hold the minimum time, which is written as a real date and not as null, so
  // the list counts as complete for DefaultCheck.
  u.lastGetVipReward = {UserInfo::MinDateTime(), DateTime{2026, 12, 1, 8, 30, 0}, UserInfo::MinDateTime()};
  u.lastGetRewardTime = DateTime{2026, 12, 20, 23, 59, 59};
  u.gameEndCount = 42;
  return u;
}

// Fixes the local time and resets the managers around each test, so that a default registered by
// one test cannot reach the next and the times in new records can be compared exactly.
class UserInfoTest : public ::testing::Test {
protected:
  void SetUp() override {
    eng::Device::SetLocalTime(DateTime{2026, 12, 23, 10, 0, 0});
    ResetManagers();
  }
  void TearDown() override {
    eng::Device::ResetClock();
    ResetManagers();
  }
};

// A record built without arguments has lists that are absent rather than empty, and takes three of
// its times from the device clock. The difference matters later: an absent list is what
// DefaultCheck and Copy replace from the default record, while an empty one counts as present.
TEST_F(UserInfoTest, NoArgumentRecord) {
  UserInfo u;
  EXPECT_EQ(u.saveDataType, SaveDataType::UserInfo);
  EXPECT_EQ(u.currentLan, 0);
  EXPECT_TRUE(u.isBgmOn);
  EXPECT_TRUE(u.isSfxOn);
  EXPECT_FALSE(u.isReview || u.isPlayedTutorial || u.isPlayServiceFailed || u.isFocusOuted || u.isInterFirst);
  EXPECT_EQ(u.lastGetRewardTime, (DateTime{2000, 1, 1, 0, 0, 0}));
  EXPECT_EQ(u.outDateTime, (DateTime{2026, 12, 23, 10, 0, 0}));
  EXPECT_EQ(u.coinAdPopupTime, u.outDateTime);
  EXPECT_EQ(u.resetQelCoinTime, u.outDateTime);
  EXPECT_TRUE(u.coin.IsNull());
  EXPECT_TRUE(u.clearStage.IsNull());
  EXPECT_TRUE(u.lastGetVipReward.IsNull());
  // Absent lists are null in the JSON text.
  ojson j = u.ToJson();
  EXPECT_TRUE(j["coin"].is_null());
  EXPECT_TRUE(j["hintList"].is_null());
}

// Pins the saved form that stored records depend on: member names, their order and the shape of
// nested values. A renamed member would be missing when an older text is read, and the player's
// value would be lost to a default.
TEST_F(UserInfoTest, JsonFormMembersAndShapes) {
  UserInfo u = SampleRecord();
  ojson j = u.ToJson();

  // Every field by its name, in declaration order.
  std::vector<std::string> names;
  // ordered_json iterates in insertion order, so comparing the two vectors checks the order as
  // well as the names. Plain nlohmann::json would give the keys sorted.
  for (auto& [k, v] : j.items()) names.push_back(k);
  std::vector<std::string> expected = {"saveDataType",
                                       "currentLan",
                                       "gameCnt",
                                       "coin",
                                       "hintItem",
                                       "gauges",
                                       "maxSL",
                                       "isReview",
                                       "isPlayedTutorial",
                                       "isPlayedTutorial2",
                                       "isPlayedTutorial3",
                                       "isPlayedTutorial4",
                                       "isHintFirst",
                                       "isInterFirst",
                                       "isPlayServiceFailed",
                                       "isBgmOn",
                                       "isSfxOn",
                                       "hintList",
                                       "gettedBonusWords",
                                       "bonusDictionary",
                                       "dictionaries",
                                       "clearStage",
                                       "lastGetVipReward",
                                       "lastGetRewardTime",
                                       "outDateTime",
                                       "isFocusOuted",
                                       "gameEndCount",
                                       "coinAdPopupTime",
                                       "resetQelCoinTime"};
  EXPECT_EQ(names, expected);

  EXPECT_EQ(j["coin"], ojson::parse("[100,250,0]"));
  EXPECT_EQ(j["maxSL"][1], ojson::parse(R"({"stageIdx":4,"levelIdx":0})"));
  // A vector is written as an array of two floats. The reader also takes an object with x and y,
  // as the hintList case of the wrong-type test shows.
  EXPECT_EQ(j["hintList"][1], ojson::parse(R"({"list":[[0.0,1.0],[2.0,3.0]]})"));
  EXPECT_EQ(j["lastGetRewardTime"], "2026-12-20 23:59:59");
  EXPECT_EQ(j["lastGetVipReward"][0], "0001-01-01 00:00:00");
  EXPECT_EQ(j["isBgmOn"], false);

  // One found bonus word: three objects with "list", the current language's holding the word and its place.
  const ojson& g = j["gettedBonusWords"];
  ASSERT_TRUE(g.is_array());
  ASSERT_EQ(g.size(), 3u);
  // An entry without words must still be an object with an empty array, so that index and language
  // stay matched for the languages that have found nothing.
  for (const ojson& e : g) ASSERT_TRUE(e.is_object() && e.contains("list") && e["list"].is_array());
  EXPECT_TRUE(g[0]["list"].empty());
  EXPECT_EQ(g[1]["list"], ojson::parse(R"([{"stageLevel":{"stageIdx":2,"levelIdx":3},"bonusWord":"TEAR"}])"));
}

// Comparing the second save text with the first covers every written field at once. The three
// checks after it look at the loaded values themselves, since two equal texts could hide an error
// made the same way in both directions.
TEST_F(UserInfoTest, SaveAndLoadGivesTheSameRecord) {
  UserInfo u = SampleRecord();
  std::string text = u.ToJsonText();
  UserInfo back;
  std::vector<std::string> problems;
  ASSERT_TRUE(UserInfo::TryParse(text, back, &problems));
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(back.ToJsonText(), text);
  EXPECT_EQ(back.dictionaries[0].list[0], "사과");
  EXPECT_EQ(back.gettedBonusWords[1].list[0], (BonusData{StageLevel(2, 3), "TEAR"}));
  EXPECT_EQ(back.hintList[1].list[1], (eng::Vec2{2, 3}));
}

TEST_F(UserInfoTest, MissingMembersKeepNoArgumentValues) {
  // The capture has to exist before TryParse runs, or log lines written while reading would go
  // unseen.
  eng::LogCapture cap;
  UserInfo u;
  ASSERT_TRUE(UserInfo::TryParse(R"({"coin":[5,6,7],"currentLan":2})", u));
  EXPECT_EQ(u.currentLan, 2);
  EXPECT_EQ(u.coin.Items(), (std::vector<int>{5, 6, 7}));
  EXPECT_TRUE(u.hintItem.IsNull());
  EXPECT_TRUE(u.isBgmOn);
  EXPECT_EQ(u.lastGetRewardTime, (DateTime{2000, 1, 1, 0, 0, 0}));
  EXPECT_EQ(u.outDateTime, (DateTime{2026, 12, 23, 10, 0, 0}));
  EXPECT_TRUE(cap.lines.empty());  // missing members are not faults
}

// Reading and filling are separate steps: TryParse leaves a missing list null, and DefaultCheck
// afterwards takes the whole list from the default. Here hintItem goes from missing to null to {7,
// 8, 9}, while coin, which was stored, is not touched.
TEST_F(UserInfoTest, RecordWithoutHintItemTakesTheDefaultHints) {
  UserInfo def = SampleRecord();
  def.hintItem = {7, 8, 9};
  UserInfo stored = SampleRecord();
  ojson j = stored.ToJson();
  j.erase("hintItem");
  j.erase("lastGetVipReward");

  UserInfo u;
  ASSERT_TRUE(UserInfo::TryParse(j.dump(), u));
  EXPECT_TRUE(u.hintItem.IsNull());
  u.DefaultCheck(def);
  EXPECT_EQ(u.hintItem.Items(), (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(u.lastGetVipReward, def.lastGetVipReward);
  EXPECT_EQ(u.coin, stored.coin);  // present lists stay as stored
}

// Accepts a time only if formatting it again would give the same text. Calendar rules count too:
// 29 February passes in 2024 and fails in 2023, and hour 24, month 13 and year 0 are refused, as
// is a leading blank or a one-digit hour.
TEST_F(UserInfoTest, DateTimeTextMustMatchThePatternExactly) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"2026-12-23 09:05:07", true},      {"0001-01-01 00:00:00", true},  {"2024-02-29 23:59:59", true},
      {"2023-02-29 12:00:00", false},     {"2026-04-31 12:00:00", false}, {"2026-12-23 24:00:00", false},
      {"2026-12-23 09:05:07.123", false},  // fractions are never written, so never read
      {"2026-12-23T09:05:07", false},     {"2026-12-23 9:05:07", false},  {" 2026-12-23 09:05:07", false},
      {"2026-13-01 00:00:00", false},     {"0000-01-01 00:00:00", false}, {"", false},
  };
  for (const Case& c : cases) {
    // A recognisable start value shows whether a failed parse writes to its output. It must not,
    // because callers may already hold a default there.
    DateTime t{1999, 9, 9, 9, 9, 9};
    EXPECT_EQ(UserInfo::ParseDateTime(c.text, t), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(UserInfo::FormatDateTime(t), c.text);
    else EXPECT_EQ(t, (DateTime{1999, 9, 9, 9, 9, 9})) << c.text;
  }
}

// Each case damages one member and checks three things: its neighbour is still read, one problem
// is reported, and the member is written back in a repaired form. What replaces a bad entry
// depends on whether its position has a meaning. Numbers become 0, cleared flags become false and
// per-language entries become empty lists, all in place. Entries inside word and hint lists are
// dropped, so the hints [1,2], [1] and {3,4} leave two.
TEST_F(UserInfoTest, WrongTypesAreLoggedAndKeepDefaultsNotTheWholeRecord) {
  struct Case {
    const char* member;
    const char* value;
    const char* expectedJson;  // the member as written back after reading
  } cases[] = {
      {"coin", R"("lots")", "null"},
      {"coin", "[1, \"x\", 3]", "[1,0,3]"},  // positions are languages: a bad entry becomes 0
      {"coin", "[1, 2147483648, 3]", "[1,0,3]"},
      {"currentLan", R"("en")", "-1"},  // no language: the start-up repair takes the system language's
      {"isBgmOn", "1", "true"},
      {"lastGetRewardTime", R"("2026-12-23 09:05:07.250")", R"("2000-01-01 00:00:00")"},
      {"clearStage", R"([{"list":[true,"x",true]},{"list":null},null])",
       R"([{"list":[true,false,true]},{"list":[]},{"list":[]}])"},
      {"dictionaries", R"([{"list":["A","B"]},7,{"list":[]}])", R"([{"list":["A","B"]},{"list":[]},{"list":[]}])"},
      {"gettedBonusWords", R"([{"list":[{"stageLevel":{"stageIdx":"1"},"bonusWord":"X"},{"bonusWord":"Y"}]}])",
       R"([{"list":[{"stageLevel":{"stageIdx":0,"levelIdx":0},"bonusWord":"Y"}]}])"},
      {"hintList", R"([{"list":[[1,2],[1],{"x":3,"y":4}]}])", R"([{"list":[[1.0,2.0],[3.0,4.0]]}])"},
      {"maxSL", R"({"stageIdx":1})", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " = " + c.value);
    eng::LogCapture cap;
    std::string text = std::string(R"({"gameEndCount":9,")") + c.member + "\":" + c.value + "}";
    UserInfo u;
    std::vector<std::string> problems;
    ASSERT_TRUE(UserInfo::TryParse(text, u, &problems));
    EXPECT_EQ(u.gameEndCount, 9);  // the rest of the record is read
    // Problems are counted per member, not per bad value: the clearStage case has three faults, a
    // text among flags, a null list and a null entry, and still gives one problem.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(std::string("UserInfo.") + c.member), std::string::npos) << problems[0];
    EXPECT_TRUE(cap.Contains("[DB] UserInfo."));
    EXPECT_EQ(u.ToJson()[c.member], ojson::parse(c.expectedJson));
  }
}

// TryParse returns false when the text as a whole cannot be an object: empty, cut off, of another
// JSON type, or starting with bytes that are not JSON. The cut-off case matters because its coin
// list is complete, and yet nothing of it may be taken over.
TEST_F(UserInfoTest, OnlyNonObjectTextIsUnreadable) {
  for (const char* text : {"", "{", "[1,2]", "\"UserInfo\"", "null", "{\"coin\":[1,2,3]", "\xff\xfe{}"}) {
    UserInfo u;
    // A value set beforehand proves that a refused text leaves the target record as it was, so a
    // caller can go on using it.
    u.gameEndCount = 77;
    EXPECT_FALSE(UserInfo::TryParse(text, u)) << text;
    EXPECT_EQ(u.gameEndCount, 77);  // untouched
  }
  // A stored kind other than UserInfo must not redirect later saves to another key.
  UserInfo u;
  std::vector<std::string> problems;
  // The wrong kind is a field problem and not a reason to refuse the record: reading succeeds, the
  // kind stays UserInfo and the mismatch is reported.
  ASSERT_TRUE(UserInfo::TryParse(R"({"saveDataType":1})", u, &problems));
  EXPECT_EQ(u.saveDataType, SaveDataType::UserInfo);
  EXPECT_EQ(problems.size(), 1u);
}

// Copy brings every list of lists to three entries, whatever the source holds. The source covers
// the three ways to differ: clearStage has four and loses the last, hintList is absent and becomes
// three empty lists, and dictionaries has two and gains an empty third.
TEST_F(UserInfoTest, CopyMakesExactlyThreeEntriesOfEveryListOfLists) {
  UserInfo src = SampleRecord();
  src.clearStage = {ListParent<bool>{{true}}, ListParent<bool>{{false}}, ListParent<bool>{{true, true}},
                    ListParent<bool>{{true, true, true}}};
  src.hintList.SetNull();
  src.dictionaries = {ListParent<std::string>{{"A"}}, ListParent<std::string>{{"B"}}};  // short: no crash

  UserInfo c = UserInfo::Copy(src, nullptr);
  ASSERT_EQ(c.clearStage.size(), 3u);
  EXPECT_EQ(c.clearStage[2].list, (std::vector<bool>{true, true}));
  ASSERT_EQ(c.hintList.size(), 3u);
  for (auto& e : c.hintList) EXPECT_TRUE(e.list.empty());
  ASSERT_EQ(c.dictionaries.size(), 3u);
  EXPECT_EQ(c.dictionaries[1].list, (std::vector<std::string>{"B"}));
  EXPECT_TRUE(c.dictionaries[2].list.empty());

  // Independent: changing the copy leaves the source as it was.
  c.gettedBonusWords[1].list.clear();
  // Together with the cleared word list above, this tests a nested list and a flat one, since a
  // copy that shared either of them would change the source.
  c.coin[1] = 0;
  EXPECT_EQ(src.gettedBonusWords[1].list.size(), 1u);
  EXPECT_EQ(src.coin[1], 250);
  // Everything else is carried over.
  EXPECT_EQ(c.currentLan, 1);
  EXPECT_EQ(c.maxSL, src.maxSL);
  EXPECT_EQ(c.lastGetRewardTime, src.lastGetRewardTime);
  EXPECT_EQ(c.gameEndCount, 42);
  EXPECT_FALSE(c.isBgmOn);
}

// Without a second argument Copy looks for the registered default and uses it for hints and VIP
// times that are absent in the source.
TEST_F(UserInfoTest, CopyFallsBackOnTheRegisteredDefaultForHintsAndVipTimes) {
  UserInfo def = SampleRecord();
  def.hintItem = {4, 4, 4};
  RegisterDefault(def);

  UserInfo src = SampleRecord();
  src.hintItem.SetNull();
  src.lastGetVipReward.SetNull();
  UserInfo c = UserInfo::Copy(src);
  EXPECT_EQ(c.hintItem.Items(), (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(c.lastGetVipReward, def.lastGetVipReward);

  // Zeros are real counts. The fallback depends on the list being absent, not on how little it
  // holds, so a player who has used up hints does not get the default ones.
  src.hintItem = {0, 1, 0};
  EXPECT_EQ(UserInfo::Copy(src).hintItem.Items(), (std::vector<int>{0, 1, 0}));

  // The first default has to go before another is registered, or its {4, 4, 4} could still be
  // found and the absent case would not be tested.
  ResetManagers();
  SdbManager::Register(std::make_shared<CommonSetting>());  // a default without hints: stays absent
  src.hintItem.SetNull();
  EXPECT_TRUE(UserInfo::Copy(src).hintItem.IsNull());
}

// After DefaultCheck any language index can be used on the per-language lists. The stored text is
// short in several ways: language 7 does not exist and becomes the default's 1, coin [9] is
// completed at its missing positions, clearStage keeps its one entry and grows to three, and lists
// that are missing altogether are filled.
TEST_F(UserInfoTest, DefaultCheckMakesEveryLanguageIndexable) {
  UserInfo def = SampleRecord();
  UserInfo u;
  ASSERT_TRUE(UserInfo::TryParse(R"({"currentLan":7,"coin":[9],"gameCnt":[1,2,3],"clearStage":[{"list":[true]}]})", u));
  // Created after TryParse on purpose, so the captured lines come from the repair and not from
  // reading.
  eng::LogCapture cap;
  u.DefaultCheck(def);
  EXPECT_EQ(u.currentLan, def.currentLan);
  EXPECT_EQ(u.coin.Items(), (std::vector<int>{9, 250, 0}));  // stored entry kept, the rest from the default
  EXPECT_EQ(u.gameCnt.Items(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(u.maxSL, def.maxSL);
  ASSERT_EQ(u.clearStage.size(), 3u);
  EXPECT_EQ(u.clearStage[0].list, (std::vector<bool>{true}));
  ASSERT_EQ(u.gettedBonusWords.size(), 3u);
  EXPECT_TRUE(cap.Contains("[DB] UserInfo.coin"));
  EXPECT_TRUE(cap.Contains("[DB] UserInfo.currentLan"));
  EXPECT_FALSE(cap.Contains("UserInfo.gameCnt"));

  // A complete record is left exactly as it was, silently.
  UserInfo full = SampleRecord();
  // Comparing the full text before and after shows that the repair changes nothing when there is
  // nothing to do, so it can run on every load without altering good records.
  std::string before = full.ToJsonText();
  eng::LogCapture quiet;
  full.DefaultCheck(def);
  EXPECT_EQ(full.ToJsonText(), before);
  EXPECT_TRUE(quiet.lines.empty());
}

// CheckNullData assigns the fresh value only when the target is absent. A present list stays, even
// if it is shorter than the fresh one or empty, and a time that is already set stays too.
TEST_F(UserInfoTest, CheckNullData) {
  NullableList<int> absent, present{1};
  NullableList<int> fresh{5, 6, 7};
  SaveHelper::CheckNullData(absent, fresh);
  SaveHelper::CheckNullData(present, fresh);
  EXPECT_EQ(absent, fresh);
  EXPECT_EQ(present.Items(), (std::vector<int>{1}));
  // The explicit vector makes a list that is present with no entries. Declared without an
  // argument, as absent is above, it would be null and would be filled.
  NullableList<int> empty(std::vector<int>{});  // empty is not absent
  SaveHelper::CheckNullData(empty, fresh);
  EXPECT_TRUE(empty.HasValue() && empty.empty());
  DateTime t{2020, 5, 5, 5, 5, 5};
  SaveHelper::CheckNullData(t, DateTime{});
  EXPECT_EQ(t, (DateTime{2020, 5, 5, 5, 5, 5}));
}

// Both an absent list and an index equal to the size throw std::out_of_range, so a wrong language
// index shows up as an exception instead of a read outside the list.
TEST_F(UserInfoTest, IndexingPastTheEndIsADefinedFailure) {
  UserInfo u;
  EXPECT_THROW(u.coin[0], std::out_of_range);
  u.coin = {1, 2, 3};
  EXPECT_THROW(u.coin[3], std::out_of_range);
}

// The save text keeps the serialised word lists between saves; after any change it must still be exactly the
// text of the record as it is now.
TEST_F(UserInfoTest, SaveTextFollowsEveryKindOfChange) {
  // The reference text, serialised afresh from the record with no kept parts. The arguments ask
  // for compact output, leave non-ASCII letters as UTF-8 and replace invalid bytes; with the
  // default error handler, dump would throw at the bad UTF-8 step.
  auto full = [](const UserInfo& u) { return u.ToJson().dump(-1, ' ', false, ojson::error_handler_t::replace); };
  UserInfo u = SampleRecord();
  using Step = std::function<void(UserInfo&)>;
  // The steps run on one record and build on each other, so their order matters. The word list of
  // language 1 goes from TEAR to TEAR, RATE, then TARE, RATE, and after the removal TARE. The
  // dictionaries are made absent, restored with three empty entries, and then extended. Some
  // changes keep every length the same, such as TEAR to TARE or one flag turned true, so a
  // comparison of sizes alone would leave stale text behind.
  std::vector<std::pair<const char*, Step>> steps = {
      {"unchanged", [](UserInfo&) {}},
      {"append",
       [](UserInfo& r) {
         r.gettedBonusWords[1].list.push_back({StageLevel(3, 1), "RATE"});
       }},
      {"append to empty",
       [](UserInfo& r) {
         r.gettedBonusWords[0].list.push_back({StageLevel(1, 0), "가"});
       }},
      {"change middle", [](UserInfo& r) { r.gettedBonusWords[1].list[0].bonusWord = "TARE"; }},
      {"change place", [](UserInfo& r) { r.gettedBonusWords[1].list[0].stageLevel.levelIdx = 9; }},
      {"remove last", [](UserInfo& r) { r.gettedBonusWords[1].list.pop_back(); }},
      {"empty a list", [](UserInfo& r) { r.bonusDictionary[1].list.clear(); }},
      {"set a stage cleared", [](UserInfo& r) { r.clearStage[1].list[2] = true; }},
      {"new stage entered", [](UserInfo& r) { r.clearStage[1].list.push_back(false); }},
      {"hint letter",
       [](UserInfo& r) {
         r.hintList[1].list.push_back({1, 4});
       }},
      {"hints reset", [](UserInfo& r) { r.hintList[1].list.clear(); }},
      {"list absent", [](UserInfo& r) { r.dictionaries.SetNull(); }},
      {"list back", [](UserInfo& r) { r.dictionaries = std::vector<ListParent<std::string>>(3); }},
      {"fourth entry", [](UserInfo& r) { r.dictionaries.push_back(ListParent<std::string>{{"X"}}); }},
      {"bad UTF-8", [](UserInfo& r) { r.dictionaries[0].list.push_back("\xc3"); }},
      {"scalars",
       [](UserInfo& r) {
         r.coin[1] = 100000;
         r.currentLan = 2;
         r.lastGetRewardTime = DateTime{};
       }},
      {"replaced by a copy", [](UserInfo& r) { r = UserInfo::Copy(r, nullptr); }},
      {"replaced by another", [](UserInfo& r) { r = UserInfo(); }},
  };
  // The text is requested after each step, which means that whatever was kept from the step before
  // is already in place when the next change comes.
  for (auto& [name, step] : steps) {
    step(u);
    EXPECT_EQ(u.ToJsonText(), full(u)) << "after: " << name;
  }
}

// The byte 0xFF never occurs in valid UTF-8, and a strict serialiser would throw on it and lose
// the save. The word is kept in altered form: RATE, TEAR and the damaged one make three.
TEST_F(UserInfoTest, InvalidUtf8InAWordStillSaves) {
  UserInfo u = SampleRecord();
  u.dictionaries[1].list.push_back("BAD\xff");
  std::string text;
  ASSERT_NO_THROW(text = u.ToJsonText());
  UserInfo back;
  EXPECT_TRUE(UserInfo::TryParse(text, back));
  EXPECT_EQ(back.dictionaries[1].list.size(), 3u);
}

// One damaged byte or number no longer costs the whole record: the rest of it is read.
TEST_F(UserInfoTest, DamagedBytesAndHugeNumbersCostOnlyTheirField) {
  const std::string good = SampleRecord().ToJsonText();
  // Replaces the first match in the sound text, so the search text must be chosen to hit the
  // intended place. TEAR followed by a quote and a brace, for instance, matches the bonus word and
  // not the dictionary entry. If nothing matches, the expectation names the missing text before
  // replace throws on npos.
  auto damaged = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    size_t at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string text;
    std::function<void(const UserInfo&)> check;
  } cases[] = {
      {"1e400 in coin", damaged("\"coin\":[100,", "\"coin\":[1e400,"),
       [](const UserInfo& u) {
         // 1e400 is too large for a double. The entry becomes 0 at its own position and the coins
         // of the other languages keep theirs.
         EXPECT_EQ(u.coin.Items(), (std::vector<int>{0, 250, 0}));
       }},
      {"-1e400 in gauges", damaged("\"gauges\":[10", "\"gauges\":[-1e400"),
       [](const UserInfo& u) { EXPECT_EQ(u.gauges[0], 0); }},
      {"invalid UTF-8 in a word", damaged("TEAR\"}", "TE\xff\xfeR\"}"),
       [](const UserInfo& u) { EXPECT_EQ(u.gettedBonusWords[1].list[0].bonusWord, "TE\xEF\xBF\xBD\xEF\xBF\xBDR"); }},
      {"a control byte in a word",
       damaged("RATE",
               "RA\x01"
               "E"),
       [](const UserInfo& u) {
         // The literal is split because a hex escape takes in as many hex digits as follow, and E
         // is one. Written together, it would no longer be the three bytes of the replacement
         // character followed by a letter.
         EXPECT_EQ(u.dictionaries[1].list[0],
                   "RA\xEF\xBF\xBD"
                   "E");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserInfo u;
    std::vector<std::string> problems;
    ASSERT_TRUE(UserInfo::TryParse(c.text, u, &problems));
    EXPECT_FALSE(problems.empty());  // so the store keeps the text aside
    c.check(u);
    EXPECT_EQ(u.maxSL[1], StageLevel(4, 0));  // the rest is all there
    EXPECT_EQ(u.gameEndCount, 42);
    EXPECT_EQ(u.dictionaries[2].list, std::vector<std::string>{"かき"});
  }
}

// Wrong types, unknown numbers and a missing member must all end at the language of the default
// record. Values that could be converted, such as "1", 1.5 and true, are not taken as 1, and no
// case may settle on language 0 by accident.
TEST_F(UserInfoTest, CurrentLanOfAnyWrongTypeFallsBackLikeAnUnknownLanguage) {
  UserInfo def = SampleRecord();
  def.currentLan = 2;  // the system language's
  const char* values[] = {"\"1\"", "1.5", "null", "true", "[1]", "7", "-1", "2147483648", nullptr};
  // The closing nullptr is a case of its own, a record without the member, and not an end mark. It
  // yields 2 although a record built without arguments has 0.
  for (const char* value : values) {
    SCOPED_TRACE(value ? value : "missing");
    eng::LogCapture cap;
    std::string text = value ? std::string("{\"currentLan\":") + value + "}" : "{}";
    UserInfo u;
    ASSERT_TRUE(UserInfo::TryParse(text, u));
    u.DefaultCheck(def);
    EXPECT_EQ(u.currentLan, 2);
    EXPECT_TRUE(cap.Contains("set to 2"));
    EXPECT_FALSE(cap.Contains("kept 0"));
  }
}

// Each case spoils a sound record, repairs it once and checks the repaired value. Stages count
// from 1 and levels from 0.
TEST_F(UserInfoTest, RangesAreCheckedFieldByFieldAgainstTheContent) {
  RecordLimits limits;
  // Language 0 has three stages of ten levels, the parentheses meaning three times 10. Language 1
  // has 10, 4 and 10, so {2, 7} is clamped to {2, 3}, the last level of its second stage. Language
  // 2 has no entry at all.
  limits.levelsPerStage = {std::vector<int>(3, 10), std::vector<int>{10, 4, 10}};
  struct Case {
    const char* what;
    std::function<void(UserInfo&)> damage;
    std::function<void(const UserInfo&)> check;
  } cases[] = {
      {"maxSL {0,0}", [](UserInfo& u) { u.maxSL[0] = StageLevel(0, 0); },
       [](const UserInfo& u) { EXPECT_EQ(u.maxSL[0], StageLevel(1, 0)); }},
      {"maxSL {-5,-3}", [](UserInfo& u) { u.maxSL[0] = StageLevel(-5, -3); },
       [](const UserInfo& u) { EXPECT_EQ(u.maxSL[0], StageLevel(1, 0)); }},
      {"maxSL at INT_MAX", [](UserInfo& u) { u.maxSL[0] = StageLevel(INT32_MAX, INT32_MAX); },
       [](const UserInfo& u) { EXPECT_EQ(u.maxSL[0], StageLevel(4, 0)); }},  // one past the last stage
      {"maxSL level past its stage", [](UserInfo& u) { u.maxSL[1] = StageLevel(2, 7); },
       [](const UserInfo& u) { EXPECT_EQ(u.maxSL[1], StageLevel(2, 3)); }},
      {"maxSL past the end with a level", [](UserInfo& u) { u.maxSL[1] = StageLevel(4, 5); },
       [](const UserInfo& u) { EXPECT_EQ(u.maxSL[1], StageLevel(4, 0)); }},
      {"negative coins and hints",
       [](UserInfo& u) {
         u.coin[1] = -999999;
         u.hintItem[2] = -1;
       },
       [](const UserInfo& u) {
         EXPECT_EQ(u.coin[1], 0);
         EXPECT_EQ(u.hintItem[2], 0);
       }},
      {"gauge over 100", [](UserInfo& u) { u.gauges[0] = 250; },
       [](const UserInfo& u) { EXPECT_EQ(u.gauges[0], 100); }},
      {"clearStage longer than the content", [](UserInfo& u) { u.clearStage[0].list.assign(1000000, true); },
       [](const UserInfo& u) { EXPECT_EQ(u.clearStage[0].list.size(), 3u); }},
      {"negative counts",
       [](UserInfo& u) {
         u.gameCnt[0] = -4;
         u.gameEndCount = -1;
       },
       [](const UserInfo& u) {
         EXPECT_EQ(u.gameCnt[0], 0);
         EXPECT_EQ(u.gameEndCount, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UserInfo u = SampleRecord();
    UserInfo untouched = u;
    EXPECT_EQ(u.CheckRanges(limits), 0);  // a sound record is left alone
    eng::LogCapture cap;
    c.damage(u);
    // At least one, because some cases spoil two values and CheckRanges returns a number of
    // repairs.
    EXPECT_GE(u.CheckRanges(limits), 1);
    c.check(u);
    EXPECT_TRUE(cap.Contains("ERROR: [DB] UserInfo."));
    EXPECT_EQ(u.CheckRanges(limits), 0);  // logged once: the repair holds
    EXPECT_EQ(u.dictionaries, untouched.dictionaries);
  }
  // A language the content does not know, or knows without stages, is only kept from negative values.
  UserInfo u = SampleRecord();
  // Stage 500 would be far too high for the other languages, but there is nothing to measure it
  // against here, so it stays both without an entry and with an empty one.
  u.maxSL[2] = StageLevel(500, 3);
  EXPECT_EQ(u.CheckRanges(limits), 0);
  limits.levelsPerStage.push_back({});
  EXPECT_EQ(u.CheckRanges(limits), 0);
}

// Size limits protect memory and save time while the rest of the record is still read. The 8 MiB
// word is dropped and leaves its two neighbours, and the list that is five entries too long stops
// at kMaxListEntries.
TEST_F(UserInfoTest, HugeWordsAndListsAreCappedWhileReading) {
  ojson j = SampleRecord().ToJson();
  j["dictionaries"][1]["list"].push_back(std::string(8 * 1024 * 1024, 'A'));
  j["gettedBonusWords"][0]["list"] = ojson::array();
  // These entries have no stageLevel, which the reader accepts and fills with zeros, so the length
  // of the list is the one thing left to object to.
  for (size_t i = 0; i < UserInfo::kMaxListEntries + 5; ++i)
    j["gettedBonusWords"][0]["list"].push_back({{"bonusWord", "W"}});
  UserInfo u;
  std::vector<std::string> problems;
  ASSERT_TRUE(UserInfo::TryParse(j.dump(), u, &problems));
  EXPECT_EQ(u.dictionaries[1].list, (std::vector<std::string>{"RATE", "TEAR"}));
  EXPECT_EQ(u.gettedBonusWords[0].list.size(), UserInfo::kMaxListEntries);
  // One problem for each of the two members; the five surplus entries are not counted singly.
  EXPECT_EQ(problems.size(), 2u);
}

}  // namespace

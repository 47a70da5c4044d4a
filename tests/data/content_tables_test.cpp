// Content records: StageLevel comparisons and hash, the weighted pick, the stored-dictionary rule, country
// colours following the theme table, and lenient JSON loading.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unordered_set>

#include "app/manager_resets.h"
#include "data/content_tables.h"
#include "data/sdb_manager.h"
#include "engine/core/log.h"
#include "engine/res/paths.h"

namespace {

// Order is by stage first and level second, so {2, 0} lies above {1, 9} although its level is
// smaller. A stage of -1 is ordinary input and sorts below stage 0. Only the equal pair sets both
// <= and >=.
TEST(StageLevelTest, ComparisonsAndHash) {
  struct Case {
    StageLevel a, b;
    bool eq, le, ge;
  };
  const Case cases[] = {
      {{2, 0}, {1, 9}, false, false, true}, {{1, 3}, {1, 3}, true, true, true},    {{1, 3}, {3, 1}, false, true, false},
      {{1, 2}, {1, 3}, false, true, false}, {{-1, 5}, {0, 0}, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.stageIdx) + "," + std::to_string(c.a.levelIdx) + " vs " +
                 std::to_string(c.b.stageIdx) + "," + std::to_string(c.b.levelIdx));
    EXPECT_EQ(c.a == c.b, c.eq);
    EXPECT_EQ(c.a.Equals(c.b), c.eq);
    EXPECT_EQ(c.a <= c.b, c.le);
    EXPECT_EQ(c.a >= c.b, c.ge);
  }
  // A value of another type is unequal rather than converted: 13 does not match stage 1 level 3,
  // nor does the text "0,0" match {0, 0}.
  EXPECT_FALSE(StageLevel(1, 3).Equals(13));
  EXPECT_FALSE(StageLevel(0, 0).Equals(std::string("0,0")));

  // The hash is the level XOR 397 times the stage. For {2, 5} that is 5 ^ 794 = 799, and for stage
  // 0 it is the level itself.
  EXPECT_EQ(StageLevel(2, 5).GetHashCode(), 5 ^ (2 * 397));
  EXPECT_EQ(StageLevel(0, 7).GetHashCode(), 7);
  // 32-bit wrap-around: 10,000,000 * 397 overflows int32.
  EXPECT_EQ(StageLevel(10000000, 1).GetHashCode(), static_cast<int32_t>(3970000000u) ^ 1);
  // The set needs == and the hash to agree: the two {1, 0} entries merge into one. {0, 1} stays
  // apart, since stage and level have different roles in both.
  std::unordered_set<StageLevel> set{{1, 0}, {1, 0}, {0, 1}};
  EXPECT_EQ(set.size(), 2u);
}

// Puts a fixed number in place of the random source of ValuePercent and records the range the pick
// asks for, so each test can check both the question and the answer.
class RandomIndexTest : public ::testing::Test {
protected:
  // The source belongs to ValuePercent and not to the fixture, so a replacement would last into
  // the next test. The installed function also holds a pointer to this fixture, which must not be
  // used after the fixture is gone.
  void TearDown() override { ValuePercent::SetRandomRange({}); }
  // -1 is a bound that no test here expects, so a pick that never asks the source fails the range
  // checks.
  float lastLo = -1, lastHi = -1;
  void Fix(float r) {
    ValuePercent::SetRandomRange([this, r](float lo, float hi) {
      lastLo = lo;
      lastHi = hi;
      return r;
    });
  }
};

// The upper bound asked for is the sum of the weights plus 1. With no entries the sum is 0, the
// range is 1 to 1, and index 0 comes back although the array has no such element. Callers have to
// check for an empty array themselves.
TEST_F(RandomIndexTest, EmptyArrayFallsThroughToZero) {
  Fix(1.0f);
  eng::LogCapture cap;
  EXPECT_EQ(ValuePercent::ReturnRandomIndex({}), 0);
  EXPECT_EQ(lastLo, 1.0f);
  EXPECT_EQ(lastHi, 1.0f);
  EXPECT_TRUE(cap.Contains("[DB] RETURN RNADOM VP OVER RANGE!!"));
}

TEST_F(RandomIndexTest, WalksRemainingWeight) {
  // Each entry is a value and its weight. The pick returns the position, so the values 10 and 20
  // do not appear in the expected results.
  const std::vector<ValuePercent> two = {{10, 1}, {20, 1}};
  struct Case {
    float r;
    int index;
    bool overRange;
  };
  // The weights sum to 2, so the draw lies between 1 and 3. A draw of 1 fits the first weight; 1.5
  // leaves 0.5 and 2 leaves 1, which fit the second. 2.5 leaves 1.5, more than the last weight, so
  // the walk runs out, logs a line and returns 0.
  const Case cases[] = {{1.0f, 0, false}, {1.5f, 1, false}, {2.0f, 1, false}, {2.5f, 0, true}, {3.0f, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    Fix(c.r);
    eng::LogCapture cap;
    EXPECT_EQ(ValuePercent::ReturnRandomIndex(two), c.index);
    EXPECT_EQ(lastLo, 1.0f);
    EXPECT_EQ(lastHi, 3.0f);
    EXPECT_EQ(cap.Contains("OVER RANGE"), c.overRange);
  }
  // A first weight below 1 is never picked in the walk.
  Fix(1.0f);
  // The smallest draw, 1, is already more than 0.5. The 0.5 left over fits the weight of 3, so
  // index 1 is chosen.
  EXPECT_EQ(ValuePercent::ReturnRandomIndex({{1, 0.5f}, {2, 3}}), 1);
}

TEST_F(RandomIndexTest, DefaultSourceStaysInClosedRange) {
  // Both start outside the range on the wrong side, so the first draw replaces them.
  float lo = 10, hi = -10;
  for (int i = 0; i < 2000; ++i) {
    float r = ValuePercent::RandomValue(1.0f, 3.0f);
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  EXPECT_GE(lo, 1.0f);
  EXPECT_LE(hi, 3.0f);
  // Values below 1.1 are about 5% of the range, and so are those above 2.9. Over 2000 draws a
  // uniform source practically cannot miss either end, which keeps this random test stable.
  EXPECT_LT(lo, 1.1f);
  EXPECT_GT(hi, 2.9f);
}

// A dictionary is stored as two parallel lists, the keys and their values. It loads only when both
// are lists of equal length; a pair that does not match is refused whole, so no key is ever joined
// to the wrong value.
TEST(SerializableDictionaryTest, LoadRule) {
  using nlohmann::json;
  struct Case {
    const char* name;
    json j;
    // The number of entries after loading into a new dictionary. 0 stands both for a refused pair
    // and for the valid pair of empty lists.
    size_t count;
  };
  const Case cases[] = {
      {"equal lengths", json::parse(R"({"m_keys":[1,2],"m_values":[{"list":[]},{"list":[]}]})"), 2},
      {"key list one longer", json::parse(R"({"m_keys":[1,2],"m_values":[{"list":[]}]})"), 0},
      {"values missing", json::parse(R"({"m_keys":[1]})"), 0},
      {"keys not a list", json::parse(R"({"m_keys":1,"m_values":[{"list":[]}]})"), 0},
      {"empty lists", json::parse(R"({"m_keys":[],"m_values":[]})"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eng::LogCapture cap;
    StageDic d;
    ReadJson(c.j, d);
    EXPECT_EQ(d.Count(), c.count);
  }
  // A broken pair of lists leaves what the dictionary held untouched; a good one replaces it.
  StageDic d;
  // Key 9 occurs in neither JSON text below, so its presence tells whether the old contents were
  // kept or replaced.
  d.Add(9, {});
  {
    eng::LogCapture cap;
    ReadJson(json::parse(R"({"m_keys":[1,2],"m_values":[]})"), d);
    EXPECT_TRUE(cap.Contains("left untouched"));
  }
  EXPECT_TRUE(d.ContainsKey(9));
  ReadJson(
      json::parse(R"({"m_keys":[1],"m_values":[{"list":[{"map":"x","answers":{"list":[]},"bonus":{"list":[]}}]}]})"),
      d);
  // Loading replaces and does not merge: key 9 is gone although the new lists say nothing about
  // it.
  EXPECT_FALSE(d.ContainsKey(9));
  ASSERT_TRUE(d.ContainsKey(1));
  EXPECT_EQ(d.Find(1)->list.at(0).map, "x");
  // Before storing, the lists are rebuilt from the entries.
  d.Add(4, {});
  d.OnBeforeSerialize();
  // The keys are those of the present entries, 1 from the load and 4 from Add. The replaced key 9
  // must not come back through an old list.
  EXPECT_EQ(d.m_keys, (std::vector<int>{1, 4}));
}

// ---------------------------------------------------------------------------------------------------------------

class CountryColourTest : public ::testing::Test {
protected:
  // The registry is shared by the whole process. Clearing it on both sides keeps tables of an
  // earlier test out of this one, and this test's tables out of the next.
  void SetUp() override { ResetManagers(); }
  void TearDown() override { ResetManagers(); }
};

TEST_F(CountryColourTest, AccessorsFollowTheThemeTable) {
  auto data = std::make_shared<CountryData>();
  ColorData pink, blue;
  pink.mainColor = {1, 0.5f, 0.5f};
  pink.btnColor = {{1, 0, 0}, {0, 1, 0}};
  pink.gradient = "Gradients/pink";
  blue.mainColor = {0, 0, 1};
  data->colorData.Add(::MainColor::Pink, pink);
  data->colorData.Add(::MainColor::Blue, blue);
  // Two countries share Pink and one is Blue, so a theme change can be seen to reach both of the
  // first and to pass by the third.
  CountryClass a, b, c;
  a.myColor = b.myColor = ::MainColor::Pink;
  c.myColor = ::MainColor::Blue;
  data->countryData = {a, b, c};
  // A country stores only the key of its theme. Its accessors find the colours through the
  // registered CountryData, so this has to come before the first accessor call. The registry holds
  // the same object as data, which is why the later edit through data is visible in countries.
  SdbManager::Register(data);

  const auto& countries = SdbManager::GetSdbOrNull<CountryData>()->countryData;
  EXPECT_EQ(countries[0].MainColor(), eng::Color(1, 0.5f, 0.5f));
  EXPECT_EQ(countries[0].BtnColor().size(), 2u);
  EXPECT_EQ(countries[1].Gradient(), "Gradients/pink");
  // Changing the Pink theme changes every Pink country, and only those.
  data->colorData.Find(::MainColor::Pink)->mainColor = {0.2f, 0.2f, 0.2f};
  EXPECT_EQ(countries[0].MainColor(), eng::Color(0.2f, 0.2f, 0.2f));
  EXPECT_EQ(countries[1].MainColor(), eng::Color(0.2f, 0.2f, 0.2f));
  EXPECT_EQ(countries[2].MainColor(), eng::Color(0, 0, 1));

  // A theme that is not in the table: a log line and defaults.
  CountryClass mint;
  mint.myColor = ::MainColor::Mint;
  eng::LogCapture cap;
  EXPECT_EQ(mint.TextColor(), eng::Color());
  EXPECT_TRUE(mint.BtnColor().empty());
  // The number in the line is the enum value of Mint, the key that was looked up and not found.
  EXPECT_TRUE(cap.Contains("no colour theme 6"));
}

// Tables are found by their type. Registering one table neither loads nor creates the others, yet
// it is enough for the registry to count as initialised.
TEST_F(CountryColourTest, RegistryReturnsNoneForUnregisteredTypes) {
  SdbManager::Register(std::make_shared<CommonSetting>());
  EXPECT_EQ(SdbManager::GetSdbOrNull<StageData>(), nullptr);
  EXPECT_NE(SdbManager::GetSdbOrNull<CommonSetting>(), nullptr);
  EXPECT_TRUE(SdbManager::IsInitialized());
}

TEST_F(CountryColourTest, RegistryLoadsShippedAssetsByType) {
  SdbManager::InitSdbManager();
  auto* stages = SdbManager::GetSdbOrNull<StageData>();
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ(stages->_allStageData.size(), 3u);
  // A type that is no table at all gets null as well, not an error.
  EXPECT_EQ(SdbManager::GetSdbOrNull<int>(), nullptr);
}

// ---------------------------------------------------------------------------------------------------------------

TEST(ContentJsonTest, BadFieldsAreLoggedAndKeepDefaults) {
  auto j = nlohmann::json::parse(R"({
    "hintCost": "cheap", "gaugeReward": 25, "bonusReward": 2.0, "stageClearReward": 1e12,
    "screenVectorList": [{"screenSize": [1080, 1920], "scale": 1.1}, 7, {"screenSize": "big", "scale": 0.9}],
    "localPushDayIntervals": [1, "x", 3], "isTestMode": 1, "isAdDebug": true,
    "defualtUserInfo": {"currentLan": 1}
  })");
  CommonSetting cs;
  // A starting value other than zero shows that a refused field keeps what it had, and is not
  // reset.
  cs.hintCost = 30;
  eng::LogCapture cap;
  ReadJson(j, cs);
  EXPECT_EQ(cs.hintCost, 30);
  EXPECT_TRUE(cap.Contains("CommonSetting.hintCost"));
  EXPECT_EQ(cs.gaugeReward, 25);
  // 2.0 is a whole number and is accepted for an integer field. 1e12 is whole too but beyond 32
  // bits, so the next field keeps its default.
  EXPECT_EQ(cs.bonusReward, 2);
  EXPECT_EQ(cs.stageClearReward, 0);
  EXPECT_TRUE(cap.Contains("CommonSetting.stageClearReward"));
  // The bare 7 is no object and is dropped, so three entries become two. The entry with the bad
  // screenSize stays, with a default for that field alone.
  ASSERT_EQ(cs.screenVectorList.size(), 2u);
  EXPECT_EQ(cs.screenVectorList[0].screenSize, eng::Vec2(1080, 1920));
  EXPECT_FLOAT_EQ(cs.screenVectorList[1].scale, 0.9f);
  // The log counts positions in the JSON, so it says [2] for the entry that ends up at index 1 of
  // the loaded list.
  EXPECT_TRUE(cap.Contains("screenVectorList[2].screenSize"));
  // A bad element is left out and the rest close up; it does not leave a zero in its place.
  EXPECT_EQ(cs.localPushDayIntervals, (std::vector<int>{1, 3}));
  EXPECT_FALSE(cs.isTestMode);
  EXPECT_TRUE(cs.isAdDebug);
  EXPECT_TRUE(cap.Contains("CommonSetting.adReward: missing"));
  // The user defaults are held as raw JSON and not read into typed fields here.
  EXPECT_EQ(cs.defualtUserInfoJson["currentLan"], 1);
}

TEST(ContentJsonTest, NumbersBeyondTheirTypeAreRefused) {
  // Found by fuzzing: 2.2e68 was converted to an integer (undefined), 2^64-1 read as -1.
  auto j = nlohmann::json::parse(R"({"hintCost": 2.22222e68, "gaugeReward": 18446744073709551615,
    "bonusReward": -3e9, "stageClearReward": 7.0,
    "screenVectorList": [{"screenSize": [1e300, 1920], "scale": 1.0}, {"screenSize": [1080, 1920], "scale": -1e39}]})");
  CommonSetting cs;
  // Three different starting values, none of them zero, so a field that was overwritten, cleared
  // or mixed up with another is seen at once.
  cs.hintCost = 30;
  cs.gaugeReward = 5;
  cs.bonusReward = 2;
  eng::LogCapture cap;
  ReadJson(j, cs);
  EXPECT_EQ(cs.hintCost, 30);
  EXPECT_EQ(cs.gaugeReward, 5);
  // -3e9 is whole but below the 32-bit minimum of about -2.15e9, so the old 2 stays. 7.0 fits and
  // is taken.
  EXPECT_EQ(cs.bonusReward, 2);
  EXPECT_EQ(cs.stageClearReward, 7);
  EXPECT_TRUE(cap.Contains("CommonSetting.hintCost"));
  EXPECT_TRUE(cap.Contains("CommonSetting.gaugeReward"));
  // 1e300 and -1e39 are valid doubles but would become infinite as floats, whose limit is about
  // 3.4e38. The check leaves open whether such an entry is dropped or kept with defaults; it only
  // demands finite numbers.
  for (const auto& v : cs.screenVectorList) {
    EXPECT_TRUE(std::isfinite(v.screenSize.x) && std::isfinite(v.screenSize.y));
    EXPECT_TRUE(std::isfinite(v.scale));
  }
}

TEST(ContentJsonTest, CountryDataRoundTrip) {
  CountryData d;
  CountryClass c;
  c.countryName = {"프랑스", "France", "フランス"};
  c.randmarkName = {"에펠탑", "Eiffel Tower", "エッフェル塔"};
  c.myColor = ::MainColor::Purple;
  c.cardSprite = "Countries/card_fr";
  c.plagPos = {12.5f, -3};
  c.isoCode = "fr";
  d.countryData = {c};
  ColorData theme;
  // Colour runs from red to blue while alpha runs from 1 to 0, each with keys at both ends.
  // Halfway this gives 0.5 for red, blue and alpha, which needs all four keys and their times to
  // survive the trip.
  theme.particleColor.colorKeys = {{{1, 0, 0}, 0}, {{0, 0, 1}, 1}};
  theme.particleColor.alphaKeys = {{1, 0}, {0, 1}};
  d.colorData.Add(::MainColor::Purple, theme);
  d.noneOpenColor = {{0.5f, 0.5f, 0.5f, 1}};
  d.wowText = {"Wow_0", "Wow_1"};

  CountryData back;
  eng::LogCapture cap;
  ReadJson(ToJson(d), back);
  // A field that the reader expects and does not find is logged, so an empty log also proves that
  // the writer leaves none of them out.
  EXPECT_TRUE(cap.lines.empty()) << cap.lines.front();
  ASSERT_EQ(back.countryData.size(), 1u);
  EXPECT_EQ(back.countryData[0].countryName, c.countryName);
  EXPECT_EQ(back.countryData[0].myColor, ::MainColor::Purple);
  EXPECT_EQ(back.countryData[0].cardSprite, "Countries/card_fr");
  EXPECT_TRUE(back.countryData[0].bgSprite.empty());  // null picture
  EXPECT_EQ(back.countryData[0].plagPos, eng::Vec2(12.5f, -3));
  EXPECT_EQ(back.wowText, d.wowText);
  const ColorData* t = back.colorData.Find(::MainColor::Purple);
  ASSERT_NE(t, nullptr);
  eng::Color mid = t->particleColor.Evaluate(0.5f);
  EXPECT_FLOAT_EQ(mid.r, 0.5f);
  EXPECT_FLOAT_EQ(mid.b, 0.5f);
  EXPECT_FLOAT_EQ(mid.a, 0.5f);

  // Not JSON at all: a line, nothing changed.
  EXPECT_FALSE(ReadJsonText("{oops", back, "CountryData"));
  EXPECT_TRUE(cap.Contains("not valid JSON"));
  EXPECT_EQ(back.countryData.size(), 1u);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// The levels' binary form.

namespace {
// Two languages: the first with stage 1 of two levels and stage 2 of one, the second with a single
// stage. Level b has no answers and no bonus words, so empty lists are covered too. The byte
// offsets in the damage cases below depend on these exact contents.
StageData SmallLevels() {
  StageData d;
  d._allStageData.resize(2);
  Stage a;
  a.map = "ABC";
  a.answers.list = {"CAB", "AB"};
  a.bonus.list = {"BA"};
  Stage b;
  b.level = 1;
  b.map = "가나";
  d._allStageData[0][1].list = {a, b};
  d._allStageData[0][2].list = {a};
  d._allStageData[1][1].list = {b};
  return d;
}
// Binary mode keeps the bytes unchanged on every platform. A file that cannot be opened gives an
// empty string, which both readers refuse.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
}  // namespace

TEST(StageBinaryTest, ShippedFormHoldsWhatTheJsonHolds) {
  const std::filesystem::path sdb = std::filesystem::path(KES_ASSETS_DIR) / "Resources/Sdb";
  StageData fromJson, fromBin;
  ASSERT_TRUE(ReadJsonText(ReadFile(sdb / "StageData.json"), fromJson, "StageData"));
  std::string bin = ReadFile(sdb / "StageData.bin");
  std::string why;
  ASSERT_TRUE(ReadStageBinary(bin, fromBin, &why)) << why;
  // Packing the JSON has to give the shipped file byte for byte, so an edit of the JSON without
  // packing again fails here even if both files can be read.
  EXPECT_EQ(StageDataToBinary(fromJson), bin) << "run kestrova-levels pack";
  ASSERT_EQ(fromBin._allStageData.size(), 3u);
  EXPECT_EQ(fromBin._allStageData[1].Count(), fromJson._allStageData[1].Count());
}

TEST(StageBinaryTest, DamagedFormsAreRefusedWithTheirByteAndLeaveTheTablesAlone) {
  const std::string good = StageDataToBinary(SmallLevels());
  StageData back;
  std::string why;
  ASSERT_TRUE(ReadStageBinary(good, back, &why));
  EXPECT_EQ(StageDataToBinary(back), good);
  EXPECT_EQ(back._allStageData[0].Find(1)->list[0].answers.list[1], "AB");
  EXPECT_EQ(back._allStageData[0].Find(1)->list[1].map, "가나");

  // Overwrites four bytes of a copy with a number, lowest byte first as the format stores it: 1000
  // becomes E8 03 00 00.
  auto withU32 = [&](size_t at, uint32_t v) {
    std::string b = good;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    return b;
  };
  // The form is a 4-byte mark, a version byte, then counts, numbers and length-prefixed strings.
  // The language count is at byte 5, the length of the first wheel at 25 and the number of the
  // second stage at 81. Cutting 9 bytes leaves 13 for the last level, fewer than the 16 its four
  // numbers need even with empty strings.
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"empty", "", "not the levels' binary form"},
      {"JSON text", "{\"_allStageData\": []}", "not the levels' binary form"},
      {"other version", good.substr(0, 4) + '\x02' + good.substr(5), "version 2"},
      {"cut in a count", good.substr(0, 7), "ends inside a number"},
      {"cut in the last level", good.substr(0, good.size() - 9), "more levels than bytes left"},
      {"word longer than the rest", withU32(25, 1000), "more string bytes than bytes left"},
      {"huge language count", withU32(5, 0xFFFFFFFFu), "more languages than bytes left"},
      {"stage twice", withU32(81, 1) /* the second stage of language 0 named 1 again */, "stage 1 twice"},
      {"a byte more", good + '\0', "bytes after the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The target already holds levels, plus a stage 5 that the damaged bytes do not contain. A
    // reader that clears or fills the tables before it finds the damage would change them, and the
    // comparison with before would show it.
    StageData out = SmallLevels();
    out._allStageData[1][5].list.resize(1);
    const std::string before = StageDataToBinary(out);
    std::string reason;
    EXPECT_FALSE(ReadStageBinary(c.bytes, out, &reason));
    EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
    EXPECT_EQ(StageDataToBinary(out), before);
  }
}

TEST(StageBinaryTest, RegistryReadsTheBinaryFormAndFallsBackToTheJsonWithALine) {
  namespace fs = std::filesystem;
  // The process number in the name keeps test runs at the same time out of each other's folder.
  const fs::path root = fs::temp_directory_path() / ("kes-sdb-bin-" + std::to_string(::getpid()));
  fs::create_directories(root / "Resources/Sdb");
  StageData inJson = SmallLevels();
  inJson._allStageData.resize(3);  // tells the two forms apart
  // The unnamed stream closes at the end of the statement, so the file is complete before the
  // registry reads it. The binary form is written the same way in the loop.
  std::ofstream(root / "Resources/Sdb/StageData.json") << ToJson(inJson).dump();
  eng::Paths::SetAssetsDirOverride(root.string());
  struct Case {
    const char* name;
    std::string bin;
    // Tells which form was read: 2 for the binary one, 3 for the JSON.
    size_t languages;
    bool logged;
  } cases[] = {
      {"whole binary form", StageDataToBinary(SmallLevels()), 2, false},
      {"damaged binary form", StageDataToBinary(SmallLevels()).substr(0, 30), 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(root / "Resources/Sdb/StageData.bin", std::ios::binary) << c.bin;
    // Without this the second case could be answered with the table the first one loaded.
    SdbManager::Reset();
    eng::LogCapture log;
    SdbManager::InitSdbManager();
    const StageData* got = SdbManager::GetSdbOrNull<StageData>();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->_allStageData.size(), c.languages);
    // Both lines are expected together or not at all: one reports the damage, the other the change
    // to the JSON. Other tables are not in this folder, so the test looks for these lines and not
    // for an empty log.
    EXPECT_EQ(log.Contains("StageData.bin damaged at byte"), c.logged);
    EXPECT_EQ(log.Contains("reading Sdb/StageData.json"), c.logged);
  }
  // The folder override and the registry outlive this test. Both are put back before the folder is
  // removed, so no later test reads from it.
  eng::Paths::SetAssetsDirOverride("");
  SdbManager::Reset();
  fs::remove_all(root);
}

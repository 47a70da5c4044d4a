#include "app/manager_resets.h"
#include "data/game_data_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "data/sdb_manager.h"
#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences.h"

namespace {

namespace fs = std::filesystem;

const DateTime kNow{2026, 12, 23, 10, 0, 0};

UserInfo DesignersDefault() {
  UserInfo u;
  u.gameCnt = {0, 0, 0};
  u.coin = {200, 200, 200};
  u.hintItem = {3, 3, 3};
  u.gauges = {0, 0, 0};
  u.maxSL = {StageLevel(1, 0), StageLevel(1, 0), StageLevel(1, 0)};
  u.isBgmOn = true;
  return u;
}

template <class CS = CommonSetting>
std::shared_ptr<CS> MakeCommonSetting(const UserInfo& def, bool isAllDataRemove = false) {
  auto cs = std::make_shared<CS>();
  if constexpr (requires { cs->defualtUserInfo; }) cs->defualtUserInfo = def;
  else cs->defualtUserInfoJson = nlohmann::json::parse(def.ToJsonText());
  cs->isAllDataRemove = isAllDataRemove;
  return cs;
}

// Each test runs on a fresh data folder; Launch() is one start of the game on it.
class GameDataManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kes-gdm-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    eng::Device::SetLocalTime(kNow);
    eng::Device::SetSystemLanguage("en");
  }
  void TearDown() override {
    eng::Preferences::SetCurrent(nullptr);
    prefs.reset();
    ResetManagers();
    eng::Device::ResetClock();
    eng::Device::SetSystemLanguage("en");
    fs::remove_all(dir);
  }

  // A new run: fresh registry, manager and store object on the same file.
  void Launch(const std::string& systemLanguage, bool isAllDataRemove = false) {
    Restart(isAllDataRemove);
    eng::Device::SetSystemLanguage(systemLanguage);
    GameDataManager::Instance().PreInit();
  }
  void Restart(bool isAllDataRemove = false) {
    eng::Preferences::SetCurrent(nullptr);
    prefs.reset();
    ResetManagers();
    SdbManager::Register(MakeCommonSetting(DesignersDefault(), isAllDataRemove));
    prefs = std::make_unique<eng::Preferences>((fs::path(dir) / "prefs.db").string());
    eng::Preferences::SetCurrent(prefs.get());
  }
  UserInfo Stored() {
    UserInfo u;
    EXPECT_TRUE(UserInfo::TryParse(prefs->GetString("UserInfo"), u));
    return u;
  }

  std::string dir;
  std::unique_ptr<eng::Preferences> prefs;
};

TEST_F(GameDataManagerTest, FirstLaunchOnAJapaneseDevice) {
  Launch("ja");
  GameDataManager& gdm = GameDataManager::Instance();
  UserInfo& u = GameDataManager::userInfoCache;
  EXPECT_TRUE(gdm.isInit);
  EXPECT_TRUE(gdm.isFirstAcces);
  EXPECT_EQ(u.currentLan, 2);
  EXPECT_EQ(u.coin.Items(), (std::vector<int>{200, 200, 200}));
  EXPECT_EQ(u.lastGetRewardTime, kNow);  // the daily gift box is not due on day one
  ASSERT_EQ(u.lastGetVipReward.size(), 3u);
  for (const DateTime& t : u.lastGetVipReward) EXPECT_EQ(t, UserInfo::MinDateTime());
  ASSERT_EQ(u.clearStage.size(), 3u);  // the copy rule made the lists of lists

  // Written at once, before anything else asks.
  ASSERT_TRUE(prefs->HasKey("UserInfo"));
  EXPECT_EQ(prefs->GetString("UserInfo"), u.ToJsonText());

  // The live record is a copy: changing it leaves the designers' default alone.
  u.coin[2] = 1;
  EXPECT_EQ(UserInfo::RegisteredDefault()->coin[2], 200);
}

TEST_F(GameDataManagerTest, FirstLaunchLanguageFromTheSystemLanguage) {
  struct Case {
    const char* code;
    int lan;
  } cases[] = {{"ko", 0}, {"en", 1}, {"ja", 2}, {"fr", 1}, {"zh", 1}, {"JA", 2}, {"", 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(GameDataManager::LanguageIndexOf(c.code), c.lan) << c.code;
  }
  Launch("ko");
  EXPECT_EQ(GameDataManager::userInfoCache.currentLan, 0);
}

TEST_F(GameDataManagerTest, SecondLaunchLoadsRepairsAndRewritesTheStoredRecord) {
  Launch("ja");
  GameDataManager::userInfoCache.coin[2] = 999;
  GameDataManager::userInfoCache.hintItem.SetNull();  // an older record without hints
  ASSERT_TRUE(GameDataManager::Instance().SaveUserCache(false));
  ASSERT_NE(prefs->GetString("UserInfo").find("\"hintItem\":null"), std::string::npos);

  eng::Device::SetLocalTime(DateTime{2026, 12, 24, 9, 0, 0});
  Launch("ko");
  const UserInfo& u = GameDataManager::userInfoCache;
  EXPECT_FALSE(GameDataManager::Instance().isFirstAcces);
  EXPECT_EQ(u.currentLan, 2);  // the stored language stays, whatever the device says now
  EXPECT_EQ(u.coin[2], 999);
  EXPECT_EQ(u.hintItem.Items(), (std::vector<int>{3, 3, 3}));         // repaired from the default
  EXPECT_EQ(u.lastGetRewardTime, kNow);                               // the stored one, not today
  EXPECT_EQ(Stored().hintItem.Items(), (std::vector<int>{3, 3, 3}));  // and written back
}

TEST_F(GameDataManagerTest, SecondPreInitInTheSameRunChangesNothing) {
  Launch("ja");
  GameDataManager& gdm = GameDataManager::Instance();
  GameDataManager::userInfoCache.coin[2] = 5;  // changed but not saved
  std::string stored = prefs->GetString("UserInfo");
  eng::Device::SetSystemLanguage("ko");
  eng::Device::AdvanceClock(3600);
  gdm.PreInit();
  EXPECT_TRUE(gdm.isFirstAcces);
  EXPECT_EQ(GameDataManager::userInfoCache.coin[2], 5);
  EXPECT_EQ(GameDataManager::userInfoCache.currentLan, 2);
  EXPECT_EQ(prefs->GetString("UserInfo"), stored);
}

TEST_F(GameDataManagerTest, AllDataRemoveMakesEveryLaunchAFirstLaunch) {
  Launch("en");
  GameDataManager::userInfoCache.coin[1] = 12345;
  ASSERT_TRUE(GameDataManager::Instance().SaveUserCache());
  ASSERT_TRUE(prefs->SetInt("RecoveredCloudData", 1));

  Launch("ja", /*isAllDataRemove=*/true);
  EXPECT_TRUE(GameDataManager::Instance().isFirstAcces);
  EXPECT_EQ(GameDataManager::userInfoCache.coin[1], 200);
  EXPECT_EQ(GameDataManager::userInfoCache.currentLan, 2);
  EXPECT_FALSE(prefs->HasKey("RecoveredCloudData"));  // everything of the game, not only the record
  EXPECT_EQ(Stored().coin[1], 200);

  Launch("ja", true);
  EXPECT_TRUE(GameDataManager::Instance().isFirstAcces);
}

TEST_F(GameDataManagerTest, UnreadableStoredTextIsKeptAsideAndTheGameStartsFresh) {
  Restart();
  const std::string garbage = "{\"coin\":[1,2,3],\"gameCnt\":[4";  // a cut-off record
  ASSERT_TRUE(prefs->SetString("UserInfo", garbage));
  eng::LogCapture cap;
  Launch("en");
  const UserInfo& u = GameDataManager::userInfoCache;
  EXPECT_EQ(u.coin.Items(), (std::vector<int>{200, 200, 200}));
  EXPECT_TRUE(cap.Contains("ERROR: [DB] the stored UserInfo"));
  EXPECT_EQ(prefs->GetString("UserInfo.unreadable-20261223100000"), garbage);
  EXPECT_EQ(Stored().coin.Items(), u.coin.Items());  // the store holds a readable record again

  // A second bad text in the same second does not overwrite the first.
  ASSERT_TRUE(prefs->SetString("UserInfo", "not json"));
  Launch("en");
  EXPECT_EQ(prefs->GetString("UserInfo.unreadable-20261223100000"), garbage);
  EXPECT_EQ(prefs->GetString("UserInfo.unreadable-20261223100000-2"), "not json");
}

TEST_F(GameDataManagerTest, PartlyDamagedRecordKeepsItsReadablePartsAndACopyOfTheText) {
  Restart();
  UserInfo old = DesignersDefault();
  old.coin = {1, 2, 3};
  old.currentLan = 1;
  nlohmann::ordered_json j = old.ToJson();
  j["gauges"] = "full";
  const std::string text = j.dump();
  ASSERT_TRUE(prefs->SetString("UserInfo", text));
  Launch("ja");
  const UserInfo& u = GameDataManager::userInfoCache;
  EXPECT_FALSE(GameDataManager::Instance().isFirstAcces);
  EXPECT_EQ(u.coin.Items(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(u.currentLan, 1);
  EXPECT_EQ(u.gauges.Items(), (std::vector<int>{0, 0, 0}));  // from the default
  EXPECT_EQ(prefs->GetString("UserInfo.damaged-20261223100000"), text);
}

TEST_F(GameDataManagerTest, FailedSaveIsReportedAsFailure) {
  // A store that could not open its file (its folder is a plain file) keeps values in memory only: nothing
  // reaches the disk.
  const fs::path notAFolder = fs::path(dir) / "not-a-folder";
  { std::ofstream(notAFolder) << "x"; }
  eng::Preferences broken((notAFolder / "prefs.db").string());
  ASSERT_FALSE(broken.Ok());
  eng::Preferences::SetCurrent(&broken);
  SdbManager::Register(MakeCommonSetting(DesignersDefault()));
  eng::LogCapture cap;
  GameDataManager& gdm = GameDataManager::Instance();
  gdm.PreInit();  // still gives the player a record to play with
  EXPECT_EQ(GameDataManager::userInfoCache.coin.size(), 3u);
  EXPECT_FALSE(gdm.SaveUserCache());
  EXPECT_TRUE(cap.Contains("ERROR: [DB] saving UserInfo failed"));

  eng::Preferences::SetCurrent(nullptr);
  EXPECT_FALSE(gdm.SaveUserCache(false));
}

TEST_F(GameDataManagerTest, CloudGetsTheSameTextOnlyWhenAsked) {
  std::vector<std::string> sent;
  Restart();
  GameDataManager& gdm = GameDataManager::Instance();
  gdm.SetCloudSaveHook([&](const std::string& json) { sent.push_back(json); });
  eng::Device::SetSystemLanguage("en");
  gdm.PreInit();
  EXPECT_TRUE(sent.empty());  // start-up writes locally only

  GameDataManager::userInfoCache.coin[1] += 50;
  ASSERT_TRUE(gdm.SaveUserCache());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], prefs->GetString("UserInfo"));
  ASSERT_TRUE(gdm.SaveUserCache(false));
  EXPECT_EQ(sent.size(), 1u);

  // Without a hook (cloud not ready) a save with cloud stores locally only.
  gdm.SetCloudSaveHook(nullptr);
  GameDataManager::userInfoCache.coin[1] = 7;
  EXPECT_TRUE(gdm.SaveUserCache(true));
  EXPECT_EQ(Stored().coin[1], 7);
}

// Two saves, then the newest slot damaged in every way we know of: the start takes the newest record that can
// be trusted, which is never older than the one before the last change, and keeps the damaged text aside.
TEST_F(GameDataManagerTest, DamagedNewestSlotCostsAtMostTheLastChange) {
  enum Want { Newest, Previous };
  struct Case {
    const char* what;
    std::function<void(eng::Preferences&)> damage;
    Want want;
    const char* asideTag;  // the damaged text kept under "UserInfo.<tag>-...", or nullptr
  } cases[] = {
      {"untouched", [](eng::Preferences&) {}, Newest, nullptr},
      {"1e400 in coin",
       [](eng::Preferences& p) {
         std::string t = p.GetString("UserInfo");
         p.SetString("UserInfo", t.replace(t.find("\"coin\":[200,"), 12, "\"coin\":[200,1e400"));
       },
       Previous, "damaged"},
      {"invalid UTF-8 in one word",
       [](eng::Preferences& p) {
         std::string t = p.GetString("UserInfo");
         p.SetString("UserInfo", t.replace(t.find("NEWWORD"), 3, "N\xff\xfe"));
       },
       Previous, "damaged"},
      {"one digit changed",
       [](eng::Preferences& p) {
         std::string t = p.GetString("UserInfo");
         p.SetString("UserInfo", t.replace(t.find("250"), 3, "950"));
       },
       Previous, "damaged"},
      {"cut off", [](eng::Preferences& p) { p.SetString("UserInfo", p.GetString("UserInfo").substr(0, 40)); }, Previous,
       "damaged"},
      {"emptied", [](eng::Preferences& p) { p.SetString("UserInfo", ""); }, Previous, "damaged"},
      {"not JSON and no checksum",
       [](eng::Preferences& p) {
         p.SetString("UserInfo", "{\"coin\":[");
         p.DeleteKey("UserInfo.checksum");
       },
       Previous, "unreadable"},
      {"row gone", [](eng::Preferences& p) { p.DeleteKey("UserInfo"); }, Previous, nullptr},
      {"checksum damaged", [](eng::Preferences& p) { p.SetString("UserInfo.checksum", "sha256:00"); }, Previous,
       "damaged"},
      // A record of an older version has no checksum at all: it is taken as it is.
      {"checksum row gone", [](eng::Preferences& p) { p.DeleteKey("UserInfo.checksum"); }, Newest, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch("en");
    UserInfo& u = GameDataManager::userInfoCache;
    u.coin[1] = 250;  // the change before the last
    ASSERT_TRUE(GameDataManager::Instance().SaveUserCache());
    u.coin[2] = 300;  // the last change
    u.dictionaries[1].list.push_back("NEWWORD");
    ASSERT_TRUE(GameDataManager::Instance().SaveUserCache());

    c.damage(*prefs);
    eng::LogCapture cap;
    Launch("en");
    const UserInfo& now = GameDataManager::userInfoCache;
    EXPECT_FALSE(GameDataManager::Instance().isFirstAcces);
    EXPECT_EQ(now.coin[1], 250);
    EXPECT_EQ(now.coin[2], c.want == Newest ? 300 : 200);
    EXPECT_EQ(now.dictionaries[1].list.size(), c.want == Newest ? 1u : 0u);
    for (std::string tag : {"damaged", "unreadable"})
      EXPECT_EQ(prefs->HasKey("UserInfo." + tag + "-20261223100000"), c.asideTag && tag == c.asideTag) << tag;
    if (c.want == Previous && c.asideTag) {
      EXPECT_TRUE(cap.Contains("ERROR: [DB] the stored UserInfo"));
    }

    // The start wrote a whole newest slot again, and the next start reads it without complaint.
    eng::LogCapture again;
    Launch("en");
    EXPECT_EQ(GameDataManager::userInfoCache.coin[2], now.coin[2]);
    EXPECT_FALSE(again.Contains("ERROR: [DB]"));

    // A clean data folder for the next case.
    Restart();
    prefs->DeleteAll();
  }
}

// A record that is stored whole but holds values the game cannot hold keeps the rest, and a copy of its text.
TEST_F(GameDataManagerTest, OutOfRangeValuesAreRepairedFieldByFieldAtLoad) {
  Restart();
  UserInfo old = DesignersDefault();
  old.currentLan = 1;
  old.coin = {-999999, 50, 2};
  old.maxSL = {StageLevel(1, 0), StageLevel(-5, -3), StageLevel(1, 0)};
  old.dictionaries = {ListParent<std::string>{}, ListParent<std::string>{{"KEEP"}}, ListParent<std::string>{}};
  nlohmann::ordered_json j = old.ToJson();
  j["currentLan"] = "1";  // the wrong type: falls back on the system language's, like 7 would
  const std::string text = j.dump();
  ASSERT_TRUE(prefs->SetString("UserInfo", text));
  eng::LogCapture cap;
  Launch("ja");
  const UserInfo& u = GameDataManager::userInfoCache;
  EXPECT_EQ(u.currentLan, 2);
  EXPECT_EQ(u.coin.Items(), (std::vector<int>{0, 50, 2}));
  EXPECT_EQ(u.maxSL[1], StageLevel(1, 0));
  EXPECT_EQ(u.dictionaries[1].list, std::vector<std::string>{"KEEP"});
  EXPECT_TRUE(cap.Contains("UserInfo.coin[0]: -999999 is below 0"));
  EXPECT_TRUE(cap.Contains("UserInfo.maxSL[1]: {-5,-3}"));
  EXPECT_EQ(prefs->GetString("UserInfo.damaged-20261223100000"), text);
}

}  // namespace

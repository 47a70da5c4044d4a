// The rewards of the day in the real game, headless: the daily hint gift (per language and day) and the gift box
// (once a day for the whole record) offered by the stage menu, their payments saved at once, the once-per-day rules
// around midnight and with the clock set back; the free coins popup through a reward video.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "economy/reward_popups.h"
#include "engine/core/device.h"
#include "engine/prefs/preferences.h"
#include "popups/popup_manager.h"
#include "services/ad_manager.h"

namespace {

using Names = std::vector<std::string>;

class DailyRewards : public ::testing::Test {
protected:
  void Boot(const std::string& settings = "{}") {
    dir = std::filesystem::temp_directory_path() /
          ("kes-daily-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "settings.json") << settings;
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = "en";
    host = std::make_unique<GameHost>(o);
    eng::LocalDateTime start;
    eng::LocalDateTime::Parse("2027-05-04 12:00:00", start);
    eng::Device::SetLocalTime(start);  // the record is made on this day
    ASSERT_TRUE(host->Boot());
    Cmd("advance 7");
    ASSERT_EQ(Pm()->StackNames(), Names{"TUTORIAL3"});
    Cmd("back");
    Cmd("advance 1.5");
    ASSERT_TRUE(Pm()->IsStackEmpty());
  }
  void TearDown() override {
    if (auto* s = SdbManager::GetSdbOrNull<CommonSetting>()) s->isForTestFlight = false;
    host.reset();
    eng::Device::ResetClock();
    std::filesystem::remove_all(dir);
  }
  std::string Cmd(const std::string& line) {
    std::ostringstream out;
    host->RunCommand(line, out);
    return out.str();
  }
  // The stage menu shown again (coming back from another screen); returns the popups it offered.
  Names EnterStageMenu() {
    Cmd("open-scene STAGE");
    Cmd("advance 2");
    Names offered = Pm()->StackNames();
    for (auto& q : Pm()->QueueNames()) offered.push_back(q);
    return offered;
  }
  void CloseAll() {
    for (int i = 0; i < 6 && !Pm()->IsStackEmpty(); ++i) {
      Pm()->PopHidePopup(true);
      Cmd("advance 0.6");
    }
  }
  nlohmann::json Saved() {
    return nlohmann::json::parse(eng::Preferences::Current()->GetString("UserInfo", "{}"), nullptr, false);
  }
  PopupManager* Pm() { return PopupManager::Existing(); }
  UserInfo& User() { return GameDataManager::userInfoCache; }
  template <class T>
  T* Popup() {
    return eng::World::Current()->FindObjectOfType<T>(true);
  }

  std::filesystem::path dir;
  std::unique_ptr<GameHost> host;
  static inline int n = 0;
};

}  // namespace

TEST_F(DailyRewards, HintGiftPerLanguageAndDayBoxOncePerDayAroundMidnight) {
  Boot();
  // The first day: the hint gift; the box only from the next day (a new record starts with its first day as the
  // box day).
  EXPECT_EQ(EnterStageMenu(), Names{"VIP_DAILY"});
  Cmd("tap-node OnPressedCollectBtn");
  Cmd("tap-node OnPressedCollectBtn");  // a second press while it plays: taken by the touch block
  auto* vip = Popup<VipDailyPopup>();
  vip->OnPressedCollectBtn();  // and pressed again all the same: nothing more
  EXPECT_EQ(User().hintItem[1], 4);
  EXPECT_EQ(Saved()["hintItem"][1], 4);
  EXPECT_EQ(Saved()["lastGetVipReward"][1], "2027-05-04 00:00:00");
  Cmd("advance 1");
  Cmd("tap-node OnPressedCloseButton");
  Cmd("advance 1");
  EXPECT_TRUE(Pm()->IsStackEmpty());
  EXPECT_EQ(EnterStageMenu(), Names{});
  // Another language the same day: its own hint gift, no second box.
  User().currentLan = 0;
  EXPECT_EQ(EnterStageMenu(), Names{"VIP_DAILY"});
  CloseAll();  // closed without collecting: offered again at the next show
  EXPECT_EQ(User().hintItem[0], 2);
  EXPECT_EQ(EnterStageMenu(), Names{"VIP_DAILY"});
  CloseAll();
  User().currentLan = 1;

  // 23:59 the same day: nothing; 00:00 the next: the hint gift first, then the box.
  Cmd("clock 2027-05-04 23:59:00");
  EXPECT_EQ(EnterStageMenu(), Names{});
  Cmd("clock 2027-05-05 00:00:00");
  EXPECT_EQ(EnterStageMenu(), (Names{"VIP_DAILY", "DAILY"}));
  CloseAll();
  // Open the box at 23:59: the next offer comes at 00:00, not 24 hours later.
  Cmd("clock 2027-05-05 23:59:00");
  Cmd("open-scene STAGE");
  Cmd("advance 2");
  Pm()->PopHidePopup(true);  // the hint gift
  Cmd("advance 1.5");
  ASSERT_EQ(Pm()->StackNames(), Names{"DAILY"});
  Cmd("tap-node box0");
  Cmd("advance 1");
  Cmd("tap-node Colect");
  Cmd("advance 2");
  EXPECT_TRUE(Pm()->IsStackEmpty());
  Cmd("clock 2027-05-05 23:59:50");
  EXPECT_EQ(EnterStageMenu(), Names{"VIP_DAILY"});
  CloseAll();
  Cmd("clock 2027-05-06 00:00:00");
  EXPECT_EQ(EnterStageMenu(), (Names{"VIP_DAILY", "DAILY"}));
  CloseAll();
  // The clock set back before the stored day: no box until a later date than the stored one.
  Cmd("clock 2027-05-01 09:00:00");
  Names back = EnterStageMenu();
  EXPECT_EQ(std::count(back.begin(), back.end(), "DAILY"), 0);
}

TEST_F(DailyRewards, GiftBoxDrawsOnceCollectsOnceAndClosingShutLeavesTheDayOpen) {
  Boot();
  CloseAll();
  Cmd("clock 2027-05-05 10:00:00");
  Names offered = EnterStageMenu();
  ASSERT_EQ(offered, (Names{"VIP_DAILY", "DAILY"}));
  Pm()->PopHidePopup(true);
  Cmd("advance 1.5");
  auto* box = Popup<DailyRewardPopup>();
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->box.size(), 3u);
  // Closed before a box is opened: no coins, the day stays open.
  eng::LocalDateTime before = User().lastGetRewardTime;
  int coins = User().coin[1];
  Cmd("tap-node OnPressedCloseButton");
  Cmd("advance 1");
  EXPECT_TRUE(Pm()->IsStackEmpty());
  EXPECT_EQ(User().coin[1], coins);
  EXPECT_EQ(User().lastGetRewardTime, before);
  EXPECT_EQ(EnterStageMenu(), (Names{"VIP_DAILY", "DAILY"}));
  Pm()->PopHidePopup(true);
  Cmd("advance 1.5");

  // Opening uses the day at once (saved), before any collect.
  Cmd("tap-node box2");
  EXPECT_TRUE(box->isOpen);
  EXPECT_EQ(Saved()["lastGetRewardTime"].get<std::string>().substr(0, 10), "2027-05-05");
  int won = box->getCoin;
  EXPECT_GT(won, 0);
  box->OnPressedGiftBox();  // another box: nothing
  EXPECT_EQ(box->getCoin, won);
  EXPECT_EQ(User().coin[1], coins);
  Cmd("advance 1");
  // The back key collects; a second one within the 1.5 s adds nothing; then the popup leaves.
  Cmd("back");
  EXPECT_EQ(User().coin[1], coins + won);
  EXPECT_EQ(Saved()["coin"][1], coins + won);
  Cmd("advance 0.5");
  Cmd("back");
  EXPECT_EQ(User().coin[1], coins + won);
  EXPECT_EQ(Pm()->StackNames(), Names{"DAILY"});
  Cmd("advance 1.5");
  EXPECT_TRUE(Pm()->IsStackEmpty());
  EXPECT_EQ(User().coin[1], coins + won);
}

TEST_F(DailyRewards, FreeCoinsPayAfterTheClipSavedAtOnceNothingWhenClosedEarly) {
  Boot();
  CloseAll();
  int reward = SdbManager::GetSdbOrNull<CommonSetting>()->adReward;
  int coins = User().coin[1];
  Cmd("tap-node OnBtnDown");
  Cmd("advance 1");
  ASSERT_EQ(Pm()->StackNames(), Names{"ADS"});
  auto* ads = Popup<AdsPopup>();
  EXPECT_NE(ads->ment->text.find(std::to_string(reward)), std::string::npos);
  Cmd("tap-node OnPressedAdsBtn");
  ASSERT_TRUE(AdManager::Existing()->IsVideoOnScreen());
  Cmd("advance 2");
  Cmd("back");  // closed early: nothing, the offer stays
  Cmd("advance 1");
  EXPECT_EQ(User().coin[1], coins);
  EXPECT_EQ(Pm()->StackNames(), Names{"ADS"});
  Cmd("advance 3");
  Cmd("tap-node OnPressedAdsBtn");
  Cmd("advance 6.2");
  Cmd("tap-node OnPressedCloseButton");
  EXPECT_EQ(User().coin[1], coins + reward);
  EXPECT_EQ(Saved()["coin"][1], coins + reward);
  Cmd("advance 1");
  EXPECT_TRUE(Pm()->IsStackEmpty());
  // Test-flight builds pay at once.
  SdbManager::GetSdbOrNull<CommonSetting>()->isForTestFlight = true;
  Cmd("advance 3");
  Cmd("tap-node OnBtnDown");
  Cmd("advance 1");
  Cmd("tap-node OnPressedAdsBtn");
  EXPECT_FALSE(AdManager::Existing()->IsVideoOnScreen());
  EXPECT_EQ(User().coin[1], coins + 2 * reward);
}

TEST_F(DailyRewards, NoFreeCoinsOfferWhileNoVideoIsReady) {
  Boot(R"({"rewardVideoDailyCapGetCoin": 1})");
  CloseAll();
  Cmd("tap-node OnBtnDown");
  Cmd("advance 1");
  Cmd("tap-node OnPressedAdsBtn");
  Cmd("advance 6.2");
  Cmd("tap-node OnPressedCloseButton");
  Cmd("advance 4");
  // Capped for today: the coin bar's plus offers nothing.
  Cmd("tap-node OnBtnDown");
  Cmd("advance 1");
  EXPECT_TRUE(Pm()->IsStackEmpty());
}

TEST(VipDailyDate, PatternLettersBecomeTheDate) {
  eng::LocalDateTime t{2026, 3, 7, 10, 0, 0};
  struct Case {
    const char* pattern;
    const char* out;
  };
  for (Case c : {Case{"yyyy. M. d.", "2026. 3. 7."}, Case{"MMM d, yyyy", "Mar 7, 2026"},
                 Case{"yyyy/MM/dd", "2026/03/07"}, Case{"", ""}, Case{"no letters", "no letters"}})
    EXPECT_EQ(VipDailyPopup::FormatDate(c.pattern, t), c.out) << c.pattern;
}

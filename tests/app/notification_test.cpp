// Return reminders and the rating prompt in the real game, headless, on the recording back-end: scheduled on focus
// loss and at quit for the day intervals, cancelled on return and at the next start, their ids and due times, a
// failed scheduling, the prompt once per record; and the argument vector that reaches a program unchanged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences.h"
#include "platform/notifications.h"
#include "platform/open_url.h"
#include "popups/level_clear_popup.h"
#include "services/notification_manager.h"

namespace {

class Reminders : public ::testing::Test {
protected:
  void SetUp() override {
    dir =
        std::filesystem::temp_directory_path() / ("kes-noti-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    eng::LocalDateTime t;
    eng::LocalDateTime::Parse("2027-02-10 20:00:00", t);
    eng::Device::SetLocalTime(t);
    SetOpenURLHandler([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    host.reset();
    SetOpenURLHandler(nullptr);
    eng::Device::ResetClock();
    std::filesystem::remove_all(dir);
  }
  void Boot() {
    host.reset();
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = "en";
    host = std::make_unique<GameHost>(o);
    ASSERT_TRUE(host->Boot());
    Cmd("advance 6");
  }
  std::string Cmd(const std::string& line) {
    std::ostringstream out;
    host->RunCommand(line, out);
    return out.str();
  }
  nlohmann::json Reminded() { return nlohmann::json::parse(Cmd("dump"))["reminders"]; }
  plat::RecordingNotificationService& Rec() {
    return dynamic_cast<plat::RecordingNotificationService&>(NotificationManager::Service());
  }

  std::filesystem::path dir;
  std::unique_ptr<GameHost> host;
  std::vector<std::string> opened;
  static inline int n = 0;
};

}  // namespace

TEST_F(Reminders, ScheduledOnFocusLossForTheDayIntervalsAndCancelledOnReturn) {
  Boot();
  EXPECT_EQ(Reminded(), nlohmann::json::array());
  EXPECT_EQ(Rec().Badge(), 0);
  // The intervals of the shipped settings: 1, 3 and 7 days.
  ASSERT_EQ(SdbManager::GetSdbOrNull<CommonSetting>()->localPushDayIntervals, (std::vector<int>{1, 3, 7}));
  eng::LogCapture log;
  Cmd("focus off");
  EXPECT_TRUE(log.Contains("[DB] PAUSE ON!!!"));
  EXPECT_TRUE(log.Contains("[DB] SET NOTI!!!"));
  EXPECT_TRUE(log.Contains("Request to schedule notification finished successfully."));
  auto r = Reminded();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0]["id"], "kestrova2-noti-1");
  EXPECT_EQ(r[2]["id"], "kestrova2-noti-3");
  std::string now = eng::Device::Now().ToString();  // a few seconds past 20:00 by now
  EXPECT_EQ(r[0]["due"], "2027-02-11" + now.substr(10));
  EXPECT_EQ(r[1]["due"], "2027-02-13" + now.substr(10));
  EXPECT_EQ(r[2]["due"], "2027-02-17" + now.substr(10));
  const auto& sent = Rec().scheduledNotifications;
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].title, "Kestrova");
  EXPECT_FALSE(sent[0].body.empty());
  EXPECT_EQ(sent[0].badge, 1);
  EXPECT_EQ(sent[0].largeIcon, "AppIcon.png");
  EXPECT_EQ(sent[0].sound, "Notification.mp3");
  // Away again without coming back: one set, not two.
  Cmd("focus on");
  EXPECT_EQ(Reminded(), nlohmann::json::array());
  Cmd("focus off");
  Cmd("focus off");  // already away
  EXPECT_EQ(Reminded().size(), 3u);
  Cmd("focus on");
  EXPECT_TRUE(log.Contains("[DB] PAUSE OFF!!!"));
  EXPECT_EQ(Reminded(), nlohmann::json::array());
  EXPECT_EQ(Rec().Badge(), 0);
}

TEST_F(Reminders, QuitSchedulesAndTheNextStartCancels) {
  Boot();
  {
    eng::LogCapture log;
    host.reset();  // the end of the run: the game quits
    EXPECT_TRUE(log.Contains("[DB] QUIT!!!"));
    EXPECT_TRUE(log.Contains("[DB] SET NOTI!!!"));
  }
  // What was scheduled is kept beside the record until the next start takes it back.
  eng::Preferences prefs((dir / "prefs.db").string());
  auto kept = nlohmann::json::parse(prefs.GetString("ScheduledReminders", "[]"));
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1]["id"], "kestrova2-noti-2");
  Boot();
  EXPECT_EQ(Reminded(), nlohmann::json::array());
  EXPECT_EQ(nlohmann::json::parse(eng::Preferences::Current()->GetString("ScheduledReminders", "[]")).size(), 0u);
}

TEST_F(Reminders, EmptyIntervalsCancelOnlyAndAFailedOneLeavesTheOthers) {
  Boot();
  auto* cs = SdbManager::GetSdbOrNull<CommonSetting>();
  std::vector<int> keep = cs->localPushDayIntervals;
  cs->localPushDayIntervals = {};
  eng::LogCapture log;
  Cmd("focus off");
  EXPECT_TRUE(log.Contains("[DB] SET NOTI!!!"));
  EXPECT_EQ(Reminded(), nlohmann::json::array());
  Cmd("focus on");
  cs->localPushDayIntervals = keep;
  Rec().failScheduleOf = "kestrova2-noti-2";
  Cmd("focus off");
  EXPECT_TRUE(log.Contains("Request to schedule notification failed with error. Error: refused by the test"));
  auto r = Reminded();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["id"], "kestrova2-noti-1");
  EXPECT_EQ(r[1]["id"], "kestrova2-noti-3");
}

TEST_F(Reminders, RatingPromptOncePerRecordAndItsRateButtonOpensTheMarket) {
  Boot();
  UserInfo& user = GameDataManager::userInfoCache;
  user.maxSL[1] = StageLevel(2, 0);  // far enough to be asked
  auto* clear = LevelClearPopup::Instance.get();
  ASSERT_NE(clear, nullptr);
  clear->SetReview();
  EXPECT_TRUE(user.isReview);
  EXPECT_TRUE(RatePromptShown());
  Cmd("tap-node OnPressedRateBtn");
  EXPECT_FALSE(RatePromptShown());
  EXPECT_EQ(opened, (std::vector<std::string>{"https://play.google.com/store/apps/details?id=com.kestrova.game"}));
  clear->SetReview();  // reviewed: never again
  EXPECT_FALSE(RatePromptShown());
  // Saved with the record, so a new run does not ask either.
  Boot();
  EXPECT_TRUE(GameDataManager::userInfoCache.isReview);
}

TEST(RunProgram, ArgumentsReachTheProgramAsTheyAreWithoutAShell) {
  std::string out;
  EXPECT_EQ(plat::RunProgram({"printf", "%s|%s", "a b; echo no", "$(id)"}, &out), 0);
  EXPECT_EQ(out, "a b; echo no|$(id)");
  EXPECT_EQ(plat::RunProgram({"sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(plat::RunProgram({"/nonexistent/kestrova-program"}, &out), -1);
}

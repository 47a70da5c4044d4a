// The reward-video stand-in on its own: the loading delay, the showing's clock, the order of its events, the
// caps per local day kept in the preferences store, pausing, and clips it cannot play.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/backend/factory.h"
#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences.h"
#include "engine/render/renderer.h"
#include "platform/reward_video.h"

namespace {

std::string Clip() { return std::string(KES_ASSETS_DIR) + "/Resources/Videos/reward_en.mp4"; }

eng::LocalDateTime At(const std::string& text) {
  eng::LocalDateTime t;
  EXPECT_TRUE(eng::LocalDateTime::Parse(text, t));
  return t;
}

class RewardVideo : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("kes-rv-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::create_directories(dir);
    prefs = std::make_unique<eng::Preferences>((dir / "prefs.db").string());
    eng::Preferences::SetCurrent(prefs.get());
    eng::Device::SetLocalTime(At("2026-03-10 12:00:00"));
  }
  void TearDown() override {
    sdk.reset();
    eng::Device::ResetClock();
    eng::Preferences::SetCurrent(nullptr);
    prefs.reset();
    std::filesystem::remove_all(dir);
  }
  // A null back-end whose events are written down in order.
  void Make(std::map<std::string, int> caps = {}, std::string clip = Clip(), bool desktop = false) {
    sdk = desktop ? plat::CreateDesktopRewardVideoSdk(nullptr) : plat::CreateNullRewardVideoSdk();
    sdk->onAvailabilityChanged = [this](bool on) { events.push_back(on ? "available" : "unavailable"); };
    sdk->onRewarded = [this](const std::string& p) { events.push_back("rewarded " + p); };
    sdk->onClosed = [this] { events.push_back("closed"); };
    plat::RewardVideoConfig c;
    c.clipPath = clip;
    c.loadSeconds = 3;
    c.capsPerDay = caps;
    sdk->Init(c);
  }
  void Run(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 0.02) {
      sdk->Update(0.02);
      eng::Device::AdvanceClock(0.02);
    }
  }
  std::filesystem::path dir;
  std::unique_ptr<eng::Preferences> prefs;
  std::unique_ptr<plat::IRewardVideoSdk> sdk;
  std::vector<std::string> events;
  static inline int n = 0;
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(RewardVideo, AvailableAfterLoadingRewardedAtTheEndBeforeClosedThenLoadsAgain) {
  Make();
  Run(2.9);
  EXPECT_FALSE(sdk->IsAvailable());
  EXPECT_FALSE(sdk->Show("GetCoin"));
  Run(0.2);
  EXPECT_TRUE(sdk->IsAvailable());
  ASSERT_TRUE(sdk->Show("GetCoin"));
  EXPECT_FALSE(sdk->Show("LuckyWheel"));  // one at a time
  EXPECT_EQ(sdk->Showing()->placement, "GetCoin");
  EXPECT_NEAR(sdk->Showing()->duration, 6.0, 0.2);
  double d = sdk->Showing()->duration;
  Run(d - 0.1);
  EXPECT_FALSE(sdk->Showing()->canClose);
  EXPECT_EQ(events, (Events{"available", "unavailable"}));
  Run(0.2);
  EXPECT_TRUE(sdk->Showing()->canClose);
  EXPECT_DOUBLE_EQ(sdk->Showing()->t, d);
  EXPECT_EQ(events, (Events{"available", "unavailable", "rewarded GetCoin"}));
  Run(10);  // waiting on the end picture changes nothing
  sdk->Close();
  EXPECT_FALSE(sdk->Showing());
  EXPECT_EQ(events, (Events{"available", "unavailable", "rewarded GetCoin", "closed"}));
  sdk->Close();  // nothing on screen: no second close
  EXPECT_EQ(events.size(), 4u);
  // The next video loads for the same delay.
  Run(2.9);
  EXPECT_FALSE(sdk->IsAvailable());
  Run(0.2);
  EXPECT_TRUE(sdk->IsAvailable());
  EXPECT_EQ(events.back(), "available");
}

TEST_F(RewardVideo, ClosedEarlyEarnsNothingAndPauseStopsTheClock) {
  Make();
  Run(3.1);
  ASSERT_TRUE(sdk->Show("LuckyWheel"));
  Run(2);
  sdk->SetPaused(true);
  EXPECT_TRUE(sdk->Showing()->paused);
  Run(30);
  EXPECT_NEAR(sdk->Showing()->t, 2, 0.05);
  EXPECT_FALSE(sdk->Showing()->canClose);
  sdk->SetPaused(false);
  Run(1);
  EXPECT_NEAR(sdk->Showing()->t, 3, 0.05);
  sdk->Close();
  EXPECT_EQ(events, (Events{"available", "unavailable", "closed"}));
}

TEST_F(RewardVideo, CapsCountShowingsPerPlacementAndLocalDate) {
  Make({{"GetCoin", 2}});
  auto watch = [&](const std::string& p) {
    Run(3.1);
    ASSERT_TRUE(sdk->Show(p));
    sdk->Close();
  };
  eng::Device::SetLocalTime(At("2026-03-10 23:50:00"));
  watch("GetCoin");
  EXPECT_FALSE(sdk->IsCapped("GetCoin"));
  watch("GetCoin");
  EXPECT_TRUE(sdk->IsCapped("GetCoin"));
  EXPECT_EQ(sdk->ShownToday("GetCoin"), 2);
  watch("LuckyWheel");  // no cap of its own
  watch("LuckyWheel");
  watch("LuckyWheel");
  EXPECT_FALSE(sdk->IsCapped("LuckyWheel"));
  // The counts live in the store: a new run on the same day is still capped.
  Make({{"GetCoin", 2}});
  EXPECT_TRUE(sdk->IsCapped("GetCoin"));
  // 23:59:59 is the same day; 00:00 is a new one.
  eng::Device::SetLocalTime(At("2026-03-10 23:59:59"));
  EXPECT_TRUE(sdk->IsCapped("GetCoin"));
  eng::Device::SetLocalTime(At("2026-03-11 00:00:00"));
  EXPECT_FALSE(sdk->IsCapped("GetCoin"));
  EXPECT_EQ(sdk->ShownToday("GetCoin"), 0);
  watch("GetCoin");
  // The clock set back to the day before: that day's counts are gone, the day starts over.
  eng::Device::SetLocalTime(At("2026-03-10 18:00:00"));
  EXPECT_EQ(sdk->ShownToday("GetCoin"), 0);
  // Unreadable stored counts start from 0, with a line.
  prefs->SetString("RewardVideoCounts", "{not json");
  eng::LogCapture log;
  EXPECT_FALSE(sdk->IsCapped("GetCoin"));
  EXPECT_TRUE(log.Contains("unreadable"));
}

TEST_F(RewardVideo, MissingOrUndecodableClipIsNeverAvailableWithOneLine) {
  std::string text = (dir / "broken.mp4").string();
  std::ofstream(text) << "not a video";
  for (bool desktop : {false, true})
    for (const std::string& clip : {(dir / "none.mp4").string(), text}) {
      SCOPED_TRACE(clip + (desktop ? " desktop" : " null"));
      events.clear();
      eng::LogCapture log;
      Make({}, clip, desktop);
      Run(10);
      EXPECT_FALSE(sdk->IsAvailable());
      EXPECT_FALSE(sdk->Show("GetCoin"));
      EXPECT_TRUE(events.empty());
      int lines = 0;
      for (auto& l : log.lines) lines += l.find(clip) != std::string::npos;
      EXPECT_EQ(lines, 1);
    }
}

TEST_F(RewardVideo, DesktopBackEndDecodesThePictureAlongTheClock) {
  Make({}, Clip(), true);
  Run(3.1);
  EXPECT_EQ(sdk->Picture(), nullptr);  // nothing on screen
  ASSERT_TRUE(sdk->Show("GetCoin"));
  const eng::Sprite* pic = sdk->Picture();
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->image->w, 540);
  uint64_t v = pic->image->version;
  Run(1);
  EXPECT_GT(pic->image->version, v);
  Run(6);
  EXPECT_EQ(events.back(), "rewarded GetCoin");
  sdk->Close();
  EXPECT_EQ(sdk->Picture(), nullptr);
}

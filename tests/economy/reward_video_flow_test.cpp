// Reward videos in the real game, headless (the null back-end on game time): the in-game video button and the
// lucky wheel through the manager, the order of its callbacks, early closes, caps from settings.json, and the
// video member of the dump.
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
#include "economy/lucky_wheel_popup.h"
#include "engine/core/log.h"
#include "engine/prefs/preferences.h"
#include "game/in_game_manager.h"
#include "popups/popup_manager.h"
#include "services/ad_manager.h"

namespace {

class RewardVideoFlow : public ::testing::Test {
protected:
  void Boot(const std::string& settings = "{}") {
    dir =
        std::filesystem::temp_directory_path() / ("kes-rvf-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "settings.json") << settings;
    InGameManager::pendingStartLevel = StageLevel(1, 0);
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = "en";
    host = std::make_unique<GameHost>(o);
    ASSERT_TRUE(host->Boot());
    Cmd("advance 6");
    for (int i = 0; i < 5 && !PopupManager::Existing()->IsStackEmpty(); ++i) {
      PopupManager::Existing()->PopHidePopup(true);
      Cmd("advance 0.5");
    }
    ad = AdManager::Existing();
    ASSERT_NE(ad, nullptr);
    ASSERT_TRUE(ad->IsInit());
    reward = SdbManager::GetSdbOrNull<CommonSetting>()->adReward;
  }
  void TearDown() override {
    host.reset();
    InGameManager::pendingStartLevel.reset();
    std::filesystem::remove_all(dir);
  }
  std::string Cmd(const std::string& line) {
    std::ostringstream out;
    host->RunCommand(line, out);
    return out.str();
  }
  nlohmann::json Dump() { return nlohmann::json::parse(Cmd("dump")); }
  int Coins() { return GameDataManager::userInfoCache.coin[1]; }
  // What the store holds, not the copy in memory: payments are saved at once.
  int SavedCoins() {
    auto j = nlohmann::json::parse(eng::Preferences::Current()->GetString("UserInfo", "{}"), nullptr, false);
    return j.is_object() && j.contains("coin") ? j["coin"][1].template get<int>() : -1;
  }

  std::filesystem::path dir;
  std::unique_ptr<GameHost> host;
  AdManager* ad = nullptr;
  int reward = 0;
  static inline int n = 0;
};

}  // namespace

TEST_F(RewardVideoFlow, InGameButtonPaysAfterTheClipAndNothingWhenClosedEarly) {
  Boot();
  ASSERT_TRUE(ad->IsRewardedVideoReady(RewardPlacement::GetCoin));
  EXPECT_TRUE(InGameManager::Instance->adsBtns[0]->ActiveInHierarchy());
  int coins = Coins();
  Cmd("tap-node adsBtn");
  auto v = Dump()["video"];
  EXPECT_EQ(v["placement"], "GetCoin");
  EXPECT_EQ(v["canClose"], false);
  double duration = v["duration"];
  EXPECT_NEAR(duration, 6.0, 0.2);
  // The button's look follows the availability: no second video while this one plays.
  EXPECT_FALSE(InGameManager::Instance->adsBtns[0]->ActiveInHierarchy());
  EXPECT_FALSE(ad->IsRewardedVideoReady(RewardPlacement::GetCoin));
  // The close button appears only when the clip has played; the back key closes it early, for nothing.
  Cmd("advance 2");
  EXPECT_NE(Cmd("tap-node OnPressedCloseButton"), "x");
  EXPECT_TRUE(ad->IsVideoOnScreen());
  Cmd("back");
  EXPECT_FALSE(ad->IsVideoOnScreen());
  EXPECT_FALSE(Dump().contains("video"));
  Cmd("advance 1");
  EXPECT_EQ(Coins(), coins);

  // Watched to the end: paid on close, saved at once.
  Cmd("advance 3");
  ASSERT_TRUE(ad->IsRewardedVideoReady(RewardPlacement::GetCoin));
  Cmd("tap-node adsBtn");
  Cmd("advance " + std::to_string(duration + 0.1));
  EXPECT_EQ(Dump()["video"]["canClose"], true);
  EXPECT_EQ(Coins(), coins);  // not before the close
  Cmd("tap-node OnPressedCloseButton");
  EXPECT_EQ(Coins(), coins + reward);
  EXPECT_EQ(SavedCoins(), coins + reward);
}

TEST_F(RewardVideoFlow, ASecondRequestWhileOnePlaysIsDroppedAndTheFirstCallbacksStay) {
  Boot();
  int first = 0, second = 0, failed = 0;
  ad->ShowRewardVideo(
      RewardPlacement::GetCoin, [&] { ++first; }, [&] { ++failed; });
  ASSERT_TRUE(ad->IsVideoOnScreen());
  ad->ShowRewardVideo(
      RewardPlacement::LuckyWheel, [&] { ++second; }, nullptr);
  EXPECT_EQ(Dump()["video"]["placement"], "GetCoin");
  Cmd("advance 6.2");
  ad->CloseVideo();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(failed, 0);
  // Closed early: the failure callback, once; the success one stays unset after it ran.
  Cmd("advance 3.1");
  ad->ShowRewardVideo(RewardPlacement::GetCoin, nullptr, nullptr);
  ASSERT_TRUE(ad->IsVideoOnScreen());
  ad->CloseVideo();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(failed, 1);
}

TEST_F(RewardVideoFlow, CappedPlacementOffersNothing) {
  Boot(R"({"rewardVideoDailyCapGetCoin": 1, "rewardVideoLoadMilliseconds": 500})");
  int coins = Coins();
  Cmd("tap-node adsBtn");
  Cmd("advance 6.2");
  Cmd("tap-node OnPressedCloseButton");
  EXPECT_EQ(Coins(), coins + reward);
  Cmd("advance 1");
  EXPECT_TRUE(ad->IsCapped(RewardPlacement::GetCoin));
  EXPECT_FALSE(ad->IsRewardedVideoReady(RewardPlacement::GetCoin));
  EXPECT_TRUE(ad->IsRewardedVideoReady(RewardPlacement::LuckyWheel));
  // The button shows its stand-by look; a press asks and is refused with the line.
  EXPECT_FALSE(InGameManager::Instance->adsBtns[0]->ActiveInHierarchy());
  eng::LogCapture log;
  InGameManager::Instance->OnPressedAdsBtn();
  EXPECT_TRUE(log.Contains("[QZ] RewardVideo Capped!!, Placement: GetCoin"));
  EXPECT_FALSE(ad->IsVideoOnScreen());
  EXPECT_EQ(Coins(), coins + reward);
}

TEST_F(RewardVideoFlow, WheelSpinsWhenAWatchedVideoClosesAndNotAfterAnEarlyClose) {
  Boot();
  auto* wheel = LuckyWhellPopup::Instance.get();
  ASSERT_NE(wheel, nullptr);
  PopupManager::Existing()->ShowPopup(PopupType::LUCKY_WHEEL, true);
  Cmd("advance 0.8");
  ASSERT_TRUE(wheel->spinBtns[0]->ActiveInHierarchy());
  Cmd("tap-node OnPressedAdsBtn");
  ASSERT_TRUE(ad->IsVideoOnScreen());
  Cmd("advance 1");
  Cmd("back");  // the video takes the key, not the wheel
  EXPECT_FALSE(ad->IsVideoOnScreen());
  EXPECT_FALSE(wheel->isSpine);
  EXPECT_EQ(PopupManager::Existing()->StackNames(), std::vector<std::string>{"LUCKY_WHEEL"});
  EXPECT_FALSE(wheel->spinBtns[0]->ActiveInHierarchy());  // the next video is loading
  Cmd("advance 3.1");
  ASSERT_TRUE(wheel->spinBtns[0]->ActiveInHierarchy());
  Cmd("tap-node OnPressedAdsBtn");
  Cmd("advance 6.2");
  EXPECT_FALSE(wheel->isSpine);  // rewarded, but the spin waits for the close
  Cmd("tap-node OnPressedCloseButton");
  EXPECT_TRUE(wheel->isSpine);
}

TEST_F(RewardVideoFlow, FocusLossPausesTheVideo) {
  Boot();
  Cmd("tap-node adsBtn");
  Cmd("advance 1");
  Cmd("focus off");
  Cmd("advance 10");
  EXPECT_NEAR(Dump()["video"]["t"].get<double>(), 1.0, 0.05);
  Cmd("focus on");
  Cmd("advance 1");
  EXPECT_NEAR(Dump()["video"]["t"].get<double>(), 2.0, 0.05);
}

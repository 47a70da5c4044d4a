// Promotions in the real game, headless, against the fixture served on a loopback port: the stage menu's
// full-screen picture and video, the level clear and stage clear banners, the back key and the close buttons,
// and a game that plays on when the server is gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "promo_server.h"
#include "app/game_host.h"
#include "platform/open_url.h"

namespace fs = std::filesystem;

namespace {

class PromoFlow : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kes-promoflow-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    server = std::make_unique<PromoServer>(fs::path(KES_SOURCE_DIR) / "tests/fixtures/promo");
    PointAt(server->Base());
    SetOpenURLHandler([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    SetOpenURLHandler(nullptr);
    server.reset();
    fs::remove_all(dir);
  }
  void PointAt(const std::string& base) {
    std::ofstream(dir / "settings.json") << nlohmann::json{{"promotionBaseUrl", base}}.dump();
  }
  // One start of the game on the same data folder; the dump lines it printed.
  std::vector<nlohmann::json> Play(const std::string& script, std::optional<std::pair<int, int>> level = {}) {
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = "en";
    o.startLevel = level;
    std::vector<nlohmann::json> dumps;
    GameHost host(o);
    EXPECT_TRUE(host.Boot());
    std::istringstream in(script);
    std::ostringstream out;
    host.RunScript(in, out);
    EXPECT_EQ(host.errors, 0) << script;
    std::istringstream lines(out.str());
    for (std::string l; std::getline(lines, l);) dumps.push_back(nlohmann::json::parse(l));
    return dumps;
  }
  // The first start: the record is made and the stage menu's guide runs; no promotion is offered yet.
  void FirstStart() {
    // Then the day's hint gift, taken, so later starts today offer no popup of their own.
    auto d = Play(
        "advance 2.5\nwait-promotions\nadvance 10\ndump\nopen-scene STAGE\nadvance 2\n"
        "tap-node OnPressedCollectBtn\nadvance 1.2\ntap-node OnPressedCloseButton\nadvance 1\n");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]["promotions"]["view"], nullptr);
  }

  fs::path dir;
  std::unique_ptr<PromoServer> server;
  std::vector<std::string> opened;
  static inline int counter = 0;
};

TEST_F(PromoFlow, StageMenuOffersTheVideoOverThePictureAndBothLeave) {
  FirstStart();
  auto d = Play(
      "advance 2.5\nwait-promotions\nadvance 4\ndump\n"
      "tap-node playBtn\nadvance 0.2\ndump\n"
      "back\nadvance 0.3\ndump\n"
      "tap-node playBtn\nadvance 0.2\n"
      "tap-node OnPressedCloseButton\nadvance 0.3\ndump\n");
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0]["scene"], "STAGE");
  for (const char* kind : {"inter", "video", "banner", "banner_video", "banner_icon"})
    EXPECT_TRUE(d[0]["promotions"][kind]["ready"].get<bool>()) << kind;
  EXPECT_EQ(d[0]["promotions"]["video"]["folder"], "orbit_letters");
  EXPECT_EQ(d[0]["promotions"]["view"], "video");
  // The play button opens the store page and the video stays.
  EXPECT_EQ(d[1]["promotions"]["view"], "video");
  // The back key closes the video first, then the picture's own close button leaves it.
  EXPECT_EQ(d[2]["promotions"]["view"], "inter");
  EXPECT_EQ(d[3]["promotions"]["view"], nullptr);
  EXPECT_EQ(d[3]["scene"], "STAGE");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], "https://play.example/store/apps/details?id=example.orbit_letters");
  std::string inter = d[0]["promotions"]["inter"]["folder"];
  EXPECT_EQ(opened[1], "https://play.example/store/apps/details?id=example." + inter);
}

TEST_F(PromoFlow, BackKeyReachesAPromotionOverAPopupFirst) {
  FirstStart();
  auto d = Play(
      "advance 2.5\nwait-promotions\nadvance 4\npopup HINT\nadvance 0.5\ndump\n"
      "back\nadvance 0.3\ndump\nback\nadvance 0.3\ndump\nback\nadvance 0.5\ndump\n");
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0]["popups"], nlohmann::json{"HINT"});
  EXPECT_EQ(d[0]["promotions"]["view"], "video");
  EXPECT_EQ(d[1]["promotions"]["view"], "inter");
  EXPECT_EQ(d[1]["popups"], nlohmann::json{"HINT"});
  // The picture goes for the rest of the run; the popup is still there.
  EXPECT_EQ(d[2]["promotions"]["view"], nullptr);
  EXPECT_FALSE(d[2]["promotions"]["inter"]["ready"].get<bool>());
  EXPECT_EQ(d[2]["popups"], nlohmann::json{"HINT"});
  EXPECT_EQ(d[3]["popups"], nlohmann::json::array());
}

TEST_F(PromoFlow, LevelAndStageClearPopupsPlayTheirBanners) {
  FirstStart();
  // A first visit to the puzzle shows its guides; the next one clears the level straight.
  Play("advance 4.5\nback\nadvance 1\ntrace OUR\nadvance 8\n", std::pair{1, 0});
  auto d = Play(
      "advance 2.5\nwait-promotions\nadvance 2\ntrace OUR\nadvance 0.5\ntrace YOU\nadvance 0.5\ntrace YOUR\n"
      "advance 3\ndump\ntap-node touchArea\nadvance 0.2\nback\nadvance 1\ndump\n",
      std::pair{1, 0});
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0]["popups"], nlohmann::json{"LEVEL_CLEAR"});
  EXPECT_EQ(d[0]["promotions"]["bannerVideo"], (nlohmann::json{true, false}));
  EXPECT_EQ(d[1]["promotions"]["bannerVideo"], (nlohmann::json{false, false}));  // it left with its popup
  EXPECT_EQ(opened, (std::vector<std::string>{"https://play.example/store/apps/details?id=example.lumen_tiles"}));

  auto s =
      Play("advance 2.5\nwait-promotions\nadvance 4\nback\nback\nadvance 0.5\npopup STAGE_CLEAR\nadvance 3.5\ndump\n");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["popups"], nlohmann::json{"STAGE_CLEAR"});
  EXPECT_EQ(s[0]["promotions"]["bannerVideo"], (nlohmann::json{false, true}));
}

TEST_F(PromoFlow, WithTheServerGoneNothingShowsAndTheGamePlaysOn) {
  FirstStart();
  std::string base = server->Base();
  server.reset();
  auto d = Play("advance 2.5\nwait-promotions\nadvance 4\ndump\nback\nadvance 0.5\n", std::nullopt);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_TRUE(d[0]["promotions"]["done"].get<bool>());
  for (const char* kind : {"inter", "video", "banner", "banner_video", "banner_icon"})
    EXPECT_FALSE(d[0]["promotions"][kind]["ready"].get<bool>()) << kind;
  EXPECT_EQ(d[0]["promotions"]["view"], nullptr);
  EXPECT_EQ(d[0]["scene"], "STAGE");
  EXPECT_TRUE(opened.empty());
}

}  // namespace

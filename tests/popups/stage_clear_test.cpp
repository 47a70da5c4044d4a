// The stage clear, new stage and world-map popups in the real game, headless: the stage reward once per stage,
// the ways out of the stage clear popup, the balloon's flight and its time, the flags, the tap that starts the
// puzzle, and the postcard of a visited country.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/scene_manager.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/device.h"
#include "engine/prefs/preferences.h"
#include "engine/ui/ui.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "menus/level_menu.h"
#include "menus/plag_obj.h"
#include "popups/new_stage_popup.h"
#include "popups/popup_manager.h"
#include "popups/stage_clear_popup.h"
#include "popups/world_map_popup.h"

namespace {
using Names = std::vector<std::string>;

class StagePopups : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("kes-stagepop-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = "en";
    host = std::make_unique<GameHost>(o);
    ASSERT_TRUE(host->Boot());
    Cmd("advance 6");
    // Whatever the menu showed on arrival goes, so a test starts from an empty stack.
    for (int i = 0; i < 5 && !Pm()->IsStackEmpty(); ++i) {
      Pm()->PopHidePopup(true);
      Cmd("advance 0.5");
    }
    ASSERT_TRUE(Pm()->IsStackEmpty());
    // Today's hint gift and gift box count as taken, so returning to the stage menu offers nothing.
    for (auto& d : User().lastGetVipReward) d = eng::Device::Now();
    User().lastGetRewardTime = eng::Device::Now();
  }
  void TearDown() override {
    host.reset();
    std::filesystem::remove_all(dir);
  }
  std::string Cmd(const std::string& line) {
    std::ostringstream out;
    host->RunCommand(line, out);
    return out.str();
  }
  PopupManager* Pm() { return PopupManager::Existing(); }
  Names Stack() { return Pm()->StackNames(); }
  SCENE_KIND Scene() { return SceneManager::Instance()->currentScene; }
  UserInfo& User() { return GameDataManager::userInfoCache; }
  int Coins() { return User().coin[1]; }
  std::vector<bool>& Cleared() { return User().clearStage[1].list; }
  nlohmann::json Stored() { return nlohmann::json::parse(eng::Preferences::Current()->GetString("UserInfo", "{}")); }
  int Reward() { return SdbManager::GetSdbOrNull<CommonSetting>()->stageClearReward; }
  // The end of the last level of `stage`, as the puzzle leaves it.
  void FinishStage(int stage) {
    LevelMenu::Instance->stage = stage;
    SolvingArea* area = SolvingArea::Instance();
    area->currSL = StageLevel(stage, static_cast<int>(area->LevelCount(stage)) - 1);
  }
  // The flags on the map: standing, or merged into a marker with the others they would cover.
  std::vector<PlagObj*> Flags(NewStagePopup* p) {
    std::vector<PlagObj*> out;
    size_t standing = 0, merged = 0;
    for (PlagObj* f : p->plagPool->PopList()) {
      out.push_back(f);
      standing += f->node->ActiveSelf();
    }
    for (const auto& m : p->plagClusters.Markers()) merged += static_cast<size_t>(m.count);
    EXPECT_EQ(standing + merged, out.size());
    return out;
  }

  std::filesystem::path dir;
  std::unique_ptr<GameHost> host;
  static inline int counter = 0;
};
}  // namespace

TEST_F(StagePopups, StageRewardIsPaidOnceAndItsMarkIsSavedWithTheCoins) {
  Cmd("reach 3 0");
  Cleared() = {true, false, false};  // stage 2 finished, its reward not yet paid
  auto* popup = Pm()->GetPopup<StageClearPopup>(PopupType::STAGE_CLEAR);
  ASSERT_NE(popup, nullptr);
  int before = Coins();
  FinishStage(2);
  Cmd("popup STAGE_CLEAR");
  EXPECT_EQ(Stack(), Names{"STAGE_CLEAR"});
  EXPECT_EQ(popup->coinTxt->text, std::to_string(Reward()));
  EXPECT_EQ(Coins(), before + Reward());
  // The wallet's save carries the mark: no stop between them can pay the stage twice.
  nlohmann::json stored = Stored();
  EXPECT_EQ(stored["coin"][1].get<int>(), before + Reward());
  EXPECT_EQ(stored["clearStage"][1]["list"], (nlohmann::json{true, true, false}));
  // The postcard and names of stage 2's country.
  const CountryClass& country = SdbManager::GetSdbOrNull<CountryData>()->countryData[1];
  EXPECT_EQ(popup->c_countryTxt->text, country.countryName[1]);
  EXPECT_EQ(popup->countryTxt->text, country.countryName[1] + " - " + country.randmarkName[1]);
  EXPECT_FALSE(popup->bannerVided->ActiveSelf());  // no promotion video to show
  Cmd("advance 4");
  EXPECT_TRUE(popup->isBackkeyOn);
  Cmd("tap-node nextBtn");
  Cmd("advance 0.5");
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(Scene(), SCENE_KIND::STAGE);

  // Replaying the stage's last level: "0", nothing paid.
  FinishStage(2);
  Cmd("popup STAGE_CLEAR");
  EXPECT_EQ(popup->coinTxt->text, "0");
  EXPECT_EQ(popup->paidReward, 0);
  Cmd("advance 4");
  EXPECT_EQ(Coins(), before + Reward());

  // A record whose list stops short of the stage: the missing entries are filled and the stage pays once.
  Pm()->PopHidePopup(true);
  Cmd("advance 0.5");
  Cleared() = {true};
  Cmd("popup STAGE_CLEAR");
  EXPECT_EQ(Cleared(), (std::vector<bool>{true, true}));
  EXPECT_EQ(Coins(), before + 2 * Reward());
}

TEST_F(StagePopups, StageClearLeavesByBackKeyOnlyAfterItsAnimationButByTheMapButtonAtOnce) {
  Cmd("reach 2 0");
  FinishStage(1);
  Cmd("popup STAGE_CLEAR");
  auto* popup = Pm()->GetPopup<StageClearPopup>(PopupType::STAGE_CLEAR);
  Cmd("advance 1");
  Cmd("back");
  popup->OnPressedCloseButton();
  Cmd("advance 0.5");
  EXPECT_EQ(Stack(), Names{"STAGE_CLEAR"});
  EXPECT_FALSE(popup->isBackkeyOn);
  Cmd("advance 2.5");  // the animation opens the way out
  EXPECT_TRUE(popup->isBackkeyOn);
  Cmd("back");
  Cmd("advance 0.5");
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(Scene(), SCENE_KIND::STAGE);

  FinishStage(1);
  Cmd("popup STAGE_CLEAR");
  Cmd("advance 0.5");
  Cmd("tap-node OnPressedWorldMapButton");
  Cmd("advance 0.5");
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(Scene(), SCENE_KIND::WORLDMAP);
}

// The map button pressed while the popup still scales in must not change the scene under a popup that stays.
TEST_F(StagePopups, MapButtonDuringTheScaleInIsIgnoredAndWorksOnceShown) {
  Cmd("reach 2 0");
  FinishStage(1);
  Cmd("popup STAGE_CLEAR");
  auto* popup = Pm()->GetPopup<StageClearPopup>(PopupType::STAGE_CLEAR);
  ASSERT_FALSE(popup->IsShown);
  const SCENE_KIND before = Scene();
  Cmd("tap-node OnPressedWorldMapButton");
  popup->OnPressedWorldMapButton();  // however the press arrives
  Cmd("advance 0.5");
  EXPECT_EQ(Stack(), Names{"STAGE_CLEAR"});
  EXPECT_EQ(Scene(), before);
  Cmd("tap-node OnPressedWorldMapButton");
  Cmd("advance 0.5");
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(Scene(), SCENE_KIND::WORLDMAP);
}

TEST_F(StagePopups, FlightTimeIsTheDistanceAtBalloonSpeedAndAtLeastOneSecond) {
  struct Case {
    eng::Vec2 from, to;
    float speed, expected;
  };
  for (const Case& c : {Case{{0, 0}, {300, 400}, 250, 2.0f}, Case{{-420, -240}, {-420, 260}, 100, 5.0f},
                        Case{{10, 10}, {60, 10}, 250, 1.0f}, Case{{5, 5}, {5, 5}, 250, 1.0f}}) {
    EXPECT_FLOAT_EQ(NewStagePopup::FlightTime(c.from, c.to, c.speed), c.expected);
  }
}

TEST_F(StagePopups, NewStageFlightFromTheMenuPlantsTheFlagOnArrivalAndATapThenStartsThePuzzle) {
  auto* popup = Pm()->GetPopup<NewStagePopup>(PopupType::NEW_STAGE);
  ASSERT_NE(popup, nullptr);
  for (int stage : {1, 5, 3}) {
    SCOPED_TRACE(stage);
    Cmd("reach " + std::to_string(stage) + " 0");
    Cleared().pop_back();  // the stage in progress has not been entered yet
    Cmd("open-scene STAGE");
    Cmd("advance 0.5");
    for (int i = 0; i < 5 && !Pm()->IsStackEmpty(); ++i) {  // the daily offers, if any
      Pm()->PopHidePopup(true);
      Cmd("advance 0.5");
    }
    Cmd("tap-node playBtn");
    ASSERT_EQ(Stack(), Names{"NEW_STAGE"});
    EXPECT_EQ(Cleared().size(), static_cast<size_t>(stage));
    EXPECT_EQ(SolvingArea::Instance()->currSL, StageLevel(stage, 0));

    // The passed stages' flags, the balloon on the previous flag (or below-left for the first stage).
    std::vector<PlagObj*> flags = Flags(popup);
    ASSERT_EQ(flags.size(), static_cast<size_t>(stage - 1));
    for (int i = 0; i < stage - 1; ++i) {
      EXPECT_FALSE(flags[static_cast<size_t>(i)]->IsPlaying());
      EXPECT_EQ(flags[static_cast<size_t>(i)]->node->rect.anchoredPosition, popup->MapPoint(i));
    }
    float width = popup->plagParent->RectSize().x;
    eng::Vec2 start = stage == 1 ? NewStagePopup::kFirstStart * (width / 1080) : popup->MapPoint(stage - 2);
    eng::Vec2 target = popup->MapPoint(stage - 1);
    EXPECT_EQ(popup->hotAirBalloon->rect.anchoredPosition, start);
    float dist = std::hypot(target.x - start.x, target.y - start.y);
    EXPECT_FLOAT_EQ(popup->moveTime, std::max(dist / popup->balloonSpeed, 1.0f));
    if (stage == 5) {
      EXPECT_FLOAT_EQ(popup->moveTime, 1.0f);  // two neighbours closer than a second's flight
    }

    // Waiting a second, then flying: a tap meanwhile does nothing.
    Cmd("advance 0.9");
    EXPECT_EQ(popup->hotAirBalloon->rect.anchoredPosition, start);
    Cmd("tap 540 960");
    Cmd("advance " + std::to_string(popup->moveTime));
    EXPECT_EQ(Stack(), Names{"NEW_STAGE"});
    Cmd("advance 0.2");
    eng::Vec2 at = popup->hotAirBalloon->rect.anchoredPosition;
    EXPECT_NEAR(at.x, target.x, 0.01f);
    EXPECT_NEAR(at.y, target.y, 0.01f);
    flags = Flags(popup);
    ASSERT_EQ(flags.size(), static_cast<size_t>(stage));
    PlagObj* planted = popup->plagParent->Children().back()->GetComponent<PlagObj>();
    ASSERT_NE(planted, nullptr);
    EXPECT_TRUE(planted->IsPlaying());
    EXPECT_EQ(planted->node->rect.anchoredPosition, target);
    EXPECT_FALSE(popup->isBackkeyOn);

    // moveTime + 3 s after the set-up the way out opens; one tap starts the puzzle once.
    Cmd("advance 3");
    EXPECT_TRUE(popup->isBackkeyOn);
    EXPECT_EQ(popup->myAnim->CurrentState().rfind("NSP_", 0), 0u);
    EXPECT_NE(popup->myAnim->CurrentState(), "NSP_OffExitBtnWait");
    Cmd("tap 540 960");
    EXPECT_FALSE(popup->isBackkeyOn);
    Cmd("advance 0.6");
    EXPECT_FALSE(Pm()->StackContains(PopupType::NEW_STAGE));  // the puzzle may bring its own guide
    EXPECT_EQ(Scene(), SCENE_KIND::INGAME);
    EXPECT_EQ(SolvingArea::Instance()->currSL, StageLevel(stage, 0));
    EXPECT_TRUE(Flags(popup).empty());  // flags live only while the popup is shown
  }
}

TEST_F(StagePopups, NewStageBackKeyWaitsForTheExitAndAnEarlyHideLeavesNothingBehind) {
  Cmd("reach 2 0");
  SolvingArea::Instance()->currSL = StageLevel(2, 0);
  auto* popup = Pm()->GetPopup<NewStagePopup>(PopupType::NEW_STAGE);
  Cmd("popup NEW_STAGE");
  Cmd("advance 1.5");
  Cmd("back");
  Cmd("advance 0.5");
  EXPECT_EQ(Stack(), Names{"NEW_STAGE"});
  // Taken down mid-flight: no flag is planted later and the exit does not open on a hidden popup.
  Pm()->PopHidePopup(true);
  Cmd("advance 6");
  EXPECT_TRUE(Stack().empty());
  EXPECT_TRUE(Flags(popup).empty());
  EXPECT_FALSE(popup->isBackkeyOn);

  Cmd("popup NEW_STAGE");
  Cmd("advance " + std::to_string(popup->moveTime + 3.1f));
  nlohmann::json shown = nlohmann::json::parse(Cmd("dump"))["newStage"];
  EXPECT_EQ(shown["flags"], 2);  // stage 1's and the planted one
  EXPECT_EQ(shown["canLeave"], true);
  Cmd("back");
  Cmd("advance 0.5");
  EXPECT_FALSE(Pm()->StackContains(PopupType::NEW_STAGE));
  EXPECT_EQ(Scene(), SCENE_KIND::INGAME);
}

TEST_F(StagePopups, WorldMapPopupShowsTheChosenCountrysPostcard) {
  Cmd("reach 4 0");
  Cmd("open-scene WORLDMAP");
  Cmd("advance 0.5");
  auto* popup = Pm()->GetPopup<WorldMapPopup>(PopupType::WORLD_MAP);
  ASSERT_NE(popup, nullptr);
  WorldMap::Instance->scrollView->OnPressedWorldMapButton(3);  // the third postcard
  EXPECT_EQ(WorldMapPopup::CountryCnt, 2);
  ASSERT_EQ(Stack(), Names{"WORLD_MAP"});
  const CountryClass& country = SdbManager::GetSdbOrNull<CountryData>()->countryData[2];
  EXPECT_EQ(popup->countryTxt->text, country.countryName[1]);
  EXPECT_EQ(popup->c_randmarkTxt->text, country.randmarkName[1]);
  EXPECT_EQ(popup->cap->color, country.MainColor());
  EXPECT_EQ(popup->closeBtn->color, country.CloseBtnColor());
  Cmd("advance 0.5");
  Cmd("back");
  Cmd("advance 0.5");
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(Scene(), SCENE_KIND::WORLDMAP);
}

TEST_F(StagePopups, TheBalloonStaysInsideTheMapFrameAllTheWayAndTheRouteShowsBothFlags) {
  auto* popup = Pm()->GetPopup<NewStagePopup>(PopupType::NEW_STAGE);
  ASSERT_NE(popup, nullptr);
  eng::Node* balloon = popup->node->FindDeep("balloonImg");
  ASSERT_NE(balloon, nullptr);
  // Long flights over the map, to the far north (Russia, Sweden), the far east (Fiji) and back west.
  for (int stage : {21, 61, 52, 53, 1}) {
    SCOPED_TRACE(stage);
    Cmd("reach " + std::to_string(stage) + " 0");
    Cmd("popup NEW_STAGE");
    Cmd("advance 0.6");  // the popup's entrance scale
    for (float t = 0.6f; t < popup->moveTime + 1.5f; t += 0.1f) {
      Cmd("advance 0.1");
      eng::Rect frame = eng::ScreenBounds(popup->plagParent), b = eng::ScreenBounds(balloon);
      EXPECT_GE(b.x, frame.x) << "at " << t;
      EXPECT_GE(b.y, frame.y) << "at " << t;
      EXPECT_LE(b.x + b.w, frame.x + frame.w) << "at " << t;
      EXPECT_LE(b.y + b.h, frame.y + frame.h) << "at " << t;
    }
    // The flight itself is as it was: the balloon's point arrives on the new flag.
    EXPECT_EQ(popup->hotAirBalloon->rect.anchoredPosition, popup->MapPoint(stage - 1));
    EXPECT_EQ(popup->node->FindDeep("routeFrom")->ActiveSelf(), stage > 1);
    EXPECT_TRUE(popup->node->FindDeep("routeTo")->ActiveSelf());
    Pm()->PopHidePopup(true);
    Cmd("advance 0.5");
  }
}

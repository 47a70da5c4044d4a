// The world map, built from the shipped layout over the real English content (100 stages): the flags for the stages
// reached and their looks, the balloon, the postcards that open, entering twice, the postcard press and leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_fixture.h"
#include "app/game_host.h"
#include "headless_play.h"
#include "app/scene_manager.h"
#include "app/ui_util.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/fx/particles.h"
#include "engine/loc/localization.h"
#include "engine/res/resources.h"
#include "engine/tween/motion.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll.h"
#include "menus/level_menu.h"
#include "menus/plag_obj.h"
#include "menus/world_map.h"

// The picture is 2020 by 1332 pixels, so its centre (1010, 666) becomes (0, 0), y turns to point
// up, and the scale is width / 2020. The last row traced: (1515 - 1010) * 1080 / 2020 = 270 and
// (666 - 333) * 1080 / 2020 = 178.0396.
TEST(PlagMapPosition, PicturePixelsBecomeUnitsFromTheShownMapsCentre) {
  struct Case {
    eng::Vec2 px;
    float width;
    eng::Vec2 at;
  } cases[] = {
      {{1010, 666}, 1080, {0, 0}},
      {{0, 0}, 2020, {-1010, 666}},
      {{2020, 1332}, 1010, {505, -333}},
      {{1515, 333}, 1080, {270, 178.0396f}},
  };
  for (const Case& c : cases) {
    eng::Vec2 p = PlagMapPosition(c.px, c.width);
    EXPECT_NEAR(p.x, c.at.x, 1e-3) << c.px.x << "," << c.px.y;
    EXPECT_NEAR(p.y, c.at.y, 1e-3) << c.px.x << "," << c.px.y;
  }
}

// Each test starts with a map that is built but not yet entered. Enter() puts the player at a
// stage and shows the map, and the Expect helpers then compare flags and postcards with that
// stage. The helpers count stages from 1, while the data, the grid and the flag list count from 0.
class WorldMapTest : public AppFixture {
protected:
  // Runs once for the whole suite, so the problem data and texts are loaded a single time; SetUp()
  // then just selects the language.
  static void SetUpTestSuite() {
    ProtectedPromplems::Instance().PreInit();
    eng::Localization::Current().Load();
  }

  void SetUp() override {
    AppFixture::SetUp();
    RegisterAppComponents();
    eng::RegisterEngineAnimComponents();
    auto& user = GameDataManager::userInfoCache;
    // Language 1 has to match the slot that Enter() writes in maxSL, and the problems and texts
    // are switched to it as well, which is why the postcards read in English.
    user.currentLan = 1;
    ProtectedPromplems::Instance().SetLanguage(1);
    eng::Localization::Current().SetLanguage(1);

    root = engine->world.CreateRoot("MainGame");
    root->AddComponent<eng::Canvas>()->SetScreen({1080, 1920});
    auto data = eng::Resources::LoadJson("UI/Screens/WorldMap");
    ASSERT_TRUE(data.has_value());
    map = eng::BuildUnder(*data, root)->GetComponent<WorldMap>();
    ASSERT_NE(map, nullptr);
    // The map is reached through WorldMap::Instance and draws its flags from a pool, so both are
    // checked straight after PreInit(). A fatal failure here keeps the test body from running, so
    // the tests use map without a null check.
    map->PreInit();
    ASSERT_EQ(WorldMap::Instance, map);
    ASSERT_NE(map->plagPool, nullptr);
    // The starting size matters later: 5 flags fit without growth, while 100 need the pool to grow
    // by 70.
    ASSERT_EQ(map->plagPool->AllocCount(), 30);
    ASSERT_EQ(map->StageCount(), 100);
    grid = map->scrollView->grid;
  }
  void TearDown() override { AppFixture::TearDown(); }

  // The progress is stored before Init() because the flags and postcards follow from it. The first
  // number of maxSL is the stage in progress, so 101 means that all 100 are finished. The scene is
  // set directly, without a scene change, and the short run lets the map settle before anything is
  // read.
  void Enter(StageLevel maxSL) {
    GameDataManager::userInfoCache.maxSL[1] = maxSL;
    SceneManager::Instance()->currentScene = SCENE_KIND::WORLDMAP;
    map->Init();
    map->SetActiveCanvasGroup(true, 0);
    Run(0.1f);
  }
  // The flags on the map, in stage order: standing, or merged into a marker where they crowd.
  std::vector<PlagObj*> Flags() const {
    // Two views of the map are compared: the active flags under plagParent, and the flags the pool
    // has handed out. The second one is returned, so index i is the flag of stage i + 1 even when
    // that flag is hidden inside a marker.
    std::vector<PlagObj*> standing;
    for (auto& c : map->plagParent->Children())
      if (c->ActiveSelf())
        if (auto* p = c->GetComponent<PlagObj>()) standing.push_back(p);
    size_t merged = 0;
    for (const auto& m : map->plagClusters.Markers()) merged += static_cast<size_t>(m.count);
    std::vector<PlagObj*> out;
    // The order comes from the pool and not from the children of plagParent, because the flag in
    // progress is moved to the end of the children to be drawn in front. Flags popped but not
    // placed on the map are left out.
    for (PlagObj* p : map->plagPool->PopList())
      if (p->node->Parent() == map->plagParent) out.push_back(p);
    for (PlagObj* p : standing)
      EXPECT_NE(std::find(out.begin(), out.end(), p), out.end())
          << "every flag on the map is one handed out by the pool";
    // A flag that is hidden without being counted, or counted while it still stands, breaks this
    // sum. EXPECT is needed here, since the ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_EQ(standing.size() + merged, out.size()) << "every flag handed out stands or is counted by a marker";
    return out;
  }
  // Gives the place for the 1080-wide canvas of SetUp(). The stage must lie within the registered
  // country list, because stage - 1 is used as an index without a range check.
  eng::Vec2 FlagPoint(int stage) const {
    const auto& c = SdbManager::GetSdbOrNull<CountryData>()->countryData[static_cast<size_t>(stage - 1)];
    return PlagMapPosition(c.plagPos, 1080);
  }
  // Returns null when the grid holds no cell for that stage. Cells are recycled, so a stage far
  // down, such as 100, has to be scrolled to before its card can be read.
  WorldMapCell* Card(int stage) const {
    eng::Node* n = grid->GetCellForItem(stage - 1);
    return n ? n->GetComponent<WorldMapCell>() : nullptr;
  }
  // The picture and the rock cover exclude each other, and the button is enabled together with the
  // picture. The stageCnt check shows that a recycled cell was bound to this stage and not left on
  // an earlier one. The ASSERT ends this helper alone; the calling test goes on.
  void ExpectCard(int stage, bool open) const {
    WorldMapCell* c = Card(stage);
    ASSERT_NE(c, nullptr) << "postcard " << stage;
    EXPECT_EQ(c->IsOpened(), open) << "postcard " << stage;
    EXPECT_EQ(c->cardImg->ActiveSelf(), open) << "postcard " << stage;
    EXPECT_EQ(c->rockImg->ActiveSelf(), !open) << "postcard " << stage;
    EXPECT_EQ(c->buttonImg->enabled, open) << "postcard " << stage;
    EXPECT_EQ(c->stageCnt, stage);
  }
  // inProgress is a stage number, or -1 when no flag should have the playing look. Flags merged
  // into a marker are checked too, as they keep their own position and look while hidden.
  void ExpectFlagsFor(int reached, int inProgress) {
    std::vector<PlagObj*> flags = Flags();
    // Stops before the loop, which would otherwise index past the end of a shorter list.
    ASSERT_EQ(static_cast<int>(flags.size()), reached);
    for (int i = 0; i < reached; ++i) {
      PlagObj* f = flags[static_cast<size_t>(i)];
      // With inProgress 3, i = 2 gives 3 == 3, so the third flag must show bg[1] and bg[2] with
      // its particles running, while the first two show bg[0] alone. With -1 no index matches.
      bool playing = i + 1 == inProgress;
      EXPECT_EQ(f->IsPlaying(), playing) << "flag " << i + 1;
      EXPECT_EQ(f->bg[0]->enabled, !playing) << "flag " << i + 1;
      EXPECT_EQ(f->bg[1]->enabled, playing) << "flag " << i + 1;
      EXPECT_EQ(f->bg[2]->enabled, playing) << "flag " << i + 1;
      EXPECT_EQ(f->particle->isPlaying(), playing) << "flag " << i + 1;
      EXPECT_NEAR(f->node->rect.anchoredPosition.x, FlagPoint(i + 1).x, 1e-3) << "flag " << i + 1;
      EXPECT_NEAR(f->node->rect.anchoredPosition.y, FlagPoint(i + 1).y, 1e-3) << "flag " << i + 1;
    }
  }
  // Presses the centre of the node's bounds on screen. A frame runs between press and release so
  // that the game sees them as two events, and another one lets the release take effect.
  void Tap(eng::Node* n) {
    eng::Rect r = eng::ScreenBounds(n);
    eng::Vec2 at{r.x + r.w / 2, r.y + r.h / 2};
    engine->pointer.Down(at);
    engine->Frame(1.0f / 60);
    engine->pointer.Up(at);
    engine->Frame(1.0f / 60);
  }

  eng::Node* root = nullptr;
  WorldMap* map = nullptr;
  eng::RecyclingGridView* grid = nullptr;
};

TEST_F(WorldMapTest, OnStageThreeTwoPassedFlagsTheThirdInProgressAndTwoPostcards) {
  Enter({3, 4});
  ExpectFlagsFor(3, 3);
  // Compared exactly, without a tolerance, because FlagPoint() does the same calculation with the
  // same width.
  EXPECT_EQ(map->hotAirBalloon->rect.anchoredPosition, FlagPoint(3));
  // The grid has an item for each stage of the content, reached or not; the stages ahead appear as
  // covered cards.
  EXPECT_EQ(grid->ItemCount(), 100);
  ExpectCard(1, true);
  ExpectCard(2, true);
  for (int s = 3; s <= 6; ++s) ExpectCard(s, false);
  EXPECT_EQ(Card(1)->countryTxt->text, "France");
  EXPECT_EQ(Card(1)->randmarkTxt->text, "Eiffel Tower");
  // The flag of the stage in progress stands in front of the others.
  EXPECT_EQ(Flags()[2]->node->GetSiblingIndex(), static_cast<int>(map->plagParent->Children().size()) - 1);
}

// Stage 101 lies one past the last, so the balloon cannot stand at the stage in progress and stays
// at stage 100. The -1 tells ExpectFlagsFor() that none of the flags is in progress.
TEST_F(WorldMapTest, EveryStageFinishedGivesEveryFlagNoneInProgressAndEveryPostcard) {
  Enter({101, 0});
  ExpectFlagsFor(100, -1);
  EXPECT_EQ(map->plagPool->AllocCount(), 100);  // 30, then grown 5 at a time
  EXPECT_EQ(map->hotAirBalloon->rect.anchoredPosition, FlagPoint(100));
  for (int s = 1; s <= 6; ++s) ExpectCard(s, true);
  grid->SetVerticalNormalizedPosition(0);  // the end of the grid
  // No frame runs between the scroll and the check, so the cells are rebound here by hand;
  // Card(100) needs a cell for the last item.
  grid->UpdateCells();
  ExpectCard(100, true);
}

// The lowest progress: a card opens once its stage is passed, so none is open, yet the flag of
// stage 1 already stands in its playing look.
TEST_F(WorldMapTest, OnStageOneOneFlagAndNoPostcard) {
  Enter({1, 3});
  ExpectFlagsFor(1, 1);
  EXPECT_EQ(map->hotAirBalloon->rect.anchoredPosition, FlagPoint(1));
  for (int s = 1; s <= 6; ++s) ExpectCard(s, false);
}

TEST_F(WorldMapTest, EnteringAgainAfterTheBackKeyShowsTheSameFlags) {
  Enter({5, 0});
  ExpectFlagsFor(5, 5);
  map->OnPressedBackKey();
  EXPECT_EQ(SceneManager::Instance()->currentScene, SCENE_KIND::STAGE);
  EXPECT_TRUE(Flags().empty());
  // Flags() skips flags that are not under the map, so an empty result there does not prove that
  // they went back to the pool. This does.
  EXPECT_TRUE(map->plagPool->PopList().empty());
  Enter({5, 0});
  ExpectFlagsFor(5, 5);
  // Still 30 after the second visit, so the five flags came back from the pool and were not
  // allocated anew.
  EXPECT_EQ(map->plagPool->AllocCount(), 30);
  // Progress made meanwhile shows at once; a stale flag never stays lit.
  map->OnPressedBackBtn();
  Enter({6, 0});
  ExpectFlagsFor(6, 6);
}

TEST_F(WorldMapTest, AnOpenPostcardAsksForItsCountryACoveredOneDoesNothing) {
  Enter({4, 0});
  // A value that no postcard could write, so the check after the first press can tell "left alone"
  // from "set to some country".
  WorldMap::popupCountryCnt = -7;
  eng::LogCapture log;
  Tap(Card(4)->node);  // in progress: covered
  EXPECT_EQ(WorldMap::popupCountryCnt, -7);
  Tap(Card(2)->node);
  // The card of stage 2 asks for index 1, as popupCountryCnt counts from 0.
  EXPECT_EQ(WorldMap::popupCountryCnt, 1);
  // There is no popup layer here: the request only logs.
  EXPECT_TRUE(log.Contains("[QZ] popup WORLD_MAP is not available"));
  EXPECT_EQ(SceneManager::Instance()->currentScene, SCENE_KIND::WORLDMAP);
}

// Presses the real button and does not call its handler, so the link between the layout and the
// map is covered as well. The node has the name of its handler.
TEST_F(WorldMapTest, BackButtonLeavesForTheStageMenu) {
  Enter({2, 0});
  Tap(root->FindDeep("OnPressedBackBtn"));
  EXPECT_EQ(SceneManager::Instance()->currentScene, SCENE_KIND::STAGE);
  EXPECT_TRUE(Flags().empty());
}

// ---- the real game, headless ----------------------------------------------------------------------------------------

TEST(WorldMapFlow, FromTheStageMenuAndBackTwice) {
  // Each dump command adds one entry to the result: 0 and 2 are taken on the map, 1 and 3 back in
  // the stage menu. The first return uses the back key, the second the button on the screen.
  auto dumps = PlayHeadless(
      "advance 12.5\nreach 3 2\nopen-scene STAGE\nadvance 0.5\n"
      // the day's hint gift, taken so the menu offers nothing more today
      "tap-node OnPressedCollectBtn\nadvance 1\ntap-node OnPressedCloseButton\nadvance 0.5\n"
      "tap-node OnPressedWordMapBtn\nadvance 0.5\ndump\n"
      "back\nadvance 0.5\ndump\n"
      "tap-node OnPressedWordMapBtn\nadvance 0.5\ndump\n"
      "tap-node OnPressedBackBtn\nadvance 0.5\ndump\nquit\n",
      "flow");
  ASSERT_EQ(dumps.size(), 4u);
  for (int i : {0, 2}) {
    EXPECT_EQ(dumps[i]["scene"], "WORLDMAP");
    const auto& wm = dumps[i]["worldMap"];
    ASSERT_EQ(wm["flags"].size(), 3u) << i;
    EXPECT_EQ(wm["flags"][0]["playing"], false);
    EXPECT_EQ(wm["flags"][1]["playing"], false);
    EXPECT_EQ(wm["flags"][2]["playing"], true);
    EXPECT_EQ(wm["balloon"][0], wm["flags"][2]["x"]);
    EXPECT_EQ(wm["balloon"][1], wm["flags"][2]["y"]);
    ASSERT_GE(wm["postcards"].size(), 3u);
    EXPECT_EQ(wm["postcards"][0]["open"], true);
    EXPECT_EQ(wm["postcards"][1]["open"], true);
    EXPECT_EQ(wm["postcards"][2]["open"], false);
  }
  EXPECT_EQ(dumps[1]["scene"], "STAGE");
  EXPECT_EQ(dumps[3]["scene"], "STAGE");
}

// ---- scene data -----------------------------------------------------------------------------------------------------

namespace {
// Walks the layout depth first and appends to out, so one list collects the names of the whole
// tree. A sprite that is not a string, such as null, is skipped, and repeated names are kept.
void CollectSprites(const nlohmann::json& n, std::vector<std::string>& out) {
  if (n.contains("components"))
    for (auto& c : n["components"])
      if (c.contains("sprite") && c["sprite"].is_string()) out.push_back(c["sprite"].get<std::string>());
  if (n.contains("children"))
    for (auto& ch : n["children"]) CollectSprites(ch, out);
}
}  // namespace

// A name counts as found if the sprite table has it or a png of that name exists. The cell and
// flag templates are separate layouts that the screens do not contain, so they are listed by
// themselves.
TEST(MapSceneData, EveryPictureTheLayoutsNameExists) {
  auto table = eng::Resources::LoadJson("Sprites/sprites");
  ASSERT_TRUE(table.has_value());
  for (const char* layout : {"UI/Screens/LevelMenu", "UI/Screens/WorldMap", "UI/Templates/LevelCell",
                             "UI/Templates/WorldMapCell", "UI/Templates/PlagObj"}) {
    auto data = eng::Resources::LoadJson(layout);
    ASSERT_TRUE(data.has_value()) << layout;
    std::vector<std::string> sprites;
    CollectSprites(*data, sprites);
    for (const std::string& s : sprites)
      EXPECT_TRUE(table->contains(s) || eng::Resources::FindFile(s, {".png"}).has_value()) << layout << ": " << s;
  }
}

TEST_F(WorldMapTest, TheFlagsClipsHaveTheirStatesAndCallWhatTheFlagOffers) {
  auto clips = eng::AnimController::Load("Anim/PlagObj");
  ASSERT_NE(clips, nullptr);
  ASSERT_NE(clips->Find("OnPlag2"), nullptr);
  ASSERT_NE(clips->Find("Idle"), nullptr);
  // This flag takes the calls of all clip events, which leaves it in a mixed state; the planting
  // below therefore uses a second one. Neither needs Enter(), since they come straight from the
  // pool.
  PlagObj* flag = map->plagPool->Pop(true);
  ASSERT_NE(flag, nullptr);
  for (auto& [name, state] : clips->states)
    for (auto& e : state.events) EXPECT_TRUE(flag->CallOp(e.fn)) << name << " calls " << e.fn;
  // Planting a fresh flag: the star burst, then the sparkle of the stage in progress.
  PlagObj* planted = map->plagPool->Pop(true);
  planted->SetIsPlaying(true);
  planted->PlayStickAnim();
  // Checks two moments of the animation: after 0.4 s the stars are out but the sparkle has not
  // begun, and after 0.8 s the sparkle runs and the animator has reached Idle. Changing the clip's
  // timing can break either.
  Run(0.4f);
  EXPECT_GT(planted->starParticle->particleCount(), 0);
  EXPECT_FALSE(planted->particle->isPlaying());
  Run(0.4f);
  EXPECT_TRUE(planted->particle->isPlaying());
  EXPECT_EQ(planted->myAnim->CurrentState(), "Idle");
}

TEST_F(WorldMapTest, AStageWithoutACountryGetsNoFlagAndABlankPostcard) {
  // A copy, because the registered list is about to be replaced.
  const CountryData keep = *SdbManager::GetSdbOrNull<CountryData>();
  auto shortList = std::make_shared<CountryData>(keep);
  shortList->countryData.resize(2);
  SdbManager::Register(shortList);
  // The registry outlives the test, so the full list is put back in a destructor, which also runs
  // when an ASSERT returns early.
  struct Restore {
    CountryData keep;
    ~Restore() { SdbManager::Register(std::make_shared<CountryData>(keep)); }
  } restore{keep};

  eng::LogCapture log;
  Enter({2, 0});
  grid->SetVerticalNormalizedPosition(0.5f);
  grid->UpdateCells();  // reuses the cells of stages 1 and 2 for later ones
  // Enters again without leaving first. Two flags are expected, so those of the first visit must
  // not pile up. Stage 4 is in progress but has no country, hence flag 2 is the last one and is
  // not playing.
  Enter({4, 0});
  std::vector<PlagObj*> flags = Flags();
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_FALSE(flags[1]->IsPlaying());
  EXPECT_EQ(map->hotAirBalloon->rect.anchoredPosition, FlagPoint(2));  // where it last had a place
  ASSERT_NE(Card(3), nullptr);
  // The card opens because stage 3 is passed; the missing country just leaves its text blank. That
  // text must be cleared, since a reused cell could still hold the name of another stage.
  EXPECT_TRUE(Card(3)->IsOpened());
  EXPECT_TRUE(Card(3)->countryTxt->text.empty());
  EXPECT_EQ(Card(1)->countryTxt->text, "France");
  EXPECT_TRUE(log.Contains("[QZ] world map: no country for stage 3"));
}

// Two flags cover each other when they are less than 70 apart in x and also less than 90 apart in
// y. So (0, 0) and (0, 89) merge, while (71, 0) stays clear of both by its x distance alone.
TEST(PlagClusters, OnlyFlagsThatWouldCoverEachOtherMerge) {
  const eng::Vec2 box{70, 90};
  struct Case {
    std::vector<eng::Vec2> points;
    std::vector<std::vector<size_t>> clusters;
    const char* what;
  } cases[] = {
      {{{0, 0}, {200, 0}, {0, 200}}, {{0}, {1}, {2}}, "apart: each stands alone"},
      {{{0, 0}, {69, 0}}, {{0, 1}}, "side by side within a flag's width"},
      {{{0, 0}, {0, 89}, {71, 0}}, {{0, 1}, {2}}, "above within a flag's height; beside a width away is clear"},
      {{{0, 0}, {40, 0}, {80, 0}, {120, 0}}, {{0, 1}, {2, 3}}, "a crowded row: markers clear of each other"},
      {{{0, 0}, {30, 0}, {60, 0}}, {{0, 1, 2}}, "three within a flag of the middle one: one marker"},
      {{{0, 0}, {60, 0}, {300, 0}, {330, 10}}, {{0, 1}, {2, 3}}, "two crowds, two markers"},
      {{}, {}, "no flags"},
  };
  for (const Case& c : cases) {
    std::vector<PlagCluster> got = ClusterPlags(c.points, box);
    std::vector<std::vector<size_t>> members;
    for (const PlagCluster& k : got) members.push_back(k.members);
    // The order in which the clusters are returned does not matter to this test, but the order of
    // the indices inside a cluster does.
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, c.clusters) << c.what;
    // No two markers left overlap.
    for (size_t i = 0; i < got.size(); ++i)
      for (size_t j = i + 1; j < got.size(); ++j)
        EXPECT_TRUE(std::fabs(got[i].at.x - got[j].at.x) >= box.x || std::fabs(got[i].at.y - got[j].at.y) >= box.y)
            << c.what;
  }
}

TEST_F(WorldMapTest, AHundredStagesStayReadableTheStageInProgressAlwaysStandsAlone) {
  Enter({100, 0});
  std::vector<PlagObj*> flags = Flags();  // also: every flag stands or is counted by a marker
  ASSERT_EQ(flags.size(), 100u);
  EXPECT_TRUE(flags[99]->node->ActiveSelf()) << "the flag of the stage in progress is never merged";
  auto markers = map->plagClusters.Markers();
  ASSERT_FALSE(markers.empty());
  // Whatever stands on the map (flags and markers) stands clear of the rest.
  std::vector<eng::Vec2> shown;
  // The flag in progress is left out of this list, so ordinary flags may stand close to it; the
  // loop over the stages below holds the markers alone clear of it.
  for (PlagObj* f : flags)
    if (f->node->ActiveSelf() && !f->IsPlaying()) shown.push_back(f->node->rect.anchoredPosition);
  for (const auto& m : markers) shown.push_back(m.at);
  const eng::Vec2 box = PlagClusterBox(1080);
  for (size_t i = 0; i < shown.size(); ++i)
    for (size_t j = i + 1; j < shown.size(); ++j)
      EXPECT_TRUE(std::fabs(shown[i].x - shown[j].x) >= box.x || std::fabs(shown[i].y - shown[j].y) >= box.y)
          << i << " and " << j;
  // Guards against too little merging: with 100 flags reached, fewer than 40 things may be left to
  // look at.
  EXPECT_LT(shown.size(), 40u);
  // No marker covers it, wherever the stage in progress is (stage 70 is in the middle of a crowd).
  for (int stage : {100, 70, 40}) {
    Enter({stage, 0});
    eng::Vec2 p = Flags()[static_cast<size_t>(stage - 1)]->node->rect.anchoredPosition;
    for (const auto& m : map->plagClusters.Markers())
      EXPECT_TRUE(std::fabs(m.at.x - p.x) >= box.x || std::fabs(m.at.y - p.y) >= box.y) << "stage " << stage;
  }
  // Leaving takes the markers too; a player on stage 2 sees two lone flags again.
  map->OnPressedBackKey();
  EXPECT_TRUE(map->plagClusters.Markers().empty());
  Enter({2, 0});
  ExpectFlagsFor(2, 2);
  EXPECT_TRUE(map->plagClusters.Markers().empty());
}

TEST_F(WorldMapTest, APressOnAMarkerZoomsThereUntilItsFlagsStandApartAndTheGlobeShowsTheWorldAgain) {
  eng::SetReducedMotion(true);  // the zoom at once
  // Reduced motion is a global setting, so it is switched back in a destructor, even if an ASSERT
  // ends the test early.
  struct Calm {
    ~Calm() { eng::SetReducedMotion(false); }
  } calm;
  Enter({101, 0});
  // Goes through Flags(), so each count also checks again that standing and merged flags add up at
  // the current zoom.
  auto standing = [this] {
    int n = 0;
    for (PlagObj* f : Flags()) n += f->node->ActiveSelf();
    return n;
  };
  const int wholeWorld = standing();
  const auto markers = map->plagClusters.Markers();
  eng::Node* globe = root->FindDeep("OnPressedZoomOutBtn");
  ASSERT_NE(globe, nullptr);
  EXPECT_FALSE(globe->ActiveSelf());
  // The biggest crowd.
  auto big = std::max_element(markers.begin(), markers.end(), [](auto& a, auto& b) { return a.count < b.count; });
  // Also catches an empty marker list, for which max_element returns the end.
  ASSERT_NE(big, markers.end());
  // The marker's button is found by comparing positions exactly. Inactive nodes in the layer are
  // passed over, as they show no marker at the moment.
  eng::Node* button = nullptr;
  for (auto& c : root->FindDeep("plagClusterLayer")->Children())
    if (c->ActiveSelf() && c->rect.anchoredPosition == big->at) button = c->FindDeep("OnPressedPlagCluster");
  ASSERT_NE(button, nullptr);
  Tap(button);
  EXPECT_FLOAT_EQ(map->Zoom(), WorldMap::kMarkerZoom);
  EXPECT_TRUE(globe->ActiveSelf());
  EXPECT_GT(standing(), wholeWorld) << "zoomed in, more flags stand on their own";
  // Flags and markers keep their size on the zoomed map.
  for (PlagObj* f : Flags()) EXPECT_FLOAT_EQ(f->node->rect.localScale.x * map->Zoom(), 1.0f);
  // Pressing a marker again goes further, within the picture's sharpness.
  eng::Node* again = nullptr;
  for (auto& c : root->FindDeep("plagClusterLayer")->Children())
    if (c->ActiveSelf() && !again) again = c->FindDeep("OnPressedPlagCluster");
  ASSERT_NE(again, nullptr) << "the crowd of Europe still holds markers at this zoom";
  Tap(again);
  EXPECT_FLOAT_EQ(map->Zoom(), WorldMap::kMaxZoom);
  EXPECT_LE(map->Zoom(), WorldMap::kMaxZoom);
  Tap(globe);
  EXPECT_FLOAT_EQ(map->Zoom(), 1.0f);
  EXPECT_FALSE(globe->ActiveSelf());
  EXPECT_EQ(standing(), wholeWorld);
  EXPECT_EQ(map->plagClusters.Markers().size(), markers.size());
  // Leaving and coming back shows the whole world.
  Tap(button);
  map->OnPressedBackKey();
  Enter({101, 0});
  EXPECT_FLOAT_EQ(map->Zoom(), 1.0f);
  EXPECT_EQ(standing(), wholeWorld);
}

// The stage menu and its carousel, built from the shipped layout over the real English content (100 stages):
// the snap choice, drags through the pointer, the arrows, the cards around the target, the colours of the
// approached card, the play button's paths and what entering the menu asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/scene_manager.h"
#include "app/ui_util.h"
#include "data/protect_problem.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/res/resources.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll.h"
#include "game/solving_area.h"
#include "menus/screens.h"
#include "menus/stage_menu.h"
#include "popups/popup_manager.h"

// ---- the snap choice alone ------------------------------------------------------------------------------------------

TEST(StageSnapChoice, ChoosesTheRestingCardTheNeighbourOrTheNearest) {
  const std::vector<float> way = {0, 0.25f, 0.5f, 0.75f, 1};  // five cards
  struct Case {
    int currIdx;
    float currVal;
    int expected;
    const char* what;
  } cases[] = {
      {2, 0.5f, 2, "at rest"},
      {2, 0.54f, 2, "a short drag snaps back"},
      {2, 0.46f, 2, "a short drag the other way snaps back"},
      {2, 0.56f, 3, "just past the distance: the next card, though the resting one is nearer"},
      {2, 0.44f, 1, "just past the distance the other way: the previous card"},
      {0, 0.9f, 4, "a long drag lands on the nearest card"},
      {4, 0.3f, 1, "a long drag back lands on the nearest card"},
      {0, 0.625f, 2, "a tie between two cards goes to the lower index"},
      {0, -0.2f, 0, "pulled past the first card: stays on it"},
      {4, 1.2f, 4, "pulled past the last card: stays on it"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StageScrollView::ChooseSnapTarget(way, c.currIdx, c.currVal, 0.05f), c.expected) << c.what;
}

TEST(StageSnapChoice, DateRuleComparesCalendarDaysOnly) {
  eng::LocalDateTime last{2026, 12, 22, 23, 59, 59};
  EXPECT_TRUE(StageMenu::IsLaterDate({2026, 12, 23, 0, 0, 1}, last));
  EXPECT_FALSE(StageMenu::IsLaterDate({2026, 12, 22, 0, 0, 0}, {2026, 12, 22, 23, 0, 0}));
  EXPECT_FALSE(StageMenu::IsLaterDate({2026, 12, 21, 12, 0, 0}, last));
  EXPECT_TRUE(StageMenu::IsLaterDate({2027, 1, 1, 0, 0, 0}, last));
}

// ---- the menu from its layout ---------------------------------------------------------------------------------------

class StageMenuTest : public AppFixture {
protected:
  static void SetUpTestSuite() {
    ProtectedPromplems::Instance().PreInit();
    eng::Localization::Current().Load();
  }

  void SetUp() override {
    AppFixture::SetUp();
    RegisterAppComponents();
    eng::RegisterEngineAnimComponents();
    auto& user = GameDataManager::userInfoCache;
    user.currentLan = 1;
    ProtectedPromplems::Instance().SetLanguageSource({});
    ProtectedPromplems::Instance().SetLanguage(1);
    eng::Localization::Current().SetLanguage(1);
    user.isPlayedTutorial3 = true;

    root = engine->world.CreateRoot("MainGame");
    root->AddComponent<eng::Canvas>()->SetScreen({1080, 1920});
    levelMenu = root->CreateChild("LevelMenu")->AddComponent<LevelMenu>();
    LevelMenu::Instance = levelMenu;
    area = root->CreateChild("solvingArea")->AddComponent<SolvingArea>();
    auto data = eng::Resources::LoadJson("UI/Screens/StageMenu");
    ASSERT_TRUE(data.has_value());
    menu = eng::BuildUnder(*data, root)->GetComponent<StageMenu>();
    ASSERT_NE(menu, nullptr);
    menu->PreInit();
    sv = menu->scrollView;
    ASSERT_NE(sv, nullptr);
    ASSERT_EQ(sv->StageCount(), 100);
  }
  void TearDown() override { AppFixture::TearDown(); }

  // The furthest level, and the stages entered so far (their clear flags).
  void SetProgress(int stage, int level, size_t entered) {
    auto& user = GameDataManager::userInfoCache;
    user.maxSL[1] = StageLevel(stage, level);
    user.clearStage[1].list.assign(entered, true);
  }
  // As the scene manager shows a screen.
  void Enter() {
    menu->Init();
    menu->SetActiveCanvasGroup(true, 0);
    Run(0.05f);
  }
  // A finger drag across the carousel, in canvas units (the screen is the 1080 x 1920 reference).
  void Drag(float fromX, float toX, int steps = 12) {
    auto& p = engine->pointer;
    const float y = 700;
    p.Down({fromX, y});
    engine->Frame(1.0f / 60);
    for (int i = 1; i <= steps; ++i) {
      p.Move({fromX + (toX - fromX) * static_cast<float>(i) / steps, y});
      engine->Frame(1.0f / 60);
    }
    p.Up({toX, y});
    engine->Frame(1.0f / 60);
  }
  void TapNode(const std::string& name) {
    eng::Node* n = root->FindDeep(name);
    ASSERT_NE(n, nullptr) << name;
    Tap(n);
  }
  void Tap(const eng::Node* n) {
    eng::Rect r = eng::ScreenBounds(n);
    eng::Vec2 c{r.x + r.w / 2, r.y + r.h / 2};
    engine->pointer.Down(c);
    engine->Frame(1.0f / 60);
    engine->pointer.Up(c);
    engine->Frame(1.0f / 60);
  }
  float ContentX() const { return sv->content->rect.anchoredPosition.x; }
  std::vector<int> CardsInUse() const {
    std::vector<int> v;
    for (auto& c : sv->UsingCells()) v.push_back(c.cellIdx);
    std::sort(v.begin(), v.end());
    return v;
  }
  bool ArrowShown(int i) const { return sv->arrowGroup[i]->node->ActiveSelf() && sv->arrowBtn[i]->interactable; }
  SCENE_KIND Scene() const { return SceneManager::Instance()->currentScene; }
  StageCell* CardOf(int idx) const {
    for (auto& c : sv->UsingCells())
      if (c.cellIdx == idx) return c.stageCell;
    return nullptr;
  }

  eng::Node* root = nullptr;
  StageMenu* menu = nullptr;
  StageScrollView* sv = nullptr;
  LevelMenu* levelMenu = nullptr;
  SolvingArea* area = nullptr;
};

TEST_F(StageMenuTest, OpensOnTheFurthestStageWithThreeCardsAroundIt) {
  SetProgress(5, 3, 5);
  Enter();
  EXPECT_EQ(sv->currIdx, 4);
  EXPECT_EQ(sv->nextIdx, 4);
  EXPECT_EQ(sv->objectSpace, 1080);
  EXPECT_FLOAT_EQ(sv->content->rect.sizeDelta.x, 1080.0f * 101);
  EXPECT_FLOAT_EQ(ContentX(), -4 * 1080.0f);
  EXPECT_EQ(CardsInUse(), (std::vector<int>{3, 4, 5}));
  // Card 4 sits in the middle of its slot, so it is centred on the screen at rest.
  EXPECT_FLOAT_EQ(CardOf(4)->node->rect.anchoredPosition.x, 4.5f * 1080);
  EXPECT_FLOAT_EQ(CardOf(4)->node->rect.anchoredPosition.y, -400);
  EXPECT_EQ(sv->stageNameTxt->text, "Stage 5");
  EXPECT_EQ(sv->playBtnInLevelTxt->text, "Level 4");
  EXPECT_EQ(sv->playTxts[1]->alpha, 1);  // the stage in progress shows its level
  EXPECT_EQ(sv->playTxts[0]->alpha, 0);
  EXPECT_EQ(CardOf(4)->countryTxt->text, SdbManager::GetSdbOrNull<CountryData>()->countryData[4].countryName[1]);
  EXPECT_EQ(CardOf(5)->lockGrop->alpha, 1);  // stage 6 lies beyond the furthest stage
  EXPECT_EQ(CardOf(3)->lockGrop->alpha, 0);
  EXPECT_TRUE(ArrowShown(0));
  EXPECT_TRUE(ArrowShown(1));
}

TEST_F(StageMenuTest, DragsSnapBackOrMoveOneCardAndRecycleTheCards) {
  SetProgress(10, 0, 10);
  Enter();
  ASSERT_EQ(sv->currIdx, 9);
  // 100 units is less than toNextDistance of the 100-card strip (0.0025 x 108000 = 270): back to the same card.
  Drag(600, 500);
  EXPECT_EQ(sv->nextIdx, 9);
  EXPECT_TRUE(sv->isLerping);
  Run(0.4f);
  EXPECT_FALSE(sv->isLerping);
  EXPECT_EQ(sv->currIdx, 9);
  EXPECT_NEAR(ContentX(), -9 * 1080.0f, 0.01f);
  // A finger moving left beyond the distance brings the next card...
  Drag(700, 400);
  EXPECT_EQ(sv->nextIdx, 10);
  EXPECT_EQ(sv->currIdx, 9);  // still moving
  Run(0.4f);
  EXPECT_EQ(sv->currIdx, 10);
  EXPECT_NEAR(ContentX(), -10 * 1080.0f, 0.01f);
  EXPECT_EQ(CardsInUse(), (std::vector<int>{9, 10, 11}));
  // ...and moving right the previous one; the three cards are reused for the slots around the target.
  Drag(300, 700);
  Run(0.4f);
  EXPECT_EQ(sv->currIdx, 9);
  EXPECT_EQ(CardsInUse(), (std::vector<int>{8, 9, 10}));
  EXPECT_EQ(sv->stageCellStack.size(), 0u);
  std::vector<StageCell*> cards;
  sv->content->GetComponentsInChildren<StageCell>(cards, true);
  EXPECT_EQ(cards.size(), 4u);  // three cards and the inactive template
}

TEST_F(StageMenuTest, ADragFadesTheArrowsAndTheSnapBringsThemBack) {
  SetProgress(3, 0, 3);
  Enter();
  Run(0.2f);
  EXPECT_FLOAT_EQ(sv->arrowGroup[0]->alpha, 1);
  auto& p = engine->pointer;
  p.Down({700, 700});
  engine->Frame(1.0f / 60);
  for (int i = 1; i <= 7; ++i) {
    p.Move({700.0f - 50 * i, 700});  // 350 units: past toNextDistance of the 100-stage strip (270)
    engine->Frame(1.0f / 60);
  }
  Run(0.2f);
  EXPECT_FLOAT_EQ(sv->arrowGroup[0]->alpha, 0);
  EXPECT_FLOAT_EQ(sv->arrowGroup[1]->alpha, 0);
  p.Up({350, 700});
  Run(0.5f);
  EXPECT_EQ(sv->currIdx, 3);
  EXPECT_FLOAT_EQ(sv->arrowGroup[0]->alpha, 1);
  EXPECT_FLOAT_EQ(sv->arrowGroup[1]->alpha, 1);
}

TEST_F(StageMenuTest, ArrowsStepOneCardAndHideAtBothEnds) {
  SetProgress(1, 0, 0);
  Enter();
  EXPECT_EQ(sv->currIdx, 0);
  EXPECT_FALSE(ArrowShown(0));  // first card: no previous arrow
  EXPECT_TRUE(ArrowShown(1));
  TapNode("nextArrowBtn");
  EXPECT_EQ(sv->nextIdx, 1);
  Run(0.4f);
  EXPECT_EQ(sv->currIdx, 1);
  EXPECT_NEAR(ContentX(), -1080.0f, 0.01f);
  EXPECT_TRUE(ArrowShown(0));
  EXPECT_TRUE(ArrowShown(1));
  // A second press during a snap goes on from where the carousel is heading.
  TapNode("nextArrowBtn");
  Run(0.1f);
  TapNode("nextArrowBtn");
  EXPECT_EQ(sv->nextIdx, 3);
  Run(0.4f);
  EXPECT_EQ(sv->currIdx, 3);
  TapNode("prevArrowBtn");
  Run(0.4f);
  EXPECT_EQ(sv->currIdx, 2);

  // The coming-soon card is last: no next arrow there, and pressing next cannot pass it.
  menu->Init();
  sv->InitStageScrollView(99);
  TapNode("nextArrowBtn");
  Run(0.4f);
  EXPECT_EQ(sv->currIdx, 100);
  EXPECT_TRUE(ArrowShown(0));
  EXPECT_FALSE(ArrowShown(1));
  sv->OnPressedArrowButton(true);
  Run(0.4f);
  EXPECT_EQ(sv->currIdx, 100);
}

TEST_F(StageMenuTest, TheComingSoonCardShowsNoCountryAndTakesNoPresses) {
  SetProgress(100, 0, 100);
  Enter();
  sv->OnPressedArrowButton(true);
  Run(0.4f);
  ASSERT_EQ(sv->currIdx, 100);
  StageCell* soon = CardOf(100);
  ASSERT_NE(soon, nullptr);
  EXPECT_EQ(soon->comingsoonGroup->alpha, 1);
  EXPECT_EQ(soon->cardGrop->alpha, 0);
  EXPECT_FALSE(soon->buttonImg->raycastTarget);
  EXPECT_EQ(soon->comingsoonTxt->text, "Coming soon");
  EXPECT_FALSE(sv->playBtn->interactable);
  // Locked colours of country 0's theme.
  const CountryData& cd = *SdbManager::GetSdbOrNull<CountryData>();
  eng::Image* face = root->FindDeep("playVisual")->Find("face")->GetComponent<eng::Image>();
  EXPECT_EQ(face->color, cd.noneOpenColor[0]);
  eng::Image* disc = root->FindDeep("nextArrow")->Find("disc")->GetComponent<eng::Image>();
  EXPECT_EQ(disc->color, cd.countryData[0].BtnColor()[0]);
  // Neither the play button nor a press on the card does anything.
  TapNode("playBtn");
  sv->PressOnPlayBtn();
  EXPECT_EQ(Scene(), SCENE_KIND::SPLASH);
  EXPECT_EQ(GameDataManager::userInfoCache.clearStage[1].list.size(), 100u);
}

TEST_F(StageMenuTest, ColoursFollowTheApproachedCard) {
  const CountryData& cd = *SdbManager::GetSdbOrNull<CountryData>();
  const CountryClass& c = cd.countryData[3];
  struct Case {
    COLOR_KIND kind;
    eng::Color open, locked;
  } cases[] = {
      {COLOR_KIND::BTN_1, c.BtnColor()[0], c.BtnColor()[0]},
      {COLOR_KIND::BTN_2, c.BtnColor()[1], c.BtnColor()[1]},
      {COLOR_KIND::TEXT, c.TextColor(), c.TextColor()},
      {COLOR_KIND::PLAY_BTN, c.BtnColor()[0], cd.noneOpenColor[0]},
      {COLOR_KIND::TEXT_2, eng::Color::White(), cd.noneOpenColor[1]},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ColorChangeObject::ColorFor(k.kind, c, cd, false), k.open) << static_cast<int>(k.kind);
    EXPECT_EQ(ColorChangeObject::ColorFor(k.kind, c, cd, true), k.locked) << static_cast<int>(k.kind);
  }

  // On the menu: stepping onto a locked card tweens the play button to the locked colour over 0.2 s.
  SetProgress(3, 0, 3);
  Enter();
  eng::Image* face = root->FindDeep("playVisual")->Find("face")->GetComponent<eng::Image>();
  eng::Text* label = root->FindDeep("playTxt")->Find("label")->GetComponent<eng::Text>();
  EXPECT_EQ(face->color, cd.countryData[2].BtnColor()[0]);
  EXPECT_EQ(label->color, eng::Color::White());
  EXPECT_TRUE(sv->playBtn->interactable);
  sv->OnPressedArrowButton(true);
  Run(0.1f);
  EXPECT_NE(face->color, cd.noneOpenColor[0]);  // still on its way
  Run(0.2f);
  EXPECT_EQ(face->color, cd.noneOpenColor[0]);
  EXPECT_EQ(label->color, cd.noneOpenColor[1]);
  EXPECT_FALSE(sv->playBtn->interactable);
  EXPECT_EQ(sv->stageNameTxt->text, "Stage 4");
  EXPECT_EQ(sv->playTxts[0]->alpha, 1);  // not the stage in progress: the plain label
}

TEST_F(StageMenuTest, PlayTakesThePathOfTheSelectedStage) {
  auto& user = GameDataManager::userInfoCache;
  // The stage in progress, entered before: straight into the puzzle at the furthest level.
  SetProgress(4, 7, 4);
  Enter();
  TapNode("playBtn");
  EXPECT_EQ(Scene(), SCENE_KIND::INGAME);
  EXPECT_EQ(area->currSL, StageLevel(4, 7));
  EXPECT_EQ(levelMenu->stage, 4);

  // An earlier stage: its level menu.
  SceneManager::Instance()->currentScene = SCENE_KIND::STAGE;
  sv->OnPressedArrowButton(false);
  Run(0.4f);
  area->currSL = StageLevel(1, 0);
  TapNode("playBtn");
  EXPECT_EQ(Scene(), SCENE_KIND::LEVEL);
  EXPECT_EQ(levelMenu->stage, 3);
  EXPECT_EQ(area->currSL, StageLevel(1, 0));

  // A locked stage: nothing happens, whichever way it is pressed.
  SceneManager::Instance()->currentScene = SCENE_KIND::STAGE;
  sv->InitStageScrollView(5);
  sv->PressOnPlayBtn();
  EXPECT_EQ(Scene(), SCENE_KIND::STAGE);
  EXPECT_EQ(levelMenu->stage, 3);

  // The first entry into the stage in progress: clearStage grows by one false entry, the puzzle starts at the
  // furthest level (the new stage popup comes first once it exists; until then the puzzle opens at once).
  SetProgress(5, 0, 4);
  Enter();
  eng::LogCapture log;
  Tap(CardOf(4)->buttonImg->node);
  EXPECT_EQ(user.clearStage[1].list, (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(area->currSL, StageLevel(5, 0));
  EXPECT_EQ(levelMenu->stage, 5);
  EXPECT_TRUE(log.Contains("NEW_STAGE is not available"));
  EXPECT_EQ(Scene(), SCENE_KIND::INGAME);
}

TEST_F(StageMenuTest, EnteringAsksForTheTutorialAloneOrTheDailyGiftsInOrder) {
  auto& user = GameDataManager::userInfoCache;
  SetProgress(2, 0, 2);
  eng::Device::SetLocalTime({2026, 12, 23, 9, 0, 0});
  user.lastGetVipReward[1] = {2026, 12, 22, 20, 0, 0};
  user.lastGetRewardTime = {2026, 12, 22, 20, 0, 0};
  GameDataManager::Instance().isFirstAcces = false;
  // The requests in the order they were made (the popup manager is not running, so each one logs).
  auto requests = [](const eng::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& l : log.lines)
      for (const char* t : {"popup TUTORIAL3", "popup VIP_DAILY", "popup DAILY", "IN INTER"})
        if (l.find(t) != std::string::npos) out.push_back(t);
    return out;
  };
  {
    user.isPlayedTutorial3 = false;
    eng::LogCapture log;
    menu->Init();
    EXPECT_EQ(requests(log), (std::vector<std::string>{"popup TUTORIAL3"}));
  }
  {
    user.isPlayedTutorial3 = true;
    eng::LogCapture log;
    menu->Init();
    EXPECT_EQ(requests(log), (std::vector<std::string>{"popup VIP_DAILY", "popup DAILY", "IN INTER"}));
    EXPECT_TRUE(menu->isShowInter);
    EXPECT_TRUE(menu->isShowVideo);
  }
  {
    // Both gifts taken today: nothing asked.
    user.lastGetVipReward[1] = {2026, 12, 23, 8, 0, 0};
    user.lastGetRewardTime = {2026, 12, 23, 8, 0, 0};
    eng::LogCapture log;
    menu->Init();
    EXPECT_EQ(requests(log), (std::vector<std::string>{"IN INTER"}));
  }
  eng::Device::ResetClock();
}

TEST_F(StageMenuTest, BackKeyQuitsAndTheButtonsLeadOn) {
  SetProgress(1, 0, 1);
  Enter();
  TapNode("OnPressedWordMapBtn");
  EXPECT_EQ(Scene(), SCENE_KIND::WORLDMAP);
  menu->OnPressedBackKey();
  EXPECT_TRUE(engine->quitRequested);
}

TEST_F(StageMenuTest, AResizedScreenLaysTheStripOutAgain) {
  SetProgress(5, 0, 5);
  Enter();
  eng::Screen::SetSizePx({1200, 1600});
  root->GetComponent<eng::Canvas>()->SetScreen({1200, 1600});
  Run(0.05f);
  ASSERT_EQ(sv->objectSpace, 1440);  // the canvas keeps its height: 1600 px show 1440 x 1920 units
  EXPECT_EQ(sv->currIdx, 4);
  EXPECT_FLOAT_EQ(ContentX(), -4 * 1440.0f);
  EXPECT_FLOAT_EQ(CardOf(4)->node->rect.anchoredPosition.x, 4.5f * 1440);
  TapNode("nextArrowBtn");
  Run(0.4f);
  EXPECT_EQ(sv->currIdx, 5);
  EXPECT_NEAR(ContentX(), -5 * 1440.0f, 0.01f);
}

TEST_F(StageMenuTest, WithoutStagesOnlyTheComingSoonCardIsShown) {
  ProtectedPromplems::Instance().SetLanguage(7);  // a language without content
  SetProgress(1, 0, 0);
  Enter();
  EXPECT_EQ(sv->StageCount(), 0);
  EXPECT_EQ(CardsInUse(), (std::vector<int>{0}));
  EXPECT_EQ(CardOf(0)->comingsoonGroup->alpha, 1);
  EXPECT_FALSE(ArrowShown(0));
  EXPECT_FALSE(ArrowShown(1));
  EXPECT_FALSE(sv->playBtn->interactable);
  Drag(700, 300);
  Run(0.4f);
  EXPECT_EQ(sv->currIdx, 0);
  EXPECT_FLOAT_EQ(ContentX(), 0);
  sv->PressOnPlayBtn();
  EXPECT_EQ(Scene(), SCENE_KIND::SPLASH);
}

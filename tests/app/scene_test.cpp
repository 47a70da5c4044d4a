/*
 * Checks how the scene manager switches panels, using a small scene of three probe panels instead
 * of the real screens. Each probe writes its life-cycle calls to one shared log, so a test can
 * compare the exact calls and their order. The fixture builds the scene and stops there: a test
 * has to call InitSceneManager before it changes scenes or presses back. Time moves on only
 * through Run.
 */
#include "app/back_key_manager.h"
#include "app/scene_manager.h"
#include "app/ui_util.h"
#include "app_fixture.h"
#include "engine/core/log.h"
#include "engine/ui/layout.h"
#include "popups/popup_manager.h"

namespace {
// The overrides call the base first, so the real SceneBase behaviour stays in place and the log
// line comes after it. The back key handler only records the press and does not call the base.
struct ProbeScreen : SceneBase {
  // One log for all probes, which is what makes the order between panels visible. Being static it
  // outlives a test, so SetUp clears it.
  static inline std::vector<std::string> log;
  void PreInit() override {
    SceneBase::PreInit();
    log.push_back("pre " + node->name);
  }
  void Init() override {
    SceneBase::Init();
    log.push_back("init " + node->name);
  }
  void Release() override {
    SceneBase::Release();
    log.push_back("release " + node->name);
  }
  void OnPressedBackKey() override { log.push_back("back " + node->name); }
};

// Gives the JSON of a full-size panel with a CanvasGroup and one component of the given type; the
// group is listed first.
nlohmann::json Panel(const std::string& name, const std::string& type) {
  return {{"name", name}, {"rect", {{"stretch", true}}}, {"components", {{{"type", "CanvasGroup"}}, {{"type", type}}}}};
}
}  // namespace

class SceneTest : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    RegisterAppComponents();
    // The registration has to come before BuildNode, which makes components from their type names.
    eng::ComponentRegistry::Register<ProbeScreen>("ProbeScreen");
    ProbeScreen::log.clear();
    // The keys and values of sceneDic are matched by position: 1 is StageMenu, 2 LevelMenu, 3
    // InGame. With startScene 1 the manager starts on StageMenu.
    nlohmann::json scene = {
        {"name", "MainGame"},
        {"components",
         {{{"type", "Canvas"}},
          {{"type", "SceneManager"},
           {"startScene", 1},
           {"sceneDic", {{"m_keys", {1, 2, 3}}, {"m_values", {"StageMenu", "LevelMenu", "InGame"}}}}}}},
        {"children",
         {Panel("StageMenu", "ProbeScreen"), Panel("LevelMenu", "ProbeScreen"), Panel("InGame", "ProbeScreen")}}};
    root = engine->world.AddRoot(eng::BuildNode(scene));
    // Fetched after the tree is in the world, because the manager is itself a component of that
    // tree's root.
    sm = SceneManager::Instance();
  }
  eng::Node* root = nullptr;
  SceneManager* sm = nullptr;
};

TEST_F(SceneTest, StartShowsOnlyTheStartPanel) {
  sm->InitSceneManager();
  // Every panel is prepared before the first one is initialised, and panels that are not shown get
  // no init at all.
  EXPECT_EQ(ProbeScreen::log,
            (std::vector<std::string>{"pre StageMenu", "pre LevelMenu", "pre InGame", "init StageMenu"}));
  EXPECT_EQ(sm->CurrentSceneKind(), SCENE_KIND::STAGE);
  auto* stage = root->Find("StageMenu")->GetComponent<eng::CanvasGroup>();
  auto* level = root->Find("LevelMenu")->GetComponent<eng::CanvasGroup>();
  EXPECT_EQ(stage->alpha, 1);
  EXPECT_TRUE(stage->blocksRaycasts);
  EXPECT_EQ(level->alpha, 0);
  EXPECT_FALSE(level->interactable);
  EXPECT_FALSE(level->blocksRaycasts);
}

TEST_F(SceneTest, ChangingToTheCurrentScreenReleasesAndInitsItOnce) {
  sm->InitSceneManager();
  ProbeScreen::log.clear();
  sm->ChangeScene(SCENE_KIND::STAGE);
  EXPECT_EQ(ProbeScreen::log, (std::vector<std::string>{"release StageMenu", "init StageMenu"}));
  sm->ChangeScene(SCENE_KIND::LEVEL);
  EXPECT_EQ(root->Find("StageMenu")->GetComponent<eng::CanvasGroup>()->alpha, 0);
  EXPECT_EQ(root->Find("LevelMenu")->GetComponent<eng::CanvasGroup>()->alpha, 1);
}

TEST_F(SceneTest, BackKeyGoesToTheScreenOnceAndLogsTheSwitch) {
  sm->InitSceneManager();
  BackKeyManager::Instance()->InitBackKeyManager();
  ProbeScreen::log.clear();
  eng::LogCapture cap;
  engine->input.PressBack();
  Run(0.1f);  // several fixed steps: the press is acted on once
  EXPECT_EQ(ProbeScreen::log, (std::vector<std::string>{"back StageMenu"}));
  EXPECT_TRUE(cap.Contains("ENABLE: True"));
  BackKeyManager::Instance()->SetEnable(false);
  engine->input.PressBack();
  Run(0.1f);
  EXPECT_TRUE(cap.Contains("ENABLE: False"));
  // Still the one entry from the first press: a press while disabled is logged but does not reach
  // the screen.
  EXPECT_EQ(ProbeScreen::log.size(), 1u);
}

TEST_F(SceneTest, FadeOutBlocksTouchesAtOnceAndASecondCallCancelsTheFade) {
  sm->InitSceneManager();
  auto* panel = root->Find("StageMenu")->GetComponent<ProbeScreen>();
  panel->SetActiveCanvasGroup(false, 0.1f);
  EXPECT_FALSE(panel->Group()->blocksRaycasts);
  EXPECT_FALSE(panel->Group()->interactable);
  // Half of the 0.1 second fade, so alpha has to lie strictly between its two ends.
  Run(0.05f);
  float mid = panel->Group()->alpha;
  EXPECT_GT(mid, 0.0f);
  EXPECT_LT(mid, 1.0f);
  panel->SetActiveCanvasGroup(true, 0);
  // Longer than what was left of the fade. If the old fade were still running, it would have
  // pulled alpha down to 0 by now.
  Run(0.2f);
  EXPECT_EQ(panel->Group()->alpha, 1.0f);
}

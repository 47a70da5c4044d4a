// The popup manager as a state machine: requests, the stack and the queue, the transition guard, the dimming
// layers and their hand-over, the back key, and the show and hide animations of the popup base.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app_fixture.h"
#include "app/back_key_manager.h"
#include "app/scene_manager.h"
#include "app/ui_util.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/ui/layout.h"
#include "menus/screens.h"
#include "popups/popup_components.h"
#include "popups/popup_manager.h"

namespace {
// Each override writes a line to one shared log, so a test can count set-ups and releases or check
// what happened last. The entries carry the node name because all probes write to the same list.
struct ProbePopup : PopupBase {
  // Static, so it outlives each test's world. SetUp empties it, otherwise the counts would carry
  // over from the test before.
  static inline std::vector<std::string> log;
  void Init() override {
    PopupBase::Init();
    log.push_back("init " + node->name);
  }
  void Release() override {
    PopupBase::Release();
    log.push_back("release " + node->name);
  }
  void ShowDone() override {
    PopupBase::ShowDone();
    log.push_back("shown " + node->name);
  }
  void HideDone() override {
    PopupBase::HideDone();
    log.push_back("hidden " + node->name);
  }
  // Logged ahead of the base call, unlike the other overrides, so this entry comes before any
  // release or hidden entry that the base call itself produces.
  void OnPressedBackKey() override {
    log.push_back("back " + node->name);
    PopupBase::OnPressedBackKey();
  }
};

// Waits for one popup, the routine a caller would run.
struct Waiter : eng::Component {
  // Stays false while the coroutine is suspended in the wait, so a test can poll it between
  // frames.
  bool done = false;
  eng::Routine Wait(PopupType t) {
    co_await PopupManager::Instance()->ShowPopupAndWaitUntilHide(t);
    done = true;
  }
};

// Describes a popup as a full-stretch root with the CanvasGroup and the probe, plus one 600 by 400
// panel. The panel must be called popupTrs, as the animation checks read the popup's popupTrs.
// Whatever is in `extra` becomes the panel's children.
nlohmann::json Probe(const std::string& name, const std::string& show, const std::string& hide, bool dims,
                     nlohmann::json extra = nlohmann::json::array()) {
  // The extra pair of braces around a component matters: {{"type", "Image"}} alone would be read
  // as an object, and the further level makes it an array holding that object.
  nlohmann::json panel = {{"name", "popupTrs"},
                          {"rect", {{"size", {600, 400}}}},
                          {"components", {{{"type", "Image"}}}},
                          {"children", extra}};
  return {{"name", name},
          {"rect", {{"stretch", true}}},
          {"components",
           {{{"type", "CanvasGroup"}},
            {{"type", "ProbePopup"}, {"popupShowType", show}, {"popupHideType", hide}, {"isDimming", dims}}}},
          {"children", {panel}}};
}

// Popups by table name: A, B, C and D dim, E does not.
const std::vector<std::pair<PopupType, std::string>> kTable = {
    {PopupType::SETTING, "A"}, {PopupType::DAILY, "B"},      {PopupType::BONUS, "C"},
    {PopupType::ADS, "D"},     {PopupType::DICTIONARY, "E"}, {PopupType::TUTORIAL3, "T3"}};
// The letters match the node names, and so the probe log ("init B"). The stack and queue report
// the enum names instead, so the same popup appears there as "DAILY".
constexpr PopupType A = PopupType::SETTING, B = PopupType::DAILY, C = PopupType::BONUS, D = PopupType::ADS,
                    E = PopupType::DICTIONARY;
}  // namespace

// SetUp only registers component types. Each test calls Build itself, after setting any user data
// that preparation should see, and root, layerNode and pm stay null until then.
class PopupManagerTest : public AppFixture {
protected:
  // The node descriptions name their components by string, so every type has to be registered
  // before Build turns them into nodes.
  void SetUp() override {
    AppFixture::SetUp();
    RegisterAppComponents();
    eng::RegisterEngineAnimComponents();
    eng::ComponentRegistry::Register<ProbePopup>("ProbePopup");
    ProbePopup::log.clear();
  }
  void TearDown() override { AppFixture::TearDown(); }
  // The layer under a scene canvas; prepared unless told otherwise.
  void Build(bool prepare = true, nlohmann::json cExtra = nlohmann::json::array()) {
    // Two parallel lists: the popup type at index i belongs to the node name at index i, so both
    // must grow together.
    nlohmann::json keys = nlohmann::json::array(), values = nlohmann::json::array();
    for (auto& [type, name] : kTable) {
      keys.push_back(PopupTypeName(type));
      values.push_back(name);
    }
    nlohmann::json layer = {{"name", "PopupLayer"},
                            {"components",
                             {{{"type", "Canvas"}, {"sortingOrder", 10}},
                              {{"type", "PopupManager"}, {"popupDic", {{"m_keys", keys}, {"m_values", values}}}}}},
                            {"children",
                             {{{"include", "UI/Popups/Dimming"}, {"name", "Dimming"}},
                              Probe("A", "ScaleUp", "ScaleDown", true),
                              Probe("B", "Updown", "Updown", true),
                              Probe("C", "Common", "None", true, cExtra),
                              Probe("D", "None", "None", true),
                              Probe("E", "None", "None", false),
                              Probe("T3", "None", "None", true),
                              {{"include", "UI/Popups/LoadingPopup"}, {"name", "LoadingPopup"}}}}};
    nlohmann::json scene = {{"name", "MainGame"}, {"components", {{{"type", "Canvas"}}}}, {"children", {layer}}};
    // The tree has to exist first, as the layer node and the manager are taken from it and
    // preparation works on the popups below it.
    root = engine->world.AddRoot(eng::BuildNode(scene));
    layerNode = root->Find("PopupLayer");
    pm = PopupManager::Instance();
    if (prepare) pm->PreInit();
  }
  PopupBase* Popup(PopupType t) { return pm->GetPopup(t); }
  std::vector<std::string> Stack() { return pm->StackNames(); }
  std::vector<std::string> Queue() { return pm->QueueNames(); }
  // Counts over the whole test since SetUp, not since the last show, and matches the full entry.
  int Inits(const std::string& name) {
    return static_cast<int>(std::count(ProbePopup::log.begin(), ProbePopup::log.end(), "init " + name));
  }
  int Releases(const std::string& name) {
    return static_cast<int>(std::count(ProbePopup::log.begin(), ProbePopup::log.end(), "release " + name));
  }
  // 0.6 s outlasts the longest entrance used here, 0.5 s for B and C, so the transition is over
  // and the next request is not dropped.
  void ShowAndSettle(PopupType t) {
    pm->ShowPopup(t);
    Run(0.6f);
  }
  eng::Node* root = nullptr;
  eng::Node* layerNode = nullptr;
  PopupManager* pm = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(PopupManagerTest, ImmediateRequestsShowOverWhatIsUpOrAreDroppedAndForgotten) {
  Build();
  ShowAndSettle(A);
  // Over a shown popup: on top, in front of a second layer of its own.
  pm->ShowPopup(B);
  // B takes 0.5 s to come in, so the manager is still busy right after the request.
  EXPECT_TRUE(pm->IsTransition());
  Run(0.6f);
  EXPECT_EQ(Stack(), (Names{"SETTING", "DAILY"}));
  EXPECT_EQ(pm->DimmingCount(), 2u);
  // The last sibling is drawn in front, so a shown popup has to be moved to the end of the layer's
  // children.
  EXPECT_EQ(Popup(B)->node->GetSiblingIndex(), layerNode->ChildCount() - 1);

  // The same popup again changes nothing; a request during an animation is dropped and not remembered.
  pm->ShowPopup(B);
  // B is already up, so the repeated request started no transition, and this one for C is
  // accepted. Its 0.5 s entrance is what makes the following request for D fall into an animation.
  pm->ShowPopup(C);
  EXPECT_TRUE(pm->IsTransition());
  pm->ShowPopup(D);
  Run(1.0f);
  EXPECT_EQ(Stack(), (Names{"SETTING", "DAILY", "BONUS"}));
  EXPECT_EQ(Inits("B"), 1);
  EXPECT_EQ(Inits("D"), 0);
  EXPECT_TRUE(Queue().empty());
}

TEST_F(PopupManagerTest, QueueWaitsForAnEmptyScreenInOrderWithFirstsAheadAndNoDuplicates) {
  Build();
  // Queued onto an empty screen: shown at once.
  pm->ShowPopup(A, true);
  EXPECT_EQ(Stack(), (Names{"SETTING"}));
  Run(0.6f);
  pm->ShowPopup(B, true);
  pm->ShowPopup(C, true);
  // A request marked as first goes to the head of the queue. B, C becomes D, B, C here, then E, D,
  // B, C with the next line.
  pm->ShowPopup(D, true, true);
  pm->ShowPopup(E, true, true);
  pm->ShowPopup(B, true);
  // D already waits, so asking for it as a first does not move it ahead of E.
  pm->ShowPopup(D, true, true);
  EXPECT_EQ(Queue(), (Names{"DICTIONARY", "ADS", "DAILY", "BONUS"}));
  EXPECT_EQ(Stack(), (Names{"SETTING"}));
  EXPECT_EQ(Inits("B"), 0);

  // Each waiting popup comes when the one before it has gone, one at a time.
  Names shown;
  // Five rounds for A and the four waiting popups. The 1.2 s covers the longest exit, 0.2 s, and
  // the longest entrance, 0.5 s, and the last round leaves the screen empty.
  for (int i = 0; i < 5; ++i) {
    shown.push_back(Stack().back());
    ASSERT_EQ(Stack().size(), 1u);
    pm->PopHidePopup();
    Run(1.2f);
  }
  EXPECT_EQ(shown, (Names{"SETTING", "DICTIONARY", "ADS", "DAILY", "BONUS"}));
  EXPECT_TRUE(Stack().empty());
  EXPECT_TRUE(Queue().empty());
}

TEST_F(PopupManagerTest, TheLayerStaysOnScreenWhileAWaitingPopupTakesOver) {
  Build();
  ShowAndSettle(A);
  Dimming* layer = nullptr;
  // The pool holds a layer for every table entry, so the one in use is recognised by being fully
  // faded in.
  for (auto* d : engine->world.FindObjectsOfType<Dimming>())
    if (d->Group()->alpha > 0.99f) layer = d;
  ASSERT_NE(layer, nullptr);
  // B must be waiting before A starts to leave, otherwise the layer would fade out with A instead
  // of being handed over.
  pm->ShowPopup(B, true);
  pm->PopHidePopup();
  // Through A's exit and B's entrance the same layer stays fully on, and no second one appears.
  for (int f = 0; f < 60; ++f) {
    engine->Frame(1.0f / 60);
    ASSERT_EQ(layer->Group()->alpha, 1.0f) << "frame " << f;
    ASSERT_LE(pm->DimmingCount(), 1u);
  }
  EXPECT_EQ(Stack(), (Names{"DAILY"}));
  EXPECT_TRUE(Popup(B)->IsShown);
  // The inherited layer must lie behind the new popup, or it would cover B and take its presses.
  EXPECT_GT(Popup(B)->node->GetSiblingIndex(), layer->node->GetSiblingIndex());
  pm->PopHidePopup();
  Run(0.5f);
  EXPECT_EQ(pm->DimmingCount(), 0u);
  EXPECT_EQ(layer->Group()->alpha, 0.0f);
  EXPECT_FALSE(layer->Group()->blocksRaycasts);
}

TEST_F(PopupManagerTest, NoLayerOutlivesAHandOverToAPopupThatDoesNotDimOrCannotBeShown) {
  Build();
  // Hand-over to E, which does not dim: once E goes, so does the layer it inherited.
  ShowAndSettle(A);
  // E is queued rather than shown at once because A is up. It takes over the layer although its
  // own isDimming is false, which is why the count is still 1 below.
  pm->ShowPopup(E, true);
  pm->PopHidePopup();
  Run(0.5f);
  EXPECT_EQ(Stack(), (Names{"DICTIONARY"}));
  EXPECT_EQ(pm->DimmingCount(), 1u);
  pm->PopHidePopup();
  Run(0.2f);
  EXPECT_EQ(pm->DimmingCount(), 0u);

  // A waiting popup whose entry left the table meanwhile gives its turn to the next one.
  ShowAndSettle(A);
  // T3 is queued while it is still in the table. The played flag is set only afterwards, since
  // preparation would already have dropped the entry had it been set before Build.
  pm->ShowPopup(PopupType::TUTORIAL3, true);
  pm->ShowPopup(D, true);
  GameDataManager::userInfoCache.isPlayedTutorial3 = true;
  pm->RemoveTutorialPopup();
  eng::LogCapture cap;
  // A's exit brings up T3's turn, which finds no entry and logs the error. D must then follow
  // without another request, and with a single layer.
  pm->PopHidePopup();
  Run(0.5f);
  EXPECT_TRUE(cap.Contains("ERROR: This PopupType is Not Impl!!"));
  EXPECT_EQ(Stack(), (Names{"ADS"}));
  EXPECT_EQ(pm->DimmingCount(), 1u);
  pm->PopHidePopup();
  Run(0.2f);
  EXPECT_EQ(pm->DimmingCount(), 0u);
}

TEST_F(PopupManagerTest, ASecondHideWhileTheHideRunsIsIgnored) {
  Build();
  ShowAndSettle(A);
  ShowAndSettle(B);
  // Starts B's 0.2 s exit. The next calls try each other way to hide: plain, with the flag, by
  // type, and the back key. If one got through, B would be released twice or A would go too.
  pm->PopHidePopup();
  EXPECT_TRUE(Popup(B)->IsShown);  // still reports shown during its exit
  pm->PopHidePopup();
  pm->PopHidePopup(true);
  engine->Frame(1.0f / 60);
  pm->PopHidePopup(B, true);
  pm->OnPressedBackKey();
  Run(0.5f);
  EXPECT_EQ(Releases("B"), 1);
  EXPECT_EQ(Releases("A"), 0);
  EXPECT_EQ(Stack(), (Names{"SETTING"}));
  EXPECT_TRUE(Popup(A)->IsShown);
  EXPECT_EQ(pm->DimmingCount(), 1u);

  // With nothing up, a hide only logs the count.
  pm->PopHidePopup();
  Run(0.5f);
  eng::LogCapture cap;
  pm->PopHidePopup();
  // A left the stack with the hide before, so naming it again must not release it a second time.
  pm->PopHidePopup(A);
  EXPECT_TRUE(cap.Contains("StackCount: 0"));
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(Releases("A"), 1);
}

TEST_F(PopupManagerTest, RaisingAPopupFromTheMiddleHidesItAndKeepsTheOthersInOrder) {
  Build();
  ShowAndSettle(A);
  ShowAndSettle(B);
  ShowAndSettle(D);
  // B lies under D. Hiding it by type leaves A and D in place and in order.
  pm->PopHidePopup(B);
  Run(0.5f);
  EXPECT_EQ(Stack(), (Names{"SETTING", "ADS"}));
  EXPECT_FALSE(Popup(B)->IsShown);
  EXPECT_TRUE(Popup(D)->IsShown);
  EXPECT_EQ(Popup(B)->Group()->alpha, 0.0f);

  // PopStack takes an entry out without hiding; HideAllPopup forgets only the waiting ones.
  pm->ShowPopup(E, true);
  pm->HideAllPopup();
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Stack(), (Names{"SETTING", "ADS"}));
  // Only the stack entry goes: A still reports shown and is not released, so nothing of its exit
  // has run.
  pm->PopStack(A);
  EXPECT_EQ(Stack(), (Names{"ADS"}));
  EXPECT_TRUE(Popup(A)->IsShown);
  EXPECT_EQ(Releases("A"), 0);
}

TEST_F(PopupManagerTest, BackKeyGoesToTheTopPopupExceptDuringAnAnimation) {
  Build();
  // The back press travels from the engine's input through the back key manager, so both managers
  // are set up before the first press.
  engine->world.CreateRoot("scenes")->AddComponent<SceneManager>();
  BackKeyManager::Instance()->InitBackKeyManager();
  ShowAndSettle(A);
  pm->ShowPopup(B);
  engine->input.PressBack();
  Run(0.1f);  // B is still coming in
  EXPECT_EQ(Stack(), (Names{"SETTING", "DAILY"}));
  Run(0.5f);
  engine->input.PressBack();
  Run(0.5f);
  EXPECT_EQ(ProbePopup::log.back(), "hidden B");
  // One entry for two presses: the press made during B's entrance was dropped, not held back and
  // delivered later.
  EXPECT_EQ(std::count(ProbePopup::log.begin(), ProbePopup::log.end(), "back B"), 1);
  EXPECT_EQ(Stack(), (Names{"SETTING"}));
}

// Times are in seconds. Zero means that the step has to be finished by the time the call returns,
// without a frame being run.
struct AnimCase {
  const char* name;
  PopupType type;
  float showTime, hideTime;
};

TEST_F(PopupManagerTest, ShowAndHideAnimationsRunTheirTimeAndPlaceThePanel) {
  Build();
  // The canvas height, which is how far the Updown panel is moved: it starts from y = -h, rests at
  // 0 and goes back to -h.
  float h = DeviceUtil::GetResolutionCanvasSize({1080, 1920}, -1).y;
  for (const AnimCase& c : {AnimCase{"ScaleUp/ScaleDown", A, 0.3f, 0.2f}, AnimCase{"Updown", B, 0.5f, 0.2f},
                            AnimCase{"Common/None", C, 0.5f, 0.0f}, AnimCase{"None", D, 0.0f, 0.0f}}) {
    SCOPED_TRACE(c.name);
    PopupBase* p = Popup(c.type);
    eng::Node* trs = p->popupTrs;
    pm->ShowPopup(c.type);
    EXPECT_EQ(p->Group()->alpha, 1.0f);  // on at once; the panel moves
    if (c.type == A) {
      EXPECT_EQ(trs->rect.localScale.x, 0.0f);
    }
    if (c.type == B) {
      EXPECT_FLOAT_EQ(trs->rect.anchoredPosition.y, -h);
    }
    // Looks 0.05 s before and after the expected end: for ScaleUp, 0.3 s long, at 0.25 s and 0.35
    // s. With a time of zero no frame runs, and the checks below apply at once.
    if (c.showTime > 0) {
      Run(c.showTime - 0.05f);
      EXPECT_FALSE(p->IsShown);
      EXPECT_TRUE(pm->IsTransition());
      Run(0.1f);
    }
    EXPECT_TRUE(p->IsShown);
    EXPECT_FALSE(pm->IsTransition());
    EXPECT_EQ(trs->rect.localScale.x, 1.0f);
    EXPECT_FLOAT_EQ(trs->rect.anchoredPosition.y, 0.0f);

    pm->PopHidePopup();
    if (c.hideTime > 0) {
      Run(c.hideTime - 0.05f);
      // The group stays fully visible until the exit has ended, as only the panel moves. Alpha
      // drops to 0 with the removal from the stack.
      EXPECT_EQ(p->Group()->alpha, 1.0f);
      EXPECT_FALSE(pm->IsStackEmpty());
      Run(0.1f);
    }
    EXPECT_TRUE(pm->IsStackEmpty());
    EXPECT_FALSE(p->IsShown);
    EXPECT_EQ(p->Group()->alpha, 0.0f);
    EXPECT_FALSE(p->Group()->blocksRaycasts);
    // Left where the exit put it.
    if (c.type == A) {
      EXPECT_EQ(trs->rect.localScale.x, 0.0f);
    }
    if (c.type == B) {
      EXPECT_FLOAT_EQ(trs->rect.anchoredPosition.y, -h);
    }
    Run(0.1f);
  }
}

TEST_F(PopupManagerTest, LayersFadeInAndComeFromAPoolAsLargeAsTheTable) {
  Build();
  auto layers = engine->world.FindObjectsOfType<Dimming>(true);
  // Six table entries give six copies, Dimming0 to Dimming5, and the template makes seven.
  EXPECT_EQ(layers.size(), kTable.size() + 1);  // the copies and the template
  EXPECT_NE(layerNode->Find("Dimming0"), nullptr);
  EXPECT_NE(layerNode->Find("Dimming5"), nullptr);
  pm->ShowPopup(D);
  Dimming* layer = nullptr;
  // The layer just taken is found by its raycast blocking, because its alpha may still be 0 before
  // the first frame.
  for (auto* d : layers)
    if (d->Group()->blocksRaycasts) layer = d;
  ASSERT_NE(layer, nullptr);
  EXPECT_LT(layer->Group()->alpha, 1.0f);
  // After 0.05 s the fade is under way, and after 0.15 s in total it must be complete.
  Run(0.05f);
  EXPECT_GT(layer->Group()->alpha, 0.0f);
  EXPECT_LT(layer->Group()->alpha, 1.0f);
  Run(0.1f);
  EXPECT_EQ(layer->Group()->alpha, 1.0f);
  // A press on the layer does not reach the popup under it: the template binds no button.
  eng::Vec2 corner{5, 5};
  // D's root also stretches over this corner but has no image of its own, so the layer behind it
  // takes the hit.
  EXPECT_EQ(eng::PointerSystem::Raycast(corner), layer->node);
}

TEST_F(PopupManagerTest, NothingHappensBeforePreparationAndUnknownTypesAreLogged) {
  Build(false);
  pm->ShowPopup(A);
  pm->ShowPopup(A, true);
  pm->PopHidePopup();
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(Inits("A"), 0);
  // Preparing now must not bring back the earlier requests: the stack is still empty at the end of
  // the test.
  pm->PreInit();
  eng::LogCapture cap;
  pm->ShowPopup(PopupType::VIP_DAILY);
  EXPECT_TRUE(cap.Contains("ERROR: This PopupType is Not Impl!!"));
  EXPECT_TRUE(Stack().empty());
}

TEST_F(PopupManagerTest, SeenTutorialsLeaveTheTableAtPreparation) {
  // Set before Build, since the table is cleared of played tutorials during preparation.
  GameDataManager::userInfoCache.isPlayedTutorial3 = true;
  Build();
  EXPECT_FALSE(pm->HasPopup(PopupType::TUTORIAL3));
  eng::LogCapture cap;
  pm->ShowPopup(PopupType::TUTORIAL3, true);
  EXPECT_TRUE(cap.Contains("ERROR: This PopupType is Not Impl!!"));
  EXPECT_TRUE(Stack().empty());
}

TEST_F(PopupManagerTest, RemovePopupTakesItOffScreenListsAndDestroysIt) {
  Build();
  ShowAndSettle(A);
  ShowAndSettle(B);
  // Taken before the removal, as the popup can no longer be looked up by type afterwards.
  eng::Node* bNode = Popup(B)->node;
  pm->RemovePopup(B);
  EXPECT_EQ(Stack(), (Names{"SETTING"}));
  EXPECT_FALSE(pm->HasPopup(B));
  EXPECT_TRUE(bNode->IsDestroyed());
  Run(0.1f);
  pm->ShowPopup(B);
  EXPECT_EQ(Stack(), (Names{"SETTING"}));
}

TEST_F(PopupManagerTest, WaitingForAPopupEndsWhenItHasLeftTheStack) {
  Build();
  auto* w = engine->world.CreateRoot("caller")->AddComponent<Waiter>();
  eng::StartRoutine(w, w->Wait(A));
  Run(0.6f);
  EXPECT_EQ(Stack(), (Names{"SETTING"}));
  EXPECT_EQ(Inits("A"), 0);  // shown as it is, without the per-show set-up
  EXPECT_FALSE(w->done);
  pm->PopHidePopup();
  // A's exit takes 0.2 s, so the wait is still pending at 0.1 s and over at 0.4 s.
  Run(0.1f);
  EXPECT_FALSE(w->done);  // still leaving
  Run(0.3f);
  EXPECT_TRUE(w->done);
}

TEST_F(PopupManagerTest, CountryPartsTakeTheSelectedStagesColoursAndTheCoinButtonLocksWhileShown) {
  nlohmann::json parts = {
      {{"name", "cap"},
       {"components", {{{"type", "Image"}}, {{"type", "CountryColorObject"}, {"myColorKind", "CAP"}}}}},
      {{"name", "exit"},
       {"components", {{{"type", "Image"}}, {{"type", "CountryColorObject"}, {"myColorKind", "EXIT"}}}}},
      {{"name", "next"},
       {"components", {{{"type", "Image"}}, {{"type", "CountryColorObject"}, {"myColorKind", "NEXT"}}}}}};
  // The three coloured parts go into C's panel only. C has no exit animation, which lets the
  // unlocking be checked straight after the hide.
  Build(true, parts);
  const auto* countries = SdbManager::GetSdbOrNull<CountryData>();
  ASSERT_NE(countries, nullptr);
  ASSERT_GE(countries->countryData.size(), 3u);
  auto* menu = engine->world.CreateRoot("menu")->AddComponent<LevelMenu>();
  // These components are created bare, so the test sets the Instance pointers itself, before the
  // popup is shown.
  LevelMenu::Instance = menu;
  menu->stage = 3;
  auto* coins = engine->world.CreateRoot("coins")->AddComponent<CoinManager>();
  CoinManager::Instance = coins;
  Popup(C)->isLockCoinBtn = true;

  pm->ShowPopup(C);
  // Stages count from 1 and the country list from 0, so stage 3 uses entry 2. That is why at least
  // three entries are required above.
  const CountryClass& country = countries->countryData[2];
  auto colorOf = [&](const char* n) { return Popup(C)->node->FindDeep(n)->GetComponent<eng::Image>()->color; };
  // No frame has run since the request, so the colours and the coin button's lock must be applied
  // within ShowPopup itself.
  EXPECT_EQ(colorOf("cap"), country.MainColor());
  EXPECT_EQ(colorOf("exit"), country.CloseBtnColor());
  EXPECT_EQ(colorOf("next"), country.NextBtnColor());
  EXPECT_TRUE(coins->isBlockBtn);
  Run(0.6f);
  pm->PopHidePopup();
  EXPECT_FALSE(coins->isBlockBtn);
}

TEST_F(PopupManagerTest, LoadingOverlayComesInFrontOfEveryPopup) {
  Build();
  ASSERT_NE(pm->loadingPopup, nullptr);
  EXPECT_FALSE(pm->loadingPopup->node->ActiveSelf());
  ShowAndSettle(A);
  // Called after A is up, because showing a popup moves it to the end of the children. The overlay
  // has to move itself behind it in that order to be drawn in front.
  pm->SetLoading(true);
  EXPECT_TRUE(pm->loadingPopup->node->ActiveInHierarchy());
  EXPECT_EQ(pm->loadingPopup->node->GetSiblingIndex(), layerNode->ChildCount() - 1);
  pm->SetLoading(false);
  EXPECT_FALSE(pm->loadingPopup->node->ActiveSelf());
}

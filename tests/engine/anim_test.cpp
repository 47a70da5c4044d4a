/*
 * Checks how an Animator plays the states of its controller: the values its tracks write into the
 * node tree, the timing and order of events, changes of state, pausing, clocks and bad data. A Rig
 * builds a small tree from layout data; Play picks a state, and Advance or World::Update moves it
 * on, after which a test reads the node properties and the EventLog. Play by itself fires nothing,
 * so an event shows only after the next step. The expected numbers rest on Anim/Sample: Init lasts
 * 0.5 s with OnMiddle at 0.25 s, and Pulse loops every 0.2 s.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/layout.h"
#include "engine/tween/motion.h"
#include "engine/ui/ui.h"

using namespace eng;

namespace {

// Records the animation events that reach its node; a test may hook an action to one.
struct EventLog : Component {
  // In the order fired, repeats included, which is how loops and restarts are counted.
  std::vector<std::string> calls;
  // Keyed by event name; the action runs after its event is logged, so it finds that event already
  // in calls.
  std::map<std::string, std::function<void()>> then;
  EventLog() {
    for (const char* op : {"OnStart", "OnMiddle", "AnimEnd", "OnPulse"})
      RegisterOp(op, [this, name = std::string(op)] {
        calls.push_back(name);
        // The count check comes first because operator[] would insert an empty function, and
        // calling that throws.
        if (then.count(name)) then[name]();
      });
  }
};

// The tree that Anim/Sample animates.
struct Rig {
  // Owns the tree; the raw pointers below are good only as long as its nodes live.
  World world;
  Node* root = nullptr;
  Animator* anim = nullptr;
  EventLog* events = nullptr;
  // The default takes its states from a controller asset; a test can pass data with the states
  // written inline instead.
  explicit Rig(const nlohmann::json& animatorData = {{"type", "Animator"}, {"controller", "Anim/Sample"}}) {
    // Must come before BuildNode, which makes components from their type names.
    RegisterEngineAnimComponents();
    // Gauge below Panel gives a track path of two parts; Badge needs no component, since only its
    // active flag is read.
    nlohmann::json layout = {{"name", "Display"},
                             {"components", {animatorData}},
                             {"children",
                              {{{"name", "Label"}, {"components", {{{"type", "Image"}}}}},
                               {{"name", "Panel"},
                                {"components", {{{"type", "CanvasGroup"}}}},
                                {"children", {{{"name", "Gauge"}, {"components", {{{"type", "Image"}}}}}}}},
                               {{"name", "Badge"}}}}};
    root = world.AddRoot(BuildNode(layout));
    anim = root->GetComponent<Animator>();
    events = root->AddComponent<EventLog>();
  }
  // The path is relative to root, as in "Panel/Gauge"; one that matches no node gives nullptr,
  // which callers here do not check.
  Node* N(const char* path) { return root->Find(path); }
};

}  // namespace

// No Play is called: the default state already runs once the layout is built.
TEST(Animator, LoadsTheControllerFromLayoutDataAndStartsTheDefaultState) {
  Rig r;
  ASSERT_NE(r.anim, nullptr);
  ASSERT_NE(r.anim->Controller(), nullptr);
  EXPECT_TRUE(r.anim->HasState("Init"));
  EXPECT_EQ(r.anim->CurrentState(), "Idle");
  EXPECT_TRUE(r.anim->IsPlaying("Idle"));
}

// The steps add up, so the rows stand at 0.125, 0.25 and 0.325 s and past the end of Init's 0.5 s.
// At 0.325 s the scale is 0.325 / 0.5 = 0.65, and the smooth panel alpha is 3 x 0.65^2 - 2 x
// 0.65^3 = 0.718.
TEST(Animator, TracksGiveTheirValuesAtTimes) {
  Rig r;
  r.anim->Play("Init");
  struct Case {
    float step;  // advance by this, then check
    float scale, labelAlpha, labelX, panelAlpha, fill;
    bool badge;
  };
  // Step keys hold until the next key; smooth eases in and out (0.25 of the way gives 0.15625).
  const Case cases[] = {
      {0.125f, 0.25f, 0.5f, 0, 0.15625f, 0.25f, false},
      {0.125f, 0.5f, 1, 10, 0.5f, 0.5f, false},
      {0.075f, 0.65f, 1, 10, 0.718f, 0.65f, true},
      {5.0f, 1, 1, 10, 1, 1, true},  // past the end: the last keys
  };
  for (const Case& c : cases) {
    r.anim->Advance(c.step);
    SCOPED_TRACE(r.anim->NormalizedTime());
    EXPECT_NEAR(r.root->rect.localScale.x, c.scale, 1e-4);
    EXPECT_NEAR(r.root->rect.localScale.y, c.scale, 1e-4);
    EXPECT_NEAR(r.N("Label")->GetComponent<Image>()->color.a, c.labelAlpha, 1e-4);
    EXPECT_FLOAT_EQ(r.N("Label")->rect.anchoredPosition.x, c.labelX);
    // Looser than the other checks because 0.718 is rounded from 0.71825.
    EXPECT_NEAR(r.N("Panel")->GetComponent<CanvasGroup>()->alpha, c.panelAlpha, 1e-3);
    EXPECT_NEAR(r.N("Panel/Gauge")->GetComponent<Image>()->fillAmount, c.fill, 1e-4);
    EXPECT_EQ(r.N("Badge")->ActiveSelf(), c.badge);
  }
  // A state that ends with no next state stays the current one, with its normalized time held at
  // 1; only IsPlaying turns false.
  EXPECT_FALSE(r.anim->IsPlaying("Init"));
  EXPECT_EQ(r.anim->CurrentState(), "Init");
  EXPECT_FLOAT_EQ(r.anim->NormalizedTime(), 1);
  // Once ended the state leaves the properties to the code.
  r.root->rect.localScale = {3, 3, 1};
  // An animator that still wrote its last keys would put the scale back to 1 here.
  r.anim->Advance(0.1f);
  EXPECT_FLOAT_EQ(r.root->rect.localScale.x, 3);
}

TEST(Animator, ColourAndSizeTracksAndTheNextState) {
  Rig r;
  r.anim->Play("Pop");
  r.anim->Advance(0.15f);
  Color c = r.N("Label")->GetComponent<Image>()->color;
  EXPECT_NEAR(c.r, 0.5f, 1e-4);
  EXPECT_NEAR(c.b, 0.5f, 1e-4);
  EXPECT_NEAR(c.a, 0.75f, 1e-4);
  EXPECT_NEAR(r.root->rect.sizeDelta.x, 150, 1e-3);
  EXPECT_NEAR(r.root->rect.sizeDelta.y, 75, 1e-3);
  // The total is now 0.35 s, past the end of Pop, and Idle takes over without a Play.
  r.anim->Advance(0.2f);
  EXPECT_EQ(r.anim->CurrentState(), "Idle");
  EXPECT_TRUE(r.anim->IsPlaying("Idle"));
}

TEST(Animator, EventsFireOnceEachInOrderAlsoWhenOneFrameJumpsOverThem) {
  Rig r;
  r.anim->Play("Init");
  // One step covers all 0.5 s of Init, so the three events are due together and must still come
  // out in time order.
  r.anim->Advance(3.0f);
  EXPECT_EQ(r.events->calls, (std::vector<std::string>{"OnStart", "OnMiddle", "AnimEnd"}));
  r.anim->Advance(3.0f);
  EXPECT_EQ(r.events->calls.size(), 3u);
}

TEST(Animator, EventAtTimeZeroFiresOnTheFirstUpdateAfterPlay) {
  Rig r;
  r.anim->Play("Init");
  EXPECT_TRUE(r.events->calls.empty());  // not inside Play
  // A step of no length is enough to deliver an event due at time 0.
  r.anim->Advance(0);
  EXPECT_EQ(r.events->calls, std::vector<std::string>{"OnStart"});
  // At 0.2 s the event at 0 must not come again and the one at 0.25 is not yet due.
  r.anim->Advance(0.2f);
  EXPECT_EQ(r.events->calls, std::vector<std::string>{"OnStart"});
  r.anim->Advance(0.05f);  // exactly on 0.25
  EXPECT_EQ(r.events->calls, (std::vector<std::string>{"OnStart", "OnMiddle"}));
}

// The event falls at 0.1, 0.3 and 0.5 s, so by 0.6 s it has fired three times, two of them within
// the last step.
TEST(Animator, LoopingStateFiresOnEveryLoopIncludingSeveralInOneFrame) {
  Rig r;
  r.anim->Play("Pulse");  // 0.2 s loop, event at 0.1
  r.anim->Advance(0.05f);
  EXPECT_EQ(r.events->calls.size(), 0u);
  r.anim->Advance(0.1f);  // 0.15
  EXPECT_EQ(r.events->calls.size(), 1u);
  r.anim->Advance(0.45f);  // 0.6: passes 0.3 and 0.5
  EXPECT_EQ(r.events->calls.size(), 3u);
  EXPECT_TRUE(r.anim->IsPlaying("Pulse"));
  // Normalized time keeps counting whole loops instead of wrapping: 0.6 / 0.2 = 3.
  EXPECT_NEAR(r.anim->NormalizedTime(), 3.0f, 1e-4);
  EXPECT_NEAR(r.root->rect.rotation, 0, 1e-2);
}

TEST(Animator, PlayingAgainRestartsTheStateAndItsEvents) {
  Rig r;
  r.anim->Play("Init");
  r.anim->Advance(0.3f);
  EXPECT_EQ(r.events->calls, (std::vector<std::string>{"OnStart", "OnMiddle"}));
  // Init is still running at 0.3 s; playing it again goes back to 0 and makes its first two events
  // due once more.
  r.anim->Play("Init");
  EXPECT_FLOAT_EQ(r.anim->NormalizedTime(), 0);
  r.anim->Advance(0.3f);
  EXPECT_EQ(r.events->calls, (std::vector<std::string>{"OnStart", "OnMiddle", "OnStart", "OnMiddle"}));
  // Part-way in: the earlier events are skipped.
  r.anim->Play("Init", 0, 0.6f);
  // A start at 0.6 of 0.5 s is 0.3 s, past OnMiddle at 0.25, so only AnimEnd is left: four earlier
  // calls and one more make five.
  r.anim->Advance(1);
  EXPECT_EQ(r.events->calls.back(), "AnimEnd");
  EXPECT_EQ(r.events->calls.size(), 5u);
}

TEST(Animator, AnEventThatPlaysAnotherStateEndsTheOldOneAtOnce) {
  Rig r;
  // The action changes the state while Advance is still delivering Init's events; AnimEnd, due
  // within the same 1 s step, must then be dropped.
  r.events->then["OnMiddle"] = [&] { r.anim->Play("Pulse"); };
  r.anim->Play("Init");
  r.anim->Advance(1.0f);
  EXPECT_EQ(r.events->calls, (std::vector<std::string>{"OnStart", "OnMiddle"}));
  EXPECT_EQ(r.anim->CurrentState(), "Pulse");
  r.anim->Advance(0.15f);
  EXPECT_EQ(r.events->calls.back(), "OnPulse");
}

TEST(Animator, UnknownStateIsLoggedAndChangesNothing) {
  Rig r;
  r.anim->Play("Pulse");
  r.anim->Advance(0.05f);
  LogCapture cap;
  // A failed Play neither stops nor rewinds the running state: Pulse stays at 0.05 / 0.2 = 0.25.
  r.anim->Play("NoSuchState");
  EXPECT_TRUE(cap.Contains("NoSuchState"));
  EXPECT_EQ(r.anim->CurrentState(), "Pulse");
  EXPECT_NEAR(r.anim->NormalizedTime(), 0.25f, 1e-4);
}

TEST(Animator, MissingTrackPathIsLoggedOnce) {
  nlohmann::json data = {{"type", "Animator"},
                         {"states",
                          {{"Go",
                            {{"length", 1},
                             {"tracks",
                              {{{"path", "Nope"}, {"property", "scale"}, {"keys", {{0, 1}, {1, 2}}}},
                               {{"path", ""}, {"property", "rot"}, {"keys", {{0, 0}, {1, 90}}}}}}}}}}};
  Rig r(data);
  // Opened before Play, so it catches the line whether the path is looked up there or in a later
  // step.
  LogCapture cap;
  r.anim->Play("Go");
  r.anim->Advance(0.25f);
  // A second step would add a second line if the failed lookup were reported on each frame. Both
  // steps make 0.5 of the 1 s state, hence half of 90 degrees below.
  r.anim->Advance(0.25f);
  int lines = 0;
  for (auto& l : cap.lines) lines += l.find("Nope") != std::string::npos;
  EXPECT_EQ(lines, 1);
  EXPECT_NEAR(r.root->rect.rotation, 45, 1e-3);  // the other track still plays
}

// Each bad part is dropped alone and the rest is kept. In A the unknown property and the pos track
// with single numbers go, leaving rot; the event whose fn is a number goes too. B is no object,
// and a default that names no state ends up empty.
TEST(Animator, BadClipDataIsLoggedAndLeftOut) {
  LogCapture cap;
  auto c = AnimController::FromJson(nlohmann::json::parse(R"({"states": {
        "A": {"length": 1, "tracks": [
          {"path": "", "property": "wobble", "keys": [[0, 1]]},
          {"path": "", "property": "pos", "keys": [[0, 1]]},
          {"path": "", "property": "rot", "keys": [[0, 0], [1, 10]]}],
          "events": [{"time": 2, "fn": "Late"}, {"fn": 3}]},
        "B": 5}, "default": "Missing"})"),
                                    "test");
  ASSERT_NE(c->Find("A"), nullptr);
  EXPECT_EQ(c->Find("A")->tracks.size(), 1u);
  ASSERT_EQ(c->Find("A")->events.size(), 1u);
  EXPECT_FLOAT_EQ(c->Find("A")->events[0].time, 1);  // clamped to the end
  EXPECT_EQ(c->Find("B"), nullptr);
  EXPECT_TRUE(c->defaultState.empty());
  EXPECT_TRUE(cap.Contains("wobble"));
  EXPECT_TRUE(cap.Contains("Missing"));
  LogCapture cap2;
  EXPECT_EQ(AnimController::Load("Anim/DoesNotExist"), nullptr);
  EXPECT_TRUE(cap2.Contains("Anim/DoesNotExist"));
}

TEST(Animator, NothingRunsWhileInactiveOrAfterDestruction) {
  Rig r;
  r.anim->Play("Init");
  r.root->SetActive(false);
  // The time passed while inactive must not be made up later: after waking, 0.3 s reaches OnMiddle
  // but not AnimEnd.
  r.world.Update(1.0f);
  r.anim->Advance(1.0f);  // direct calls obey the same rule
  EXPECT_TRUE(r.events->calls.empty());
  r.root->SetActive(true);
  r.world.Update(0.3f);  // resumes where it paused
  EXPECT_EQ(r.events->calls, (std::vector<std::string>{"OnStart", "OnMiddle"}));
  // Destroying switches the node off, so the next update adds no event.
  Node::Destroy(r.root);
  r.world.Update(1.0f);
  EXPECT_EQ(r.events->calls.size(), 2u);
}

TEST(Animator, AnEventThatHidesTheNodeHoldsTheRestUntilItIsBack) {
  Rig r;
  // The node goes inactive in the middle of a step that also covers OnMiddle and AnimEnd. Unlike
  // after a change of state, these are kept and arrive once the node is active again, without a
  // second OnStart.
  r.events->then["OnStart"] = [&] { r.root->SetActive(false); };
  r.anim->Play("Init");
  r.anim->Advance(1.0f);
  EXPECT_EQ(r.events->calls, std::vector<std::string>{"OnStart"});
  r.events->then.clear();
  r.root->SetActive(true);
  r.anim->Advance(1.0f);
  EXPECT_EQ(r.events->calls, (std::vector<std::string>{"OnStart", "OnMiddle", "AnimEnd"}));
}

TEST(Animator, SpeedsScaleTheClock) {
  Rig r;
  r.anim->Play("Init");
  r.anim->speed = 2;
  // 0.125 s at speed 2 is 0.25 s of Init, half of its length; at speed 0 it then stands still.
  r.anim->Advance(0.125f);
  EXPECT_NEAR(r.anim->NormalizedTime(), 0.5f, 1e-5);
  r.anim->speed = 0;
  r.anim->Advance(1);
  EXPECT_NEAR(r.anim->NormalizedTime(), 0.5f, 1e-5);
}

TEST(Animator, UnscaledAnimatorsMoveWhileGameTimeIsStopped) {
  Rig r;
  Engine engine(nullptr, nullptr);
  engine.clock.timeScale = 0;
  engine.clock.BeginFrame(0.1f);
  r.anim->Play("Init");
  r.world.Update(engine.clock.deltaTime);
  EXPECT_FLOAT_EQ(r.anim->NormalizedTime(), 0);
  r.anim->unscaledTime = true;
  // The argument is the same stopped delta as before, so the progress of 0.1 / 0.5 = 0.2 has to
  // come from the engine clock's unscaled time.
  r.world.Update(engine.clock.deltaTime);
  EXPECT_NEAR(r.anim->NormalizedTime(), 0.2f, 1e-5);
}

TEST(AnimReducedMotion, ACalmVariantPlaysUnderTheStatesNameWithItsEvents) {
  World world;
  RegisterEngineAnimComponents();
  nlohmann::json layout = {{"name", "Display"},
                           {"components", {{{"type", "Animator"}, {"controller", "Anim/CurrentText"}}}},
                           {"children", {{{"name", "body"}}}}};
  Node* root = world.AddRoot(BuildNode(layout));
  auto* anim = root->GetComponent<Animator>();
  auto* events = root->AddComponent<EventLog>();
  Node* body = root->Find("body");
  for (bool reduced : {true, false}) {
    // Set before Play, so that the state starts under this setting.
    SetReducedMotion(reduced);
    events->calls.clear();
    anim->Play("Shake");
    EXPECT_TRUE(anim->IsPlaying("Shake"));
    EXPECT_EQ(anim->CurrentState(), "Shake");
    float most = 0;
    // 40 frames of 1/60 s are about 0.67 s, enough for either variant to reach AnimEnd once.
    for (int i = 0; i < 40; ++i) {
      anim->Advance(1.0f / 60.0f);
      most = std::max(most, std::abs(body->rect.anchoredPosition.x));
    }
    EXPECT_EQ(events->calls, std::vector<std::string>{"AnimEnd"}) << reduced;
    if (reduced) EXPECT_FLOAT_EQ(most, 0);
    else EXPECT_GT(most, 10);
  }
  // The setting is shared by the whole process, so it is left off for later tests.
  SetReducedMotion(false);
}

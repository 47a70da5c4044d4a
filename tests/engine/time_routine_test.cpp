/*
 * Drives coroutines by hand, one simulated frame at a time, and checks when each kind of wait lets
 * them go on. A routine runs inside Start up to its first unmet wait and after that is resumed
 * from Tick. The steps list records the order in which the bodies ran, and handles show whether a
 * routine has ended. Other tests cover how routines end early: by Stop, by an exception, or
 * through an owner that is dead or inactive.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/time/routine.h"
#include "engine/tween/tween.h"

namespace {

// Lets a test switch callbacks off without destroying the object, so inactive and dead owners can
// be tested apart.
struct Owner : eng::Object {
  bool active = true;
  bool IsAliveForCallbacks() const override { return active; }
};

// Sets a flag when the routine frame that holds it is destroyed.
struct Guard {
  bool* destroyed;
  ~Guard() { *destroyed = true; }
};

struct Routines : ::testing::Test {
  eng::RoutineRunner runner;
  eng::TweenManager tweens;
  Owner owner;
  std::vector<std::string> steps;
  void Frame(float dt = 0.1f, float unscaled = -1) {
    // A negative value means that real time passes at the same rate as game time; Frame(0, 0.1f)
    // is a paused game.
    if (unscaled < 0) unscaled = dt;
    // Tweens tick before routines, so a routine waiting for a tween sees its end in the same
    // frame.
    tweens.Tick(dt, unscaled);
    runner.Tick(dt, unscaled);
  }
};

TEST_F(Routines, StartRunsToFirstWaitThenTimeWaitsResumeOncePerFrame) {
  // A coroutine lambda reaches its captures through the lambda object, so r has to outlive every
  // resume of the routine made from it.
  auto r = [&]() -> eng::Routine {
    steps.push_back("a");
    co_await eng::WaitSeconds(0.25f);
    steps.push_back("b");
    co_await eng::WaitSecondsRealtime(0.2f);
    steps.push_back("c");
    co_await eng::WaitFrames(2);
    steps.push_back("d");
    co_await eng::NextFrame();
    steps.push_back("e");
  };
  auto h = runner.Start(&owner, r());
  EXPECT_EQ(steps, (std::vector<std::string>{"a"}));
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_EQ(steps.size(), 1u);
  Frame(0.1f);  // 0.3 >= 0.25
  EXPECT_EQ(steps.back(), "b");
  Frame(0, 0.1f);  // paused game time: realtime still runs
  Frame(0, 0.1f);
  EXPECT_EQ(steps.back(), "c");
  // WaitFrames counts ticks and not time, so frames with a zero dt are enough: the first leaves
  // one to go, the second resumes.
  Frame(0);
  EXPECT_EQ(steps.back(), "c");
  Frame(0);
  EXPECT_EQ(steps.back(), "d");
  EXPECT_FALSE(h.IsDone());
  Frame(0);
  EXPECT_EQ(steps.back(), "e");
  EXPECT_TRUE(h.IsDone());
  EXPECT_EQ(runner.RunningCount(), 0u);
}

TEST_F(Routines, ScaledWaitStallsWhilePaused) {
  bool done = false;
  auto r = [&]() -> eng::Routine {
    co_await eng::WaitSeconds(0.1f);
    done = true;
  };
  runner.Start(&owner, r());
  // One second of real time passes here, ten times the wait, but no game time.
  for (int i = 0; i < 10; ++i) Frame(0, 0.1f);
  EXPECT_FALSE(done);
  Frame(0.1f);
  EXPECT_TRUE(done);
}

TEST_F(Routines, ConditionsAreCheckedAtOnceThenEveryFrame) {
  bool flag = false;
  int checks = 0;
  auto r = [&]() -> eng::Routine {
    co_await eng::WaitUntil([] { return true; });  // already true: no frame lost
    steps.push_back("until-now");
    co_await eng::WaitUntil([&] {
      ++checks;
      return flag;
    });
    steps.push_back("until");
    co_await eng::WaitWhile([&] { return flag; });
    steps.push_back("while");
  };
  runner.Start(&owner, r());
  EXPECT_EQ(steps, (std::vector<std::string>{"until-now"}));
  Frame();
  Frame();
  EXPECT_EQ(checks, 3);  // once at the await, once a frame
  flag = true;
  Frame();
  EXPECT_EQ(steps.back(), "until");
  Frame();
  EXPECT_EQ(steps.back(), "until");
  flag = false;
  Frame();
  EXPECT_EQ(steps.back(), "while");
}

TEST_F(Routines, WaitsForAnotherRoutineToEndOrBeStopped) {
  // The parameter s is copied into the coroutine frame, so it stays valid after the call to worker
  // returns.
  auto worker = [&](float s) -> eng::Routine { co_await eng::WaitSeconds(s); };
  auto a = runner.Start(&owner, worker(0.2f));
  auto b = runner.Start(&owner, worker(10));
  auto waiter = [&]() -> eng::Routine {
    co_await a;
    steps.push_back("a ended");
    co_await b;
    steps.push_back("b ended");
  };
  runner.Start(&owner, waiter());
  Frame();
  EXPECT_TRUE(steps.empty());
  Frame();
  // The 0.2 s worker is due after two frames. The third gives the waiter time to notice, whichever
  // of the two is ticked first.
  Frame();
  EXPECT_EQ(steps, (std::vector<std::string>{"a ended"}));
  b.Stop();
  // Stop ends the routine at once, but the one waiting for it goes on only in the next Tick.
  EXPECT_TRUE(b.IsDone());
  Frame();
  EXPECT_EQ(steps.back(), "b ended");
}

TEST_F(Routines, NestedRoutineRunsInlineAndStopsWithItsParent) {
  bool childFrameGone = false;
  auto child = [&]() -> eng::Routine {
    Guard g{&childFrameGone};
    steps.push_back("child start");
    co_await eng::WaitSeconds(0.15f);
    steps.push_back("child end");
  };
  auto parent = [&]() -> eng::Routine {
    steps.push_back("parent");
    co_await child();
    steps.push_back("after child");
    co_await child();
    steps.push_back("never");
  };
  auto h = runner.Start(&owner, parent());
  EXPECT_EQ(steps, (std::vector<std::string>{"parent", "child start"}));
  Frame();
  Frame();
  // The 0.15 s wait is over in the second frame. The parent then goes on in that same Tick and
  // runs the second child up to its wait.
  EXPECT_EQ(steps, (std::vector<std::string>{"parent", "child start", "child end", "after child", "child start"}));
  // The first child already set the flag when its frame ended, so it is cleared to watch the
  // second child alone.
  childFrameGone = false;
  h.Stop();
  EXPECT_TRUE(childFrameGone);
  EXPECT_TRUE(h.IsDone());
  Frame();
  Frame();
  EXPECT_EQ(steps.back(), "child start");
}

TEST_F(Routines, PendingHandsOverItsValue) {
  eng::Pending<std::string> reply;
  eng::Pending<void> hidden;
  auto r = [&]() -> eng::Routine {
    std::string body = co_await reply;
    steps.push_back(body);
    co_await hidden;
    steps.push_back("hidden");
  };
  runner.Start(&owner, r());
  Frame();
  EXPECT_TRUE(steps.empty());
  reply.Resolve("ok");
  reply.Resolve("late");       // first wins
  EXPECT_TRUE(steps.empty());  // resumes from Tick, never from inside Resolve
  Frame();
  EXPECT_EQ(steps, (std::vector<std::string>{"ok"}));
  hidden.Resolve();
  Frame();
  EXPECT_EQ(steps.back(), "hidden");

  // Already resolved: no wait at all.
  auto again = [&]() -> eng::Routine { steps.push_back(co_await reply); };
  runner.Start(&owner, again());
  EXPECT_EQ(steps.back(), "ok");
}

TEST_F(Routines, WaitsForTweenToCompleteOrBeKilled) {
  float x = 0;
  auto get = [&] { return x; };
  auto set = [&](const float& v) { x = v; };
  auto r = [&]() -> eng::Routine {
    co_await tweens.To<float>(&owner, &x, get, set, 1.0f, 0.3f);
    steps.push_back("moved");
    // Ten seconds is far beyond the frames run here, so only Kill can end this wait.
    co_await tweens.To<float>(&owner, &x, get, set, 5.0f, 10);
    steps.push_back("killed");
  };
  runner.Start(&owner, r());
  Frame();
  Frame();
  EXPECT_TRUE(steps.empty());
  Frame();  // tweens tick first, so the routine goes on in the frame the tween completes
  EXPECT_EQ(steps, (std::vector<std::string>{"moved"}));
  EXPECT_FLOAT_EQ(x, 1.0f);
  Frame();
  EXPECT_EQ(tweens.Kill(&x), 1);
  Frame();
  EXPECT_EQ(steps.back(), "killed");
}

TEST_F(Routines, DeadOrInactiveOwnerDestroysTheRoutineWithoutResuming) {
  bool frameGone = false;
  auto r = [&]() -> eng::Routine {
    Guard g{&frameGone};
    co_await eng::NextFrame();
    steps.push_back("resumed");
  };
  {
    // The optional lets the test destroy the owner at a chosen moment while the runner still
    // refers to it.
    std::optional<Owner> o(std::in_place);
    auto h = runner.Start(&*o, r());
    o.reset();
    // The owner's death alone touches nothing; the next Tick finds it and destroys the coroutine
    // frame, which runs the Guard.
    EXPECT_FALSE(frameGone);
    Frame();
    EXPECT_TRUE(frameGone);
    EXPECT_TRUE(h.IsDone());
  }
  frameGone = false;
  auto h = runner.Start(&owner, r());
  owner.active = false;
  Frame();
  EXPECT_TRUE(frameGone);
  EXPECT_TRUE(h.IsDone());
  EXPECT_TRUE(steps.empty());

  eng::LogCapture cap;
  EXPECT_TRUE(runner.Start(&owner, r()).IsDone());  // inactive: not started
  EXPECT_TRUE(cap.Contains("inactive"));
  EXPECT_TRUE(steps.empty());
}

TEST_F(Routines, StopAllStopsOnlyThatOwner) {
  Owner other;
  auto r = [&]() -> eng::Routine { co_await eng::WaitSeconds(1); };
  auto a = runner.Start(&owner, r());
  auto b = runner.Start(&owner, r());
  auto c = runner.Start(&other, r());
  EXPECT_EQ(runner.StopAll(&owner), 2);
  EXPECT_TRUE(a.IsDone() && b.IsDone());
  EXPECT_FALSE(c.IsDone());
}

TEST_F(Routines, ExceptionEndsOnlyThatRoutineAndNestedOnesReachTheParent) {
  auto bad = [&]() -> eng::Routine {
    co_await eng::NextFrame();
    throw std::runtime_error("broken step");
  };
  auto catching = [&]() -> eng::Routine {
    try {
      // An exception in a nested routine is rethrown at the parent's co_await, so an ordinary try
      // block catches it. Without a parent it ends in the log, as for h below.
      co_await bad();
    } catch (const std::runtime_error& e) {
      steps.push_back(std::string("caught ") + e.what());
    }
  };
  auto fine = [&]() -> eng::Routine {
    co_await eng::WaitFrames(2);
    steps.push_back("fine");
  };
  eng::LogCapture cap;
  auto h = runner.Start(&owner, bad());
  runner.Start(&owner, catching());
  runner.Start(&owner, fine());
  Frame();
  EXPECT_TRUE(h.IsDone());
  EXPECT_TRUE(cap.Contains("broken step"));
  // The third routine is still waiting for its second frame, which shows that the failure beside
  // it did not disturb it.
  EXPECT_EQ(steps, (std::vector<std::string>{"caught broken step"}));
  Frame();
  EXPECT_EQ(steps.back(), "fine");
}

TEST_F(Routines, StopFromInsideRunsToNextWaitAndStartedRoutinesRunOncePerFrame) {
  // Declared first because the routine captures it by reference. The body reads it only after its
  // first wait, when Start has returned and the handle is assigned.
  eng::RoutineHandle self;
  bool frameGone = false;
  int innerResumes = 0;
  auto inner = [&]() -> eng::Routine {
    for (;;) {
      ++innerResumes;
      co_await eng::NextFrame();
    }
  };
  auto r = [&]() -> eng::Routine {
    Guard g{&frameGone};
    co_await eng::NextFrame();
    runner.Start(&owner, inner());  // started during Tick: runs now, not again this frame
    // A running coroutine cannot be destroyed under itself, so Stop only takes effect at the next
    // wait: "after stop" is still recorded, and the frame is gone by the end of this Tick.
    runner.Stop(self);
    steps.push_back("after stop");
    co_await eng::NextFrame();
    steps.push_back("never");
  };
  self = runner.Start(&owner, r());
  Frame();
  EXPECT_EQ(steps, (std::vector<std::string>{"after stop"}));
  EXPECT_TRUE(frameGone);
  EXPECT_EQ(innerResumes, 1);
  Frame();
  EXPECT_EQ(innerResumes, 2);
}

}  // namespace

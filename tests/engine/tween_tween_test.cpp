/*
 * Drives a tween manager by hand and checks the values it writes, the callbacks it fires and what
 * its handles report. A tween reads its start value when it begins, moves through an ease on each
 * Tick and lands exactly on its end. It can be found by handle or by target address, and it stays
 * silent once its owner is dead. Sequences place tweens on a common timeline and then drive them
 * in place of the manager.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/tween/tween.h"

namespace {

using eng::Ease;
using eng::LoopType;
using eng::TweenHandle;
using eng::Vec3;

struct Owner : eng::Object {};

// Members are destroyed in reverse order, so the owner goes before the manager, which may still
// hold tweens for it.
struct Tweens : ::testing::Test {
  eng::TweenManager tm;
  Owner owner;
  float x = 0;
  int sets = 0;
  int completes = 0;

  // Tweens x from its current value and counts each write. The address of x is the target that
  // Kill, Complete and IsTweening look for, whichever owner is passed.
  TweenHandle MoveX(float to, float duration, const eng::Object* who = nullptr) {
    return tm.To<float>(
        who ? who : &owner, &x, [this] { return x; },
        [this](const float& v) {
          x = v;
          ++sets;
        },
        to, duration);
  }
  void Run(float seconds, float step = 0.1f) {
    // The margin keeps a sum that falls a hair short through rounding from adding a tick:
    // Run(0.3f) makes three ticks of 0.1 s, not four.
    for (float t = 0; t < seconds - 1e-4f; t += step) tm.Tick(step, step);
  }
};

TEST_F(Tweens, DefaultEaseEndsExactlyAndCompletesOnce) {
  x = 2;
  MoveX(4, 1).OnComplete([&] { ++completes; });
  tm.Tick(0.5f, 0.5f);
  EXPECT_NEAR(x, 2 + 2 * 0.75f, 1e-5);  // OutQuad at the middle
  Run(1);
  EXPECT_EQ(x, 4.0f);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(tm.IsTweening(&x));
  EXPECT_EQ(tm.ActiveCount(), 0u);
}

TEST_F(Tweens, StartValueIsReadWhenTheDelayIsOver) {
  auto h = MoveX(10, 1).SetDelay(0.5f).SetEase(Ease::Linear);
  Run(0.3f);
  EXPECT_EQ(sets, 0);
  x = 6;  // someone moves it during the delay
  Run(0.2f);
  Run(0.5f);
  // The delay ended at 0.5 s with x at 6, so half a second into the move it is 6 + (10 - 6) * 0.5
  // = 8. A start value read at creation would give 5.
  EXPECT_NEAR(x, 8, 1e-4);
  EXPECT_TRUE(h.IsActive());
  Run(0.5f);
  EXPECT_EQ(x, 10.0f);
  EXPECT_FALSE(h.IsActive());
}

TEST_F(Tweens, LoopsRestartAndYoyo) {
  struct Case {
    int loops;
    LoopType type;
    float at;  // seconds in, 1 s a loop, Linear 0 -> 1
    float expected;
  };
  // With Yoyo every second loop runs backwards. At 1.3 s the second loop is 0.3 in, so the value
  // is 1 - 0.3 = 0.7; at 11.2 s the twelfth loop gives 1 - 0.2 = 0.8.
  const Case cases[] = {
      {3, LoopType::Restart, 1.3f, 0.3f}, {3, LoopType::Restart, 5.0f, 1.0f}, {2, LoopType::Yoyo, 0.4f, 0.4f},
      {2, LoopType::Yoyo, 1.3f, 0.7f},  // on the way back
      {2, LoopType::Yoyo, 5.0f, 0.0f},  // an even count ends at the start
      {3, LoopType::Yoyo, 5.0f, 1.0f},    {-1, LoopType::Yoyo, 10.5f, 0.5f},  {-1, LoopType::Yoyo, 11.2f, 0.8f},
  };
  for (const auto& c : cases) {
    eng::TweenManager m;
    float v = 0;
    m.FromTo<float>(
         &owner, &v, [&](const float& n) { v = n; }, 0.0f, 1.0f, 1)
        .SetEase(Ease::Linear)
        .SetLoops(c.loops, c.type);
    for (float t = 0; t < c.at - 1e-4f; t += 0.1f) m.Tick(0.1f, 0.1f);
    EXPECT_NEAR(v, c.expected, 1e-4) << c.loops << " loops at " << c.at;
  }
}

TEST_F(Tweens, CompleteAppliesTheFinalLoopEnd) {
  x = 0;
  auto yoyo = MoveX(1, 1).SetLoops(2, LoopType::Yoyo).OnComplete([&] { ++completes; });
  tm.Tick(0.3f, 0.3f);
  yoyo.Complete();
  // Two yoyo loops finish where they began, so Complete jumps to 0 and not to the tween's target
  // of 1.
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(completes, 1);
  // The handle is finished by now, so neither call may fire OnComplete again.
  yoyo.Complete();
  yoyo.Kill(true);
  EXPECT_EQ(completes, 1);

  // Completing before the start reads the start value first.
  x = 3;
  // Relative makes 2 an offset: the start is read as 3 when Complete is called, and the end
  // becomes 3 + 2 = 5.
  MoveX(2, 1).SetRelative().SetDelay(5);
  EXPECT_EQ(tm.Complete(&x), 1);
  EXPECT_EQ(x, 5.0f);

  // Without end there is no end to jump to; Kill still stops it.
  auto forever = MoveX(100, 1).SetLoops(-1);
  tm.Tick(0.1f, 0.1f);
  EXPECT_EQ(tm.Complete(&x), 0);
  EXPECT_TRUE(forever.IsActive());
  forever.Kill();
  EXPECT_FALSE(forever.IsActive());
}

TEST_F(Tweens, KillByTargetFiresNothingUnlessCompleting) {
  float y = 0;
  MoveX(1, 1).OnComplete([&] { ++completes; });
  MoveX(1, 2).OnComplete([&] { ++completes; });
  tm.To<float>(
      &owner, &y, [&] { return y; }, [&](const float& v) { y = v; }, 1.0f, 1);
  tm.Tick(0.5f, 0.5f);
  EXPECT_TRUE(tm.IsTweening(&x));
  float xBefore = x;
  // The count covers both tweens on x, while the one on y has the same owner but another target
  // and runs on.
  EXPECT_EQ(tm.Kill(&x), 2);
  EXPECT_FALSE(tm.IsTweening(&x));
  EXPECT_TRUE(tm.IsTweening(&y));
  tm.Tick(1, 1);
  EXPECT_EQ(x, xBefore);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(y, 1.0f);

  MoveX(7, 1).OnComplete([&] { ++completes; });
  EXPECT_EQ(tm.Kill(&x, true), 1);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(tm.Kill(nullptr), 0);
}

TEST_F(Tweens, NothingFiresIntoADeadOwner) {
  int updates = 0;
  std::optional<Owner> o(std::in_place);
  auto h = MoveX(1, 1, &*o).OnComplete([&] { ++completes; }).OnUpdate([&] { ++updates; });
  tm.Tick(0.5f, 0.5f);
  int setsBefore = sets;
  o.reset();
  // False right after the owner's death, before a Tick has cleaned anything up.
  EXPECT_FALSE(tm.IsTweening(&x));
  tm.Tick(1, 1);
  // Completing through the handle must not write the value or fire a callback either.
  h.Complete();
  EXPECT_EQ(sets, setsBefore);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(h.IsActive());
}

TEST_F(Tweens, CallbacksMayMakeAndKillTweensSafely) {
  float y = 0;
  // Both handles are declared ahead because the callback captures them by reference, and yTween is
  // assigned only after the callback has been created.
  TweenHandle later, yTween;
  MoveX(1, 0.1f).OnComplete([&] {
    ++completes;
    yTween.Kill();
    later = MoveX(5, 0);  // made inside Tick: starts at the next Tick
    tm.Kill(&x, true);    // completes `later` at once, and not this one again
  });
  // Placed after the first: killed by its callback before its turn in the same Tick.
  yTween = tm.To<float>(
      &owner, &y, [&] { return y; }, [&](const float& v) { y = v; }, 1.0f, 1);
  // This single Tick finishes the first tween, whose callback kills yTween and completes later, so
  // x ends at 5 and y is not written.
  tm.Tick(0.1f, 0.1f);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(x, 5.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_FALSE(later.IsActive());
  tm.Tick(0.1f, 0.1f);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(tm.ActiveCount(), 0u);
}

TEST_F(Tweens, ZeroDurationAppliesAtFirstTickEvenWhilePaused) {
  x = 1;
  auto h = MoveX(9, 0).OnComplete([&] { ++completes; });
  // Even with zero duration nothing is written at creation, which leaves room to chain settings
  // and callbacks first.
  EXPECT_EQ(x, 1.0f);
  tm.Tick(0, 0);
  EXPECT_EQ(x, 9.0f);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(h.IsActive());
}

TEST_F(Tweens, UnscaledRunsWhileGameTimeIsPaused) {
  MoveX(1, 1).SetEase(Ease::Linear).SetUpdateUnscaled();
  float z = 0;
  tm.FromTo<float>(
        &owner, &z, [&](const float& v) { z = v; }, 0.0f, 1.0f, 1)
      .SetEase(Ease::Linear);
  // Half a second of real time with no game time: the unscaled tween gets halfway, the other stays
  // at its start.
  for (int i = 0; i < 5; ++i) tm.Tick(0, 0.1f);
  EXPECT_NEAR(x, 0.5f, 1e-4);
  EXPECT_EQ(z, 0.0f);
}

TEST_F(Tweens, OutBackOvershootsTheEnd) {
  float peak = 0;
  MoveX(1, 1).SetEase(Ease::OutBack).OnUpdate([&] { peak = std::max(peak, x); });
  // The smaller step samples the curve more finely, so the peak above 1 is not missed between two
  // ticks.
  Run(1, 0.05f);
  EXPECT_GT(peak, 1.05f);
  EXPECT_EQ(x, 1.0f);
}

TEST_F(Tweens, PunchShakesAroundTheStartAndReturnsExactly) {
  struct Case {
    float elasticity;
    float lowest;  // how far below the start it may go, as a share of the punch
  };
  // Elasticity 1 may swing a full punch below the start, down to 1 - 0.1 = 0.9, while 0 may not go
  // below it at all.
  for (Case c : {Case{1, -1}, Case{0, 0}}) {
    eng::TweenManager m;
    Vec3 s{1, 1, 1};
    float hi = 1, lo = 1;
    m.Punch(
         &owner, &s, [&] { return s; }, [&](const Vec3& v) { s = v; }, Vec3{0.1f, 0.1f, 0.1f}, 0.5f, 8, c.elasticity)
        .OnUpdate([&] {
          hi = std::max(hi, s.x);
          lo = std::min(lo, s.x);
        });
    // 60 ticks make one second, twice the punch's duration, so it is over and the value must be
    // back at the start exactly.
    for (int i = 0; i < 60; ++i) m.Tick(1 / 60.0f, 1 / 60.0f);
    EXPECT_EQ(s, (Vec3{1, 1, 1})) << c.elasticity;
    EXPECT_GT(hi, 1.05f);
    EXPECT_LE(hi, 1.1f + 1e-5f);
    EXPECT_GE(lo, 1 + 0.1f * c.lowest - 1e-5f);
    if (c.elasticity > 0) {
      EXPECT_LT(lo, 0.97f);
    }
  }
}

TEST_F(Tweens, ValueColorVectorAndIntegerTweens) {
  std::vector<float> seen;
  tm.Value(&owner, nullptr, 10, 20, 1, [&](float v) { seen.push_back(v); }).SetEase(Ease::Linear);
  eng::Color c{1, 1, 1, 1};
  tm.To<eng::Color>(
        &owner, &c, [&] { return c; }, [&](const eng::Color& v) { c = v; }, eng::Color{1, 1, 1, 0}, 1)
      .SetEase(Ease::Linear);
  eng::Vec2 p{0, 0};
  tm.To<eng::Vec2>(
        &owner, &p, [&] { return p; }, [&](const eng::Vec2& v) { p = v; }, eng::Vec2{0, -100}, 1)
      .SetRelative()
      .SetEase(Ease::Linear);
  int coins = 100;
  tm.To<int>(
        &owner, &coins, [&] { return coins; }, [&](const int& v) { coins = v; }, 103, 1)
      .SetEase(Ease::Linear);
  tm.Tick(0.5f, 0.5f);
  EXPECT_NEAR(seen.back(), 15, 1e-4);
  EXPECT_NEAR(c.a, 0.5f, 1e-5);
  EXPECT_NEAR(p.y, -50, 1e-3);
  EXPECT_EQ(coins, 102);  // 101.5 rounds to a whole number
  tm.Tick(0.5f, 0.5f);
  EXPECT_EQ(seen.back(), 20.0f);
  EXPECT_EQ(c, (eng::Color{1, 1, 1, 0}));
  EXPECT_EQ(p, (eng::Vec2{0, -100}));
  EXPECT_EQ(coins, 103);
}

// --- sequences

TEST_F(Tweens, SequenceChainsTweensOnOneTargetAndFiresCallbacksInTime) {
  std::vector<std::string> log;
  x = 0;
  auto seq = tm.NewSequence(&owner, &x);
  // The timeline runs the first tween from 0 to 1 s, the callback at 1 s, a gap until 1.5 s and
  // the second tween until 2.5 s, which is the duration checked below.
  seq.Append(MoveX(1, 1).SetEase(Ease::Linear))
      .AppendCallback([&] { log.push_back("at 1: x=" + std::to_string(int(x))); })
      .AppendInterval(0.5f)
      .Append(MoveX(3, 1).SetEase(Ease::Linear).OnComplete([&] { log.push_back("second done"); }));
  seq.OnComplete([&] { log.push_back("sequence done"); });
  EXPECT_FLOAT_EQ(seq.Duration(), 2.5f);
  Run(1.2f);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(log, (std::vector<std::string>{"at 1: x=1"}));
  Run(0.8f);  // second tween starts at 1.5 from where the first left x
  // At 2.0 s the second tween is halfway from 1 to 3. It reads its start only when its turn comes,
  // so it does not begin from the 0 that x held while the sequence was built.
  EXPECT_NEAR(x, 2, 1e-3);
  Run(0.5f);
  EXPECT_EQ(x, 3.0f);
  // A child's own OnComplete fires before that of the sequence.
  EXPECT_EQ(log, (std::vector<std::string>{"at 1: x=1", "second done", "sequence done"}));
  EXPECT_FALSE(seq.IsActive());
}

TEST_F(Tweens, SequenceJoinInsertAndJumpOverEverything) {
  float y = 0, z = 0;
  int calls = 0;
  auto seq = tm.NewSequence(&owner);
  // Join starts its tween together with the one appended before it, while Insert places one at an
  // absolute time. At 0.5 s x and y are therefore halfway and z is just about to start.
  seq.Append(MoveX(1, 1).SetEase(Ease::Linear))
      .Join(tm.FromTo<float>(
                  &owner, &y, [&](const float& v) { y = v; }, 0.0f, 2.0f, 1)
                .SetEase(Ease::Linear))
      .Insert(0.5f, tm.FromTo<float>(
                        &owner, &z, [&](const float& v) { z = v; }, 0.0f, 1.0f, 1))
      .InsertCallback(0.25f, [&] { ++calls; });
  EXPECT_FALSE(tm.IsTweening(&x));  // placed tweens belong to the sequence
  tm.Tick(0.5f, 0.5f);
  EXPECT_NEAR(x, 0.5f, 1e-5);
  EXPECT_NEAR(y, 1.0f, 1e-5);
  EXPECT_EQ(z, 0.0f);
  EXPECT_EQ(calls, 1);
  tm.Tick(5, 5);  // one big frame: everything lands on its end, the callback stays fired once
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(y, 2.0f);
  EXPECT_EQ(z, 1.0f);
  EXPECT_EQ(calls, 1);
}

TEST_F(Tweens, SequenceLoopsYoyoAndRestart) {
  x = 0;
  auto yoyo = tm.NewSequence(&owner);
  yoyo.Append(MoveX(1, 1).SetEase(Ease::Linear)).SetLoops(2, LoopType::Yoyo);
  Run(1.5f);
  // 1.5 s is halfway through the backward loop, so x has come down from 1 to 0.5.
  EXPECT_NEAR(x, 0.5f, 1e-4);
  Run(1);
  EXPECT_EQ(x, 0.0f);
  EXPECT_FALSE(yoyo.IsActive());

  int hits = 0;
  auto restart = tm.NewSequence(&owner);
  // The callback sits at the end of the loop, so it fires once for each of the three: one hit by
  // 1.5 s and three after the last.
  restart.Append(MoveX(1, 1).SetEase(Ease::Linear)).AppendCallback([&] { ++hits; }).SetLoops(3);
  Run(1.5f);
  EXPECT_NEAR(x, 0.5f, 1e-4);  // rewound to its start, then on again
  EXPECT_EQ(hits, 1);
  Run(2);
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(hits, 3);
}

TEST_F(Tweens, SequenceKillCompleteAndBadPlacements) {
  int childDone = 0;
  auto seq = tm.NewSequence(&owner, &owner);
  auto child = MoveX(1, 1).OnComplete([&] { ++childDone; });
  seq.Append(child);
  tm.Tick(0.5f, 0.5f);
  EXPECT_TRUE(child.IsActive());
  // The sequence has the owner's address as its target. The count is 1 because the child belongs
  // to the sequence and ends with it, without firing its OnComplete.
  EXPECT_EQ(tm.Kill(&owner), 1);
  EXPECT_FALSE(seq.IsActive());
  tm.Tick(1, 1);
  EXPECT_EQ(childDone, 0);

  auto seq2 = tm.NewSequence(&owner);
  seq2.Append(MoveX(4, 1).OnComplete([&] { ++childDone; }));
  // Unlike the kill above, completing a sequence also completes its children and fires their
  // callbacks.
  seq2.Complete();
  EXPECT_EQ(x, 4.0f);
  EXPECT_EQ(childDone, 1);

  eng::LogCapture cap;
  auto running = MoveX(0, 1);
  // This tick starts the tween, and a started tween can no longer be placed in a sequence.
  tm.Tick(0.1f, 0.1f);
  auto seq3 = tm.NewSequence(&owner);
  seq3.Append(running);  // already started
  seq3.Append(seq3);     // itself
  // A zero duration shows that neither of the two refused calls left anything on the timeline.
  EXPECT_EQ(seq3.Duration(), 0.0f);
  EXPECT_TRUE(cap.Contains("started"));
  EXPECT_TRUE(cap.Contains("itself"));
  EXPECT_TRUE(tm.IsTweening(&x));  // the refused tween runs on by itself
}

TEST_F(Tweens, HandlesAreSafeAfterTheTweenIsGone) {
  TweenHandle h = MoveX(1, 0.1f);
  // A default handle refers to no tween, and its calls must do nothing.
  TweenHandle empty;
  tm.Tick(1, 1);
  // The first tick finishes the tween; the second runs the manager once more, so the handle is
  // tested well after the end.
  tm.Tick(1, 1);
  // Each setter still returns a usable handle when the tween is gone, so a long chain needs no
  // check between its calls.
  h.SetDelay(1).SetEase(Ease::InBack).SetLoops(3).OnComplete([] {}).Kill(true);
  h.Complete();
  empty.Kill();
  EXPECT_FALSE(h.IsActive());
  EXPECT_FALSE(empty.IsActive());
  EXPECT_EQ(h.Duration(), 0.0f);
}

}  // namespace

/*
 * Checks delayed and repeating calls that are tied to an owner and run from Tick once the
 * scheduler's own clock reaches their due time. Each test builds its own scheduler and owner,
 * schedules calls by name, then moves time by hand. The owner decides the fate of a call: a dead
 * one drops it, an inactive one holds it back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/time/scheduler.h"

namespace {

struct Owner : eng::Object {
  bool active = true;
  bool IsAliveForCallbacks() const override { return active; }
};

TEST(Scheduler, RunsInDueOrderWithTiesInSchedulingOrder) {
  eng::Scheduler s;
  Owner o;
  std::vector<std::string> ran;
  s.Invoke(&o, "B", 0.3f, [&] { ran.push_back("B"); });
  s.Invoke(&o, "A", 0.1f, [&] { ran.push_back("A"); });
  s.Invoke(&o, "C", 0.1f, [&] { ran.push_back("C"); });
  s.Tick(0.05f);
  EXPECT_TRUE(ran.empty());
  // Time is now 0.55, past all three calls, so the order must come from due time and, for A and C
  // at 0.1, from the order they were scheduled in.
  s.Tick(0.5f);
  EXPECT_EQ(ran, (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_FALSE(s.IsInvoking(&o));
}

TEST(Scheduler, CallScheduledDuringTickWaitsForNextTick) {
  eng::Scheduler s;
  Owner o;
  int inner = 0;
  // The inner call has no delay and is due at once, yet it must wait for the next Tick; otherwise
  // a call that reschedules itself with zero delay would keep one Tick busy forever.
  s.Invoke(&o, "Outer", 0, [&] { s.Invoke(&o, "Inner", 0, [&] { ++inner; }); });
  s.Tick(0.016f);
  EXPECT_EQ(inner, 0);
  EXPECT_TRUE(s.IsInvoking(&o, "Inner"));
  s.Tick(0);
  EXPECT_EQ(inner, 1);
}

TEST(Scheduler, CancelByNameByOwnerAndFromAnEarlierCall) {
  eng::Scheduler s;
  Owner a, b;
  int runs = 0;
  s.Invoke(&a, "X", 0.1f, [&] { ++runs; });
  s.Invoke(&a, "Y", 0.1f, [&] { ++runs; });
  s.Invoke(&b, "X", 0.1f, [&] { ++runs; });
  s.CancelInvoke(&a, "X");
  EXPECT_FALSE(s.IsInvoking(&a, "X"));
  EXPECT_TRUE(s.IsInvoking(&a, "Y"));
  EXPECT_TRUE(s.IsInvoking(&b, "X"));
  s.CancelInvoke(&a);
  EXPECT_FALSE(s.IsInvoking(&a));
  s.Tick(0.2f);
  EXPECT_EQ(runs, 1);  // only b's

  // An earlier call of the same Tick cancels a later one that is also due.
  runs = 0;
  s.Invoke(&a, "First", 0.1f, [&] { s.CancelInvoke(&b, "Second"); });
  s.Invoke(&b, "Second", 0.2f, [&] { ++runs; });
  s.Tick(1);
  EXPECT_EQ(runs, 0);
}

TEST(Scheduler, DeadOwnerIsDroppedSilently) {
  eng::Scheduler s;
  int runs = 0;
  std::optional<Owner> o(std::in_place);
  // The reference is made while the owner lives, so it can be used for queries after the owner is
  // gone.
  eng::OwnerRef ref(&*o);
  s.Invoke(ref, "Later", 0.1f, [&] { ++runs; });
  s.InvokeRepeating(ref, "Often", 0, 0.1f, [&] { ++runs; });
  o.reset();
  // The query already says no here, before any Tick has removed the entries from the queue.
  EXPECT_FALSE(s.IsInvoking(ref, "Later"));
  s.Tick(1);
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(s.PendingCount(), 0u);
}

TEST(Scheduler, InactiveOwnerWaitsUntilActiveAgain) {
  eng::Scheduler s;
  Owner o;
  int runs = 0;
  s.Invoke(&o, "Show", 0.1f, [&] { ++runs; });
  o.active = false;
  s.Tick(0.5f);
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(s.IsInvoking(&o, "Show"));
  o.active = true;
  // No time needs to pass: the call has been overdue since the earlier Tick and runs as soon as
  // its owner is active.
  s.Tick(0);
  EXPECT_EQ(runs, 1);
}

TEST(Scheduler, RepeatingRunsOnItsIntervalAndCanCancelItself) {
  eng::Scheduler s;
  Owner o;
  std::vector<double> at;
  s.InvokeRepeating(&o, "Beat", 0.1f, 0.2f, [&] {
    at.push_back(s.Now());
    if (at.size() == 3) s.CancelInvoke(&o, "Beat");
  });
  // One second in all. Without the cancel there would be beats at 0.1, 0.3, 0.5, 0.7 and 0.9, so
  // exactly three prove that it worked.
  for (int i = 0; i < 20; ++i) s.Tick(0.05f);
  ASSERT_EQ(at.size(), 3u);
  EXPECT_NEAR(at[0], 0.1, 1e-5);
  EXPECT_NEAR(at[1], 0.3, 1e-5);
  EXPECT_NEAR(at[2], 0.5, 1e-5);
  EXPECT_FALSE(s.IsInvoking(&o));

  eng::LogCapture cap;
  // An interval of zero would be due again the moment it ran, so the call is refused and logged.
  s.InvokeRepeating(&o, "Zero", 0, 0, [] {});
  EXPECT_FALSE(s.IsInvoking(&o, "Zero"));
  EXPECT_TRUE(cap.Contains("interval"));
}

TEST(Scheduler, ThrowingCallIsLoggedAndOthersStillRun) {
  eng::Scheduler s;
  Owner o;
  int runs = 0;
  s.Invoke(&o, "Bad", 0, [] { throw std::runtime_error("boom"); });
  // Scheduled after the throwing call and due at the same time, so it runs only if the exception
  // is caught for each call.
  s.Invoke(&o, "Good", 0, [&] { ++runs; });
  eng::LogCapture cap;
  s.Tick(0);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(cap.Contains("boom"));
}

}  // namespace

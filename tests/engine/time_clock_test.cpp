/*
 * Feeds frame times to a clock and checks the number of fixed steps each frame asks for, along
 * with the scaled, unscaled and fixed time totals. Scaled time drives the fixed steps of 0.02 s,
 * while unscaled time and the frame count go on during a pause.
 */
#include <gtest/gtest.h>

#include "engine/time/clock.h"

namespace {

struct FixedCase {
  const char* name;
  float dt;
  int frames;
  float timeScale;
  int expectedSteps;
};

TEST(Clock, CountsFixedStepsOnScaledTime) {
  const FixedCase cases[] = {
      {"60 fps for a second", 1.0f / 60, 60, 1, 50},
      {"half speed", 1.0f / 60, 60, 0.5f, 25},
      {"paused", 1.0f / 60, 60, 0, 0},
      {"negative scale counts as paused", 1.0f / 60, 60, -1, 0},
      {"one step a frame exactly", 0.02f, 100, 1, 100},
      {"double speed, 30 fps", 1.0f / 30, 30, 2, 100},
  };
  for (const auto& c : cases) {
    eng::Clock clock;
    clock.timeScale = c.timeScale;
    int steps = 0;
    for (int i = 0; i < c.frames; ++i) steps += clock.BeginFrame(c.dt);
    // For example, 60 frames of 1/60 s at scale 0.5 give 0.5 s of game time, and 0.5 / 0.02 = 25
    // steps.
    EXPECT_EQ(steps, c.expectedSteps) << c.name;
    EXPECT_EQ(clock.frameCount, c.frames) << c.name;
    EXPECT_NEAR(clock.unscaledTime, c.dt * c.frames, 1e-4) << c.name;
    float scale = c.timeScale > 0 ? c.timeScale : 0;
    EXPECT_NEAR(clock.time, c.dt * c.frames * scale, 1e-4) << c.name;
    EXPECT_NEAR(clock.fixedTime, c.expectedSteps * 0.02f, 1e-4) << c.name;
  }
}

TEST(Clock, HitchIsClippedForGameTimeAndCapsFixedSteps) {
  eng::Clock clock;
  int steps = clock.BeginFrame(2.0f);
  EXPECT_FLOAT_EQ(clock.unscaledDeltaTime, 2.0f);
  EXPECT_FLOAT_EQ(clock.deltaTime, 1.0f / 3.0f);  // 16 steps' worth, capped at 8
  EXPECT_EQ(steps, 8);
  // The dropped backlog does not spill into the next frames.
  EXPECT_EQ(clock.BeginFrame(0.02f), 1);
}

TEST(Clock, BadFrameTimeCountsAsZero) {
  eng::Clock clock;
  EXPECT_EQ(clock.BeginFrame(-1.0f), 0);
  // NaN fails every ordered comparison, so a plain test for dt < 0 would let it through and spoil
  // the running totals for good.
  EXPECT_EQ(clock.BeginFrame(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(clock.time, 0);
  EXPECT_EQ(clock.unscaledTime, 0);
  // The time of a bad frame is dropped, but the frame itself still counts.
  EXPECT_EQ(clock.frameCount, 2);
}

}  // namespace

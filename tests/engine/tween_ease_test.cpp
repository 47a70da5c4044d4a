/*
 * Checks the easing curves against known values at the start, middle and end, then the overshoot
 * of the Back curves and the mapping between curves and their names. One table feeds both the
 * curve test and the name test, so a curve added to it is covered by both.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/tween/ease.h"

namespace {

using eng::Ease;

// The In and Out values of a family add up to 1, since one curve is the other turned around:
// InQuad gives 0.5 * 0.5 = 0.25 and OutQuad 1 - 0.25 = 0.75.
struct EaseCase {
  Ease ease;
  float half;  // value at t = 0.5
};

// Reference values of the standard curves at the midpoint.
constexpr EaseCase kCases[] = {
    {Ease::Linear, 0.5f},       {Ease::InSine, 0.29289322f},   {Ease::OutSine, 0.70710678f},
    {Ease::InOutSine, 0.5f},    {Ease::InQuad, 0.25f},         {Ease::OutQuad, 0.75f},
    {Ease::InOutQuad, 0.5f},    {Ease::InCubic, 0.125f},       {Ease::OutCubic, 0.875f},
    {Ease::InOutCubic, 0.5f},   {Ease::InQuart, 0.0625f},      {Ease::OutQuart, 0.9375f},
    {Ease::InOutQuart, 0.5f},   {Ease::InQuint, 0.03125f},     {Ease::OutQuint, 0.96875f},
    {Ease::InOutQuint, 0.5f},   {Ease::InExpo, 0.03125f},      {Ease::OutExpo, 0.96875f},
    {Ease::InOutExpo, 0.5f},    {Ease::InCirc, 0.13397460f},   {Ease::OutCirc, 0.86602540f},
    {Ease::InOutCirc, 0.5f},    {Ease::InElastic, -0.015625f}, {Ease::OutElastic, 1.015625f},
    {Ease::InOutElastic, 0.5f}, {Ease::InBack, -0.0876975f},   {Ease::OutBack, 1.0876975f},
    {Ease::InOutBack, 0.5f},    {Ease::InBounce, 0.234375f},   {Ease::OutBounce, 0.765625f},
    {Ease::InOutBounce, 0.5f},
};

TEST(Ease, StandardCurvesAtStartMiddleAndEnd) {
  for (const auto& c : kCases) {
    const char* name = eng::EaseName(c.ease);
    // The ends are compared exactly, so a finished animation lands on its target with no rounding
    // rest; only the midpoint gets a tolerance.
    EXPECT_EQ(eng::Evaluate(c.ease, 0), 0.0f) << name;
    EXPECT_EQ(eng::Evaluate(c.ease, 1), 1.0f) << name;
    EXPECT_NEAR(eng::Evaluate(c.ease, 0.5f), c.half, 1e-5f) << name;
    // Outside [0, 1] the time is clamped.
    EXPECT_EQ(eng::Evaluate(c.ease, -0.5f), 0.0f) << name;
    EXPECT_EQ(eng::Evaluate(c.ease, 1.5f), 1.0f) << name;
  }
}

TEST(Ease, OutBackOvershootsThenSettles) {
  float peak = 0;
  // Samples the curve at 101 points, close enough together to catch the peak within the bounds
  // below.
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, eng::Evaluate(Ease::OutBack, i / 100.0f));
  EXPECT_GT(peak, 1.09f);  // about 10 % past the end
  EXPECT_LT(peak, 1.11f);
  EXPECT_LT(eng::Evaluate(Ease::InBack, 0.3f), 0.0f);  // and InBack pulls back first
}

TEST(Ease, NamesParseBackAndUnknownIsLinearWithALogLine) {
  for (const auto& c : kCases) EXPECT_EQ(eng::ParseEase(eng::EaseName(c.ease)), c.ease);
  // Parsing ignores case.
  EXPECT_EQ(eng::ParseEase("outback"), Ease::OutBack);
  eng::LogCapture cap;
  EXPECT_EQ(eng::ParseEase("Wobbly"), Ease::Linear);
  EXPECT_TRUE(cap.Contains("Wobbly"));
  // Pinned because tweens that set no ease depend on it, and changing it would alter their motion.
  EXPECT_EQ(eng::kDefaultEase, Ease::OutQuad);
}

}  // namespace

/*
 * Advances game and real time by one frame and works out how many fixed steps are due. Totals are
 * summed as doubles and then copied to the public floats, so float rounding never feeds back into
 * them. Game time short of a full step stays in the accumulator for later frames.
 */
#include "engine/time/clock.h"

#include <algorithm>
#include <cmath>

namespace eng {
namespace {
// Not owned: it must be reset to null before the clock it points to is destroyed.
const Clock* g_frameClock = nullptr;
}  // namespace

void SetFrameClock(const Clock* clock) { g_frameClock = clock; }
float UnscaledFrameDelta(float scaledDt) { return g_frameClock ? g_frameClock->unscaledDeltaTime : scaledDt; }

int Clock::BeginFrame(float realDt) {
  if (!(realDt > 0)) realDt = 0;  // also NaN
  float scale = timeScale > 0 ? timeScale : 0;
  // Clipping comes before scaling: 1 s with a 0.25 limit and scale 2 gives 0.5. A limit of 0 or
  // less disables clipping.
  float gameDt = std::min(realDt, maximumDeltaTime > 0 ? maximumDeltaTime : realDt) * scale;

  unscaledDeltaTime = realDt;
  deltaTime = gameDt;
  _unscaledTime += realDt;
  _time += gameDt;
  ++frameCount;

  int steps = 0;
  if (fixedDeltaTime > 0) {
    _accumulator += gameDt;
    // A little slack so that frames of exactly one step never lose one to rounding.
    const double slack = 1e-6;
    steps = static_cast<int>(std::floor((_accumulator + slack) / fixedDeltaTime));
    if (steps > maxFixedStepsPerFrame) {
      steps = std::max(maxFixedStepsPerFrame, 0);
      // With 0.25 accumulated, steps of 0.02 and a cap of 8, 12 steps are due: 8 run and about
      // 0.01 remains.
      _accumulator = std::fmod(_accumulator, static_cast<double>(fixedDeltaTime));
    } else {
      // The slack can grant a step slightly early, which would leave a tiny negative remainder
      // without the max.
      _accumulator = std::max(0.0, _accumulator - steps * static_cast<double>(fixedDeltaTime));
    }
    _fixedTime += steps * static_cast<double>(fixedDeltaTime);
  }

  time = static_cast<float>(_time);
  unscaledTime = static_cast<float>(_unscaledTime);
  fixedTime = static_cast<float>(_fixedTime);
  return steps;
}

void Clock::Reset() {
  deltaTime = unscaledDeltaTime = time = unscaledTime = fixedTime = 0;
  frameCount = 0;
  _time = _unscaledTime = _fixedTime = _accumulator = 0;
}

}  // namespace eng

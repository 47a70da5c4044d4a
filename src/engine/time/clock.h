#pragma once
// The frame clock: the application feeds it the real time of each frame and
// reads the scaled and unscaled deltas from it. Tests and the headless runner
// drive it by hand, so nothing here reads a wall clock.

namespace eng {

class Clock {
public:
  // Scaled by timeScale and clipped by maximumDeltaTime; what game code animates with.
  float deltaTime = 0;
  // The real frame time as given, never scaled or clipped.
  float unscaledDeltaTime = 0;
  float time = 0;          // scaled seconds since start
  float unscaledTime = 0;  // real seconds since start
  float fixedTime = 0;     // scaled seconds covered by fixed steps so far
  float fixedDeltaTime = 0.02f;
  float timeScale = 1;  // 0 pauses game time; negative counts as 0
  // A hitch longer than this counts as this much game time, so a stall does not
  // throw everything forward at once.
  float maximumDeltaTime = 1.0f / 3.0f;
  // Cap of fixed steps a frame; the backlog beyond it is dropped to avoid a spiral.
  int maxFixedStepsPerFrame = 8;
  long long frameCount = 0;

  // Advances by one frame of `realDt` real seconds (negative or NaN counts as 0)
  // and returns how many fixed steps to run in this frame.
  int BeginFrame(float realDt);

  // Back to the start (settings such as timeScale are kept).
  void Reset();

private:
  double _time = 0, _unscaledTime = 0, _fixedTime = 0, _accumulator = 0;
};

// The clock of the running engine (none outside one); the engine sets it while it lives.
void SetFrameClock(const Clock* clock);
// The frame's delta on real time when an engine runs, else `scaledDt` (tests drive components by hand).
// Components that play on while the game is paused (timeScale 0) use it.
float UnscaledFrameDelta(float scaledDt);

}  // namespace eng

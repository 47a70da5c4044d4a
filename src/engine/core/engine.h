#pragma once
// The running engine: clock, delayed calls, routines, tweens, the pointer, the
// world, and the back-ends. One frame: input, fixed steps, updates, delayed
// calls and routines, tweens, end-of-frame destruction, drawing.
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/node.h"
#include "engine/render/renderer.h"
#include "engine/time/clock.h"
#include "engine/time/routine.h"
#include "engine/time/scheduler.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace eng {

// Input state for one frame: the back key is latched until a fixed step reads it.
class InputState {
public:
  void PressBack() { backPending_ = true; }
  bool BackPending() const { return backPending_; }
  // True in the one fixed step that consumes a back key press.
  bool BackDownThisStep() const { return backThisStep_; }
  void BeginFixedStep() {
    backThisStep_ = backPending_;
    backPending_ = false;
  }
  void EndFixedStep() { backThisStep_ = false; }

private:
  bool backPending_ = false;
  bool backThisStep_ = false;
};

// The screen the game draws on: its size in pixels, the frame rate and touch mode it asked for. Kept by the
// running engine (a fresh engine starts from the defaults); with none, a default screen.
class Screen {
public:
  static Vec2 SizePx();
  static void SetSizePx(Vec2 s);
  static int TargetFrameRate();
  static void SetTargetFrameRate(int fps);
  static bool MultiTouchEnabled();
  static void SetMultiTouchEnabled(bool on);
};

struct ScreenState {
  Vec2 sizePx{1080, 1920};
  int targetFrameRate = -1;
  bool multiTouchEnabled = true;
};

class Engine {
public:
  Engine(std::unique_ptr<IRenderer> renderer, std::unique_ptr<IAudio> audio);
  ~Engine();
  static Engine& Get();
  static bool Exists();

  Clock clock;
  Scheduler scheduler;
  RoutineRunner routines;
  TweenManager tweens;
  PointerSystem pointer;
  InputState input;
  World world;
  std::mt19937 rng{12345};

  IRenderer& renderer() { return *renderer_; }
  IAudio& audio() { return *audio_; }
  void SetRenderer(std::unique_ptr<IRenderer> r) { renderer_ = std::move(r); }

  // Runs one frame of `realDt` seconds (input must be fed before).
  void Frame(float realDt);
  // Draws the UI on the renderer.
  void Draw(Color clear = Color(0, 0, 0, 1));
  // Work to run at the start of the next frame (scene loads and other structure changes).
  void Post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

  bool quitRequested = false;
  ScreenState screen;

private:
  std::unique_ptr<IRenderer> renderer_;
  std::unique_ptr<IAudio> audio_;
  std::vector<std::function<void()>> posted_;
};

// Short forms used all over the game.
inline Clock& Time() { return Engine::Get().clock; }
inline TweenManager& Tweens() { return Engine::Get().tweens; }
inline IAudio& Audio() { return Engine::Get().audio(); }
inline InputState& Input() { return Engine::Get().input; }
inline void Invoke(const Object* owner, const std::string& name, float seconds, std::function<void()> fn) {
  Engine::Get().scheduler.Invoke(OwnerRef(owner), name, seconds, std::move(fn));
}
inline void CancelInvoke(const Object* owner) { Engine::Get().scheduler.CancelInvoke(OwnerRef(owner)); }
inline void CancelInvoke(const Object* owner, const std::string& name) {
  Engine::Get().scheduler.CancelInvoke(OwnerRef(owner), name);
}
inline bool IsInvoking(const Object* owner, const std::string& name) {
  return Engine::Get().scheduler.IsInvoking(OwnerRef(owner), name);
}
inline RoutineHandle StartRoutine(const Object* owner, Routine r) {
  return Engine::Get().routines.Start(OwnerRef(owner), std::move(r));
}
inline void StopAllRoutines(const Object* owner) { Engine::Get().routines.StopAll(OwnerRef(owner)); }
// Uniform integer in [minInclusive, maxExclusive); the min when the range is empty.
int RandomRange(int minInclusive, int maxExclusive);
// Uniform float in [minInclusive, maxInclusive].
float RandomRange(float minInclusive, float maxInclusive);

}  // namespace eng

/*
 * Ties the subsystems into one running engine and drives its frames. The constructor makes the
 * engine and its world the current ones and links the world to the routine runner, so most free
 * helpers work only while an engine exists. Frame moves the game on and ends by freeing destroyed
 * nodes; Draw is a separate call that only renders.
 */
#include "engine/core/engine.h"

#include "engine/core/device.h"
#include "engine/core/log.h"

namespace eng {
namespace {
Engine* g_engine = nullptr;

ScreenState& CurrentScreen() {
  if (g_engine) return g_engine->screen;
  // Settings made while no engine exists land here and are not carried over to an engine made
  // later.
  static ScreenState none;
  return none;
}
}  // namespace

Vec2 Screen::SizePx() { return CurrentScreen().sizePx; }
void Screen::SetSizePx(Vec2 s) {
  CurrentScreen().sizePx = s;
  for (Canvas* c : Canvas::AllSorted()) c->SetScreen(s);
}
int Screen::TargetFrameRate() { return CurrentScreen().targetFrameRate; }
void Screen::SetTargetFrameRate(int fps) { CurrentScreen().targetFrameRate = fps; }
bool Screen::MultiTouchEnabled() { return CurrentScreen().multiTouchEnabled; }
void Screen::SetMultiTouchEnabled(bool on) { CurrentScreen().multiTouchEnabled = on; }

Engine::Engine(std::unique_ptr<IRenderer> renderer, std::unique_ptr<IAudio> audio)
    : renderer_(std::move(renderer)), audio_(std::move(audio)) {
  g_engine = this;
  SetFrameClock(&clock);
  World::SetCurrent(&world);
  // A component that stops taking part (its node goes inactive, it is disabled) loses its routines.
  world.componentDisabledHook = [this](Component* c) { routines.StopAll(OwnerRef(c)); };
}

Engine::~Engine() {
  world.componentDisabledHook = nullptr;
  tweens.KillAll();
  // A newer engine may have taken over since; its registration and frame clock must then stay.
  if (g_engine == this) {
    g_engine = nullptr;
    SetFrameClock(nullptr);
  }
}

Engine& Engine::Get() { return *g_engine; }
bool Engine::Exists() { return g_engine != nullptr; }

void Engine::Frame(float realDt) {
  world.NewFrame();
  // Moved out first, so a function that calls Post queues work for the next frame instead of
  // growing the list being walked.
  auto posted = std::move(posted_);
  posted_.clear();
  for (auto& fn : posted) fn();

  // A frame may have no fixed step; a back press then stays pending until a frame that has one.
  int steps = clock.BeginFrame(realDt);
  Device::AdvanceClock(clock.unscaledDeltaTime);
  for (int i = 0; i < steps; ++i) {
    input.BeginFixedStep();
    world.FixedUpdate();
    input.EndFixedStep();
  }
  world.Update(clock.deltaTime);
  scheduler.Tick(clock.deltaTime);
  // Tweens first, so a routine waiting on one goes on in the frame it completes.
  tweens.Tick(clock.deltaTime, clock.unscaledDeltaTime);
  routines.Tick(clock.deltaTime, clock.unscaledDeltaTime);
  world.Flush();
}

void Engine::Draw(Color clear) {
  renderer_->Begin(clear);
  DrawUI(renderer_.get());
  renderer_->End();
}

int RandomRange(int lo, int hi) {
  if (hi <= lo) return lo;
  // This distribution includes both ends, hence hi - 1: RandomRange(0, 3) gives 0, 1 or 2.
  std::uniform_int_distribution<int> d(lo, hi - 1);
  return d(Engine::Get().rng);
}

float RandomRange(float lo, float hi) {
  if (hi <= lo) return lo;
  // This distribution leaves out its upper end, so the bound moves one float above hi to let hi
  // itself come up.
  std::uniform_real_distribution<float> d(lo, std::nextafter(hi, hi + 1));
  return d(Engine::Get().rng);
}

}  // namespace eng

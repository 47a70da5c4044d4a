#pragma once
// Routines: C++20 coroutines run on the main thread by a RoutineRunner, so a
// step list reads top to bottom:
//
//   eng::Routine Show() {
//     co_await eng::WaitSeconds(0.2f);
//     co_await tweens.To<float>(this, &alpha, get, set, 1.0f, 0.3f);
//     co_await Blink();  // a nested routine, run inline; it stops with this one
//   }
//   runner.Start(this, Show());
//
// Start runs the routine at once up to its first wait; Tick resumes what is
// ready, at most once a frame. Every routine has an owner: when the owner dies
// or becomes inactive the routine is destroyed at the next Tick without being
// resumed (its locals' destructors run). A null owner means "no owner".
// An exception escaping a routine is logged and ends that routine only.
//
// A coroutine lambda keeps its captures in the lambda object, not in the
// routine: `runner.Start(this, [this]() -> Routine {...}())` reads a dead
// closure after the first wait. Write routines as member functions, or pass
// what they need as parameters (those are copied into the routine).
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Handing over between a nested routine and its parent is a tail call (symmetric transfer). The clang of the
// browser build (emscripten 3.1.6) emits those only with WebAssembly tail calls, which it miscompiles in C code;
// there the hand-over resumes the other routine from inside the suspend instead. Nesting is shallow, so the
// extra stack depth is a few frames.
#if defined(__EMSCRIPTEN__) && !defined(KES_ROUTINE_RESUME_INLINE)
#define KES_ROUTINE_RESUME_INLINE 1
#endif
#ifdef KES_ROUTINE_RESUME_INLINE
#define KES_ROUTINE_HANDOVER void
#else
#define KES_ROUTINE_HANDOVER std::coroutine_handle<>
#endif

#include "engine/core/object.h"
#include "engine/tween/tween.h"

namespace eng {

class RoutineRunner;
class RoutineHandle;
class Routine;

// Game-time seconds (scaled). Always waits at least until the next Tick.
struct WaitSeconds {
  explicit WaitSeconds(float s) : seconds(s) {}
  float seconds;
};
// Real seconds, ignoring the time scale. Always waits at least until the next Tick.
struct WaitSecondsRealtime {
  explicit WaitSecondsRealtime(float s) : seconds(s) {}
  float seconds;
};
// n Ticks (n <= 0: no wait).
struct WaitFrames {
  explicit WaitFrames(int n) : frames(n) {}
  int frames;
};
inline WaitFrames NextFrame() { return WaitFrames(1); }
// Until the condition holds; checked at once, then once a Tick.
struct WaitUntil {
  explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
  std::function<bool()> pred;
};
// While the condition holds; checked at once, then once a Tick.
struct WaitWhile {
  explicit WaitWhile(std::function<bool()> p) : pred(std::move(p)) {}
  std::function<bool()> pred;
};

// A value that other code hands over later: `co_await pending` gives it.
// Copies share one state; the first Resolve wins, later ones are ignored.
template <class T>
class Pending {
public:
  Pending() : _s(std::make_shared<State>()) {}
  void Resolve(T value) const {
    if (!_s->value) _s->value.emplace(std::move(value));
  }
  bool IsResolved() const { return _s->value.has_value(); }
  const T& Value() const { return *_s->value; }  // only once resolved

private:
  struct State {
    std::optional<T> value;
  };
  std::shared_ptr<State> _s;
  template <class U>
  friend struct PendingAwaiter;
};

template <>
class Pending<void> {
public:
  Pending() : _s(std::make_shared<State>()) {}
  void Resolve() const { _s->resolved = true; }
  bool IsResolved() const { return _s->resolved; }

private:
  struct State {
    bool resolved = false;
  };
  std::shared_ptr<State> _s;
  template <class U>
  friend struct PendingAwaiter;
};

namespace routine_detail {

struct Promise;
using Handle = std::coroutine_handle<Promise>;

enum class WaitKind { None, Scaled, Realtime, Frames, Predicate };

// One started routine, shared by the runner (owner) and handles (weak).
struct State {
  RoutineRunner* runner = nullptr;
  OwnerRef owner;
  Handle root;  // owns the frame
  Handle leaf;  // the innermost nested routine, the one to resume
  WaitKind wait = WaitKind::None;
  double remaining = 0;
  int frames = 0;
  std::function<bool()> pred;
  bool done = false;
  bool running = false;
  bool stopRequested = false;
};

struct WaitAwaiter {
  WaitKind kind;
  double amount = 0;
  int frames = 0;
  std::function<bool()> pred;
  bool await_ready() {
    if (kind == WaitKind::Predicate) return pred();
    if (kind == WaitKind::Frames) return frames <= 0;
    return false;
  }
  void await_suspend(Handle h);
  void await_resume() const noexcept {}
};

struct NestedAwaiter;

struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  KES_ROUTINE_HANDOVER await_suspend(Handle h) noexcept;
  void await_resume() const noexcept {}
};

}  // namespace routine_detail

template <class T>
struct PendingAwaiter {
  explicit PendingAwaiter(const Pending<T>& p) : s(p._s) {}
  std::shared_ptr<typename Pending<T>::State> s;
  bool await_ready() const;
  void await_suspend(routine_detail::Handle h);
  T await_resume() const;
};

// The return type of a routine. Move-only; it owns the coroutine until it is
// started or awaited. A routine never started is destroyed without running.
class [[nodiscard]] Routine {
public:
  using promise_type = routine_detail::Promise;
  Routine() = default;
  Routine(Routine&& o) noexcept : _h(std::exchange(o._h, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      _h = std::exchange(o._h, {});
    }
    return *this;
  }
  ~Routine() { Reset(); }
  explicit operator bool() const { return bool(_h); }

private:
  explicit Routine(routine_detail::Handle h) : _h(h) {}
  void Reset() {
    if (_h) std::exchange(_h, {}).destroy();
  }
  routine_detail::Handle _h;
  friend struct routine_detail::Promise;
  friend struct routine_detail::NestedAwaiter;
  friend class RoutineRunner;
};

// Weak reference to a started routine; safe to keep after it ended.
class RoutineHandle {
public:
  RoutineHandle() = default;
  // Ended, stopped, or never started.
  bool IsDone() const {
    auto s = _s.lock();
    return !s || s->done;
  }
  void Stop() const;

private:
  explicit RoutineHandle(std::weak_ptr<routine_detail::State> s) : _s(std::move(s)) {}
  std::weak_ptr<routine_detail::State> _s;
  friend class RoutineRunner;
  friend struct routine_detail::Promise;
};

namespace routine_detail {

struct NestedAwaiter {
  Routine child;
  bool await_ready() const noexcept { return !child._h; }
  KES_ROUTINE_HANDOVER await_suspend(Handle parent);
  void await_resume();
};

struct Promise {
  State* state = nullptr;
  Handle parent;  // set while this routine runs nested in another
  std::exception_ptr error;

  Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  void return_void() const noexcept {}
  void unhandled_exception() { error = std::current_exception(); }

  WaitAwaiter await_transform(WaitSeconds w) { return {WaitKind::Scaled, w.seconds, 0, {}}; }
  WaitAwaiter await_transform(WaitSecondsRealtime w) { return {WaitKind::Realtime, w.seconds, 0, {}}; }
  WaitAwaiter await_transform(WaitFrames w) { return {WaitKind::Frames, 0, w.frames, {}}; }
  WaitAwaiter await_transform(WaitUntil w) { return {WaitKind::Predicate, 0, 0, std::move(w.pred)}; }
  WaitAwaiter await_transform(WaitWhile w) {
    return {WaitKind::Predicate, 0, 0, [p = std::move(w.pred)] { return !p(); }};
  }
  // Until the other routine ends or is stopped.
  WaitAwaiter await_transform(const RoutineHandle& h) {
    return {WaitKind::Predicate, 0, 0, [h] { return h.IsDone(); }};
  }
  // Until the tween completes or is killed.
  WaitAwaiter await_transform(const TweenHandle& t) {
    return {WaitKind::Predicate, 0, 0, [t] { return !t.IsActive(); }};
  }
  NestedAwaiter await_transform(Routine&& r) { return {std::move(r)}; }
  template <class T>
  PendingAwaiter<T> await_transform(const Pending<T>& p) {
    return PendingAwaiter<T>(p);
  }
};

}  // namespace routine_detail

template <class T>
bool PendingAwaiter<T>::await_ready() const {
  if constexpr (std::is_void_v<T>) return s->resolved;
  else return s->value.has_value();
}
template <class T>
void PendingAwaiter<T>::await_suspend(routine_detail::Handle h) {
  auto st = s;
  routine_detail::WaitAwaiter w{routine_detail::WaitKind::Predicate, 0, 0, [st] {
                                  if constexpr (std::is_void_v<T>) return st->resolved;
                                  else return st->value.has_value();
                                }};
  w.await_suspend(h);
}
template <class T>
T PendingAwaiter<T>::await_resume() const {
  if constexpr (!std::is_void_v<T>) return *s->value;
}

class RoutineRunner {
public:
  RoutineRunner() = default;
  ~RoutineRunner();
  RoutineRunner(const RoutineRunner&) = delete;
  RoutineRunner& operator=(const RoutineRunner&) = delete;

  // Runs the routine at once up to its first wait. An owner already gone or
  // inactive gets no routine (inactive: an error line); the handle is then done.
  RoutineHandle Start(OwnerRef owner, Routine routine);
  // Destroys the routine and its nested routines. A routine that stops itself
  // runs on to its next wait and is destroyed there.
  void Stop(const RoutineHandle& handle);
  int StopAll(OwnerRef owner);  // every routine of the owner
  int StopAllRoutines();

  // Once a frame: resumes every routine whose wait is over.
  void Tick(float scaledDt, float unscaledDt);
  size_t RunningCount() const;

private:
  void Resume(routine_detail::State& s);
  void Destroy(routine_detail::State& s);
  std::vector<std::shared_ptr<routine_detail::State>> _routines;
  bool _ticking = false;
  bool _closing = false;
};

}  // namespace eng

#include "engine/time/routine.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/owner.h"

namespace eng {
namespace routine_detail {

void WaitAwaiter::await_suspend(Handle h) {
  State* s = h.promise().state;
  s->wait = kind;
  s->remaining = amount;
  s->frames = frames;
  s->pred = std::move(pred);
}

// With inline resumes, the routine resumed here may destroy this one's frame (the parent ends the child it
// awaited): nothing of either frame is touched after the resume.
KES_ROUTINE_HANDOVER FinalAwaiter::await_suspend(Handle h) noexcept {
  Promise& p = h.promise();
  if (p.parent) {
    if (p.state) p.state->leaf = p.parent;
#ifdef KES_ROUTINE_RESUME_INLINE
    Handle parent = p.parent;
    parent.resume();
    return;
#else
    return p.parent;
#endif
  }
#ifndef KES_ROUTINE_RESUME_INLINE
  return std::noop_coroutine();
#endif
}

KES_ROUTINE_HANDOVER NestedAwaiter::await_suspend(Handle parent) {
  Promise& cp = child._h.promise();
  cp.state = parent.promise().state;
  cp.parent = parent;
  if (cp.state) cp.state->leaf = child._h;
    // The nested routine runs at once, inline.
#ifdef KES_ROUTINE_RESUME_INLINE
  Handle c = child._h;
  c.resume();
#else
  return child._h;
#endif
}

void NestedAwaiter::await_resume() {
  if (child._h && child._h.promise().error) std::rethrow_exception(child._h.promise().error);
}

}  // namespace routine_detail

using routine_detail::State;
using routine_detail::WaitKind;

namespace {
// Sums of float frame times drift; a wait that is over within this is over.
constexpr double kSlack = 1e-6;

void LogRoutineError(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    LogError(std::string("routine ended by an exception: ") + ex.what());
  } catch (...) {
    LogError("routine ended by an exception");
  }
}
}  // namespace

void RoutineHandle::Stop() const {
  if (auto s = _s.lock(); s && !s->done && s->runner) s->runner->Stop(*this);
}

RoutineRunner::~RoutineRunner() {
  _closing = true;
  // Destructors of routine locals may stop other routines; keep going until all are gone.
  while (!_routines.empty()) {
    auto list = std::move(_routines);
    _routines.clear();
    for (auto& s : list) {
      s->running = false;
      Destroy(*s);
      s->runner = nullptr;
    }
  }
}

RoutineHandle RoutineRunner::Start(OwnerRef owner, Routine routine) {
  if (!routine) return {};
  if (_closing) return {};
  if (!OwnerExists(owner)) return {};
  if (!OwnerActive(owner)) {
    LogError("routine not started: its owner is inactive");
    return {};
  }
  auto s = std::make_shared<State>();
  s->runner = this;
  s->owner = std::move(owner);
  s->root = s->leaf = std::exchange(routine._h, {});
  s->root.promise().state = s.get();
  _routines.push_back(s);
  Resume(*s);
  return RoutineHandle(s);
}

void RoutineRunner::Stop(const RoutineHandle& handle) {
  auto s = handle._s.lock();
  if (s && s->runner == this) Destroy(*s);
}

int RoutineRunner::StopAll(OwnerRef owner) {
  int n = 0;
  // Copy: destructors of stopped routines may start new ones.
  auto list = _routines;
  for (auto& s : list) {
    if (!s->done && SameOwner(s->owner, owner)) {
      Destroy(*s);
      ++n;
    }
  }
  return n;
}

int RoutineRunner::StopAllRoutines() {
  int n = 0;
  auto list = _routines;
  for (auto& s : list) {
    if (!s->done) {
      Destroy(*s);
      ++n;
    }
  }
  return n;
}

size_t RoutineRunner::RunningCount() const {
  return std::count_if(_routines.begin(), _routines.end(), [](const auto& s) { return !s->done; });
}

void RoutineRunner::Resume(State& s) {
  s.wait = WaitKind::None;
  s.pred = nullptr;
  s.running = true;
  s.leaf.resume();  // exceptions are caught by the promise
  s.running = false;
  if (s.root.done()) {
    if (s.root.promise().error) LogRoutineError(s.root.promise().error);
    Destroy(s);
  } else if (s.stopRequested) {
    Destroy(s);
  }
}

void RoutineRunner::Destroy(State& s) {
  if (s.done) return;
  if (s.running) {
    s.stopRequested = true;  // cannot free a frame that is executing
    return;
  }
  s.done = true;
  s.pred = nullptr;
  s.leaf = {};
  // Destroying the root destroys the nested routines it awaits.
  if (auto root = std::exchange(s.root, {})) root.destroy();
}

void RoutineRunner::Tick(float scaledDt, float unscaledDt) {
  if (_ticking) {
    LogError("RoutineRunner::Tick called from inside a routine; ignored");
    return;
  }
  _ticking = true;
  // Routines started during this Tick already ran to their first wait.
  const size_t n = _routines.size();
  for (size_t i = 0; i < n; ++i) {
    std::shared_ptr<State> s = _routines[i];
    if (s->done) continue;
    if (!OwnerActive(s->owner)) {
      Destroy(*s);
      continue;
    }
    bool ready = false;
    switch (s->wait) {
      case WaitKind::None: ready = true; break;
      case WaitKind::Scaled:
        s->remaining -= scaledDt > 0 ? scaledDt : 0;
        ready = s->remaining <= kSlack;
        break;
      case WaitKind::Realtime:
        s->remaining -= unscaledDt > 0 ? unscaledDt : 0;
        ready = s->remaining <= kSlack;
        break;
      case WaitKind::Frames: ready = --s->frames <= 0; break;
      case WaitKind::Predicate:
        // The condition may stop this routine; its frame must outlive the call.
        s->running = true;
        try {
          ready = s->pred();
        } catch (...) {
          s->running = false;
          LogRoutineError(std::current_exception());
          Destroy(*s);
          continue;
        }
        s->running = false;
        if (s->stopRequested) {
          Destroy(*s);
          continue;
        }
        break;
    }
    if (ready) Resume(*s);
  }
  std::erase_if(_routines, [](const std::shared_ptr<State>& s) { return s->done; });
  _ticking = false;
}

}  // namespace eng

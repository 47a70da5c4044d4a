#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/core/log.h"
#include "engine/core/owner.h"
#include "engine/tween/motion.h"

// [SECTION] Core: timing shared by tweens and sequences (delay, loops, yoyo, completion)
// [SECTION] Value tweens and punch
// [SECTION] Sequences
// [SECTION] Handles
// [SECTION] Manager

namespace eng {
namespace tween_detail {

// ---------------------------------------------------------------------------
// [SECTION] Core

class Core {
public:
  virtual ~Core() = default;

  OwnerRef owner;
  const void* target = nullptr;
  float duration = 0;  // one loop
  float delay = 0;
  Ease ease = kDefaultEase;
  int loops = 1;  // -1: without end
  LoopType loopType = LoopType::Restart;
  bool unscaled = false;
  bool relative = false;
  bool shortened = false;  // its time was cut for reduced motion
  std::function<void()> onComplete, onUpdate;
  Core* parent = nullptr;  // the sequence that drives this tween (it holds us)

  double elapsed = 0;  // seconds since creation, the delay included
  bool started = false, completed = false, killed = false;

  bool Active() const { return !killed && !completed; }
  bool Infinite() const { return loops < 0; }
  // Delay plus every loop; only for tweens that end.
  double FullDuration() const { return delay + static_cast<double>(duration) * std::max(loops, 1); }

  // Moves to `to` seconds since creation and applies the value there. A
  // sequence may move its tweens back (yoyo), which un-completes them.
  void Goto(double to) {
    if (killed) return;
    if (completed) {
      if (!(parent && to < elapsed)) return;
      completed = false;
    }
    if (_applied && to == elapsed) return;
    elapsed = to;
    if (!started) {
      if (elapsed < delay) return;
      started = true;
      Startup();
      if (!Active()) return;
    }
    double pos = std::max(0.0, elapsed - delay);
    // Frame times are floats; a tween within a hair of its end has ended.
    constexpr double kSlack = 1e-6;
    if (duration <= 0 || (!Infinite() && pos + kSlack >= static_cast<double>(duration) * std::max(loops, 1))) {
      Finish();
      return;
    }
    auto k = static_cast<long long>(std::floor(pos / duration));
    double p = pos - static_cast<double>(k) * duration;
    if (k > _loop) {
      // Finish the loop being left first, so what sits at its end (a
      // sequence's last callback, a tween's OnComplete) is not skipped.
      bool leftBackwards = loopType == LoopType::Yoyo && (_loop & 1);
      ApplyAt(leftBackwards ? 0.0f : duration);
      if (!Active()) return;
      if (loopType == LoopType::Restart) LoopRestarted();
    }
    _loop = k;
    if (loopType == LoopType::Yoyo && (k & 1)) p = duration - p;
    ApplyAt(static_cast<float>(p));
    _applied = true;
    if (Active() && onUpdate && OwnerExists(owner)) onUpdate();
  }

  // Jumps to the end: values, then OnUpdate and OnComplete once.
  void CompleteNow() {
    if (!Active() || Infinite()) return;
    if (!OwnerExists(owner)) {
      killed = true;
      return;
    }
    if (!started) {
      started = true;
      Startup();
      if (!Active()) return;
    }
    elapsed = FullDuration();
    Finish();
  }

  void Kill(bool complete) {
    if (!Active()) return;
    if (complete) CompleteNow();
    killed = true;
  }

  // A sequence starting a loop again puts its tweens back to their start.
  virtual void Rewind() {
    if (!started) return;
    ResetProgress();
    ApplyAt(0);
    _applied = true;
  }

protected:
  virtual void Startup() {}
  // p: seconds into the current loop, already turned round for a yoyo's way back.
  virtual void ApplyAt(float p) = 0;
  // atEnd false: the end is the start value (a yoyo with an even loop count).
  virtual void ApplyFinal(bool atEnd) = 0;
  virtual void LoopRestarted() {}
  void ResetProgress() {
    completed = false;
    elapsed = 0;
    _loop = 0;
    _applied = false;
  }

private:
  void Finish() {
    bool atEnd = !(loopType == LoopType::Yoyo && std::max(loops, 1) % 2 == 0);
    ApplyFinal(atEnd);
    _applied = true;
    if (!Active()) return;  // killed by a callback inside a sequence
    completed = true;
    if (onUpdate && OwnerExists(owner)) onUpdate();
    if (onComplete && OwnerExists(owner)) {
      auto fn = onComplete;  // the callback may replace or drop our copy
      fn();
    }
  }

  long long _loop = 0;
  bool _applied = false;
};

// ---------------------------------------------------------------------------
// [SECTION] Value tweens and punch

template <class T>
T Add(const T& a, const T& b) {
  return a + b;
}
template <>
Color Add(const Color& a, const Color& b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}

template <class T>
T Interpolate(const T& a, const T& b, float t) {
  return Lerp(a, b, t);
}
template <>
int Interpolate(const int& a, const int& b, float t) {
  return static_cast<int>(std::lround(Lerp(static_cast<float>(a), static_cast<float>(b), t)));
}

template <class T>
class ValueCore final : public Core {
public:
  std::function<T()> getter;  // empty: the start is fixed
  std::function<void(const T&)> setter;
  T start{}, end{}, endArg{};

protected:
  void Startup() override {
    if (getter) start = getter();
    end = relative ? Add(start, endArg) : endArg;
  }
  void ApplyAt(float p) override {
    float t = duration > 0 ? p / duration : 1.0f;
    Set(Interpolate(start, end, Evaluate(ease, t)));
  }
  void ApplyFinal(bool atEnd) override { Set(atEnd ? end : start); }

private:
  void Set(const T& v) {
    if (setter && OwnerExists(owner)) setter(v);
  }
};

class PunchCore final : public Core {
public:
  std::function<Vec3()> getter;
  std::function<void(const Vec3&)> setter;
  Vec3 punch, start;
  int vibrato = 10;
  float elasticity = 1;

protected:
  void Startup() override {
    if (getter) start = getter();
  }
  void ApplyAt(float p) override {
    float t = Evaluate(ease, duration > 0 ? p / duration : 1.0f);
    Set(start + punch * Offset(t));
  }
  void ApplyFinal(bool) override { Set(start); }

private:
  // vibrato + 1 half-waves under a linear decay: zero at both ends; the
  // half-waves going back past the start are scaled by elasticity.
  float Offset(float t) const {
    if (t <= 0 || t >= 1) return 0;
    constexpr float kPi = 3.14159265358979f;
    float wave = std::sin(t * kPi * static_cast<float>(vibrato + 1));
    if (wave < 0) wave *= elasticity;
    return wave * (1 - t);
  }
  void Set(const Vec3& v) {
    if (setter && OwnerExists(owner)) setter(v);
  }
};

// ---------------------------------------------------------------------------
// [SECTION] Sequences

class SequenceCore final : public Core {
public:
  struct Item {
    double start = 0;
    std::shared_ptr<Core> tween;     // or
    std::function<void()> callback;  // fires when the timeline passes `start` going forward
  };
  std::vector<Item> items;  // in start order (stable)
  double lastStart = 0;     // where the last placed item starts (for Join)

  SequenceCore() { ease = Ease::Linear; }

  void Place(Item item) {
    auto at =
        std::upper_bound(items.begin(), items.end(), item.start, [](double s, const Item& i) { return s < i.start; });
    double end = item.start + (item.tween ? item.tween->FullDuration() : 0.0);
    lastStart = item.start;
    items.insert(at, std::move(item));
    duration = std::max(duration, static_cast<float>(end));
  }

  // Puts every tween back, last first, so the earliest start value wins;
  // callbacks fire again only when the timeline passes them anew.
  void Rewind() override {
    if (!started) return;
    LoopRestarted();
    ResetProgress();
  }

protected:
  void ApplyAt(float p) override {
    double t = duration > 0 ? Evaluate(ease, p / duration) * static_cast<double>(duration) : 0.0;
    RenderTo(t);
  }
  void ApplyFinal(bool atEnd) override { RenderTo(atEnd ? duration : 0.0); }
  void LoopRestarted() override {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
      if (it->tween && !it->tween->killed) it->tween->Rewind();
    _lastPos = -1;
  }

private:
  bool Usable(Core& t) {
    if (t.killed) return false;
    if (!OwnerExists(t.owner)) {
      t.killed = true;  // its owner is gone: it fires nothing more
      return false;
    }
    return true;
  }

  void RenderTo(double pos) {
    if (pos >= _lastPos) {
      // Forward, in start order, so a tween placed after another on the same
      // target reads the value the earlier one left.
      for (size_t i = 0; i < items.size() && Active(); ++i) {
        Item& it = items[i];
        if (it.callback) {
          if (it.start > _lastPos && it.start <= pos && OwnerExists(owner)) {
            auto fn = it.callback;
            fn();
          }
        } else if (pos >= it.start && Usable(*it.tween)) {
          it.tween->Goto(std::min(pos - it.start, it.tween->FullDuration()));
        }
      }
    } else {
      for (size_t i = items.size(); i-- > 0 && Active();) {
        Item& it = items[i];
        if (it.tween && it.tween->started && Usable(*it.tween))
          it.tween->Goto(std::clamp(pos - it.start, 0.0, it.tween->FullDuration()));
      }
    }
    _lastPos = pos;
  }

  double _lastPos = -1;
};

}  // namespace tween_detail

using tween_detail::Core;
using tween_detail::SequenceCore;

// ---------------------------------------------------------------------------
// [SECTION] Handles

namespace {
std::shared_ptr<Core> LockActive(const std::weak_ptr<Core>& w) {
  auto c = w.lock();
  return c && c->Active() ? c : nullptr;
}
}  // namespace

TweenHandle& TweenHandle::SetDelay(float seconds) {
  if (auto c = LockActive(_core)) {
    if (c->parent) LogError("tween: SetDelay after it was placed in a sequence is ignored");
    else if (!c->started && c->elapsed == 0) c->delay = seconds > 0 ? seconds : 0;
  }
  return *this;
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto c = LockActive(_core)) c->ease = ease;
  return *this;
}

TweenHandle& TweenHandle::SetLoops(int loops, LoopType type) {
  if (auto c = LockActive(_core)) {
    if (c->parent) {
      LogError("tween: SetLoops after it was placed in a sequence is ignored");
    } else {
      c->loops = loops < 0 ? -1 : std::max(loops, 1);
      c->loopType = type;
      // A pulse without end keeps its calm pace: a faster one would be more motion, not less.
      if (c->loops < 0 && c->shortened) {
        c->duration /= kReducedMotionTimeScale;
        c->shortened = false;
      }
    }
  }
  return *this;
}

TweenHandle& TweenHandle::SetUpdateUnscaled(bool unscaled) {
  if (auto c = LockActive(_core)) c->unscaled = unscaled;
  return *this;
}

TweenHandle& TweenHandle::OnComplete(std::function<void()> fn) {
  if (auto c = LockActive(_core)) c->onComplete = std::move(fn);
  return *this;
}

TweenHandle& TweenHandle::OnUpdate(std::function<void()> fn) {
  if (auto c = LockActive(_core)) c->onUpdate = std::move(fn);
  return *this;
}

TweenHandle& TweenHandle::SetRelative(bool relative) {
  if (auto c = LockActive(_core); c && !c->started) c->relative = relative;
  return *this;
}

bool TweenHandle::IsActive() const { return LockActive(_core) != nullptr; }

void TweenHandle::Kill(bool complete) {
  if (auto c = LockActive(_core)) c->Kill(complete);
}

void TweenHandle::Complete() {
  if (auto c = LockActive(_core)) c->CompleteNow();
}

const void* TweenHandle::Target() const {
  auto c = _core.lock();
  return c ? c->target : nullptr;
}

float TweenHandle::Duration() const {
  auto c = LockActive(_core);
  return c ? c->duration : 0;
}

namespace {
// The sequence behind a handle, if it may still be laid out.
std::shared_ptr<SequenceCore> Editable(const std::weak_ptr<Core>& w) {
  auto c = LockActive(w);
  if (!c) return nullptr;
  if (c->started || c->elapsed > 0) {
    LogError("sequence: cannot add to a sequence that has started");
    return nullptr;
  }
  return std::dynamic_pointer_cast<SequenceCore>(c);
}

// A tween that may go into `seq`: alive, not started, not in a sequence, not seq or one holding it.
std::shared_ptr<Core> Placeable(const SequenceCore& seq, const std::weak_ptr<Core>& w) {
  auto t = LockActive(w);
  if (!t) return nullptr;
  if (t->parent || t->started || t->elapsed > 0) {
    LogError("sequence: a tween that started or already is in a sequence cannot be added");
    return nullptr;
  }
  for (const Core* p = &seq; p; p = p->parent) {
    if (p == t.get()) {
      LogError("sequence: cannot add a sequence to itself");
      return nullptr;
    }
  }
  if (t->Infinite()) {
    Log("sequence: a tween looping without end plays once inside a sequence");
    t->loops = 1;
  }
  return t;
}
}  // namespace

Sequence& Sequence::Append(const TweenHandle& tween) {
  if (auto s = Editable(_core))
    if (auto t = Placeable(*s, tween._core)) {
      t->parent = s.get();
      s->Place({s->duration, t, {}});
    }
  return *this;
}

Sequence& Sequence::Join(const TweenHandle& tween) {
  if (auto s = Editable(_core))
    if (auto t = Placeable(*s, tween._core)) {
      t->parent = s.get();
      s->Place({s->lastStart, t, {}});
    }
  return *this;
}

Sequence& Sequence::Insert(float atTime, const TweenHandle& tween) {
  if (auto s = Editable(_core))
    if (auto t = Placeable(*s, tween._core)) {
      t->parent = s.get();
      s->Place({atTime > 0 ? atTime : 0.0, t, {}});
    }
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  if (auto s = Editable(_core))
    if (seconds > 0) s->duration += seconds;
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
  if (auto s = Editable(_core); s && fn) s->Place({s->duration, nullptr, std::move(fn)});
  return *this;
}

Sequence& Sequence::InsertCallback(float atTime, std::function<void()> fn) {
  if (auto s = Editable(_core); s && fn) s->Place({atTime > 0 ? atTime : 0.0, nullptr, std::move(fn)});
  return *this;
}

// ---------------------------------------------------------------------------
// [SECTION] Manager

TweenManager::TweenManager() = default;
TweenManager::~TweenManager() = default;

TweenHandle TweenManager::Add(std::shared_ptr<Core> core) {
  if (!(core->duration > 0)) core->duration = 0;  // also NaN
  if (ReducedMotion()) {
    core->duration *= kReducedMotionTimeScale;
    core->shortened = true;
  }
  TweenHandle h{std::weak_ptr<Core>(core)};
  _tweens.push_back(std::move(core));
  return h;
}

template <class T>
TweenHandle TweenManager::To(OwnerRef owner, const void* target, std::type_identity_t<std::function<T()>> getter,
                             std::type_identity_t<std::function<void(const T&)>> setter, T endValue, float duration) {
  auto c = std::make_shared<tween_detail::ValueCore<T>>();
  c->owner = std::move(owner);
  c->target = target;
  c->duration = duration;
  c->getter = std::move(getter);
  c->setter = std::move(setter);
  c->endArg = endValue;
  return Add(std::move(c));
}

template <class T>
TweenHandle TweenManager::FromTo(OwnerRef owner, const void* target,
                                 std::type_identity_t<std::function<void(const T&)>> setter, T startValue, T endValue,
                                 float duration) {
  auto c = std::make_shared<tween_detail::ValueCore<T>>();
  c->owner = std::move(owner);
  c->target = target;
  c->duration = duration;
  c->setter = std::move(setter);
  c->start = startValue;
  c->endArg = endValue;
  return Add(std::move(c));
}

#define KES_TWEEN_TYPE(T)                                                                                   \
  template TweenHandle TweenManager::To<T>(OwnerRef, const void*, std::type_identity_t<std::function<T()>>, \
                                           std::type_identity_t<std::function<void(const T&)>>, T, float);  \
  template TweenHandle TweenManager::FromTo<T>(OwnerRef, const void*,                                       \
                                               std::type_identity_t<std::function<void(const T&)>>, T, T, float);
KES_TWEEN_TYPE(float)
KES_TWEEN_TYPE(int)
KES_TWEEN_TYPE(Vec2)
KES_TWEEN_TYPE(Vec3)
KES_TWEEN_TYPE(Color)
#undef KES_TWEEN_TYPE

TweenHandle TweenManager::Punch(OwnerRef owner, const void* target, std::function<Vec3()> getter,
                                std::function<void(const Vec3&)> setter, Vec3 punch, float duration, int vibrato,
                                float elasticity) {
  auto c = std::make_shared<tween_detail::PunchCore>();
  c->owner = std::move(owner);
  c->target = target;
  c->duration = duration;
  c->getter = std::move(getter);
  c->setter = std::move(setter);
  // Under reduced motion a punch keeps still (it still takes its time and completes).
  c->punch = ReducedMotion() ? Vec3{0, 0, 0} : punch;
  c->vibrato = std::max(vibrato, 1);
  c->elasticity = std::clamp(elasticity, 0.0f, 1.0f);
  return Add(std::move(c));
}

TweenHandle TweenManager::Value(OwnerRef owner, const void* target, float from, float to, float duration,
                                std::function<void(float)> onValue) {
  std::function<void(const float&)> setter;
  if (onValue) setter = [fn = std::move(onValue)](const float& v) { fn(v); };
  return FromTo<float>(std::move(owner), target, std::move(setter), from, to, duration);
}

Sequence TweenManager::NewSequence(OwnerRef owner, const void* target) {
  auto c = std::make_shared<SequenceCore>();
  c->owner = std::move(owner);
  c->target = target;
  Sequence s{std::weak_ptr<Core>(c)};
  _tweens.push_back(std::move(c));
  return s;
}

int TweenManager::Kill(const void* target, bool complete) {
  if (!target) return 0;
  int n = 0;
  auto list = _tweens;  // completion callbacks may add or kill tweens
  for (auto& c : list) {
    if (!c->parent && c->Active() && c->target == target) {
      c->Kill(complete);
      ++n;
    }
  }
  return n;
}

int TweenManager::Complete(const void* target) {
  if (!target) return 0;
  int n = 0;
  auto list = _tweens;
  for (auto& c : list) {
    if (!c->parent && c->Active() && !c->Infinite() && c->target == target) {
      c->CompleteNow();
      ++n;
    }
  }
  return n;
}

bool TweenManager::IsTweening(const void* target) const {
  if (!target) return false;
  return std::any_of(_tweens.begin(), _tweens.end(), [&](const std::shared_ptr<Core>& c) {
    return !c->parent && c->Active() && c->target == target && OwnerExists(c->owner);
  });
}

int TweenManager::KillAll() {
  int n = 0;
  for (auto& c : _tweens) {
    if (!c->parent && c->Active()) {
      c->killed = true;
      ++n;
    }
  }
  return n;
}

size_t TweenManager::ActiveCount() const {
  return std::count_if(_tweens.begin(), _tweens.end(), [](const std::shared_ptr<Core>& c) {
    return !c->parent && c->Active() && OwnerExists(c->owner);
  });
}

void TweenManager::Tick(float scaledDt, float unscaledDt) {
  if (_ticking) {
    LogError("TweenManager::Tick called from inside a tween callback; ignored");
    return;
  }
  _ticking = true;
  if (!(scaledDt > 0)) scaledDt = 0;
  if (!(unscaledDt > 0)) unscaledDt = 0;
  // Tweens made by callbacks below land past `n` and start at the next Tick.
  const size_t n = _tweens.size();
  for (size_t i = 0; i < n; ++i) {
    std::shared_ptr<Core> c = _tweens[i];
    if (c->parent || !c->Active()) continue;
    if (!OwnerExists(c->owner)) {
      c->killed = true;  // silently: nothing fires into a dead owner
      continue;
    }
    try {
      c->Goto(c->elapsed + (c->unscaled ? unscaledDt : scaledDt));
    } catch (const std::exception& e) {
      LogError(std::string("tween stopped by an exception: ") + e.what());
      c->killed = true;
    } catch (...) {
      LogError("tween stopped by an exception");
      c->killed = true;
    }
  }
  std::erase_if(_tweens, [](const std::shared_ptr<Core>& c) { return c->parent || !c->Active(); });
  _ticking = false;
}

}  // namespace eng

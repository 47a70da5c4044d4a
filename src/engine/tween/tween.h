#pragma once
// Tweens: values driven from a start to an end over time, with delay, ease,
// loops and completion callbacks; and sequences that lay tweens out on a
// timeline. Every tween belongs to an owner: once the owner is gone the tween
// is dropped at the next Tick and nothing of it fires. A null owner means "no
// owner". Targets are only keys for Kill / Complete / IsTweening.
//
// Handles are weak: every call on a handle whose tween has ended is a no-op.
// Set a tween up (delay, loops) before appending it to a sequence; the
// sequence lays it out when it is appended and drives it from then on.
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/tween/ease.h"

namespace eng {

enum class LoopType { Restart, Yoyo };

namespace tween_detail {
class Core;
}

class TweenHandle {
public:
  TweenHandle() = default;

  // Seconds before the tween starts (and reads its start value); no effect once started.
  TweenHandle& SetDelay(float seconds);
  TweenHandle& SetEase(Ease ease);
  // loops: how many times to play (-1: without end; 0 counts as 1).
  TweenHandle& SetLoops(int loops, LoopType type = LoopType::Restart);
  // Runs on real time, ignoring the time scale.
  TweenHandle& SetUpdateUnscaled(bool unscaled = true);
  // Replaces the callback. Fires once, when the tween completes (not when killed).
  TweenHandle& OnComplete(std::function<void()> fn);
  // Fires after every step that sets a value.
  TweenHandle& OnUpdate(std::function<void()> fn);
  // The end value is read as an offset from the start value.
  TweenHandle& SetRelative(bool relative = true);

  // Not yet completed and not killed.
  bool IsActive() const;
  // Stops the tween; with complete, it first completes (end value, OnComplete).
  void Kill(bool complete = false);
  // Jumps to the end: the end value (for Yoyo, where the last loop ends) and
  // OnComplete once. No effect on a tween that loops without end.
  void Complete();

  const void* Target() const;
  // One loop's length in seconds (0 for an ended tween).
  float Duration() const;

protected:
  explicit TweenHandle(std::weak_ptr<tween_detail::Core> core) : _core(std::move(core)) {}
  std::weak_ptr<tween_detail::Core> _core;
  friend class TweenManager;
  friend class Sequence;
};

// A tween made of tweens: a timeline on which tweens and callbacks are placed.
// Its own ease (default Linear) shapes the whole timeline.
class Sequence : public TweenHandle {
public:
  Sequence() = default;
  // After everything placed so far.
  Sequence& Append(const TweenHandle& tween);
  // At the same start as the tween placed last.
  Sequence& Join(const TweenHandle& tween);
  Sequence& Insert(float atTime, const TweenHandle& tween);
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(std::function<void()> fn);
  Sequence& InsertCallback(float atTime, std::function<void()> fn);

private:
  using TweenHandle::TweenHandle;
  friend class TweenManager;
};

class TweenManager {
public:
  TweenManager();
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // From the value the getter gives when the tween starts (after its delay) to
  // endValue. T is float, int (rounded), Vec2, Vec3 or Color.
  template <class T>
  TweenHandle To(OwnerRef owner, const void* target, std::type_identity_t<std::function<T()>> getter,
                 std::type_identity_t<std::function<void(const T&)>> setter, T endValue, float duration);
  // From startValue to endValue (nothing read).
  template <class T>
  TweenHandle FromTo(OwnerRef owner, const void* target, std::type_identity_t<std::function<void(const T&)>> setter,
                     T startValue, T endValue, float duration);
  // Shakes around the start value by up to `punch`, `vibrato` times, and ends
  // exactly on the start value. elasticity 0: never past the start value; 1: as
  // far back as forward.
  TweenHandle Punch(OwnerRef owner, const void* target, std::function<Vec3()> getter,
                    std::function<void(const Vec3&)> setter, Vec3 punch, float duration, int vibrato = 10,
                    float elasticity = 1);
  // A plain number from `from` to `to`, handed to onValue each step.
  TweenHandle Value(OwnerRef owner, const void* target, float from, float to, float duration,
                    std::function<void(float)> onValue);
  Sequence NewSequence(OwnerRef owner, const void* target = nullptr);

  // These act on tweens and sequences not placed in a sequence; return how many they touched.
  int Kill(const void* target, bool complete = false);
  int Complete(const void* target);
  bool IsTweening(const void* target) const;
  int KillAll();  // fires nothing

  // Advances every tween by its delta (unscaled tweens by unscaledDt). Tweens
  // made during Tick start at the next Tick. Run it before RoutineRunner::Tick,
  // so a routine waiting for a tween goes on in the frame the tween completes.
  void Tick(float scaledDt, float unscaledDt);
  size_t ActiveCount() const;

private:
  TweenHandle Add(std::shared_ptr<tween_detail::Core> core);
  std::vector<std::shared_ptr<tween_detail::Core>> _tweens;
  bool _ticking = false;
};

}  // namespace eng

#pragma once
// Delayed calls by name, tied to an owner: Invoke / InvokeRepeating /
// CancelInvoke. Calls run from Tick in the order they come due (ties in the
// order they were scheduled), never re-entrantly: a call scheduled while Tick
// runs waits for the next Tick even with delay 0. A call whose owner died is
// dropped silently; while the owner is inactive (IsAliveForCallbacks false)
// its calls wait and run once it is active again. A null owner means "no
// owner": the call lives until it runs or is cancelled.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/owner.h"

namespace eng {

class Scheduler {
public:
  void Invoke(OwnerRef owner, std::string name, float seconds, std::function<void()> fn);
  // First run after `first` seconds, then every `interval` seconds (at most once a Tick).
  // An interval <= 0 is refused with an error line.
  void InvokeRepeating(OwnerRef owner, std::string name, float first, float interval, std::function<void()> fn);
  void CancelInvoke(OwnerRef owner);  // every call of the owner
  void CancelInvoke(OwnerRef owner, std::string_view name);
  bool IsInvoking(OwnerRef owner, std::string_view name) const;
  bool IsInvoking(OwnerRef owner) const;
  void CancelAll();

  // Advances by `scaledDt` seconds of game time and runs what came due.
  void Tick(float scaledDt);

  size_t PendingCount() const { return _calls.size(); }
  double Now() const { return _now; }

private:
  struct Call {
    OwnerRef owner;
    std::string name;
    double due = 0;
    double interval = 0;  // > 0: repeating
    uint64_t seq = 0;
    std::function<void()> fn;
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<Call>> _calls;
  double _now = 0;
  uint64_t _nextSeq = 0;
  bool _ticking = false;
};

}  // namespace eng

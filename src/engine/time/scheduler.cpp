#include "engine/time/scheduler.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"

namespace eng {
namespace {
// Sums of float frame times drift; a call due within this is due.
constexpr double kSlack = 1e-6;
}  // namespace

void Scheduler::Invoke(OwnerRef owner, std::string name, float seconds, std::function<void()> fn) {
  if (!fn || !OwnerExists(owner)) return;
  auto c = std::make_shared<Call>();
  c->owner = std::move(owner);
  c->name = std::move(name);
  c->due = _now + (seconds > 0 ? seconds : 0.0f);
  c->seq = _nextSeq++;
  c->fn = std::move(fn);
  _calls.push_back(std::move(c));
}

void Scheduler::InvokeRepeating(OwnerRef owner, std::string name, float first, float interval,
                                std::function<void()> fn) {
  if (!(interval > 0)) {
    LogError("InvokeRepeating \"" + name + "\": the interval must be above 0; not scheduled");
    return;
  }
  if (!fn || !OwnerExists(owner)) return;
  auto c = std::make_shared<Call>();
  c->owner = std::move(owner);
  c->name = std::move(name);
  c->due = _now + (first > 0 ? first : 0.0f);
  c->interval = interval;
  c->seq = _nextSeq++;
  c->fn = std::move(fn);
  _calls.push_back(std::move(c));
}

void Scheduler::CancelInvoke(OwnerRef owner) {
  std::erase_if(_calls, [&](const std::shared_ptr<Call>& c) {
    if (!SameOwner(c->owner, owner)) return false;
    c->cancelled = true;
    return true;
  });
}

void Scheduler::CancelInvoke(OwnerRef owner, std::string_view name) {
  std::erase_if(_calls, [&](const std::shared_ptr<Call>& c) {
    if (!SameOwner(c->owner, owner) || c->name != name) return false;
    c->cancelled = true;
    return true;
  });
}

bool Scheduler::IsInvoking(OwnerRef owner, std::string_view name) const {
  return std::any_of(_calls.begin(), _calls.end(), [&](const std::shared_ptr<Call>& c) {
    return SameOwner(c->owner, owner) && c->name == name && OwnerExists(c->owner);
  });
}

bool Scheduler::IsInvoking(OwnerRef owner) const {
  return std::any_of(_calls.begin(), _calls.end(), [&](const std::shared_ptr<Call>& c) {
    return SameOwner(c->owner, owner) && OwnerExists(c->owner);
  });
}

void Scheduler::CancelAll() {
  for (auto& c : _calls) c->cancelled = true;
  _calls.clear();
}

void Scheduler::Tick(float scaledDt) {
  if (_ticking) {
    LogError("Scheduler::Tick called from inside a delayed call; ignored");
    return;
  }
  _ticking = true;
  if (scaledDt > 0) _now += scaledDt;

  // Drop calls of owners that died, then take what is due now. Calls added
  // while these run are not in the list, so they wait for the next Tick.
  std::erase_if(_calls, [](const std::shared_ptr<Call>& c) {
    if (OwnerExists(c->owner)) return false;
    c->cancelled = true;
    return true;
  });
  std::vector<std::shared_ptr<Call>> due;
  for (auto& c : _calls)
    if (c->due <= _now + kSlack) due.push_back(c);
  std::sort(due.begin(), due.end(),
            [](const auto& a, const auto& b) { return a->due != b->due ? a->due < b->due : a->seq < b->seq; });

  for (auto& c : due) {
    if (c->cancelled) continue;  // cancelled by an earlier call of this Tick
    if (!OwnerExists(c->owner)) {
      c->cancelled = true;
      std::erase(_calls, c);
      continue;
    }
    if (!OwnerActive(c->owner)) continue;  // waits until the owner is active again
    std::function<void()> fn;
    if (c->interval > 0) {
      c->due += c->interval;
      c->seq = _nextSeq++;
      fn = c->fn;  // the call may cancel itself while it runs
    } else {
      c->cancelled = true;
      std::erase(_calls, c);
      fn = std::move(c->fn);
    }
    try {
      fn();
    } catch (const std::exception& e) {
      LogError("delayed call \"" + c->name + "\" threw: " + e.what());
    } catch (...) {
      LogError("delayed call \"" + c->name + "\" threw");
    }
  }
  _ticking = false;
}

}  // namespace eng

/*
 * Gives screen elements restartable and awaitable routines, and shows or hides them through one
 * CanvasGroup that Awake finds or adds. SetActiveCanvasGroup uses that group unchecked, so Awake
 * must have run first.
 */
#include "app/managed_object.h"

eng::RoutineHandle QelObject::RestartCo(std::optional<eng::RoutineHandle> running, std::optional<eng::Routine> next) {
  if (running) running->Stop();
  if (!next) return {};
  return eng::StartRoutine(this, std::move(*next));
}

eng::Routine QelObject::WaitEnd(std::optional<eng::RoutineHandle> r) {
  if (!r) {
    co_await eng::WaitFrames(2);
    co_return;
  }
  co_await *r;
}

eng::Routine QelObject::WaitFor(float waitTime) {
  // Cleared on entry, so a skip left over from an earlier wait does not end this one; one raised
  // during the wait ends it at the next frame.
  isSkip = false;
  float elapsed = 0;
  while (elapsed <= waitTime && !isSkip) {
    co_await eng::NextFrame();
    elapsed += eng::Time().deltaTime;
  }
}

void CanvasRootObject::Awake() {
  UIObject::Awake();
  group = node->GetComponent<eng::CanvasGroup>();
  if (!group) group = node->AddComponent<eng::CanvasGroup>();
}

void CanvasRootObject::SetActiveCanvasGroup(bool enable, float fadeTime) {
  // A fade still running from an earlier call would go on writing alpha towards the old target, so
  // it is stopped first.
  eng::Tweens().Kill(group);
  group->interactable = enable;
  float target = enable ? 1.0f : 0.0f;
  if (fadeTime != 0) {
    eng::CanvasGroup* g = group;
    eng::Tweens().To<float>(
        this, g, [g] { return g->alpha; }, [g](const float& a) { g->alpha = a; }, target, fadeTime);
  } else {
    group->alpha = target;
  }
  group->blocksRaycasts = enable;
}

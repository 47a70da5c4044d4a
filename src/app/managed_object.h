#pragma once
// The lifecycle every behaviour-carrying element follows: PreInit once after
// creation, Init each time it is shown or handed out, Release each time it is
// hidden or given back. Subclasses call the base first.
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/node.h"
#include "engine/ui/ui.h"

class IManagedObject {
public:
  virtual ~IManagedObject() = default;
  virtual void PreInit() = 0;
  virtual void Init() = 0;
  virtual void Release() = 0;
};

class QelObject : public eng::Component {
public:
  bool isSkip = false;
  bool isInit = false;
  // Once, after creation.
  virtual void PreInit() {}
  // Each time the element is shown or taken into use.
  virtual void Init() { isInit = true; }
  // Each time it is hidden or given back.
  virtual void Release() { isInit = false; }

  // Stops `running` (if any) and starts `next` (if given).
  eng::RoutineHandle RestartCo(std::optional<eng::RoutineHandle> running, std::optional<eng::Routine> next);
  // Waits until `r` ended; given none, two frames.
  eng::Routine WaitEnd(std::optional<eng::RoutineHandle> r);
  // Waits `waitTime` seconds of frames, or until isSkip is set.
  eng::Routine WaitFor(float waitTime);
};

class UIObject : public QelObject {
public:
  eng::RectTransform* recTr = nullptr;
  void Awake() override { recTr = &node->rect; }
};

class CanvasRootObject : public UIObject {
public:
  eng::CanvasGroup* group = nullptr;
  eng::CanvasGroup* Group() const { return group; }
  void Awake() override;
  // Shows or hides the element; touches follow at once, the alpha over fadeTime.
  void SetActiveCanvasGroup(bool enable, float fadeTime = 0);
};

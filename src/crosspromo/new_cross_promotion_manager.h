#pragma once
// Downloads and shows promotions for the maker's other games.
#include "app/singleton.h"
#include "engine/core/engine.h"

// The module's own copy of the one-instance access: it reports duplicates.
template <class T>
using CrossPromotionSingleton = SingletonBase<T, false>;

class NewCrossPromotionManager : public CrossPromotionSingleton<NewCrossPromotionManager> {
public:
  const char* TypeName() const override { return "NewCrossPromotionManager"; }
  eng::Routine InitNewCrossPromotionManager(bool a, bool b, bool c);
  bool HasActiveVideoView() const { return false; }
  bool HasActiveFullScreenView() const { return false; }
  void CloseVideoView() {}
  void DestroyFullScreenView() {}
  // The stage menu's offers: nothing to show until a catalogue is downloaded.
  void ShowIntersitial();
  eng::Routine ShowVideo(float waitTime);
  bool isInit = false;
};

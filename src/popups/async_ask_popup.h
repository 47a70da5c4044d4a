#pragma once
// The restore question: the cloud holds more progress than this device; restore it, or keep this device's.
#include "popups/popup_base.h"

namespace eng {
class Text;
}

class AsyncAskPopup : public PopupBase {
public:
  const char* TypeName() const override { return "AsyncAskPopup"; }
  void Awake() override;
  void PreInit() override;
  void Init() override;
  void Release() override;
  void OnPressedYesBtn();
  void OnPressedCloseButton() override;
  void OnPressedBackKey() override { OnPressedCloseButton(); }

  eng::Text* decs = nullptr;
  bool isLoad = false;
};

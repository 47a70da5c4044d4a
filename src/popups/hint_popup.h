#pragma once
// The explanation shown at the player's very first hint press; when it goes, the hint is used.
#include "popups/popup_base.h"

namespace eng {
class Text;
}

class HintPopup : public PopupBase {
public:
  const char* TypeName() const override { return "HintPopup"; }
  void Awake() override;
  void PreInit() override;
  // The explanation with the hint's price.
  void Init() override;
  // However the popup goes (close button, back key), the hint press it stood in for now happens.
  void Release() override;
  void OnPressedBackKey() override { PopupBase::OnPressedBackKey(); }
  void OnPressedCloseButton() override { PopupBase::OnPressedCloseButton(); }

  eng::Text* ment = nullptr;
};

#include "popups/popup_components.h"

#include "engine/ui/layout.h"
#include "popups/hint_popup.h"
#include "popups/popup_manager.h"
#include "popups/tutorial_popups.h"

void RegisterPopupComponents() {
  using eng::ComponentRegistry;
  ComponentRegistry::Register<PopupManager>("PopupManager");
  ComponentRegistry::Register<Dimming>("Dimming");
  ComponentRegistry::Register<CountryColorObject>("CountryColorObject");
  ComponentRegistry::Register<BasicPopup>("BasicPopup");
  ComponentRegistry::Register<LoadingPopup>("LoadingPopup");
  ComponentRegistry::Register<HintPopup>("HintPopup");
  ComponentRegistry::Register<TutorialPopup>("TutorialPopup");
  ComponentRegistry::Register<Tutorial2Popup>("Tutorial2Popup");
  ComponentRegistry::Register<Tutorial3Popup>("Tutorial3Popup");
  ComponentRegistry::Register<Tutorial4Popup>("Tutorial4Popup");
}

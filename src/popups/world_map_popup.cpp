/*
 * Fills the postcard popup: Awake looks up the widgets by node name, then Init writes the chosen
 * country's names, picture and colours into those that were found.
 */
#include "popups/world_map_popup.h"

#include "engine/ui/ui.h"
#include "popups/stage_popup_util.h"

void WorldMapPopup::Awake() {
  PopupBase::Awake();
  // Gives null when the node or its component is absent, which is why Init tests each pointer
  // before using it.
  auto text = [this](const char* name) {
    eng::Node* n = node->FindDeep(name);
    return n ? n->GetComponent<eng::Text>() : nullptr;
  };
  auto image = [this](const char* name) {
    eng::Node* n = node->FindDeep(name);
    return n ? n->GetComponent<eng::Image>() : nullptr;
  };
  countryTxt = text("countryTxt");
  randmarkTxt = text("randmarkTxt");
  c_countryTxt = text("c_countryTxt");
  c_randmarkTxt = text("c_randmarkTxt");
  countryImg = image("countryImg");
  cap = image("cap");
  closeBtn = image("OnPressedCloseButton");
}

void WorldMapPopup::Init() {
  PopupBase::Init();
  // Without a country for this index the widgets keep what they already had.
  const CountryClass* country = StagePopupCountry(CountryCnt, "world map popup");
  if (!country) return;
  std::string name = InStagePopupLanguage(country->countryName);
  std::string landmark = InStagePopupLanguage(country->randmarkName);
  if (countryImg) countryImg->SetSprite(country->cardSprite);
  for (eng::Text* t : {countryTxt, c_countryTxt})
    if (t) t->text = name;
  for (eng::Text* t : {randmarkTxt, c_randmarkTxt})
    if (t) t->text = landmark;
  if (cap) cap->color = country->MainColor();
  if (closeBtn) closeBtn->color = country->CloseBtnColor();
}

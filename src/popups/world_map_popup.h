#pragma once
// The postcard of a country already passed, opened from the world map's postcard grid.
#include "menus/world_map.h"
#include "popups/popup_base.h"

namespace eng {
class Image;
class Text;
}  // namespace eng

class WorldMapPopup : public PopupBase {
public:
  // The 0-based country to show; the world map sets it before asking for this popup.
  static inline int& CountryCnt = WorldMap::popupCountryCnt;

  const char* TypeName() const override { return "WorldMapPopup"; }
  void Awake() override;
  void PreInit() override { PopupBase::PreInit(); }
  // The postcard, names and colours of country CountryCnt.
  void Init() override;
  void Release() override { PopupBase::Release(); }
  void OnPressedBackKey() override { PopupBase::OnPressedBackKey(); }
  void OnPressedCloseButton() override { PopupBase::OnPressedCloseButton(); }

  eng::Text* countryTxt = nullptr;
  eng::Text* randmarkTxt = nullptr;
  eng::Text* c_countryTxt = nullptr;
  eng::Text* c_randmarkTxt = nullptr;
  eng::Image* countryImg = nullptr;
  eng::Image* cap = nullptr;
  eng::Image* closeBtn = nullptr;
};

#pragma once
// The current-word display above the wheel: the letters traced so far on a pill in the country's colour.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/managed_object.h"
#include "data/content_tables.h"
#include "engine/ui/ui.h"

namespace eng {
class Animator;
}

// Makes a text's node as wide as its text. Measures with the renderer while drawing; between draws (and without
// a renderer) it estimates from the font size, so a width is known at once.
class ContentSizeFitter : public eng::Graphic {
public:
  ContentSizeFitter() { raycastTarget = false; }
  const char* TypeName() const override { return "ContentSizeFitter"; }
  void Awake() override;
  void Draw(eng::DrawContext& ctx, const eng::Affine& toScreen, float alpha) override;
  // Sets the text node's width now; returns it (canvas units).
  float SetLayoutHorizontal(eng::IRenderer* renderer = nullptr);
  // Called after the width changed (the display widens its pill).
  std::function<void(float width)> onFitted;

  static float EstimateWidth(const std::string& text, float fontSize);

private:
  eng::Text* _text = nullptr;
};

class CurrentText : public CanvasRootObject {
public:
  const char* TypeName() const override { return "CurrentText"; }
  // {"fonts": [...3], "offset": 40}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;

  void PreInit() override;
  void Init() override;
  void Release() override;
  void UpdateText(const std::string& text);
  void StartAnim();
  void ShakeAnim();
  void ClearAnim();
  void BonusAnim();
  void AnimEnd();

  eng::Text* currentTxt = nullptr;
  eng::Image* bgImg = nullptr;
  ContentSizeFitter* fitter = nullptr;
  std::array<std::shared_ptr<eng::Font>, 3> fonts;
  const std::vector<CountryClass>* countries = nullptr;
  eng::Animator* myAnim = nullptr;
  float offset = 40;

private:
  void Play(const std::string& state);
  std::array<std::string, 3> _fontNames;
};

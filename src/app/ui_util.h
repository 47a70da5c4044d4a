#pragma once
// Screen fitting for the 1080 x 1920 reference, text placeholders, per-element
// fitters, the press feedback of buttons, and small list/transform/easing helpers.
#include <functional>
#include <string>
#include <vector>

#include "app/managed_object.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/ui/ui.h"

class DeviceUtil {
public:
  // 1 matches the height, 0 the width.
  static float GetScaleMatch();
  static bool IsIphoneX();
  // A screen at least twice as tall as it is wide (1080 x 2340, 1125 x 2436 and taller) has a notch or camera
  // hole at the top and a home bar at the bottom: SafeAreaSetter moves its elements clear of them.
  static bool HasSafeArea();
  static float GetCanvasScale(eng::Vec2 targetResolutionSize, float matchWidthOrHeight = -1);
  static eng::Vec2 GetResolutionCanvasSize(eng::Vec2 targetResolutionSize, float matchWidthOrHeight = -1);
  static float GetOrthgraphicSize(eng::Vec2 targetResolution);
};

class GameUtil {
public:
  static float GetScaleMatch();
  static std::string ReplaceXX(const std::string& xxString, int intValue);
  static std::string ReplaceXX(const std::string& xxString, const std::string& strValue);
};

enum class StretchType : int { TopStretch = 0, BottomStretch = 1 };

class SafeAreaSetter : public eng::Component {
public:
  const char* TypeName() const override { return "SafeAreaSetter"; }
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  StretchType _stretchType = StretchType::TopStretch;
  float _offsetY = 0;
};

class MatchIPX : public eng::Component {
public:
  const char* TypeName() const override { return "MatchIPX"; }
  void Awake() override;
};

// Shrinks the button's graphic while pressed and clicks on a release over it.
class ButtonEffectBase : public eng::Component,
                         public eng::IPointerDownHandler,
                         public eng::IPointerUpHandler,
                         public eng::IPointerEnterHandler,
                         public eng::IPointerExitHandler {
public:
  const char* TypeName() const override { return "ButtonEffectBase"; }
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void OnPointerDown(eng::PointerEvent& e) override;
  void OnPointerUp(eng::PointerEvent& e) override;
  void OnPointerEnter(eng::PointerEvent& e) override;
  void OnPointerExit(eng::PointerEvent& e) override;
  void SetBtnAnim(bool anim) { isButtonAnimation = anim; }

  eng::Node* graphicTrs = nullptr;
  bool isButtonAnimation = true;
  bool _isPressed = false;
  bool _isPlayButtonClickSound = false;
  eng::Button* button = nullptr;

private:
  std::string _graphicName;
};

class AlphaButton : public eng::Component {
public:
  const char* TypeName() const override { return "AlphaButton"; }
  void Deserialize(const nlohmann::json& d) override;
  void OnEnable() override;
  float AlphaThreshold = 0.1f;

private:
  bool _applied = false;
};

using EasingMethod = std::function<float(float start, float end, float value)>;

class EasingUtil {
public:
  static float linear(float start, float end, float value);
  static eng::Vec3 EaseVector3(const EasingMethod& method, eng::Vec3 start, eng::Vec3 end, float value);
};

template <class T>
T& GetLast(std::vector<T>& list) {
  return list.back();
}
template <class T>
T& GetRandom(std::vector<T>& list) {
  return list[static_cast<size_t>(eng::RandomRange(0, static_cast<int>(list.size())))];
}
// Moves the node so that its world y is `y`, keeping world x.
void SetY(eng::Node* transform, float y);

// Gives `card` (a frame round `img`) the proportions of img's sprite: as high as `box`, as wide as they ask,
// up to 1.6 times box's width. The frame keeps its border round the picture.
void FitCardToSprite(eng::Node* card, eng::Image* img, eng::Vec2 box);

// Registers the app's component types for layouts.
void RegisterAppComponents();

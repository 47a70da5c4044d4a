/*
 * Computes canvas scale from the screen's pixel size, and holds the small layout components and
 * helpers built on it. GetScaleMatch picks the side to match, GetCanvasScale turns that into a
 * factor, and the canvas and camera sizes are derived from the factor. The components change their
 * node in Awake or OnEnable, while ButtonEffectBase carries its press state from one pointer event
 * to the next.
 */
#include "app/ui_util.h"

#include <algorithm>
#include <cmath>

#include "app/sound_manager.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

float DeviceUtil::GetScaleMatch() {
  eng::Vec2 s = eng::Screen::SizePx();
  // 1080 x 1920 gives 0.5625 and matches the height; 1080 x 2340 gives 0.46 and matches the width.
  return s.x / s.y >= 0.55f ? 1.0f : 0.0f;
}

bool DeviceUtil::IsIphoneX() {
  eng::Vec2 s = eng::Screen::SizePx();
  return static_cast<int>(s.x) == 1125 && static_cast<int>(s.y) == 2436;
}

bool DeviceUtil::HasSafeArea() {
  eng::Vec2 s = eng::Screen::SizePx();
  // 1080 x 2340 passes, as 2.1 * 1080 is 2268; 1080 x 2160 does not.
  return IsIphoneX() || (s.x > 0 && s.y >= 2.1f * s.x);
}

float DeviceUtil::GetCanvasScale(eng::Vec2 target, float match) {
  if (match < 0) match = GetScaleMatch();
  eng::Vec2 s = eng::Screen::SizePx();
  // Blending the logarithms makes doubling one side and halving the other cancel out at match 0.5:
  // factors 2 and 0.5 give 1, where a plain average would give 1.25.
  float a = std::log2(s.x / target.x), b = std::log2(s.y / target.y);
  float t = eng::Clamp01(match);
  return std::pow(2.0f, a + (b - a) * t);
}

eng::Vec2 DeviceUtil::GetResolutionCanvasSize(eng::Vec2 target, float match) {
  float scale = GetCanvasScale(target, match);
  eng::Vec2 s = eng::Screen::SizePx();
  return {s.x / scale, s.y / scale};
}

float DeviceUtil::GetOrthgraphicSize(eng::Vec2 target) {
  // Half the screen height at 100 pixels per unit, in canvas scale: 1080 x 1920 on the same target
  // gives 9.6, 1080 x 2340 gives 11.7.
  return eng::Screen::SizePx().y * 0.01f * 0.5f / GetCanvasScale(target, -1);
}

float GameUtil::GetScaleMatch() {
  eng::Vec2 s = eng::Screen::SizePx();
  // Stricter than DeviceUtil's limit: 1000 x 1800 (0.556) gives 0 here and 1 there.
  return s.x / s.y >= 0.5625f ? 1.0f : 0.0f;
}

std::string GameUtil::ReplaceXX(const std::string& xxString, int intValue) {
  return ReplaceXX(xxString, std::to_string(intValue));
}

std::string GameUtil::ReplaceXX(const std::string& xxString, const std::string& strValue) {
  std::string out;
  out.reserve(xxString.size());
  for (size_t i = 0; i < xxString.size();) {
    // One pass from the left, and inserted text is not searched again, so a value containing XX
    // cannot loop. "XXX" with 5 becomes "5X".
    if (xxString.compare(i, 2, "XX") == 0) {
      out += strValue;
      i += 2;
    } else {
      out += xxString[i++];
    }
  }
  return out;
}

void SafeAreaSetter::Deserialize(const nlohmann::json& d) {
  _stretchType = static_cast<StretchType>(d.value("stretchType", 0));
  _offsetY = d.value("offsetY", 0.0f);
}

void SafeAreaSetter::Awake() {
  if (!DeviceUtil::HasSafeArea()) return;
  float amount = _offsetY + 140;
  auto& p = node->rect.anchoredPosition;
  // Top elements move down and others up, by 140 plus the layout's offset. The shift adds to the
  // current position, so running it twice would move the node twice.
  p.y += _stretchType == StretchType::TopStretch ? -amount : amount;
}

void MatchIPX::Awake() {
  if (auto* c = node->GetComponent<eng::Canvas>()) {
    c->matchWidthOrHeight = DeviceUtil::GetScaleMatch();
    c->Refresh();
  }
}

void ButtonEffectBase::Deserialize(const nlohmann::json& d) {
  _graphicName = d.value("graphic", std::string());
  isButtonAnimation = d.value("isButtonAnimation", true);
}

void ButtonEffectBase::Awake() {
  button = node->GetComponent<eng::Button>();
  graphicTrs = _graphicName.empty() ? node : node->FindDeep(_graphicName);
  // The press animation needs a target, so a missing graphic falls back to the button's own node.
  if (!graphicTrs) graphicTrs = node;
}

void ButtonEffectBase::OnPointerDown(eng::PointerEvent&) {
  if (button && !button->IsInteractable()) return;
  _isPressed = true;
  _isPlayButtonClickSound = true;
  if (isButtonAnimation) {
    // Finishes running tweens first, so that they do not overwrite the pressed scale.
    eng::Tweens().Complete(graphicTrs);
    graphicTrs->rect.localScale = {0.8f, 0.8f, 0};
  }
}

void ButtonEffectBase::OnPointerExit(eng::PointerEvent&) {
  // Leaving while pressed cancels the click sound; coming back before the release restores it.
  if (_isPressed) _isPlayButtonClickSound = false;
}

void ButtonEffectBase::OnPointerEnter(eng::PointerEvent&) {
  if (_isPressed) _isPlayButtonClickSound = true;
}

void ButtonEffectBase::OnPointerUp(eng::PointerEvent&) {
  if (button && !button->IsInteractable()) return;
  _isPressed = false;
  if (isButtonAnimation) {
    eng::Tweens().Complete(graphicTrs);
    graphicTrs->rect.localScale = {1, 1, 1};
  }
  if (_isPlayButtonClickSound) SoundManager::Instance()->PlayEffect(EffectSound::ButtonClick);
}

void AlphaButton::Deserialize(const nlohmann::json& d) { AlphaThreshold = d.value("alphaThreshold", AlphaThreshold); }

void AlphaButton::OnEnable() {
  // Applied on the first enable only, so a threshold changed at run time survives switching the
  // node off and on.
  if (_applied) return;
  _applied = true;
  if (auto* img = node->GetComponent<eng::Image>()) img->alphaHitTestMinimumThreshold = AlphaThreshold;
}

float EasingUtil::linear(float start, float end, float value) { return start + (end - start) * eng::Clamp01(value); }

eng::Vec3 EasingUtil::EaseVector3(const EasingMethod& method, eng::Vec3 s, eng::Vec3 e, float value) {
  return {method(s.x, e.x, value), method(s.y, e.y, value), method(s.z, e.z, value)};
}

void SetY(eng::Node* transform, float y) {
  eng::Vec3 p = transform->WorldPosition();
  transform->SetWorldPosition({p.x, y, p.z});
}

void FitCardToSprite(eng::Node* card, eng::Image* img, eng::Vec2 box) {
  if (!card || !img || box.x <= 0 || box.y <= 0) return;
  eng::Vec2 inset = img->node->rect.sizeDelta * -1.0f;  // the frame round the picture (img stretches inside it)
  float ratio = 4.0f / 3.0f;
  if (img->sprite && img->sprite->region.h > 0) ratio = img->sprite->region.w / img->sprite->region.h;
  // Starts from the full box height and caps the width. With box 800 x 600, border 40 x 40 and
  // ratio 2, the picture is 1120 x 560 and the card 1160 x 600. At ratio 3 the width stops at
  // 1240, so the height drops to about 413 and the card is 1280 x 453.
  float h = box.y - inset.y;
  float w = std::min(h * ratio, box.x * 1.6f - inset.x);
  h = w / ratio;
  card->rect.sizeDelta = {w + inset.x, h + inset.y};
}

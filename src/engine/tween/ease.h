#pragma once
// The standard easing curves (Penner's formulas) that tweens shape their time with.
#include <string_view>

namespace eng {

enum class Ease {
  Linear,
  InSine,
  OutSine,
  InOutSine,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InQuart,
  OutQuart,
  InOutQuart,
  InQuint,
  OutQuint,
  InOutQuint,
  InExpo,
  OutExpo,
  InOutExpo,
  InCirc,
  OutCirc,
  InOutCirc,
  InElastic,
  OutElastic,
  InOutElastic,
  InBack,
  OutBack,
  InOutBack,
  InBounce,
  OutBounce,
  InOutBounce,
};

// What a tween uses when no ease is set.
inline constexpr Ease kDefaultEase = Ease::OutQuad;
// Overshoot of the Back eases.
inline constexpr float kBackOvershoot = 1.70158f;

// Eased time for t in [0, 1]: 0 at 0 and 1 at 1 exactly; Back and Elastic leave [0, 1] between.
float Evaluate(Ease ease, float t);

// Name as written in data files ("OutBack"); case does not matter. An unknown
// name gives Linear and an error line.
Ease ParseEase(std::string_view name);
const char* EaseName(Ease ease);

}  // namespace eng

#pragma once
// Reduced motion, for players who find movement on screen uncomfortable: punches and shakes keep still, tweens run
// in a fraction of their time and particle systems skip their bursts. What happens stays the same; only how it
// moves changes.
namespace eng {

void SetReducedMotion(bool on);
bool ReducedMotion();
// Share of a tween's time it keeps under reduced motion.
constexpr float kReducedMotionTimeScale = 0.35f;

}  // namespace eng

/*
 * Stores one process-wide flag; toggling it leaves already created tweens unchanged.
 */
#include "engine/tween/motion.h"

namespace eng {
namespace {
bool gReduced = false;
}
void SetReducedMotion(bool on) { gReduced = on; }
bool ReducedMotion() { return gReduced; }
}  // namespace eng

#pragma once
// A flag on the maps (the world map and the new stage popup): the look of a passed stage, or of the stage in
// progress with its glow and sparkle.
#include <array>

#include "app/managed_object.h"
#include "engine/core/math.h"

namespace eng {
class Animator;
class Image;
class ParticleSystem;
}  // namespace eng

class PlagObj : public UIObject, public IManagedObject {
public:
  const char* TypeName() const override { return "PlagObj"; }
  // Finds bg0..bg2, particle, starParticle and the animator below this node.
  void Awake() override;
  void PreInit() override {}
  void Init() override { UIObject::Init(); }
  void Release() override;

  bool IsPlaying() const { return isPlaying; }
  // bg[0] shows exactly when false, bg[1] and bg[2] exactly when true.
  void SetIsPlaying(bool value);
  // The planting animation ("OnPlag2").
  void PlayStickAnim();
  void OnParticle();
  void OnStarParticle();

  std::array<eng::Image*, 3> bg{};
  eng::ParticleSystem* particle = nullptr;
  eng::ParticleSystem* starParticle = nullptr;
  eng::Animator* myAnim = nullptr;
  bool isPlaying = false;
};

// Country flag points are pixels of the world picture (2020 x 1332, origin top-left, y down). This is the
// same point relative to the centre of the picture shown `shownMapWidth` canvas units wide (y up).
eng::Vec2 PlagMapPosition(eng::Vec2 plagPos, float shownMapWidth);
inline constexpr float kWorldPictureWidth = 2020;
inline constexpr float kWorldPictureHeight = 1332;

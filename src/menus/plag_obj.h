#pragma once
// A flag on the maps (the world map and the new stage popup): the look of a passed stage, or of the stage in
// progress with its glow and sparkle.
#include <array>
#include <functional>
#include <vector>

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

// Flags of passed stages that stand close together on a map merge into one marker with their count, so a map
// of many stages stays readable (Europe alone holds a dozen). The flag of the stage in progress never merges.
struct PlagCluster {
  eng::Vec2 at;                 // the members' mean position, in the flags' layer
  std::vector<size_t> members;  // indices into the points given
};
// Markers whose boxes (`box`: the half-distances at which two markers start to cross, in x and y) overlap merge,
// the most overlapping first, until none overlap. Every point is in exactly one cluster.
std::vector<PlagCluster> ClusterPlags(const std::vector<eng::Vec2>& points, eng::Vec2 box);

class PlagClusterMarkers {
public:
  // `templ` is the marker (a flag with a count, its text named "countTxt"), kept inactive; copies go under
  // the template's parent, the flags' layer.
  explicit PlagClusterMarkers(eng::Node* templ = nullptr);
  void SetTemplate(eng::Node* templ);
  // Merges the active passed flags of `flags` whose markers would overlap (ClusterPlags): their flags hide and a
  // marker with their count stands in their place. Call again after the flags move; Clear() undoes it.
  void Show(const std::vector<PlagObj*>& flags, eng::Vec2 box);
  void Clear();
  struct Shown {
    eng::Vec2 at;
    int count;
  };
  std::vector<Shown> Markers() const;
  // Every marker drawn at this scale (the map zooms under them, they keep their size).
  void SetScale(float k);
  // A press on a marker (its button "OnPressedPlagCluster"); markers without it take no touches.
  std::function<void(eng::Vec2 at)> onPressed;

private:
  eng::Node* _templ = nullptr;
  float _scale = 1;
  std::vector<eng::Node*> _markers;  // made as needed, kept for the next showing
  std::vector<int> _counts;
  std::vector<PlagObj*> _hidden;
};
// Two flags nearer than this (a share of the map's width, across and up) would cover each other: a flag is
// about 60 x 80 units on a map 1080 wide, a marker with its count a little more.
inline eng::Vec2 PlagClusterBox(float mapWidth) { return {mapWidth * 0.068f, mapWidth * 0.082f}; }

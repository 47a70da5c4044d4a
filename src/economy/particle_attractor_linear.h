#pragma once
// Pulls the particles of its own particle system towards a target node: each frame a particle moves by a
// share of what is left of its way that grows with its age (up to half), so the burst first spreads out and
// then speeds into the target.
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/node.h"
#include "engine/fx/particles.h"
#include "engine/time/routine.h"

class ParticleAttractorLinear : public eng::Component {
public:
  const char* TypeName() const override { return "ParticleAttractorLinear"; }
  // {"target": "<node name>"}: the nearest node of that name, looking outwards from this one.
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;

  // Moves this object to `_startPos` (a canvas position), stops a pull still running and starts a new
  // one: after `dleay` seconds the system plays, after `delay2` more the pull begins.
  void Init(eng::Vec2 _startPos, float dleay, float delay2);

  void SetTarget(eng::Node* target) { _target = eng::OwnerRef(target); }
  // None once the target is gone.
  eng::Node* Target() const {
    return _target.Alive() ? const_cast<eng::Node*>(static_cast<const eng::Node*>(_target.ptr)) : nullptr;
  }
  eng::ParticleSystem* System() const { return _ps; }
  // Called as coins reach the target during a pull: how many of the pull's particles have arrived (or died on
  // the way) and how many there were; once more with landed == total when the pull ends.
  std::function<void(int landed, int total)> onLand;
  // How near to the target point a particle counts as arrived, in canvas units.
  static constexpr float kLandRadius = 60;

  // A pull routine is running.
  bool IsPulling() const { return !_particleRoutine.IsDone(); }

  // Where the particles head, in canvas units: a little above the target's pivot.
  static constexpr eng::Vec2 kTargetOffset{0, 5};

private:
  eng::Routine Pull(float dleay, float delay2);
  // One frame of the pull over the live particles.
  void Attract(float delay2);

  std::string _targetName;
  eng::OwnerRef _target;
  eng::ParticleSystem* _ps = nullptr;
  std::vector<eng::Particle> _particles;
  std::vector<eng::Vec2> _particleStartPosArr;
  int _numParticlesAlive = 0;
  int _pullTotal = 0;  // particles alive when the pull began
  int _landed = 0;
  void ReportLanded(int landed);
  eng::RoutineHandle _particleRoutine;
};

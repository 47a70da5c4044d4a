/*
 * Draws a burst of particles into a target node with a coroutine. Init places the node and starts
 * Pull, which waits, plays the system, waits again, takes the live count as the total and then
 * runs Attract once a frame while the system plays. Attract moves the particles and hands an
 * arrival count to ReportLanded, which passes it on to onLand.
 */
#include "economy/particle_attractor_linear.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"

void ParticleAttractorLinear::Deserialize(const nlohmann::json& d) {
  eng::Component::Deserialize(d);
  if (d.contains("target") && d["target"].is_string()) _targetName = d["target"].get<std::string>();
}

void ParticleAttractorLinear::Awake() {
  _ps = node->GetComponent<eng::ParticleSystem>();
  if (!_ps) eng::LogError("[QZ] ParticleAttractorLinear on " + node->Path() + ": no particle system on the node");
  if (!_targetName.empty() && !Target()) {
    // The nearest node of that name: a sibling's subtree before anything further out.
    for (eng::Node* n = node->Parent(); n && !Target(); n = n->Parent())
      if (eng::Node* t = n->FindDeep(_targetName)) SetTarget(t);
    if (!Target())
      eng::LogError("[QZ] ParticleAttractorLinear on " + node->Path() + ": no target named " + _targetName);
  }
}

void ParticleAttractorLinear::Init(eng::Vec2 _startPos, float dleay, float delay2) {
  node->SetWorldPosition({_startPos.x, _startPos.y, 0});
  // The old routine shares the particle buffer and the counters with the new one, so it has to
  // stop first.
  _particleRoutine.Stop();
  _particleRoutine = eng::StartRoutine(this, Pull(dleay, delay2));
}

eng::Routine ParticleAttractorLinear::Pull(float dleay, float delay2) {
  co_await eng::WaitSeconds(dleay);
  if (!_ps) co_return;
  _ps->Play();
  co_await eng::WaitSeconds(delay2);

  _numParticlesAlive = _ps->GetParticles(_particles);
  _particleStartPosArr.resize(_particles.size());
  for (int i = 0; i < _numParticlesAlive; ++i)
    _particleStartPosArr[static_cast<size_t>(i)] = _particles[static_cast<size_t>(i)].position;
  _pullTotal = _numParticlesAlive;
  _landed = 0;

  while (_ps->isPlaying()) {
    Attract(delay2);
    co_await eng::NextFrame();
  }
  ReportLanded(_pullTotal);
}

void ParticleAttractorLinear::ReportLanded(int landed) {
  // The lower bound keeps the reported count from falling when a particle leaves the radius again;
  // the upper one holds it at the total.
  landed = std::clamp(landed, _landed, _pullTotal);
  bool last = landed == _pullTotal;
  // A count already reported is not repeated, but 0 of 0 passes, so a listener also hears of an
  // empty pull.
  if (landed == _landed && !(last && _pullTotal == 0)) return;
  _landed = landed;
  if (onLand) onLand(landed, _pullTotal);
}

void ParticleAttractorLinear::Attract(float delay2) {
  _numParticlesAlive = _ps->GetParticles(_particles);
  eng::Node* target = Target();
  if (!target) return;  // no target: the burst plays where it was born
  eng::Vec2 to = _ps->WorldToSimulation(target->WorldPosition().xy() + kTargetOffset);
  for (int i = 0; i < _numParticlesAlive; ++i) {
    eng::Particle& p = _particles[static_cast<size_t>(i)];
    // With a life of 2 s and delay2 0.5 the span is 1.5: 1.5 s remaining gives a share of 0, 0.5 s
    // remaining gives 1 / 1.5 * 0.5 = 0.33.
    float span = p.startLifetime - delay2;
    // A life no longer than the wait before the pull: go the full allowed share at once (never divide by 0).
    float f = span > 1e-6f ? (span - p.remainingLifetime) / span * 0.5f : 0.5f;
    p.position = eng::Lerp(p.position, to, eng::Clamp01(f));
  }
  _ps->SetParticles(_particles, _numParticlesAlive);
  // Arrived: near the target, or gone on the way.
  eng::Vec2 goal = target->WorldPosition().xy() + kTargetOffset;
  // Converting a second point kLandRadius to the side gives the radius in the simulation units of
  // the positions.
  float radius = (_ps->WorldToSimulation(goal + eng::Vec2{kLandRadius, 0}) - to).Length();
  int near = 0;
  for (int i = 0; i < _numParticlesAlive; ++i)
    near += (_particles[static_cast<size_t>(i)].position - to).Length() <= radius;
  ReportLanded(_pullTotal - _numParticlesAlive + near);
}

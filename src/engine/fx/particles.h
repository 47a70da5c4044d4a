#pragma once
// Particle systems drawn on the UI canvas as textured or solid quads, in the
// node's place in the draw order. The simulation is deterministic for a given
// seed and frame sequence, so tests can check counts and positions.
//
// Behaviour as in common engines: Play() on a playing system does nothing; Play() after
// Stop() or after the end starts the emission cycle again; a system that does
// not loop emits for `duration` seconds and stays "playing" until its last
// particle dies, then runs its stop action. With playOnAwake the system
// starts from the beginning whenever its node becomes active.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/ui/ui.h"

namespace eng {

// A value picked uniformly between two bounds (equal bounds: a constant).
struct MinMax {
  float min = 0, max = 0;
  MinMax() = default;
  MinMax(float v) : min(v), max(v) {}
  MinMax(float lo, float hi) : min(lo), max(hi) {}
};

struct GradientKey {
  float time = 0;  // 0..1
  Color color;
};
// Colour keys blended linearly; no keys: white.
struct Gradient {
  std::vector<GradientKey> keys;
  Color Evaluate(float t) const;
};

// The start colour of a particle: one colour, a random blend between two, or
// (RandomColor) a random point of a gradient.
struct MinMaxColor {
  enum class Mode { Color, TwoColors, RandomColor };
  Mode mode = Mode::Color;
  Color a = Color::White(), b = Color::White();
  Gradient gradient;
};

struct CurveKey {
  float time = 0;  // 0..1
  float value = 1;
};
// Linear curve through keys; no keys: 1.
struct Curve {
  std::vector<CurveKey> keys;
  float Evaluate(float t) const;
};

struct Burst {
  float time = 0;  // seconds into each emission cycle
  int minCount = 0, maxCount = 0;
  int cycles = 1;          // how often it repeats within the cycle
  float interval = 0.01f;  // seconds between repeats
};

enum class EmitShape { Point, Circle, Cone, Rectangle };

// Where particles are born and where they head. Directions are in the node's
// plane: the cone and the rectangle emit along the shape's up axis (+y turned
// by `rotation`), the circle outwards from its centre, the point in every direction.
struct ShapeModule {
  EmitShape type = EmitShape::Cone;
  float radius = 0;           // circle and cone base
  float angle = 25;           // cone half angle, degrees
  Vec2 size{100, 100};        // rectangle
  Vec2 position{0, 0};        // offset of the shape in the node's space
  float rotation = 0;         // degrees
  Vec3 scale{1, 1, 1};        // stretches where particles are born (not their direction)
  bool emitFromEdge = false;  // circle: on the rim only
  float randomDirection = 0;  // 0..1 blend towards a random direction
};

enum class SimulationSpace { Local, World };
enum class ParticleStopAction { None, Disable, Destroy };
enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

struct Particle {
  Vec2 position;  // in the simulation space
  Vec2 velocity;  // units per second
  float startLifetime = 1;
  float remainingLifetime = 1;
  float startSize = 10;
  float rotation = 0;         // degrees
  float angularVelocity = 0;  // degrees per second
  Color startColor = Color::White();
  uint32_t randomSeed = 0;
  // 0 at birth, 1 at death.
  float Age01() const { return startLifetime > 0 ? Clamp01(1 - remainingLifetime / startLifetime) : 1; }
};

class ParticleSystem : public Graphic {
public:
  ParticleSystem();
  const char* TypeName() const override { return "ParticleSystem"; }
  // Layout data uses the field names below; ranges as a number or [min, max],
  // colours as in Graphic, "startColor" also as {"min": c, "max": c} or
  // {"gradient": [[t, c], ...]}, "shape" as an object of ShapeModule fields
  // with "type" point|circle|cone|rectangle.
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void OnEnable() override;
  void Update(float dt) override;
  void Draw(DrawContext& ctx, const Affine& toScreen, float alpha) override;

  // Main
  float duration = 5;
  bool looping = true;
  float startDelay = 0;
  MinMax startLifetime{5};
  MinMax startSpeed{100};
  MinMax startSize{20};
  MinMax startRotation{0};
  MinMax rotationSpeed{0};  // degrees per second
  MinMaxColor startColor;
  Vec2 gravity{0, 0};  // acceleration, units per second squared (y up)
  SimulationSpace simulationSpace = SimulationSpace::Local;
  int maxParticles = 1000;
  bool playOnAwake = true;
  bool unscaledTime = false;
  ParticleStopAction stopAction = ParticleStopAction::None;
  // Emission
  float rateOverTime = 10;
  std::vector<Burst> bursts;
  ShapeModule shape;
  // Over lifetime (multiply the start values)
  Gradient colorOverLifetime;
  Curve sizeOverLifetime;
  // Looks: a sprite, or solid squares / circles of the particle colour
  std::shared_ptr<Sprite> sprite;
  bool circleParticles = false;
  // Randomness: with useAutoRandomSeed every Play takes a fresh seed from a
  // process-wide sequence; otherwise every Play from rest starts from randomSeed.
  bool useAutoRandomSeed = true;
  uint32_t randomSeed = 0;

  void Play();
  void Stop(ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
  void Pause() { _paused = true; }
  void Clear() { _particles.clear(); }
  // Emits n particles at once (outside the emission cycle; works when stopped).
  void Emit(int n);
  // Emitting, or particles still alive.
  bool IsAlive() const { return _emitting || !_particles.empty(); }
  bool isPlaying() const { return _playing && !_paused; }
  bool isEmitting() const { return _emitting && !_paused; }
  bool isStopped() const { return !_playing && _particles.empty(); }
  bool isPaused() const { return _paused; }
  int particleCount() const { return static_cast<int>(_particles.size()); }
  // Seconds into the current emission cycle.
  float time() const { return _time; }

  // The live particles, for code that steers them (written back as they are).
  std::vector<Particle>& Particles() { return _particles; }
  const std::vector<Particle>& Particles() const { return _particles; }
  // Copies in and out: fills `out` (resized to at least maxParticles) and
  // returns the live count; SetParticles keeps the first `count` of `in`.
  int GetParticles(std::vector<Particle>& out) const;
  void SetParticles(const std::vector<Particle>& in, int count);

  // A canvas (root space) point in this system's simulation space, and back.
  Vec2 WorldToSimulation(Vec2 world) const;
  Vec2 SimulationToWorld(Vec2 sim) const;

  // Advances the simulation by dt seconds (Update calls it with the frame's delta).
  void Simulate(float dt);

  // Triangles of the last Draw, for tests.
  int lastDrawTriangles = 0;

private:
  void Restart();
  void EmitAt(int n, float age);
  void Spawn(float age);
  float Rand01();
  float Pick(const MinMax& m) { return m.min == m.max ? m.min : Lerp(m.min, m.max, Rand01()); }
  void RunStopAction();

  std::vector<Particle> _particles;
  std::mt19937 _rng;
  float _time = 0;  // within the cycle
  float _delayLeft = 0;
  float _emitCarry = 0;         // fractional particles of the rate not yet emitted
  std::vector<int> _burstDone;  // repeats of each burst already emitted this cycle
  bool _playing = false;
  bool _emitting = false;
  bool _paused = false;
};

}  // namespace eng

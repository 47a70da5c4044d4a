/*
 * Simulates and draws 2D particle effects as a component of the node tree. Deserialize fills the
 * settings from layout JSON, Awake and Restart seed the generator, and Update hands the frame's
 * time to Simulate. Simulate first ages and removes the live particles, then walks the emission
 * clock through the frame and gives Spawn the age each newborn already has. The particle list is
 * the shared state: Spawn and SetParticles fill it, and Draw turns it into one triangle batch.
 * Rand01 and the per-particle seeds draw from one generator, so the order of draws decides what a
 * given seed looks like.
 */
#include "engine/fx/particles.h"
#include "engine/tween/motion.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/time/clock.h"
#include "engine/core/log.h"

namespace eng {

namespace {
constexpr float kPi = 3.14159265358979f;
// A round particle costs this many triangles, three unshared vertices each: 36 vertices against 6
// for a quad.
constexpr int kCircleSegments = 12;

// Counter-clockwise with y up: (0, 1) turned by 90 degrees gives (-1, 0).
Vec2 Rotate(Vec2 v, float deg) {
  float r = deg * kPi / 180.0f, c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// A vector too short to have a direction becomes straight up, which avoids a division by zero.
Vec2 Normalized(Vec2 v) {
  float l = v.Length();
  return l > 1e-6f ? v / l : Vec2{0, 1};
}

// Seeds handed out to systems that pick their own: the same sequence every
// run, so a headless replay draws the same effects.
uint32_t NextAutoSeed() {
  static uint32_t counter = 0x9e3779b9u;
  // Unsigned arithmetic wraps, so the sequence is well defined. The counter is shared by all
  // systems, so the order in which they seed decides which seed each one gets.
  counter = counter * 1664525u + 1013904223u;
  return counter;
}

// A plain number gives a fixed value. Any other form throws, which Field turns into a log line
// while the setting keeps its value.
MinMax ReadRange(const nlohmann::json& j, MinMax def) {
  if (j.is_number()) return MinMax(j.get<float>());
  if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number())
    return MinMax(j[0].get<float>(), j[1].get<float>());
  throw std::runtime_error("a range is a number or [min, max]: " + j.dump());
}

// A single number fills both axes, and entries after the second are ignored.
Vec2 ReadVec2(const nlohmann::json& j, Vec2 def) {
  if (j.is_array() && j.size() >= 2 && j[0].is_number() && j[1].is_number())
    return {j[0].get<float>(), j[1].get<float>()};
  if (j.is_number()) return {j.get<float>(), j.get<float>()};
  throw std::runtime_error("expected [x, y]: " + j.dump());
}

// Accepts [time, colour] pairs and objects with "time" and an optional "color", white when absent.
// One bad key throws and so rejects the whole gradient.
Gradient ReadGradient(const nlohmann::json& j) {
  Gradient g;
  if (!j.is_array()) throw std::runtime_error("a gradient is a list of [time, colour]");
  for (auto& k : j) {
    if (k.is_array() && k.size() == 2 && k[0].is_number()) g.keys.push_back({k[0].get<float>(), ParseColor(k[1])});
    else if (k.is_object() && k.contains("time"))
      g.keys.push_back({k["time"].get<float>(), ParseColor(k.value("color", nlohmann::json("#FFFFFF")))});
    else throw std::runtime_error("bad gradient key: " + k.dump());
  }
  // Evaluate relies on ascending times. The stable sort keeps keys of equal time in their written
  // order, which lets two of them form a hard step.
  std::stable_sort(g.keys.begin(), g.keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
  return g;
}

Curve ReadCurve(const nlohmann::json& j) {
  Curve c;
  if (!j.is_array()) throw std::runtime_error("a curve is a list of [time, value]");
  for (auto& k : j) {
    if (!(k.is_array() && k.size() == 2 && k[0].is_number() && k[1].is_number()))
      throw std::runtime_error("bad curve key: " + k.dump());
    c.keys.push_back({k[0].get<float>(), k[1].get<float>()});
  }
  // Sorted for Curve::Evaluate, with the same stable order for equal times as in ReadGradient.
  std::stable_sort(c.keys.begin(), c.keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
  return c;
}

// Reads one member with its own error line, so one bad field leaves the rest.
template <class Fn>
void Field(const nlohmann::json& d, const char* key, const Node* n, Fn&& fn) {
  // An absent member leaves the current value alone. The check must come before d[key], because
  // the const operator[] of the JSON library is undefined for a missing key.
  if (!d.contains(key)) return;
  try {
    fn(d[key]);
  } catch (const std::exception& e) {
    LogError(std::string("particle system ") + (n ? n->name : "?") + ": field " + key + ": " + e.what());
  }
}
}  // namespace

// Holds the end colours outside the key range and blends linearly inside it. With two keys at 0.5,
// t = 0.5 gives the first one's colour and anything just above starts from the second's. No keys
// means white, which changes nothing when multiplied in Draw.
Color Gradient::Evaluate(float t) const {
  if (keys.empty()) return Color::White();
  if (t <= keys.front().time) return keys.front().color;
  if (t >= keys.back().time) return keys.back().color;
  for (size_t i = 1; i < keys.size(); ++i)
    if (t <= keys[i].time) {
      float span = keys[i].time - keys[i - 1].time;
      return Lerp(keys[i - 1].color, keys[i].color, span > 0 ? (t - keys[i - 1].time) / span : 1);
    }
  return keys.back().color;
}

// Works like Gradient::Evaluate, with 1 as the neutral result for an empty curve. Keys (0, 1) and
// (1, 0) give 0.75 at t = 0.25.
float Curve::Evaluate(float t) const {
  if (keys.empty()) return 1;
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  for (size_t i = 1; i < keys.size(); ++i)
    if (t <= keys[i].time) {
      float span = keys[i].time - keys[i - 1].time;
      return Lerp(keys[i - 1].value, keys[i].value, span > 0 ? (t - keys[i - 1].time) / span : 1);
    }
  return keys.back().value;
}

// ---- set-up ----------------------------------------------------------------

ParticleSystem::ParticleSystem() {
  raycastTarget = false;  // effects never take touches
  // The world calls Update only on components that set this; without it nothing would move or
  // emit.
  wantUpdate = true;
}

void ParticleSystem::Deserialize(const nlohmann::json& d) {
  Graphic::Deserialize(d);
  // Read again after the base class so that an absent member means false here, whatever the base
  // left in place.
  raycastTarget = d.value("raycastTarget", false);
  // These helpers wrap Field for the common types. The `template` keyword is needed because j has
  // a deduced type inside the generic lambda.
  auto num = [&](const char* k, float& v) { Field(d, k, node, [&](auto& j) { v = j.template get<float>(); }); };
  auto flag = [&](const char* k, bool& v) { Field(d, k, node, [&](auto& j) { v = j.template get<bool>(); }); };
  auto range = [&](const char* k, MinMax& v) { Field(d, k, node, [&](auto& j) { v = ReadRange(j, v); }); };
  num("duration", duration);
  flag("looping", looping);
  num("startDelay", startDelay);
  range("startLifetime", startLifetime);
  range("startSpeed", startSpeed);
  range("startSize", startSize);
  range("startRotation", startRotation);
  range("rotationSpeed", rotationSpeed);
  // Three forms: an object with "gradient" picks a random point on it per particle, one with "min"
  // and "max" picks a random blend of the two, and anything else is parsed as a single colour.
  Field(d, "startColor", node, [&](auto& j) {
    if (j.is_object() && j.contains("gradient")) {
      startColor.mode = MinMaxColor::Mode::RandomColor;
      startColor.gradient = ReadGradient(j["gradient"]);
    } else if (j.is_object() && j.contains("min") && j.contains("max")) {
      startColor.mode = MinMaxColor::Mode::TwoColors;
      startColor.a = ParseColor(j["min"]);
      startColor.b = ParseColor(j["max"]);
    } else {
      startColor.mode = MinMaxColor::Mode::Color;
      startColor.a = ParseColor(j);
    }
  });
  // A number is a pull downwards; [x, y] an acceleration.
  Field(d, "gravity", node, [&](auto& j) {
    gravity = j.is_number() ? Vec2{0, -j.template get<float>()} : ReadVec2(j, gravity);
  });
  Field(d, "simulationSpace", node, [&](auto& j) {
    std::string s = j.template get<std::string>();
    if (s != "local" && s != "world") throw std::runtime_error("local or world, not " + s);
    simulationSpace = s == "world" ? SimulationSpace::World : SimulationSpace::Local;
  });
  // A negative limit becomes 0, with which Spawn adds nothing.
  Field(d, "maxParticles", node, [&](auto& j) { maxParticles = std::max(0, j.template get<int>()); });
  flag("playOnAwake", playOnAwake);
  flag("unscaledTime", unscaledTime);
  Field(d, "stopAction", node, [&](auto& j) {
    std::string s = j.template get<std::string>();
    if (s == "none") stopAction = ParticleStopAction::None;
    else if (s == "disable") stopAction = ParticleStopAction::Disable;
    else if (s == "destroy") stopAction = ParticleStopAction::Destroy;
    else throw std::runtime_error("none, disable or destroy, not " + s);
  });
  num("rateOverTime", rateOverTime);
  Field(d, "bursts", node, [&](auto& j) {
    // The list in the data replaces the current bursts instead of adding to them.
    bursts.clear();
    for (auto& b : j) {
      Burst x;
      x.time = b.value("time", 0.0f);
      MinMax c = ReadRange(b.value("count", nlohmann::json(0)), MinMax(0));
      // Fractions are cut off, so a count of [3, 5.9] means 3 to 5 particles.
      x.minCount = static_cast<int>(c.min);
      x.maxCount = static_cast<int>(c.max);
      // At least one cycle, and no negative interval: Simulate walks the cycles in order and stops
      // at the first one still to come, so their times must not go backwards.
      x.cycles = std::max(1, b.value("cycles", 1));
      x.interval = std::max(0.0f, b.value("interval", 0.01f));
      bursts.push_back(x);
    }
  });
  Field(d, "shape", node, [&](auto& s) {
    std::string type = s.value("type", std::string("cone"));
    if (type == "point") shape.type = EmitShape::Point;
    else if (type == "circle") shape.type = EmitShape::Circle;
    else if (type == "cone") shape.type = EmitShape::Cone;
    else if (type == "rectangle") shape.type = EmitShape::Rectangle;
    else throw std::runtime_error("unknown shape type " + type);
    // Members missing from the shape object keep their present values.
    shape.radius = s.value("radius", shape.radius);
    shape.angle = s.value("angle", shape.angle);
    if (s.contains("size")) shape.size = ReadVec2(s["size"], shape.size);
    if (s.contains("position")) shape.position = ReadVec2(s["position"], shape.position);
    shape.rotation = s.value("rotation", shape.rotation);
    if (s.contains("scale")) {
      Vec2 sc = ReadVec2(s["scale"], {shape.scale.x, shape.scale.y});
      // The data gives two axes, or one number for both; z is fixed at 1.
      shape.scale = {sc.x, sc.y, 1};
    }
    shape.emitFromEdge = s.value("emitFromEdge", shape.emitFromEdge);
    shape.randomDirection = Clamp01(s.value("randomDirection", shape.randomDirection));
  });
  Field(d, "colorOverLifetime", node, [&](auto& j) { colorOverLifetime = ReadGradient(j); });
  Field(d, "sizeOverLifetime", node, [&](auto& j) { sizeOverLifetime = ReadCurve(j); });
  Field(d, "sprite", node, [&](auto& j) { sprite = LoadSprite(j.template get<std::string>()); });
  flag("circleParticles", circleParticles);
  Field(d, "seed", node, [&](auto& j) {
    randomSeed = j.template get<uint32_t>();
    // Giving a seed is what turns automatic seeding off, so each Restart then repeats the same
    // random sequence.
    useAutoRandomSeed = false;
  });
  // Written as a negation so that NaN is caught along with zero and negative values.
  if (!(duration > 0)) {
    LogError("particle system " + (node ? node->name : std::string("?")) + ": duration must be positive");
    duration = 1;
  }
}

// Seeds here as well as in Restart, so that particles from Emit on a system that was never played
// also follow the seed.
void ParticleSystem::Awake() { _rng.seed(useAutoRandomSeed ? NextAutoSeed() : randomSeed); }

void ParticleSystem::OnEnable() {
  if (!playOnAwake) return;
  Clear();
  // Play returns early while _playing is set, so the flags are dropped first to make each
  // activation a fresh run.
  _playing = _emitting = _paused = false;
  Play();
}

void ParticleSystem::Update(float dt) { Simulate(unscaledTime ? UnscaledFrameDelta(dt) : dt); }

// ---- control ---------------------------------------------------------------

void ParticleSystem::Restart() {
  // Resets the emission clock and the generator but leaves live particles alone, so those of an
  // earlier run can fade out beside the new ones.
  _rng.seed(useAutoRandomSeed ? NextAutoSeed() : randomSeed);
  _time = 0;
  _delayLeft = std::max(0.0f, startDelay);
  _emitCarry = 0;
  // One counter per burst: how many of its cycles have fired in the current loop.
  _burstDone.assign(bursts.size(), 0);
}

void ParticleSystem::Play() {
  // A paused run resumes where it was, without Restart. If nothing was playing when it was paused,
  // control falls through and a new run begins.
  if (_paused) {
    _paused = false;
    if (_playing) return;
  }
  if (_playing) return;
  Restart();
  _playing = _emitting = true;
}

void ParticleSystem::Stop(ParticleStopBehavior behavior) {
  // Remembers whether there was anything to stop, so stopping an idle system does not trigger the
  // stop action.
  bool was = _playing || !_particles.empty();
  _playing = _emitting = _paused = false;
  if (behavior == ParticleStopBehavior::StopEmittingAndClear) _particles.clear();
  // Particles left alive postpone the action; Simulate runs it when the last of them dies.
  if (was && _particles.empty()) RunStopAction();
}

void ParticleSystem::RunStopAction() {
  if (!node) return;
  if (stopAction == ParticleStopAction::Disable) node->SetActive(false);
  else if (stopAction == ParticleStopAction::Destroy) Node::Destroy(node);
}

// Works without Play: Simulate ages whatever is in the list, playing or not.
void ParticleSystem::Emit(int n) { EmitAt(n, 0); }

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
  // The buffer grows to the particle limit so that a reused one rarely needs resizing, and it is
  // never shrunk. Only the first entries, as many as the return value says, are current.
  if (out.size() < static_cast<size_t>(std::max(maxParticles, particleCount())))
    out.resize(std::max(maxParticles, particleCount()));
  std::copy(_particles.begin(), _particles.end(), out.begin());
  return particleCount();
}

void ParticleSystem::SetParticles(const std::vector<Particle>& in, int count) {
  // Clamped to the input's size, but not to maxParticles; while the list is over that limit, Spawn
  // adds nothing.
  count = std::clamp(count, 0, static_cast<int>(in.size()));
  _particles.assign(in.begin(), in.begin() + count);
}

Vec2 ParticleSystem::WorldToSimulation(Vec2 world) const {
  // World-simulated particles are already kept in the space of the tree's root, so no conversion
  // is needed. Local ones go through the node's current transform.
  if (simulationSpace == SimulationSpace::World || !node) return world;
  return node->LocalToWorld().Inverse().Apply(world);
}

Vec2 ParticleSystem::SimulationToWorld(Vec2 sim) const {
  if (simulationSpace == SimulationSpace::World || !node) return sim;
  return node->LocalToWorld().Apply(sim);
}

// ---- simulation ------------------------------------------------------------

float ParticleSystem::Rand01() {
  // 24 random bits: the same floats on every platform, unlike the std distributions.
  return static_cast<float>(_rng() >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::EmitAt(int n, float age) {
  for (int i = 0; i < n; ++i) Spawn(age);
}

void ParticleSystem::Spawn(float age) {
  // Returns before any random draw, so a full system does not advance the generator.
  if (static_cast<int>(_particles.size()) >= maxParticles) return;
  Particle p;
  p.startLifetime = std::max(0.0f, Pick(startLifetime));
  float speed = Pick(startSpeed);
  p.startSize = Pick(startSize);
  p.rotation = Pick(startRotation);
  p.angularVelocity = Pick(rotationSpeed);
  switch (startColor.mode) {
    case MinMaxColor::Mode::Color: p.startColor = startColor.a; break;
    case MinMaxColor::Mode::TwoColors: p.startColor = Lerp(startColor.a, startColor.b, Rand01()); break;
    case MinMaxColor::Mode::RandomColor: p.startColor = startColor.gradient.Evaluate(Rand01()); break;
  }
  p.randomSeed = _rng();

  // Birth point and heading in the shape's own frame.
  Vec2 pos{0, 0}, dir{0, 1};
  switch (shape.type) {
    case EmitShape::Point: {
      float a = Rand01() * 2 * kPi;
      dir = {std::cos(a), std::sin(a)};
      break;
    }
    case EmitShape::Circle: {
      float a = Rand01() * 2 * kPi;
      // Drawn even when emitting from the edge, where it is not used, so switching that option
      // does not shift the later random numbers.
      float u = Rand01();
      // The square root spreads births evenly over the area: a quarter of them (u below 0.25) land
      // within half the radius, which is a quarter of the disc.
      float r = shape.emitFromEdge ? shape.radius : shape.radius * std::sqrt(u);
      dir = {std::cos(a), std::sin(a)};
      pos = dir * r;
      break;
    }
    case EmitShape::Cone: {
      // Seen from the side the base is a segment; particles lean out with their place on it.
      float u = Rand01() * 2 - 1;
      pos = {u * shape.radius, 0};
      // With a zero radius all particles share one birth point, so the lean gets its own random
      // value.
      float lean = shape.radius > 0 ? u : Rand01() * 2 - 1;
      // The minus sign leans particles on the right to the right. With angle 30 and u = 0.5 the
      // heading turns 15 degrees clockwise from straight up, so the angle is measured from the
      // middle to one side.
      dir = Rotate({0, 1}, -lean * shape.angle);
      break;
    }
    case EmitShape::Rectangle: {
      // Separate declarators are evaluated left to right, so u takes the first number and v the
      // second on every compiler. The heading stays straight up for this shape.
      float u = Rand01(), v = Rand01();
      pos = {(u - 0.5f) * shape.size.x, (v - 0.5f) * shape.size.y};
      break;
    }
  }
  if (shape.randomDirection > 0) {
    float a = Rand01() * 2 * kPi;
    // Blending two opposite directions can cancel to zero; Normalized then falls back to up.
    dir = Normalized(Lerp(dir, Vec2{std::cos(a), std::sin(a)}, shape.randomDirection));
  }
  // Scale, then rotation, then offset. The scale moves birth points only and does not bend the
  // heading.
  pos = Rotate({pos.x * shape.scale.x, pos.y * shape.scale.y}, shape.rotation) + shape.position;
  dir = Rotate(dir, shape.rotation);
  if (simulationSpace == SimulationSpace::World && node) {
    Affine m = node->LocalToWorld();
    Vec2 o = m.Apply({0, 0});
    pos = m.Apply(pos);
    // Subtracting the transformed origin removes the node's translation from the direction.
    // Normalizing keeps the node's scale out of the speed, though it still spreads the birth
    // points.
    dir = Normalized(m.Apply(dir) - o);
  }
  // Tested after the random draws, so the generator advances equally whether or not the particle
  // survives. A lifetime of 0 is dropped even at age 0.
  if (age >= p.startLifetime) return;  // born and gone within the same frame
  p.velocity = dir * speed;
  // Catch up with the part of the frame that passed since its birth.
  p.position = pos + p.velocity * age + gravity * (0.5f * age * age);
  p.velocity = p.velocity + gravity * age;
  p.rotation += p.angularVelocity * age;
  p.remainingLifetime = p.startLifetime - age;
  _particles.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  // The negated test also rejects a NaN step. While paused, live particles freeze too.
  if (_paused || !(dt > 0)) return;
  // Taken before anything dies, so the stop action at the end fires on the step that empties the
  // system and not on later idle ones.
  bool hadAny = _playing || !_particles.empty();

  // Runs before emission, because Spawn already moves newborns to the end of the frame and they
  // must not be stepped twice.
  for (auto& p : _particles) {
    p.remainingLifetime -= dt;
    p.velocity = p.velocity + gravity * dt;
    p.position = p.position + p.velocity * dt;
    p.rotation += p.angularVelocity * dt;
  }
  // Dead particles go before emission, so their places under maxParticles are free in the same
  // step. The order of the rest is kept, and with it the drawing order.
  std::erase_if(_particles, [](const Particle& p) { return p.remainingLifetime <= 0; });

  if (_emitting) {
    // Deserialize accepts tiny positive durations, so the floor also limits how many loops one
    // frame can run through.
    const float cycle = std::max(duration, 1e-3f);  // a zero cycle would never advance
    // The burst list may have changed since Restart; counters of entries that remain are kept.
    if (_burstDone.size() != bursts.size()) _burstDone.resize(bursts.size(), 0);
    float left = dt;
    if (_delayLeft > 0) {
      // The delay uses up only its share of the frame: with 0.1 s of delay left and a 0.25 s step,
      // emission runs for 0.15 s.
      float wait = std::min(_delayLeft, left);
      _delayLeft -= wait;
      left -= wait;
    }
    // A long stall on a looping system: cycles older than the longest life leave nothing alive.
    float keep = std::max(startLifetime.min, startLifetime.max) + cycle;
    if (looping && left > keep) {
      float skip = left - keep;
      // With a cycle of 5, a longest life of 2 and 60 s to cover from time 0, keep is 7 and 53 s
      // are skipped. The clock lands at 3 and the last 7 s are simulated normally.
      _time = std::fmod(_time + skip, cycle);
      _emitCarry = 0;
      for (size_t b = 0; b < bursts.size(); ++b) {
        int done = 0;
        while (done < bursts[b].cycles && bursts[b].time + done * bursts[b].interval < _time) ++done;
        _burstDone[b] = done;
      }
      left = keep;
    }
    while (left > 0 && _emitting) {
      // A chunk never crosses the end of a cycle. At time 0.9 of a 1 s loop, a 0.3 s step becomes
      // a chunk of 0.1 and, after the wrap, one of 0.2.
      float chunk = std::min(left, cycle - _time);
      float t0 = _time, t1 = _time + chunk;
      float after = left - chunk;  // what passes in this frame after the chunk
      for (size_t b = 0; b < bursts.size(); ++b) {
        const Burst& bu = bursts[b];
        while (_burstDone[b] < bu.cycles) {
          float tb = bu.time + _burstDone[b] * bu.interval;
          // Burst cycles that fall after the end of the loop do not fire.
          if (tb > t1 || tb > cycle) break;
          // Counted before the reduced-motion check, so a suppressed burst is used up and does not
          // fire late if the setting changes.
          ++_burstDone[b];
          if (ReducedMotion()) continue;  // no bursts under reduced motion
          // Both ends are included: for 3 to 5, a random value of 0.5 gives 3 + int(1.5) = 4. The
          // min below guards against float rounding reaching one past the maximum. A fixed count
          // draws no random number.
          int n = bu.minCount == bu.maxCount
                      ? bu.minCount
                      : bu.minCount + static_cast<int>(Rand01() * static_cast<float>(bu.maxCount - bu.minCount + 1));
          EmitAt(std::min(n, bu.maxCount), std::max(0.0f, t1 - tb) + after);
        }
      }
      if (rateOverTime > 0) {
        float c0 = _emitCarry;
        _emitCarry += rateOverTime * chunk;
        // A little slack so that steps which add up to a whole particle give it despite rounding.
        int n = static_cast<int>(std::floor(_emitCarry + 1e-4f));
        _emitCarry -= static_cast<float>(n);
        for (int j = 1; j <= n; ++j) {
          // Places each birth where the running total crosses a whole number. At rate 10 and a
          // carry of 0, a 0.25 s chunk gives births at 0.1 and 0.2 s and leaves 0.5; the next
          // chunk's first birth comes 0.05 s in.
          float born = t0 + (static_cast<float>(j) - c0) / rateOverTime;
          Spawn(std::max(0.0f, t1 - born) + after);
        }
      }
      _time = t1;
      left = after;
      // The small tolerance ends the cycle even when the summed chunks fall just short of it.
      if (_time >= cycle - 1e-6f) {
        if (looping) {
          _time = 0;
          std::fill(_burstDone.begin(), _burstDone.end(), 0);
        } else {
          _time = cycle;
          // Ends emission only. _playing stays set until the last particle has died.
          _emitting = false;
        }
      }
    }
  }

  if (_playing && !_emitting && _particles.empty()) _playing = false;
  // Kept last because the action may deactivate or destroy the node.
  if (hadAny && !_playing && _particles.empty()) RunStopAction();
}

// ---- drawing ---------------------------------------------------------------

void ParticleSystem::Draw(DrawContext& ctx, const Affine& toScreen, float alpha) {
  // Reset first, so the early return below reports 0 triangles.
  lastDrawTriangles = 0;
  if (_particles.empty() || !ctx.renderer) return;
  Affine m = toScreen;
  // toScreen starts from the node's local space while these particles live in root space, so the
  // node's own transform is undone first. Moving the node then leaves its particles where they
  // are.
  if (simulationSpace == SimulationSpace::World) m = toScreen * node->LocalToWorld().Inverse();
  TrianglesDraw td;
  const bool textured = sprite && sprite->image;
  td.sprite = textured ? sprite.get() : nullptr;
  const bool round = !textured && circleParticles;
  td.vertices.reserve(_particles.size() * (round ? kCircleSegments * 3 : 6));
  for (const Particle& p : _particles) {
    float t = p.Age01();
    float half = 0.5f * p.startSize * sizeOverLifetime.Evaluate(t);
    // Birth colour, lifetime gradient and the component's own colour multiply together; an empty
    // gradient is white and has no effect.
    Color c = p.startColor * colorOverLifetime.Evaluate(t) * color;
    c.a *= alpha;
    if (half <= 0 || c.a <= 0.001f) continue;
    // Drawn as separate triangles around the centre. The particle's rotation is ignored, as it
    // would hardly show on a plain disc.
    if (round) {
      Vec2 centre = m.Apply(p.position);
      for (int i = 0; i < kCircleSegments; ++i) {
        float a0 = 2 * kPi * i / kCircleSegments, a1 = 2 * kPi * (i + 1) / kCircleSegments;
        td.vertices.push_back({centre, c, {0.5f, 0.5f}});
        td.vertices.push_back({m.Apply(p.position + Vec2{std::cos(a0), std::sin(a0)} * half), c, {}});
        td.vertices.push_back({m.Apply(p.position + Vec2{std::cos(a1), std::sin(a1)} * half), c, {}});
      }
      continue;
    }
    // uv (0,0) is the top-left of the sprite region.
    Vec2 tl = m.Apply(p.position + Rotate({-half, half}, p.rotation));
    Vec2 tr = m.Apply(p.position + Rotate({half, half}, p.rotation));
    Vec2 br = m.Apply(p.position + Rotate({half, -half}, p.rotation));
    Vec2 bl = m.Apply(p.position + Rotate({-half, -half}, p.rotation));
    // Two triangles that share the diagonal from top-left to bottom-right.
    td.vertices.push_back({tl, c, {0, 0}});
    td.vertices.push_back({tr, c, {1, 0}});
    td.vertices.push_back({br, c, {1, 1}});
    td.vertices.push_back({tl, c, {0, 0}});
    td.vertices.push_back({br, c, {1, 1}});
    td.vertices.push_back({bl, c, {0, 1}});
  }
  lastDrawTriangles = static_cast<int>(td.vertices.size() / 3);
  // All particles go out in one call, in list order, so later entries are submitted after earlier
  // ones.
  if (!td.vertices.empty()) ctx.renderer->DrawTriangles(td);
}

}  // namespace eng

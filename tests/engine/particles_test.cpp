/*
 * Checks the emission, motion, stopping and drawing of a particle system by building one node from
 * JSON and stepping it by hand. Each test gives Fx the fields it cares about, then calls Simulate
 * with fixed steps, so results follow from the numbers in the test and not from a clock. Time adds
 * up over the Simulate calls on one system, so the order and length of the steps matter. Drawing
 * goes to TriangleRecorder, whose stored vertices are compared with positions, sizes and colours
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/fx/particles.h"
#include "engine/ui/layout.h"

using namespace eng;

namespace {

// Keeps a copy of each triangle batch, so a test can look at the vertices after Draw has returned.
// The other calls do nothing, as particles are checked through DrawTriangles alone.
struct TriangleRecorder : IRenderer {
  std::vector<TrianglesDraw> draws;
  void Begin(Color) override {}
  void DrawShape(const ShapeDraw&) override {}
  void DrawSprite(const SpriteDraw&) override {}
  void DrawText(const TextDraw&) override {}
  void DrawTriangles(const TrianglesDraw& d) override { draws.push_back(d); }
  void End() override {}
  int Width() const override { return 1080; }
  int Height() const override { return 1920; }
  bool SavePng(const std::string&) override { return false; }
  Vec2 MeasureText(const std::string&, const TextStyle&, float) override { return {}; }
};

// Takes `fields` by value because the constructor adds the type to it, so one JSON object can
// build several equal systems.
struct Fx {
  World world;
  Node* root;
  Node* node;
  ParticleSystem* ps;
  explicit Fx(nlohmann::json fields) {
    // Must come before BuildUnder, which has only the type name in the JSON to find the component
    // by.
    RegisterEngineAnimComponents();
    root = world.CreateRoot("canvas");
    fields["type"] = "ParticleSystem";
    node = BuildUnder({{"name", "fx"}, {"components", {fields}}}, root);
    ps = node->GetComponent<ParticleSystem>();
  }
  // Sorted, so two systems can be compared index by index without relying on the order in which
  // they store particles.
  std::vector<float> Ys() const {
    std::vector<float> y;
    for (auto& p : ps->Particles()) y.push_back(p.position.y);
    std::sort(y.begin(), y.end());
    return y;
  }
  Vec2 DrawnCentre(const Affine& toScreen) {
    TriangleRecorder r;
    DrawContext ctx;
    ctx.renderer = &r;
    ps->Draw(ctx, toScreen, 1);
    // With less than one whole quad drawn, a far-off point makes the caller's position check fail
    // instead of reading past the vertices.
    if (r.draws.empty() || r.draws[0].vertices.size() < 6) return {-1e9f, -1e9f};
    auto& v = r.draws[0].vertices;
    return (v[0].pos + v[2].pos) * 0.5f;  // top-left and bottom-right of the first quad
  }
};

// Straight up, no spread: positions tell the age of each particle.
const nlohmann::json kUp = {{"type", "cone"}, {"angle", 0}, {"radius", 0}};

}  // namespace

TEST(ParticleSystem, BurstsEmitOnTimeAndParticlesDieAtTheEndOfTheirLifetime) {
  // The first burst lives from 0 to 0.8 s, the second from 0.5 to 1.3 s. Emission ends at 0.6 s,
  // so the steps below can look at each state in turn.
  nlohmann::json f = {{"duration", 0.6},
                      {"looping", false},
                      {"rateOverTime", 0},
                      {"startLifetime", 0.8},
                      {"startSpeed", 0},
                      {"seed", 7},
                      {"bursts", {{{"time", 0}, {"count", 30}}, {{"time", 0.5}, {"count", {3, 7}}}}}};
  Fx a(f), b(f);
  EXPECT_TRUE(a.ps->isPlaying());  // playOnAwake
  a.ps->Simulate(0.1f);
  EXPECT_EQ(a.ps->particleCount(), 30);
  a.ps->Simulate(0.5f);
  // At 0.6 s the 30 of the first burst are still alive, so the rest is the random size of the
  // second, anything from 3 to 7.
  int second = a.ps->particleCount() - 30;
  EXPECT_GE(second, 3);
  EXPECT_LE(second, 7);
  a.ps->Simulate(0.25f);  // 0.85: the first burst is gone
  EXPECT_EQ(a.ps->particleCount(), second);
  // Only the second burst is left, aged 0.85 - 0.5 = 0.35 s, which leaves 0.8 - 0.35 = 0.45 s.
  EXPECT_NEAR(a.ps->Particles()[0].remainingLifetime, 0.45f, 1e-4);
  EXPECT_TRUE(a.ps->isPlaying());  // the emission is over but particles live
  EXPECT_FALSE(a.ps->isEmitting());
  // Now at 1.35 s, past the last death at 1.3 s.
  a.ps->Simulate(0.5f);
  EXPECT_EQ(a.ps->particleCount(), 0);
  EXPECT_FALSE(a.ps->isPlaying());
  EXPECT_FALSE(a.ps->IsAlive());
  EXPECT_TRUE(a.ps->isStopped());

  // The same seed and steps give the same particles.
  b.ps->Simulate(0.1f);
  b.ps->Simulate(0.5f);
  EXPECT_EQ(b.ps->particleCount(), 30 + second);
}

TEST(ParticleSystem, SeedsDecideTheRandomPicks) {
  nlohmann::json f = {{"rateOverTime", 0},
                      {"startSpeed", {10, 100}},
                      {"startLifetime", {1, 2}},
                      {"bursts", {{{"time", 0}, {"count", 20}}}},
                      {"shape", {{"type", "circle"}, {"radius", 50}}}};
  f["seed"] = 1;
  Fx a(f), b(f);
  f["seed"] = 2;
  Fx c(f);
  // The step is far below the shortest lifetime of 1 s, so all 20 particles are still there to be
  // indexed in each system.
  for (Fx* x : {&a, &b, &c}) x->ps->Simulate(0.05f);
  ASSERT_EQ(a.ps->particleCount(), 20);
  bool differs = false;
  for (int i = 0; i < 20; ++i) {
    const Particle& p = a.ps->Particles()[static_cast<size_t>(i)];
    // Exact equality is meant: the same seed and the same step must repeat every pick.
    EXPECT_EQ(p.position, b.ps->Particles()[static_cast<size_t>(i)].position);
    EXPECT_GE(p.startLifetime, 1);
    EXPECT_LE(p.startLifetime, 2);
    // Born at most 50 from the centre, then moved at most 100 * 0.05 = 5 further.
    EXPECT_LE(p.position.Length(), 50 + 100 * 0.05f + 1e-3f);
    // One differing position is enough, since two seeds may agree on a single pick.
    differs = differs || !(p.position == c.ps->Particles()[static_cast<size_t>(i)].position);
  }
  EXPECT_TRUE(differs);
}

TEST(ParticleSystem, RateEmissionIsSpreadOverTheFrameWhateverItsLength) {
  nlohmann::json f = {{"duration", 1},    {"looping", false}, {"rateOverTime", 10}, {"startLifetime", 100},
                      {"startSpeed", 50}, {"shape", kUp},     {"seed", 3}};
  Fx big(f), small(f);
  // One step of a second must give the same births as ten of 0.1 s. At the end the ages run from 0
  // to 0.9 s, so the heights are 0, 5, 10 and so on up to 45.
  big.ps->Simulate(1.0f);
  for (int i = 0; i < 10; ++i) small.ps->Simulate(0.1f);
  ASSERT_EQ(big.ps->particleCount(), 10);
  ASSERT_EQ(small.ps->particleCount(), 10);
  auto yb = big.Ys(), ys = small.Ys();
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_NEAR(yb[i], 50 * 0.1f * static_cast<float>(i), 1e-2);  // born every 0.1 s
    EXPECT_NEAR(yb[i], ys[i], 1e-2);
  }
  EXPECT_FALSE(big.ps->isEmitting());
}

TEST(ParticleSystem, GravityBendsTheFlightFromBirth) {
  Fx fx({{"rateOverTime", 0},
         {"startSpeed", 50},
         {"gravity", 100},
         {"shape", kUp},
         {"startLifetime", 10},
         {"bursts", {{{"time", 0}, {"count", 1}}}}});
  // A single long step has to land on the true parabola: 45 - 40.5 = 4.5. Applying the final
  // velocity of -40 to the whole step would give -36 instead.
  fx.ps->Simulate(0.9f);
  ASSERT_EQ(fx.ps->particleCount(), 1);
  EXPECT_NEAR(fx.ps->Particles()[0].position.y, 50 * 0.9f - 0.5f * 100 * 0.81f, 1e-3);
  EXPECT_NEAR(fx.ps->Particles()[0].velocity.y, 50 - 90, 1e-3);
}

TEST(ParticleSystem, LoopingRepeatsBurstsEachCycleUpToMaxParticles) {
  Fx fx({{"duration", 0.5},
         {"looping", true},
         {"rateOverTime", 0},
         {"startLifetime", 10},
         {"maxParticles", 5},
         {"bursts", {{{"time", 0}, {"count", 2}}}}});
  // Bursts fall at 0, 0.5 and 1.0 s and nobody dies within 10 s. The third would make six
  // particles, so maxParticles cuts it to one.
  fx.ps->Simulate(0.1f);
  EXPECT_EQ(fx.ps->particleCount(), 2);
  fx.ps->Simulate(0.5f);
  EXPECT_EQ(fx.ps->particleCount(), 4);
  fx.ps->Simulate(0.5f);
  EXPECT_EQ(fx.ps->particleCount(), 5);
  EXPECT_TRUE(fx.ps->isPlaying());
}

TEST(ParticleSystem, StopLetsParticlesLiveOutThenTheStopActionHidesTheNode) {
  Fx fx({{"looping", true}, {"rateOverTime", 100}, {"startLifetime", 0.5}, {"stopAction", "disable"}});
  fx.ps->Simulate(0.2f);
  ASSERT_GT(fx.ps->particleCount(), 0);
  fx.ps->Stop();
  // Unlike emission that runs out by itself, Stop ends isPlaying at once, even with particles
  // alive.
  EXPECT_FALSE(fx.ps->isPlaying());
  EXPECT_TRUE(fx.ps->IsAlive());
  int n = fx.ps->particleCount();
  // At 0.3 s no particle has reached its 0.5 s lifetime, so an unchanged count means neither
  // births nor deaths.
  fx.ps->Simulate(0.1f);
  EXPECT_EQ(fx.ps->particleCount(), n);  // no new ones
  EXPECT_TRUE(fx.node->ActiveSelf());
  // The youngest particle was born by 0.2 s and is dead by 0.7 s; at 0.8 s the stop action has
  // run.
  fx.ps->Simulate(0.5f);
  EXPECT_EQ(fx.ps->particleCount(), 0);
  EXPECT_FALSE(fx.node->ActiveSelf());
  // Shown again, it starts over (play on awake).
  fx.node->SetActive(true);
  EXPECT_TRUE(fx.ps->isPlaying());
  fx.ps->Play();  // already playing: no restart
  fx.ps->Simulate(0.1f);
  // 100 a second for 0.1 s: nothing is left over from the first run.
  EXPECT_EQ(fx.ps->particleCount(), 10);
}

TEST(ParticleSystem, StartDelayAndPlayFromRest) {
  Fx fx({{"playOnAwake", false}, {"startDelay", 0.3}, {"rateOverTime", 10}, {"startLifetime", 5}});
  fx.ps->Simulate(1);
  EXPECT_EQ(fx.ps->particleCount(), 0);
  fx.ps->Emit(3);  // works while stopped
  EXPECT_EQ(fx.ps->particleCount(), 3);
  // The three emitted by hand would live 5 s and spoil the counts below.
  fx.ps->Clear();
  fx.ps->Play();
  fx.ps->Simulate(0.25f);
  EXPECT_EQ(fx.ps->particleCount(), 0);
  fx.ps->Simulate(0.25f);  // 0.2 s of emission
  EXPECT_EQ(fx.ps->particleCount(), 2);
  // Clearing makes the system stopped at once, with no wait for particles to live out.
  fx.ps->Stop(ParticleStopBehavior::StopEmittingAndClear);
  EXPECT_TRUE(fx.ps->isStopped());
}

TEST(ParticleSystem, LocalParticlesFollowTheNodeWorldParticlesStayWhereTheyWereBorn) {
  for (const char* space : {"local", "world"}) {
    SCOPED_TRACE(space);
    Fx fx({{"playOnAwake", false},
           {"startSpeed", 0},
           {"startSize", 10},
           {"startLifetime", 5},
           {"simulationSpace", space}});
    fx.node->rect.anchoredPosition = {100, 0};
    fx.ps->Emit(1);
    // The node moves after the birth, and with no start speed only the simulation space decides
    // where the particle is drawn.
    fx.node->rect.anchoredPosition = {200, 0};
    Vec2 c = fx.DrawnCentre(fx.node->LocalToWorld());
    EXPECT_NEAR(c.x, std::string(space) == "local" ? 200 : 100, 1e-3);
    EXPECT_NEAR(c.y, 0, 1e-3);
    // Code that steers particles works in the simulation space.
    fx.ps->Particles()[0].position = fx.ps->WorldToSimulation({150, 40});
    c = fx.DrawnCentre(fx.node->LocalToWorld());
    EXPECT_NEAR(c.x, 150, 1e-3);
    EXPECT_NEAR(c.y, 40, 1e-3);
  }
}

TEST(ParticleSystem, DrawsTwoTrianglesAParticleWithColourAndSizeOverLifetime) {
  Fx fx({{"playOnAwake", false},
         {"startSpeed", 0},
         {"startSize", 10},
         {"startLifetime", 2},
         {"startColor", "#FF0000"},
         {"colorOverLifetime", {{0, "#FFFFFFFF"}, {1, "#FFFFFF00"}}},
         {"sizeOverLifetime", {{0, 1}, {1, 3}}}});
  fx.ps->Emit(4);
  // Half of the 2 s lifetime, so alpha is halfway from 1 to 0 and the size factor halfway from 1
  // to 3.
  fx.ps->Simulate(1);
  TriangleRecorder r;
  DrawContext ctx;
  ctx.renderer = &r;
  fx.ps->Draw(ctx, Affine{}, 0.5f);
  ASSERT_EQ(r.draws.size(), 1u);
  // Two separate triangles a particle with no shared vertices, all in one batch.
  EXPECT_EQ(r.draws[0].vertices.size(), 4u * 6u);
  EXPECT_EQ(r.draws[0].sprite, nullptr);
  const Vertex& v = r.draws[0].vertices[0];
  EXPECT_FLOAT_EQ(v.color.r, 1);
  EXPECT_FLOAT_EQ(v.color.g, 0);
  EXPECT_NEAR(v.color.a, 0.25f, 1e-4);                            // half faded, times the group alpha
  EXPECT_NEAR(r.draws[0].vertices[1].pos.x - v.pos.x, 20, 1e-3);  // twice the start size
}

TEST(ParticleSystem, BadFieldsAreLoggedAndTheRestIsKept) {
  // Must exist before Fx, because the fields are read while the node is built.
  LogCapture cap;
  Fx fx({{"startSpeed", "fast"}, {"shape", {{"type", "star"}}}, {"rateOverTime", 7}, {"duration", 0}});
  EXPECT_TRUE(cap.Contains("startSpeed"));
  EXPECT_TRUE(cap.Contains("star"));
  EXPECT_TRUE(cap.Contains("duration"));
  EXPECT_FLOAT_EQ(fx.ps->rateOverTime, 7);
  // A zero duration is refused, so the system keeps a positive cycle length.
  EXPECT_GT(fx.ps->duration, 0);
}

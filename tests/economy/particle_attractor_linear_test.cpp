/*
 * Drives ParticleAttractorLinear through a small fixture: a canvas with a target node and a
 * sibling that carries both a particle system and the attractor, advanced one sixtieth of a second
 * at a time. Each test that plays calls Init with a start point, a delay before the burst and a
 * second delay before the pull, then steps frames and reads the live particles. The tests check
 * the path towards the target, a second Init during the first one's wait, and a target that is
 * destroyed or was never found.
 */
#include <vector>

#include "app/app_fixture.h"
#include "app/ui_util.h"
#include "economy/particle_attractor_linear.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/fx/particles.h"
#include "engine/ui/layout.h"

// One particle that does not move on its own, so every step it takes is the pull's.
class AttractorTest : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Both registrations come before BuildUnder, because the layout names its component types only
    // as strings.
    RegisterAppComponents();
    eng::RegisterEngineAnimComponents();
    root = engine->world.CreateRoot("canvas");
    root->AddComponent<eng::Canvas>()->SetScreen({1080, 1920});
    // One burst of one particle with zero speed and a one second lifetime; world space lets its
    // position be compared directly with the target's world position.
    nlohmann::json layout = {{"name", "bar"},
                             {"children",
                              {{{"name", "target"}, {"rect", {{"pos", {400, 300}}}}},
                               {{"name", "burst"},
                                {"components",
                                 {{{"type", "ParticleSystem"},
                                   {"playOnAwake", false},
                                   {"looping", false},
                                   {"duration", 0.05},
                                   {"rateOverTime", 0},
                                   {"bursts", {{{"time", 0}, {"count", 1}}}},
                                   {"startLifetime", 1.0},
                                   {"startSpeed", 0},
                                   {"shape", {{"type", "point"}}},
                                   {"simulationSpace", "world"}},
                                  {{"type", "ParticleAttractorLinear"}, {"target", "target"}}}}}}}};
    eng::Node* bar = eng::BuildUnder(layout, root);
    target = bar->Find("target");
    ps = bar->Find("burst")->GetComponent<eng::ParticleSystem>();
    attractor = bar->Find("burst")->GetComponent<ParticleAttractorLinear>();
    ASSERT_EQ(attractor->Target(), target);
    ASSERT_EQ(attractor->System(), ps);
  }
  void Frame() { engine->Frame(1.0f / 60.0f); }

  eng::Node* root = nullptr;
  eng::Node* target = nullptr;
  eng::ParticleSystem* ps = nullptr;
  ParticleAttractorLinear* attractor = nullptr;
};

TEST_F(AttractorTest, EachFrameMovesByAShareThatGrowsWithAgeAfterTheUpDelay) {
  for (float delay2 : {0.0f, 0.3f}) {
    SCOPED_TRACE(delay2);
    const eng::Vec2 start{-300, -500};
    const eng::Vec2 goal = target->WorldPosition().xy() + ParticleAttractorLinear::kTargetOffset;
    attractor->Init(start, 0.2f, delay2);
    // Init places the system's node at once, not when the delay ends.
    EXPECT_EQ(ps->node->WorldPosition(), eng::Vec3(start.x, start.y, 0));
    // Nothing plays during the start delay.
    for (int i = 0; i < 11; ++i) Frame();
    // Eleven frames are about 0.183 s, still short of the 0.2 s delay.
    EXPECT_EQ(ps->particleCount(), 0);
    while (ps->particleCount() == 0) Frame();

    // Position and age after each frame of its life.
    struct Seen {
      eng::Vec2 pos;
      float age;
    };
    std::vector<Seen> seen;
    while (ps->particleCount() > 0) {
      const eng::Particle& p = ps->Particles()[0];
      // Values are copied before the next frame, since the particle may be gone after it.
      seen.push_back({p.position, p.startLifetime - p.remainingLifetime});
      Frame();
    }
    // The lifetime must match startLifetime in the fixture's layout, or the expected shares are
    // wrong.
    const float frame = 1.0f / 60, life = 1.0f;
    int moved = 0;
    for (size_t k = 1; k < seen.size(); ++k) {
      SCOPED_TRACE("age " + std::to_string(seen[k].age));
      // The margins here and in the next branch leave the frames around the end of delay2
      // unchecked, where rounding decides whether the pull has begun.
      if (seen[k].age < delay2 - 0.5f * frame) {
        EXPECT_EQ(seen[k].pos, start);  // not yet pulled
      } else if (seen[k - 1].age > delay2 + 1.5f * frame) {
        // The share rises from 0 to one half over the pulled part of life: with delay2 0.3, age
        // 0.65 gives 0.35 / 0.7 * 0.5 = 0.25 of the remaining distance.
        float f = eng::Clamp01((seen[k].age - delay2) / (life - delay2) * 0.5f);
        eng::Vec2 expect = eng::Lerp(seen[k - 1].pos, goal, f);
        EXPECT_NEAR(seen[k].pos.x, expect.x, 0.01f);
        EXPECT_NEAR(seen[k].pos.y, expect.y, 0.01f);
        ++moved;
      }
    }
    eng::Vec2 prev = seen.back().pos;
    // Keeps the loop from passing without having compared any pulled frames.
    EXPECT_GT(moved, 20);
    EXPECT_LT((prev - goal).Length(), 1.0f);  // arrived before the end of its life
    Frame();
    EXPECT_FALSE(attractor->IsPulling());  // the routine ends with the system
  }
}

TEST_F(AttractorTest, ANewInitReplacesAPullThatIsStillWaiting) {
  ps->startLifetime = eng::MinMax(0.3f);
  attractor->Init({0, 0}, 1.0f, 0);
  attractor->Init({100, 0}, 0, 0);
  for (int i = 0; i < 3; ++i) Frame();
  // A particle this early can only come from the second call, as the first would wait a full
  // second.
  EXPECT_EQ(ps->particleCount(), 1);
  for (int i = 0; i < 90; ++i) Frame();  // past the first call's delay: it never plays
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_FALSE(attractor->IsPulling());
}

TEST_F(AttractorTest, WithoutATargetTheBurstStaysWhereItWasBorn) {
  target->Destroy(target);
  engine->world.Flush();
  EXPECT_EQ(attractor->Target(), nullptr);
  attractor->Init({50, 60}, 0, 0);
  for (int i = 0; i < 30; ++i) Frame();
  // Thirty frames are half the particle's life, so it must still exist before it is indexed below.
  ASSERT_EQ(ps->particleCount(), 1);
  EXPECT_LT((ps->Particles()[0].position - eng::Vec2{50, 60}).Length(), 1e-3f);
}

TEST_F(AttractorTest, AMissingTargetNameIsLogged) {
  // The capture starts before the build so that a message logged during it is caught.
  eng::LogCapture cap;
  nlohmann::json layout = {{"name", "other"},
                           {"components",
                            {{{"type", "ParticleSystem"}, {"playOnAwake", false}},
                             {{"type", "ParticleAttractorLinear"}, {"target", "nowhere"}}}}};
  auto* a = eng::BuildUnder(layout, root)->GetComponent<ParticleAttractorLinear>();
  EXPECT_EQ(a->Target(), nullptr);
  EXPECT_TRUE(cap.Contains("no target named nowhere"));
}

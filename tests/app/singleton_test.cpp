/*
 * Checks the life of a singleton component: made on first use, taken from the scene if one is
 * there, and not made again once destroyed. The instance and its quit flag are kept per type, so
 * the tests share them through Mgr, and the last test shows that a new engine starts with both
 * cleared.
 */
#include "app/singleton.h"
#include "app_fixture.h"
#include "crosspromo/new_cross_promotion_manager.h"
#include "engine/core/log.h"

namespace {
// Empty types, so that only the behaviour of the two base templates is under test.
struct Mgr : Singleton<Mgr> {};
struct PromoMgr : CrossPromotionSingleton<PromoMgr> {};
}  // namespace

class SingletonTest : public AppFixture {
protected:
  void SetUp() override { AppFixture::SetUp(); }
};

TEST_F(SingletonTest, CreatesANamedSurvivingObjectOnFirstUse) {
  eng::LogCapture cap;
  Mgr* m = Mgr::Instance();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->node->name.rfind("[Singleton]", 0), 0u);
  EXPECT_NE(m->node->name.find("Mgr"), std::string::npos);
  EXPECT_TRUE(engine->world.IsPersistent(m->node));
  EXPECT_TRUE(cap.Contains("[singleton] "));
  EXPECT_EQ(Mgr::Instance(), m);
}

TEST_F(SingletonTest, TwoInSceneFirstServesAndOnlyTheCrossPromotionCopyComplains) {
  eng::Node* scene = engine->world.CreateRoot("scene");
  Mgr* first = scene->CreateChild("a")->AddComponent<Mgr>();
  scene->CreateChild("b")->AddComponent<Mgr>();
  PromoMgr* pFirst = scene->CreateChild("c")->AddComponent<PromoMgr>();
  scene->CreateChild("d")->AddComponent<PromoMgr>();
  // The capture starts before either Instance call, since the search for duplicates and its
  // complaint happen there and not when the components are added.
  eng::LogCapture cap;
  EXPECT_EQ(Mgr::Instance(), first);
  EXPECT_FALSE(cap.Contains("It's wrong"));
  EXPECT_EQ(PromoMgr::Instance(), pFirst);
  EXPECT_TRUE(cap.Contains("[Singleton] Singleton more than 1...! It's wrong!"));
  // An instance found in the scene also means that no object of its own was created.
  EXPECT_EQ(engine->world.FindRoot("[Singleton]Mgr"), nullptr);
}

TEST_F(SingletonTest, AfterDestructionNothingIsCreatedAgain) {
  Mgr* m = Mgr::Instance();
  eng::Node::Destroy(m->node);
  // Destroy takes effect at the flush; the quit flag is checked only after it.
  engine->world.Flush();
  EXPECT_TRUE(Mgr::IsQuit());
  EXPECT_EQ(Mgr::Instance(), nullptr);
  EXPECT_EQ(engine->world.FindObjectsOfType<Mgr>().size(), 0u);
}

TEST_F(SingletonTest, AFreshEngineStartsWithNoInstanceAndNoQuitFlag) {
  Mgr* m = Mgr::Instance();
  eng::Node::Destroy(m->node);
  engine->world.Flush();
  ASSERT_TRUE(Mgr::IsQuit());
  // Reset on its own line, so the old engine is gone before the new one is built. A plain
  // assignment would construct the new engine while the old one was still alive.
  engine.reset();
  engine = std::make_unique<eng::Engine>(eng::CreateNullRenderer(), eng::CreateNullAudio());
  EXPECT_FALSE(Mgr::IsQuit());
  Mgr* fresh = Mgr::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->node->world(), &engine->world);
}

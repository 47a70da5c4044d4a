/*
 * Checks an object pool through a component that writes its lifecycle calls to a static log. The
 * fixture builds an inactive template under a root; the tests pool copies of it and compare the
 * log, the hand-out list and the idle count.
 */
#include "app/object_pool.h"
#include "app_fixture.h"
#include "engine/core/log.h"
#include "engine/ui/layout.h"

namespace {
struct Pooled : UIObject, IManagedObject {
  static inline std::vector<std::string> log;
  void PreInit() override { log.push_back("pre " + node->name); }
  void Init() override {
    QelObject::Init();
    log.push_back("init " + node->name);
  }
  void Release() override {
    QelObject::Release();
    log.push_back("release " + node->name);
  }
};
}  // namespace

class PoolTest : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    eng::ComponentRegistry::Register<Pooled>("PooledForTest");
    root = engine->world.CreateRoot("root");
    tpl = eng::BuildUnder(nlohmann::json{{"name", "tpl"}, {"components", {{{"type", "PooledForTest"}}}}}, root);
    tpl->SetActive(false);
    // Drops what earlier tests or building the template logged, so that the ten entries counted
    // later come from the pool alone.
    Pooled::log.clear();
  }
  eng::Node* root = nullptr;
  eng::Node* tpl = nullptr;
};

TEST_F(PoolTest, GrowsByOverAllocateCountWithNumberedNames) {
  ObjectPool<Pooled> pool(tpl->GetComponent<Pooled>(), "WordBlock", root, 10, 2);
  EXPECT_EQ(Pooled::log.size(), 10u);
  EXPECT_EQ(Pooled::log.front(), "pre WordBlock0");
  std::vector<Pooled*> got;
  for (int i = 0; i < 11; ++i) got.push_back(pool.Pop());
  // Ten exist up front; the eleventh Pop finds none idle and adds two, giving 10 + 2 = 12,
  // numbered 0 to 11.
  EXPECT_EQ(pool.AllocCount(), 12);
  EXPECT_NE(root->Find("WordBlock11"), nullptr);
  // Last returned, first handed out.
  EXPECT_EQ(got[0]->node->name, "WordBlock9");
  EXPECT_TRUE(got[0]->node->ActiveSelf());
  EXPECT_TRUE(got[0]->isInit);
  EXPECT_EQ(pool.PopList().size(), 11u);
}

TEST_F(PoolTest, DoubleReturnIsLoggedAndIgnored) {
  ObjectPool<Pooled> pool(tpl->GetComponent<Pooled>(), "Cell", root, 2, 2);
  Pooled* a = pool.Pop();
  pool.Pop();
  pool.Push(a, false, false);  // stays in the hand-out list
  EXPECT_EQ(pool.PopList().size(), 2u);
  Pooled::log.clear();
  eng::LogCapture cap;
  pool.PushAll(false);
  EXPECT_TRUE(cap.Contains("OVERLAP!!"));
  // The log was cleared after the first return, so 0 means PushAll did not release it a second
  // time.
  EXPECT_EQ(std::count(Pooled::log.begin(), Pooled::log.end(), "release " + a->node->name), 0);
  EXPECT_TRUE(pool.PopList().empty());
  EXPECT_EQ(pool.IdleCount(), 2u);
}

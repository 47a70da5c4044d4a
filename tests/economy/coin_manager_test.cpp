/*
 * Drives the real coin bar layout in simulated time and checks that wallet, saved record, shown
 * number, particles and sounds agree. A change of coins takes two paths: the total goes into the
 * cached record and is saved at once, while the number on the bar follows through a count that may
 * wait for a delay or for flying coins. The tests therefore read the stored value before time runs
 * and the shown value after it. The wallet is always the coin entry of the current language, so
 * switching languages switches wallets.
 */
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/sound_manager.h"
#include "app/ui_util.h"
#include "app/app_fixture.h"
#include "economy/coin_manager.h"
#include "economy/particle_attractor_linear.h"
#include "engine/anim/animator.h"
#include "engine/backend/null/null_audio.h"
#include "engine/core/log.h"
#include "engine/tween/motion.h"
#include "engine/ui/layout.h"

// The shipped coin bar on a canvas of its own, over a fresh record.
class CoinBarTest : public AppFixture {
protected:
  // The order matters: component types are registered before the layout that uses them is loaded,
  // the sound record is cleared after the sound manager has started, and the wallet is set before
  // PreInit, which puts it on the bar. A failed ASSERT here keeps the test body from running on
  // null pointers.
  void SetUp() override {
    AppFixture::SetUp();
    RegisterAppComponents();
    eng::RegisterEngineAnimComponents();
    SoundManager::Instance()->InitSoundManager(false);
    audio = dynamic_cast<eng::NullAudio*>(&engine->audio());
    ASSERT_NE(audio, nullptr);
    audio->ClearRecord();

    eng::Node* root = engine->world.CreateRoot("MainGame");
    root->AddComponent<eng::Canvas>()->SetScreen({1080, 1920});
    auto bar = eng::LoadLayout("UI/CoinBar");
    ASSERT_NE(bar, nullptr);
    root->AddChild(std::move(bar));
    cm = root->Find("coinManager")->GetComponent<CoinManager>();
    ASSERT_NE(cm, nullptr);
    ASSERT_NE(cm->coinTxt, nullptr);
    ASSERT_NE(cm->plusBtn, nullptr);
    ASSERT_NE(cm->coinParticle[0], nullptr);
    ASSERT_NE(cm->coinParticle[1], nullptr);
    SetWallet(100);
    cm->PreInit();
  }
  void TearDown() override {
    // Reduced motion is a global switch, so it is turned off here even if a test stops early after
    // turning it on.
    eng::SetReducedMotion(false);
    AppFixture::TearDown();
  }

  // Looks up the current language at every call, so a test can change currentLan and then write to
  // the new language's wallet. Writing through the reference alone changes memory and saves
  // nothing.
  int& Wallet() {
    return GameDataManager::userInfoCache.coin[static_cast<size_t>(GameDataManager::userInfoCache.currentLan)];
  }
  void SetWallet(int v) {
    Wallet() = v;
    GameDataManager::Instance().SaveUserCache(false);
  }
  // Parses the text in the preferences instead of asking the cache, which is how the tests tell a
  // saved total from one that exists in memory only.
  int StoredWallet() {
    UserInfo stored;
    EXPECT_TRUE(UserInfo::TryParse(*prefs->Get("UserInfo"), stored));
    return stored.coin[static_cast<size_t>(stored.currentLan)];
  }
  // Counts coin effects since the last ClearRecord by their path; each comparison adds 0 or 1.
  int CoinSounds() const {
    int n = 0;
    for (auto& e : audio->Effects()) n += e.path.find("Coin") != std::string::npos;
    return n;
  }
  float TextScale() const { return cm->coinTxt->node->rect.localScale.x; }
  eng::Vec2 Center(const eng::Node* n) const { return eng::ScreenBounds(n).Center(); }

  CoinManager* cm = nullptr;
  eng::NullAudio* audio = nullptr;
};

TEST_F(CoinBarTest, PreInitPublishesTheBarAndShowsTheWallet) {
  EXPECT_EQ(CoinManager::Instance, cm);
  EXPECT_EQ(cm->ShownCoin(), 100);
  EXPECT_EQ(cm->coinTxt->text, "100");
  // The language's own wallet, plain decimal without grouping.
  GameDataManager::userInfoCache.currentLan = 1;
  Wallet() = 123456;
  cm->InitCoin();
  EXPECT_EQ(cm->coinTxt->text, "123456");
}

TEST_F(CoinBarTest, FullFormSavesAtOnceThenTheNumberTicksAsTheFlyingCoinsLand) {
  cm->UpdateCoinUI(50, {0, -600}, 0.5f, 0, 0);
  // The record is final before any animation ran.
  EXPECT_EQ(Wallet(), 150);
  EXPECT_EQ(StoredWallet(), 150);
  EXPECT_EQ(cm->ShownCoin(), 100);

  // While the coins are on their way the number waits for them.
  Run(0.15f);
  EXPECT_EQ(cm->ShownCoin(), 100);
  EXPECT_GT(TextScale(), 1.05f);
  EXPECT_EQ(CoinSounds(), 1);
  EXPECT_TRUE(cm->coinParticle[1]->isPlaying());
  EXPECT_FALSE(cm->coinParticle[0]->isPlaying());

  // Then it climbs in steps as they land, never back, and ends on the wallet.
  std::vector<int> shown;
  // The limit of 90 frames, 1.5 seconds, ends the loop even if the burst never stops. A value is
  // noted when it differs from the last one, so the size of the list is the number of steps seen.
  for (int f = 0; f < 90 && cm->coinParticle[1]->isPlaying(); ++f) {
    Run(1.0f / 60);
    if (shown.empty() || shown.back() != cm->ShownCoin()) shown.push_back(cm->ShownCoin());
  }
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_GE(shown.size(), 3u) << "one jump, not a count";
  EXPECT_EQ(cm->ShownCoin(), 150);
  EXPECT_EQ(cm->coinTxt->text, "150");
  Run(0.35f);
  EXPECT_FLOAT_EQ(TextScale(), 1.0f);
  EXPECT_EQ(CoinSounds(), 1);
}

TEST_F(CoinBarTest, UnderReducedMotionNoCoinsFlyAndTheNumberCountsOnItsOwn) {
  eng::SetReducedMotion(true);
  cm->UpdateCoinUI(50, {0, -600}, 0.5f, 0, 0);
  // A tenth of a second is short enough to catch the number between 100 and 150, which shows that
  // it still counts and does not jump.
  Run(0.1f);  // reduced motion also shortens the count
  EXPECT_EQ(cm->coinParticle[1]->particleCount(), 0);
  EXPECT_GT(cm->ShownCoin(), 100);
  EXPECT_LT(cm->ShownCoin(), 150);
  Run(0.3f);
  EXPECT_EQ(cm->ShownCoin(), 150);
}

TEST_F(CoinBarTest, BurstSoundAndCountFollowTheFormAndAmount) {
  struct Case {
    int add;
    bool full;
    int burst;  // -1: none
  };
  // The burst depends on the amount in the full form: exactly 1 uses index 0, anything else index
  // 1, and a negative amount counts as anything else. The short form has neither burst nor sound.
  // The wallet carries over between cases, from 100 through 101, 103, 143, 140 and 141 to 111.
  for (Case c : {Case{1, true, 0}, Case{2, true, 1}, Case{40, true, 1}, Case{-3, true, 1}, Case{1, false, -1},
                 Case{-30, false, -1}}) {
    SCOPED_TRACE(std::to_string(c.add) + (c.full ? " full" : " short"));
    audio->ClearRecord();
    int before = Wallet();
    if (c.full) cm->UpdateCoinUI(c.add, {200, 200}, 0.5f, 0, 0);
    else cm->UpdateCoinUI(c.add);
    EXPECT_EQ(Wallet(), before + c.add);
    EXPECT_EQ(StoredWallet(), before + c.add);
    Run(0.1f);
    for (int b = 0; b < 2; ++b) EXPECT_EQ(cm->coinParticle[static_cast<size_t>(b)]->isPlaying(), b == c.burst) << b;
    EXPECT_EQ(CoinSounds(), c.full ? 1 : 0);
    // Long enough for count and burst to finish; a burst still playing would spoil the check of
    // the next case.
    Run(2.0f);
    EXPECT_EQ(cm->ShownCoin(), before + c.add);
  }
}

TEST_F(CoinBarTest, ShortFormChargeCountsDownOverHalfASecond) {
  cm->UpdateCoinUI(-30);
  EXPECT_EQ(StoredWallet(), 70);
  Run(0.25f);
  EXPECT_LT(cm->ShownCoin(), 100);
  EXPECT_GT(cm->ShownCoin(), 70);
  // 0.25 and 0.27 seconds make 0.52, just past the end of the count.
  Run(0.27f);
  EXPECT_EQ(cm->ShownCoin(), 70);
}

TEST_F(CoinBarTest, StartDelayHoldsNumberSoundAndCoinsWhileTheWalletIsAlreadyFinal) {
  cm->UpdateCoinUI(100, {0, 0}, 0.3f, 3, 0);
  // 2.9 seconds lie just before the delay of 3 ends and the next 0.2 just after it, so the start
  // is caught between the two checks.
  Run(2.9f);
  EXPECT_EQ(cm->ShownCoin(), 100);
  EXPECT_EQ(CoinSounds(), 0);
  EXPECT_FALSE(cm->coinParticle[1]->isPlaying());
  EXPECT_GT(TextScale(), 1.15f);  // the swell starts at once
  EXPECT_EQ(StoredWallet(), 200);
  Run(0.2f);
  EXPECT_EQ(CoinSounds(), 1);
  EXPECT_TRUE(cm->coinParticle[1]->isPlaying());
  Run(0.8f);  // the coins have landed
  EXPECT_EQ(cm->ShownCoin(), 200);
}

TEST_F(CoinBarTest, OverlappingCountsEndOnTheOneThatFinishesLast) {
  // Two at once: the later one counts from where the first had got to, to the full total.
  cm->UpdateCoinUI(10);
  // The first count, towards 110, is still running when the second begins. The wallet is already
  // 110 by then, so the second aims at 130.
  Run(0.2f);
  cm->UpdateCoinUI(20);
  Run(1.0f);
  EXPECT_EQ(cm->ShownCoin(), 130);

  // A delayed count that finishes after a newer one ends on its own, older total.
  cm->UpdateCoinUI(100, {0, 0}, 0.3f, 3, 0);  // wallet 230
  cm->UpdateCoinUI(10);                       // wallet 240
  Run(1.0f);
  EXPECT_EQ(cm->ShownCoin(), 240);
  Run(3.0f);
  EXPECT_EQ(cm->ShownCoin(), 230);
  EXPECT_EQ(Wallet(), 240);
  // InitCoin puts the bar right.
  cm->InitCoin();
  EXPECT_EQ(cm->ShownCoin(), 240);
}

TEST_F(CoinBarTest, InitCoinStopsCountsStillRunning) {
  cm->UpdateCoinUI(100, {0, 0}, 0.5f, 1, 0);
  GameDataManager::userInfoCache.currentLan = 2;
  // The wallet of language 2. The waiting count belongs to language 0 and would put 200 on the bar
  // within the two seconds if InitCoin left it alive.
  Wallet() = 7;
  cm->InitCoin();  // e.g. a language change during the wait
  Run(2.0f);
  EXPECT_EQ(cm->ShownCoin(), 7);
  EXPECT_FLOAT_EQ(TextScale(), 1.0f);
}

TEST_F(CoinBarTest, ZeroChangesNothingAndSavesNothing) {
  // 555 serves as a marker: a needless save would store it and a needless refresh would show it,
  // but both must stay at 100.
  Wallet() = 555;  // changed in memory only
  for (bool full : {true, false}) {
    if (full) cm->UpdateCoinUI(0, {0, 0}, 0.5f, 0, 0);
    else cm->UpdateCoinUI(0);
  }
  Run(1.0f);
  EXPECT_EQ(StoredWallet(), 100);
  EXPECT_EQ(cm->ShownCoin(), 100);
  EXPECT_EQ(CoinSounds(), 0);
  EXPECT_FALSE(cm->coinParticle[0]->isPlaying() || cm->coinParticle[1]->isPlaying());
}

TEST_F(CoinBarTest, TotalsBeyondThe32BitRangeStopAtTheLimit) {
  // Adding 10 would pass the largest int by 5, so the sum has to be limited before it is stored;
  // signed overflow is undefined in C++.
  SetWallet(INT_MAX - 5);
  eng::LogCapture cap;
  cm->UpdateCoinUI(10);
  EXPECT_EQ(Wallet(), INT_MAX);
  EXPECT_EQ(StoredWallet(), INT_MAX);
  EXPECT_TRUE(cap.Contains("out of range"));
  Run(1.0f);
  EXPECT_EQ(cm->ShownCoin(), INT_MAX);
}

TEST_F(CoinBarTest, ShowAndHideFadeOnlyWhenNeeded) {
  auto* g = cm->canvas;
  cm->OffCoinBar(0);
  EXPECT_EQ(g->alpha, 0);
  EXPECT_FALSE(g->blocksRaycasts);
  EXPECT_FALSE(g->interactable);

  cm->OnCoinBar(0.4f);
  // Input is accepted from the start of the fade, while the bar is still almost transparent.
  EXPECT_TRUE(g->blocksRaycasts);
  Run(0.2f);
  EXPECT_GT(g->alpha, 0.1f);
  EXPECT_LT(g->alpha, 0.9f);
  Run(0.3f);
  EXPECT_EQ(g->alpha, 1);

  // Already shown: no new fade starts.
  cm->OnCoinBar(0.4f);
  EXPECT_FALSE(engine->tweens.IsTweening(g));
  cm->OffCoinBar(0.4f);
  Run(0.5f);
  EXPECT_EQ(g->alpha, 0);
  cm->OffCoinBar(0.4f);
  EXPECT_FALSE(engine->tweens.IsTweening(g));
}

TEST_F(CoinBarTest, ColoursForThePuzzleAndTheMenus) {
  cm->SetColor(true);
  EXPECT_EQ(cm->coinTxt->color, eng::Color::White());
  EXPECT_EQ(cm->plusBtn->color, eng::Color(0, 0, 0, 0.4f));
  cm->SetColor(false);
  EXPECT_EQ(cm->coinTxt->color, cm->colors);
  EXPECT_EQ(cm->plusBtn->color, cm->colors);
  // If the layout's colour were white, the text checks above could not tell the two modes apart.
  EXPECT_NE(cm->colors, eng::Color::White());  // set in the layout
}

TEST_F(CoinBarTest, PressingTheBarAsksForCoinsUnlessBlockedOrHidden) {
  eng::LogCapture cap;
  auto tap = [&](eng::Vec2 at) {
    engine->pointer.Down(at);
    engine->pointer.Up(at);
  };
  auto asked = [&] {
    int n = 0;
    for (auto& l : cap.lines) n += l.find("COIN BAR") != std::string::npos;
    return n;
  };
  tap(Center(cm->plusBtn->node));
  tap(Center(cm->coinTxt->node));
  EXPECT_EQ(asked(), 2);

  cm->isBlockBtn = true;
  tap(Center(cm->plusBtn->node));
  // Calling the handler directly shows that the block is tested inside it and does not depend on
  // the pointer missing the button.
  cm->OnBtnDown();
  EXPECT_EQ(asked(), 2);

  cm->isBlockBtn = false;
  // Hiding works differently from blocking: the group stops taking raycasts, so the tap never
  // reaches the button.
  cm->OffCoinBar(0);
  tap(Center(cm->plusBtn->node));
  EXPECT_EQ(asked(), 2);
}

TEST_F(CoinBarTest, FlyingCoinsGatherAtTheIconAndPulseIt) {
  auto* burst = cm->coinParticle[1];
  auto* attractor = burst->node->GetComponent<ParticleAttractorLinear>();
  ASSERT_NE(attractor, nullptr);
  eng::Node* icon = cm->node->FindDeep("coinIcon");
  ASSERT_EQ(attractor->Target(), icon);
  auto* anim = icon->GetComponent<eng::Animator>();
  ASSERT_NE(anim, nullptr);
  EXPECT_TRUE(anim->HasState("Get"));

  eng::Vec2 from{0, -700};
  cm->UpdateCoinUI(25, from, 0.5f, 0, 0);
  EXPECT_EQ(burst->node->WorldPosition(), eng::Vec3(from.x, from.y, 0));
  eng::Vec2 goal = icon->WorldPosition().xy() + ParticleAttractorLinear::kTargetOffset;
  const float way = (goal - from).Length();
  Run(0.5f);
  ASSERT_GT(burst->particleCount(), 0);
  // Halfway through a long flight is not enough: after half a second each coin left must be within
  // 6 percent of the start distance from the goal, which is the icon's position plus a fixed
  // offset.
  for (auto& p : burst->Particles()) EXPECT_LT((p.position - goal).Length(), 0.06f * way);
  EXPECT_TRUE(anim->IsPlaying("Get") || anim->CurrentState() == "Get");
  Run(1.0f);
  EXPECT_FALSE(burst->isPlaying());
  EXPECT_FALSE(attractor->IsPulling());
}

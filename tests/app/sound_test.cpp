/*
 * Checks the sound manager against an audio backend that plays nothing and records what it was
 * asked to play. SetUp initialises the manager, which already starts the music, so every test
 * begins with one music start counted. The button test goes the whole way from pointer events
 * through the button effect to the recorded clip.
 */
#include "app/sound_manager.h"
#include "app/ui_util.h"
#include "app_fixture.h"
#include "engine/backend/null/null_audio.h"

class SoundTest : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    sound = SoundManager::Instance();
    sound->InitSoundManager(false);
    audio = dynamic_cast<eng::NullAudio*>(&engine->audio());
    // A fatal failure in SetUp keeps the test body from running, so the tests can use audio
    // without checking it.
    ASSERT_NE(audio, nullptr);
  }
  SoundManager* sound = nullptr;
  eng::NullAudio* audio = nullptr;
};

TEST_F(SoundTest, LoadsEveryClipAndStartsTheMusicOnce) {
  EXPECT_EQ(sound->effectDic.size(), static_cast<size_t>(kEffectSoundCount));
  EXPECT_TRUE(audio->IsMusicPlaying());
  EXPECT_EQ(audio->MusicStarts(), 1);
  sound->PlayBGM();               // already playing: not restarted
  sound->InitSoundManager(true);  // second initialisation returns at once
  EXPECT_EQ(audio->MusicStarts(), 1);
}

TEST_F(SoundTest, SwitchesStopStartAndAreSavedAtOnce) {
  sound->SetSound(SoundType::Bgm, false);
  EXPECT_FALSE(audio->IsMusicPlaying());
  sound->SetSound(SoundType::Bgm, true);
  EXPECT_TRUE(audio->IsMusicPlaying());
  EXPECT_EQ(audio->MusicStarts(), 2);  // from the beginning again
  sound->SetSound(SoundType::SFX, false);
  // Counted before the loop, so the check holds even if something has played already.
  size_t before = audio->Effects().size();
  for (int i = 0; i < kEffectSoundCount; ++i) sound->PlayEffect(static_cast<EffectSound>(i));
  EXPECT_EQ(audio->Effects().size(), before);
  // The stored record holds the switches.
  UserInfo stored;
  // Parsed from the stored text and not read from memory, which proves that SetSound has written
  // the record without a separate save.
  ASSERT_TRUE(UserInfo::TryParse(*prefs->Get("UserInfo"), stored));
  EXPECT_FALSE(stored.isSfxOn);
  EXPECT_TRUE(stored.isBgmOn);
}

TEST_F(SoundTest, MissingClipIsSkippedAndOthersPlay) {
  // Only the dictionary entry is removed. Playing it must neither crash nor record anything, so
  // the one effect left is Coin.
  sound->effectDic.erase(EffectSound::Stamp);
  sound->PlayEffect(EffectSound::Stamp);
  sound->PlayEffect(EffectSound::Coin);
  ASSERT_EQ(audio->Effects().size(), 1u);
  EXPECT_NE(audio->Effects()[0].path.find("Coin"), std::string::npos);
}

TEST_F(SoundTest, PressSlideOffAndBackDecidesTheClickSound) {
  eng::Node* btn = engine->world.CreateRoot("btn");
  btn->AddComponent<eng::Button>();
  auto* fx = btn->AddComponent<ButtonEffectBase>();
  eng::PointerEvent e;
  // A release outside the button gives no click; sliding back on before the release gives one. The
  // scale goes to 0.8 on the press and returns to 1 either way.
  struct Step {
    bool backOn;
    size_t clicks;
  };
  for (Step s : {Step{false, 0}, Step{true, 1}}) {
    // Clears the record so that each step counts its own clicks only.
    audio->ClearRecord();
    fx->OnPointerDown(e);
    EXPECT_FLOAT_EQ(btn->rect.localScale.x, 0.8f);
    fx->OnPointerExit(e);
    if (s.backOn) fx->OnPointerEnter(e);
    fx->OnPointerUp(e);
    EXPECT_FLOAT_EQ(btn->rect.localScale.x, 1.0f);
    EXPECT_EQ(audio->Effects().size(), s.clicks);
  }
}

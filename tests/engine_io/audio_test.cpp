/*
 * Checks two audio backends through the same kind of calls. NullAudio makes no sound and keeps a
 * text record, which is compared word for word; SdlAudio runs on SDL's dummy driver, so no sound
 * hardware is needed. The clips are short tones written into a temporary directory that goes away
 * with the test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "engine/backend/null/null_audio.h"
#include "engine/backend/sdl/sdl_audio.h"
#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X's in place, so it needs a writable string of our own.
    std::string t = (fs::temp_directory_path() / "kes-audio-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// A mono 16-bit PCM tone of `seconds`, enough for the mixer to load and play.
std::string WriteWav(const fs::path& file, double seconds) {
  // Two bytes a sample: 2 seconds give 44100 samples and 88200 bytes.
  const uint32_t rate = 22050, samples = static_cast<uint32_t>(rate * seconds), bytes = samples * 2;
  std::ofstream out(file, std::ios::binary);
  // Copies the number as it lies in memory, which matches WAV's little-endian order only on a
  // little-endian machine.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data header make 36.
  u32(36 + bytes);
  out << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  out << "data";
  u32(bytes);
  // A square wave with a period of 50 samples, 22050 / 50 = 441 Hz.
  for (uint32_t i = 0; i < samples; ++i) u16(static_cast<uint16_t>((i % 50 < 25) ? 3000 : -3000));
  return file.string();
}

TEST(NullAudio, RecordsWhatPlayed) {
  TempDir dir;
  std::string pop = WriteWav(dir.path / "Pop.wav", 0.1);
  std::string bgm = WriteWav(dir.path / "Main.wav", 0.1);
  eng::NullAudio a;
  eng::LogCapture cap;
  EXPECT_EQ(a.LoadClip((dir.path / "none.wav").string(), false), nullptr);
  EXPECT_TRUE(cap.Contains("none.wav"));
  auto music = a.LoadClip(bgm, true);
  auto fx = a.LoadClip(pop, false);
  ASSERT_TRUE(music && fx);

  a.PlayMusic(music, true);
  EXPECT_TRUE(a.IsMusicPlaying());
  a.PauseMusic();
  EXPECT_FALSE(a.IsMusicPlaying());
  EXPECT_TRUE(a.IsMusicPaused());
  a.ResumeMusic();
  EXPECT_TRUE(a.IsMusicPlaying());
  a.PlayOneShot(fx, 0.5f);
  a.PlayOneShot(fx, 1.0f);
  // A null clip is dropped without a trace: it is in neither Effects() nor Calls().
  a.PlayOneShot(nullptr, 1.0f);
  a.StopMusic();
  EXPECT_FALSE(a.IsMusicPlaying());
  EXPECT_FALSE(a.IsMusicPaused());
  a.PauseMusic();  // nothing to pause
  EXPECT_FALSE(a.IsMusicPaused());

  ASSERT_EQ(a.Effects().size(), 2u);
  EXPECT_EQ(a.Effects()[0].volume, 0.5f);
  // Resuming does not count as a start.
  EXPECT_EQ(a.MusicStarts(), 1);
  // The last PauseMusic had nothing to pause and changed no state, yet the call is still recorded.
  std::vector<std::string> want = {
      "PlayMusic " + bgm + " loop",   "PauseMusic", "ResumeMusic", "PlayOneShot " + pop + " 0.50",
      "PlayOneShot " + pop + " 1.00", "StopMusic",  "PauseMusic"};
  EXPECT_EQ(a.Calls(), want);
}

class SdlAudioTest : public ::testing::Test {
protected:
  TempDir dir;
  // Must be set before a test creates its SdlAudio; the 1 replaces a value left by an earlier
  // test.
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(SdlAudioTest, EffectsOverlapAndMusicPausesAndResumes) {
  eng::SdlAudio a;
  ASSERT_TRUE(a.HasDevice());
  // Long enough that the effects are still playing when they are counted.
  auto fx = a.LoadClip(WriteWav(dir.path / "Pop.wav", 2.0), false);
  auto music = a.LoadClip(WriteWav(dir.path / "Main.wav", 2.0), true);
  ASSERT_TRUE(fx && music);

  a.PlayOneShot(fx, 0.3f);
  a.PlayOneShot(fx, 1.0f);
  EXPECT_EQ(a.PlayingEffects(), 2);
  for (int i = 0; i < 30; ++i) a.PlayOneShot(fx, 2.0f);  // more than there are channels
  EXPECT_EQ(a.PlayingEffects(), eng::SdlAudio::kEffectChannels);

  a.PlayMusic(music, true);
  EXPECT_TRUE(a.IsMusicPlaying());
  a.PauseMusic();
  EXPECT_FALSE(a.IsMusicPlaying());
  EXPECT_TRUE(a.IsMusicPaused());
  a.ResumeMusic();
  EXPECT_TRUE(a.IsMusicPlaying());
  a.StopMusic();
  EXPECT_FALSE(a.IsMusicPlaying());
  EXPECT_FALSE(a.IsMusicPaused());
}

TEST_F(SdlAudioTest, UnreadableFilesGiveNoClip) {
  eng::SdlAudio a;
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load.
  std::ofstream(dir.path / "junk.wav") << "not a sound";
  eng::LogCapture cap;
  EXPECT_EQ(a.LoadClip((dir.path / "junk.wav").string(), false), nullptr);
  EXPECT_EQ(a.LoadClip((dir.path / "none.ogg").string(), true), nullptr);
  EXPECT_TRUE(cap.Contains("junk.wav"));
  EXPECT_TRUE(cap.Contains("none.ogg"));
  a.PlayOneShot(nullptr, 1);
  a.PlayMusic(nullptr, true);
  EXPECT_FALSE(a.IsMusicPlaying());
}

TEST_F(SdlAudioTest, UnusableDriverFallsBackToTheDummyOne) {
  // Replaces the driver chosen in SetUp, so it has to come before the device is created.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  eng::LogCapture cap;
  {
    eng::SdlAudio a;
    EXPECT_TRUE(a.HasDevice());
    EXPECT_TRUE(cap.Contains("using the dummy driver"));
    // The fallback also changes the environment variable, not just the open device.
    EXPECT_STREQ(getenv("SDL_AUDIODRIVER"), "dummy");
  }
}

TEST_F(SdlAudioTest, ClipsMayOutliveTheDevice) {
  // Declared outside the block so that it holds the clip after the device is gone.
  std::shared_ptr<eng::AudioClip> fx;
  {
    eng::SdlAudio a;
    fx = a.LoadClip(WriteWav(dir.path / "Pop.wav", 0.1), false);
    ASSERT_TRUE(fx);
  }
  fx.reset();  // must not touch the closed mixer
  eng::SdlAudio again;
  EXPECT_TRUE(again.LoadClip(WriteWav(dir.path / "Pop2.wav", 0.1), false));
}

}  // namespace

/*
 * Clips are opened, moved along with AdvanceTo and checked through the picture, time and sound the
 * decoder hands out. The decoded picture is a Sprite whose image version goes up when new pixels
 * are written, and the renderer test shows that this number decides whether a cached image is
 * uploaded again. The sound leaves the decoder as WAV bytes in memory, which the audio test plays
 * as music. Damaged clips are made from a shipped one in a temporary directory.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/backend/sdl/sdl_audio.h"
#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/core/log.h"
#include "engine/video/video_decoder.h"

using namespace eng;

namespace {

// KES_ASSETS_DIR has to be defined by the build as a string literal.
std::string Clip(const std::string& lang = "en") {
  return std::string(KES_ASSETS_DIR) + "/Resources/Videos/reward_" + lang + ".mp4";
}

// Creating a directory that already exists is no error, so this can be called repeatedly. The
// caller removes it.
std::filesystem::path TempDir() {
  auto dir = std::filesystem::temp_directory_path() / ("kes_video_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Mean brightness of the decoded picture: zero while nothing has been written into it.
double Brightness(const Sprite& s) {
  const auto& px = s.image->rgba;
  double sum = 0;
  // Alpha is left out, as an opaque picture would otherwise look bright even when black. The
  // result runs from 0 to 255: pure red gives 255 / 3 = 85. The picture needs at least one pixel,
  // or the division below is 0 by 0.
  for (size_t i = 0; i < px.size(); i += 4) sum += px[i] + px[i + 1] + px[i + 2];
  return sum / (px.size() / 4 * 3);
}

}  // namespace

TEST(Video, ShippedClipsOpenWithPictureSizeDurationAndSound) {
  for (const char* lang : {"ko", "en", "ja"}) {
    std::string err;
    auto v = VideoDecoder::Open(Clip(lang), &err);
    ASSERT_TRUE(v) << err;
    EXPECT_EQ(v->Width(), 540);
    EXPECT_EQ(v->Height(), 960);
    EXPECT_NEAR(v->Duration(), 6.0, 0.2);
    EXPECT_EQ(v->FramesDecoded(), 1);  // the first picture is ready at once
    EXPECT_GT(Brightness(v->Frame()), 50);
    EXPECT_EQ(v->Frame().image->rgba[3], 255);
    ASSERT_TRUE(v->HasSound());
    auto wav = v->SoundAsWav();
    // The 44 bytes are a plain WAV header and 4 is two channels of two bytes, so the bound is
    // 882044 bytes, or five seconds, leaving room for a slightly short track.
    ASSERT_GT(wav.size(), 44u + 44100u * 4u * 5u);  // about six seconds of 16-bit stereo
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 12), "WAVE");
  }
}

TEST(Video, AdvancingSkipsToTheDuePictureEndsAndGoesBack) {
  auto v = VideoDecoder::Open(Clip(), nullptr);
  ASSERT_TRUE(v);
  uint64_t version = v->Frame().image->version;
  // Same time again: nothing new to decode, the pixels stay.
  EXPECT_TRUE(v->AdvanceTo(0));
  EXPECT_EQ(v->Frame().image->version, version);
  EXPECT_TRUE(v->AdvanceTo(3.0));
  // Pictures exist only at frame times, so the one due at 3.0 may be up to a frame away. At 30
  // frames a second the allowance is about 0.034.
  EXPECT_NEAR(v->FrameTime(), 3.0, 1.0 / v->FrameRate() + 1e-3);
  EXPECT_GT(v->Frame().image->version, version);
  EXPECT_FALSE(v->Ended());
  // A copy, because the calls below replace the decoder's picture.
  std::vector<uint8_t> at3 = v->Frame().image->rgba;
  // A time past the end is not an error: the decoder stops on the last picture and reports Ended.
  EXPECT_TRUE(v->AdvanceTo(100));
  EXPECT_TRUE(v->Ended());
  EXPECT_GT(v->FrameTime(), 5.5);
  // Back to the start, then forward to the same time: the same picture again.
  EXPECT_TRUE(v->AdvanceTo(0.5));
  EXPECT_FALSE(v->Ended());
  EXPECT_LT(v->FrameTime(), 0.6);
  EXPECT_TRUE(v->AdvanceTo(3.0));
  // Compared byte for byte, so decoding again after going back must leave no trace of the pictures
  // shown before.
  EXPECT_EQ(v->Frame().image->rgba, at3);
}

TEST(Video, MissingNotAVideoAndDamagedFilesFailWithALine) {
  auto dir = TempDir();
  std::string err;
  EXPECT_FALSE(VideoDecoder::Open((dir / "none.mp4").string(), &err));
  EXPECT_NE(err.find("none.mp4"), std::string::npos) << err;
  EXPECT_NE(err.find("No such file"), std::string::npos) << err;

  std::string text = (dir / "text.mp4").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before Open
  // reads it.
  std::ofstream(text) << "this is not a video at all\n";
  err.clear();
  EXPECT_FALSE(VideoDecoder::Open(text, &err));
  EXPECT_NE(err.find("cannot play the video " + text), std::string::npos) << err;

  // Only the head of a real clip: it opens or fails, and playing on never crashes or loops.
  std::ifstream in(Clip(), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  // Each cut must be no longer than the clip, since write takes that many bytes from the buffer.
  for (size_t cut : {size_t(2000), bytes.size() / 3}) {
    std::string part = (dir / ("cut" + std::to_string(cut) + ".mp4")).string();
    std::ofstream(part, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(cut));
    LogCapture log;
    auto v = VideoDecoder::Open(part, &err);
    if (v) {
      v->AdvanceTo(100);
      EXPECT_TRUE(v->Ended());
    }
  }
  // Pictures whose bytes are garbled past the header: the decoder stops at the damage with one line.
  std::string garbled = (dir / "garbled.mp4").string();
  std::vector<char> bad = bytes;
  // Starts a quarter of the way in and changes every seventh byte. XOR with a nonzero value always
  // alters the byte, so none of them stays as it was.
  for (size_t i = bad.size() / 4; i < bad.size(); i += 7) bad[i] = static_cast<char>(bad[i] ^ 0x5a);
  std::ofstream(garbled, std::ios::binary).write(bad.data(), static_cast<std::streamsize>(bad.size()));
  LogCapture log;
  auto v = VideoDecoder::Open(garbled, &err);
  if (v) {
    v->AdvanceTo(100);
    // Asking again after the damage must also return and leave the clip ended.
    v->AdvanceTo(200);
    EXPECT_TRUE(v->Ended());
  }
  std::filesystem::remove_all(dir);
}

TEST(Video, RendererTakesNewPixelsOfTheSamePicture) {
  auto r = SdlRenderer::CreateOffscreen(64, 64);
  ASSERT_TRUE(r);
  auto img = std::make_shared<ImageData>();
  img->w = img->h = 8;
  img->id = ImageData::NewImageId();
  img->rgba.assign(8 * 8 * 4, 255);
  for (size_t i = 0; i < img->rgba.size(); i += 4) img->rgba[i + 1] = img->rgba[i + 2] = 0;  // red
  Sprite s;
  s.image = img;
  s.region = {0, 0, 8, 8};
  // The 8 x 8 picture is stretched over the whole 64 x 64 target, so the centre pixel shows its
  // colour.
  auto draw = [&] {
    r->Begin(Color(0, 0, 0, 1));
    SpriteDraw d;
    d.sprite = &s;
    d.quad.corner[0] = {0, 0};
    d.quad.corner[1] = {64, 0};
    d.quad.corner[2] = {64, 64};
    d.quad.corner[3] = {0, 64};
    d.quad.color = Color::White();
    r->DrawSprite(d);
    r->End();
    // Pitch is the row length in bytes and may include padding, so it is divided by 4 to step in
    // whole pixels. The mask below drops the top byte and leaves red, green and blue, red being
    // 0xFF0000.
    uint32_t p = static_cast<const uint32_t*>(r->Surface()->pixels)[32 * (r->Surface()->pitch / 4) + 32];
    return p & 0xFFFFFF;
  };
  EXPECT_EQ(draw(), 0xFF0000u);
  for (size_t i = 0; i < img->rgba.size(); i += 4) img->rgba[i] = 0, img->rgba[i + 2] = 255;  // blue
  EXPECT_EQ(draw(), 0xFF0000u);  // same version: the upload stands
  // Raising the version is how the owner of the pixels announces a change. The id stays the same,
  // so the cached image is replaced and the count below remains 1.
  ++img->version;
  EXPECT_EQ(draw(), 0x0000FFu);
  EXPECT_EQ(r->CachedImageCount(), 1u);
}

TEST(Video, SoundTrackPlaysAsMusicFromMemory) {
  // Must come before SdlAudio is made, as SDL reads the driver name when audio starts.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto v = VideoDecoder::Open(Clip(), nullptr);
  ASSERT_TRUE(v);
  SdlAudio a;
  ASSERT_TRUE(a.HasDevice());
  auto clip = a.LoadClipFromMemory(v->SoundAsWav(), v->Path(), true);
  ASSERT_TRUE(clip);
  a.PlayMusic(clip, false);
  EXPECT_TRUE(a.IsMusicPlaying());
  a.PauseMusic();
  EXPECT_TRUE(a.IsMusicPaused());
  a.StopMusic();
  LogCapture log;
  // Two bytes are no sound file, so no clip comes back and the log names the source by the label
  // passed in.
  EXPECT_FALSE(a.LoadClipFromMemory({'n', 'o'}, "junk", true));
  EXPECT_TRUE(log.Contains("junk"));
}

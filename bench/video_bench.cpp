// Cost of one reward-video frame at the reference screen, 1080 x 1920, on SDL's software renderer:
// decoding the next picture of an H.264 clip (libavcodec), its conversion to RGBA (libswscale), the upload
// into the texture and the full-screen draw. Prints median and p99 per frame in milliseconds, beside the
// floor: the same draw of a picture already uploaded plus one copy of its pixels, what any frame of new
// pixels costs before decoding.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/core/log.h"
#include "engine/video/video_decoder.h"

namespace {

using namespace eng;
using Clock = std::chrono::steady_clock;

constexpr int kW = 1080, kH = 1920;
const std::string kClip = std::string(KES_SOURCE_DIR) + "/bench/data/video_1080x1920.mp4";

void Draw(SdlRenderer& r, const Sprite& s) {
  r.Begin(Color(0, 0, 0, 1));
  SpriteDraw d;
  d.sprite = &s;
  d.quad.corner[0] = {0, 0};
  d.quad.corner[1] = {float(kW), 0};
  d.quad.corner[2] = {float(kW), float(kH)};
  d.quad.corner[3] = {0, float(kH)};
  d.quad.color = Color::White();
  r.DrawSprite(d);
  r.End();
}

void Report(benchmark::State& state, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

void DecodeAndDrawFrame(benchmark::State& state) {
  auto r = SdlRenderer::CreateOffscreen(kW, kH);
  std::string err;
  auto v = VideoDecoder::Open(kClip, &err);
  if (!r || !v) {
    state.SkipWithError(("no renderer or clip: " + err).c_str());
    return;
  }
  if (v->Width() != kW || v->Height() != kH) {
    state.SkipWithError("the benchmark clip is not 1080 x 1920");
    return;
  }
  Draw(*r, v->Frame());
  std::vector<double> ms;
  double step = 1 / (v->FrameRate() > 0 ? v->FrameRate() : 15), t = 0;
  for (auto _ : state) {
    t += step;
    if (t >= v->Duration() - step / 2) {
      // Back to the start outside the timing: a player sees a clip once, never its rewind.
      state.PauseTiming();
      t = 0;
      v->AdvanceTo(0);
      state.ResumeTiming();
    }
    auto t0 = Clock::now();
    v->AdvanceTo(t);
    Draw(*r, v->Frame());
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  Report(state, ms);
}
BENCHMARK(DecodeAndDrawFrame)->Iterations(300)->Unit(benchmark::kMillisecond);

// The floor: new pixels copied into the picture and the same upload and draw, without decoding.
void FloorCopyUploadDraw(benchmark::State& state) {
  auto r = SdlRenderer::CreateOffscreen(kW, kH);
  auto img = std::make_shared<ImageData>();
  img->w = kW;
  img->h = kH;
  img->id = ImageData::NewImageId();
  img->version = 1;
  img->rgba.assign(size_t(kW) * kH * 4, 255);
  std::vector<uint8_t> next(img->rgba.size(), 200);
  Sprite s;
  s.image = img;
  s.region = {0, 0, float(kW), float(kH)};
  Draw(*r, s);
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::memcpy(img->rgba.data(), next.data(), next.size());
    ++img->version;
    Draw(*r, s);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    next[ms.size() % next.size()] ^= 1;
  }
  Report(state, ms);
}
BENCHMARK(FloorCopyUploadDraw)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  SetLogQuiet(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

// Promotions: the whole download sequence against the fixture served on a loopback port, beside the floor of the
// same files fetched back to back with plain libcurl; and one frame of the level clear popup at 1080 x 1920 with
// its video banner playing (the game's update, which decodes the clip, and the software drawing), beside the same
// popup without a promotion and the opaque full-frame copy floor.
#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/app/screen_cases.h"
#include "../tests/crosspromo/promo_server.h"
#include "bench_util.h"
#include "crosspromo/new_cross_promotion_manager.h"
#include "engine/backend/factory.h"
#include "engine/res/paths.h"
#include "engine/res/settings.h"
#include "engine/video/video_decoder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 1080, kH = 1920;
const fs::path kFixture = fs::path(KES_SOURCE_DIR) / "tests/fixtures/promo";

size_t Sink(char* data, size_t size, size_t n, void* body) {
  static_cast<std::string*>(body)->append(data, size * n);
  return size * n;
}

// The same requests in the same order, each on a new handle as the game makes them, and the decoding that makes
// them usable (pictures to pixels, the first picture of each clip); nothing else.
double FloorMs(const std::vector<std::string>& targets, const std::string& base, long long* bytes, double* fetchMs) {
  auto t0 = kbench::Clock::now();
  double decode = 0;
  for (const std::string& t : targets) {
    std::string body;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, (base + t.substr(1)).c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Sink);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(c);
    curl_easy_cleanup(c);
    *bytes += static_cast<long long>(body.size());
    auto t1 = kbench::Clock::now();
    std::string path = t.substr(0, t.find('?'));
    if (path.ends_with(".png")) {
      eng::DecodeImage(body.data(), body.size(), path);
    } else if (path.ends_with(".mp4")) {
      std::string file = (fs::temp_directory_path() / "kes-bench-promo-floor.mp4").string();
      std::ofstream(file, std::ios::binary) << body;
      std::string err;
      eng::VideoDecoder::Open(file, &err);
      fs::remove(file);
    }
    decode += kbench::MsSince(t1);
  }
  double all = kbench::MsSince(t0);
  *fetchMs = all - decode;
  return all;
}

void DownloadSequence() {
  PromoServer server(kFixture);
  std::vector<double> ms, floor, fetch;
  std::vector<std::string> targets;
  long long bytes = 0;
  for (int round = 0; round < 15; ++round) {
    std::string dir = kbench::FreshDir("promo");
    eng::Paths::SetDataDirOverride(dir);
    eng::Settings::Clear();
    eng::Settings::Set("promotionBaseUrl", server.Base());
    {
      eng::Engine engine(eng::CreateNullRenderer(), eng::CreateNullAudio());
      eng::SetImageLoader(eng::LoadImageFile);
      size_t before = server.Requests().size();
      auto* promo = NewCrossPromotionManager::Instance();
      auto t0 = kbench::Clock::now();
      eng::StartRoutine(promo, promo->InitNewCrossPromotionManager(false, false, false));
      // Frames as fast as they come: the figure is the network and decoding, not a frame rate.
      while (!promo->IsDownDone() && kbench::MsSince(t0) < 20000) engine.Frame(1.0f / 60.0f);
      ms.push_back(kbench::MsSince(t0));
      auto all = server.Requests();
      targets.assign(all.begin() + static_cast<long>(before), all.end());
    }
    bytes = 0;
    double f = 0;
    floor.push_back(FloorMs(targets, server.Base(), &bytes, &f));
    fetch.push_back(f);
    fs::remove_all(dir);
  }
  eng::Paths::SetDataDirOverride("");
  eng::Settings::Clear();
  auto s = kbench::Of(ms);
  std::printf(
      "download sequence median_ms=%.2f p99_ms=%.2f max_ms=%.2f floor_ms=%.2f (transfers alone %.2f) requests=%zu "
      "bytes=%lld n=%zu\n",
      s.median, s.p99, s.max, kbench::Of(floor).median, kbench::Of(fetch).median, targets.size(), bytes, s.n);
}

// A fresh player on level 1-1 whose level clear popup is up, with or without a promotion server.
screens::Game LevelClear(const std::string& base) {
  eng::SetLogQuiet(true);
  screens::Game g;
  g.dir = kbench::FreshDir("promo-lc");
  if (!base.empty()) std::ofstream(g.dir / "settings.json") << "{\"promotionBaseUrl\": \"" + base + "\"}";
  GameOptions o;
  o.headless = true;
  o.dataDir = g.dir.string();
  o.systemLanguage = "en";
  o.width = kW;
  o.height = kH;
  o.seed = 7;
  o.startLevel = std::pair{1, 0};
  g.host = std::make_unique<GameHost>(o);
  if (!g.host->Boot()) std::exit(1);
  g.Cmd("advance 2.5");
  if (!base.empty()) g.Cmd("wait-promotions 20");
  g.Cmd("advance 4");
  g.ClearPopups();
  g.Pm()->ShowPopup(PopupType::LEVEL_CLEAR);
  g.Cmd("advance 1.5");
  return g;
}

void BannerFrame(eng::IRenderer& r, const std::string& name, const std::string& base) {
  screens::Game g = LevelClear(base);
  auto* promo = NewCrossPromotionManager::Existing();
  bool playing = promo && promo->Dump()["bannerVideo"][0].get<bool>();
  auto& engine = eng::Engine::Get();
  std::vector<double> update, draw, whole;
  for (int i = 0; i < 330; ++i) {
    auto t0 = kbench::Clock::now();
    engine.Frame(1.0f / 60.0f);
    double u = kbench::MsSince(t0);
    auto t1 = kbench::Clock::now();
    r.Begin(eng::Color(0, 0, 0, 1));
    eng::DrawUI(&r);
    r.End();
    double d = kbench::MsSince(t1);
    if (i < 30) continue;
    update.push_back(u);
    draw.push_back(d);
    whole.push_back(u + d);
  }
  kbench::PrintFrameLine(name, kbench::Of(whole), kbench::FullFrameCopyFloorMs(kW, kH));
  kbench::PrintPartLine(name, "update", kbench::Of(update));
  kbench::PrintPartLine(name, "draw", kbench::Of(draw));
  std::printf("  banner %s playing=%d\n", name.c_str(), playing ? 1 : 0);
  std::fflush(stdout);
}

}  // namespace

int main() {
  eng::SetLogQuiet(true);
  DownloadSequence();
  auto r = eng::CreateOffscreenRenderer(kW, kH);
  if (!r) return 1;
  PromoServer server(kFixture);
  BannerFrame(*r, "level_clear_banner_video", server.Base());
  BannerFrame(*r, "level_clear_no_promotion", "");
  return 0;
}

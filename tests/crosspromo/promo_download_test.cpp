// The promotion catalogue and its downloads, against a real HTTP server on the loopback interface.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "crosspromo/new_cross_promotion_manager.h"
#include "crosspromo/new_cross_promotion_util.h"
#include "engine/backend/factory.h"
#include "engine/core/device.h"
#include "engine/core/log.h"
#include "engine/res/paths.h"
#include "engine/res/settings.h"
#include "engine/ui/ui.h"
#include "platform/open_url.h"
#include "promo_server.h"

namespace fs = std::filesystem;
using Util = NewCrossPromotionUtil;

namespace {

// Source of the fixture, inside the source tree. The download tests below never serve it directly:
// SetUp copies it, so a test may overwrite files without changing what the next one starts from.
const fs::path kFixture = fs::path(KES_SOURCE_DIR) / "tests/fixtures/promo";

// ---- the catalogue and the small parsers ---------------------------------------------------------------------------

TEST(PromoCatalogue, SectionsOwnNameAndStrayLines) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> inter, video;
  };
  // In the last case the dash inside "my-game" is enough to make the line a header. It matches no
  // kind, so the inter section stays open and "ok" still lands in it.
  const Case cases[] = {
      {"headers start sections", "-inter\na\nb\n-video\nc", {"a", "b"}, {"c"}},
      {"own name left out", "-inter\nKestrova\nx", {"x"}, {}},
      {"only own name: empty", "-inter\nKestrova", {}, {}},
      {"lines before the first header ignored", "stray\nother\n-video\nv", {}, {"v"}},
      {"unknown header keeps the section", "-inter\na\n-nothing\nb", {"a", "b"}, {}},
      {"trailing line feeds name no game", "-inter\na\n\n\n", {"a"}, {}},
      {"empty file", "", {}, {}},
      {"a carriage return is not stripped", "-inter\r\na\r\n-video\nv", {}, {"v"}},
      {"hostile folder names skipped", "-inter\n../x\na/b\nc\\d\ne\tf\n..\nok", {"ok"}, {}},
      {"a name with a dash reads as a header", "-inter\nmy-game\nok", {"ok"}, {}},
  };
  for (const auto& c : cases) {
    CrossAppDic d = Util::ParseCatalogue(c.text, "Kestrova");
    // All five kinds have an entry even when the text is empty, so callers can look up a kind
    // without first checking that the catalogue named it.
    EXPECT_EQ(d.size(), 5u) << c.what;
    EXPECT_EQ(d[CrossPromoType::inter], c.inter) << c.what;
    EXPECT_EQ(d[CrossPromoType::video], c.video) << c.what;
    EXPECT_TRUE(d[CrossPromoType::banner].empty()) << c.what;
  }
}

TEST(PromoCatalogue, LinksColoursAndAddresses) {
  std::string a, i;
  EXPECT_TRUE(Util::SplitLinks("https://a\nitms-apps://b", a, i));
  EXPECT_EQ(a, "https://a");
  EXPECT_EQ(i, "itms-apps://b");
  for (const char* bad : {"https://a\nb\n", "https://a", "a\nb\nc", ""}) {
    std::string x, y;
    EXPECT_FALSE(Util::SplitLinks(bad, x, y)) << bad;
    EXPECT_TRUE(x.empty() && y.empty()) << bad;
  }
  for (const char* ok :
       {"https://play.example/x", "http://a.example", "market://details?id=a", "itms-apps://x/1", "HTTPS://A.EXAMPLE"})
    EXPECT_TRUE(Util::IsAllowedLink(ok)) << ok;
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "intent://x", "https://", "", "ftp://a",
                          "https://a b", "https://a\nb", "-x https://a"})
    EXPECT_FALSE(Util::IsAllowedLink(bad)) << bad;

  EXPECT_EQ(Util::ParsePlayColor("FF0000", {}), eng::Color(1, 0, 0, 1));
  // The short form doubles each digit, so 0f0 reads as 00ff00, full green.
  EXPECT_EQ(Util::ParsePlayColor("0f0", {}), eng::Color(0, 1, 0, 1));
  eng::Color def{0.1f, 0.2f, 0.3f, 1};
  // Anything but three or six hex digits gives back the caller's default: a leading #, a letter
  // past F, five digits, or a line feed left at the end.
  for (const char* bad : {"", "#FF0000", "GG0000", "12345", "FF0000\n"}) EXPECT_EQ(Util::ParsePlayColor(bad, def), def);

  EXPECT_EQ(Util::BucketNameFor("ko"), "new-qelcrosspromotion-kr/");
  EXPECT_EQ(Util::BucketNameFor("ja"), "new-qelcrosspromotion-jp/");
  EXPECT_EQ(Util::BucketNameFor("en"), "new-qelcrosspromotion-us/");
  EXPECT_EQ(Util::BucketNameFor("zh-Hans"), "new-qelcrosspromotion-cn/");
  // Of the Chinese codes tried here, zh-Hans alone leads to the cn bucket. zh_TW and a bare zh
  // fall back to us, like English.
  EXPECT_EQ(Util::BucketNameFor("zh_TW"), "new-qelcrosspromotion-us/");
  EXPECT_EQ(Util::BucketNameFor("zh"), "new-qelcrosspromotion-us/");

  eng::Settings::Clear();
  eng::Settings::Set("promotionEndpoint", "https://us.example");
  // This endpoint ends in a slash and the other two do not. The expected addresses have a single
  // slash before the bucket either way.
  eng::Settings::Set("promotionEndpointKr", "https://kr.example/");
  eng::Settings::Set("promotionEndpointCn", "https://cn.example");
  eng::Device::SetSystemLanguage("ko");
  EXPECT_EQ(Util::GetCurRegionBaseURL(), "https://kr.example/new-qelcrosspromotion-kr/");
  eng::Device::SetSystemLanguage("ja");  // no Japanese endpoint set: nothing to download
  EXPECT_EQ(Util::GetCurRegionBaseURL(), "");
  // Host and bucket follow different rules. A bare zh takes the Cn endpoint but, as checked above,
  // the us bucket, so the two halves of this address name different regions.
  eng::Device::SetSystemLanguage("zh");
  EXPECT_EQ(Util::GetCurRegionBaseURL(), "https://cn.example/new-qelcrosspromotion-us/");
  eng::Device::SetSystemLanguage("en");
  EXPECT_EQ(Util::GetCurRegionBaseURL(), "https://us.example/new-qelcrosspromotion-us/");
  EXPECT_EQ(Util::GetResourceBaseAppURL(CrossPromoType::banner_video, "a b"),
            "https://us.example/new-qelcrosspromotion-us/res/banner_video/a%20b/");
  // Without a folder name there is no address at all, rather than one that points at the folder of
  // the whole kind.
  EXPECT_EQ(Util::GetResourceBaseAppURL(CrossPromoType::inter, ""), "");
  // The base URL wins over the regional endpoints, which are still set here, and is used without a
  // bucket name. The missing final slash is added.
  eng::Settings::Set("promotionBaseUrl", "http://127.0.0.1:1/promos");
  EXPECT_EQ(Util::GetCurRegionBaseURL(), "http://127.0.0.1:1/promos/");
  eng::Settings::Clear();

  std::string t = Util::GetTimeStamp();
  ASSERT_EQ(t.rfind("?t=", 0), 0u);
  // Skips the three characters of "?t=" and reads the rest as Unix seconds. The 2 s of slack cover
  // the clock moving on between the two readings.
  long long secs = std::stoll(t.substr(3));
  EXPECT_LE(std::llabs(secs - static_cast<long long>(std::time(nullptr))), 2);
}

TEST(PromoModels, ReadyRules) {
  auto pic = std::make_shared<eng::Sprite>();
  InterModel inter{pic, "a", "i", "n", "c"};
  EXPECT_TRUE(inter.IsDownDone());
  for (auto change : std::vector<std::function<void(InterModel&)>>{
           [](InterModel& m) { m.content.reset(); }, [](InterModel& m) { m.andLink.clear(); },
           [](InterModel& m) { m.iosLink.clear(); }, [](InterModel& m) { m.appName.clear(); },
           [](InterModel& m) { m.playColorCode.clear(); }}) {
    // Each change is made to a fresh copy, so exactly one field is missing at a time and a failure
    // points to the rule for that field.
    InterModel m = inter;
    change(m);
    EXPECT_FALSE(m.IsDownDone());
  }
  VideoModel video{"p", "a", "i", "n", "c"};
  EXPECT_TRUE(video.IsDownDone());
  video.playColorCode.clear();
  EXPECT_FALSE(video.IsDownDone());
  BannerVideoModel bv{"p", "a", "i", ""};
  EXPECT_TRUE(bv.IsDownDone());  // the name is not needed
  bv.videoPath.clear();
  EXPECT_FALSE(bv.IsDownDone());
  BannerModel banner{pic, pic, "a", "i"};
  EXPECT_TRUE(banner.IsDownDone());
  banner.bannerBg.reset();
  EXPECT_FALSE(banner.IsDownDone());
  // nullopt means the name has not arrived, an empty string that it arrived empty. The icon's
  // readiness depends on that difference, so the two must not be merged.
  BannerIconModel icon{pic, std::nullopt, "a", "i"};
  EXPECT_FALSE(icon.IsAllDownloadDone());  // the name never arrived
  icon.appName = "";
  EXPECT_TRUE(icon.IsAllDownloadDone());  // an empty name is fine
}

// ---- the download sequence -----------------------------------------------------------------------------------------

class PromoDownload : public ::testing::Test {
public:
  // The process id and the counter make the folder unique, both between test processes running
  // side by side and when one test calls SetUp again. Site is what the server hands out, data is
  // where the game stores its downloads.
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kes-promo-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir / "data");
    fs::copy(kFixture, dir / "site", fs::copy_options::recursive);
    eng::Paths::SetDataDirOverride((dir / "data").string());
    engine = std::make_unique<eng::Engine>(eng::CreateNullRenderer(), eng::CreateNullAudio());
    eng::SetImageLoader(eng::LoadImageFile);
    eng::Settings::Clear();
    eng::Device::SetSystemLanguage("en");
  }
  // The server goes first, since its destructor joins the listening thread and nothing is then
  // serving from the folder being deleted. The engine also goes while its data folder still
  // exists.
  void TearDown() override {
    server.reset();
    engine.reset();
    eng::Settings::Clear();
    eng::Paths::SetDataDirOverride("");
    fs::remove_all(dir);
  }
  // Call it after SetUp, which clears the settings and would drop the address, and before the
  // sequence starts, which needs it.
  void Serve() {
    server = std::make_unique<PromoServer>(dir / "site");
    eng::Settings::Set("promotionBaseUrl", server->Base());
  }
  // Replaces a file in the served copy. The server reads files anew for each request, so this
  // works before or after Serve, as long as the file has not been fetched yet.
  void Write(const std::string& rel, const std::string& bytes) {
    std::ofstream(dir / "site" / rel, std::ios::binary) << bytes;
  }
  // Runs the whole sequence frame by frame; the frames never wait for the network.
  NewCrossPromotionManager* RunSequence(double maxSeconds = 10) {
    auto* promo = NewCrossPromotionManager::Instance();
    eng::StartRoutine(promo, promo->InitNewCrossPromotionManager(false, false, false));
    auto start = std::chrono::steady_clock::now();
    // The limit is wall-clock time because the server answers in real time. Game time runs much
    // faster here: every pass adds 1/60 s of it but sleeps for just about 1 ms.
    while (!promo->IsDownDone() &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < maxSeconds) {
      engine->Frame(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(promo->IsDownDone());
    return promo;
  }
  static bool Ready(NewCrossPromotionManager* p, const char* kind) { return p->Dump()[kind]["ready"].get<bool>(); }

  fs::path dir;
  std::unique_ptr<eng::Engine> engine;
  std::unique_ptr<PromoServer> server;
  static inline int counter = 0;
};

TEST_F(PromoDownload, EveryKindArrivesFromTheFixture) {
  Serve();
  eng::LogCapture log;
  auto* p = RunSequence();
  for (const char* kind : {"inter", "video", "banner", "banner_video", "banner_icon"})
    EXPECT_TRUE(Ready(p, kind)) << kind;
  EXPECT_EQ(p->CrossApps().at(CrossPromoType::inter), (std::vector<std::string>{"lumen_tiles", "harbor_words"}));
  EXPECT_EQ(p->ChosenFolder(CrossPromoType::video), "orbit_letters");
  EXPECT_EQ(p->bannerIconModelList.size(), 2u);
  // Videos are stored under a fixed name for their kind, not under the name of the promoted game,
  // so the path does not depend on which folder was chosen.
  EXPECT_EQ(p->CurVideoModel()->videoPath, (dir / "data" / "crossVideo.mp4").string());
  EXPECT_EQ(p->CurBannerVideoModel()->videoPath, (dir / "data" / "bannerVideo.mp4").string());
  EXPECT_EQ(fs::file_size(dir / "data" / "crossVideo.mp4"),
            fs::file_size(dir / "site/res/video/orbit_letters/content.mp4"));
  // The width is known once the picture has been decoded, so this checks more than the arrival of
  // the bytes.
  EXPECT_EQ(p->CurInterModel()->content->image->w, 900);
  EXPECT_EQ(p->CurInterModel()->andLink.rfind("https://play.example/", 0), 0u);
  EXPECT_TRUE(log.Contains("_crossAppDic. COUNT :1"));
  EXPECT_TRUE(log.Contains("interAppList: 2"));
  EXPECT_TRUE(log.Contains("Download Done"));
  EXPECT_FALSE(log.Contains("Download Fail"));
  // Every address carries the time stamp; the catalogue comes first.
  auto reqs = server->Requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs.front().rfind("/app_list/Kestrova/promote_list.txt?t=", 0), 0u) << reqs.front();
  for (const auto& r : reqs) EXPECT_NE(r.find("?t="), std::string::npos) << r;
}

TEST_F(PromoDownload, SwitchedOffKindsAreNotAsked) {
  Serve();
  eng::Settings::Set("promotionDownVideo", false);
  eng::Settings::Set("promotionDownBannerIcon", false);
  auto* p = RunSequence();
  // A kind that is switched off has no model at all, unlike a failed download, where the tests
  // below look at the ready flag.
  EXPECT_FALSE(p->CurVideoModel());
  EXPECT_TRUE(p->bannerIconModelList.empty());
  EXPECT_TRUE(Ready(p, "inter"));
  // The leading "/res/" matters: a plain search for "video/" would also hit the requests for
  // banner_video, which is still switched on.
  for (const auto& r : server->Requests()) EXPECT_EQ(r.find("/res/video/"), std::string::npos) << r;
}

TEST_F(PromoDownload, BrokenAnswersLeaveOnlyTheirKindNotReady) {
  struct Case {
    const char* what;
    // Runs after Serve, so it can use the server. It gets the fixture as a parameter, which works
    // because the members are public: a test body could not reach protected ones through a
    // reference to the base class.
    std::function<void(PromoDownload&)> setup;
    std::vector<const char*> notReady;
    const char* logged;
  };
  const std::string png = "res/inter/lumen_tiles/content.png";
  const Case cases[] = {
      {"404 with a body",
       [](PromoDownload& t) { t.server->Error("res/video/orbit_letters/app_name.txt", 404, "Not Found"); },
       {"video"},
       "Download Fail.., link: "},
      {"500 with a body",
       [](PromoDownload& t) { t.server->Error("res/banner/harbor_words/app_link.txt", 500, "oops\nerr"); },
       {"banner"},
       "Download Fail.., link: "},
      {"a slow server past the timeout",
       [](PromoDownload& t) {
         // The limit of 1 s lies well below the server's 2.5 s delay, so the request gives up
         // before the answer is sent.
         eng::Settings::Set("promotionTimeoutSec", 1);
         t.server->Slow("res/banner_video/lumen_tiles/app_link.txt", 2.5);
       },
       {"banner_video"},
       "Download Fail.., link: "},
      {"a truncated video",
       [](PromoDownload& t) { t.server->Truncated("res/video/orbit_letters/content.mp4"); },
       {"video"},
       "Download Fail.., link: "},
      {"an oversized picture",
       [](PromoDownload& t) { eng::Settings::Set("promotionMaxPictureBytes", 200000); },
       {"inter"},
       "Download Fail.., link: "},
      {"an oversized text",
       [](PromoDownload& t) { eng::Settings::Set("promotionMaxTextBytes", 50); },
       {"inter", "video", "banner", "banner_video", "banner_icon"},
       "Download Fail.., link: "},
      {"a picture that does not decode",
       [](PromoDownload& t) { t.Write("res/banner/harbor_words/banner_bg.png", "\x89PNG\r\n\x1a\n not really"); },
       {"banner"},
       "picture does not decode"},
      {"a picture that claims too many pixels",
       [](PromoDownload& t) {
         // A valid header of 60000 x 60000 pixels, cut short: it must never reach the decoder.
         std::string header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xea\x60\0\0\xea\x60\x08\x06\0\0\0", 29);
         // The length 29 is given because the header contains zero bytes, which would end a plain
         // C string early. It counts 8 bytes of signature, 4 of chunk length, 4 of chunk name, 8
         // for width and height, and 5 more.
         t.Write("res/inter/lumen_tiles/content.png", header + std::string(1000, '\0'));
       },
       {"inter"},
       "is larger than 4096 on a side"},
      {"a video that does not decode",
       [](PromoDownload& t) { t.Write("res/banner_video/lumen_tiles/content.mp4", std::string(4096, 'x')); },
       {"banner_video"},
       "video does not play"},
      {"an empty file",
       [](PromoDownload& t) { t.Write("res/video/orbit_letters/play_color.txt", ""); },
       {"video"},
       "Download Fail.., link: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already called SetUp once, so each case first takes that state down and
    // builds its own. The framework's final TearDown then cleans up after the last case.
    TearDown();
    SetUp();
    // The inter list holds two games; keep one so the case hits the file it broke.
    Write("app_list/Kestrova/promote_list.txt",
          "-inter\nlumen_tiles\n-video\norbit_letters\n-banner\nharbor_words\n-banner_video\nlumen_tiles\n"
          "-banner_icon\nlumen_tiles\n");
    Serve();
    // The order is fixed: SetUp clears the settings and Serve creates the server, so a limit or a
    // server rule set any earlier would be lost or have nowhere to go.
    c.setup(*this);
    eng::LogCapture log;
    auto* p = RunSequence();
    for (const char* kind : {"inter", "video", "banner", "banner_video", "banner_icon"}) {
      // The names are compared as std::string, because comparing two char pointers would compare
      // addresses. Kinds not listed in notReady must still arrive, which proves that a failure
      // stays within its kind.
      bool expectReady = std::find_if(c.notReady.begin(), c.notReady.end(),
                                      [&](const char* k) { return std::string(k) == kind; }) == c.notReady.end();
      EXPECT_EQ(Ready(p, kind), expectReady) << kind;
    }
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_TRUE(log.Contains("Download Done"));
  }
}

TEST_F(PromoDownload, CatalogueMissingOrServerGone) {
  Serve();
  // The body is a page of text, so the status has to decide. Parsed as a catalogue it would not be
  // reported as a failed download.
  server->Error("app_list/Kestrova/promote_list.txt", 404, "<html>Not Found</html>");
  {
    eng::LogCapture log;
    auto* p = RunSequence();
    EXPECT_TRUE(log.Contains("Download Fail.., link: " + server->Base() + "app_list/Kestrova/promote_list.txt"));
    EXPECT_TRUE(log.Contains("_crossAppDic. COUNT :0"));
    for (auto& [kind, list] : p->CrossApps()) EXPECT_TRUE(list.empty());
    EXPECT_FALSE(p->CurInterModel());
  }
  std::string base = server->Base();
  server.reset();  // nothing listens on the port any more
  TearDown();
  SetUp();
  // SetUp has cleared the settings, so the address of the stopped server is put back by hand.
  eng::Settings::Set("promotionBaseUrl", base);
  eng::LogCapture log;
  auto start = std::chrono::steady_clock::now();
  auto* p = RunSequence();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  EXPECT_TRUE(log.Contains("Download Fail.., link: "));
  // The catalogue is the one request made. Without it no folder is known, so nothing else is asked
  // for.
  EXPECT_EQ(p->RequestCount(), 1);
}

TEST_F(PromoDownload, NoAddressEndsAtOnce) {
  eng::LogCapture log;
  auto* p = NewCrossPromotionManager::Instance();
  // StartRoutine runs the routine at once up to its first wait. With no address it never waits and
  // has ended when the call returns.
  eng::StartRoutine(p, p->InitNewCrossPromotionManager(false, false, false));
  EXPECT_TRUE(p->IsDownDone());  // no frame needed
  EXPECT_EQ(p->RequestCount(), 0);
  EXPECT_TRUE(log.Contains("no catalogue address configured"));
  EXPECT_TRUE(log.Contains("Download Done"));
}

TEST_F(PromoDownload, HostileLinksAreNeverOpened) {
  Serve();
  Write("res/inter/lumen_tiles/app_link.txt", "javascript:alert(1)\nfile:///etc/passwd");
  Write("app_list/Kestrova/promote_list.txt", "-inter\nlumen_tiles\n");
  std::vector<std::string> opened;
  SetOpenURLHandler([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  auto* p = RunSequence();
  ASSERT_TRUE(p->CurInterModel() && p->CurInterModel()->IsDownDone());  // the links arrived, as text
  eng::LogCapture log;
  // The link is checked when it is opened, not when it is downloaded, so a model can be ready and
  // still hold an address that is refused here.
  EXPECT_FALSE(Util::OpenStoreLink(Util::StoreLink(p->CurInterModel()->andLink, p->CurInterModel()->iosLink)));
  EXPECT_TRUE(Util::OpenStoreLink("market://details?id=example.lumen_tiles"));
  SetOpenURLHandler(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"market://details?id=example.lumen_tiles"}));
  EXPECT_TRUE(log.Contains("link refused: javascript:alert(1)"));
}

}  // namespace

namespace {

TEST_F(PromoDownload, ShowVideoWaitsOnlyAsLongAsAskedAndASecondManagerLeaves) {
  Serve();
  // Holds back one small file of the video kind for 1.5 s, so its model exists for a while without
  // being ready.
  server->Slow("res/video/orbit_letters/app_link.txt", 1.5);
  auto* p = NewCrossPromotionManager::Instance();
  eng::StartRoutine(p, p->InitNewCrossPromotionManager(false, false, false));
  for (int i = 0; i < 5000 && !p->CurVideoModel(); ++i) {
    engine->Frame(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(p->CurVideoModel());
  // The video is still on its way: a wait of 0.25 s of game time ends without it.
  auto wait = eng::StartRoutine(p, p->ShowVideo(0.25f));
  int frames = 0;
  // No sleep here, unlike the loop above: the frames must use up the game time well before the
  // server's real delay is over.
  while (!wait.IsDone() && frames < 200) {
    engine->Frame(1.0f / 60.0f);
    ++frames;
  }
  EXPECT_TRUE(wait.IsDone());
  // 0.25 s at 60 frames a second is 15 frames. The tolerance of 2 allows for rounding and for the
  // frame in which the wait starts or ends.
  EXPECT_NEAR(frames, 15, 2);
  EXPECT_FALSE(p->CurVideoModel()->IsDownDone());

  // A manager placed a second time removes itself; the first one keeps serving.
  eng::Node* extra = eng::World::Current()->CreateRoot("extra");
  extra->AddComponent<NewCrossPromotionManager>();
  // The extra manager gets a frame to leave before the managers are counted.
  engine->Frame(1.0f / 60.0f);
  EXPECT_EQ(NewCrossPromotionManager::Instance(), p);
  EXPECT_EQ(eng::World::Current()->FindObjectsOfType<NewCrossPromotionManager>(true).size(), 1u);
}

}  // namespace

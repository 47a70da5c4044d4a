// The promotion views on their own: nothing shows for a model that is not ready, and a video shows only once
// its clip has opened.
#include <gtest/gtest.h>

#include <filesystem>

#include "crosspromo/cross_promo_views.h"
#include "engine/backend/factory.h"
#include "engine/core/log.h"
#include "platform/open_url.h"

namespace fs = std::filesystem;

namespace {

const std::string kClip =
    (fs::path(KES_SOURCE_DIR) / "tests/fixtures/promo/res/video/orbit_letters/content.mp4").string();

class PromoViews : public ::testing::Test {
protected:
  void SetUp() override {
    engine = std::make_unique<eng::Engine>(eng::CreateNullRenderer(), eng::CreateNullAudio());
    root = eng::World::Current()->CreateRoot("view");
    root->CreateChild("_rawImage")->AddComponent<eng::Image>();
  }
  void TearDown() override { engine.reset(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(1.0f / 60.0f);
  }
  std::unique_ptr<eng::Engine> engine;
  eng::Node* root = nullptr;
};

TEST_F(PromoViews, VideoShowsOnlyOnceItsClipIsPreparedAndClosesPaused) {
  auto* view = root->AddComponent<CrossVideo>();
  auto model = std::make_shared<VideoModel>(VideoModel{kClip, "https://a.example", "https://i.example", "A", "FF0000"});

  view->BindResources(model, false);
  eng::StartRoutine(view, view->PlayVideo(false));  // still preparing: nothing, and no second try
  Frames(3);
  EXPECT_FALSE(view->IsActive());

  eng::LogCapture log;
  view->BindResources(model, true);  // asked to show at once: checks again every 0.1 s until the clip is open
  Frames(1);
  EXPECT_FALSE(view->IsActive());
  Frames(6);
  EXPECT_TRUE(view->IsActive());
  EXPECT_TRUE(view->_videoPlayer.IsPlaying());
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "IS PREARED: False"), 1);
  Frames(30);
  EXPECT_GT(view->_videoPlayer.Time(), 0.4);
  ASSERT_TRUE(view->_rawImage->sprite);
  EXPECT_EQ(view->_rawImage->sprite->image->w, 540);

  view->OnPressedCloseButton();  // the back key's action too
  EXPECT_FALSE(view->IsActive());
  EXPECT_FALSE(view->_videoPlayer.IsPlaying());
}

TEST_F(PromoViews, NothingShowsForAModelThatIsNotReadyOrAClipThatDoesNotOpen) {
  auto* inter = root->AddComponent<CrossIntersitial>();
  auto* video = root->CreateChild("video")->AddComponent<CrossVideo>();
  root->SetActive(true);

  auto partial = std::make_shared<InterModel>();
  partial->appName = "A";
  inter->BindResources(partial, true);
  inter->ShowIntersitial();
  EXPECT_FALSE(inter->IsCanShow());

  auto broken = std::make_shared<VideoModel>(VideoModel{"/nonexistent/clip.mp4", "https://a", "https://i", "A", "1"});
  video->BindResources(broken, true);
  Frames(20);
  EXPECT_FALSE(video->IsActive());

  std::vector<std::string> opened;
  SetOpenURLHandler([&](const std::string& u) {
    opened.push_back(u);
    return true;
  });
  inter->OnPressedInter();  // not ready: no link
  SetOpenURLHandler(nullptr);
  EXPECT_TRUE(opened.empty());
}

}  // namespace

namespace {

TEST_F(PromoViews, BannerSlidesInAndItsIconBounces) {
  auto* bg = root->AddComponent<eng::Image>();
  (void)bg;
  root->CreateChild("_appIcon")->AddComponent<eng::Image>();
  auto* banner = root->AddComponent<CrossBanner>();
  root->rect.anchoredPosition = {0, -700};
  auto pic = std::make_shared<eng::Sprite>();
  pic->region = {0, 0, 160, 120};
  banner->BindResources(std::make_shared<BannerModel>(BannerModel{pic, pic, "https://a", "https://i"}));
  EXPECT_EQ(banner->_appIcon->node->rect.sizeDelta, (eng::Vec2{160, 120}));  // at the picture's own size
  banner->SetPrePosition();
  EXPECT_EQ(banner->_appIcon->node->rect.anchoredPosition, (eng::Vec2{92, 0}));
  eng::StartRoutine(banner, banner->SlideIn());
  Frames(1);
  EXPECT_LT(root->rect.anchoredPosition.x, -800);  // from off the left edge
  EXPECT_EQ(root->rect.anchoredPosition.y, -700);
  Frames(30);
  EXPECT_EQ(root->rect.anchoredPosition.x, 0);
  float top = 0;  // the icon jumps up in 0.3 s
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    top = std::max(top, banner->_appIcon->node->rect.anchoredPosition.y);
  }
  EXPECT_NEAR(top, 110, 3);
  Frames(50);  // and bounces back down in 0.7 s
  EXPECT_NEAR(banner->_appIcon->node->rect.anchoredPosition.y, 0, 1);
  // The next position starts where it was first put.
  banner->SetPrePosition();
  EXPECT_EQ(root->rect.anchoredPosition, (eng::Vec2{0, -700}));
}

}  // namespace

/*
 * Checks how the screen size drives layout: which scale match is chosen, the canvas scale and size
 * that follow, and the shift of a node at the top. The screen size is shared state that the static
 * helpers read, so it has to be set before they are called. Text replacement is covered here too
 * and needs no screen.
 */
#include "app/ui_util.h"
#include "app_fixture.h"

class FittingTest : public AppFixture {};

TEST_F(FittingTest, ScaleMatchByScreenShape) {
  struct Case {
    float w, h, device, game;
  };
  // 1000x1800, 1.8 times as tall as wide, is where the two helpers part: the device match is still
  // 1, the game match already 0.
  for (Case c : {Case{1080, 1920, 1, 1}, Case{1080, 2340, 0, 0}, Case{1000, 1800, 1, 0}, Case{1200, 1600, 1, 1}}) {
    eng::Screen::SetSizePx({c.w, c.h});
    EXPECT_EQ(DeviceUtil::GetScaleMatch(), c.device) << c.w << "x" << c.h;
    EXPECT_EQ(GameUtil::GetScaleMatch(), c.game) << c.w << "x" << c.h;
  }
}

TEST_F(FittingTest, CanvasScaleAndCameraSize) {
  eng::Screen::SetSizePx({1080, 1920});
  EXPECT_FLOAT_EQ(DeviceUtil::GetCanvasScale({1080, 1920}, -1), 1);
  EXPECT_FLOAT_EQ(DeviceUtil::GetOrthgraphicSize({1080, 1920}), 9.6f);
  eng::Screen::SetSizePx({540, 960});
  EXPECT_FLOAT_EQ(DeviceUtil::GetCanvasScale({1080, 1920}, -1), 0.5f);
  eng::Screen::SetSizePx({1080, 2340});  // matches the width: the canvas gets taller
  eng::Vec2 size = DeviceUtil::GetResolutionCanvasSize({1080, 1920});
  EXPECT_FLOAT_EQ(size.x, 1080);
  EXPECT_FLOAT_EQ(size.y, 2340);
  // Half way between the two matches: the geometric mean of the two scales.
  eng::Screen::SetSizePx({2160, 1920});
  // The width scale is 2160 / 1080 = 2 and the height scale 1920 / 1920 = 1, hence sqrt(2 * 1).
  EXPECT_NEAR(DeviceUtil::GetCanvasScale({1080, 1920}, 0.5f), std::sqrt(2.0f), 1e-5);
}

TEST_F(FittingTest, ReplaceXXFillsEveryPlaceholder) {
  EXPECT_EQ(GameUtil::ReplaceXX("XX coins, XX more", 25), "25 coins, 25 more");
  EXPECT_EQ(GameUtil::ReplaceXX("no placeholder", 3), "no placeholder");
  EXPECT_EQ(GameUtil::ReplaceXX("Stage XX", std::string("Paris")), "Stage Paris");
}

TEST_F(FittingTest, SafeAreaMovesOnlyOnTallScreens) {
  for (auto [w, h, expectY] : {std::tuple{1125.0f, 2436.0f, -150.0f}, std::tuple{1080.0f, 2340.0f, -150.0f},
                               std::tuple{1440.0f, 3200.0f, -150.0f}, std::tuple{1080.0f, 1920.0f, 0.0f},
                               std::tuple{1200.0f, 1600.0f, 0.0f}, std::tuple{1920.0f, 1080.0f, 0.0f}}) {
    eng::Screen::SetSizePx({w, h});
    eng::Node* n = engine->world.CreateRoot("top");
    auto* s = new SafeAreaSetter();
    // Set before attaching, because the position is read right after it with no frame run between.
    s->_offsetY = 10;
    s->_stretchType = StretchType::TopStretch;
    n->AttachComponent(std::unique_ptr<eng::Component>(s));
    EXPECT_FLOAT_EQ(n->rect.anchoredPosition.y, expectY);
  }
}

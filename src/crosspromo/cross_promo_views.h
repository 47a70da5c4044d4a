#pragma once
// The on-screen forms of the promotions: each is bound to its model and shows nothing until that model is ready.
#include <memory>
#include <string>

#include "crosspromo/cross_promo_models.h"
#include "crosspromo/promo_video.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"

// Full-screen picture with a close and a play button.
class CrossIntersitial : public eng::Component {
public:
  const char* TypeName() const override { return "CrossIntersitial"; }
  void Awake() override;
  void BindResources(std::shared_ptr<InterModel> model, bool showImmediately);
  void ShowIntersitial();
  void OnPressedCloseButton();
  // The picture or the play button: opens the promoted game's store page; the view stays.
  void OnPressedInter();
  bool IsCanShow() const { return _interModel && _interModel->IsDownDone(); }
  bool IsShown() const { return node->ActiveInHierarchy(); }

  eng::Image* _closeImage = nullptr;
  eng::Image* _contentImage = nullptr;
  eng::Node* _playButtonTrs = nullptr;
  eng::Text* appNameText = nullptr;
  eng::Image* _playButtonImage = nullptr;
  std::shared_ptr<InterModel> _interModel;

private:
  eng::Vec2 _contentBox;  // the place the layout gives the picture
};

// Full-screen video with a close and a play button; hidden by its canvas group, not by activity.
class CrossVideo : public eng::Component {
public:
  const char* TypeName() const override { return "CrossVideo"; }
  void Awake() override;
  void Update(float dt) override;
  void BindResources(std::shared_ptr<VideoModel> model, bool videoShowNow);
  eng::Routine PlayVideo(bool isShowNow);
  void OnPressedCrossVideo();
  void OnPressedCloseButton();
  // Shown (the back key asks).
  bool IsActive() const;
  bool IsCanShow() const { return _model && _model->IsDownDone(); }
  void SetCanavsGroup(bool isActive);
  void Unbind();

  eng::Image* _rawImage = nullptr;
  eng::Image* _closeImage = nullptr;
  eng::Image* _playButtonImage = nullptr;
  eng::CanvasGroup* _group = nullptr;
  eng::Text* appNameText = nullptr;
  std::shared_ptr<VideoModel> _model;
  PromoVideoPlayer _videoPlayer;
  float waitInterval = 0.1f;

private:
  void Show();
};

// The small video banner in the level clear (slot 0) and stage clear (slot 1) popups.
class BannerVideo : public eng::Component {
public:
  const char* TypeName() const override { return "BannerVideo"; }
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void Update(float dt) override;
  // The popup went away: the clip stops with it.
  void OnDisable() override { HideAndPauseVideo(); }
  void BindResources(std::shared_ptr<BannerVideoModel> model, bool videoShowNow);
  eng::Routine PlayVideo(bool isShowNow);
  void OnPressedBannerVideo();
  void HideAndPauseVideo();
  bool IsCanShow() const { return _model && _model->IsDownDone() && !_videoPlayer.Failed(); }
  bool IsShown() const;
  void SetCanavsGroup(bool isActive);
  void Unbind();

  int slot = 0;
  eng::Image* _rawImage = nullptr;
  eng::CanvasGroup* _group = nullptr;
  eng::Text* appNameText = nullptr;
  std::shared_ptr<BannerVideoModel> _model;
  PromoVideoPlayer _videoPlayer;
  float waitInterval = 1.0f;
};

// A banner that slides in from the left with a bouncing app icon.
class CrossBanner : public eng::Component {
public:
  const char* TypeName() const override { return "CrossBanner"; }
  void Awake() override;
  void BindResources(std::shared_ptr<BannerModel> model);
  void SetPrePosition();
  eng::Routine SlideIn();
  void OnPressedCrossBanner();
  bool IsCanShow() const { return _model && _model->IsDownDone(); }

  eng::Image* _bannerBg = nullptr;
  eng::Image* _appIcon = nullptr;
  std::shared_ptr<BannerModel> _model;
  eng::RectTransform* _rectTrs = nullptr;
  eng::RoutineHandle _iconAni;
  eng::Vec2 _oriAnchoredPos;
  bool _hasOriPos = false;

private:
  eng::Routine IconAnimation();
};

// Draws nothing and takes touches over its rectangle.
class CrossInvisibleGraphic : public eng::InvisibleGraphic {
public:
  const char* TypeName() const override { return "CrossInvisibleGraphic"; }
};

void RegisterCrossPromotionComponents();

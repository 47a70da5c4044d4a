/*
 * Puts promotion models on four views and opens a store link when one is tapped. Awake finds the
 * nodes by name and must run before BindResources, which fills them from the model. Each tap tests
 * IsCanShow before it reaches OpenLink. The picture view shows and hides by node activity, whereas
 * the two video views stay active and hide through their canvas group, with Update driving the
 * player. The sliding banner is placed by SetPrePosition and then moved by SlideIn.
 */
#include "crosspromo/cross_promo_views.h"

#include <algorithm>

#include "crosspromo/new_cross_promotion_manager.h"
#include "crosspromo/new_cross_promotion_util.h"
#include "engine/core/log.h"
#include "engine/tween/ease.h"
#include "engine/ui/layout.h"

namespace {
using Util = NewCrossPromotionUtil;

// The play button's colour when the promotion names none that parses.
constexpr eng::Color kDefaultPlayColor{0.18f, 0.72f, 0.36f, 1};

// Null when the node or its component is missing; the views keep such pointers and test them
// before use.
template <class T>
T* Field(eng::Node* root, const std::string& name) {
  eng::Node* n = root->FindDeep(name);
  return n ? n->GetComponent<T>() : nullptr;
}

// Stops the button's tweens, then scales it to 0.95 and back without end.
void StartPulse(eng::Component* owner, eng::Node* button) {
  if (!button) return;
  eng::Tweens().Kill(button);
  // A pulse stopped halfway can leave a smaller scale, and the new one would then swing between
  // that and 0.95.
  button->rect.localScale = {1, 1, 1};
  eng::Vec3* scale = &button->rect.localScale;
  eng::Tweens()
      .To<eng::Vec3>(
          owner, button, [scale] { return *scale; }, [scale](const eng::Vec3& v) { *scale = v; },
          eng::Vec3{0.95f, 0.95f, 1}, 0.4f)
      .SetEase(eng::Ease::InOutSine)
      .SetLoops(-1, eng::LoopType::Yoyo);
}

// A picture larger than the place the layout gives it shrinks to fit, keeping its shape.
void FitInside(eng::Image* img, eng::Vec2 box) {
  if (!img || box.x <= 0 || box.y <= 0) return;
  eng::Vec2& size = img->node->rect.sizeDelta;
  if (size.x <= 0 || size.y <= 0) return;
  // The 1 keeps small pictures from growing. A 1200 x 1600 picture in a 900 x 1000 box gets min(1,
  // 0.75, 0.625) and becomes 750 x 1000.
  float k = std::min({1.0f, box.x / size.x, box.y / size.y});
  size = {size.x * k, size.y * k};
}

// Whether the nodes above are active and no canvas group above has faded them out (a hidden popup).
bool ShownAbove(const eng::Node* n) {
  if (!n->ActiveInHierarchy()) return false;
  float alpha = 1;
  // Starts at the parent, so the node's own group is not counted; BannerVideo::IsShown tests that
  // one separately.
  for (const eng::Node* p = n->Parent(); p; p = p->Parent())
    if (const auto* g = p->GetComponent<eng::CanvasGroup>()) {
      // Nested groups multiply: two at 0.5 leave 0.25. A group that ignores its parents still
      // counts itself before the walk ends.
      alpha *= g->alpha;
      if (g->ignoreParentGroups) break;
    }
  return alpha > 0.001f;
}

// The clip's picture on the image that shows it; the image's own colour stays as the backdrop until one exists.
void ShowFrame(eng::Image* img, const std::shared_ptr<eng::Sprite>& frame) {
  // Called on every update while a clip plays, so an unchanged sprite is left alone.
  if (!img || !frame || img->sprite == frame) return;
  img->SetSprite(frame);
  // White removes the backdrop colour, which would otherwise tint the video.
  img->color = eng::Color::White();
}

// Does not restore the scale; the next StartPulse does.
void StopPulse(eng::Node* button) {
  if (button) eng::Tweens().Kill(button);
}

void OpenLink(const std::string& andLink, const std::string& iosLink) {
  Util::OpenStoreLink(Util::StoreLink(andLink, iosLink));
}
}  // namespace

// ---- full-screen picture -------------------------------------------------------------------------------------------

void CrossIntersitial::Awake() {
  _closeImage = Field<eng::Image>(node, "OnPressedCloseButton");
  _contentImage = Field<eng::Image>(node, "_contentImage");
  // Must be read before the first picture is bound, because fitting writes to this same size. Read
  // later, it would give the size of the last picture instead of the layout's place.
  if (_contentImage) _contentBox = _contentImage->node->rect.sizeDelta;
  _playButtonTrs = node->FindDeep("playBtn");
  _playButtonImage = _playButtonTrs ? _playButtonTrs->GetComponent<eng::Image>() : nullptr;
  appNameText = Field<eng::Text>(node, "appNameText");
  RegisterOp("OnPressedCloseButton", [this] { OnPressedCloseButton(); });
  RegisterOp("OnPressedInter", [this] { OnPressedInter(); });
}

void CrossIntersitial::BindResources(std::shared_ptr<InterModel> model, bool showImmediately) {
  // An incomplete model is dropped and the one bound before stays in use.
  if (!model || !model->IsDownDone()) return;
  _interModel = std::move(model);
  Util::AttachAndSetNative(_closeImage, Util::GetBtnCloseSprite());
  Util::AttachAndSetNative(_contentImage, _interModel->content);
  // Has to follow the assignment of the picture, since it shrinks the size the image has at that
  // moment.
  FitInside(_contentImage, _contentBox);
  if (appNameText) appNameText->text = _interModel->appName;
  if (_playButtonImage) _playButtonImage->color = Util::ParsePlayColor(_interModel->playColorCode, kDefaultPlayColor);
  if (showImmediately) ShowIntersitial();
}

void CrossIntersitial::ShowIntersitial() {
  // Without a complete model the node is left as it is.
  if (!IsCanShow()) return;
  node->SetActive(true);
  StartPulse(this, _playButtonTrs);
}

void CrossIntersitial::OnPressedCloseButton() {
  StopPulse(_playButtonTrs);
  node->SetActive(false);
}

void CrossIntersitial::OnPressedInter() {
  if (IsCanShow()) OpenLink(_interModel->andLink, _interModel->iosLink);
}

// ---- full-screen video ---------------------------------------------------------------------------------------------

void CrossVideo::Awake() {
  _rawImage = Field<eng::Image>(node, "_rawImage");
  _closeImage = Field<eng::Image>(node, "OnPressedCloseButton");
  eng::Node* play = node->FindDeep("playBtn");
  _playButtonImage = play ? play->GetComponent<eng::Image>() : nullptr;
  _group = node->GetComponent<eng::CanvasGroup>();
  // Hiding depends on a canvas group, so one is added when the layout has none.
  if (!_group) _group = node->AddComponent<eng::CanvasGroup>();
  appNameText = Field<eng::Text>(node, "appNameText");
  RegisterOp("OnPressedCloseButton", [this] { OnPressedCloseButton(); });
  RegisterOp("OnPressedCrossVideo", [this] { OnPressedCrossVideo(); });
  SetCanavsGroup(false);
  wantUpdate = true;
}

void CrossVideo::Update(float dt) {
  _videoPlayer.Update(dt);
  // The player is updated even while the view is hidden, but its pictures reach the image only
  // during playback.
  if (_videoPlayer.IsPlaying()) ShowFrame(_rawImage, _videoPlayer.Frame());
}

void CrossVideo::SetCanavsGroup(bool isActive) {
  if (!_group) return;
  // The three values change together so that an invisible view takes no touches. IsActive reads
  // the alpha to tell whether the view is shown.
  _group->alpha = isActive ? 1.0f : 0.0f;
  _group->interactable = isActive;
  _group->blocksRaycasts = isActive;
}

void CrossVideo::BindResources(std::shared_ptr<VideoModel> model, bool videoShowNow) {
  // Hides the previous promotion while the new clip is being prepared. A null model leaves the
  // view hidden.
  SetCanavsGroup(false);
  _model = std::move(model);
  if (!_model) return;
  _videoPlayer.Prepare(_model->videoPath);
  Util::AttachAndSetNative(_closeImage, Util::GetBtnCloseSprite());
  if (appNameText) appNameText->text = _model->appName;
  if (_playButtonImage) _playButtonImage->color = Util::ParsePlayColor(_model->playColorCode, kDefaultPlayColor);
  if (videoShowNow) eng::StartRoutine(this, PlayVideo(true));
}

// With isShowNow false the clip appears only if it is prepared at this moment. With true the
// routine checks every waitInterval: at 0.1 seconds, a clip ready after 0.25 appears at about 0.3.
eng::Routine CrossVideo::PlayVideo(bool isShowNow) {
  if (!IsCanShow()) co_return;
  SetCanavsGroup(false);
  if (!isShowNow) {
    if (_videoPlayer.IsPrepared()) Show();
    co_return;
  }
  while (!_videoPlayer.IsPrepared()) {
    if (_videoPlayer.Failed()) co_return;  // a clip that does not open never shows
    eng::Log("IS PREARED: False");
    co_await eng::WaitSeconds(waitInterval);
  }
  Show();
}

void CrossVideo::Show() {
  SetCanavsGroup(true);
  // Gives the image a picture before playback starts, if the player already has one.
  ShowFrame(_rawImage, _videoPlayer.Frame());
  _videoPlayer.Play();
  StartPulse(this, _playButtonImage ? _playButtonImage->node : nullptr);
}

void CrossVideo::OnPressedCrossVideo() {
  if (!IsCanShow()) return;
  eng::Log("_model.andLink: " + _model->andLink);
  OpenLink(_model->andLink, _model->iosLink);
}

void CrossVideo::OnPressedCloseButton() {
  StopPulse(_playButtonImage ? _playButtonImage->node : nullptr);
  // Only pauses: the clip and the model stay bound until Unbind or the next BindResources.
  _videoPlayer.Pause();
  SetCanavsGroup(false);
}

bool CrossVideo::IsActive() const { return _group && _group->alpha > 0 && node->ActiveInHierarchy(); }

void CrossVideo::Unbind() {
  // Closing first ends the pulse and the playback before the clip, its picture and the model are
  // let go.
  OnPressedCloseButton();
  _videoPlayer.Clear();
  if (_rawImage) _rawImage->SetSprite(std::shared_ptr<eng::Sprite>());
  _model.reset();
}

// ---- video banner --------------------------------------------------------------------------------------------------

void BannerVideo::Deserialize(const nlohmann::json& d) {
  eng::Component::Deserialize(d);
  // A layout without the key keeps the current slot.
  slot = d.value("slot", slot);
}

void BannerVideo::Awake() {
  _rawImage = Field<eng::Image>(node, "_rawImage");
  _group = node->GetComponent<eng::CanvasGroup>();
  if (!_group) _group = node->AddComponent<eng::CanvasGroup>();
  appNameText = Field<eng::Text>(node, "appNameText");
  RegisterOp("OnPressedBannerVideo", [this] { OnPressedBannerVideo(); });
  SetCanavsGroup(false);
  wantUpdate = true;
}

void BannerVideo::Update(float dt) {
  // Popups leave by fading out, not by switching off: a banner no one sees stops decoding.
  if (_videoPlayer.IsPlaying() && !ShownAbove(node)) HideAndPauseVideo();
  // Runs after the visibility test, so a banner just hidden is already paused when the player is
  // updated.
  _videoPlayer.Update(dt);
  if (_videoPlayer.IsPlaying()) ShowFrame(_rawImage, _videoPlayer.Frame());
}

void BannerVideo::SetCanavsGroup(bool isActive) {
  if (!_group) return;
  _group->alpha = isActive ? 1.0f : 0.0f;
  _group->interactable = isActive;
  _group->blocksRaycasts = isActive;
}

void BannerVideo::BindResources(std::shared_ptr<BannerVideoModel> model, bool videoShowNow) {
  // The old banner disappears at once, even if the new clip is never shown.
  SetCanavsGroup(false);
  _model = std::move(model);
  if (!_model) return;
  _videoPlayer.Prepare(_model->videoPath);
  if (appNameText) appNameText->text = _model->appName;
  if (videoShowNow) eng::StartRoutine(this, PlayVideo(true));
}

eng::Routine BannerVideo::PlayVideo(bool isShowNow) {
  if (!IsCanShow()) co_return;
  SetCanavsGroup(false);
  // Without isShowNow an unprepared clip ends the routine here and the banner stays hidden; a
  // prepared one skips the loop below.
  if (!isShowNow && !_videoPlayer.IsPrepared()) co_return;
  while (!_videoPlayer.IsPrepared()) {
    // Ends the polling for a clip that cannot open, which would otherwise go on without end.
    if (_videoPlayer.Failed()) co_return;
    eng::Log("IS PREARED: False");
    co_await eng::WaitSeconds(waitInterval);
  }
  SetCanavsGroup(true);
  ShowFrame(_rawImage, _videoPlayer.Frame());
  _videoPlayer.Play();
}

void BannerVideo::OnPressedBannerVideo() {
  // IsCanShow is also false after the player has failed, so such a banner opens no link.
  if (IsCanShow()) OpenLink(_model->andLink, _model->iosLink);
}

// Shared by Update, OnDisable and Unbind; calling it on a banner that is already hidden changes
// nothing in the group.
void BannerVideo::HideAndPauseVideo() {
  SetCanavsGroup(false);
  _videoPlayer.Pause();
}

// Needs both its own group and everything above to be visible: a playing banner in a faded popup
// does not count as shown.
bool BannerVideo::IsShown() const { return _group && _group->alpha > 0 && ShownAbove(node); }

void BannerVideo::Unbind() {
  HideAndPauseVideo();
  _videoPlayer.Clear();
  if (_rawImage) _rawImage->SetSprite(std::shared_ptr<eng::Sprite>());
  _model.reset();
}

// ---- sliding banner ------------------------------------------------------------------------------------------------

void CrossBanner::Awake() {
  // The background is the image on the banner's own node; the icon is looked up by name.
  _bannerBg = node->GetComponent<eng::Image>();
  _appIcon = Field<eng::Image>(node, "_appIcon");
  RegisterOp("OnPressedCrossBanner", [this] { OnPressedCrossBanner(); });
}

void CrossBanner::BindResources(std::shared_ptr<BannerModel> model) {
  _model = std::move(model);
  _rectTrs = &node->rect;
  // A null model leaves the old pictures in place, but SlideIn and taps then do nothing.
  if (!_model) return;
  Util::AttachAndSetNative(_bannerBg, _model->bannerBg);
  Util::AttachAndSetNative(_appIcon, _model->appIcon);
}

void CrossBanner::SetPrePosition() {
  node->SetActive(true);
  // The layout position is remembered on the first call only. SlideIn changes x afterwards, so
  // reading it again would take the slid position for the original.
  if (!_hasOriPos) {
    _oriAnchoredPos = node->rect.anchoredPosition;
    _hasOriPos = true;
  }
  node->rect.anchoredPosition = _oriAnchoredPos;
  if (_appIcon) _appIcon->node->rect.anchoredPosition = {92, 0};
}

eng::Routine CrossBanner::SlideIn() {
  if (!_model) co_return;
  eng::Vec2* pos = &node->rect.anchoredPosition;
  // Only x is animated, from -960 to 0 in 0.4 seconds; y keeps the value SetPrePosition restored.
  pos->x = -960;
  co_await eng::Tweens().To<float>(
      this, pos, [pos] { return pos->x; }, [pos](const float& x) { pos->x = x; }, 0.0f, 0.4f);
  // Stops the loop of an earlier slide, because two loops would write the same icon height.
  _iconAni.Stop();
  _iconAni = eng::StartRoutine(this, IconAnimation());
  co_await eng::NextFrame();
}

// Repeats until the banner goes away: up to 110 in 0.3 seconds, a bouncing fall in 0.7, then a 5
// second rest, so about 6 seconds a round.
eng::Routine CrossBanner::IconAnimation() {
  for (;;) {
    if (!_appIcon) co_return;
    eng::Vec2* p = &_appIcon->node->rect.anchoredPosition;
    // Tested once a round. A hidden banner puts its icon back to rest and ends the loop, and the
    // next SlideIn starts a new one.
    if (!enabled || !node->ActiveInHierarchy()) {
      p->y = 0;
      co_return;
    }
    auto get = [p] { return p->y; };
    auto set = [p](const float& y) { p->y = y; };
    co_await eng::Tweens().To<float>(this, p, get, set, 110.0f, 0.3f);
    co_await eng::Tweens().To<float>(this, p, get, set, 0.0f, 0.7f).SetEase(eng::Ease::OutBounce);
    co_await eng::WaitSeconds(5.0f);
  }
}

void CrossBanner::OnPressedCrossBanner() {
  if (IsCanShow()) OpenLink(_model->andLink, _model->iosLink);
}

void RegisterCrossPromotionComponents() {
  using eng::ComponentRegistry;
  // Each name equals the class's TypeName, so the two must be changed together.
  ComponentRegistry::Register<CrossIntersitial>("CrossIntersitial");
  ComponentRegistry::Register<CrossVideo>("CrossVideo");
  ComponentRegistry::Register<BannerVideo>("BannerVideo");
  ComponentRegistry::Register<CrossBanner>("CrossBanner");
  ComponentRegistry::Register<CrossInvisibleGraphic>("CrossInvisibleGraphic");
  AddCrossPromotionDumpMember();
}

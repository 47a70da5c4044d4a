#pragma once
// Reward videos the player chooses to watch: the game's only contact with the reward-video SDK. It shows a
// video for a placement, turns the SDK's events into the caller's callbacks and tells the reward buttons
// whether a video can be played for their placement. The rewards are paid by the callers.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/singleton.h"
#include "engine/core/object.h"
#include "platform/reward_video.h"

namespace eng {
class Image;
class Text;
}  // namespace eng

enum class RewardPlacement : int { GetCoin = 0, LuckyWheel = 1 };
const char* RewardPlacementName(RewardPlacement p);
bool ParseRewardPlacement(const std::string& name, RewardPlacement& out);
inline constexpr RewardPlacement kRewardPlacements[] = {RewardPlacement::GetCoin, RewardPlacement::LuckyWheel};

// Listeners of one placement's availability; each belongs to an object and goes with it.
class RewardAvailabilityListeners {
public:
  void Add(const eng::Object* owner, std::function<void(bool)> fn);
  void operator()(bool on);
  bool Empty() const;

private:
  struct Entry {
    eng::OwnerRef owner;
    std::function<void(bool)> fn;
  };
  std::vector<Entry> _calls;
};

class AdListener {
public:
  std::map<RewardPlacement, RewardAvailabilityListeners> OnChangedRewardAvailablity;
  void OnShowDoneRewardVideo(RewardPlacement rewardPlacement);
};

class RewardVideoView;

class AdManager : public Singleton<AdManager> {
public:
  AdManager() { wantUpdate = true; }
  const char* TypeName() const override { return "AdManager"; }

  // Once, from start-up: the listener table, the SDK (desktop or null back-end) and its events.
  void InitAdManager();
  bool IsInit() const { return _isInit; }

  // Asks for a video; either callback may be empty. Capped, unavailable or one on screen: dropped.
  void ShowRewardVideo(RewardPlacement rewardPlacement, std::function<void()> rewardSuccess,
                       std::function<void()> rewardFail);
  bool IsCapped(RewardPlacement rewardPlacement) const;
  bool IsRewardedVideoReady(RewardPlacement rewardPlacement) const;
  void ButtonChange(bool on);
  void ButtonChange(RewardPlacement reward, bool on);
  // A reward button joins the listeners of its placement (once the table exists).
  void AddAvailabilityListener(RewardPlacement p, const eng::Object* owner, std::function<void(bool)> fn);

  // The app lost or regained the focus.
  void OnApplicationPause(bool paused);
  // The video's close button, or the back key while a video is on screen (closing early pays nothing).
  void CloseVideo();
  bool IsVideoOnScreen() const { return isRewardVideoShown; }
  std::optional<plat::RewardVideoShowing> Showing() const;
  plat::IRewardVideoSdk* Sdk() const { return _sdk.get(); }

  void Update(float dt) override;
  void OnDestroy() override;

  // Set by the host before start-up: a window plays real clips; headless and tests run the null back-end.
  static inline bool useDesktopSdk = false;
  // Tests may hand in their own SDK before InitAdManager.
  static inline std::function<std::unique_ptr<plat::IRewardVideoSdk>()> sdkFactory;

  AdListener adListener;
  bool isRewardVideoShown = false;
  bool isRewarded = false;

private:
  void OnRewardedEvent(const std::string& placement);
  void OnClosedEvent();
  void OnAvailabilityEvent(bool available);
  bool _isInit = false;
  std::function<void()> _rewardSucess, _rewardFail;
  std::unique_ptr<plat::IRewardVideoSdk> _sdk;
  RewardVideoView* _view = nullptr;
  eng::OwnerRef _viewRef;
};

// The full-screen video: the clip's picture (the desktop back-end's), the seconds left, and the close button
// once the clip has played.
class RewardVideoView : public eng::Component {
public:
  RewardVideoView() { wantUpdate = true; }
  const char* TypeName() const override { return "RewardVideoView"; }
  void Awake() override;
  void Update(float dt) override;
  void OnPressedCloseButton();
  // Brings the view up or down to match the manager's showing.
  void Refresh();

  eng::Image* videoImg = nullptr;
  eng::Node* placeholder = nullptr;  // shown when there is no picture (the null back-end)
  eng::Text* countTxt = nullptr;
  eng::Node* countBadge = nullptr;
  eng::Node* closeBtn = nullptr;
  eng::Text* labelTxt = nullptr;
  eng::Text* hintTxt = nullptr;
  eng::Text* appTxt = nullptr;

private:
  const eng::Sprite* _shown = nullptr;
};

void RegisterAdComponents();

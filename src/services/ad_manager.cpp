/*
 * Runs reward videos between the game's callers, an SDK back-end and a full-screen view.
 * InitAdManager must come first: it creates the listener table, picks the back-end, hooks up its
 * events and builds the view. ShowRewardVideo then stores the callbacks and starts the SDK; the
 * reward event only marks the video as earned, and the close event picks the success or fail
 * callback by that mark. Availability events go out to the listeners of each placement, with
 * capped placements turned off. The view takes what it shows from the manager's Showing() at each
 * refresh.
 */
#include "services/ad_manager.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/game_host.h"
#include "app/localize_font.h"
#include "app/sound_manager.h"
#include "data/game_data_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/res/paths.h"
#include "engine/res/settings.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"

const char* RewardPlacementName(RewardPlacement p) {
  switch (p) {
    case RewardPlacement::GetCoin: return "GetCoin";
    case RewardPlacement::LuckyWheel: return "LuckyWheel";
  }
  return "";
}

// Inverse of RewardPlacementName, found by comparing against each known placement. On an unknown
// name it returns false and leaves `out` untouched.
bool ParseRewardPlacement(const std::string& name, RewardPlacement& out) {
  for (RewardPlacement p : kRewardPlacements)
    if (name == RewardPlacementName(p)) {
      out = p;
      return true;
    }
  return false;
}

// A null owner is allowed: such an entry is never pruned and is called every time.
void RewardAvailabilityListeners::Add(const eng::Object* owner, std::function<void(bool)> fn) {
  _calls.push_back({eng::OwnerRef(owner), std::move(fn)});
}

void RewardAvailabilityListeners::operator()(bool on) {
  // Drops entries whose owner has died. An entry without an owner has a null ptr and stays.
  std::erase_if(_calls, [](const Entry& e) { return e.owner.ptr && !e.owner.Alive(); });
  auto calls = _calls;  // a listener may add another
  // The owner is tested again because an earlier listener in this same round may have destroyed
  // it. A listener added during the round is not in the copy and first hears the next call.
  for (auto& e : calls)
    if (!e.owner.ptr || e.owner.Alive()) e.fn(on);
}

// Counts only entries that would be called, so a list holding nothing but dead owners is empty
// even before it is pruned.
bool RewardAvailabilityListeners::Empty() const {
  return std::none_of(_calls.begin(), _calls.end(), [](const Entry& e) { return !e.owner.ptr || e.owner.Alive(); });
}

void AdListener::OnShowDoneRewardVideo(RewardPlacement rewardPlacement) {
  eng::Log(std::string(" ON SHOW DONE REWARD!!, ") + RewardPlacementName(rewardPlacement));
}

// ---- AdManager ----------------------------------------------------------------------------------------------------

namespace {
const char* kLangCodes[] = {"ko", "en", "ja"};

// "Videos/reward_XX.mp4": XX becomes the content language, so the clip shows the game as the player plays it.
std::string ClipPath() {
  std::string rel = eng::Settings::GetString("rewardVideoClip", "Videos/reward_XX.mp4");
  // Clamped because it indexes kLangCodes: language 1 gives "Videos/reward_en.mp4", and a stored 7
  // is read as 2, "ja". A setting without "XX" is used as it is.
  int lan = std::clamp(GameDataManager::userInfoCache.currentLan, 0, 2);
  if (auto at = rel.find("XX"); at != std::string::npos) rel.replace(at, 2, kLangCodes[lan]);
  return eng::Paths::AssetsDir() + "/Resources/" + rel;
}
}  // namespace

void AdManager::InitAdManager() {
  if (_isInit) return;
  // Indexing the map creates an empty listener list per placement. AddAvailabilityListener and
  // ButtonChange only look entries up, so without this step they would do nothing.
  for (RewardPlacement p : kRewardPlacements) adListener.OnChangedRewardAvailablity[p];
  // A factory wins over the flag. The desktop back-end is given the engine's audio, so it is
  // chosen only when an engine exists; otherwise the null back-end is used.
  if (sdkFactory) _sdk = sdkFactory();
  else if (useDesktopSdk && eng::Engine::Exists()) _sdk = plat::CreateDesktopRewardVideoSdk(&eng::Audio());
  else _sdk = plat::CreateNullRewardVideoSdk();
  plat::RewardVideoConfig config;
  config.clipPath = ClipPath();
  // Milliseconds to seconds, with negatives raised to 0: 1500 gives 1.5. Dividing by 1000.0 keeps
  // the fraction.
  config.loadSeconds = std::max(0, eng::Settings::GetInt("rewardVideoLoadMilliseconds", 3000)) / 1000.0;
  for (RewardPlacement p : kRewardPlacements) {
    // The placement name is part of the settings key, as in "rewardVideoDailyCapGetCoin", and also
    // the key the SDK gets its cap under. Renaming a placement changes both.
    std::string name = RewardPlacementName(p);
    config.capsPerDay[name] = eng::Settings::GetInt("rewardVideoDailyCap" + name, 0);
  }
  if (eng::Settings::GetBool("isAdDebug", false)) eng::Log("[QZ] reward videos: integration checked, adapter debug on");
  // The handlers are set before Init so that an event raised during it already has a receiver.
  _sdk->onRewarded = [this](const std::string& placement) { OnRewardedEvent(placement); };
  _sdk->onClosed = [this] { OnClosedEvent(); };
  _sdk->onAvailabilityChanged = [this](bool on) { OnAvailabilityEvent(on); };
  _sdk->Init(config);
  // The full-screen view, above every canvas; it stays hidden until a video plays.
  if (eng::World* w = eng::World::Current()) {
    if (auto built = eng::LoadLayout("UI/RewardVideo")) {
      eng::Node* root = w->AddRoot(std::move(built));
      // Keeps the view across scene changes, since this set-up runs only once.
      w->DontDestroyOnLoad(root);
      if (auto* c = root->GetComponent<eng::Canvas>()) c->SetScreen(eng::Screen::SizePx());
      // Its texts follow the content language like the scene's.
      if (auto* lf = LocalizeFont::Existing()) {
        std::vector<eng::Text*> texts;
        root->GetComponentsInChildren<eng::Text>(texts, true);
        for (auto* t : texts)
          if (t->followLanguage) lf->AddText(t);
        lf->SetLocalize();
      }
      _view = root->GetComponentInChildren<RewardVideoView>(true);
      // The world owns the view, so the raw pointer can outlive it; this reference is checked
      // before each use.
      _viewRef = eng::OwnerRef(_view);
      root->SetActive(false);
    } else {
      eng::LogError("[QZ] the reward video view UI/RewardVideo cannot be built");
    }
  }
  _isInit = true;
  eng::Log(std::string("[QZ] reward videos: ") + (useDesktopSdk ? "desktop player" : "null player") + ", clip " +
           config.clipPath);
}

// The handlers capture this manager, so they are cleared to keep the SDK from calling into it
// after its destruction.
void AdManager::OnDestroy() {
  Singleton<AdManager>::OnDestroy();
  if (_sdk) {
    _sdk->onRewarded = nullptr;
    _sdk->onClosed = nullptr;
    _sdk->onAvailabilityChanged = nullptr;
  }
}

bool AdManager::IsCapped(RewardPlacement p) const { return _sdk && _sdk->IsCapped(RewardPlacementName(p)); }

bool AdManager::IsRewardedVideoReady(RewardPlacement p) const { return _sdk && _sdk->IsAvailable() && !IsCapped(p); }

// A dropped request calls neither callback, so a caller must not wait for rewardFail as a sign of
// refusal.
void AdManager::ShowRewardVideo(RewardPlacement rewardPlacement, std::function<void()> rewardSuccess,
                                std::function<void()> rewardFail) {
  if (!_sdk) return;
  if (IsCapped(rewardPlacement)) {
    eng::Log(std::string("[QZ] RewardVideo Capped!!, Placement: ") + RewardPlacementName(rewardPlacement));
    return;
  }
  if (!_sdk->IsAvailable()) {
    eng::Log("[QZ] RewardVideo Available Fail..");
    return;
  }
  if (isRewardVideoShown) return;
  if (rewardSuccess) _rewardSucess = std::move(rewardSuccess);
  if (rewardFail) _rewardFail = std::move(rewardFail);
  // Both flags are set before Show so that events raised inside it find them ready. isRewarded
  // must go back to false, or the last video's reward would also count for this one.
  isRewardVideoShown = true;
  isRewarded = false;
  // The game's own music gives way to the clip's.
  if (auto* sm = SoundManager::Instance(); sm && useDesktopSdk) sm->StopBGM();
  _sdk->Show(RewardPlacementName(rewardPlacement));
  if (_view && _viewRef.Alive()) _view->Refresh();
}

// Pays nothing yet: the success callback waits for OnClosedEvent, when the video has left the
// screen.
void AdManager::OnRewardedEvent(const std::string& placement) {
  eng::Log("[QZ] Reward Event!: " + placement);
  isRewarded = true;
  RewardPlacement p;
  if (ParseRewardPlacement(placement, p)) adListener.OnShowDoneRewardVideo(p);
}

void AdManager::OnClosedEvent() {
  // Cleared before the callback runs, so the callback may itself ask for another video without
  // being dropped as already showing.
  isRewardVideoShown = false;
  if (_view && _viewRef.Alive()) _view->Refresh();
  if (auto* sm = SoundManager::Instance(); sm && useDesktopSdk && sm->isBGMOn()) sm->PlayBGM();
  // Swapping empties the member before the call, so a callback runs once and can store a new one
  // through ShowRewardVideo without overwriting itself while running.
  std::function<void()> call;
  if (isRewarded) std::swap(call, _rewardSucess);
  else std::swap(call, _rewardFail);
  if (call) call();
  // The showing may have used up the placement's cap, so the GetCoin buttons are told again.
  ButtonChange(RewardPlacement::GetCoin, !IsCapped(RewardPlacement::GetCoin));
  eng::Log("[QZ] Reward_Ad_Close_Event");
}

void AdManager::OnAvailabilityEvent(bool available) { ButtonChange(available); }

void AdManager::ButtonChange(bool on) {
  for (RewardPlacement p : kRewardPlacements)
    if (adListener.OnChangedRewardAvailablity.count(p)) ButtonChange(p, on);
}

void AdManager::ButtonChange(RewardPlacement reward, bool on) {
  // A cap overrides availability: with `on` true and the placement capped, its listeners get
  // false.
  bool value = on && !IsCapped(reward);
  auto it = adListener.OnChangedRewardAvailablity.find(reward);
  if (it != adListener.OnChangedRewardAvailablity.end() && !it->second.Empty()) it->second(value);
}

void AdManager::AddAvailabilityListener(RewardPlacement p, const eng::Object* owner, std::function<void(bool)> fn) {
  auto it = adListener.OnChangedRewardAvailablity.find(p);
  if (it == adListener.OnChangedRewardAvailablity.end()) return;  // the table comes with start-up
  it->second.Add(owner, std::move(fn));
}

void AdManager::OnApplicationPause(bool paused) {
  if (_sdk) _sdk->SetPaused(paused);
}

// Only asks the SDK to close; the flags and callbacks are settled in OnClosedEvent.
void AdManager::CloseVideo() {
  if (_sdk && isRewardVideoShown) _sdk->Close();
}

std::optional<plat::RewardVideoShowing> AdManager::Showing() const { return _sdk ? _sdk->Showing() : std::nullopt; }

void AdManager::Update(float) {
  // Real seconds: the game's own time may be slowed or stopped while a video plays.
  if (_sdk && eng::Engine::Exists()) _sdk->Update(eng::Time().unscaledDeltaTime);
}

// ---- RewardVideoView ----------------------------------------------------------------------------------------------

void RewardVideoView::Awake() {
  if (eng::Node* n = node->FindDeep("videoImg")) videoImg = n->GetComponent<eng::Image>();
  placeholder = node->FindDeep("placeholder");
  if (eng::Node* n = node->FindDeep("countTxt")) countTxt = n->GetComponent<eng::Text>();
  countBadge = node->FindDeep("countBadge");
  closeBtn = node->FindDeep("OnPressedCloseButton");
  if (eng::Node* n = node->FindDeep("labelTxt")) labelTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("hintTxt")) hintTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("appTxt")) appTxt = n->GetComponent<eng::Text>();
  RegisterOp("OnPressedCloseButton", [this] { OnPressedCloseButton(); });
}

void RewardVideoView::OnPressedCloseButton() {
  if (auto* ad = AdManager::Existing()) ad->CloseVideo();
}

void RewardVideoView::Refresh() {
  auto* ad = AdManager::Existing();
  auto showing = ad ? ad->Showing() : std::nullopt;
  // The whole layout is switched, not just this node, so the climb goes to the root that
  // InitAdManager hid.
  eng::Node* root = node;
  while (root->Parent()) root = root->Parent();
  root->SetActive(showing.has_value());
  if (!showing) {
    // Forgetting the picture makes the next showing set its sprite again, even if the SDK returns
    // the same pointer.
    _shown = nullptr;
    if (videoImg) videoImg->SetSprite(std::shared_ptr<eng::Sprite>());
    return;
  }
  const eng::Sprite* pic = ad->Sdk() ? ad->Sdk()->Picture() : nullptr;
  if (videoImg) {
    // The sprite is copied only when the SDK's pointer changes, not on every frame.
    if (pic != _shown) videoImg->SetSprite(pic ? std::make_shared<eng::Sprite>(*pic) : std::shared_ptr<eng::Sprite>());
    videoImg->node->SetActive(pic != nullptr);  // without a picture it would draw a plain white box
    _shown = pic;
  }
  if (placeholder) placeholder->SetActive(pic == nullptr);
  // Rounds up, so 10.8 s left reads 11 and 0 appears only at the end. The small subtraction keeps
  // floating-point noise from adding a second: 3.0000001 reads 3, not 4.
  int left = static_cast<int>(std::ceil(std::max(0.0, showing->duration - showing->t) - 1e-6));
  if (countTxt) countTxt->text = std::to_string(left);
  // The countdown badge and the close button take turns: exactly one of them is active, by
  // canClose.
  if (countBadge) countBadge->SetActive(!showing->canClose);
  if (closeBtn) closeBtn->SetActive(showing->canClose);
  if (labelTxt) labelTxt->text = eng::Localize("videoAdLabel");
  if (appTxt) appTxt->text = eng::Localize("appName");
  if (hintTxt) hintTxt->text = eng::Localize(showing->canClose ? "videoRewardEarned" : "videoWatchToEnd");
}

void RewardVideoView::Update(float) { Refresh(); }

namespace {
// "video": the showing on screen, while there is one.
void DumpVideo(void* out) {
  // The caller must pass an ordered_json; the cast has no check. Times are rounded to
  // milliseconds, so 1.23456 is dumped as 1.235.
  auto& j = *static_cast<nlohmann::ordered_json*>(out);
  auto* ad = AdManager::Existing();
  auto showing = ad ? ad->Showing() : std::nullopt;
  if (!showing) return;
  j["video"] = {{"placement", showing->placement},
                {"t", std::round(showing->t * 1000) / 1000},
                {"duration", std::round(showing->duration * 1000) / 1000},
                {"canClose", showing->canClose}};
}
// focus off|on: the window loses or regains the focus, as a phone app goes to the background and back.
bool FocusCommand(const std::string& cmd, const std::vector<std::string>& args, std::ostream&, GameHost& host) {
  if (cmd != "focus") return false;
  if (args.size() != 1 || (args[0] != "off" && args[0] != "on")) {
    // A bad argument counts as an error but still returns true, because the command was
    // recognised; false means it belongs to another handler.
    ++host.errors;
    eng::LogError("bad command 'focus': focus off|on");
    return true;
  }
  Application::OnApplicationPause(args[0] == "off");
  return true;
}
}  // namespace

void RegisterAdComponents() {
  eng::ComponentRegistry::Register<RewardVideoView>("RewardVideoView");
  // The dump member and the command are added once, however often registration is called.
  static bool done = false;
  if (done) return;
  done = true;
  GameHost::AddDumpMember(DumpVideo);
  GameHost::AddCommand(FocusCommand);
}

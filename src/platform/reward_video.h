#pragma once
// Stand-in for a reward-video advertising SDK: it "loads" a video for a while, then reports one available;
// it shows it full screen for a named placement, raises the rewarded event once the clip has played to its
// end and the closed event when the viewer closes it, and counts showings per placement and local day
// against caps. Two back-ends share that timeline: the desktop one plays a real clip (pictures and sound),
// the null one (headless, tests) only runs the clock on game time.
// Events are raised on the calling thread, from Update, Show and Close.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace eng {
class IAudio;
struct Sprite;
}  // namespace eng

namespace plat {

struct RewardVideoConfig {
  std::string clipPath;                         // the video served for every placement
  double loadSeconds = 3;                       // from start-up, and again after each showing, until one is available
  std::map<std::string, int> capsPerDay;        // showings per placement and local calendar day; absent or <= 0: none
  std::string countsKey = "RewardVideoCounts";  // where the day's counts are kept in the preferences store
};

struct RewardVideoShowing {
  std::string placement;
  double t = 0;           // seconds played
  double duration = 0;    // of the clip
  bool canClose = false;  // the clip has played: the close button is up
  bool paused = false;
};

class IRewardVideoSdk {
public:
  virtual ~IRewardVideoSdk() = default;

  // Raised whenever a playable video comes or goes.
  std::function<void(bool available)> onAvailabilityChanged;
  // Raised once the viewer has earned the reward (the clip has played), before onClosed.
  std::function<void(const std::string& placement)> onRewarded;
  // Raised when the video screen closes, earned or not.
  std::function<void()> onClosed;

  // Prepares the clip. A missing or undecodable clip leaves every placement unavailable, with one log line.
  virtual void Init(const RewardVideoConfig& config) = 0;
  virtual bool IsAvailable() const = 0;
  // True when the placement has used up today's showings.
  virtual bool IsCapped(const std::string& placement) const = 0;
  // Showings of the placement counted today.
  virtual int ShownToday(const std::string& placement) const = 0;
  // Starts a showing; ignored (false) while none is available or one is on screen.
  virtual bool Show(const std::string& placement) = 0;
  // The app lost or regained the focus: a showing stops its clock and sound meanwhile.
  virtual void SetPaused(bool paused) = 0;
  // Game time passed (seconds).
  virtual void Update(double seconds) = 0;
  // The showing on screen, if any.
  virtual std::optional<RewardVideoShowing> Showing() const = 0;
  // The viewer closes the video: after the clip has played the reward has been earned; before, nothing is.
  virtual void Close() = 0;
  // The picture to draw while showing; none on the null back-end.
  virtual const eng::Sprite* Picture() const { return nullptr; }
};

// Desktop: plays the clip with its sound through `audio` (which must outlive the SDK; may be null).
std::unique_ptr<IRewardVideoSdk> CreateDesktopRewardVideoSdk(eng::IAudio* audio);
// Headless and tests: the same timeline, nothing decoded.
std::unique_ptr<IRewardVideoSdk> CreateNullRewardVideoSdk();

}  // namespace plat

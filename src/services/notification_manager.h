#pragma once
// Notification permission, push registration and return reminders: reminders are scheduled when the app goes to
// the background or quits and cancelled when the player comes back. Also the rating prompt that the level clear
// popup asks for once.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/singleton.h"
#include "platform/notifications.h"

struct CommonSetting;
namespace eng {
class Text;
}  // namespace eng

class NotificationManager : public Singleton<NotificationManager> {
public:
  const char* TypeName() const override { return "NotificationManager"; }
  void OnDestroy() override;

  // Once, from start-up (after the reward videos): the push SDK, permission, remote registration, CancelAll.
  void InitNotificationManager();
  bool IsInit() const { return _isInit; }

  static void SetLocalPushes(const std::string& notiId, int afterSec);
  // The whole set: earlier ones cancelled first, so there is never more than one.
  void SetLocalPushes();
  // Badge cleared, delivered notifications removed, scheduled ones cancelled.
  static void CancelAll();
  void OnApplicationPause(bool paused);
  void OnApplicationQuit();
  // The rating prompt: the app's market page on the positive answer.
  void TestRateApp();

  // The service in use (created on first use: desktop in a window, recording headless).
  static plat::INotificationService& Service();
  // Set by the host before start-up: a window uses the desktop's notifications.
  static inline bool useDesktopService = false;
  // Tests hand in their own service.
  static inline std::function<std::unique_ptr<plat::INotificationService>()> serviceFactory;
  // Dialog of the window (title, message, buttons) -> pressed index, or -1 when none could be shown. Empty
  // headless: the game's own prompt is shown instead.
  static inline std::function<int(const std::string&, const std::string&, const std::vector<std::string>&)>
      nativeDialog;
  static constexpr const char* kIdPrefix = "kestrova2-noti-";

  // Drops the service (a new run of the game in this process).
  static void ResetService();

private:
  const CommonSetting* commonSetting = nullptr;
  bool _isInit = false;
};

// The headless rating prompt: title, message, "rate" and "close", over everything like the system's dialog.
class RatePrompt : public eng::Component {
public:
  const char* TypeName() const override { return "RatePrompt"; }
  void Awake() override;
  void Show();
  void OnPressedRateBtn();
  void OnPressedCloseButton();
  bool IsShown() const;

  eng::Text* titleTxt = nullptr;
  eng::Text* descTxt = nullptr;
};

// Opens the app's page in the market.
void OpenAppMarketPage();
void RegisterNotificationComponents();

// The headless rating prompt is up / close it (the back key).
bool RatePromptShown();
void CloseRatePrompt();

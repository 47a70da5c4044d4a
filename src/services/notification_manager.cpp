/*
 * Schedules a set of return reminders when the app pauses or quits, drops them when it resumes,
 * and asks the player for a rating. Scheduling goes through one process-wide service object,
 * picked on first use and kept until it is reset. Initialisation has to come first: until it has
 * run, pausing, quitting and the rating request do nothing. A rating request goes to the native
 * dialog when one is set, otherwise to a hidden layout built during initialisation, and a positive
 * answer from either leads to the market page.
 */
#include "services/notification_manager.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/localize_font.h"
#include "app/manager_resets.h"
#include "data/content_tables.h"
#include "data/sdb_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/res/settings.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"
#include "platform/open_url.h"

namespace {
std::unique_ptr<plat::INotificationService>& ServiceSlot() {
  static std::unique_ptr<plat::INotificationService> s;
  return s;
}
eng::OwnerRef gPromptRef;
RatePrompt* gPrompt = nullptr;

// The raw pointer is only usable while its owner lives, so callers go through this check and get
// null once the prompt's node is gone or if it was never built.
RatePrompt* Prompt() { return gPrompt && gPromptRef.Alive() ? gPrompt : nullptr; }
}  // namespace

plat::INotificationService& NotificationManager::Service() {
  auto& s = ServiceSlot();
  if (!s) {
    // A supplied factory wins over the desktop flag, and the recording service is the fallback.
    // The choice is made once: changing either setting later has no effect until ResetService.
    if (serviceFactory) s = serviceFactory();
    else if (useDesktopService) s = plat::CreateDesktopNotificationService();
    else s = std::make_unique<plat::RecordingNotificationService>();
  }
  return *s;
}

// References obtained from Service() earlier dangle after this; the next call builds a new service
// from the settings of that moment.
void NotificationManager::ResetService() { ServiceSlot().reset(); }

void NotificationManager::OnDestroy() { Singleton<NotificationManager>::OnDestroy(); }

void NotificationManager::InitNotificationManager() {
  plat::INotificationService& s = Service();
  s.InitializePush(eng::Settings::GetString("pushAppId", ""));
  commonSetting = SdbManager::GetSdbOrNull<CommonSetting>();
  // The answer is only logged. Reminders are scheduled later whatever the player chose here.
  s.RequestPermission([](const std::string& status) {
    eng::Log("request for access finished");
    eng::Log("Notification access status: " + status);
  });
  s.RegisterForRemoteNotifications();
  // The reminders of the last time away go, now that the player is back.
  CancelAll();
  // The rating prompt of a run without a window, built hidden.
  if (eng::World* w = eng::World::Current(); w && !nativeDialog && !Prompt()) {
    if (auto built = eng::LoadLayout("UI/RatePrompt")) {
      eng::Node* root = w->AddRoot(std::move(built));
      // The prompt is built once and has to outlive scene changes, since TestRateApp may ask for
      // it in a later scene.
      w->DontDestroyOnLoad(root);
      if (auto* c = root->GetComponent<eng::Canvas>()) c->SetScreen(eng::Screen::SizePx());
      if (auto* lf = LocalizeFont::Existing()) {
        std::vector<eng::Text*> texts;
        root->GetComponentsInChildren<eng::Text>(texts, true);
        for (auto* t : texts)
          if (t->followLanguage) lf->AddText(t);
        lf->SetLocalize();
      }
      gPrompt = root->GetComponentInChildren<RatePrompt>(true);
      // Taken together with gPrompt; Prompt() needs both to tell a live prompt from a stale
      // pointer.
      gPromptRef = eng::OwnerRef(gPrompt);
      root->SetActive(false);
    }
  }
  // Ready from here on, as the reward videos are once theirs has started.
  _isInit = true;
}

// Adds one reminder without cancelling others or checking for initialisation; the overload without
// arguments does both. All reminders share the same title and body and differ in id and delay.
void NotificationManager::SetLocalPushes(const std::string& notiId, int afterSec) {
  plat::LocalNotification n;
  n.id = notiId;
  n.title = eng::Localize("appName");
  n.badge = 1;
  n.body = eng::Localize("push1");
  n.largeIcon = "AppIcon.png";
  n.afterSeconds = afterSec;
  n.sound = "Notification.mp3";
  Service().Schedule(n, [](bool ok, const std::string& error) {
    eng::Log(std::string("ScheduleNoti Success: ") + (ok ? "True" : "False"));
    if (ok) eng::Log("Request to schedule notification finished successfully.");
    else eng::Log("Request to schedule notification failed with error. Error: " + error);
  });
}

void NotificationManager::SetLocalPushes() {
  // Without the settings table there are no intervals to use, so nothing is cancelled or
  // scheduled.
  if (!_isInit || !commonSetting) return;
  CancelAll();
  // A day interval is a day (the seconds per unit are a setting, so a test build can shorten them).
  int perUnit = std::max(1, eng::Settings::GetInt("localPushSecondsPerUnit", 86400));
  const auto& days = commonSetting->localPushDayIntervals;
  for (size_t i = 0; i < days.size(); ++i) {
    // The product is formed in 64 bits and then capped at 400 days, 34,560,000 seconds, which fits
    // an int. Intervals {1, 3} at 86400 give ids ending in 1 and 2, due after 86,400 and 259,200
    // seconds; a negative interval counts as 0.
    long long after = static_cast<long long>(std::max(0, days[i])) * perUnit;
    SetLocalPushes(kIdPrefix + std::to_string(i + 1), static_cast<int>(std::min<long long>(after, 400LL * 86400)));
  }
  eng::Log("[DB] SET NOTI!!!");
}

void NotificationManager::CancelAll() {
  plat::INotificationService& s = Service();
  s.SetBadge(0);
  s.RemoveDelivered();
  s.CancelAllScheduled();
}

void NotificationManager::OnApplicationPause(bool paused) {
  if (!_isInit) return;
  if (paused) {
    eng::Log("[DB] PAUSE ON!!!");
    SetLocalPushes();
  } else {
    eng::Log("[DB] PAUSE OFF!!!");
    CancelAll();
  }
}

void NotificationManager::OnApplicationQuit() {
  eng::Log("[DB] QUIT!!!");
  // A quit that follows a pause schedules again, but the set is cancelled first, so the reminders
  // do not double.
  if (_isInit) SetLocalPushes();
}

void OpenAppMarketPage() {
  // Not an iPhone: the bundle identifier names the app in the market.
  std::string id = eng::Settings::GetString("appBundleId", "");
  if (id.empty()) {
    eng::Log("[QZ] no app market id is set; the rating page cannot open");
    return;
  }
  OpenURL("https://play.google.com/store/apps/details?id=" + id);
}

void NotificationManager::TestRateApp() {
  if (!_isInit) return;
  std::string title = eng::Localize("reviewTitle"), desc = eng::Localize("reviewDesc");
  if (nativeDialog) {
    int pressed = nativeDialog(title, desc, {eng::Localize("reviewRate"), eng::Localize("reviewClose")});
    // Index 0 is the rate button, the first in the list above. Close (1) and "no dialog could be
    // shown" (-1) both end here without a page.
    if (pressed == 0) OpenAppMarketPage();
    return;
  }
  if (RatePrompt* p = Prompt()) p->Show();
}

// ---- RatePrompt ---------------------------------------------------------------------------------------------------

void RatePrompt::Awake() {
  if (eng::Node* n = node->FindDeep("titleTxt")) titleTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("descTxt")) descTxt = n->GetComponent<eng::Text>();
  RegisterOp("OnPressedRateBtn", [this] { OnPressedRateBtn(); });
  RegisterOp("OnPressedCloseButton", [this] { OnPressedCloseButton(); });
}

namespace {
// The component may sit below the canvas, so showing, hiding and IsShown all work on the topmost
// node, the same one InitNotificationManager hides.
eng::Node* RootOf(eng::Node* n) {
  while (n->Parent()) n = n->Parent();
  return n;
}
void SetTerm(eng::Node* root, const char* name, const char* term) {
  if (eng::Node* n = root->FindDeep(name))
    if (auto* t = n->GetComponent<eng::Text>()) t->text = eng::Localize(term);
}
}  // namespace

void RatePrompt::Show() {
  eng::Node* root = RootOf(node);
  // Texts are looked up at each showing, so a language change since the prompt was built is picked
  // up.
  if (titleTxt) titleTxt->text = eng::Localize("reviewTitle");
  if (descTxt) descTxt->text = eng::Localize("reviewDesc");
  SetTerm(root, "rateLabel", "reviewRate");
  SetTerm(root, "closeLabel", "reviewClose");
  root->SetActive(true);
  eng::Log("[QZ] rate prompt shown");
}

bool RatePrompt::IsShown() const { return RootOf(node)->ActiveSelf(); }

void RatePrompt::OnPressedRateBtn() {
  RootOf(node)->SetActive(false);
  OpenAppMarketPage();
}

void RatePrompt::OnPressedCloseButton() { RootOf(node)->SetActive(false); }

// ---- registration -------------------------------------------------------------------------------------------------

namespace {
// "reminders": what is scheduled and not yet due, always (an empty list when nothing is).
void DumpReminders(void* out) {
  auto& j = *static_cast<nlohmann::ordered_json*>(out);
  // An explicit array, because a default-constructed JSON value would be written as null when
  // there are no reminders.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (auto& s : NotificationManager::Service().Scheduled()) list.push_back({{"id", s.id}, {"due", s.due.ToString()}});
  j["reminders"] = list;
}
}  // namespace

bool RatePromptShown() {
  RatePrompt* p = Prompt();
  return p && p->IsShown();
}

void CloseRatePrompt() {
  if (RatePrompt* p = Prompt()) p->OnPressedCloseButton();
}

void RegisterNotificationComponents() {
  eng::ComponentRegistry::Register<RatePrompt>("RatePrompt");
  // Survives a new run in the same process, where a second registration would add the dump member
  // twice.
  static bool done = false;
  if (done) return;
  done = true;
  GameHost::AddDumpMember(DumpReminders);
}

namespace {
const ManagerReset kReset([] { NotificationManager::ResetService(); });
}  // namespace

#pragma once
// Stand-in for the device's notification services: permission, remote push registration, the badge, delivered
// notifications and local notifications scheduled to show once after a delay. The desktop back-end hands each
// reminder to a transient timer of the user's systemd instance, which runs kestrova-notify (libnotify) when it
// comes due; without a user systemd it only records them. The recording back-end (headless, tests) records
// every call. Completion callbacks run before the call returns.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/device.h"

namespace plat {

struct LocalNotification {
  std::string id;
  std::string title;
  std::string body;
  int badge = 0;
  std::string largeIcon;  // file name of the picture beside the text
  int afterSeconds = 0;   // shown once, this long after scheduling
  std::string sound;      // file name of the sound
};

struct ScheduledNotification {
  std::string id;
  eng::LocalDateTime due;  // device local time
};

class INotificationService {
public:
  virtual ~INotificationService() = default;
  // The push SDK; remote notifications themselves are handled by the system.
  virtual void InitializePush(const std::string& appId) = 0;
  // Asks once; `done` gets the status name ("Authorized", "Denied", ...).
  virtual void RequestPermission(std::function<void(const std::string& status)> done) = 0;
  virtual void RegisterForRemoteNotifications() = 0;
  virtual void SetBadge(int number) = 0;
  virtual void RemoveDelivered() = 0;
  virtual void CancelAllScheduled() = 0;
  // `done(ok, error)`.
  virtual void Schedule(const LocalNotification& n, std::function<void(bool ok, const std::string& error)> done) = 0;
  // What is scheduled and not yet due, in scheduling order.
  virtual std::vector<ScheduledNotification> Scheduled() const = 0;
  virtual int Badge() const = 0;
};

// Records only (headless and tests); `log` lists every call ("SetBadge 0", "Schedule kestrova2-noti-1 10", ...).
class RecordingNotificationService : public INotificationService {
public:
  void InitializePush(const std::string& appId) override;
  void RequestPermission(std::function<void(const std::string& status)> done) override;
  void RegisterForRemoteNotifications() override;
  void SetBadge(int number) override;
  void RemoveDelivered() override;
  void CancelAllScheduled() override;
  void Schedule(const LocalNotification& n, std::function<void(bool ok, const std::string& error)> done) override;
  std::vector<ScheduledNotification> Scheduled() const override;
  int Badge() const override { return _badge; }

  std::vector<std::string> log;
  std::vector<LocalNotification> scheduledNotifications;  // what Schedule was given, in order
  std::string permissionStatus = "Authorized";
  std::string failScheduleOf;  // a test makes this id's scheduling fail

protected:
  std::vector<ScheduledNotification> _scheduled;
  int _badge = 0;
};

// The desktop: timers of the user's systemd instance where one runs, otherwise the record alone.
class DesktopNotificationService : public RecordingNotificationService {
public:
  // `notifier`: the program the timer runs (kestrova-notify); `iconDir`: where large icons are found.
  DesktopNotificationService(std::string notifier, std::string iconDir);
  void RegisterForRemoteNotifications() override;
  void CancelAllScheduled() override;
  void Schedule(const LocalNotification& n, std::function<void(bool ok, const std::string& error)> done) override;
  // A user systemd instance answers (its private socket exists and systemd-run is installed).
  static bool UserSystemdRuns();

private:
  std::string _notifier, _iconDir;
  bool _systemd = false;
  std::vector<std::string> _units;  // timers we started, to stop on cancel
};

// Runs a program with an argument vector (no shell) and waits for it; its exit status, or -1 when it could not
// start. Standard output and error go to `output` (at most 4 KB kept).
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

std::unique_ptr<INotificationService> CreateDesktopNotificationService();

}  // namespace plat

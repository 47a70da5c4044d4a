/*
 * Schedules local reminders in two layers: a recording service that keeps a call log and a stored
 * schedule, and a desktop service that adds a systemd user timer for each reminder. Desktop
 * scheduling runs systemd-run first and records the reminder only if that succeeds; without
 * systemd it just records. The stored schedule is read back in InitializePush, which therefore has
 * to come before any scheduling in a new run. RunProgram starts the external commands and waits
 * for them, so these calls block until the command ends.
 */
#include "platform/notifications.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/prefs/preferences.h"
#include "engine/res/paths.h"

extern char** environ;

namespace plat {

namespace {

constexpr const char* kStoreKey = "ScheduledReminders";

// Adds to the seconds field and lets mktime carry over: 31 December 23:59:50 plus 20 gives second
// 70, which becomes 1 January 00:00:10 of the next year.
eng::LocalDateTime After(int seconds) {
  eng::LocalDateTime now = eng::Device::Now();
  std::tm tm{};
  tm.tm_year = now.year - 1900;
  tm.tm_mon = now.month - 1;
  tm.tm_mday = now.day;
  tm.tm_hour = now.hour;
  tm.tm_min = now.minute;
  tm.tm_sec = now.second + seconds;
  // A negative value makes mktime work out itself whether summer time applies.
  tm.tm_isdst = -1;
  std::mktime(&tm);  // normalises the fields
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The schedule outlives the process (a reminder set at quit is cancelled at the next start), so it is kept in
// the preferences store beside the record.
void Store(const std::vector<ScheduledNotification>& list) {
  eng::Preferences* p = eng::Preferences::Current();
  // Without a preferences store the schedule lives in memory only.
  if (!p) return;
  nlohmann::json j = nlohmann::json::array();
  for (auto& s : list) j.push_back({{"id", s.id}, {"due", s.due.ToString()}});
  p->SetString(kStoreKey, j.dump());
}

std::vector<ScheduledNotification> Load() {
  std::vector<ScheduledNotification> out;
  eng::Preferences* p = eng::Preferences::Current();
  if (!p) return out;
  // The false turns exceptions off: damaged text gives a value that is not an array, and so an
  // empty schedule.
  auto j = nlohmann::json::parse(p->GetString(kStoreKey, "[]"), nullptr, false);
  if (!j.is_array()) return out;
  for (auto& e : j) {
    ScheduledNotification s;
    // The object test comes first because value() throws on anything else. An entry without a text
    // id is skipped alone and the rest are kept.
    if (!e.is_object() || !e.value("id", nlohmann::json()).is_string() ||
        !eng::LocalDateTime::Parse(e.value("due", std::string()), s.due))
      continue;
    s.id = e["id"];
    out.push_back(s);
  }
  return out;
}

}  // namespace

// Returns the program's exit code, or -1 if it could not be started or was ended by a signal. The
// output holds standard output and error together, without trailing line breaks.
int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) return -1;
#ifdef __EMSCRIPTEN__
  // A page starts no programs.
  if (output) *output = "programs cannot be started in the browser";
  return -1;
#else
  std::vector<char*> args;
  // The pointers lead into argv's own strings, which stay alive for the whole call; the spawn does
  // not write to them.
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fd[2];
  // Close-on-exec keeps both pipe ends out of the child. The copies made below as descriptors 1
  // and 2 do not inherit the flag and stay open.
  if (pipe2(fd, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, fd[1], 2);
  // A program that reads its input gets end of file at once instead of waiting on the game's
  // terminal.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  // Looks the program up in PATH and passes on the game's environment, which systemd's tools need
  // to find the user's session.
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // While this process held the write end, the read loop would never see end of file.
  close(fd[1]);
  std::string out;
  char buf[512];
  // Reads on past the size limit and drops the rest, since a full pipe would block the child. The
  // limit is tested before appending, so the text can end up to 511 bytes above 4096 less one.
  for (ssize_t n; (n = read(fd[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0 && out.size() < 4096) out.append(buf, static_cast<size_t>(n));
  close(fd[0]);
  // The spawn returns its error number directly and not through errno. There is no child to wait
  // for in this case.
  if (rc != 0) {
    if (output) *output = std::strerror(rc);
    return -1;
  }
  int status = 0;
  // Comes after the reading: waiting first could hang on a child that is blocked on a full pipe.
  // It also clears the ended child from the process table.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// ---- recording ----------------------------------------------------------------------------------------------------

void RecordingNotificationService::InitializePush(const std::string& appId) {
  log.push_back("InitializePush");
  // Schedule and CancelAllScheduled write the whole list back, so scheduling before this load
  // would overwrite what an earlier run stored.
  _scheduled = Load();
}

void RecordingNotificationService::RequestPermission(std::function<void(const std::string&)> done) {
  log.push_back("RequestPermission");
  if (done) done(permissionStatus);
}

void RecordingNotificationService::RegisterForRemoteNotifications() { log.push_back("RegisterForRemoteNotifications"); }

void RecordingNotificationService::SetBadge(int number) {
  _badge = number;
  log.push_back("SetBadge " + std::to_string(number));
}

void RecordingNotificationService::RemoveDelivered() { log.push_back("RemoveDelivered"); }

void RecordingNotificationService::CancelAllScheduled() {
  log.push_back("CancelAllScheduled");
  _scheduled.clear();
  scheduledNotifications.clear();
  Store(_scheduled);
}

void RecordingNotificationService::Schedule(const LocalNotification& n,
                                            std::function<void(bool, const std::string&)> done) {
  log.push_back("Schedule " + n.id + " " + std::to_string(n.afterSeconds));
  // A refused reminder leaves only its log entry; the schedule and the store stay as they were.
  if (!failScheduleOf.empty() && n.id == failScheduleOf) {
    if (done) done(false, "refused by the test");
    return;
  }
  // A reminder with the same id replaces the earlier one here, while scheduledNotifications keeps
  // every accepted request.
  std::erase_if(_scheduled, [&](const ScheduledNotification& s) { return s.id == n.id; });
  _scheduled.push_back({n.id, After(n.afterSeconds)});
  scheduledNotifications.push_back(n);
  Store(_scheduled);
  if (done) done(true, "");
}

// Leaves out reminders whose time has come, including one due exactly now. They stay in the list
// itself.
std::vector<ScheduledNotification> RecordingNotificationService::Scheduled() const {
  std::vector<ScheduledNotification> out;
  eng::LocalDateTime now = eng::Device::Now();
  for (auto& s : _scheduled)
    if (now < s.due) out.push_back(s);
  return out;
}

// ---- desktop ------------------------------------------------------------------------------------------------------

DesktopNotificationService::DesktopNotificationService(std::string notifier, std::string iconDir)
    : _notifier(std::move(notifier)), _iconDir(std::move(iconDir)) {
  // Tested once, at construction; all later calls go by this answer.
  _systemd = UserSystemdRuns();
  if (!_systemd) eng::Log("[noti] no user systemd instance: reminders are recorded only, never shown");
  else if (!std::filesystem::exists(_notifier))
    eng::LogError("[noti] " + _notifier + " is missing: reminders will come due without showing");
}

bool DesktopNotificationService::UserSystemdRuns() {
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  if (!rt || !*rt) return false;
  // With an error code the check answers false instead of throwing when the path cannot be
  // examined.
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(rt) / "systemd" / "private", ec)) return false;
  return access("/usr/bin/systemd-run", X_OK) == 0 || access("/bin/systemd-run", X_OK) == 0;
}

void DesktopNotificationService::RegisterForRemoteNotifications() {
  RecordingNotificationService::RegisterForRemoteNotifications();
  eng::Log("[noti] remote notifications: nothing to register on the desktop");
}

void DesktopNotificationService::CancelAllScheduled() {
  // The record is emptied first, so it is clear even if stopping the timers fails.
  RecordingNotificationService::CancelAllScheduled();
  if (!_systemd) return;
  // Every reminder timer of ours, also those a previous run left (the pattern is systemd's, not a shell's).
  std::string out;
  // Schedule uses the reminder's id as the unit name, so only ids that begin with this prefix are
  // stopped here.
  int rc = RunProgram({"systemctl", "--user", "stop", "kestrova2-noti-*.timer"}, &out);
  if (rc != 0) eng::LogError("[noti] stopping the reminder timers failed (" + std::to_string(rc) + "): " + out);
  _units.clear();
}

void DesktopNotificationService::Schedule(const LocalNotification& n,
                                          std::function<void(bool, const std::string&)> done) {
  if (!_systemd) {
    RecordingNotificationService::Schedule(n, done);
    return;
  }
  // A timer of the same name from a run that ended without cancelling would refuse the new one.
  RunProgram({"systemctl", "--user", "stop", n.id + ".timer"});
  // Each entry reaches the program as one argument with no shell between, so spaces and quotes in
  // the title or body need no escaping. A delay of 0 or less becomes 1 second, and --collect frees
  // the unit name even after a failed run.
  std::vector<std::string> argv = {"systemd-run",
                                   "--user",
                                   "--quiet",
                                   "--collect",
                                   "--unit=" + n.id,
                                   "--on-active=" + std::to_string(std::max(1, n.afterSeconds)) + "s",
                                   "--timer-property=AccuracySec=1s",
                                   "--",
                                   _notifier,
                                   "--title",
                                   n.title,
                                   "--body",
                                   n.body};
  if (!n.largeIcon.empty()) {
    argv.push_back("--icon");
    argv.push_back(_iconDir + "/" + n.largeIcon);
  }
  std::string out;
  int rc = RunProgram(argv, &out);
  if (rc != 0) {
    if (done) done(false, "systemd-run exited with " + std::to_string(rc) + (out.empty() ? "" : ": " + out));
    return;
  }
  _units.push_back(n.id);
  // Passes no callback, so that done is called just once, below.
  RecordingNotificationService::Schedule(n, nullptr);
  if (done) done(true, "");
}

std::unique_ptr<INotificationService> CreateDesktopNotificationService() {
  std::error_code ec;
  // The notifier is looked for beside the running executable, whatever the working directory is;
  // if the link cannot be read, the working directory is used.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::string dir = ec ? std::string(".") : self.parent_path().string();
  return std::make_unique<DesktopNotificationService>(dir + "/kestrova-notify",
                                                      eng::Paths::AssetsDir() + "/Resources/Notifications");
}

}  // namespace plat

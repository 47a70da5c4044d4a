/*
 * Answers questions about the device from environment variables, constants and a clock that is
 * either the system's or a pinned one. SetLocalTime pins the clock; from then on Now adds the
 * seconds gathered by AdvanceClock to the pinned base, until ResetClock returns to system time.
 * The overrides are file-level state, shared by the whole process, so they outlive an Engine.
 */
#include "engine/core/device.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace eng {
namespace {
std::optional<std::string> g_lang;
bool g_fixedClock = false;
std::time_t g_base = 0;
double g_offset = 0;

LocalDateTime FromTm(const std::tm& tm) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}
}  // namespace

std::string LocalDateTime::ToString() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return buf;
}

bool LocalDateTime::Parse(const std::string& text, LocalDateTime& out) {
  LocalDateTime t;
  char tail;
  // The final %c catches leftover text: a full match converts six fields, while "2024-01-02
  // 03:04:05x" converts seven and is refused.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second,
                  &tail) != 6)
    return false;
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || t.second < 0 || t.second > 60)
    return false;
  // Written only after every check, so a failed parse leaves the caller's value alone.
  out = t;
  return true;
}

std::string Device::SystemLanguage() {
  if (g_lang) return *g_lang;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // "ko_KR.UTF-8" becomes "ko". "C" and "POSIX" name no language, so the next variable is tried.
    if (v && *v && std::string(v) != "C" && std::string(v) != "POSIX") return std::string(v).substr(0, 2);
  }
  return "en";
}
void Device::SetSystemLanguage(const std::string& code) { g_lang = code; }
std::string Device::Model() { return "Desktop"; }
std::string Device::OperatingSystem() { return "Linux"; }
std::string Device::AppVersion() { return KES_APP_VERSION; }

LocalDateTime Device::Now() {
  // The offset stays fractional so short frames add up; the cast drops the fraction, so 59.9
  // counts as 59 seconds.
  std::time_t t = g_fixedClock ? g_base + static_cast<std::time_t>(g_offset) : std::time(nullptr);
  std::tm tm{};
  if (g_fixedClock) gmtime_r(&t, &tm);  // the base was stored as if UTC: no zone shifts
  else localtime_r(&t, &tm);
  return FromTm(tm);
}

void Device::SetLocalTime(const LocalDateTime& lt) {
  std::tm tm{};
  tm.tm_year = lt.year - 1900;
  tm.tm_mon = lt.month - 1;
  tm.tm_mday = lt.day;
  tm.tm_hour = lt.hour;
  tm.tm_min = lt.minute;
  tm.tm_sec = lt.second;
  g_base = timegm(&tm);
  g_offset = 0;
  g_fixedClock = true;
}

void Device::AdvanceClock(double seconds) {
  if (g_fixedClock) g_offset += seconds;
}

void Device::ResetClock() {
  g_fixedClock = false;
  g_offset = 0;
}
}  // namespace eng

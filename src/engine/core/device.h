#pragma once
// Facts about the device the game runs on: system language, model, OS, app
// version and the local clock. The headless runner and tests override them.
#include <cstdint>
#include <ctime>
#include <string>

namespace eng {

struct LocalDateTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  // "yyyy-MM-dd HH:mm:ss"
  std::string ToString() const;
  static bool Parse(const std::string& text, LocalDateTime& out);
  bool SameDate(const LocalDateTime& o) const { return year == o.year && month == o.month && day == o.day; }
  auto operator<=>(const LocalDateTime&) const = default;
};

class Device {
public:
  // "ko", "en", "ja" or another two-letter code; from LANG/LC_ALL unless overridden.
  static std::string SystemLanguage();
  static void SetSystemLanguage(const std::string& code);
  static std::string Model();
  static std::string OperatingSystem();
  static std::string AppVersion();

  // Device local time. Normally the system clock; after SetLocalTime it runs
  // on from the given moment with game (unscaled) time fed by AdvanceClock.
  static LocalDateTime Now();
  static void SetLocalTime(const LocalDateTime& t);
  static void AdvanceClock(double seconds);  // only counts once SetLocalTime was used
  static void ResetClock();
};

}  // namespace eng

#pragma once
// The platform's string key-value store. One row per key on SQLite (WAL,
// synchronous=FULL): every Set is durable when it returns true.
#include <memory>
#include <optional>
#include <string>

namespace eng {

class Preferences {
public:
  // Opens (creating if needed) the store file at `dbPath`. On failure the
  // store works in memory only and logs why; Ok() then reports false.
  explicit Preferences(const std::string& dbPath);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  bool Ok() const;
  bool HasKey(const std::string& key) const;
  std::optional<std::string> Get(const std::string& key) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  int GetInt(const std::string& key, int defaultValue = 0) const;
  // Writes at once. False (with a log line) when the write did not reach the disk.
  bool SetString(const std::string& key, const std::string& value);
  bool SetInt(const std::string& key, int value);
  bool DeleteKey(const std::string& key);
  bool DeleteAll();

  // The process-wide store used by the game (set up by the application at start).
  static Preferences* Current();
  static void SetCurrent(Preferences* p);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng

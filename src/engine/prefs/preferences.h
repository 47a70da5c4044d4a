#pragma once
// The platform's string key-value store. One row per key on SQLite (WAL,
// synchronous=FULL): every Set is durable when it returns true.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

class Preferences {
public:
  // Opens (creating if needed) the store file at `dbPath`. On failure the
  // store works in memory only and logs why; Ok() then reports false.
  explicit Preferences(const std::string& dbPath);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // The store reaches the disk: every successful Set is durable.
  bool Ok() const;
  // The store file (or its folder) could be read but not written: its rows were read into memory, the file is
  // left exactly as it was, and nothing set this run survives it.
  bool ReadOnly() const;
  bool HasKey(const std::string& key) const;
  std::optional<std::string> Get(const std::string& key) const;
  std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
  int GetInt(const std::string& key, int defaultValue = 0) const;
  // Writes at once. False (with a log line) when the write did not reach the disk.
  bool SetString(const std::string& key, const std::string& value);
  bool SetInt(const std::string& key, int value);
  // Writes several keys in one transaction: after a crash either all of them are stored or none.
  bool SetStrings(const std::vector<std::pair<std::string_view, std::string_view>>& entries);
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

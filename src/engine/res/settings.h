#pragma once
// What is not content: SDK keys and ids, endpoints, the support address, client ids and secrets.
// Defaults ship in assets/settings.json; UserConfigDir()/settings.json overrides them key by key.
// Values of secret keys never reach the log.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace eng {

class Settings {
public:
  // Reads the shipped defaults, then the user's file over them. A missing user file is normal;
  // an unreadable or malformed one is logged and ignored. Returns false when the defaults are unusable.
  static bool Load();
  // The same from given files (an empty path is skipped).
  static bool LoadFrom(const std::string& defaultsFile, const std::string& overrideFile);
  static void Clear();

  static bool Has(const std::string& key);
  // Numbers and bools read as text too.
  static std::string GetString(const std::string& key, const std::string& def = "");
  // A number, or a string holding a whole number; otherwise `def`.
  static int GetInt(const std::string& key, int def = 0);
  // A bool, a number (non-zero is true) or the strings "true"/"false"; otherwise `def`.
  static bool GetBool(const std::string& key, bool def = false);
  // Sets one value for this run only (tests, command-line switches). Must be a string, number or bool.
  static void Set(const std::string& key, const nlohmann::json& value);

  // Keys whose name contains "secret", "key", "token" or "password", in any case.
  static bool IsSecret(const std::string& key);
  static std::vector<std::string> Keys();  // sorted
  // One "key = value" line per key, secret values shown only as set or empty.
  static std::string Describe();
};

}  // namespace eng

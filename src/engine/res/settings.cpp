/*
 * Holds all settings in one flat map, filled from a defaults file and then overlaid by a user
 * file. Values keep the JSON type they arrived with; the typed getters convert on each read and
 * fall back to the caller's default when the key is absent or the value does not fit. Loading
 * clears the map first, so it must come before any Set whose value should last.
 */
#include "engine/res/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/log.h"
#include "engine/res/paths.h"

namespace eng {
using nlohmann::json;

namespace {
std::map<std::string, json> gValues;

// Missing is kept apart from Bad so that LoadFrom can report absent defaults yet stay silent about
// an absent user file.
enum class Read { Ok, Missing, Bad };

// Only flat values belong here; anything else in a file is skipped with a line naming the key.
Read ReadFile(const std::string& file, std::map<std::string, json>& into) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Read::Missing;
  // The false argument turns parse exceptions off; a syntax error gives a discarded value, tested
  // next.
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    LogError("[settings] " + file + " is not a JSON object; ignored");
    return Read::Bad;
  }
  for (auto& [k, v] : doc.items()) {
    // Null is skipped as well, so a null in the user's file cannot remove a default.
    if (v.is_string() || v.is_number() || v.is_boolean()) into[k] = v;
    else LogError("[settings] " + file + ": \"" + k + "\" is not a string, number or bool; ignored");
  }
  return Read::Ok;
}

// The pointer refers into the map, so it must not be kept across a Clear or a load.
const json* Find(const std::string& key) {
  auto it = gValues.find(key);
  return it == gValues.end() ? nullptr : &it->second;
}
}  // namespace

bool Settings::Load() {
  return LoadFrom(Paths::AssetsDir() + "/settings.json", Paths::UserConfigDir() + "/settings.json");
}

bool Settings::LoadFrom(const std::string& defaultsFile, const std::string& overrideFile) {
  gValues.clear();
  bool ok = true;
  if (!defaultsFile.empty()) {
    Read r = ReadFile(defaultsFile, gValues);
    if (r == Read::Missing) LogError("[settings] no defaults at " + defaultsFile);
    // Only the defaults decide the result; a bad user file leaves it unchanged.
    ok = r == Read::Ok;
  }
  if (!overrideFile.empty()) {
    // All or nothing: a file that fails to parse changes no value.
    std::map<std::string, json> over;
    if (ReadFile(overrideFile, over) == Read::Ok) {
      // Defaults a=1, b=2 with a user file holding b=3 end as a=1, b=3.
      for (auto& [k, v] : over) gValues[k] = v;
      Log("[settings] " + std::to_string(over.size()) + " values from " + overrideFile);
    }
  }
  return ok;
}

void Settings::Clear() { gValues.clear(); }

bool Settings::Has(const std::string& key) { return Find(key) != nullptr; }

std::string Settings::GetString(const std::string& key, const std::string& def) {
  const json* v = Find(key);
  if (!v) return def;
  if (v->is_string()) return v->get<std::string>();
  // Gives 5 as "5" and true as "true". Strings return earlier because dump would wrap them in
  // quotes.
  return v->dump();
}

int Settings::GetInt(const std::string& key, int def) {
  const json* v = Find(key);
  if (!v) return def;
  if (v->is_number_integer()) {
    long long n = v->get<long long>();
    // 3000000000 exceeds INT32_MAX, so it yields the default instead of a truncated number.
    return (n < INT32_MIN || n > INT32_MAX) ? def : static_cast<int>(n);
  }
  if (v->is_number_float()) return def;
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    int n = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // The whole string must be consumed: "12" gives 12, while "12px", " 12" and "+12" give the
    // default.
    if (ec == std::errc() && end == s.data() + s.size() && !s.empty()) return n;
  }
  return def;
}

bool Settings::GetBool(const std::string& key, bool def) {
  const json* v = Find(key);
  if (!v) return def;
  if (v->is_boolean()) return v->get<bool>();
  // Compared as a double so that 0.5 counts as true; an int conversion would make it 0.
  if (v->is_number()) return v->get<double>() != 0;
  if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return def;
}

void Settings::Set(const std::string& key, const json& value) {
  if (!(value.is_string() || value.is_number() || value.is_boolean())) {
    LogError("[settings] \"" + key + "\" must be a string, number or bool");
    return;
  }
  gValues[key] = value;
}

bool Settings::IsSecret(const std::string& key) {
  std::string k = key;
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : {"secret", "key", "token", "password"})
    if (k.find(word) != std::string::npos) return true;
  return false;
}

std::vector<std::string> Settings::Keys() {
  std::vector<std::string> out;
  for (auto& [k, v] : gValues) out.push_back(k);
  return out;
}

std::string Settings::Describe() {
  std::ostringstream out;
  for (auto& [k, v] : gValues) {
    out << k << " = ";
    // Only an empty string shows as "(empty)"; a number or bool under such a key shows as "(set)",
    // even 0 or false.
    if (IsSecret(k)) out << ((v.is_string() && v.get_ref<const std::string&>().empty()) ? "(empty)" : "(set)");
    else out << v.dump();
    out << '\n';
  }
  return out.str();
}

}  // namespace eng

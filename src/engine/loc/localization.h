#pragma once
// Localised texts by term name for the three content languages (0 Korean, 1 English, 2 Japanese).
// Terms are data: every JSON file under Resources/Localization, each
//   {"terms": {"TermName": {"ko": "...", "en": "...", "ja": "..."}, ...}}
#include <array>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace eng {

class Localization {
public:
  static constexpr int kLanguageCount = 3;
  static const char* LanguageCode(int lan);  // "ko", "en", "ja"; "" out of range

  // Loads every file of Resources/Localization (sorted by name; a later file overrides a term of an
  // earlier one). Replaces what was loaded. False when no file could be read.
  bool Load();
  // Adds the terms of one document; `source` names it in log lines. False when its form is wrong.
  bool AddTerms(const nlohmann::json& doc, const std::string& source);
  void Clear();

  // 0 Korean, 1 English, 2 Japanese; anything else is logged and ignored.
  void SetLanguage(int lan);
  int Language() const { return _language; }

  // The current language's text. A term without that language falls back to English, then the
  // others; an unknown term gives the term name. Both are logged once per term.
  std::string Localize(const std::string& term);
  bool Has(const std::string& term) const;
  size_t TermCount() const { return _terms.size(); }

  static Localization& Current();

private:
  using Texts = std::array<std::string, kLanguageCount>;
  struct Entry {
    Texts text;
    std::array<bool, kLanguageCount> has{};
  };
  std::map<std::string, Entry, std::less<>> _terms;
  std::set<std::string, std::less<>> _reported;
  int _language = 1;
};

// The current language's text of `term` from Localization::Current().
std::string Localize(const std::string& term);

}  // namespace eng

/*
 * Keeps a table of terms with their texts and looks them up in the selected language. Load empties
 * the table, then feeds each JSON document to AddTerms, which skips malformed parts and keeps the
 * rest. Localize reads that table, falls back to another language or to the term name itself, and
 * uses a set of reported keys to log each gap once.
 */
#include "engine/loc/localization.h"

#include "engine/core/log.h"
#include "engine/res/resources.h"

namespace eng {

const char* Localization::LanguageCode(int lan) {
  static const char* codes[kLanguageCount] = {"ko", "en", "ja"};
  return (lan >= 0 && lan < kLanguageCount) ? codes[lan] : "";
}

bool Localization::Load() {
  Clear();
  int read = 0;
  for (const std::string& res : Resources::ListFolder("Localization", ".json")) {
    auto doc = Resources::LoadJson(res);  // logs a parse error itself
    if (doc && AddTerms(*doc, res)) ++read;
  }
  if (read == 0) LogError("[loc] no localisation terms found under Localization/");
  return read > 0;
}

bool Localization::AddTerms(const nlohmann::json& doc, const std::string& source) {
  auto terms = doc.is_object() ? doc.find("terms") : doc.end();
  if (!doc.is_object() || terms == doc.end() || !terms->is_object()) {
    LogError("[loc] " + source + ": expected {\"terms\": {...}}; skipped");
    return false;
  }
  for (auto& [name, texts] : terms->items()) {
    if (!texts.is_object()) {
      LogError("[loc] " + source + ": term \"" + name + "\" is not an object; skipped");
      continue;
    }
    Entry e;
    for (int lan = 0; lan < kLanguageCount; ++lan) {
      auto t = texts.find(LanguageCode(lan));
      if (t == texts.end()) continue;
      if (!t->is_string()) {
        LogError("[loc] " + source + ": term \"" + name + "\" has a " + LanguageCode(lan) + " text that is no string");
        continue;
      }
      e.text[lan] = t->get<std::string>();
      e.has[lan] = true;
    }
    // Replaces the whole entry rather than merging: if an earlier document gave ko and en and this
    // one gives only ja, the ko and en texts are gone.
    _terms[name] = std::move(e);
  }
  return true;
}

void Localization::Clear() {
  _terms.clear();
  // Forgotten along with the terms, so gaps that remain after a reload are logged again.
  _reported.clear();
}

void Localization::SetLanguage(int lan) {
  if (lan < 0 || lan >= kLanguageCount) {
    LogError("[loc] no language " + std::to_string(lan) + "; keeping " + LanguageCode(_language));
    return;
  }
  // In range from here on, which lets Localize index the arrays without a check.
  _language = lan;
}

std::string Localization::Localize(const std::string& term) {
  auto it = _terms.find(term);
  if (it == _terms.end()) {
    if (_reported.insert(term).second) LogError("[loc] unknown term \"" + term + "\"");
    return term;
  }
  const Entry& e = it->second;
  // The flag decides, not the text: an empty string in the data counts as present and is returned.
  if (e.has[_language]) return e.text[_language];
  // English first: it is the language most players can read when theirs is missing.
  for (int lan : {1, 0, 2}) {
    if (!e.has[lan]) continue;
    // The key holds the language too, so the same term is logged again after a switch to another
    // language it lacks.
    if (_reported.insert(term + "/" + LanguageCode(_language)).second)
      LogError("[loc] term \"" + term + "\" has no " + LanguageCode(_language) + " text; using " + LanguageCode(lan));
    return e.text[lan];
  }
  if (_reported.insert(term).second) LogError("[loc] term \"" + term + "\" has no text");
  return term;
}

bool Localization::Has(const std::string& term) const { return _terms.count(term) > 0; }

Localization& Localization::Current() {
  static Localization current;
  return current;
}

std::string Localize(const std::string& term) { return Localization::Current().Localize(term); }

}  // namespace eng

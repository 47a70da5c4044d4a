#include "app/localize_font.h"

#include <algorithm>

#include "data/game_data_manager.h"

void LocalizeFont::Deserialize(const nlohmann::json& d) {
  if (d.contains("fonts") && d["fonts"].is_array())
    for (auto& f : d["fonts"]) _fontNames.push_back(f.get<std::string>());
}

void LocalizeFont::Awake() {
  for (auto& n : _fontNames) fonts.push_back(eng::LoadFont(n));
  // The designers mark the texts that follow the language in the layout ("localizeFont": true);
  // collect them from the whole scene once it is built.
  eng::Node* root = node;
  while (root->Parent()) root = root->Parent();
  std::vector<eng::Text*> all;
  root->GetComponentsInChildren<eng::Text>(all, true);
  for (auto* t : all)
    if (t->followLanguage) texts.push_back(t);
}

void LocalizeFont::SetLocalize() {
  int lan = GameDataManager::userInfoCache.currentLan;
  if (lan < 0 || lan >= static_cast<int>(fonts.size())) return;
  for (auto* t : texts)
    if (t) t->font = fonts[static_cast<size_t>(lan)];
}

void LocalizeFont::AddText(eng::Text* text) {
  if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
}

void LocalizeFont::RemoveText(eng::Text* text) { std::erase(texts, text); }

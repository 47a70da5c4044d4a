#pragma once
// The fonts of the listed texts follow the content language.
#include <vector>

#include "app/singleton.h"
#include "engine/ui/ui.h"

class LocalizeFont : public Singleton<LocalizeFont> {
public:
  const char* TypeName() const override { return "LocalizeFont"; }
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void SetLocalize();
  void AddText(eng::Text* text);
  void RemoveText(eng::Text* text);

  std::vector<eng::Text*> texts;
  std::vector<std::shared_ptr<eng::Font>> fonts;  // by language index

private:
  std::vector<std::string> _fontNames;
};

#pragma once
// The two start-up entry points: the splash scene and the main scene "MainGame".
#include "app/singleton.h"
#include "data/content_tables.h"
#include "engine/ui/ui.h"

class CoinManager;

class Splash : public eng::Component {
public:
  const char* TypeName() const override { return "Splash"; }
  // {"logos": ["<Korean logo>", "<English logo>", "<Japanese logo>"]}
  void Deserialize(const nlohmann::json& d) override;
  void Start() override;
  void ChangeScene();
  eng::Text* language = nullptr;
  eng::Image* logo = nullptr;  // the game's logo in the content language, above the language's name

private:
  std::vector<std::string> _logoNames;
};

class Main : public Singleton<Main> {
public:
  const char* TypeName() const override { return "Main"; }
  void Awake() override;
  void Start() override;
  void ShowRanking();
  // The once-a-run notice that progress cannot be saved (a store that cannot be written).
  void ShowSaveNotice();
  void OnGameShown(bool isGameShown);
  void Reset();

  CommonSetting* commonSetting = nullptr;
  CoinManager* coinManager = nullptr;
  bool startUpDone = false;
};

// Loads a scene by name: every non-surviving root goes and the scene's layout is built.
void LoadScene(const std::string& name);

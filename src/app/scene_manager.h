#pragma once
// The five screens are panels of the one main scene; exactly one is shown.
#include <string>

#include "app/managed_object.h"
#include "app/singleton.h"
#include "data/content_tables.h"
#include "engine/core/live_ref.h"

enum class SCENE_KIND : int { SPLASH = 0, STAGE = 1, LEVEL = 2, INGAME = 3, WORLDMAP = 4 };
const char* SceneKindName(SCENE_KIND k);

class SceneBase : public CanvasRootObject {
public:
  // Hides the panel at once.
  void PreInit() override;
  void Init() override;
  // Fade in over 0.1 s, then wait 0.2 s.
  virtual eng::Routine ShowWill();
  // Fade out over 0.1 s, wait 0.2 s, then one more frame.
  virtual eng::Routine DimissWill();
  // The screen's own back action.
  virtual void OnPressedBackKey() = 0;
};

class SceneDictionary : public SerializableDictionary<SCENE_KIND, SceneBase*> {};

class SceneManager : public Singleton<SceneManager> {
public:
  const char* TypeName() const override { return "SceneManager"; }
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;

  SceneDictionary sceneDic;
  SCENE_KIND startScene = SCENE_KIND::SPLASH;
  SCENE_KIND currentScene = SCENE_KIND::SPLASH;

  SceneBase* CurrentSceneObj() const;
  SCENE_KIND CurrentSceneKind() const { return currentScene; }

  void InitSceneManager();
  void ChangeScene(SCENE_KIND scene);
  bool IsInitialized() const { return _initialized; }

private:
  std::vector<std::pair<int, std::string>> _panelNames;  // from the layout: kind -> panel node name
  bool _initialized = false;
};

// The title screen: the logo for the current language, then the stage menu after 3 s.
class Title : public SceneBase {
public:
  static inline eng::LiveRef<Title> Instance;
  const char* TypeName() const override { return "Title"; }
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void PreInit() override;
  void Init() override;
  void Release() override;
  void OnPressedBackKey() override;

  void StartInvoke(float time);
  void StopInvoke();
  void ChangeScene();

  eng::Image* textImg = nullptr;
  std::vector<std::shared_ptr<eng::Sprite>> textSprits;

private:
  std::vector<std::string> _spriteNames;
};

/*
 * Switches between panels of one scene by showing and hiding them, without loading anything.
 * Deserialize keeps pairs of kind and node name, Awake resolves them to panels, InitSceneManager
 * prepares them all and shows the start panel, and ChangeScene swaps the current one for another.
 * InitSceneManager must come after Awake, because it walks the dictionary that Awake fills. The
 * title panel moves on by itself: its Init starts a timer that asks the manager for the stage
 * panel.
 */
#include "app/scene_manager.h"

#include "app/application.h"
#include "app/localize_font.h"
#include "app/sound_manager.h"
#include "data/game_data_manager.h"
#include "economy/coin_manager.h"
#include "engine/core/log.h"

const char* SceneKindName(SCENE_KIND k) {
  switch (k) {
    case SCENE_KIND::SPLASH: return "SPLASH";
    case SCENE_KIND::STAGE: return "STAGE";
    case SCENE_KIND::LEVEL: return "LEVEL";
    case SCENE_KIND::INGAME: return "INGAME";
    case SCENE_KIND::WORLDMAP: return "WORLDMAP";
  }
  return "UNKNOWN";
}

// ---- SceneBase ---------------------------------------------------------------

void SceneBase::PreInit() {
  QelObject::PreInit();
  SetActiveCanvasGroup(false, 0);
}

void SceneBase::Init() { QelObject::Init(); }

eng::Routine SceneBase::ShowWill() {
  SetActiveCanvasGroup(true, 0.1f);
  // The fade runs as a tween of its own, so this wait repeats its 0.1 s; change one and the other
  // must follow.
  co_await eng::WaitSeconds(0.1f);
  co_await eng::WaitSeconds(0.2f);
}

eng::Routine SceneBase::DimissWill() {
  SetActiveCanvasGroup(false, 0.1f);
  co_await eng::WaitSeconds(0.1f);
  co_await eng::WaitSeconds(0.2f);
  co_await eng::NextFrame();
}

// ---- SceneManager -------------------------------------------------------------

void SceneManager::Deserialize(const nlohmann::json& d) {
  startScene = static_cast<SCENE_KIND>(d.value("startScene", 0));
  if (d.contains("sceneDic") && d["sceneDic"].is_object()) {
    const auto& sd = d["sceneDic"];
    // Keys and values are parallel arrays. When their sizes differ no pair is taken, since a kind
    // could end up with the wrong panel name.
    if (sd.contains("m_keys") && sd.contains("m_values") && sd["m_keys"].size() == sd["m_values"].size())
      for (size_t i = 0; i < sd["m_keys"].size(); ++i)
        _panelNames.emplace_back(sd["m_keys"][i].get<int>(), sd["m_values"][i].get<std::string>());
  }
}

void SceneManager::Awake() {
  // The panels are named in the layout; find them in this scene.
  eng::Node* root = node;
  while (root->Parent()) root = root->Parent();
  for (auto& [kind, name] : _panelNames) {
    eng::Node* n = root->FindDeep(name);
    SceneBase* panel = n ? n->GetComponent<SceneBase>() : nullptr;
    // A missing panel is logged and left out of the dictionary, so the other screens still work
    // and a lookup of this kind gives null.
    if (!panel) {
      eng::LogError("SceneManager: no screen panel named " + name);
      continue;
    }
    sceneDic.m_keys.push_back(static_cast<SCENE_KIND>(kind));
    sceneDic.m_values.push_back(panel);
  }
  // The key and value lists were filled by hand above, so the dictionary's deserialisation hook
  // has to be called here.
  sceneDic.OnAfterDeserialize();
}

SceneBase* SceneManager::CurrentSceneObj() const {
  auto* p = sceneDic.Find(currentScene);
  return p ? *p : nullptr;
}

void SceneManager::InitSceneManager() {
  // PreInit hides a panel, so it runs for all of them before the start panel is shown; the other
  // way round would hide that one again.
  for (auto& [kind, panel] : sceneDic) panel->PreInit();
  if (auto* start = sceneDic.Find(startScene)) {
    (*start)->SetActiveCanvasGroup(true, 0);
    (*start)->Init();
  }
  currentScene = startScene;
  _initialized = true;
}

void SceneManager::ChangeScene(SCENE_KIND scene) {
  // The old panel is released before the new one is initialised. What Title's Release brings back,
  // the music and the coin bar, is therefore in place before the next panel's Init makes its own
  // changes.
  if (SceneBase* cur = CurrentSceneObj()) {
    cur->Release();
    cur->SetActiveCanvasGroup(false, 0);
  }
  // Set even when the new kind has no panel: the old one is hidden by now, and CurrentSceneObj
  // gives null until a later change succeeds.
  currentScene = scene;
  if (SceneBase* next = CurrentSceneObj()) {
    next->Init();
    next->SetActiveCanvasGroup(true, 0);
  } else {
    eng::LogError(std::string("SceneManager: no panel for ") + SceneKindName(scene));
  }
  LocalizeFont::Instance()->SetLocalize();
}

// ---- Title ---------------------------------------------------------------------

void Title::Deserialize(const nlohmann::json& d) {
  if (d.contains("textSprits") && d["textSprits"].is_array())
    for (auto& s : d["textSprits"]) _spriteNames.push_back(s.get<std::string>());
}

void Title::Awake() {
  SceneBase::Awake();
  if (eng::Node* n = node->FindDeep("textImg")) textImg = n->GetComponent<eng::Image>();
  for (auto& name : _spriteNames) textSprits.push_back(eng::LoadSprite(name));
}

void Title::PreInit() {
  SceneBase::PreInit();
  Instance = this;
}

void Title::Init() {
  SceneBase::Init();
  if (CoinManager::Instance) CoinManager::Instance->OffCoinBar(0);
  SoundManager::Instance()->StopBGM();
  int lan = GameDataManager::userInfoCache.currentLan;
  // The language number indexes the sprites in the order of the layout's list. With three sprites,
  // 2 picks the last, while 3 or a negative number leaves the image as it was.
  if (textImg && lan >= 0 && lan < static_cast<int>(textSprits.size())) textImg->sprite = textSprits[lan];
  StartInvoke(3);
}

void Title::Release() {
  SceneBase::Release();
  SoundManager::Instance()->PlayBGM();
  if (CoinManager::Instance) CoinManager::Instance->OnCoinBar(0);
}

void Title::OnPressedBackKey() { Application::Quit(); }

void Title::StartInvoke(float time) {
  // The delayed call is tied to this component, which is what StopInvoke passes to cancel it.
  eng::Invoke(this, "ChangeScene", time, [this] { ChangeScene(); });
}

void Title::StopInvoke() { eng::CancelInvoke(this); }

void Title::ChangeScene() { SceneManager::Instance()->ChangeScene(SCENE_KIND::STAGE); }

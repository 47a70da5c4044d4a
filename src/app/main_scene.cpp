#include "app/main_scene.h"

#include "app/application.h"
#include "app/back_key_manager.h"
#include "app/localize_font.h"
#include "app/scene_manager.h"
#include "app/sound_manager.h"
#include "app/ui_util.h"
#include "crosspromo/new_cross_promotion_manager.h"
#include "data/cloud_service_manager.h"
#include "data/game_data_manager.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/ui/layout.h"
#include "popups/popup_manager.h"
#include "services/ad_manager.h"
#include "services/game_service_manager.h"
#include "services/notification_manager.h"

void LoadScene(const std::string& name) {
  // Structure changes wait for the start of the next frame.
  eng::Engine::Get().Post([name] {
    auto& w = eng::Engine::Get().world;
    w.UnloadScene();
    eng::Engine::Get().pointer.Reset();
    auto root = eng::LoadLayout("UI/" + name);
    eng::Node* r = w.AddRoot(std::move(root));
    if (auto* c = r->GetComponent<eng::Canvas>()) c->SetScreen(eng::Screen::SizePx());
    for (auto* c : w.FindObjectsOfType<eng::Canvas>(true)) c->SetScreen(eng::Screen::SizePx());
    eng::Log("[QZ] scene loaded: " + name);
  });
}

// ---- Splash ---------------------------------------------------------------------

void Splash::Deserialize(const nlohmann::json& d) {
  if (d.contains("logos") && d["logos"].is_array())
    for (auto& s : d["logos"])
      if (s.is_string()) _logoNames.push_back(s.get<std::string>());
}

void Splash::Start() {
  // Awake runs while the layout is still being built; by the first frame the whole tree is there.
  eng::Node* root = node;
  while (root->Parent()) root = root->Parent();
  if (eng::Node* t = root->FindDeep("language")) language = t->GetComponent<eng::Text>();
  if (eng::Node* l = root->FindDeep("logo")) logo = l->GetComponent<eng::Image>();
  GameDataManager::Instance().PreInit();
  SoundManager::Instance()->InitSoundManager(false);
  if (language) {
    switch (GameDataManager::userInfoCache.currentLan) {
      case 0: language->text = "한국어"; break;
      case 1: language->text = "영어"; break;
      case 2: language->text = "일본어"; break;
      default: break;
    }
  }
  int lan = GameDataManager::userInfoCache.currentLan;
  if (logo && lan >= 0 && lan < static_cast<int>(_logoNames.size()))
    logo->sprite = eng::LoadSprite(_logoNames[static_cast<size_t>(lan)]);
  if (eng::Node* intro = root->FindDeep("intro"))
    if (auto* anim = intro->GetComponent<eng::Animator>()) anim->Play("Show", 0, 0);
  eng::Invoke(this, "ChangeScene", 2, [this] { ChangeScene(); });
}

void Splash::ChangeScene() { LoadScene("MainGame"); }

// ---- Main -----------------------------------------------------------------------

void Main::Awake() {
  eng::Node* root = node;
  while (root->Parent()) root = root->Parent();
  if (eng::Node* c = root->FindDeep("coinManager")) coinManager = c->GetComponent<CoinManager>();
}

void Main::Start() {
  commonSetting = SdbManager::GetSdbOrNull<CommonSetting>();
  // Weighted picks draw from the engine's generator, so a run's seed fixes them like every other draw.
  ValuePercent::SetGenerator([](float lo, float hi) { return eng::RandomRange(lo, hi); });
  Application::RequestPermission("android.permission.WRITE_EXTERNAL_STORAGE");
  Application::cameraOrthographicSize = DeviceUtil::GetOrthgraphicSize({1080, 1920});
  eng::Screen::SetTargetFrameRate(60);
  eng::Screen::SetMultiTouchEnabled(false);
  // The record first: the level tables and the texts follow its content language.
  GameDataManager::Instance().PreInit();
  ProtectedPromplems::Instance().PreInit();
  // The level tables follow the record's content language from now on.
  ProtectedPromplems::Instance().SetLanguageSource([] { return GameDataManager::userInfoCache.currentLan; });
  // So do the localised texts.
  eng::Localization::Current().SetLanguage(GameDataManager::userInfoCache.currentLan);
  // Unlock everything in test builds; saved with the next save.
  if (commonSetting && commonSetting->isTestMode) {
    auto& user = GameDataManager::userInfoCache;
    auto& stages = ProtectedPromplems::Instance().allStageData;
    for (int lan = 0; lan < 3; ++lan) {
      int count =
          lan < static_cast<int>(stages.size()) ? static_cast<int>(stages[static_cast<size_t>(lan)].Count()) : 0;
      if (user.maxSL.size() > static_cast<size_t>(lan)) user.maxSL[static_cast<size_t>(lan)] = StageLevel(count + 1, 0);
      if (user.clearStage.size() > static_cast<size_t>(lan)) {
        auto& list = user.clearStage[static_cast<size_t>(lan)].list;
        list.clear();
        for (int i = 0; i < count; ++i) list.push_back(true);
      }
    }
  }
  SoundManager::Instance()->InitSoundManager(true);
  GameServiceManager::Instance()->InitGameServiceManager();
  CloudServiceManager::Instance().InitCloudServiceManager();
  BackKeyManager::Instance()->InitBackKeyManager();
  AdManager::Instance()->InitAdManager();
  NotificationManager::Instance()->InitNotificationManager();
  // The screens and popups last: their PreInit reads the record, the sound and the managers above.
  if (coinManager) coinManager->PreInit();
  SceneManager::Instance()->InitSceneManager();
  PopupManager::Instance()->PreInit();
  eng::Log("[DB] MAIN START DONE");
  startUpDone = true;
  // Told once, at the start: a player who cannot save should not find out by losing a day's play.
  if (!GameDataManager::Instance().CanSave()) ShowSaveNotice();
  // The promotion catalogue downloads in the background.
  auto* promo = NewCrossPromotionManager::Instance();
  eng::StartRoutine(promo, promo->InitNewCrossPromotionManager(false, false, false));
}

void Main::ShowSaveNotice() {
  eng::Node* root = node;
  while (root->Parent()) root = root->Parent();
  eng::Node* toast = root->FindDeep("saveNoticeToast");
  eng::Node* text = root->FindDeep("saveNoticeText");
  if (auto* t = text ? text->GetComponent<eng::Text>() : nullptr) {
    t->text = eng::Localize("saveUnavailableToast");
    if (LocalizeFont* lf = LocalizeFont::Existing()) {
      lf->AddText(t);
      lf->SetLocalize();
    }
  }
  if (toast)
    if (auto* a = toast->GetComponent<eng::Animator>()) a->Play("Show", 0, 0);
  eng::LogError("[DB] progress cannot be saved this run: the player is told so");
}

void Main::ShowRanking() { GameServiceManager::Instance()->ShowHighScoreRanking(); }

void Main::OnGameShown(bool isGameShown) { eng::Time().timeScale = isGameShown ? 1.0f : 0.0f; }

void Main::Reset() {
  if (!commonSetting) return;
  commonSetting->isAllDataRemove = !commonSetting->isAllDataRemove;
  if (commonSetting->isAllDataRemove) Application::Quit();
}

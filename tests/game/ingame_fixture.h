#pragma once
// The shipped in-game screen on a running engine (null back-ends), with levels of our own choosing in place of
// the decrypted content, and a finger that traces words on the wheel through the real pointer routing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/scene_manager.h"
#include "app/sound_manager.h"
#include "app/ui_util.h"
#include "data/protect_problem.h"
#include "economy/coin_manager.h"
#include "engine/anim/animator.h"
#include "engine/backend/null/null_audio.h"
#include "engine/res/resources.h"
#include "engine/ui/line_renderer.h"
#include "engine/ui/layout.h"
#include "game/answer_cell.h"
#include "game/current_text.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "game/word_block.h"
#include "menus/screens.h"
#include "popups/bonus_word_popup.h"
#include "popups/popup_manager.h"

inline Stage MakeStage(std::string map, std::vector<std::string> answers, std::vector<std::string> bonus = {}) {
  Stage s;
  s.map = std::move(map);
  s.answers.list = std::move(answers);
  s.bonus.list = std::move(bonus);
  return s;
}

class InGameFixture : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    RegisterAppComponents();
    eng::RegisterEngineAnimComponents();
    SoundManager::Instance()->InitSoundManager(false);
    audio = dynamic_cast<eng::NullAudio*>(&engine->audio());
    auto& user = GameDataManager::userInfoCache;
    user.currentLan = 1;
    user.isPlayedTutorial = user.isPlayedTutorial2 = user.isHintFirst = true;
    savedContent = ProtectedPromplems::Instance().allStageData;
    ProtectedPromplems::Instance().allStageData.resize(3);
    ProtectedPromplems::Instance().SetLanguage(1);
  }
  void TearDown() override {
    engine.reset();
    root = screenNode = nullptr;
    canvas = nullptr;
    levelMenu = nullptr;
    inGame = nullptr;
    area = nullptr;
    ProtectedPromplems::Instance().allStageData = savedContent;
    AppFixture::TearDown();
  }

  // The English levels of stage 1 are `levels`; more stages may follow with SetStage.
  void SetStage(int stage, std::vector<Stage> levels) {
    auto& all = ProtectedPromplems::Instance().allStageData;
    for (size_t i = 0; i < levels.size(); ++i) levels[i].level = static_cast<int>(i);
    all[1][stage].list = std::move(levels);
  }

  // Builds the screen and prepares it (what start-up does), with the screen size already set.
  void BuildScreen(eng::Vec2 screen = {1080, 1920}) {
    eng::Screen::SetSizePx(screen);
    root = engine->world.CreateRoot("MainGame");
    canvas = root->AddComponent<eng::Canvas>();
    canvas->SetScreen(screen);
    levelMenu = root->CreateChild("LevelMenu")->AddComponent<LevelMenu>();
    LevelMenu::Instance = levelMenu;
    auto data = eng::Resources::LoadJson("UI/Screens/InGame");
    ASSERT_TRUE(data.has_value());
    screenNode = eng::BuildUnder(*data, root);
    inGame = screenNode->GetComponent<InGameManager>();
    ASSERT_NE(inGame, nullptr);
    inGame->PreInit();
    area = inGame->solvingArea;
    ASSERT_NE(area, nullptr);
  }

  // Starts a visit of a level, as showing the screen does.
  void Visit(int stage, int level) {
    if (!root) BuildScreen();
    levelMenu->stage = stage;
    area->currSL = StageLevel(stage, level);
    inGame->Init();
    Frame(45);  // the letters have come in
  }

  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) engine->Frame(1.0f / 60.0f);
  }

  const std::vector<WordBlock*>& Tiles() const { return area->blockPool->PopList(); }
  const std::vector<AnswerCellParent*>& Rows() const { return area->cellParentPool->PopList(); }

  eng::Vec2 TilePx(const WordBlock* t) const { return canvas->CanvasToScreen(t->BGPos()); }
  eng::Vec2 CanvasPx(eng::Vec2 canvasPos) const { return canvas->CanvasToScreen(canvasPos); }

  // The tiles that spell `word`, each used once.
  std::vector<WordBlock*> TilesFor(const std::string& word) {
    std::vector<WordBlock*> free = Tiles(), out;
    for (const std::string& l : SolvingArea::Letters(SolvingArea::ToUpper(word))) {
      auto it = std::find_if(free.begin(), free.end(), [&](WordBlock* t) { return t && t->myText == l; });
      EXPECT_NE(it, free.end()) << "no tile for " << l;
      if (it == free.end()) return out;
      out.push_back(*it);
      *it = nullptr;
    }
    return out;
  }

  void Press(const WordBlock* t) {
    engine->pointer.Down(TilePx(t));
    Frame();
  }
  void MoveTo(const WordBlock* t) {
    engine->pointer.Move(TilePx(t));
    Frame();
  }
  void Lift() {
    engine->pointer.Up(engine->pointer.Position());
    Frame();
  }
  // Presses on the first tile, moves straight onto each following one, lifts.
  void Trace(const std::string& word) {
    auto path = TilesFor(word);
    ASSERT_FALSE(path.empty());
    Press(path[0]);
    for (size_t i = 1; i < path.size(); ++i) MoveTo(path[i]);
    Lift();
  }

  int EffectCount(const std::string& name) const {
    int n = 0;
    for (auto& e : audio->Effects()) n += e.path.find("/" + name + ".") != std::string::npos;
    return n;
  }
  std::string DisplayState() const { return area->currentText->myAnim->CurrentState(); }
  bool ToastPlayed() const { return area->toastPopup->CurrentState() == "ToastPopup"; }
  int Coins() const { return GameDataManager::userInfoCache.coin[1]; }
  UserInfo& User() { return GameDataManager::userInfoCache; }

  eng::NullAudio* audio = nullptr;
  eng::Node* root = nullptr;
  eng::Canvas* canvas = nullptr;
  eng::Node* screenNode = nullptr;
  LevelMenu* levelMenu = nullptr;
  InGameManager* inGame = nullptr;
  SolvingArea* area = nullptr;
  std::vector<StageDic> savedContent;
};

// The bonus words popup, the word dictionary and the settings in the real game, headless: the bonus word index
// and its "new for this level" rule, the list's layout and overflow, the dictionary's order and its meanings, the
// language change, the sound switches, keyboard play and reduced motion; the encyclopedia against a loopback server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "app/manager_resets.h"
#include "app/play_prefs.h"
#include "app/scene_manager.h"
#include "app/sound_manager.h"
#include "data/game_data_manager.h"
#include "economy/coin_manager.h"
#include "engine/backend/null/null_audio.h"
#include "engine/core/device.h"
#include "engine/core/engine.h"
#include "engine/loc/localization.h"
#include "engine/prefs/preferences.h"
#include "engine/res/settings.h"
#include "engine/tween/motion.h"
#include "engine/tween/tween.h"
#include "engine/ui/scroll.h"
#include "engine/ui/ui.h"
#include "game/answer_cell.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "menus/level_menu.h"
#include "popups/bonus_word_popup.h"
#include "popups/dictionary_popup.h"
#include "popups/popup_manager.h"
#include "popups/setting_popup.h"
#include "popups/word_meaning.h"

namespace {
using Words = std::vector<std::string>;

class WordsPopups : public ::testing::Test {
protected:
  void SetUp() override { Start(true); }
  void TearDown() override {
    host.reset();
    std::filesystem::remove_all(dir);
  }
  // Boots the game on the test's data folder (kept between restarts) and waits for the stage menu.
  void Start(bool fresh) {
    host.reset();
    if (fresh) {
      dir = std::filesystem::temp_directory_path() /
            ("kes-words-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
    }
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = "en";
    host = std::make_unique<GameHost>(o);
    ASSERT_TRUE(host->Boot());
    Cmd("advance 6");
    ClearStack();
    // Today's hint gift and gift box count as taken, so the stage menu offers no popup of its own.
    for (auto& d : GameDataManager::userInfoCache.lastGetVipReward) d = eng::Device::Now();
    GameDataManager::userInfoCache.lastGetRewardTime = eng::Device::Now();
  }
  void ClearStack() {
    for (int i = 0; i < 5 && !Pm()->IsStackEmpty(); ++i) {
      Pm()->PopHidePopup(true);
      Cmd("advance 0.5");
    }
    ASSERT_TRUE(Pm()->IsStackEmpty());
  }
  std::string Cmd(const std::string& line) {
    std::ostringstream out;
    int before = host->errors;
    host->RunCommand(line, out);
    EXPECT_EQ(host->errors, before) << line;
    return out.str();
  }
  nlohmann::json Dump() { return nlohmann::json::parse(Cmd("dump")); }
  PopupManager* Pm() { return PopupManager::Existing(); }
  UserInfo& User() { return GameDataManager::userInfoCache; }
  BonusWordPopup* Bonus() { return BonusWordPopup::Instance; }
  nlohmann::json Stored() { return nlohmann::json::parse(eng::Preferences::Current()->GetString("UserInfo", "{}")); }
  // Opens the second English level (wheel HETY: answers THE, YET, THEY; bonus words HEY, THY).
  void OpenSecondLevel() {
    LevelMenu::Instance->stage = 1;
    SolvingArea::Instance()->SetStageAndLevel(StageLevel(1, 1));
    SceneManager::Instance()->ChangeScene(SCENE_KIND::INGAME);
    Cmd("advance 2");
    ClearStack();
  }
  std::filesystem::path dir;
  std::unique_ptr<GameHost> host;
  static inline int counter = 0;
};

// ---- bonus words -------------------------------------------------------------------------------------------------

TEST_F(WordsPopups, BonusIndexKeepsOneEntryPerLevelAndWord) {
  User().gettedBonusWords[1].list = {{StageLevel(1, 0), "NET"}, {StageLevel(1, 0), "NET"}, {StageLevel(1, 1), "NET"}};
  Bonus()->UpdateDic();
  ASSERT_EQ(Bonus()->bonusObjDic.size(), 3u);
  EXPECT_EQ(Bonus()->bonusObjDic[1][1][0].bonusWords, Words{"NET"});
  EXPECT_EQ(Bonus()->bonusObjDic[1][1][1].bonusWords, Words{"NET"});
  EXPECT_TRUE(Bonus()->bonusObjDic[0].empty());

  // Found again in the same level: refused, nothing added, nothing saved.
  std::string saved = eng::Preferences::Current()->GetString("UserInfo");
  EXPECT_FALSE(Bonus()->AddBonusWord(StageLevel(1, 0), "NET"));
  EXPECT_EQ(User().gettedBonusWords[1].list.size(), 3u);
  EXPECT_EQ(eng::Preferences::Current()->GetString("UserInfo"), saved);
  // Another level of the same stage, and another stage: new, recorded and saved.
  EXPECT_TRUE(Bonus()->AddBonusWord(StageLevel(1, 2), "NET"));
  EXPECT_TRUE(Bonus()->AddBonusWord(StageLevel(2, 0), "NET"));
  EXPECT_EQ(User().bonusDictionary[1].list, (Words{"NET", "NET"}));
  EXPECT_EQ(Stored()["gettedBonusWords"][1]["list"].size(), 5u);
  // Emptying the popup's list does not make a word new again.
  User().bonusDictionary[1].list.clear();
  EXPECT_FALSE(Bonus()->AddBonusWord(StageLevel(1, 2), "NET"));
}

TEST_F(WordsPopups, BonusLabelsWrapAtTheContentWidth) {
  struct Case {
    std::vector<float> widths;
    std::vector<eng::Vec2> positions;
    float height;
  };
  const Case cases[] = {
      {{}, {}, 120},
      {{900}, {{0, -100}}, 170},  // wider than the content: a line of its own, even first
      {{200, 200, 200}, {{0, -20}, {250, -20}, {500, -20}}, 120},
      {{300, 300, 300}, {{0, -20}, {350, -20}, {0, -100}}, 170},
      {{300, 300, 300, 300, 300}, {{0, -20}, {350, -20}, {0, -100}, {350, -100}, {0, -180}}, 220},
  };
  for (const Case& c : cases) {
    auto p = BonusWordPopup::LayOut(c.widths, 720);
    EXPECT_EQ(p.positions.size(), c.positions.size());
    for (size_t i = 0; i < p.positions.size() && i < c.positions.size(); ++i) {
      EXPECT_FLOAT_EQ(p.positions[i].x, c.positions[i].x) << i;
      EXPECT_FLOAT_EQ(p.positions[i].y, c.positions[i].y) << i;
    }
    EXPECT_FLOAT_EQ(p.contentHeight, c.height);
  }
}

TEST_F(WordsPopups, PopupListsNewestFirstAndStartsOnTheWordPage) {
  OpenSecondLevel();
  Cmd("trace HEY");
  Cmd("advance 1");
  Cmd("trace THY");
  Cmd("advance 1");
  Cmd("tap-node bonusBtn");
  Cmd("advance 1");
  auto d = Dump();
  EXPECT_EQ(d["bonus"], (nlohmann::json{"THY", "HEY"}));
  ASSERT_EQ(Bonus()->Labels().size(), 2u);
  EXPECT_FLOAT_EQ(Bonus()->Labels()[0]->node->rect.anchoredPosition.x, 0);
  EXPECT_GT(Bonus()->Labels()[1]->node->rect.anchoredPosition.x, Bonus()->Labels()[0]->node->rect.sizeDelta.x);
  Cmd("tap-node OnPressedGuideButton");
  EXPECT_TRUE(Bonus()->IsGuideOn());
  EXPECT_FLOAT_EQ(Bonus()->groups[0]->alpha, 0);
  EXPECT_FLOAT_EQ(Bonus()->guideBtnImg->node->rect.sizeDelta.x, 60);
  Cmd("tap-node OnPressedCloseButton");
  Cmd("advance 1");
  Cmd("tap-node bonusBtn");
  Cmd("advance 1");
  EXPECT_FALSE(Bonus()->IsGuideOn());
  EXPECT_FLOAT_EQ(Bonus()->groups[0]->alpha, 1);
  // A label's press keeps its word in the dictionary.
  Cmd("tap-node " + Bonus()->Labels()[1]->node->name);
  EXPECT_EQ(User().dictionaries[1].list, Words{"HEY"});
  EXPECT_TRUE(Dump()["bonus"].is_array());
}

TEST_F(WordsPopups, OverflowEmptiesTheListAfterTenLaidOut) {
  auto fill = [&](int n) {
    User().bonusDictionary[1].list.clear();
    for (int i = 0; i < n; ++i) User().bonusDictionary[1].list.push_back("W" + std::to_string(i));
  };
  fill(9);
  Bonus()->UpdateScroll();
  Bonus()->CheckOverBonusDictionary();
  EXPECT_EQ(User().bonusDictionary[1].list.size(), 9u);
  fill(10);
  Bonus()->UpdateScroll();
  Bonus()->CheckOverBonusDictionary();
  EXPECT_TRUE(User().bonusDictionary[1].list.empty());
  EXPECT_TRUE(Stored()["bonusDictionary"][1]["list"].empty());
  EXPECT_TRUE(Bonus()->ShownWords().empty());
  // Twelve found after the list was emptied, the popup never opened: this clear keeps them, the next empties.
  fill(12);
  Bonus()->CheckOverBonusDictionary();
  EXPECT_EQ(Bonus()->ShownWords().size(), 12u);
  EXPECT_EQ(Bonus()->Labels().size(), 12u);
  Bonus()->CheckOverBonusDictionary();
  EXPECT_TRUE(User().bonusDictionary[1].list.empty());
}

// ---- dictionary --------------------------------------------------------------------------------------------------

TEST_F(WordsPopups, DictionaryNewestFirstWithoutDuplicates) {
  DictionaryPopup* dic = DictionaryPopup::Instance;
  for (const char* w : {"A", "B", "C"}) dic->AddDictionaryTxt(w);
  std::string saved = eng::Preferences::Current()->GetString("UserInfo");
  dic->AddDictionaryTxt("A");
  EXPECT_EQ(User().dictionaries[1].list, (Words{"C", "B", "A"}));
  EXPECT_EQ(eng::Preferences::Current()->GetString("UserInfo"), saved);
  EXPECT_TRUE(User().dictionaries[0].list.empty());
  EXPECT_TRUE(User().dictionaries[2].list.empty());
}

TEST_F(WordsPopups, SolvedRowsGoIntoTheDictionaryAndOpenWithTheirMeaning) {
  OpenSecondLevel();
  Cmd("trace YET");
  Cmd("advance 1");
  ClearStack();
  // Rows are pressed by their answer cells; an unsolved one adds nothing.
  std::vector<AnswerCellParent*> rows;
  SolvingArea* area = SolvingArea::Instance();
  for (AnswerCellParent* r : area->cellParentPool->PopList()) rows.push_back(r);
  for (AnswerCellParent* r : rows) r->OnPressedText();
  EXPECT_EQ(User().dictionaries[1].list, Words{"YET"});
  SceneManager::Instance()->ChangeScene(SCENE_KIND::STAGE);
  Cmd("advance 1");
  Cmd("tap-node OnPressedBonusPopup");
  Cmd("advance 1");
  auto d = Dump()["dictionary"];
  EXPECT_EQ(d["words"], nlohmann::json{"YET"});
  EXPECT_TRUE(d["meaning"].is_null());
  Cmd("tap-node YET");
  d = Dump()["dictionary"];
  ASSERT_TRUE(d["meaning"].is_string());
  EXPECT_NE(d["meaning"].get<std::string>().find("present time"), std::string::npos) << d;
  // The back key closes the meaning before the popup.
  Cmd("back");
  EXPECT_TRUE(Dump()["dictionary"]["meaning"].is_null());
  EXPECT_TRUE(Pm()->StackContains(PopupType::DICTIONARY));
}

TEST_F(WordsPopups, DictionaryScrollBarAndEmptyMessage) {
  Cmd("tap-node OnPressedBonusPopup");
  Cmd("advance 1");
  // The meanings of the language are read when the dictionary first shows.
  EXPECT_TRUE(WordMeanings::Instance().IsLoaded(1));
  EXPECT_FALSE(WordMeanings::Instance().IsLoaded(2));
  DictionaryScrollView* view = DictionaryScrollView::Instance;
  ASSERT_TRUE(view && view->handle && view->text);
  EXPECT_TRUE(view->text->ActiveSelf());
  EXPECT_FLOAT_EQ(view->handle->rect.localScale.y, 0);
  Cmd("tap-node OnPressedCloseButton");
  Cmd("advance 1");
  for (int i = 0; i < 40; ++i) DictionaryPopup::Instance->AddDictionaryTxt("WORD" + std::to_string(i));
  Cmd("tap-node OnPressedBonusPopup");
  Cmd("advance 1");
  EXPECT_FALSE(view->text->ActiveSelf());
  float h = view->contentTrs->RectSize().y;
  ASSERT_GT(h, 550);
  EXPECT_NEAR(view->handle->rect.localScale.y, 550 / h, 1e-4);
  EXPECT_FLOAT_EQ(view->handle->rect.anchoredPosition.y, 0);
  // Scrolled to the end, the handle sits at the end of its track.
  view->grid->ScrollTo({0, h - 550});
  Cmd("advance 0.1");
  EXPECT_NEAR(view->handle->rect.anchoredPosition.y, -520 * (1 - 550 / h), 0.5);
  // The newest word is first, reachable by its name.
  EXPECT_EQ(Dump()["dictionary"]["words"][0], "WORD39");
  view->grid->ScrollTo({0, 0});
  Cmd("advance 0.1");
  Cmd("tap-node WORD39");
  auto meaning = Dump()["dictionary"]["meaning"];
  ASSERT_TRUE(meaning.is_string());
  EXPECT_EQ(meaning.get<std::string>(), eng::Localize("noMeaning"));
}

// ---- settings ----------------------------------------------------------------------------------------------------

TEST_F(WordsPopups, LanguageChangeKeepsEveryLanguagesProgress) {
  User().coin = {111, 222, 333};
  User().dictionaries[0].list = {"모닥불"};
  User().dictionaries[1].list = {"WENT"};
  GameDataManager::Instance().SaveUserCache(true);
  nlohmann::json before = Stored();
  Cmd("tap-node OnPressedSettingPopup");
  Cmd("advance 1");
  EXPECT_EQ(Dump()["settings"]["lan"], 1);
  Cmd("tap-node OnPressedChangeLanguageBtn2");
  Cmd("advance 1");
  EXPECT_EQ(SceneManager::Instance()->currentScene, SCENE_KIND::SPLASH);
  EXPECT_EQ(CoinManager::Instance->ShownCoin(), 333);
  Cmd("advance 4");
  EXPECT_EQ(SceneManager::Instance()->currentScene, SCENE_KIND::STAGE);
  nlohmann::json after = Stored();
  EXPECT_EQ(after["currentLan"], 2);
  for (const char* key : {"coin", "maxSL", "dictionaries", "gettedBonusWords", "bonusDictionary"})
    EXPECT_EQ(after[key], before[key]) << key;
  // And back again, through the current language's own button too.
  ClearStack();
  Cmd("tap-node OnPressedSettingPopup");
  Cmd("advance 1");
  Cmd("tap-node OnPressedChangeLanguageBtn1");
  Cmd("advance 5");
  ClearStack();
  EXPECT_EQ(User().currentLan, 1);
  EXPECT_EQ(CoinManager::Instance->ShownCoin(), 222);
  Cmd("tap-node OnPressedSettingPopup");
  Cmd("advance 1");
  Cmd("tap-node OnPressedChangeLanguageBtn1");
  Cmd("advance 1");
  EXPECT_EQ(SceneManager::Instance()->currentScene, SCENE_KIND::SPLASH);
}

TEST_F(WordsPopups, SoundSwitchesReachTheSoundSystemAndSurviveARestart) {
  auto* audio = dynamic_cast<eng::NullAudio*>(&eng::Engine::Get().audio());
  ASSERT_NE(audio, nullptr);
  Cmd("tap-node OnPressedSettingPopup");
  Cmd("advance 1");
  SettingPopup* s = SettingPopup::Instance;
  EXPECT_EQ(s->version->text, "Version " + eng::Device::AppVersion());
  EXPECT_FALSE(eng::Device::AppVersion().empty());
  Cmd("tap-node OnPressedSoundBtn");
  EXPECT_FALSE(SoundManager::Instance()->isSFXOn());
  EXPECT_TRUE(SoundManager::Instance()->isBGMOn());
  EXPECT_EQ(s->sm_bgImg[0]->color, s->smOnOffColor[1]);
  EXPECT_EQ(s->sm_icImg[0]->sprite, eng::LoadSprite("sound_off"));
  audio->ClearRecord();
  SoundManager::Instance()->PlayEffect(EffectSound::ButtonClick);
  EXPECT_TRUE(audio->Effects().empty());
  Cmd("tap-node OnPressedMusicBtn");
  EXPECT_FALSE(audio->IsMusicPlaying());
  auto d = Dump()["settings"];
  EXPECT_EQ(d["sfx"], false);
  EXPECT_EQ(d["bgm"], false);
  Start(false);
  EXPECT_FALSE(User().isSfxOn);
  EXPECT_FALSE(User().isBgmOn);
  EXPECT_FALSE(SoundManager::Instance()->isBGMOn());
  EXPECT_FALSE(dynamic_cast<eng::NullAudio*>(&eng::Engine::Get().audio())->IsMusicPlaying());
}

TEST_F(WordsPopups, SignInPanelTellsTheCloudSaveState) {
  Cmd("tap-node OnPressedSettingPopup");
  Cmd("advance 1");
  Cmd("tap-node OnPressedSignOutButton");
  EXPECT_TRUE(Pm()->StackContains(PopupType::SETTING));
  Cmd("tap-node OnPressedCloudSaveBtn");
  CheckLoginPopup* panel = SettingPopup::Instance->checkLoginPopup;
  EXPECT_EQ(panel->decs->text, eng::Localize("deativationCloudDesc_And"));
  EXPECT_TRUE(panel->loginBtn->ActiveSelf());
  Cmd("tap-node loginBtn");
  EXPECT_FALSE(panel->Group()->blocksRaycasts);
  // Each show starts with the panel closed.
  Cmd("tap-node OnPressedCloudSaveBtn");
  Cmd("tap-node OnPressedCloseButton");
  Cmd("advance 1");
  Cmd("tap-node OnPressedSettingPopup");
  Cmd("advance 1");
  EXPECT_FALSE(panel->Group()->blocksRaycasts);
}

// ---- keyboard play and reduced motion ----------------------------------------------------------------------------

TEST_F(WordsPopups, KeyboardPlaySpellsWordsOnTheWheel) {
  OpenSecondLevel();
  SolvingArea* area = SolvingArea::Instance();
  // Letters the wheel lacks are ignored; a letter is taken once per tile.
  Cmd("type TXQ");
  EXPECT_EQ(area->currWord, "T");
  Cmd("type TT");
  EXPECT_EQ(area->currWord, "T");
  Cmd("type e");
  EXPECT_EQ(area->currWord, "TE");
  Cmd("type \\b\\b");
  EXPECT_TRUE(area->selectedBlock.empty());
  Cmd("advance 0.5");
  Cmd("type THEY\\n");
  Cmd("advance 1");
  ClearStack();
  EXPECT_TRUE(area->selectedBlock.empty());
  auto answers = Dump()["answers"];
  bool found = false;
  for (auto& a : answers)
    if (a["word"] == "THEY") found = a["found"];
  EXPECT_TRUE(found);
  // A popup on top takes no keys; Escape is the back key.
  Cmd("tap-node bonusBtn");
  Cmd("advance 1");
  Cmd("type HEY");
  EXPECT_TRUE(area->selectedBlock.empty());
  Cmd("type \\e");
  Cmd("advance 1");
  EXPECT_TRUE(Pm()->IsStackEmpty());
  // Switched off in the settings, under its own key and not in the record.
  PlayPrefs::SetKeyboardPlay(false);
  Cmd("type HEY");
  EXPECT_TRUE(area->selectedBlock.empty());
  EXPECT_EQ(eng::Preferences::Current()->GetString(PlayPrefs::kKeyboardPlayKey), "0");
  PlayPrefs::SetKeyboardPlay(true);
}

TEST_F(WordsPopups, ReducedMotionShortensAndStillsButChangesNothingElse) {
  Cmd("tap-node OnPressedSettingPopup");
  Cmd("advance 1");
  std::string recordBefore = Stored().dump();
  Cmd("tap-node OnPressedReducedMotionBtn");
  EXPECT_TRUE(Dump()["settings"]["reducedMotion"]);
  EXPECT_EQ(eng::Preferences::Current()->GetString(PlayPrefs::kReducedMotionKey), "1");
  EXPECT_EQ(Stored().dump().find("educed"), std::string::npos);
  (void)recordBefore;

  float value = 0;
  eng::Vec3 shaken{1, 1, 1}, maxOff{0, 0, 0};
  SettingPopup* owner = SettingPopup::Instance;
  eng::Tweens().To<float>(
      owner, &value, [&] { return value; }, [&](const float& v) { value = v; }, 1.0f, 1.0f);
  eng::Tweens().Punch(
      owner, &shaken, [&] { return shaken; },
      [&](const eng::Vec3& v) {
        shaken = v;
        maxOff.x = std::max(maxOff.x, std::abs(v.x - 1));
      },
      {0.5f, 0.5f, 0.5f}, 0.5f);
  Cmd("advance 0.5");
  EXPECT_FLOAT_EQ(value, 1.0f);  // done in a fraction of its second
  EXPECT_FLOAT_EQ(maxOff.x, 0);  // the punch kept still
  // It stays on after a restart, read from its own key.
  Start(false);
  EXPECT_TRUE(eng::ReducedMotion());
  PlayPrefs::SetReducedMotion(false);
  EXPECT_FALSE(eng::ReducedMotion());
}
}  // namespace

// ---- the encyclopedia in the dictionary --------------------------------------------------------------------------

namespace {
TEST_F(WordsPopups, KoreanWordsAskTheEncyclopediaWhenItIsSetUp) {
  httplib::Server server;
  server.Get("/encyc", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(R"({"items":[{"title":")" + req.get_param_value("query") + R"(","description":"뜻풀이"}]})",
                    "application/json");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread t([&] { server.listen_after_bind(); });
  eng::Settings::Set("encyclopediaUrl", "http://127.0.0.1:" + std::to_string(port) + "/encyc");
  eng::Settings::Set("encyclopediaClientId", "test_client_id_1234");
  eng::Settings::Set("encyclopediaClientSecret", "S3cr3tXy9Z");
  User().currentLan = 0;
  User().dictionaries[0].list = {"모닥불", "가계"};
  Cmd("tap-node OnPressedBonusPopup");
  Cmd("advance 1");
  // A word without a table entry waits for the answer; one with its hanja shows them and adds the answer.
  auto waitMeaning = [&](const std::string& part) {
    for (int i = 0; i < 300; ++i) {
      const std::string* m = DictionaryPopup::Instance->ShownMeaning();
      if (m && m->find(part) != std::string::npos) return *m;
      Cmd("advance 0.02");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string* m = DictionaryPopup::Instance->ShownMeaning();
    return m ? "not yet: " + *m : std::string("closed");
  };
  Cmd("tap-node 모닥불");
  EXPECT_EQ(waitMeaning("뜻풀이"), "모닥불\n뜻풀이");
  Cmd("tap-node OnPressedMeaningClose");
  Cmd("tap-node 가계");
  std::string m = waitMeaning("뜻풀이");
  EXPECT_NE(m.find("家計"), std::string::npos) << m;
  EXPECT_NE(m.find("가계\n뜻풀이"), std::string::npos) << m;
  server.stop();
  t.join();
  eng::Settings::Load();
}
}  // namespace

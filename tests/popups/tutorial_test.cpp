// The tutorials and the hint explanation in the real game: flags, what is saved when, timings, the touch rule and
// the contact mail. Driven through the headless runner in this process, so the game's objects can be inspected.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/game_host.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/prefs/preferences.h"
#include "engine/ui/ui.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "platform/open_url.h"
#include "popups/hint_popup.h"
#include "popups/popup_manager.h"
#include "popups/tutorial_popups.h"

namespace {
using Names = std::vector<std::string>;

class TutorialFlow : public ::testing::Test {
protected:
  void TearDown() override {
    host.reset();
    InGameManager::pendingStartLevel.reset();
    SetOpenURLHandler({});
    for (auto& d : dirs) std::filesystem::remove_all(d);
  }
  // A fresh player (or the same data folder again); inGame starts the puzzle on stage 1, level 1.
  void Boot(const std::string& lang, bool inGame, const std::filesystem::path& reuse = {}) {
    host.reset();
    std::filesystem::path dir = reuse;
    if (dir.empty()) {
      static int n = 0;
      dir = std::filesystem::temp_directory_path() /
            ("kes-tut-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      dirs.push_back(dir);
    }
    if (inGame) InGameManager::pendingStartLevel = StageLevel(1, 0);
    GameOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    o.systemLanguage = lang;
    host = std::make_unique<GameHost>(o);
    ASSERT_TRUE(host->Boot());
    Cmd("advance 6");
  }
  std::string Cmd(const std::string& line) {
    std::ostringstream out;
    host->RunCommand(line, out);
    return out.str();
  }
  nlohmann::json Dump() { return nlohmann::json::parse(Cmd("dump")); }
  PopupManager* Pm() { return PopupManager::Existing(); }
  Names Stack() { return Pm()->StackNames(); }
  // Whatever the screen showed on arrival goes, so a test starts from an empty stack.
  void ClearScreen() {
    for (int i = 0; i < 5 && !Pm()->IsStackEmpty(); ++i) {
      Pm()->PopHidePopup(true);
      Cmd("advance 0.5");
    }
    ASSERT_TRUE(Pm()->IsStackEmpty());
  }
  // The record as stored, not as held in memory.
  nlohmann::json Stored() { return nlohmann::json::parse(eng::Preferences::Current()->GetString("UserInfo", "{}")); }
  std::unique_ptr<GameHost> host;
  std::vector<std::filesystem::path> dirs;
};
}  // namespace

TEST_F(TutorialFlow, FirstVisitShowsHowToPlayInTheLanguageAndTheContactGuideOnlyInJapanese) {
  struct Case {
    const char* lang;
    int lan;
    bool contact;
  };
  for (const Case& c : {Case{"ko", 0, false}, Case{"en", 1, false}, Case{"ja", 2, true}}) {
    SCOPED_TRACE(c.lang);
    Boot(c.lang, true);
    ASSERT_EQ(Dump()["scene"], "INGAME");
    EXPECT_EQ(Stack(), Names{"TUTORIAL"});
    EXPECT_EQ(Pm()->QueueNames(), c.contact ? Names{"TUTORIAL4"} : Names{});
    auto* tut = Pm()->GetPopup<TutorialPopup>(PopupType::TUTORIAL);
    ASSERT_EQ(tut->tutorial.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tut->tutorial[static_cast<size_t>(i)]->ActiveSelf(), i == c.lan) << i;
    // The picture is the board in the stage's colours: the plate, a picked tile with its trace, a found word.
    const CountryClass& country = SdbManager::GetSdbOrNull<CountryData>()->countryData[0];
    eng::Node* page = tut->tutorial[static_cast<size_t>(c.lan)];
    auto colour = [page](const char* path) { return page->Find(path)->GetComponent<eng::Graphic>()->color; };
    EXPECT_EQ(colour("wheel"), country.PlateColor());
    EXPECT_EQ(colour("board"), country.MainColor());
    EXPECT_EQ(colour("wheel/tile0"), country.PickColor());
    EXPECT_EQ(colour("wheel/trace"), country.PickColor());
    EXPECT_EQ(colour("answerRow/cell0"), country.TextColor());
    // Marked and saved the moment it shows.
    EXPECT_TRUE(Stored()["isPlayedTutorial"].get<bool>());
    Cmd("tap-node okBtn");
    Cmd("advance 1");
    if (c.contact) {
      EXPECT_EQ(Stack(), Names{"TUTORIAL4"});
      EXPECT_EQ(Pm()->DimmingCount(), 1u);
      EXPECT_TRUE(GameDataManager::userInfoCache.isPlayedTutorial4);
      EXPECT_TRUE(Stored()["isPlayedTutorial4"].get<bool>());  // saved at once, as every change of the record
    } else {
      EXPECT_TRUE(Stack().empty());
    }
  }
  // A guide seen once is out of the game for good.
  std::filesystem::path dir = dirs.back();
  Boot("ja", true, dir);
  EXPECT_TRUE(Stack().empty() || Stack() == Names{"TUTORIAL4"});
  EXPECT_FALSE(Pm()->HasPopup(PopupType::TUTORIAL));
}

TEST_F(TutorialFlow, HintGuideTakesATouchOnlyAfterOneSecondClosesByItselfAndGivesTouchesBack) {
  Boot("en", false);
  ClearScreen();
  auto* t2 = Pm()->GetPopup<Tutorial2Popup>(PopupType::TUTORIAL2);
  ASSERT_NE(t2, nullptr);
  auto* scene = InGameManager::Instance->Group();
  scene->blocksRaycasts = false;  // as a found row leaves it
  Cmd("popup TUTORIAL2");
  EXPECT_EQ(t2->Alpha(), 0.0f);
  EXPECT_TRUE(Stored()["isPlayedTutorial2"].get<bool>());
  // Over the puzzle's hint button: its round face.
  eng::Vec2 a = eng::ScreenBounds(t2->hintImg).Center(),
            b = eng::ScreenBounds(SolvingArea::Existing()->hintBtn->FindDeep("disc")).Center();
  EXPECT_NEAR(a.x, b.x, 1.0f);
  EXPECT_NEAR(a.y, b.y, 1.0f);
  Cmd("advance 0.6");
  EXPECT_EQ(t2->Alpha(), 1.0f);
  Cmd("tap 540 960");  // before the first second: kept
  EXPECT_EQ(Stack(), Names{"TUTORIAL2"});
  Cmd("advance 0.4");
  Cmd("tap 540 960");
  EXPECT_TRUE(Stack().empty());
  EXPECT_TRUE(scene->blocksRaycasts);

  // Shown again (a restored record): without a touch it goes at 6.5 s.
  GameDataManager::userInfoCache.isPlayedTutorial2 = false;
  scene->blocksRaycasts = false;
  Cmd("popup TUTORIAL2");
  Cmd("advance 6.4");
  EXPECT_EQ(Stack(), Names{"TUTORIAL2"});
  Cmd("advance 0.15");
  EXPECT_TRUE(Stack().empty());
  EXPECT_TRUE(scene->blocksRaycasts);

  // Closed by the back key, its own timer is cancelled: it does not close the next popup at 6.5 s.
  GameDataManager::userInfoCache.isPlayedTutorial2 = false;
  Cmd("popup TUTORIAL2");
  Cmd("advance 2");
  Cmd("back");
  Cmd("advance 0.2");
  EXPECT_TRUE(Stack().empty());
  Cmd("popup TUTORIAL4");
  Cmd("advance 5");
  EXPECT_EQ(Stack(), Names{"TUTORIAL4"});
}

TEST_F(TutorialFlow, AGuideAskedForAfterItWasSeenLeavesAtOnce) {
  Boot("en", false);
  ClearScreen();
  GameDataManager::userInfoCache.isPlayedTutorial2 = true;
  InGameManager::Instance->Group()->blocksRaycasts = false;
  Cmd("popup TUTORIAL2");
  Cmd("advance 0.1");
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(Pm()->DimmingCount(), 0u);
  EXPECT_TRUE(InGameManager::Instance->Group()->blocksRaycasts);
}

TEST_F(TutorialFlow, SettingsGuideClosesAfterSixSecondsOrAtATouchAfterTheFirst) {
  Boot("en", false);
  ClearScreen();
  GameDataManager::userInfoCache.isPlayedTutorial3 = false;
  Cmd("popup TUTORIAL3");
  EXPECT_TRUE(GameDataManager::userInfoCache.isPlayedTutorial3);
  EXPECT_TRUE(Stored()["isPlayedTutorial3"].get<bool>());
  Cmd("advance 5.9");
  EXPECT_EQ(Stack(), Names{"TUTORIAL3"});
  Cmd("advance 0.15");
  EXPECT_TRUE(Stack().empty());

  GameDataManager::userInfoCache.isPlayedTutorial3 = false;
  Cmd("popup TUTORIAL3");
  Cmd("tap 540 300");  // before the first second: kept
  Cmd("advance 1");
  EXPECT_EQ(Stack(), Names{"TUTORIAL3"});
  Cmd("tap 540 300");
  EXPECT_TRUE(Stack().empty());
}

TEST_F(TutorialFlow, ContactMailIsAddressedToTheSupportSettingWithTheLanguageCode) {
  Boot("ja", false);
  ClearScreen();
  std::string opened;
  SetOpenURLHandler([&](const std::string& url) {
    opened = url;
    return true;
  });
  Cmd("popup TUTORIAL4");
  Cmd("advance 0.5");
  Cmd("tap-node OnPressedMailAdress");
  std::string subject = Tutorial4Popup::EscapeURL(eng::Localize("MailTitle"));
  EXPECT_EQ(opened.rfind("mailto:support@kestrova.example?subject=" + subject + "&body=", 0), 0u) << opened;
  EXPECT_NE(opened.find("Language%20%3A%20JAP%0A%0ADevice%20Model%20%3A%20"), std::string::npos) << opened;
  EXPECT_EQ(opened.find(' '), std::string::npos);
  const std::string tail = "%0A%0A________";
  ASSERT_GT(opened.size(), tail.size());
  EXPECT_EQ(opened.substr(opened.size() - tail.size()), tail);
}

TEST(EscapeURL, FormEncodesThenWritesSpacesAsPercentTwenty) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"a+b c", "a%2Bb%20c"}, Case{"Stage : \n", "Stage%20%3A%20%0A"},
                        Case{"AZaz09-_.*", "AZaz09-_.*"}, Case{"한", "%ED%95%9C"}, Case{"&?=/", "%26%3F%3D%2F"}}) {
    EXPECT_EQ(Tutorial4Popup::EscapeURL(c.in), c.out) << c.in;
  }
}

TEST_F(TutorialFlow, FirstHintPressExplainsThenClosingTheExplanationGivesTheHint) {
  Boot("en", true);
  ClearScreen();
  auto& user = GameDataManager::userInfoCache;
  int items = user.hintItem[1];
  auto openCells = [&] {
    int n = 0;
    nlohmann::json d = Dump();
    for (auto& a : d["answers"])
      for (auto& o : a["open"]) n += o.get<bool>();
    return n;
  };
  int before = openCells();
  Cmd("tap-node hintBtn");
  Cmd("advance 0.5");
  ASSERT_EQ(Stack(), Names{"HINT"});
  EXPECT_TRUE(user.isHintFirst);
  EXPECT_EQ(user.hintItem[1], items);
  auto* hint = Pm()->GetPopup<HintPopup>(PopupType::HINT);
  const auto* setting = SdbManager::GetSdbOrNull<CommonSetting>();
  ASSERT_NE(setting, nullptr);
  EXPECT_NE(hint->ment->text.find(std::to_string(setting->hintCost) + " coins"), std::string::npos) << hint->ment->text;
  Cmd("tap-node OnPressedCloseButton");
  Cmd("advance 1.5");
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(user.hintItem[1], items - 1);
  EXPECT_EQ(openCells(), before + 1);
}

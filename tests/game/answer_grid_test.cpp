// The answer grid: row order and placement in one, two and three columns, the fit of the block, and the rows and
// cells with their reveal, found-again and hint behaviour, built from the shipped templates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/sound_manager.h"
#include "app/ui_util.h"
#include "app/app_fixture.h"
#include "data/sdb_manager.h"
#include "engine/anim/animator.h"
#include "engine/backend/null/null_audio.h"
#include "engine/fx/particles.h"
#include "engine/res/resources.h"
#include "engine/ui/layout.h"
#include "game/answer_cell.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "menus/screens.h"
#include "popups/dictionary_popup.h"
#include "popups/popup_manager.h"

namespace {
// A template that fails to load is a non-fatal failure: the node is then built from an empty JSON
// object instead of reading an empty optional, and the test stops later, where it asserts the
// component it needs. The node is switched off, so a template under the live tree is not itself
// shown.
eng::Node* BuildTemplate(const std::string& path, eng::Node* parent) {
  auto data = eng::Resources::LoadJson(path);
  EXPECT_TRUE(data.has_value()) << path;
  eng::Node* n = eng::BuildUnder(data ? *data : nlohmann::json::object(), parent);
  n->SetActive(false);
  return n;
}

// Expected width of a row, counted in letters as SplitLetters cuts them and not in bytes. CAT
// gives 110 * 3 - 10 = 320, and a word of five Hangul syllables gives 540, the same as HORSE.
float Width(const std::string& word) { return 110.0f * static_cast<float>(SplitLetters(word).size()) - 10.0f; }
}  // namespace

// Builds by hand the part of the game screen that the grid needs: the canvas with its managers, a
// SolvingArea, the row pool and two particle systems. Tests either fill area->answers and call
// SetAnswerCellParent, which lays out a whole grid, or take single rows with MakeRow, which skips
// the placement.
class AnswerGridTest : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Component types are registered ahead of BuildTemplate below, which turns the templates' JSON
    // into nodes with components.
    RegisterAppComponents();
    eng::RegisterEngineAnimComponents();
    SoundManager::Instance()->InitSoundManager(false);
    // The cast gives null under any other audio backend. Effects() and ClearRecord() depend on the
    // null backend keeping a record of what was played.
    audio = dynamic_cast<eng::NullAudio*>(&engine->audio());
    // With the hint tutorial marked as seen, a found word leaves touches enabled. The tutorial
    // test sets this back to false before it makes its row.
    GameDataManager::userInfoCache.isPlayedTutorial2 = true;
    GameDataManager::userInfoCache.currentLan = 1;

    eng::Node* root = engine->world.CreateRoot("InGame");
    root->AddComponent<eng::Canvas>();
    group = root->AddComponent<eng::CanvasGroup>();
    inGame = root->AddComponent<InGameManager>();
    // Instance is static and outlives a single test, so SetUp points it at the objects of the
    // current one.
    InGameManager::Instance = inGame;
    levelMenu = root->CreateChild("LevelMenu")->AddComponent<LevelMenu>();
    LevelMenu::Instance = levelMenu;
    levelMenu->stage = 1;

    area = root->CreateChild("solvingArea")->AddComponent<SolvingArea>();
    area->cellParentList = root->CreateChild("cellParentList");
    // In the two-column layouts a word with more letters than this counts as long and gets a line
    // of its own: STARS with 5 letters can share a line, TURTLE with 6 cannot.
    area->possibleTwoLineCnt = 5;
    rowTemplate = BuildTemplate("UI/Templates/AnswerRow", root);
    area->answerCellParent = rowTemplate->GetComponent<AnswerCellParent>();
    ASSERT_NE(area->answerCellParent, nullptr);
    pool = std::make_unique<ObjectPool<AnswerCellParent>>(area->answerCellParent, "AnsCellParent", area->cellParentList,
                                                          8, 2);
    // The area gets a bare pointer, while the fixture's unique_ptr owns the pool.
    area->cellParentPool = pool.get();
    // Two systems are enough to have one busy and one free, and a third request then finds none.
    for (int i = 0; i < 2; ++i) {
      eng::Node* p = BuildTemplate("UI/Templates/SuccesParticle", area->cellParentList);
      area->succesParticles.push_back(p->GetComponent<eng::ParticleSystem>());
    }
  }
  void TearDown() override {
    // Cleared before the base class tears the engine down, so the area holds no pointer to the
    // pool from here on. The pool itself is destroyed later, with the fixture.
    area->cellParentPool = nullptr;
    AppFixture::TearDown();
  }
  // The rows in use, in the order they were taken, which after SetAnswerCellParent is the order of
  // area->answers. This is a reference to the pool's own list, so it changes with the next Pop or
  // Push.
  const std::vector<AnswerCellParent*>& Rows() const { return pool->PopList(); }
  AnswerCellParent* MakeRow(const std::string& word) {
    AnswerCellParent* row = pool->Pop();
    row->Init(word);
    return row;
  }
  // Returns a copy of the list, so a test can keep its cells while the row's pool changes.
  std::vector<AnswerCell*> Cells(AnswerCellParent* row) const { return row->cellPool->PopList(); }
  // Counts recorded sounds whose path contains a slash followed by the name. The name is matched
  // as a prefix of what follows the slash, so a longer file name starting the same way would count
  // too. Each match adds 1 because the comparison converts to 0 or 1.
  size_t Effects(const std::string& name) const {
    size_t n = 0;
    for (auto& e : audio->Effects()) n += e.path.find("/" + name) != std::string::npos;
    return n;
  }

  SolvingArea* area = nullptr;
  eng::Node* rowTemplate = nullptr;
  std::unique_ptr<ObjectPool<AnswerCellParent>> pool;
  eng::CanvasGroup* group = nullptr;
  InGameManager* inGame = nullptr;
  LevelMenu* levelMenu = nullptr;
  eng::NullAudio* audio = nullptr;
};

// ---- layout -------------------------------------------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  std::vector<std::string> words;       // content order
  std::vector<std::vector<int>> lines;  // content indices per line, left to right, top line first
  // One height per entry of lines. Neighbouring lines are 130 apart: three lines sit at 130, 0 and
  // -130, four start at 200 and five at 260.
  std::vector<float> lineY;
  bool columns;  // rows placed by their left edge (two or three columns)
  float width;   // container width (multi-column only)
  // In the column cases this is the smaller of 900 / width and a limit set by the number of lines,
  // 1 for four and 500 / 630 for five. For "ten", 900 / 1140 = 0.789 is below 0.794, so the width
  // decides; for "ten short", 900 / 260 is far above it, so the height does.
  float scale;
};

class AnswerGridLayoutTest : public AnswerGridTest, public ::testing::WithParamInterface<LayoutCase> {};

// Lays out one example and walks the rows line by line, with k running over all rows and x
// restarting at 0 on each line.
TEST_P(AnswerGridLayoutTest, RowsFollowTheWorkedExamples) {
  const LayoutCase& c = GetParam();
  area->answers = c.words;
  area->SetAnswerCellParent();

  std::vector<std::string> order;
  for (auto& line : c.lines)
    for (int i : line) order.push_back(c.words[static_cast<size_t>(i)]);
  // SetAnswerCellParent reorders area->answers itself into placement order. For "five" the list
  // becomes SUN, RAIN, SKY, STARS, MOON. The row checks below rely on it, as row k is compared
  // with answers[k].
  EXPECT_EQ(area->answers, order);
  // Fatal on a mismatch, because the loop indexes Rows() by the expected count.
  ASSERT_EQ(Rows().size(), order.size());
  // Starts below any sibling index and is not reset between lines, so the drawing order is checked
  // across the whole grid.
  int lastSibling = -1;
  size_t k = 0;
  for (size_t j = 0; j < c.lines.size(); ++j) {
    float x = 0;
    for (size_t m = 0; m < c.lines[j].size(); ++m, ++k) {
      AnswerCellParent* row = Rows()[k];
      SCOPED_TRACE(std::string(c.name) + " row " + std::to_string(k));
      EXPECT_EQ(row->answer, area->answers[k]);
      eng::Vec2 want = c.columns ? eng::Vec2{0, 0.5f} : eng::Vec2{0.5f, 0.5f};
      EXPECT_EQ(row->recTr->pivot, want);
      EXPECT_EQ(row->recTr->anchorMin, want);
      EXPECT_EQ(row->recTr->anchorMax, want);
      EXPECT_FLOAT_EQ(row->recTr->anchoredPosition.x, x);
      EXPECT_FLOAT_EQ(row->recTr->anchoredPosition.y, c.lineY[j]);
      // Each new row is drawn above the earlier ones.
      EXPECT_GT(row->node->GetSiblingIndex(), lastSibling);
      lastSibling = row->node->GetSiblingIndex();
      // The next row's left edge is this row's width plus a gap of 60. In "five", SUN is 320 wide,
      // so RAIN is expected at x = 380. One-column cases have one row per line and stay at 0.
      x += Width(row->answer) + 60;
    }
  }
  eng::Vec3 s = area->cellParentList->rect.localScale;
  EXPECT_NEAR(s.x, c.scale, 1e-4);
  EXPECT_NEAR(s.y, c.scale, 1e-4);
  if (c.columns) {
    // The container width comes from the widest counted line: in "five" that is SUN and RAIN, 320
    // + 60 + 430 = 810. One-column cases leave it unchecked.
    EXPECT_EQ(area->cellParentList->rect.sizeDelta, (eng::Vec2{c.width, 0}));
  }
}

// Widths are 110 per letter - 10; a line adds 60 after each row but the last of a full line, and a line with a
// single row in two columns still counts the 60. possibleTwoLineCnt is 5.
INSTANTIATE_TEST_SUITE_P(
    Examples, AnswerGridLayoutTest,
    ::testing::Values(
        LayoutCase{"none", {}, {}, {}, false, 0, 1.15f},
        LayoutCase{"three", {"CAT", "DOG", "OWL"}, {{0}, {1}, {2}}, {130, 0, -130}, false, 0, 1.15f},
        LayoutCase{
            "four", {"CAT", "DOG", "BIRD", "ELEPHANT"}, {{0}, {1}, {2}, {3}}, {200, 70, -60, -190}, false, 0, 1.0f},
        // a0 a4 / a3 / a2 / a1 when none is long.
        LayoutCase{"five",
                   {"SUN", "MOON", "STARS", "SKY", "RAIN"},
                   {{0, 4}, {3}, {2}, {1}},
                   {200, 70, -60, -190},
                   true,
                   810,
                   1.0f},
        LayoutCase{"six",
                   {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX"},
                   {{1, 5}, {0, 4}, {3}, {2}},
                   {200, 70, -60, -190},
                   true,
                   810,
                   1.0f},
        // a5 and a6 are long: a1 a4 / a0 a3 / a6 / a5 / a2; W = 1200 + 60 from the lone long row.
        LayoutCase{"seven",
                   {"CAT", "DOG", "BIRD", "FISH", "MOUSE", "CATERPILLAR", "TURTLE"},
                   {{1, 4}, {0, 3}, {6}, {5}, {2}},
                   {260, 130, 0, -130, -260},
                   true,
                   1260,
                   900.0f / 1260},
        // Narrow words: the four lines' height keeps the scale at 1.
        LayoutCase{"seven short",
                   {"A", "B", "C", "D", "E", "F", "G"},
                   {{2, 6}, {1, 5}, {0, 4}, {3}},
                   {200, 70, -60, -190},
                   true,
                   260,
                   1.0f},
        LayoutCase{"ten",
                   {"APPLE", "PEACH", "GRAPE", "LEMON", "MELON", "MANGO", "OLIVE", "GUAVA", "PLUM", "LIME"},
                   {{4, 9}, {3, 8}, {2, 7}, {1, 6}, {0, 5}},
                   {260, 130, 0, -130, -260},
                   true,
                   1140,
                   900.0f / 1140},
        LayoutCase{"ten short",
                   {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"},
                   {{4, 9}, {3, 8}, {2, 7}, {1, 6}, {0, 5}},
                   {260, 130, 0, -130, -260},
                   true,
                   260,
                   500.0f / 630},
        // a3 a7 a10 / a2 a6 a9 / a1 a5 a8 / a0 a4; the short last line is the widest but does not count.
        LayoutCase{"eleven",
                   {"STRAWBERRY", "FIG", "YAM", "PEA", "BLUEBERRY", "OAT", "RYE", "KIWI", "NUT", "BEAN", "CORN"},
                   {{3, 7, 10}, {2, 6, 9}, {1, 5, 8}, {0, 4}},
                   {200, 70, -60, -190},
                   true,
                   1300,
                   900.0f / 1300},
        LayoutCase{"thirteen",
                   {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "B0", "B1", "B2"},
                   {{4, 8, 12}, {3, 7, 11}, {2, 6, 10}, {1, 5, 9}, {0}},
                   {260, 130, 0, -130, -260},
                   true,
                   750,
                   500.0f / 630}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so "ten
      // short" becomes ten_short. The names must also stay unique within the suite.
      std::string s = i.param.name;
      for (char& ch : s)
        if (ch == ' ') ch = '_';
      return s;
    });

// With the same four words the scale is 1.0 on a screen that matches the height and 1.1 on one
// that matches the width. An empty grid still gets a scale, the same 1.3 as two words.
TEST_F(AnswerGridTest, OneColumnScaleFollowsTheScreenShape) {
  struct Case {
    eng::Vec2 screen;
    size_t n;
    float scale;
  };
  // 1080 x 1920 and 1200 x 1600 match the height; 1080 x 2340 matches the width.
  for (Case c : {Case{{1080, 1920}, 4, 1.0f}, Case{{1080, 2340}, 4, 1.1f}, Case{{1200, 1600}, 3, 1.15f},
                 Case{{1080, 2340}, 2, 1.3f}, Case{{1080, 2340}, 0, 1.3f}}) {
    // Set before the layout call, since the scale is worked out there from the current screen.
    eng::Screen::SetSizePx(c.screen);
    area->answers.assign(c.n, "WORD");
    area->SetAnswerCellParent();
    EXPECT_FLOAT_EQ(area->cellParentList->rect.localScale.x, c.scale) << c.screen.x << "x" << c.screen.y;
    EXPECT_EQ(Rows().size(), c.n);
    // Without returning the rows, the second case would count 4 + 4 = 8 rows instead of 4.
    pool->PushAll(false);
  }
}

TEST_F(AnswerGridTest, KoreanAndJapaneseWordsCountLettersNotBytes) {
  // Five Hangul syllables are 15 bytes: with possibleTwoLineCnt 5 they stay in the two-column part.
  area->answers = {"가나다라마", "사과", "바다", "하늘", "구름바다하늘"};
  area->SetAnswerCellParent();
  // Only a4 is long: lines a0 a3 / a4 / a2 / a1. Counted in bytes every word would be long.
  EXPECT_EQ(area->answers, (std::vector<std::string>{"가나다라마", "하늘", "구름바다하늘", "바다", "사과"}));
  EXPECT_EQ(Rows()[0]->length, 5);
  // Index 2 is the third row placed, the six-letter word: 110 * 6 - 10 = 650.
  EXPECT_EQ(Rows()[2]->recTr->sizeDelta, (eng::Vec2{650, 90}));
}

// ---- rows and cells -----------------------------------------------------------------------------------------------

TEST_F(AnswerGridTest, RowInitPlacesOneCellPerLetterAndReusesCells) {
  AnswerCellParent* row = MakeRow("HORSE");
  EXPECT_EQ(row->length, 5);
  EXPECT_FALSE(row->isClear());
  EXPECT_EQ(row->recTr->sizeDelta, (eng::Vec2{540, 90}));
  EXPECT_EQ(row->recTr->pivot, (eng::Vec2{0.5f, 0.5f}));
  auto cells = Cells(row);
  ASSERT_EQ(cells.size(), 5u);
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i]->myText, std::string(1, "HORSE"[i]));
    // Cells start at the row's left edge and are 110 apart, so the five letters of HORSE sit at 0,
    // 110, 220, 330 and 440.
    EXPECT_EQ(cells[i]->recTr->anchoredPosition, (eng::Vec2{110.0f * static_cast<float>(i), 0}));
    EXPECT_EQ(cells[i]->textObj[0]->text, cells[i]->myText);
    EXPECT_EQ(cells[i]->textObj[1]->text, cells[i]->myText);
    EXPECT_FALSE(cells[i]->IsOpen);
    EXPECT_FALSE(cells[i]->answerBlock->ActiveSelf());
    EXPECT_FALSE(cells[i]->hintBlock->ActiveSelf());
  }
  // Ten letters need more than the 8 cells made at once.
  row->ClearWord();
  // The row goes back while marked as found, so the next Init has to hide the faces and clear the
  // found state again.
  pool->Push(row);
  row = MakeRow("CATERPILLA");
  EXPECT_EQ(Cells(row).size(), 10u);
  EXPECT_FALSE(row->isClear());
  for (AnswerCell* c : Cells(row)) {
    EXPECT_FALSE(c->IsOpen);
    EXPECT_FALSE(c->answerBlock->ActiveSelf());
  }
  // Ten cells in total means the five used for HORSE were returned and used again. Had they stayed
  // taken, the ten letters would have needed 15.
  EXPECT_EQ(row->cellPool->AllocCount(), 10);
}

TEST_F(AnswerGridTest, CellsTakeTheLanguageLookAndTheStageColours) {
  auto* countries = SdbManager::GetSdbOrNull<CountryData>();
  ASSERT_NE(countries, nullptr);
  // The loop below reads countryData at indices 0 to 2.
  ASSERT_GE(countries->countryData.size(), 3u);
  struct Case {
    int lan;
    const char* word;
    const char* font;
    float y;
    float size;
  };
  for (Case c : {Case{0, "사과", "Fonts/Kestrova-ko-Bold", -5, 68}, Case{1, "AB", "Fonts/Kestrova-en-Bold", -10, 68},
                 Case{2, "りす", "Fonts/Kestrova-ja-Bold", 5, 65}}) {
    GameDataManager::userInfoCache.currentLan = c.lan;
    // Stages count from 1 and countryData from 0, so stage lan + 1 takes its colours from entry
    // lan. Language and stage are both set before the row is made.
    levelMenu->stage = c.lan + 1;
    AnswerCellParent* row = MakeRow(c.word);
    auto cells = Cells(row);
    ASSERT_EQ(cells.size(), 2u) << c.word;
    for (AnswerCell* cell : cells)
      for (eng::Text* t : cell->textObj) {
        ASSERT_TRUE(t->font);
        EXPECT_EQ(t->font->name, c.font);
        EXPECT_EQ(t->fontSize, c.size);
        EXPECT_EQ(t->node->rect.anchoredPosition, (eng::Vec2{0, c.y}));
      }
    EXPECT_EQ(cells[1]->myText, SplitLetters(c.word)[1]);
    const CountryClass& country = countries->countryData[static_cast<size_t>(c.lan)];
    EXPECT_EQ(cells[0]->hintBg->color, country.TileColor());
    EXPECT_EQ(cells[0]->emptyBg->color, country.CellColor());
    pool->Push(row);
  }
}

// Logic and show are separate: ClearWord marks the word found and turns on the faces at once,
// while the pops follow 0.1 s apart. The checks fall between the steps: at 0.05 s one letter has
// started, at 0.15 s two, and at 0.55 s all three and the row's own effect.
TEST_F(AnswerGridTest, FoundWordShowsAtOnceThenPopsLetterByLetter) {
  AnswerCellParent* row = MakeRow("CAT");
  auto cells = Cells(row);
  audio->ClearRecord();
  row->ClearWord();
  EXPECT_TRUE(row->isClear());
  EXPECT_TRUE(row->isAllOpen());
  for (AnswerCell* c : cells) EXPECT_TRUE(c->answerBlock->ActiveSelf());
  EXPECT_TRUE(group->blocksRaycasts);  // the hint tutorial was seen

  Run(0.05f);
  EXPECT_EQ(cells[0]->myAnim->CurrentState(), "ClearWord");
  EXPECT_EQ(cells[1]->myAnim->CurrentState(), "");
  Run(0.1f);
  EXPECT_EQ(cells[1]->myAnim->CurrentState(), "ClearWord");
  EXPECT_EQ(cells[2]->myAnim->CurrentState(), "");
  EXPECT_EQ(Effects("Pop"), 2u);
  // The row's own effect after (3 + 2) * 0.1 s, and the particles it fires.
  EXPECT_EQ(row->myAnim->CurrentState(), "");
  Run(0.4f);
  EXPECT_EQ(Effects("Pop"), 3u);
  EXPECT_EQ(row->myAnim->CurrentState(), "AnswerCellParent");
  EXPECT_EQ(Effects("CorrectAnswer"), 1u);
  Run(0.1f);
  EXPECT_TRUE(area->succesParticles[0]->node->ActiveSelf());
  // The emitter grows with the word, 0.8 per letter: 2.4 for CAT, and 4.0 for HORSE in the
  // particle test.
  EXPECT_FLOAT_EQ(area->succesParticles[0]->shape.scale.x, 0.8f * 3);
}

TEST_F(AnswerGridTest, FirstFoundRowBlocksTouchesForTheHintTutorial) {
  GameDataManager::userInfoCache.isPlayedTutorial2 = false;
  AnswerCellParent* row = MakeRow("CAT");
  row->ClearWord();
  EXPECT_FALSE(group->blocksRaycasts);
  // Leaving the level before the tutorial drops the pending request.
  pool->Push(row);
  // Pushing the row cancels its delayed call, so the tutorial cannot open after the level was
  // left.
  EXPECT_FALSE(eng::IsInvoking(row, "ShowTutorial2"));
  row = MakeRow("DOG");
  row->ClearWord();
  EXPECT_TRUE(eng::IsInvoking(row, "ShowTutorial2"));
  // The two runs bracket the delay: still pending at 1.9 s and done by 2.1 s.
  Run(1.9f);
  EXPECT_TRUE(eng::IsInvoking(row, "ShowTutorial2"));
  EXPECT_FALSE(group->blocksRaycasts);
  // The capture is created before the run in which the message is logged.
  eng::LogCapture cap;
  Run(0.2f);
  EXPECT_FALSE(eng::IsInvoking(row, "ShowTutorial2"));
  // No popup manager is prepared here, so the request is dropped: the puzzle must not stay untouchable.
  EXPECT_TRUE(group->blocksRaycasts);
  EXPECT_TRUE(cap.Contains("[QZ] the hint tutorial cannot be shown now"));
}

TEST_F(AnswerGridTest, HintOpensOneHiddenLetter) {
  AnswerCellParent* row = MakeRow("HORSE");
  auto cells = Cells(row);
  audio->ClearRecord();
  struct Case {
    int index;
    bool isAnim;
    bool opens;
  };
  // The cases run in turn on one row, so order matters. Indices -1 and 5 lie outside the five
  // letters, 1 opens once and is refused the second time, and 0 opens without the animation.
  for (Case c :
       {Case{-1, true, false}, Case{5, true, false}, Case{1, true, true}, Case{1, true, false}, Case{0, false, true}}) {
    EXPECT_EQ(row->HintOpen(c.index, c.isAnim), c.opens) << c.index;
  }
  EXPECT_TRUE(cells[1]->IsOpen);
  EXPECT_TRUE(cells[1]->hintBlock->ActiveSelf());
  EXPECT_EQ(cells[1]->myAnim->CurrentState(), "UseHint");
  // Without the animation the letter just shows, silently.
  EXPECT_TRUE(cells[0]->hintBlock->ActiveSelf());
  EXPECT_EQ(cells[0]->myAnim->CurrentState(), "");
  EXPECT_EQ(Effects("Hint"), 1u);
  EXPECT_FALSE(row->isClear());
  EXPECT_FALSE(row->isAllOpen());
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(row->HintOpen(i, false));
  EXPECT_TRUE(row->isAllOpen());
  // All letters being open is not the same as the word being found: hints can show the whole word,
  // but isClear changes with ClearWord.
  EXPECT_FALSE(row->isClear());
  // Found afterwards: hint letters stay on their face under the word face.
  row->ClearWord();
  EXPECT_TRUE(cells[1]->hintBlock->ActiveSelf());
  EXPECT_TRUE(cells[1]->answerBlock->ActiveSelf());
}

TEST_F(AnswerGridTest, RowWithoutLettersIsAllOpen) {
  AnswerCellParent* row = MakeRow("");
  EXPECT_EQ(row->length, 0);
  // No letter is left hidden, so an empty row counts as all open, while index 0 is already out of
  // range for a hint.
  EXPECT_TRUE(row->isAllOpen());
  EXPECT_FALSE(row->HintOpen(0, true));
}

TEST_F(AnswerGridTest, FoundAgainFlashesInTurnAndStaysFound) {
  AnswerCellParent* row = MakeRow("OWL");
  row->ClearWord();
  // Lets the reveal finish first: the last letter starts at 0.2 s and the row's effect at 0.5 s,
  // so nothing from it can overwrite the flash states checked below.
  Run(1.0f);
  auto cells = Cells(row);
  row->PlayAnim();
  // At 0.03 s the flash has reached the first cell and the second still shows its old state. By
  // 0.13 s all three have it, so the flash moves on faster than the 0.1 s steps of the reveal.
  Run(0.03f);
  EXPECT_EQ(cells[0]->myAnim->CurrentState(), "Overlab");
  EXPECT_EQ(cells[1]->myAnim->CurrentState(), "ClearWord");
  Run(0.1f);
  for (AnswerCell* c : cells) EXPECT_EQ(c->myAnim->CurrentState(), "Overlab");
  EXPECT_TRUE(row->isClear());
  // A hidden row flashes nothing visible and stays hidden.
  AnswerCellParent* hidden = MakeRow("EEL");
  hidden->PlayAnim();
  Run(0.2f);
  EXPECT_FALSE(hidden->isClear());
  EXPECT_FALSE(hidden->isAllOpen());
}

TEST_F(AnswerGridTest, SuccessParticlesTakeAFreeSystemOrNone) {
  area->PlaySuccesParticle("HORSE", {120, -40});
  eng::ParticleSystem* first = area->succesParticles[0];
  EXPECT_TRUE(first->node->ActiveSelf());
  EXPECT_TRUE(first->isPlaying());
  EXPECT_FLOAT_EQ(first->shape.scale.x, 4.0f);
  EXPECT_FLOAT_EQ(first->shape.scale.y, 0.8f);
  eng::Vec3 p = first->node->WorldPosition();
  EXPECT_NEAR(p.x, 120, 1e-3);
  EXPECT_NEAR(p.y, -40, 1e-3);
  // The system moves to the end of its siblings, so it is drawn over the rows in the same
  // container.
  EXPECT_EQ(first->node->GetSiblingIndex(), area->cellParentList->ChildCount() - 1);
  area->PlaySuccesParticle("CAT", {0, 0});
  EXPECT_TRUE(area->succesParticles[1]->node->ActiveSelf());
  area->PlaySuccesParticle("DOG", {0, 0});  // both busy: nothing happens
  EXPECT_FLOAT_EQ(area->succesParticles[1]->shape.scale.x, 0.8f * 3);
  // A finished system switches itself off and is free again.
  Run(2.0f);
  EXPECT_FALSE(first->node->ActiveSelf());
  area->PlaySuccesParticle("DOG", {0, 0});
  EXPECT_TRUE(first->node->ActiveSelf());
}

// Releases a two-column grid and builds a one-column grid from the same rows, to show that nothing
// of the old level stays on them.
TEST_F(AnswerGridTest, ReleasingTheGridReturnsRowsAndCells) {
  area->answers = {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX"};
  area->SetAnswerCellParent();
  // The row taken last goes back last and is handed out first.
  AnswerCellParent* found = Rows().back();
  // Starts the delayed pops and the row effect, which are still pending when the rows are released
  // on the next line.
  found->ClearWord();
  pool->PushAll(false);
  EXPECT_TRUE(Rows().empty());
  area->answers = {"CAT"};
  area->SetAnswerCellParent();
  ASSERT_EQ(Rows().size(), 1u);
  ASSERT_EQ(Rows()[0], found);
  EXPECT_EQ(Cells(Rows()[0]).size(), 3u);
  EXPECT_FALSE(Rows()[0]->isClear());
  // This row held THREE in the two-column layout, anchored by its left edge at y = -190. A single
  // row must be back to the centred pivot and position 0.
  EXPECT_EQ(Rows()[0]->recTr->pivot, (eng::Vec2{0.5f, 0.5f}));
  EXPECT_EQ(Rows()[0]->recTr->anchoredPosition, (eng::Vec2{0, 0}));
  // Effects scheduled before the release never fire into the next level.
  Run(1.0f);
  EXPECT_EQ(found->myAnim->CurrentState(), "");
  for (AnswerCell* c : Cells(found)) {
    EXPECT_EQ(c->myAnim->CurrentState(), "");
    EXPECT_FALSE(c->answerBlock->ActiveSelf());
  }
}

TEST_F(AnswerGridTest, PressOnAFoundRowAddsItsWordToTheDictionary) {
  auto& user = GameDataManager::userInfoCache;
  ASSERT_GT(user.dictionaries.size(), 1u);
  // The list belonging to currentLan, which SetUp sets to 1. New words go to the front, so the
  // list reads from newest to oldest.
  user.dictionaries[1].list = {"OLD"};
  AnswerCellParent* row = MakeRow("HORSE");
  row->OnPressedText();  // hidden: ignored
  EXPECT_EQ(user.dictionaries[1].list, (std::vector<std::string>{"OLD"}));
  row->ClearWord();
  row->OnPressedText();
  row->OnPressedText();  // already listed: keeps its place
  EXPECT_EQ(user.dictionaries[1].list, (std::vector<std::string>{"HORSE", "OLD"}));
  // The press reaches the row through its own button.
  AnswerCellParent* cat = MakeRow("CAT");
  cat->ClearWord();
  eng::PointerEvent e;
  // Clicks the row's Button component instead of calling OnPressedText, which checks that the two
  // are connected.
  cat->node->GetComponent<eng::Button>()->OnPointerClick(e);
  EXPECT_EQ(user.dictionaries[1].list, (std::vector<std::string>{"CAT", "HORSE", "OLD"}));
}

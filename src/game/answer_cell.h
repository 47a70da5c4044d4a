#pragma once
// One answer row of the grid (AnswerCellParent) and its letter cells (AnswerCell). A row is hidden after Init,
// shows single letters opened by hints, and shows the whole word once it is traced; a found row can be pressed
// to put its word into the player's dictionary.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/managed_object.h"
#include "app/object_pool.h"
#include "data/content_tables.h"

namespace eng {
class Animator;
}

// The letters of a word, one string per character (UTF-8 code point): Hangul syllables and kana are one letter.
std::vector<std::string> SplitLetters(std::string_view word);

class AnswerCell : public UIObject, public IManagedObject {
public:
  const char* TypeName() const override { return "AnswerCell"; }
  // {"fonts": ["Fonts/Kestrova-ko-Bold", "Fonts/Kestrova-en-Bold", "Fonts/Kestrova-ja-Bold"]}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;

  // Once, when the pool makes the cell.
  void PreInit() override;
  // Each time the pool hands the cell out (Init(letter) follows).
  void Init() override;
  // Each time the cell goes back to its pool; pending effects are dropped.
  void Release() override;
  // Shows `_myText` in the current language's look; both faces hidden, tinted for the selected stage.
  void Init(const std::string& _myText);

  // The row's word was found: the word face at once, its effect after 0.1 s per letter index.
  void ClearWord(int idx);
  // The row's word was found and its letter is flying in: the word face and its effect after `landAt` seconds.
  void LandWord(float landAt);
  // The row was found again: a flash after 0.05 s per letter index.
  void OverlabWord(int idx);
  // A hint opened this letter.
  void HintWord(bool isAnim);
  void PlayClearEff();
  void PlayOverlabEff();

  eng::Node* hintBlock = nullptr;
  eng::Node* answerBlock = nullptr;
  std::array<eng::Text*, 2> textObj{};  // the letter on the hint face and on the word face
  eng::Image* emptyBg = nullptr;        // the empty cell, in the theme's cell colour so word lengths read
  eng::Image* hintBg = nullptr;
  eng::Image* answerBg = nullptr;                   // the word face's background, tinted like the hint face's letters
  std::array<std::shared_ptr<eng::Font>, 3> fonts;  // by content language
  const std::vector<CountryClass>* countries = nullptr;
  std::string myText;
  eng::Animator* myAnim = nullptr;
  bool IsOpen = false;
};

class AnswerCellParent : public UIObject, public IManagedObject {
public:
  AnswerCellParent();
  ~AnswerCellParent() override;
  const char* TypeName() const override { return "AnswerCellParent"; }
  void Awake() override;

  // Once, when the pool makes the row: takes its transform and animator and makes the cell pool.
  void PreInit() override;
  void Init() override;
  // Gives every cell back to the cell pool and drops pending effects.
  void Release() override;
  // Fills the row with one cell per letter of `_answer`, centred, 110 apart; size (110 * letters - 10, 90).
  void Init(const std::string& _answer);

  // Reveals the found word letter by letter; the first found row also leads to the hint tutorial.
  void ClearWord();
  // The same, for letters that fly in: cell i shows its face at firstLand + step * i seconds.
  void ClearWord(float firstLand, float step);
  // Opens letter `index` (false when there is no such letter or it is open already).
  bool HintOpen(int index, bool isAnim);
  // Flashes the letters of a row that is found again.
  void PlayAnim();
  void PlayParentAnim();
  void ShowTutorial2();
  // The success particles over the row (fired by the row's own animation).
  void PlayParticle();
  // A found row puts its word into the dictionary; a hidden one ignores the press.
  void OnPressedText();

  bool isClear() const { return _isClear; }
  // Every cell shows its letter (true for a row without cells).
  bool isAllOpen() const;

  AnswerCell* answerCell = nullptr;  // the cell template
  eng::Node* parent = nullptr;       // where the cells are placed
  std::unique_ptr<ObjectPool<AnswerCell>> cellPool;
  std::string answer;
  int length = 0;
  eng::Animator* myAnim = nullptr;

private:
  bool _isClear = false;
};

#pragma once
// The puzzle controller of the in-game screen: the level being played, the word check on release, the letter
// wheel and its trace, hints, and level completion. One instance, on the in-game screen.
//
// The answer grid half of this class (SetAnswerCellParent, PlaySuccesParticle) lives in answer_grid.cpp.
#include <functional>
#include <string>
#include <vector>

#include "app/object_pool.h"
#include "app/singleton.h"
#include "data/content_tables.h"
#include "engine/core/math.h"

namespace eng {
class Animator;
class Image;
class Node;
class ParticleSystem;
class Text;
class UILineRenderer;
class InvisibleGraphic;
}  // namespace eng

class AnswerCellParent;
class CurrentText;
class LetterFlight;
class ProtectedPromplems;
class WordBlock;

// A notification without arguments; every subscriber is called in the order it subscribed.
class VoidDelegate {
public:
  void Add(std::function<void()> fn) { _calls.push_back(std::move(fn)); }
  void operator()() const {
    for (auto& f : _calls) f();
  }
  size_t Count() const { return _calls.size(); }

private:
  std::vector<std::function<void()>> _calls;
};

class SolvingArea : public Singleton<SolvingArea> {
public:
  SolvingArea();
  ~SolvingArea() override;
  const char* TypeName() const override { return "SolvingArea"; }
  void Awake() override;
  void Update(float dt) override;
  void Deserialize(const nlohmann::json& d) override;

  // ---- level state -------------------------------------------------------------------------------------------
  StageLevel currSL;
  Stage currStage;
  ProtectedPromplems* stageData = nullptr;
  const StageDic* stageDic = nullptr;
  std::vector<std::string> answers;     // in answer row order (the grid may reorder them)
  std::vector<std::string> bonusWords;  // currStage.bonus, only read
  std::vector<std::string> ansDoneList;
  std::vector<std::string> bonusDoneList;
  std::vector<WordBlock*> selectedBlock;
  WordBlock* currWordBlock = nullptr;
  std::string currWord;
  std::string showString;
  bool isPressed = false;
  bool keyboardTrace = false;  // the selection comes from typed letters; no finger release ends it
  bool isInit = false;
  const CommonSetting* commonSetting = nullptr;
  const CountryData* countryData = nullptr;

  // ---- answer grid (answer_grid.cpp) ----------------------------------------------------------------------------
  AnswerCellParent* answerCellParent = nullptr;  // the row template
  eng::Node* cellParentList = nullptr;           // the rectangle that holds every row
  ObjectPool<AnswerCellParent>* cellParentPool = nullptr;
  int possibleTwoLineCnt = 5;
  std::vector<eng::ParticleSystem*> succesParticles;
  LetterFlight* letterFlight = nullptr;  // the found word's letters on their way to the row

  // ---- wheel and trace --------------------------------------------------------------------------------------------
  WordBlock* wordBlock = nullptr;  // the tile template
  ObjectPool<WordBlock>* blockPool = nullptr;
  eng::Node* solvingAreaParent = nullptr;
  eng::UILineRenderer* lineRenderer = nullptr;
  eng::UILineRenderer* debugLineRenderer = nullptr;
  float lineOffset = 1;
  bool isPossibleSelect = false;
  VoidDelegate SetBlockBtnSize;
  CurrentText* currentText = nullptr;

  // ---- hints ----------------------------------------------------------------------------------------------------
  eng::Node* hintBtn = nullptr;  // its graphic's touch flag is switched off when no hint can be given
  eng::Node* hintCntObj = nullptr;
  eng::Text* hintCntTxt = nullptr;
  eng::Animator* hintAnim = nullptr;

  // ---- completion and effects -------------------------------------------------------------------------------------
  eng::Text* showLevel = nullptr;
  eng::Image* backGround = nullptr;
  eng::Image* outDrop = nullptr;
  eng::Image* wheelPlate = nullptr;  // the round plate under the tiles
  eng::Image* gridPanel = nullptr;   // the light panel behind the answer rows
  eng::Text* bonusCoin = nullptr;
  eng::Text* rewardCoinText1 = nullptr;
  eng::Text* rewardCoinText2 = nullptr;
  eng::Animator* toastPopup = nullptr;
  eng::Text* toastText = nullptr;  // the toast's message, set by whoever plays it
  eng::Animator* bonusBtnAnim = nullptr;
  eng::Node* bonusWordFly = nullptr;  // a new bonus word on its way to the bonus star
  eng::Text* bonusWordText = nullptr;
  eng::Text* bonusPlus = nullptr;       // the "+N" that rises from the star when it lands
  eng::Animator* praiseAnim = nullptr;  // a praise word in the middle of the wheel for a run of finds
  eng::Text* praiseText = nullptr;
  // Answers found one after another without a miss; a bonus word neither adds to it nor breaks it.
  int findRun = 0;
  eng::ParticleSystem* glowParticle = nullptr;
  eng::Node* particleRect = nullptr;
  std::string testMove;  // the level jump field's text (counts levels from 1)

  // ---- level state and word check -----------------------------------------------------------------------------
  void PreInit();
  void SetStageAndLevel(StageLevel sl);
  void InitSolvingArea();
  void ReleaseSolvingArea();
  void UnPressAndCheckTextBlocks();
  // Drops the selection without checking it as a word.
  void CancelTrace();

  // ---- answer grid (answer_grid.cpp) ----------------------------------------------------------------------------
  void SetAnswerCellParent();
  void FitGridPanel(float width, float topY, float bottomY);
  void PlaySuccesParticle(const std::string& word, eng::Vec2 pos);

  // ---- wheel and trace --------------------------------------------------------------------------------------------
  void SetIsPressed(bool isPress);
  void PressedCheckTextBlock(WordBlock* block);
  void CheckRemoveBlock(WordBlock* block);
  // The pointer as the per-frame handling sees it; fed by Update from the engine's pointer.
  void HandleInput(bool pointerDown, bool pointerUp, eng::Vec2 pointerScreenPx);

  // ---- hints ----------------------------------------------------------------------------------------------------
  void OnPressedHintBtn();
  void SetHintCntObj();

  // ---- completion and level moves -------------------------------------------------------------------------------
  void ClearGame();
  bool IsStageClear() const;
  void GoNextLevel();
  void GoNextOrBackLevel(bool isNext);
  void MoveLevel();
  void CheckPossibleComplete();
  void BonusAnimStart();
  void BonusAnim();
  // The traced bonus word flies from the word display into the bonus star.
  void FlyBonusWord(eng::Vec3 target);
  static constexpr float kBonusFlyTime = 0.5f;
  void GetBonusCoin();

  // Number of levels of a stage in the decrypted content of the current language (0 when unknown).
  int LevelCount(int stageIdx) const;
  // The letters of a wheel map or a word, one UTF-8 code point each.
  static std::vector<std::string> Letters(const std::string& s);
  // Upper case as the word check compares (Latin letters; Hangul and kana have no case).
  static std::string ToUpper(const std::string& s);
  // Whether a level word matches the current trace: the word upper-cased equals the trace exactly.
  static bool WordMatches(const std::string& levelWord, const std::string& trace);
  // Changes the wallet by `delta` (negative charges) through the coin bar, which saves at once.
  static void ChangeCoins(int delta);
  // The praise word for the `run`-th find in a row (from the second on); none before.
  void ShowPraise(int run);
  static constexpr int kPraiseWords = 5;
  // Plays the in-game toast with a message.
  void ShowToast(const std::string& message);
  // The tuning values (defaults when the content has none).
  const CommonSetting& Settings() const;
  // The pointer in canvas (world) units, as the trace line sees it.
  eng::Vec2 PointerWorldPosition() const;
  // After ClearGame when no level clear popup takes over: the next level, or the stage menu after the last.
  void GoOnAfterClear();
  static constexpr float kGoOnDelay = 1.2f;

  // Seconds the board has waited for the player; after kIdleWaveAfter a hop runs round the tiles, and again.
  float idleTime = 0;
  static constexpr float kIdleWaveAfter = 7.0f;
  void PlayIdleWave();

  // The coin bar's buttons are locked from the last answer until level completion.
  bool coinButtonsBlocked = false;
  // Whether the last ClearGame was a first clear (what the level clear popup fills its gauge by).
  bool lastClearWasFirst = false;

private:
  void AddAndShowAnswerText(const std::string& addText);
  // Sends the picked tiles' letters to the cells of `row` and reveals the row as they land.
  void FlyToRow(AnswerCellParent* row);
  bool CheckInBonusWords();
  bool CheckInAnswers();
  void UpdateLine();
  void UpdateDebugLine();
  void SetWordBlocks();
  void RestoreHints();
  void SetHintButtonTouch(bool on);
  void SetCoinButtonsBlocked(bool blocked);

  std::string _toastTerm = "alreadyFoundToast";
  std::string _noCoinTerm = "notEnoughCoinToast";
  std::string _praiseTerm = "praiseRun_";
  std::string _bonusFlyWord;  // the bonus word as it was traced, for its flight

  bool _pointerWasDown = false;
  eng::Vec2 _pointerPx;
};

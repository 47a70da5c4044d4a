// The puzzle controller. Sections: fields and preparation; level visit; word check; wheel and trace; hints;
// completion and level moves; bonus reward. The answer grid is in answer_grid.cpp.
#include "game/solving_area.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/scene_manager.h"
#include "app/sound_manager.h"
#include "app/ui_util.h"
#include "data/game_data_manager.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/fx/particles.h"
#include "engine/loc/localization.h"
#include "engine/tween/motion.h"
#include "engine/ui/line_renderer.h"
#include "game/answer_cell.h"
#include "game/current_text.h"
#include "game/in_game_manager.h"
#include "game/letter_flight.h"
#include "game/word_block.h"
#include "menus/screens.h"
#include "popups/bonus_word_popup.h"
#include "popups/dictionary_popup.h"
#include "popups/level_clear_popup.h"
#include "popups/popup_manager.h"
#include "services/ad_manager.h"

namespace {

UserInfo& User() { return GameDataManager::userInfoCache; }
// A negative index becomes 0 before the cast, which would otherwise turn it into a huge number.
// Callers still compare the result with the size of the list they index.
size_t Lan() { return static_cast<size_t>(std::max(0, GameDataManager::userInfoCache.currentLan)); }

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

void PlayEffect(EffectSound e) {
  if (auto* s = SoundManager::Instance()) s->PlayEffect(e);
}

// Asks the popup manager for a popup; false (and a log line) when that popup is not part of the game yet.
bool AskPopup(PopupType type, bool isQueued) {
  PopupManager* pm = PopupManager::Instance();
  if (!pm || !pm->IsInit() || !pm->GetPopup(type)) {
    eng::Log(std::string("[QZ] popup ") + PopupTypeName(type) + " is not available");
    return false;
  }
  pm->ShowPopup(type, isQueued, false);
  return true;
}

// The in-game screen's switch for all touches.
void SetSceneTouches(bool on) {
  if (InGameManager::Instance && InGameManager::Instance->Group())
    InGameManager::Instance->Group()->blocksRaycasts = on;
}

}  // namespace

// Through the coin bar (saved at once); straight in the record without a bar.
void SolvingArea::ChangeCoins(int delta) {
  if (CoinManager::Instance) {
    CoinManager::Instance->UpdateCoinUI(delta);
    return;
  }
  auto& user = User();
  size_t lan = Lan();
  if (lan >= user.coin.size()) return;
  user.coin[lan] = CoinManager::AddClamped(user.coin[lan], delta);
  GameDataManager::Instance().SaveUserCache(true);
}

namespace {

// Climbs to the root and looks for the canvas there; null when the node is null or the root
// carries no canvas.
eng::Canvas* CanvasOf(const eng::Node* n) {
  while (n && n->Parent()) n = n->Parent();
  return n ? n->GetComponent<eng::Canvas>() : nullptr;
}

}  // namespace

// Splits UTF-8 text into whole characters, so one wheel tile can hold a letter of several bytes.
// "AÉ" is the bytes 41 C3 89: 41 is below 0x80 and stands alone, C3 >> 5 is 6 and takes two bytes,
// which gives two entries.
std::vector<std::string> SolvingArea::Letters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A byte that cannot start a character counts as one byte long, so the loop moves on even
    // through malformed text.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // The min keeps a character that is cut off at the end of the text within the string.
    out.push_back(s.substr(i, std::min(len, s.size() - i)));
    i += len;
  }
  return out;
}

// Raises ASCII letters alone. The bytes of longer UTF-8 characters are all 0x80 or above, so they
// pass through unchanged: "é" stays "é".
std::string SolvingArea::ToUpper(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// ---- fields and preparation ---------------------------------------------------------------------------------------

SolvingArea::SolvingArea() { wantUpdate = true; }

// The pools are created with new in PreInit and owned here; deleting a null pool does nothing.
SolvingArea::~SolvingArea() {
  delete blockPool;
  delete cellParentPool;
}

// A key that is absent or of the wrong type leaves the field as it was.
void SolvingArea::Deserialize(const nlohmann::json& d) {
  if (d.contains("possibleTwoLineCnt") && d["possibleTwoLineCnt"].is_number_integer())
    possibleTwoLineCnt = d["possibleTwoLineCnt"].get<int>();
  if (d.contains("toastTerm") && d["toastTerm"].is_string()) _toastTerm = d["toastTerm"].get<std::string>();
  if (d.contains("praiseTerm") && d["praiseTerm"].is_string()) _praiseTerm = d["praiseTerm"].get<std::string>();
  if (d.contains("noCoinTerm") && d["noCoinTerm"].is_string()) _noCoinTerm = d["noCoinTerm"].get<std::string>();
}

// Looks up the screen's nodes once and wires the buttons. A name that is not found leaves its
// field null, which is why the later methods test a field before using it. The climb below ends at
// the nearest node with a SceneBase, or at the root when there is none.
void SolvingArea::Awake() {
  // Fields are nodes of the whole in-game screen, found by name.
  eng::Node* screen = node;
  while (screen->Parent() && !screen->GetComponent<SceneBase>()) screen = screen->Parent();
  auto find = [screen](const char* name) { return screen->FindDeep(name); };
  auto text = [&](const char* name) {
    eng::Node* n = find(name);
    return n ? n->GetComponent<eng::Text>() : nullptr;
  };
  auto image = [&](const char* name) {
    eng::Node* n = find(name);
    return n ? n->GetComponent<eng::Image>() : nullptr;
  };
  auto animator = [&](const char* name) {
    eng::Node* n = find(name);
    return n ? n->GetComponent<eng::Animator>() : nullptr;
  };
  if (eng::Node* n = find("answerCellParent")) answerCellParent = n->GetComponent<AnswerCellParent>();
  cellParentList = find("cellParentList");
  // Just the direct children are looked at, and those without a particle system are passed over.
  if (eng::Node* n = find("succesParticles"))
    for (int i = 0; i < n->ChildCount(); ++i)
      if (auto* p = n->Child(i)->GetComponent<eng::ParticleSystem>()) succesParticles.push_back(p);
  if (eng::Node* n = find("flyLayer")) letterFlight = n->GetComponent<LetterFlight>();
  if (eng::Node* n = find("wordBlock")) wordBlock = n->GetComponent<WordBlock>();
  solvingAreaParent = find("solvingAreaParent");
  if (eng::Node* n = find("lineRenderer")) lineRenderer = n->GetComponent<eng::UILineRenderer>();
  if (eng::Node* n = find("debugLineRenderer")) debugLineRenderer = n->GetComponent<eng::UILineRenderer>();
  if (eng::Node* n = find("currentText")) currentText = n->GetComponent<CurrentText>();
  hintBtn = find("hintBtn");
  hintCntObj = find("hintCntObj");
  hintCntTxt = text("hintCntTxt");
  hintAnim = hintBtn ? hintBtn->GetComponent<eng::Animator>() : nullptr;
  if (auto* b = hintBtn ? hintBtn->GetComponent<eng::Button>() : nullptr)
    b->AddListener([this] { OnPressedHintBtn(); });
  showLevel = text("showLevel");
  backGround = image("backGround");
  outDrop = image("outDrop");
  wheelPlate = image("wheelPlate");
  gridPanel = image("gridPanel");
  bonusCoin = text("bonusCoin");
  rewardCoinText1 = text("rewardCoinText1");
  rewardCoinText2 = text("rewardCoinText2");
  toastPopup = animator("toastPopup");
  toastText = text("toastText");
  bonusBtnAnim = animator("bonusBtn");
  bonusWordFly = find("bonusWordFly");
  if (bonusWordFly)
    if (eng::Node* w = bonusWordFly->Find("word")) bonusWordText = w->GetComponent<eng::Text>();
  bonusPlus = text("bonusPlus");
  praiseAnim = animator("praise");
  praiseText = text("praiseText");
  if (eng::Node* n = find("glowParticle")) {
    glowParticle = n->GetComponent<eng::ParticleSystem>();
    particleRect = n;
  }
  // Templates are copied, never shown themselves.
  if (wordBlock) wordBlock->node->SetActive(false);
  if (answerCellParent) answerCellParent->node->SetActive(false);

  RegisterOp("OnPressedHintBtn", [this] { OnPressedHintBtn(); });
  RegisterOp("CheckPossibleComplete", [this] { CheckPossibleComplete(); });
  RegisterOp("MoveLevel", [this] { MoveLevel(); });
  RegisterOp("OnPressedNextLevel", [this] { GoNextOrBackLevel(true); });
  RegisterOp("OnPressedBackLevel", [this] { GoNextOrBackLevel(false); });
}

// Runs after Awake, because the pools are built from the templates found there. The pools are made
// once: a second call keeps them and refreshes the settings, the labels and the sizes.
void SolvingArea::PreInit() {
  selectedBlock.clear();
  answers.clear();
  bonusWords.clear();
  ansDoneList.clear();
  bonusDoneList.clear();
  countryData = SdbManager::GetSdbOrNull<CountryData>();
  if (!blockPool && wordBlock) blockPool = new ObjectPool<WordBlock>(wordBlock, "WordBlock", node, 10, 2);
  if (!cellParentPool && answerCellParent && cellParentList)
    cellParentPool = new ObjectPool<AnswerCellParent>(answerCellParent, "AnsCellParent", cellParentList, 8, 2);
  if (!blockPool || !cellParentPool) eng::LogError("[QZ] in-game screen without tile or row template");
  commonSetting = SdbManager::GetSdbOrNull<CommonSetting>();
  if (!commonSetting) eng::LogError("[DB] no CommonSetting: the in-game screen runs on defaults");
  // Without the settings table the labels are filled from a default-built CommonSetting;
  // Settings() makes the same choice for the prices and rewards.
  static const CommonSetting kDefaults;
  const CommonSetting& cs = commonSetting ? *commonSetting : kDefaults;
  if (bonusCoin) {
    bonusCoin->text = "+";
    bonusCoin->text += std::to_string(cs.bonusReward);
  }
  if (bonusPlus) bonusPlus->text = "+" + std::to_string(cs.bonusReward);
  if (rewardCoinText1) rewardCoinText1->text = std::to_string(cs.adReward);
  if (rewardCoinText2) rewardCoinText2->text = std::to_string(cs.adReward);
  if (currentText) currentText->PreInit();
  stageData = &ProtectedPromplems::Instance();
  bool heightMatched = DeviceUtil::GetScaleMatch() == 1.0f;
  if (solvingAreaParent) solvingAreaParent->rect.sizeDelta = {0, heightMatched ? 1050.0f : 1100.0f};
  lineOffset = 1;
  if (heightMatched && lineRenderer) {
    float worldX = lineRenderer->node->LocalToWorld().ScaleX();
    // Turns a world distance into the line's own units. With a local scale of 1 and a world scale
    // of 0.5 the offset is 2, so two tiles 100 apart in the world are drawn 200 apart in the line.
    // A world scale of 0 keeps the offset at 1.
    if (worldX > 0) lineOffset = lineRenderer->node->rect.localScale.x / worldX;
  }
  // The record keepers of the bonus word index and the word list, until their popups are prepared.
  BonusWordPopup::EnsureInstance();
  DictionaryPopup::EnsureInstance();
  DictionaryScrollView::EnsureInstance();
}

// Just notes the level; InitSolvingArea reads it, brings it into range and builds the board.
void SolvingArea::SetStageAndLevel(StageLevel sl) { currSL = sl; }

// An unknown stage counts as having no levels, so callers get 0 instead of an error.
int SolvingArea::LevelCount(int stageIdx) const {
  StageDic& dic = ProtectedPromplems::Instance().stageData();
  const StageLeveles* levels = dic.Find(stageIdx);
  return levels ? static_cast<int>(levels->list.size()) : 0;
}

const CommonSetting& SolvingArea::Settings() const {
  static const CommonSetting kDefaults;
  return commonSetting ? *commonSetting : kDefaults;
}

// ---- level visit ------------------------------------------------------------------------------------------------

void SolvingArea::InitSolvingArea() {
  // Brings the level index into range before anything is read. With 20 levels, index 20 becomes 19
  // and -1 becomes 0. With no levels the second clamp gives -1, which sends the test below to its
  // empty-level branch. The level moves rely on this and step the index without checking it.
  int levelCount = LevelCount(currSL.stageIdx);
  if (currSL.levelIdx < 0) currSL.levelIdx = 0;
  if (currSL.levelIdx >= levelCount) currSL.levelIdx = levelCount - 1;
  stageDic = &ProtectedPromplems::Instance().stageData();
  const StageLeveles* levels = stageDic->Find(currSL.stageIdx);
  if (levels && currSL.levelIdx >= 0 && currSL.levelIdx < static_cast<int>(levels->list.size())) {
    currStage = levels->list[static_cast<size_t>(currSL.levelIdx)];
  } else {
    // Content without this stage: an empty level rather than a crash.
    eng::LogError("[DB] no level " + std::to_string(currSL.levelIdx) + " in stage " + std::to_string(currSL.stageIdx));
    // A stage without levels left -1 here; 0 makes the label below show level 1.
    currSL.levelIdx = std::max(0, currSL.levelIdx);
    currStage = Stage{};
  }
  answers = currStage.answers.list;
  bonusWords = currStage.bonus.list;
  currWord.clear();
  showString.clear();
  if (currentText) currentText->UpdateText("");
  if (showLevel) showLevel->text = GameUtil::ReplaceXX(eng::Localize("levelButton"), currSL.levelIdx + 1);
  const CountryClass* country = nullptr;
  // Stages count from 1 and levels from 0: stage 3 reads entry 2 of the country list. Stage 0 is
  // refused before the subtraction can go below zero.
  if (countryData && currSL.stageIdx >= 1 && static_cast<size_t>(currSL.stageIdx - 1) < countryData->countryData.size())
    country = &countryData->countryData[static_cast<size_t>(currSL.stageIdx - 1)];
  if (country) {
    if (backGround) backGround->color = country->MainColor();
    if (lineRenderer) lineRenderer->color = country->PickColor();
    if (wheelPlate) wheelPlate->color = country->PlateColor();
    if (outDrop) outDrop->color = country->OutDropColor();
    if (praiseText) praiseText->outlineColor = country->PickColor();
  } else {
    eng::LogError("[DB] no country for stage " + std::to_string(currSL.stageIdx));
  }
  if (lineRenderer) lineRenderer->SetPoints({});
  if (hintAnim) hintAnim->Play("Hint", 0, 0);
  // No press or typed word is carried over from the level before, and the run of found words
  // starts again.
  isPressed = false;
  keyboardTrace = false;
  currWordBlock = nullptr;
  findRun = 0;
  if (praiseAnim) praiseAnim->Play("Hide", 0, 0);
  // OnPressedHintBtn switches the button off once no row can take a hint, so a new level has to
  // switch it back on.
  SetHintButtonTouch(true);
  if (currentText) currentText->Init();
  // Undoes the block that finding the last word put on the whole screen.
  SetSceneTouches(true);
  SetHintCntObj();
  SetWordBlocks();
  SetAnswerCellParent();
  // Stored hints are opened in the rows in use, so this has to follow the building of the grid.
  RestoreHints();
  GameDataManager::Instance().SaveUserCache(true);
  // Until this is set HandleInput ignores the pointer and the idle wave does not count, so it
  // comes after the board is built.
  isInit = true;
  if (debugLineRenderer && debugLineRenderer->node->ActiveInHierarchy()) {
    debugLineRenderer->node->SetAsLastSibling();
    UpdateDebugLine();
  }
}

// Has to run before another level is set up: it gives the tiles and rows back to their pools and
// empties the lists of found words. Each level move in this class calls it first, then changes the
// index, then calls InitSolvingArea.
void SolvingArea::ReleaseSolvingArea() {
  if (letterFlight) letterFlight->StopAll();
  if (bonusWordFly) {
    // The flying word has two tweens under two keys, the node for its position and the address of
    // its scale for its size, so both are stopped.
    eng::Tweens().Kill(bonusWordFly);
    eng::Tweens().Kill(&bonusWordFly->rect.localScale);
    bonusWordFly->SetActive(false);
  }
  // Selected tiles are released while the list still names them, before the pool takes them back.
  for (WordBlock* b : selectedBlock) b->ReleaseWordBlock();
  if (blockPool) blockPool->PushAll(false);
  if (cellParentPool) cellParentPool->PushAll(false);
  ansDoneList.clear();
  bonusDoneList.clear();
  selectedBlock.clear();
  currWordBlock = nullptr;
  if (lineRenderer) lineRenderer->SetPoints({});
  isInit = false;
}

void SolvingArea::SetWordBlocks() {
  if (!blockPool) return;
  std::vector<std::string> letters = Letters(currStage.map);
  const int L = static_cast<int>(letters.size());
  bool heightMatched = DeviceUtil::GetScaleMatch() == 1.0f;
  float s, d;
  // Fewer letters get bigger tiles on a smaller ring: s scales a tile and d is the distance handed
  // to it. Seven letters or more share the last pair.
  if (L <= 4) {
    s = 1.8f;
    d = heightMatched ? 325 : 350;
  } else if (L <= 6) {
    s = heightMatched ? 1.4f : 1.5f;
    d = heightMatched ? 345 : 365;
  } else {
    s = heightMatched ? 1.2f : 1.3f;
    d = heightMatched ? 350 : 375;
  }
  // The plate holds the ring of discs (124 units a tile before scaling) with a margin.
  if (wheelPlate) {
    // For six letters on a screen that is not height matched, s is 1.5 and d is 365: 2 * 365 + 124
    // * 1.5 + 36 = 952. The ring's width is counted between tile centres, so one whole tile is
    // added for the two outer halves.
    float side = 2 * d + 124 * s + 36;
    wheelPlate->node->rect.sizeDelta = {side, side};
  }
  for (int i = 0; i < L; ++i) {
    WordBlock* tile = blockPool->Pop();
    if (!tile) break;
    tile->letterCount = L;
    // Tiles are spread evenly round the circle in negative steps: five letters stand at 0, -72,
    // -144, -216 and -288 degrees. An empty wheel does not enter the loop, so there is no division
    // by zero.
    tile->Init(letters[static_cast<size_t>(i)], -(360.0f / static_cast<float>(L)) * static_cast<float>(i));
    tile->SetBlockSize(s);
    tile->SetDitance(d);
    // Each tile starts to appear 0.05 s after the one before it.
    tile->PlayAppear(0.05f * static_cast<float>(i));
  }
}

// ---- word check -------------------------------------------------------------------------------------------------

bool SolvingArea::WordMatches(const std::string& levelWord, const std::string& trace) {
  // Just the level's word is raised, so "cat" in the level matches a trace "CAT", but a trace
  // "cat" would match nothing. The wheel's letters therefore have to be capitals already.
  return ToUpper(levelWord) == trace;
}

// Two strings grow side by side: showString is what the player sees and currWord is what the
// checks compare. Both have to be cleared together, or the next trace starts with old letters.
void SolvingArea::AddAndShowAnswerText(const std::string& addText) {
  showString = showString.empty() ? addText : showString + addText;
  currWord += addText;
  if (currentText) currentText->UpdateText(showString);
}

void SolvingArea::ShowToast(const std::string& message) {
  if (toastText) toastText->text = message;
  // In the middle of the wheel, inside the ring of tiles: clear of the grid and where the player looks.
  if (toastPopup) toastPopup->node->SetWorldPosition(node->WorldPosition());
  if (toastPopup) toastPopup->Play("ToastPopup", 0, 0);
}

void SolvingArea::ShowPraise(int run) {
  if (run < 2 || !praiseAnim) return;
  // A run of 2 takes word 0, a run of 3 word 1, and longer runs stay on the last one, kPraiseWords
  // - 1. A first find gets no praise.
  int word = std::min(run - 2, kPraiseWords - 1);
  if (praiseText) praiseText->text = eng::Localize(_praiseTerm + std::to_string(word));
  praiseAnim->Play("Praise", 0, 0);
}

// True means a bonus word was found for the first time and recorded. In all other cases it returns
// false and the caller goes on to try the answers.
bool SolvingArea::CheckInBonusWords() {
  auto it = std::find_if(bonusWords.begin(), bonusWords.end(),
                         [this](const std::string& w) { return WordMatches(w, currWord); });
  if (it == bonusWords.end()) return false;
  // This is the level's own spelling, not the capitals of the trace; the done list and the popup's
  // record both hold it.
  const std::string word = *it;
  if (Contains(bonusDoneList, word)) {
    if (currentText) currentText->ShakeAnim();
    ShowToast(eng::Localize(_toastTerm));
    return false;
  }
  bonusDoneList.push_back(word);
  // The reward is part of the same change of the record: credited now and saved with the word, so a stop
  // during the flight loses nothing; the flight and the coin bar only show it.
  auto& user = User();
  size_t lan = Lan();
  // The old amount is kept so the credit can be taken back exactly. Subtracting the reward could
  // miss when AddClamped has cut the sum at its limit.
  const int before = lan < user.coin.size() ? user.coin[lan] : 0;
  if (lan < user.coin.size()) user.coin[lan] = CoinManager::AddClamped(before, Settings().bonusReward);
  BonusWordPopup* popup = BonusWordPopup::EnsureInstance();
  if (!popup || !popup->AddBonusWord(currSL, word)) {
    if (lan < user.coin.size()) user.coin[lan] = before;  // nothing was recorded, so nothing is paid
    ShowToast(eng::Localize(_toastTerm));
    return false;
  }
  // The flight starts 0.2 s later, when the caller has already cleared showString, so the word is
  // kept aside here.
  _bonusFlyWord = showString;
  if (currentText) currentText->BonusAnim();
  PlayEffect(EffectSound::Bonus);
  return true;
}

// True when an answer is found for the first time. An unknown word shakes the text; a repeated one
// plays its row's animation. Both return false, so the caller plays the same sound and ends the
// run.
bool SolvingArea::CheckInAnswers() {
  auto it =
      std::find_if(answers.begin(), answers.end(), [this](const std::string& w) { return WordMatches(w, currWord); });
  if (it == answers.end()) {
    if (currentText) currentText->ShakeAnim();
    return false;
  }
  // Rows stand in the order of the answers: the third answer, index 2, opens the third row in use.
  // A missing row skips the picture, but the word still counts as found.
  size_t i = static_cast<size_t>(it - answers.begin());
  AnswerCellParent* row =
      cellParentPool && i < cellParentPool->PopList().size() ? cellParentPool->PopList()[i] : nullptr;
  if (Contains(ansDoneList, *it)) {
    if (currentText) currentText->ClearAnim();
    if (row) row->PlayAnim();
    return false;
  }
  ansDoneList.push_back(*it);
  // The flight reads selectedBlock, so it has to start before the caller empties the trace.
  if (row) FlyToRow(row);
  if (currentText) currentText->ClearAnim();
  return true;
}

// Sends the i-th traced tile to the i-th cell of the row and tells the row when to open its cells.
// The word is already in ansDoneList by now, so the flight decides nothing.
void SolvingArea::FlyToRow(AnswerCellParent* row) {
  const std::vector<AnswerCell*>* cells = row->cellPool ? &row->cellPool->PopList() : nullptr;
  // Reduced motion, or a trace that does not line up with the cells: the row opens where it is.
  if (!letterFlight || eng::ReducedMotion() || !cells || cells->size() != selectedBlock.size()) {
    row->ClearWord();
    return;
  }
  // The discs take the trace line's colour, which InitSolvingArea sets from the country.
  eng::Color disc = lineRenderer ? lineRenderer->color : eng::Color{0.64f, 0.05f, 0.29f, 1};
  for (size_t i = 0; i < cells->size(); ++i) {
    WordBlock* tile = selectedBlock[i];
    AnswerCell* cell = (*cells)[i];
    LetterFlight::Leg leg;
    // The letter comes from the cell, so what flies is what the cell will show when it opens.
    leg.letter = cell->myText;
    leg.disc = disc;
    leg.ink = eng::Color::White();
    eng::Node* face = cell->emptyBg ? cell->emptyBg->node : cell->node;
    leg.from = eng::Vec3{tile->BGPos().x, tile->BGPos().y, 0};
    leg.to = face->WorldPosition();
    eng::Node* tileFace = tile->tileDisc ? tile->tileDisc->node : tile->node;
    // Size times world scale gives the size in world units, which is what a Leg asks for: a disc
    // 124 wide at a scale of 1.5 starts at 186.
    leg.fromSide = tileFace->rect.sizeDelta.x * tileFace->LocalToWorld().ScaleX();
    leg.toSide = face->rect.sizeDelta.y * face->LocalToWorld().ScaleY();
    // A face without a height of its own is taken as 90 units high, so the disc does not shrink to
    // nothing.
    if (leg.toSide <= 0) leg.toSide = 90 * face->LocalToWorld().ScaleY();
    if (eng::Text* t = cell->textObj[1]) {
      leg.font = t->font;
      leg.fontSize = t->fontSize * t->node->LocalToWorld().ScaleX();
    }
    leg.delay = letterFlight->stagger * static_cast<float>(i);
    letterFlight->Fly(leg);
  }
  // The row gets the first landing time and the step between letters, to keep pace with the
  // flight. At the default times the letters land after 0.42, 0.49 and 0.56 s.
  row->ClearWord(letterFlight->LandTime(0), letterFlight->stagger);
}

// Ends a trace, whether by finger or by SetIsPressed(false). Bonus words are tried first, and the
// answers just when that gives false, so one trace can count once. The trace is cleared last,
// because both checks and the flight read it.
void SolvingArea::UnPressAndCheckTextBlocks() {
  if (selectedBlock.empty()) return;
  bool bonus = CheckInBonusWords();
  bool answer = false;
  if (bonus) {
    eng::Invoke(this, "BonusAnimStart", 0.2f, [this] { BonusAnimStart(); });
  } else {
    answer = CheckInAnswers();
    if (answer) {
      // A word enters ansDoneList once, so equal sizes mean the level is complete. For the 1.5 s
      // until ClearGame the coin buttons and all touches are blocked, so the board cannot be
      // played on meanwhile. ClearGame frees the coin buttons; the touches come back with the next
      // InitSolvingArea.
      if (ansDoneList.size() == answers.size()) {
        SetCoinButtonsBlocked(true);
        eng::Invoke(this, "ClearGame", 1.5f, [this] { ClearGame(); });
        SetSceneTouches(false);
      }
      if (debugLineRenderer && debugLineRenderer->node->ActiveInHierarchy()) UpdateDebugLine();
    }
  }
  if (!bonus && !answer) PlayEffect(EffectSound::AlreadyFound);
  // An answer lengthens the run, a new bonus word leaves it alone and anything else ends it.
  // Answer, bonus word, answer is a run of 2 and earns praise.
  if (answer) ShowPraise(++findRun);
  else if (!bonus) findRun = 0;
  // Releases every tile in use, not just the traced ones.
  if (blockPool)
    for (WordBlock* b : blockPool->PopList()) b->ReleaseWordBlock();
  isPressed = false;
  keyboardTrace = false;
  currWord.clear();
  currWordBlock = nullptr;
  showString.clear();
  selectedBlock.clear();
  if (lineRenderer) lineRenderer->node->SetActive(false);
}

// Drops the trace without checking it: no sound, no toast, and the run of found words stays as it
// was.
void SolvingArea::CancelTrace() {
  if (blockPool)
    for (WordBlock* b : blockPool->PopList()) b->ReleaseWordBlock();
  isPressed = false;
  keyboardTrace = false;
  currWord.clear();
  currWordBlock = nullptr;
  showString.clear();
  selectedBlock.clear();
  if (lineRenderer) lineRenderer->node->SetActive(false);
  if (currentText) currentText->UpdateText("");
}

// ---- wheel and trace --------------------------------------------------------------------------------------------

void SolvingArea::Update(float dt) {
  auto& ptr = eng::Engine::Get().pointer;
  bool down = ptr.IsPressed();
  // A press and release between two frames still counts as a release.
  bool wentDown = down && !_pointerWasDown;
  // A finger on the wheel takes over from typed letters.
  if (wentDown && keyboardTrace) CancelTrace();
  // The second half catches a tap that began and ended between two frames: isPressed is set
  // although the pointer was not seen down. A typed word also sets isPressed with no finger down,
  // so keyboardTrace is excluded, or the word would end after its first letter.
  bool wentUp = !down && (_pointerWasDown || (isPressed && !keyboardTrace));
  _pointerWasDown = down;
  // Input goes first, so the idle test below sees the trace as it stands after this frame's press
  // or release.
  HandleInput(wentDown, wentUp, ptr.Position());
  // The idle wave: only while the board is shown, free and untouched.
  PopupManager* pm = PopupManager::Instance();
  auto* sm = SceneManager::Instance();
  // Without a ready scene manager the board counts as shown; HandleInput makes the same choice.
  bool shown = isInit && (!sm || !sm->IsInitialized() || sm->CurrentSceneKind() == SCENE_KIND::INGAME);
  bool free = !down && selectedBlock.empty() && (!pm || !pm->IsInit() || pm->IsStackEmpty()) &&
              (!InGameManager::Instance || !InGameManager::Instance->Group() ||
               InGameManager::Instance->Group()->blocksRaycasts);
  // Any interruption starts the wait again from zero, so the wave needs kIdleWaveAfter seconds
  // without a break.
  if (!shown || !free) {
    idleTime = 0;
    return;
  }
  idleTime += dt;
  if (idleTime >= kIdleWaveAfter) {
    idleTime = 0;
    PlayIdleWave();
  }
}

// The hops start 0.09 s apart, which makes the wave run round the wheel: with five tiles the last
// one starts after 0.36 s.
void SolvingArea::PlayIdleWave() {
  if (!blockPool) return;
  const auto& tiles = blockPool->PopList();
  for (size_t i = 0; i < tiles.size(); ++i) tiles[i]->PlayIdleHop(0.09f * static_cast<float>(i));
}

void SolvingArea::HandleInput(bool pointerDown, bool pointerUp, eng::Vec2 pointerScreenPx) {
  // Stored before any early return, because PointerWorldPosition reads it later, also when a tile
  // is selected outside this call.
  _pointerPx = pointerScreenPx;
  if (!isInit) return;
  // Only while the in-game screen is the one shown.
  if (auto* sm = SceneManager::Instance(); sm && sm->IsInitialized() && sm->CurrentSceneKind() != SCENE_KIND::INGAME)
    return;
  if (pointerDown) isPressed = true;
  if (pointerUp) {
    // A release without a press is ignored, for example when a level was set up while the finger
    // was down and isPressed was reset.
    if (!isPressed) return;
    isPressed = false;
    UnPressAndCheckTextBlocks();
  }
  if (isPressed) {
    // Redrawn on each call while pressed, since the free end of the line follows the pointer.
    if (!selectedBlock.empty()) UpdateLine();
    isPossibleSelect = true;
  }
}

// Setting the same value again does nothing. Going from pressed to not pressed checks the word
// just as a finger's release does.
void SolvingArea::SetIsPressed(bool isPress) {
  if (isPress == isPressed) return;
  isPressed = isPress;
  if (!isPressed) UnPressAndCheckTextBlocks();
}

// Adds a tile to the end of the trace. It does not look whether the tile is in the trace already:
// a second call with the same tile would add its letter twice.
void SolvingArea::PressedCheckTextBlock(WordBlock* block) {
  if (!isPressed || !block) return;
  if (lineRenderer) lineRenderer->node->SetActive(true);
  currWordBlock = block;
  // The first tile of a trace brings up the word display; this has to be asked before the push
  // below makes the list non-empty.
  if (selectedBlock.empty() && currentText) {
    currentText->node->SetActive(true);
    currentText->StartAnim();
  }
  selectedBlock.push_back(block);
  AddAndShowAnswerText(block->myText);
  PlayEffect(EffectSound::WordSelect);
  SetBlockBtnSize();
  // The line reaches the new tile in this frame, not the next.
  UpdateLine();
}

void SolvingArea::CheckRemoveBlock(WordBlock* block) {
  // Goes back one step when the trace returns to the tile before the last: with C, A, T selected,
  // A drops T, while C or T change nothing. The size test comes first because size() - 2 would
  // wrap round for a shorter trace.
  if (!isPressed || selectedBlock.size() < 2 || selectedBlock[selectedBlock.size() - 2] != block) return;
  selectedBlock.back()->ReleaseWordBlock();
  selectedBlock.pop_back();
  currWordBlock = block;
  // Both strings are built again from the tiles that remain, so a letter of several bytes
  // disappears as a whole.
  showString.clear();
  currWord.clear();
  for (WordBlock* b : selectedBlock) AddAndShowAnswerText(b->myText);
  SetBlockBtnSize();
  UpdateLine();
}

// Without a canvas at the root the screen position is returned unconverted.
eng::Vec2 SolvingArea::PointerWorldPosition() const {
  eng::Canvas* c = CanvasOf(node);
  return c ? c->ScreenToCanvas(_pointerPx) : _pointerPx;
}

// Draws through the selected tiles in order and then to the pointer. Points are measured from this
// node's centre and multiplied by lineOffset to fit the line's own scale.
void SolvingArea::UpdateLine() {
  if (!lineRenderer) return;
  eng::Vec2 origin = node->WorldPosition().xy();
  std::vector<eng::Vec2> points;
  points.reserve(selectedBlock.size() + 1);
  for (WordBlock* b : selectedBlock) points.push_back((b->BGPos() - origin) * lineOffset);
  // A trace from the keyboard ends at its last tile: the mouse pointer may rest anywhere.
  if (!keyboardTrace) points.push_back((PointerWorldPosition() - origin) * lineOffset);
  lineRenderer->SetPoints(std::move(points));
}

void SolvingArea::UpdateDebugLine() {
  if (!debugLineRenderer || !blockPool) return;
  // Takes the first answer that is not found yet; when none is left the line stays as it was.
  auto pending =
      std::find_if(answers.begin(), answers.end(), [this](const std::string& a) { return !Contains(ansDoneList, a); });
  if (pending == answers.end()) return;
  eng::Vec2 origin = node->WorldPosition().xy();
  std::vector<eng::Vec2> points;
  for (const std::string& letter : Letters(ToUpper(*pending))) {
    for (WordBlock* b : blockPool->PopList()) {
      if (b->myText != letter) continue;
      eng::Vec2 p = b->BGPos() - origin * lineOffset;
      // A tile whose point is already in the line is passed over, so the second E of a word goes
      // to another E tile.
      if (std::find(points.begin(), points.end(), p) != points.end()) continue;
      points.push_back(p);
      break;
    }
  }
  debugLineRenderer->SetPoints(std::move(points));
}

// ---- hints ------------------------------------------------------------------------------------------------------

void SolvingArea::SetHintButtonTouch(bool on) {
  // With the raycast target off, the button no longer receives touches; its look is not changed
  // here.
  if (!hintBtn) return;
  if (auto* g = hintBtn->GetComponent<eng::Graphic>()) g->raycastTarget = on;
}

// Opens one letter for a hint item or, without an item, for coins. It does nothing during a trace.
// Rows that are solved or already fully open do not count, and when no other row is left the
// button is switched off and nothing is spent.
void SolvingArea::OnPressedHintBtn() {
  if (!selectedBlock.empty() || !cellParentPool) return;
  const auto& rows = cellParentPool->PopList();
  std::vector<AnswerCellParent*> candidates;
  for (AnswerCellParent* r : rows)
    if (!r->isClear() && !r->isAllOpen()) candidates.push_back(r);
  if (candidates.empty()) {
    eng::Log("[DB] ALL OPEN CANT USE HINT!!");
    SetHintButtonTouch(false);
    return;
  }
  auto& user = User();
  size_t lan = Lan();
  if (!user.isHintFirst) {
    // Marked and saved before the popup is asked for, so the explanation comes once. When the
    // popup does show, this press spends nothing and opens no letter.
    user.isHintFirst = true;
    GameDataManager::Instance().SaveUserCache(true);
    // Until the explanation popup exists, the first press gives its hint at once.
    if (AskPopup(PopupType::HINT, false)) return;
  }
  bool spentItem = false;
  // Items go before coins, and spentItem remembers the choice because an item still has to be
  // saved below, while ChangeCoins saves by itself.
  if (lan < user.hintItem.size() && user.hintItem[lan] >= 1) {
    user.hintItem[lan] -= 1;
    spentItem = true;
    SetHintCntObj();
  } else if (lan >= user.coin.size() || user.coin[lan] < Settings().hintCost) {
    // Nothing is spent: the free coins offer when the game has it, else a word on screen.
    auto* ad = AdManager::Existing();
    bool videoReady = ad && ad->IsRewardedVideoReady(RewardPlacement::GetCoin);
    if (!videoReady || !AskPopup(PopupType::ADS, false)) {
      ShowToast(eng::Localize(_noCoinTerm));
      PlayEffect(EffectSound::AlreadyFound);
    }
    return;
  } else {
    ChangeCoins(-Settings().hintCost);
  }
  int M = 0;
  for (AnswerCellParent* r : candidates) M = std::max(M, r->length);
  // Searches letter by letter across the rows: the first letter of each row from top to bottom,
  // then the second letters. With the first letters of both rows open, the next hint is letter 1
  // of row 0. The loop runs over all rows, not just the candidates, so that x stays the row number
  // stored for RestoreHints. Shorter rows are also asked for a y past their end, which HintOpen
  // has to refuse with false.
  for (int y = 0; y < M; ++y) {
    for (size_t x = 0; x < rows.size(); ++x) {
      if (!rows[x]->HintOpen(y, true)) continue;
      // Only the furthest level keeps its letters; a hint item is spent in any level. Either is saved at once.
      bool keep = lan < user.maxSL.size() && user.maxSL[lan] == currSL && lan < user.hintList.size();
      // Stored as row, then letter, both from 0: the third letter of the second row is (1, 2).
      if (keep) user.hintList[lan].list.push_back(eng::Vec2(static_cast<float>(x), static_cast<float>(y)));
      if (keep || spentItem) GameDataManager::Instance().SaveUserCache(true);
      return;
    }
  }
  if (spentItem) GameDataManager::Instance().SaveUserCache(true);
}

// Opens the saved hints again, but just on the furthest level, since the stored positions belong
// to that one. It neither spends nor saves anything.
void SolvingArea::RestoreHints() {
  auto& user = User();
  size_t lan = Lan();
  if (!cellParentPool || lan >= user.maxSL.size() || lan >= user.hintList.size() || !(user.maxSL[lan] == currSL))
    return;
  const auto& rows = cellParentPool->PopList();
  // The tests are written as "not at least 0", so a value that is not a number is skipped along
  // with the negative ones.
  for (const eng::Vec2& p : user.hintList[lan].list) {
    // Stored data is outside input: positions that do not fit this level are skipped.
    if (!(p.x >= 0) || !(p.y >= 0) || p.x >= static_cast<float>(rows.size())) continue;
    // Checked against the row count above, so the index is valid; the row's own length can be
    // tested once the row is known.
    AnswerCellParent* row = rows[static_cast<size_t>(std::floor(p.x))];
    if (p.y >= static_cast<float>(row->length)) continue;
    row->HintOpen(static_cast<int>(std::floor(p.y)), false);
  }
}

void SolvingArea::SetHintCntObj() {
  auto& user = User();
  size_t lan = Lan();
  int items = lan < user.hintItem.size() ? user.hintItem[lan] : 0;
  // The counter is hidden at zero, when a hint is paid in coins.
  if (hintCntObj) hintCntObj->SetActive(items > 0);
  if (hintCntTxt) hintCntTxt->text = std::to_string(items);
}

// ---- completion and level moves -----------------------------------------------------------------------------------

void SolvingArea::SetCoinButtonsBlocked(bool blocked) {
  // The state is kept here as well, so it holds even when there is no coin bar to tell.
  coinButtonsBlocked = blocked;
  if (CoinManager::Instance) CoinManager::Instance->isBlockBtn = blocked;
}

// Runs 1.5 s after the last word. Progress is written and saved before any popup is asked for, so
// closing the game during the popup keeps the clear.
void SolvingArea::ClearGame() {
  auto& user = User();
  size_t lan = Lan();
  lastClearWasFirst = false;
  // True when the level cleared is the furthest one or beyond it. A replay of an earlier level
  // leaves the progress and the stored hints alone.
  if (lan < user.maxSL.size() && user.maxSL[lan] <= currSL) {
    // The stored hints are bare positions without a level, so they must go before the furthest
    // level moves on, or RestoreHints would open them in the next one.
    if (lan < user.hintList.size()) user.hintList[lan].list.clear();
    // In a stage of 20 levels, clearing index 18 leads to 19. Clearing 19 gives 20, which is past
    // the end, so the next is level 0 of the following stage.
    StageLevel next(currSL.stageIdx, currSL.levelIdx + 1);
    if (next.levelIdx >= LevelCount(currSL.stageIdx)) next = StageLevel(currSL.stageIdx + 1, 0);
    user.maxSL[lan] = next;
    lastClearWasFirst = true;
  }
  // Every clear counts, replays too.
  if (user.gameEndCount < std::numeric_limits<int>::max()) ++user.gameEndCount;
  GameDataManager::Instance().SaveUserCache(true);
  // Only a first clear moves the level clear popup's gauge (the popup of this run, if it is part of the game).
  if (PopupManager* pm = PopupManager::Instance(); pm && pm->IsInit())
    if (auto* popup = pm->GetPopup<LevelClearPopup>(PopupType::LEVEL_CLEAR)) popup->isUpdateGauge = lastClearWasFirst;
  SetCoinButtonsBlocked(false);
  // A request the manager drops (another popup animating) counts as not shown, so the player still goes on.
  bool shown =
      AskPopup(PopupType::LEVEL_CLEAR, false) && PopupManager::Instance()->StackContains(PopupType::LEVEL_CLEAR);
  if (BonusWordPopup* bp = BonusWordPopup::EnsureInstance()) bp->CheckOverBonusDictionary();
  eng::Log("[DB] LEVEL CLEAR!! LOCAL DATA!! : " + user.ToJsonText());
  // Without the level clear popup the player still goes on: the next level, or the stage menu after the last.
  if (!shown) eng::Invoke(this, "GoOnWithoutPopup", kGoOnDelay, [this] { GoOnAfterClear(); });
}

void SolvingArea::GoOnAfterClear() {
  if (IsStageClear()) {
    // The menu is told which stage to show before the scene changes to it.
    if (LevelMenu::Instance) LevelMenu::Instance->stage = currSL.stageIdx;
    if (auto* sm = SceneManager::Instance()) sm->ChangeScene(SCENE_KIND::STAGE);
  } else {
    GoNextLevel();
  }
}

// Indexes start at 0, so in a stage of 20 levels this is true at index 19.
bool SolvingArea::IsStageClear() const { return currSL.levelIdx + 1 == LevelCount(currSL.stageIdx); }

void SolvingArea::GoNextLevel() {
  ReleaseSolvingArea();
  currSL.levelIdx += 1;
  InitSolvingArea();
}

// May step to -1 or past the last level; InitSolvingArea brings the index back, so at either end
// the same level is set up again.
void SolvingArea::GoNextOrBackLevel(bool isNext) {
  ReleaseSolvingArea();
  currSL.levelIdx += isNext ? 1 : -1;
  InitSolvingArea();
}

// Jumps to the level number written in testMove, counted from 1 as on the label: "12" or "+12"
// gives index 11. Empty or unreadable text leaves the current level untouched.
void SolvingArea::MoveLevel() {
  if (testMove.empty()) return;
  int n = 0;
  const char* first = testMove.data();
  const char* last = first + testMove.size();
  // from_chars does not accept a leading plus sign, so it is stepped over first.
  if (*first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, n);
  // Text after the number is refused too: "12a" stops the reading before the end of the string.
  if (ec != std::errc() || end != last) return;
  ReleaseSolvingArea();
  currSL.levelIdx = n - 1;
  InitSolvingArea();
}

// Logs whether each answer can be spelled with the wheel's letters; it changes nothing and stops
// at the first answer that cannot.
void SolvingArea::CheckPossibleComplete() {
  std::vector<std::string> wheel = Letters(currStage.map);
  for (const std::string& answer : answers) {
    // Every answer starts with a full wheel, since tiles are free again after each word.
    std::vector<std::string> pool = wheel;
    for (const std::string& letter : Letters(ToUpper(answer))) {
      auto it = std::find(pool.begin(), pool.end(), letter);
      if (it == pool.end()) {
        eng::Log("[DB] IMPOSSIBLE ANSWER!!! - Stage : " + std::to_string(currSL.stageIdx) +
                 ", Level : " + std::to_string(currSL.levelIdx));
        return;
      }
      // A tile serves once within a word, so "NOON" needs two N tiles and two O tiles.
      pool.erase(it);
    }
  }
  eng::Log("[DB] POSSIBLE ANSWER!!!");
}

// ---- bonus reward -------------------------------------------------------------------------------------------------

void SolvingArea::BonusAnimStart() {
  // Without the glow or the button there is nothing to fly to, so the sequence goes straight to
  // its last part.
  if (!glowParticle || !bonusBtnAnim) {
    BonusAnim();
    return;
  }
  // Puts the glow back to its starting place, because the last flight left it at the button.
  if (particleRect) particleRect->rect.anchoredPosition = {0, 0};
  glowParticle->Play();
  eng::Tweens().Kill(glowParticle);
  eng::Node* glow = glowParticle->node;
  eng::Node* star = bonusBtnAnim->node->FindDeep("icon");
  eng::Vec3 target = (star ? star : bonusBtnAnim->node)->WorldPosition();
  FlyBonusWord(target);
  // Its end starts BonusAnim. The word's flight takes the same kBonusFlyTime, so the two arrive
  // together, and the sequence goes on even when FlyBonusWord has returned early.
  eng::Tweens()
      .To<eng::Vec3>(
          this, glowParticle, [glow] { return glow->WorldPosition(); },
          [glow](const eng::Vec3& p) { glow->SetWorldPosition(p); }, target, kBonusFlyTime)
      .SetEase(eng::Ease::InExpo)
      .OnComplete([this] { BonusAnim(); });
}

// Just a picture beside the glow: when it is left out, for reduced motion or a missing node, the
// reward is not affected.
void SolvingArea::FlyBonusWord(eng::Vec3 target) {
  if (!bonusWordFly || !currentText || _bonusFlyWord.empty() || eng::ReducedMotion()) return;
  eng::Node* fly = bonusWordFly;
  eng::Node* pill = currentText->node;
  if (bonusWordText) {
    bonusWordText->text = _bonusFlyWord;
    if (currentText->currentTxt) {
      // Font and size are copied from the word display, so the copy looks the same when it leaves.
      bonusWordText->font = currentText->currentTxt->font;
      bonusWordText->fontSize = currentText->currentTxt->fontSize;
    }
  }
  fly->rect.sizeDelta = pill->rect.sizeDelta;
  fly->SetActive(true);
  fly->SetAsLastSibling();
  fly->SetWorldPosition(pill->WorldPosition());
  // It leaves the pill at the size the pill has swollen to, and reaches the star small.
  constexpr float kFrom = 1.2f, kTo = 0.3f;
  fly->rect.localScale = {kFrom, kFrom, 1};
  // Position and scale are tweened under separate keys; both old tweens must go, or a quick second
  // bonus word would be pulled by two flights at once.
  eng::Tweens().Kill(fly);
  eng::Tweens().Kill(&fly->rect.localScale);
  eng::Tweens()
      .To<eng::Vec3>(
          this, fly, [fly] { return fly->WorldPosition(); }, [fly](const eng::Vec3& p) { fly->SetWorldPosition(p); },
          target, kBonusFlyTime)
      .SetEase(eng::Ease::InCubic)
      .OnComplete([fly] { fly->SetActive(false); });
  eng::Tweens()
      .FromTo<eng::Vec3>(
          this, &fly->rect.localScale, [fly](const eng::Vec3& s) { fly->rect.localScale = s; },
          eng::Vec3{kFrom, kFrom, 1}, eng::Vec3{kTo, kTo, 1}, kBonusFlyTime)
      .SetEase(eng::Ease::InQuad);
}

void SolvingArea::BonusAnim() {
  if (glowParticle) glowParticle->Stop();
  if (bonusBtnAnim) bonusBtnAnim->Play("BonusBtn", 0, 0);
  // The wallet waits 0.75 s after the button's animation starts.
  eng::Invoke(this, "GetBonusCoin", 0.75f, [this] { GetBonusCoin(); });
}

// Adds no coins: CheckInBonusWords has already credited and recorded them, so this just shows the
// total.
void SolvingArea::GetBonusCoin() {
  if (CoinManager::Instance) CoinManager::Instance->ShowWallet();
}

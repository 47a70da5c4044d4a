/*
 * Splits a word into letters and runs one answer row from hidden to found. AnswerCellParent takes
 * one AnswerCell per letter from its own pool and lays them side by side. From then on it reaches
 * them through the pool's pop list, whose order the code treats as letter order. Hints and found
 * words set a cell's IsOpen at once, while the effects run later through Invoke, staggered by
 * letter. Awake must find the nodes before PreInit builds on them, and Release must return the
 * cells before Init(word) fills the row again.
 */
#include "game/answer_cell.h"

#include "app/sound_manager.h"
#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "game/in_game_manager.h"
#include "game/solving_area.h"
#include "menus/screens.h"
#include "popups/dictionary_popup.h"
#include "popups/popup_manager.h"

// Joining the returned pieces gives the input back, byte for byte. The bytes EA B0 80 61 give two
// letters: one of three bytes and one of a single byte. An empty word gives an empty list.
std::vector<std::string> SplitLetters(std::string_view word) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < word.size()) {
    auto lead = static_cast<unsigned char>(word[i]);
    // The top bits of the lead byte tell the length: 0xEA >> 4 is 0xE, so three bytes. A
    // continuation byte or an invalid lead counts as one.
    size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // A cut or stray byte stays a letter of its own rather than swallowing the next one.
    size_t n = 1;
    while (n < len && i + n < word.size() && (static_cast<unsigned char>(word[i + n]) & 0xC0) == 0x80) ++n;
    out.emplace_back(word.substr(i, n));
    // n is at least 1, so the loop ends on malformed input too.
    i += n;
  }
  return out;
}

namespace {
// The country whose colours are shown: the stage selected in the level menu.
const CountryClass* SelectedCountry(const std::vector<CountryClass>* countries) {
  if (!countries || !LevelMenu::Instance) return nullptr;
  // Stages count from 1 and the table from 0: stage 1 reads entry 0, and stage 0 gives -1, which
  // is refused below.
  int idx = LevelMenu::Instance->stage - 1;
  if (idx < 0 || idx >= static_cast<int>(countries->size())) {
    eng::Log("[QZ] no country for stage " + std::to_string(idx + 1) + "; answer cells keep their template colours");
    return nullptr;
  }
  return &(*countries)[static_cast<size_t>(idx)];
}

struct LetterLook {
  float y;
  float size;
};
// By content language: Korean, English, Japanese.
constexpr LetterLook kLetterLook[3] = {{-5, 68}, {-10, 68}, {5, 65}};
}  // namespace

// ---- AnswerCell ------------------------------------------------------------------------------------------------

void AnswerCell::Deserialize(const nlohmann::json& d) {
  // Entries past the third are ignored. A slot without a string is left as it was, and while it is
  // null Init(letter) keeps the font already on the text.
  if (d.contains("fonts") && d["fonts"].is_array())
    for (size_t i = 0; i < fonts.size() && i < d["fonts"].size(); ++i)
      if (d["fonts"][i].is_string()) fonts[i] = eng::LoadFont(d["fonts"][i].get<std::string>());
}

void AnswerCell::Awake() {
  UIObject::Awake();
  hintBlock = node->Find("hintBlock");
  answerBlock = node->Find("answerBlock");
  if (auto* n = node->Find("bg")) emptyBg = n->GetComponent<eng::Image>();
  if (hintBlock) {
    // Index 0 is the hint face's letter and 1 the word face's; Init(letter) colours them by these
    // positions.
    if (auto* n = hintBlock->Find("textObj")) textObj[0] = n->GetComponent<eng::Text>();
    hintBg = hintBlock->GetComponent<eng::Image>();
  }
  if (answerBlock) {
    if (auto* n = answerBlock->Find("textObj")) textObj[1] = n->GetComponent<eng::Text>();
    answerBg = answerBlock->GetComponent<eng::Image>();
  }
  if (!hintBlock || !answerBlock || !textObj[0] || !textObj[1])
    eng::LogError("[QZ] answer cell " + node->name + " lacks its faces or letters");
}

void AnswerCell::PreInit() {
  myAnim = node->GetComponent<eng::Animator>();
  // Points into the table's own vector, so the table must outlive the cell.
  if (auto* cd = SdbManager::GetSdbOrNull<CountryData>()) countries = &cd->countryData;
}

void AnswerCell::Init() { QelObject::Init(); }

void AnswerCell::Release() {
  // A delayed effect left pending would play on this cell after the pool had given it to another
  // word.
  eng::CancelInvoke(this);
  QelObject::Release();
}

void AnswerCell::Init(const std::string& _myText) {
  myText = _myText;
  int lan = GameDataManager::userInfoCache.currentLan;
  // The language indexes both the look table and the fonts, three entries each, so any other value
  // falls back to the first.
  if (lan < 0 || lan > 2) lan = 0;
  const LetterLook& look = kLetterLook[lan];
  for (eng::Text* t : textObj) {
    if (!t) continue;
    t->text = myText;
    if (fonts[static_cast<size_t>(lan)]) t->font = fonts[static_cast<size_t>(lan)];
    t->fontSize = look.size;
    t->node->rect.anchoredPosition = {0, look.y};
  }
  if (answerBlock) answerBlock->SetActive(false);
  if (hintBlock) hintBlock->SetActive(false);
  // With no selected country the tints are skipped and the cell keeps the colours it has.
  if (const CountryClass* c = SelectedCountry(countries)) {
    eng::Color ink = c->TextColor();
    if (emptyBg) emptyBg->color = c->CellColor();
    // A hint letter sits on the light tile colour, as on the wheel, so it reads at the wheel's contrast.
    if (hintBg) hintBg->color = c->TileColor();
    // The word face carries the country's ink with the cell colour as its letter, so found words stand out
    // from hint letters.
    if (answerBg) answerBg->color = ink;
    if (textObj[0]) textObj[0]->color = ink;
    if (textObj[1]) textObj[1]->color = eng::Color::White();
  }
  IsOpen = false;
}

void AnswerCell::ClearWord(int idx) {
  if (answerBlock) answerBlock->SetActive(true);
  // Set before the effect plays, so a hint can't pick this letter while it waits its turn.
  IsOpen = true;
  eng::Invoke(this, "PlayClearEff", 0.1f * static_cast<float>(idx), [this] { PlayClearEff(); });
}

void AnswerCell::LandWord(float landAt) {
  // The letter counts as open while still in flight, although its face appears only at landAt;
  // HintOpen and isAllOpen rely on this.
  IsOpen = true;
  eng::Invoke(this, "LandWord", landAt, [this] {
    if (answerBlock) answerBlock->SetActive(true);
    PlayClearEff();
  });
}

// Touches neither the faces nor IsOpen, so it suits a row that is already showing. Letter 4
// flashes after 0.2 s.
void AnswerCell::OverlabWord(int idx) {
  eng::Invoke(this, "PlayOverlabEff", 0.05f * static_cast<float>(idx), [this] { PlayOverlabEff(); });
}

void AnswerCell::HintWord(bool isAnim) {
  if (isAnim) {
    if (myAnim) {
      myAnim->Play("UseHint");
      // The pop starts from its first pose in this frame, not from the face's last one.
      myAnim->Advance(0);
    }
    SoundManager::Instance()->PlayEffect(EffectSound::Hint);
  }
  // Without animation the letter opens silently, but the face and the open state are set either
  // way.
  if (hintBlock) hintBlock->SetActive(true);
  IsOpen = true;
}

void AnswerCell::PlayClearEff() {
  if (myAnim) myAnim->Play("ClearWord");
  SoundManager::Instance()->PlayEffect(EffectSound::Pop);
}

void AnswerCell::PlayOverlabEff() {
  if (myAnim) myAnim->Play("Overlab");
}

// ---- AnswerCellParent --------------------------------------------------------------------------------------------

AnswerCellParent::AnswerCellParent() = default;
AnswerCellParent::~AnswerCellParent() = default;

void AnswerCellParent::Awake() {
  UIObject::Awake();
  parent = node->Find("parent");
  if (eng::Node* tpl = node->Find("answerCell")) answerCell = tpl->GetComponent<AnswerCell>();
  if (!parent || !answerCell) eng::LogError("[QZ] answer row " + node->name + " lacks its cell template or parent");
  RegisterOp("OnPressedText", [this] { OnPressedText(); });
  RegisterOp("PlayParticle", [this] { PlayParticle(); });
}

void AnswerCellParent::PreInit() {
  myAnim = node->GetComponent<eng::Animator>();
  // Needs both nodes found by Awake. Without a pool the row has no cells: HintOpen then refuses
  // every index and isAllOpen reports true.
  if (answerCell && parent) cellPool = std::make_unique<ObjectPool<AnswerCell>>(answerCell, "Cell", parent, 8, 2);
}

void AnswerCellParent::Init() { QelObject::Init(); }

void AnswerCellParent::Release() {
  eng::CancelInvoke(this);
  // Init(word) only takes cells and never returns old ones, so they must go back here before the
  // row is reused.
  if (cellPool) cellPool->PushAll(false);
  QelObject::Release();
}

void AnswerCellParent::Init(const std::string& _answer) {
  answer = _answer;
  _isClear = false;
  std::vector<std::string> letters = SplitLetters(answer);
  length = static_cast<int>(letters.size());
  // A centred default that suits a single column; the grid moves the pivot and anchors to the left
  // edge when it places rows in several columns.
  recTr->pivot = recTr->anchorMin = recTr->anchorMax = {0.5f, 0.5f};
  if (cellPool)
    for (size_t i = 0; i < letters.size(); ++i) {
      AnswerCell* cell = cellPool->Pop();
      if (!cell) break;
      cell->Init(letters[i]);
      cell->recTr->anchoredPosition = {110.0f * static_cast<float>(i), 0};
    }
  // The gap after the last letter is taken off: 4 letters give 440 - 10 = 430. The grid reads this
  // width to place and scale the rows.
  recTr->sizeDelta = {110.0f * static_cast<float>(length) - 10.0f, 90};
}

bool AnswerCellParent::isAllOpen() const {
  if (!cellPool) return true;
  for (AnswerCell* c : cellPool->PopList())
    if (!c->IsOpen) return false;
  return true;
}

// A negative first landing time selects the version without flight, and the step is then unused.
void AnswerCellParent::ClearWord() { ClearWord(-1, 0); }

void AnswerCellParent::ClearWord(float firstLand, float step) {
  _isClear = true;
  int count = 0;
  if (cellPool)
    for (AnswerCell* c : cellPool->PopList()) {
      if (firstLand < 0) c->ClearWord(count);
      else c->LandWord(firstLand + step * static_cast<float>(count));
      ++count;
    }
  if (!GameDataManager::userInfoCache.isPlayedTutorial2) {
    // Touches stay off during the two-second wait, so the player can't act before the tutorial
    // appears.
    if (InGameManager::Instance && InGameManager::Instance->Group())
      InGameManager::Instance->Group()->blocksRaycasts = false;
    eng::Invoke(this, "ShowTutorial2", 2.0f, [this] { ShowTutorial2(); });
  }
  // The row's own flourish follows the last letter's pop.
  float last =
      firstLand < 0 ? static_cast<float>(count + 2) * 0.1f : firstLand + step * static_cast<float>(count - 1) + 0.2f;
  // With 5 letters and no flight, the last pop comes at 0.4 s and this at 0.7 s. With firstLand
  // 0.5 and step 0.1, the last letter lands at 0.9 s and this follows at 1.1 s.
  eng::Invoke(this, "PlayParentAnim", last, [this] { PlayParentAnim(); });
}

bool AnswerCellParent::HintOpen(int index, bool isAnim) {
  // Checked against the cells actually handed out, not `length`, because Init(word) stops early if
  // the pool gives no cell.
  if (!cellPool || index < 0 || index >= static_cast<int>(cellPool->PopList().size())) return false;
  AnswerCell* cell = cellPool->PopList()[static_cast<size_t>(index)];
  if (cell->IsOpen) return false;
  cell->HintWord(isAnim);
  return true;
}

void AnswerCellParent::PlayAnim() {
  if (!cellPool) return;
  int i = 0;
  for (AnswerCell* c : cellPool->PopList()) c->OverlabWord(i++);
}

void AnswerCellParent::PlayParentAnim() {
  if (myAnim) myAnim->Play("AnswerCellParent");
  SoundManager::Instance()->PlayEffect(EffectSound::CorrectAnswer);
}

void AnswerCellParent::ShowTutorial2() {
  PopupManager* pm = PopupManager::Instance();
  // The tutorial gives touches back when it closes; a request the manager drops would leave the screen dead.
  bool willShow = pm && pm->IsInit() && pm->GetPopup(PopupType::TUTORIAL2) && !pm->IsTransition() &&
                  !pm->StackContains(PopupType::TUTORIAL2);
  // The conditions above are read before this call, since showing the popup could itself change
  // the stack and transition state they test.
  if (pm) pm->ShowPopup(PopupType::TUTORIAL2, false, false);
  if (!willShow) {
    eng::Log("[QZ] the hint tutorial cannot be shown now; the puzzle takes touches again");
    if (InGameManager::Instance && InGameManager::Instance->Group())
      InGameManager::Instance->Group()->blocksRaycasts = true;
  }
}

void AnswerCellParent::PlayParticle() {
  if (!parent) return;
  eng::Vec3 p = parent->WorldPosition();
  // The whole word is passed because the area widens the emitter by its letter count: 5 letters
  // give a width of 4. If no emitter is idle, nothing plays.
  if (SolvingArea* area = SolvingArea::Instance()) area->PlaySuccesParticle(answer, {p.x, p.y});
}

void AnswerCellParent::OnPressedText() {
  // Keeps a press on an unfound row from giving its word away.
  if (!_isClear) return;
  // The popup may not have been prepared yet: the word list is kept in the record either way.
  if (DictionaryPopup* dic = DictionaryPopup::EnsureInstance()) dic->AddDictionaryTxt(answer);
  // Independent of the popup above: either one may be unavailable without stopping the other.
  if (DictionaryScrollView* view = DictionaryScrollView::EnsureInstance()) view->OnPressedDicText(answer);
}

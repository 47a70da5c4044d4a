/*
 * Shows the player's word list of the current language in recycled grid cells, with a scroll
 * handle and a panel for a word's meaning. The words live in the cached user record; a cell holds
 * an index into that list and reads its word when it is bound, so a changed list appears at the
 * next refresh. A press travels from the label through the scroll view to the popup, which looks
 * the word up. Scroll view and popup can also exist as bare nodes without widgets, which is why
 * widget pointers are tested before use.
 */
#include "popups/dictionary_popup.h"

#include <algorithm>

#include "app/localize_font.h"
#include "data/game_data_manager.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/ui/scroll.h"
#include "engine/ui/ui.h"
#include "game/current_text.h"
#include "popups/word_meaning.h"

namespace {
// A negative language becomes a huge size_t and fails the same range test as one past the end. The
// result is then null, which the users of this function treat as an empty list.
const std::vector<std::string>* CurrentList() {
  const auto& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  return lan < user.dictionaries.size() ? &user.dictionaries[lan].list : nullptr;
}
// Content no taller than this needs no handle; for taller content the handle's height scale is
// this value divided by the content height.
constexpr float kVisibleHeight = 550;
// The handle can move down by (1 - scale) * 520: content 1100 high gives a scale of 0.5 and a
// lowest position of -260.
constexpr float kHandleTrack = 520;
}  // namespace

// ---- DictionaryText ----------------------------------------------------------------------------------------------

void DictionaryText::Awake() {
  UIObject::Awake();
  eng::Node* t = node->FindDeep("text");
  text = t ? t->GetComponent<eng::Text>() : nullptr;
  if (text) fitter = text->node->GetComponent<ContentSizeFitter>();
  pill = node->FindDeep("pill");
  RegisterOp("OnPressedText", [this] { OnPressedText(); });
}

// Binds the label to a position in the list, and runs again whenever the cell is given another
// one. An index outside the list, or no list at all, gives an empty word.
void DictionaryText::Init(int idx, std::function<void(const std::string&)> action) {
  const auto* list = CurrentList();
  myTxt = list && idx >= 0 && idx < static_cast<int>(list->size()) ? (*list)[static_cast<size_t>(idx)] : "";
  cellIdx = idx;
  onPressed = std::move(action);
  // Scripts reach a word's label by the word itself.
  node->name = myTxt;
  if (!text) return;
  // Labels copied after the scene was built are not among the texts the font switch knows.
  if (LocalizeFont* lf = LocalizeFont::Existing()) {
    size_t lan = static_cast<size_t>(GameDataManager::userInfoCache.currentLan);
    if (lan < lf->fonts.size() && lf->fonts[lan]) text->font = lf->fonts[lan];
  }
  text->text = myTxt;
  // Without a fitter the width is only estimated from the word and the font size, so the pill may
  // fit less exactly.
  float w = fitter ? fitter->SetLayoutHorizontal() : ContentSizeFitter::EstimateWidth(myTxt, text->fontSize);
  float cellW = node->Parent() ? node->RectSize().x : w;
  // The pill is 70 wider than the word but stops at the cell's width, with a cell under 120
  // counted as 120. In a cell of 300, a word of 100 gets 170 and a word of 280 gets 300.
  if (pill) pill->rect.sizeDelta.x = std::min(w + 70, std::max(cellW, 120.0f));
}

void DictionaryText::OnPressedText() {
  if (onPressed) onPressed(myTxt);
}

void DictionaryViewsHolder::CollectViews(eng::Node* cellRoot) {
  root = cellRoot;
  dicCell = cellRoot ? cellRoot->GetComponent<DictionaryText>() : nullptr;
}

// ---- DictionaryScrollView ----------------------------------------------------------------------------------------

void DictionaryScrollView::Awake() {
  grid = node->GetComponent<eng::RecyclingGridView>();
  handle = node->Parent() ? node->Parent()->FindDeep("handle") : nullptr;
  text = node->Parent() ? node->Parent()->FindDeep("emptyText") : nullptr;
  if (!grid) return;  // a bare record keeper
  contentTrs = grid->content;
  // Each created cell gets one holder, stored under its node pointer, so later binds reuse the
  // DictionaryText found here. A cell without a holder is skipped when bound.
  grid->onCellCreated = [this](eng::Node* cell) {
    auto h = std::make_unique<DictionaryViewsHolder>();
    h->CollectViews(cell);
    _holders[cell] = std::move(h);
  };
  grid->onBindCell = [this](eng::Node* cell, int index) {
    auto it = _holders.find(cell);
    if (it == _holders.end()) return;
    it->second->itemIndex = index;
    UpdateCellViewsHolder(*it->second);
  };
}

void DictionaryScrollView::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

// Binds that arrive while the view is not shown leave the cell as it was; the popup refreshes the
// grid at each show, so nothing has to be remembered for later.
void DictionaryScrollView::UpdateCellViewsHolder(DictionaryViewsHolder& viewsHolder) {
  if (!isInit || !viewsHolder.dicCell) return;
  viewsHolder.dicCell->Init(viewsHolder.itemIndex, [this](const std::string& w) { OnPressedDicText(w); });
}

void DictionaryScrollView::RefreshLevelScrollView() {
  const auto* list = CurrentList();
  int n = list ? static_cast<int>(list->size()) : 0;
  dicCellData.clear();
  for (int i = 0; i < n; ++i) dicCellData.push_back(DictionaryCellModel{i});
  if (text) text->SetActive(n == 0);
  if (!grid) return;
  // Back to the top with the movement stopped before the new count is set, so that leftover
  // scrolling does not carry over into the new list.
  if (contentTrs) contentTrs->rect.anchoredPosition = {0, 0};
  grid->StopMovement();
  grid->SetItemCount(n);
  grid->Refresh();
  if (!handle) return;
  float h = contentTrs ? contentTrs->RectSize().y : 0;
  // A scale of zero hides the handle, and DicUpdate reads the same zero as the sign that there is
  // nothing to move.
  if (h <= kVisibleHeight) handle->rect.localScale = {0, 0, 0};
  else handle->rect.localScale = {1, kVisibleHeight / h, 0};
  handle->rect.anchoredPosition = {0, 0};
}

void DictionaryScrollView::DicUpdate() {
  if (!isInit || !handle || !contentTrs) return;
  const eng::Vec3& s = handle->rect.localScale;
  if (s.x == 0 && s.y == 0 && s.z == 0) return;
  float h = contentTrs->RectSize().y;
  if (h <= kVisibleHeight) return;
  // The scrolled share of the content, 0 at the top and 1 at the end, times the handle's free way.
  // Content 1100 high scrolled by 275 is half way, so the handle sits at 0.5 * -260 = -130.
  float y = (contentTrs->rect.anchoredPosition.y / (h - kVisibleHeight)) * ((1 - s.y) * -kHandleTrack);
  // An elastic pull past either end keeps the handle on its track.
  y = std::clamp(y, (1 - s.y) * -kHandleTrack, 0.0f);
  handle->rect.anchoredPosition = {0, y};
}

void DictionaryScrollView::OnPressedDicText(const std::string& _txt) {
  if (!isInit) return;
  if (DictionaryPopup* p = DictionaryPopup::Instance) p->ShowMeaning(_txt);
}

// Returns null only without a world. Instance is set by hand because Awake does not set it, and
// the bare view made here gives way once a popup with a view of its own runs PreInit.
DictionaryScrollView* DictionaryScrollView::EnsureInstance() {
  if (Instance) return Instance;
  eng::World* w = eng::World::Current();
  if (!w) return nullptr;
  Instance = w->CreateRoot("[DictionaryScrollView]")->AddComponent<DictionaryScrollView>();
  return Instance;
}

// ---- DictionaryPopup ---------------------------------------------------------------------------------------------

DictionaryPopup::DictionaryPopup() { wantUpdate = true; }
DictionaryPopup::~DictionaryPopup() = default;

void DictionaryPopup::Awake() {
  PopupBase::Awake();
  if (eng::Node* n = node->FindDeep("scrollView")) scrollView = n->GetComponent<DictionaryScrollView>();
  if (eng::Node* n = node->FindDeep("meaningPanel")) meaningPanel = n->GetComponent<eng::CanvasGroup>();
  if (eng::Node* n = node->FindDeep("meaningWordTxt")) meaningWordTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("meaningTxt")) meaningTxt = n->GetComponent<eng::Text>();
  RegisterOp("OnPressedMeaningClose", [this] { OnPressedMeaningClose(); });
}

void DictionaryPopup::OnDestroy() {
  if (Instance == this) Instance = nullptr;
}

void DictionaryPopup::PreInit() {
  PopupBase::PreInit();
  if (scrollView) {
    // The bare keepers the puzzle made before the popups were prepared give way.
    if (DictionaryScrollView::Instance && DictionaryScrollView::Instance != scrollView)
      eng::Node::Destroy(DictionaryScrollView::Instance->node);
    DictionaryScrollView::Instance = scrollView;
  }
  // The new instance is stored after the old one is destroyed. OnDestroy clears Instance only if
  // it still points to the dying popup, so the new value survives whether that runs now or later.
  if (Instance && Instance != this) eng::Node::Destroy(Instance->node);
  Instance = this;
  if (meaningPanel) {
    meaningPanel->alpha = 0;
    meaningPanel->blocksRaycasts = meaningPanel->interactable = false;
  }
}

void DictionaryPopup::Init() {
  PopupBase::Init();
  // The current language's meanings are read at the first show, not at start-up.
  WordMeanings::Instance().Count(GameDataManager::userInfoCache.currentLan);
  OnPressedMeaningClose();
  if (scrollView) {
    // The flag must be set before the refresh, because UpdateCellViewsHolder drops binds while it
    // is false and the cells would keep old words.
    scrollView->isInit = true;
    scrollView->RefreshLevelScrollView();
  }
}

void DictionaryPopup::Release() {
  PopupBase::Release();
  if (scrollView) scrollView->isInit = false;
  ++_lookupSerial;  // an answer still on its way finds the panel closed
}

void DictionaryPopup::Update(float) {
  if (scrollView) scrollView->DicUpdate();
  // The encyclopedia object exists only after a first lookup that needed it.
  if (_encyclopedia) _encyclopedia->Pump();
}

void DictionaryPopup::OnPressedBackKey() {
  if (_meaningOpen) {
    OnPressedMeaningClose();
    return;
  }
  PopupBase::OnPressedBackKey();
}

// The comparison is exact, so spellings that differ in case count as different words. A word
// already listed returns before anything is changed or saved, and a language without a list only
// logs an error.
void DictionaryPopup::AddDictionaryTxt(const std::string& dicString) {
  auto& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  if (lan >= user.dictionaries.size()) {
    eng::LogError("[DB] dictionary: no list for language " + std::to_string(lan));
    return;
  }
  auto& list = user.dictionaries[lan].list;
  // The old words are set aside and put back behind the new one: adding c to a, b gives c, a, b.
  std::vector<std::string> copy = list;
  if (std::find(copy.begin(), copy.end(), dicString) != copy.end()) return;
  list.clear();
  list.push_back(dicString);
  list.insert(list.end(), copy.begin(), copy.end());
  GameDataManager::Instance().SaveUserCache(true);
}

// Opens the panel or replaces the text of one already open, as happens when an encyclopedia answer
// follows the first text. The open flag and the strings are set even without widgets, so
// ShownMeaning works for a bare popup too.
void DictionaryPopup::SetMeaning(const std::string& word, const std::string& meaning) {
  _meaningOpen = true;
  _meaningWord = word;
  _meaning = meaning;
  if (meaningWordTxt) meaningWordTxt->text = word;
  if (meaningTxt) {
    // The Regular face of the player's language is the one that carries the tables' kanji and hanja.
    int lan = GameDataManager::userInfoCache.currentLan;
    // An empty language code or a font that does not load leaves the label's present font in
    // place.
    if (const char* code = eng::Localization::LanguageCode(lan); *code)
      if (auto f = eng::LoadFont(std::string("Fonts/Kestrova-") + code + "-Regular")) meaningTxt->font = f;
    meaningTxt->text = meaning;
  }
  if (meaningPanel) {
    meaningPanel->alpha = 1;
    meaningPanel->blocksRaycasts = meaningPanel->interactable = true;
  }
}

// Shows the table's meaning at once if there is one, then asks the encyclopedia only for language
// 0 and only when it is configured. While that search runs, a word without a table entry shows the
// searching text; where no search is possible it shows the no-meaning text.
void DictionaryPopup::ShowMeaning(const std::string& word) {
  int lan = GameDataManager::userInfoCache.currentLan;
  // Each lookup takes a new number and the callback keeps a copy, so an answer to an earlier word
  // cannot overwrite a later one.
  int serial = ++_lookupSerial;
  if (auto m = WordMeanings::Instance().Find(lan, word)) {
    SetMeaning(word, *m);
    // Korean tables hold the hanja spelling; the encyclopedia adds its entry when it is set up.
    if (lan != 0 || !EncyclopediaSearch::IsConfigured()) return;
  } else if (lan != 0 || !EncyclopediaSearch::IsConfigured()) {
    SetMeaning(word, eng::Localize("noMeaning"));
    return;
  } else {
    SetMeaning(word, eng::Localize("meaningSearching"));
  }
  if (!_encyclopedia) _encyclopedia = std::make_unique<EncyclopediaSearch>();
  // Empty when the tables lack the word. Otherwise the callback puts this text on the line above
  // the encyclopedia's answer, or shows it alone if no answer came.
  std::string known = WordMeanings::Instance().Find(lan, word).value_or("");
  _encyclopedia->Sarch(word, [this, serial, word, known](std::optional<std::string> text) {
    if (serial != _lookupSerial || !_meaningOpen || _meaningWord != word) return;
    if (text) SetMeaning(word, known.empty() ? *text : known + "\n" + *text);
    else SetMeaning(word, known.empty() ? eng::Localize("noMeaning") : known);
  });
}

void DictionaryPopup::OnPressedMeaningClose() {
  _meaningOpen = false;
  // Raising the number here makes a pending answer stale, so it cannot open the panel again after
  // the player closed it.
  ++_lookupSerial;
  if (meaningPanel) {
    meaningPanel->alpha = 0;
    meaningPanel->blocksRaycasts = meaningPanel->interactable = false;
  }
}

DictionaryPopup* DictionaryPopup::EnsureInstance() {
  if (Instance) return Instance;
  eng::World* w = eng::World::Current();
  if (!w) return nullptr;
  auto* p = w->CreateRoot("[DictionaryPopup]")->AddComponent<DictionaryPopup>();
  // PreInit is what stores Instance, so without this call the next EnsureInstance would make a
  // second popup.
  p->PreInit();
  return p;
}

/*
 * Keeps the bonus words the player has found and shows them as wrapped rows of labels beside a
 * guide page. AddBonusWord puts a new word into a per-level index, which refuses repeats, and into
 * the user's saved lists; UpdateScroll later rebuilds the labels from the saved dictionary.
 * Pressing a label passes its word on to the dictionary. One Instance holds the records:
 * EnsureInstance can make a bare one, and PreInit of the real popup takes its place.
 */
#include "popups/bonus_word_popup.h"

#include <algorithm>

#include "app/localize_font.h"
#include "data/game_data_manager.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/current_text.h"
#include "popups/dictionary_popup.h"

// Missing stage and level entries are created on the way. A repeat is refused within one level
// only; the same word in another level is accepted.
bool BOStageDic::AddValue(StageLevel sl, const std::string& obj) {
  BOLevelDic& levels = (*this)[sl.stageIdx];
  BonusObject& words = levels[sl.levelIdx];
  if (std::find(words.bonusWords.begin(), words.bonusWords.end(), obj) != words.bonusWords.end()) return false;
  words.bonusWords.push_back(obj);
  return true;
}

// ---- BonusText ---------------------------------------------------------------------------------------------------

void BonusText::Awake() {
  UIObject::Awake();
  eng::Node* t = node->FindDeep("text");
  text = t ? t->GetComponent<eng::Text>() : node->GetComponentInChildren<eng::Text>(true);
  if (text) fitter = text->node->GetComponent<ContentSizeFitter>();
  RegisterOp("OnPressedText", [this] { OnPressedText(); });
}

void BonusText::Init(const std::string& word) {
  myWord = word;
  // Scripts reach a label by its word.
  node->name = word;
  if (!text) return;
  // Labels copied after the scene was built are not among the texts the font switch knows.
  if (LocalizeFont* lf = LocalizeFont::Existing()) {
    size_t lan = static_cast<size_t>(GameDataManager::userInfoCache.currentLan);
    // A language outside the list, or one without a font, leaves the label's own font.
    if (lan < lf->fonts.size() && lf->fonts[lan]) text->font = lf->fonts[lan];
  }
  text->text = word;
  float w = fitter ? fitter->SetLayoutHorizontal() : ContentSizeFitter::EstimateWidth(word, text->fontSize);
  // LayOut works with this width, so the text's scale has to be in it: 200 measured at a scale of
  // 0.5 takes 100 in the row.
  node->rect.sizeDelta.x = w * text->node->rect.localScale.x;
}

void BonusText::OnPressedText() {
  if (DictionaryPopup* dic = DictionaryPopup::EnsureInstance()) dic->AddDictionaryTxt(myWord);
  if (DictionaryScrollView* view = DictionaryScrollView::EnsureInstance()) view->OnPressedDicText(myWord);
}

// ---- BonusWordPopup ----------------------------------------------------------------------------------------------

void BonusWordPopup::Deserialize(const nlohmann::json& d) {
  PopupBase::Deserialize(d);
  if (d.contains("guideBtnSprs") && d["guideBtnSprs"].is_array())
    for (size_t i = 0; i < d["guideBtnSprs"].size() && i < 2; ++i)
      if (d["guideBtnSprs"][i].is_string()) guideBtnSprs[i] = d["guideBtnSprs"][i].get<std::string>();
}

void BonusWordPopup::Awake() {
  PopupBase::Awake();
  content = node->FindDeep("content");
  if (eng::Node* t = node->FindDeep("BonusText")) {
    labelTemplate = t->GetComponent<BonusText>();
    // The template stays hidden; the labels on screen come from the pool made of it in PreInit.
    t->SetActive(false);
  }
  // The order matters: SetIsGuideOn takes index 0 as the words and 1 as the guide.
  const char* pages[2] = {"wordPage", "guidePage"};
  for (size_t i = 0; i < 2; ++i)
    if (eng::Node* g = node->FindDeep(pages[i])) groups[i] = g->GetComponent<eng::CanvasGroup>();
  if (eng::Node* b = node->FindDeep("guideBtnImg")) guideBtnImg = b->GetComponent<eng::Image>();
  emptyTxt = node->FindDeep("bonusEmptyTxt");
  RegisterOp("OnPressedGuideButton", [this] { OnPressedGuideButton(); });
}

void BonusWordPopup::OnDestroy() {
  // A replaced record keeper may be destroyed after the popup has taken over Instance, and must
  // not clear it then.
  if (Instance == this) Instance = nullptr;
}

void BonusWordPopup::PreInit() {
  PopupBase::PreInit();
  if (labelTemplate && content)
    textPool = std::make_unique<ObjectPool<BonusText>>(labelTemplate, "BonusText", content, 20, 2);
  // The record keeper the puzzle made before the popups were prepared gives way to the popup.
  if (Instance && Instance != this) eng::Node::Destroy(Instance->node);
  Instance = this;
  // Rebuilds the index from the user's saved lists, so words recorded through the replaced
  // instance carry over.
  UpdateDic();
}

void BonusWordPopup::Init() {
  PopupBase::Init();
  SetIsGuideOn(false);
  UpdateScroll();
}

void BonusWordPopup::Release() {
  PopupBase::Release();
  UpdateScroll();
}

void BonusWordPopup::SetIsGuideOn(bool v) {
  isGuideOn = v;
  if (groups[0]) {
    groups[0]->alpha = v ? 0.0f : 1.0f;
    // A page at alpha 0 is still there, so it also has to stop taking presses meant for the other
    // page.
    groups[0]->blocksRaycasts = groups[0]->interactable = !v;
  }
  if (groups[1]) {
    groups[1]->alpha = v ? 1.0f : 0.0f;
    groups[1]->blocksRaycasts = groups[1]->interactable = v;
  }
  if (guideBtnImg) {
    guideBtnImg->SetSprite(guideBtnSprs[v ? 1 : 0]);
    guideBtnImg->node->rect.sizeDelta = v ? eng::Vec2{60, 60} : eng::Vec2{80, 80};
  }
}

void BonusWordPopup::UpdateDic() {
  bonusObjDic.clear();
  const auto& user = GameDataManager::userInfoCache;
  for (size_t lan = 0; lan < 3; ++lan) {
    // Each of the three languages gets an entry even when the user has no list for it, so that the
    // position stays equal to the language number.
    bonusObjDic.emplace_back();
    if (lan >= user.gettedBonusWords.size()) continue;
    for (const BonusData& b : user.gettedBonusWords[lan].list) bonusObjDic.back().AddValue(b.stageLevel, b.bonusWord);
  }
}

bool BonusWordPopup::AddBonusWord(StageLevel sl, const std::string& _obj) {
  auto& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  // All three lists are checked before one is changed, so a missing list cannot leave them out of
  // step.
  if (lan >= bonusObjDic.size() || lan >= user.gettedBonusWords.size() || lan >= user.bonusDictionary.size()) {
    eng::LogError("[DB] bonus words: no lists for language " + std::to_string(lan));
    return false;
  }
  // A repeat ends here, before the saved lists are touched or written.
  if (!bonusObjDic[lan].AddValue(sl, _obj)) return false;
  user.gettedBonusWords[lan].list.push_back(BonusData{sl, _obj});
  user.bonusDictionary[lan].list.push_back(_obj);
  GameDataManager::Instance().SaveUserCache(true);
  return true;
}

void BonusWordPopup::AddBonusText(const std::string& _text, bool isFind) {
  if (!isFind) return;
  // Noted even without a pool, so an instance without labels still knows how many words a refresh
  // went through.
  _shown.push_back(_text);
  if (!textPool) return;
  if (BonusText* label = textPool->Pop()) label->Init(_text);
}

const std::vector<BonusText*>& BonusWordPopup::Labels() const {
  // Static, so the returned reference stays valid when there is no pool.
  static const std::vector<BonusText*> none;
  return textPool ? textPool->PopList() : none;
}

// Places labels left to right with gaps of 50 and starts a new row, 80 lower, when one would pass
// the content's width. Widths 200, 300 and 250 in a content of 600: the first sits at x 0, the
// second at 250 and ends at 550; the third would start at 600 and end at 850, so it moves to x 0
// with y -100 instead of -20.
BonusWordPopup::Placement BonusWordPopup::LayOut(const std::vector<float>& widths, float contentWidth) {
  Placement p;
  size_t lineStart = 0;
  int breaks = 0;
  for (size_t k = 0; k < widths.size(); ++k) {
    float x = 0;
    for (size_t i = lineStart; i < k; ++i) x += widths[i] + 50;
    if (x + widths[k] > contentWidth) {
      ++breaks;
      x = 0;
      lineStart = k;
    }
    p.positions.push_back({x, -80.0f * static_cast<float>(breaks) - 20});
  }
  p.contentHeight = 50.0f * static_cast<float>(breaks) + 120;
  return p;
}

void BonusWordPopup::UpdateScroll() {
  // Old labels go back to the pool first; otherwise the words below would be added after them.
  if (textPool) textPool->PushAll(false);
  _shown.clear();
  const auto& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  if (lan < user.bonusDictionary.size()) {
    const auto& list = user.bonusDictionary[lan].list;
    // Walked backwards, so the word found last is shown first.
    for (auto it = list.rbegin(); it != list.rend(); ++it) AddBonusText(*it, true);
  }
  if (emptyTxt) emptyTxt->SetActive(_shown.empty());
  if (!content) return;
  std::vector<float> widths;
  for (BonusText* l : Labels()) widths.push_back(l->node->rect.sizeDelta.x);
  Placement p = LayOut(widths, content->RectSize().x);
  const auto& labels = Labels();
  // LayOut gives one position per width, and the widths were read from this same list in this
  // order, so the indexes match.
  for (size_t k = 0; k < labels.size(); ++k) labels[k]->node->rect.anchoredPosition = p.positions[k];
  content->rect.sizeDelta.y = p.contentHeight;
}

// Empties the shown dictionary once the last refresh went through ten words or more; nine stay.
// The per-level list and the index are kept, so a cleared word is still refused as a repeat in its
// level.
void BonusWordPopup::CheckOverBonusDictionary() {
  auto& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(user.currentLan);
  // The count laid out by the last refresh, not the list's length now.
  if (_shown.size() > 9 && lan < user.bonusDictionary.size()) {
    if (textPool) textPool->PushAll(false);
    _shown.clear();
    user.bonusDictionary[lan].list.clear();
    GameDataManager::Instance().SaveUserCache(true);
  }
  // Runs in both cases, which also brings the count up to date for the next check.
  UpdateScroll();
}

BonusWordPopup* BonusWordPopup::EnsureInstance() {
  if (Instance) return Instance;
  eng::World* w = eng::World::Current();
  if (!w) return nullptr;
  eng::Node* n = w->CreateRoot("[BonusWordPopup]");
  auto* p = n->AddComponent<BonusWordPopup>();
  // PreInit sets Instance, so later calls return this one. A bare node has no label template, so
  // no pool is made and it only keeps records.
  p->PreInit();
  return p;
}

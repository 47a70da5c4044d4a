/*
 * Runs the card carousel of the home screen and decides where the play button leads. Names come
 * from Deserialize, nodes are looked up in Awake, PreInit makes the cards, and Init rebuilds the
 * models and opens on the stage in progress, so the calls need that order. Drags and arrow presses
 * both lead to StartScrollLerping, which sets up cards and colours for nextIdx at once;
 * FixedUpdate then slides the strip, and StopScrollLerping makes currIdx equal nextIdx. Card
 * indexes count from 0, stage numbers in the player's record from 1. Progress is read from
 * GameDataManager::userInfoCache, and first entries into a stage are written there.
 */
#include "menus/stage_menu.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/game_host.h"
#include "app/main_scene.h"
#include "app/localize_font.h"
#include "app/ui_util.h"
#include "crosspromo/new_cross_promotion_manager.h"
#include "data/game_data_manager.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "engine/anim/animator.h"
#include "engine/core/device.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll.h"
#include "game/solving_area.h"
#include "menus/screens.h"
#include "popups/popup_manager.h"

namespace {

// The card centres sit this far below the top of the scrolled strip.
constexpr float kCellLocalY = -400.0f;
constexpr float kArrowFadeTime = 0.1f;
constexpr float kColorTime = 0.2f;

// Looks a part up by node name and gives null when it can't be had, so the callers test each
// pointer before use. An empty name means the part is left out on purpose and logs nothing; a
// missing node or component is logged.
template <class T>
T* ComponentAt(const eng::Node* root, const std::string& name) {
  if (name.empty()) return nullptr;
  eng::Node* n = root->FindDeep(name);
  if (!n) {
    eng::LogError("[QZ] stage menu: no node '" + name + "' below " + root->Path());
    return nullptr;
  }
  T* c = n->GetComponent<T>();
  if (!c) eng::LogError("[QZ] stage menu: node '" + name + "' lacks the component it needs");
  return c;
}

// The player's furthest stage and level in the current language; stage 1, level 0 on a record without one.
StageLevel MaxSL() {
  const UserInfo& user = GameDataManager::userInfoCache;
  if (user.currentLan >= 0 && static_cast<size_t>(user.currentLan) < user.maxSL.size())
    return user.maxSL[static_cast<size_t>(user.currentLan)];
  return StageLevel(1, 0);
}

// The pointer leads into the cached record itself, so what PressOnPlayBtn appends through it
// changes the player's progress. Null means the record has no list for the current language.
std::vector<bool>* ClearStageList() {
  UserInfo& user = GameDataManager::userInfoCache;
  if (user.currentLan < 0 || static_cast<size_t>(user.currentLan) >= user.clearStage.size()) return nullptr;
  return &user.clearStage[static_cast<size_t>(user.currentLan)].list;
}

// A language without its own entry falls back to the first one, and an empty list gives empty
// text.
std::string LanguageText(const std::vector<std::string>& byLanguage) {
  int lan = GameDataManager::userInfoCache.currentLan;
  if (lan >= 0 && static_cast<size_t>(lan) < byLanguage.size()) return byLanguage[static_cast<size_t>(lan)];
  return byLanguage.empty() ? std::string() : byLanguage.front();
}

// The text keeps the font it has when the language has no entry or its entry is null.
void SetLanguageFont(eng::Text* t) {
  if (!t) return;
  LocalizeFont* lf = LocalizeFont::Existing();
  int lan = GameDataManager::userInfoCache.currentLan;
  if (lf && lan >= 0 && static_cast<size_t>(lan) < lf->fonts.size() && lf->fonts[static_cast<size_t>(lan)])
    t->font = lf->fonts[static_cast<size_t>(lan)];
}

// Popups that are not built yet only log, so the menu works while they come.
void AskPopup(PopupType type, bool isQueued) {
  PopupManager* pm = PopupManager::Existing();
  if (!pm || !pm->IsInit()) {
    eng::Log(std::string("[QZ] popup ") + PopupTypeName(type) + " requested before the popup manager is ready");
    return;
  }
  pm->ShowPopup(type, isQueued, false);
}

// Lets a caller choose another way on before asking, since AskPopup gives no sign that a request
// was dropped.
bool PopupAvailable(PopupType type) {
  PopupManager* pm = PopupManager::Existing();
  return pm && pm->IsInit() && pm->HasPopup(type);
}

// The running tween on the group is killed first; otherwise two tweens would write the same alpha
// and the older one could win.
void FadeGroup(const eng::Object* owner, eng::CanvasGroup* g, float to, float time) {
  if (!g) return;
  eng::Tweens().Kill(g);
  eng::Tweens().To<float>(
      owner, g, [g] { return g->alpha; }, [g](const float& a) { g->alpha = a; }, to, time);
}

// A fade still running would overwrite the value on its next step, so it is killed even for an
// immediate change.
void SetAlpha(eng::CanvasGroup* g, float a) {
  if (!g) return;
  eng::Tweens().Kill(g);
  g->alpha = a;
}

// The current scene is checked as well as Instance, because the menu object can exist while
// another scene is shown.
bool StageMenuShown() {
  auto* sm = SceneManager::Existing();
  return sm && sm->IsInitialized() && sm->CurrentSceneKind() == SCENE_KIND::STAGE && StageMenu::Instance &&
         StageMenu::Instance->scrollView;
}

// The argument must point to an nlohmann::ordered_json, as the cast can't check it. While the menu
// isn't shown the dump gets no carousel entry at all.
void DumpCarousel(void* orderedJson) {
  if (!StageMenuShown()) return;
  auto& j = *static_cast<nlohmann::ordered_json*>(orderedJson);
  const StageScrollView* sv = StageMenu::Instance->scrollView;
  j["carousel"] = {{"currIdx", sv->currIdx}, {"nextIdx", sv->nextIdx}};
}

}  // namespace

// ---- ColorChangeObject --------------------------------------------------------------------------------------------

void ColorChangeObject::Deserialize(const nlohmann::json& d) {
  // The table lets layouts name the kind; the number form 0 to 4 relies on COLOR_KIND keeping its
  // values. An absent key leaves the default silently, an unknown value leaves it with an error.
  static const std::pair<const char*, COLOR_KIND> kinds[] = {{"BTN_1", COLOR_KIND::BTN_1},
                                                             {"BTN_2", COLOR_KIND::BTN_2},
                                                             {"TEXT", COLOR_KIND::TEXT},
                                                             {"PLAY_BTN", COLOR_KIND::PLAY_BTN},
                                                             {"TEXT_2", COLOR_KIND::TEXT_2}};
  if (!d.contains("myColorKind")) return;
  const auto& v = d["myColorKind"];
  if (v.is_number_integer() && v.get<int>() >= 0 && v.get<int>() <= 4) {
    myColorKind = static_cast<COLOR_KIND>(v.get<int>());
    return;
  }
  if (v.is_string())
    for (auto& [name, kind] : kinds)
      if (v.get<std::string>() == name) {
        myColorKind = kind;
        return;
      }
  eng::LogError("[QZ] ColorChangeObject: unknown myColorKind " + v.dump());
}

// Must run before ChangeColor, which does nothing while countryData is null. A node may carry a
// text, an image or both, and each one found is coloured.
void ColorChangeObject::PreInit() {
  text = node->GetComponent<eng::Text>();
  image = node->GetComponent<eng::Image>();
  countryData = SdbManager::GetSdbOrNull<CountryData>();
  stageData = &ProtectedPromplems::Instance();
}

eng::Color ColorChangeObject::ColorFor(COLOR_KIND kind, const CountryClass& country, const CountryData& data,
                                       bool isLocked) {
  // Colour lists may be shorter than expected, so an index past the end gives the default instead
  // of reading outside the list.
  auto pick = [](const std::vector<eng::Color>& v, size_t i, eng::Color def) { return i < v.size() ? v[i] : def; };
  const eng::Color grey(0.74f, 0.74f, 0.74f, 1);
  switch (kind) {
    case COLOR_KIND::BTN_1: return pick(country.BtnColor(), 0, grey);
    case COLOR_KIND::BTN_2: return pick(country.BtnColor(), 1, grey);
    case COLOR_KIND::TEXT: return country.TextColor();
    // Locked looks are shared by all countries and come from noneOpenColor: entry 0 for the play
    // button, entry 1 for TEXT_2. The other three kinds ignore the lock.
    case COLOR_KIND::PLAY_BTN: return isLocked ? pick(data.noneOpenColor, 0, grey) : pick(country.BtnColor(), 0, grey);
    case COLOR_KIND::TEXT_2: return isLocked ? pick(data.noneOpenColor, 1, grey) : eng::Color::White();
  }
  return eng::Color::White();
}

// Blends from the colour shown now to the target over `time` seconds, or sets it at once when
// `time` is zero or less. Both parts drop their running tweens first, so a quick change of card
// starts from the half-blended colour and no older blend continues.
void ColorChangeObject::ChangeColor(int _idx, float time, bool isLocked) {
  if (!countryData || countryData->countryData.empty()) return;
  int stages = stageData ? static_cast<int>(stageData->stageData().Count()) : 0;
  // The coming-soon card (and anything past the country list) takes country 0's theme.
  size_t idx = (_idx >= stages || _idx < 0) ? 0 : static_cast<size_t>(_idx);
  if (idx >= countryData->countryData.size()) idx = 0;
  eng::Color c = ColorFor(myColorKind, countryData->countryData[idx], *countryData, isLocked);
  if (text) eng::Tweens().Kill(text);
  if (image) eng::Tweens().Kill(image);
  auto apply = [this, time, c](eng::Graphic* g) {
    if (!g) return;
    if (time <= 0) {
      g->color = c;
      return;
    }
    eng::Tweens().To<eng::Color>(
        this, g, [g] { return g->color; }, [g](const eng::Color& v) { g->color = v; }, c, time);
  };
  apply(text);
  apply(image);
}

// ---- StageCell ----------------------------------------------------------------------------------------------------

void StageCell::Awake() {
  CanvasRootObject::Awake();
  auto find = [this](const char* name) { return node->FindDeep(name); };
  if (eng::Node* n = find("buttonImg")) buttonImg = n->GetComponent<eng::InvisibleGraphic>();
  if (eng::Node* n = find("cardImg")) cardImg = n->GetComponent<eng::Image>();
  if (eng::Node* n = find("countryTxt")) countryTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = find("randmarkTxt")) randmarkTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = find("comingsoonTxt")) comingsoonTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = find("comingsoonDesc")) comingsoonDesc = n->GetComponent<eng::Text>();
  if (eng::Node* n = find("cardGrop")) cardGrop = n->GetComponent<eng::CanvasGroup>();
  if (eng::Node* n = find("comingsoonGroup")) comingsoonGroup = n->GetComponent<eng::CanvasGroup>();
  if (eng::Node* n = find("lockGrop")) lockGrop = n->GetComponent<eng::CanvasGroup>();
  RegisterOp("OnPressedCellButton", [this] { OnPressedCellButton(); });
}

// Keeps the owner for button presses and hides the card; it stays hidden until InitStageCell gives
// it a slot.
void StageCell::PreInit(StageScrollView* scrollView) {
  CanvasRootObject::PreInit();
  stageScrollView = scrollView;
  SetActiveCanvasGroup(false, 0);
}

// Cards are reused, so everything a former slot may have changed is put back first: overlays off,
// picture on, button pressable. The coming-soon and locked cases then change only what differs.
void StageCell::InitStageCell(int, const StageCellModel& model, eng::Vec2 spawnLocalPos) {
  CanvasRootObject::Init();
  stageCnt = model.stageCnt;
  SetAlpha(comingsoonGroup, 0);
  SetAlpha(lockGrop, 0);
  if (buttonImg) buttonImg->raycastTarget = true;
  SetAlpha(cardGrop, 1);
  node->rect.anchoredPosition = spawnLocalPos;
  SetActiveCanvasGroup(true, 0);
  if (model.isComingsoon) {
    SetAlpha(comingsoonGroup, 1);
    SetAlpha(cardGrop, 0);
    if (buttonImg) buttonImg->raycastTarget = false;
    if (comingsoonTxt) {
      comingsoonTxt->text = eng::Localize("comingSoon");
      SetLanguageFont(comingsoonTxt);
    }
    if (comingsoonDesc) {
      comingsoonDesc->text = eng::Localize("comingSoonDesc");
      SetLanguageFont(comingsoonDesc);
    }
    // The coming-soon model is also marked locked, so leaving here keeps the lock overlay off that
    // card and its country texts untouched.
    return;
  }
  if (model.isLocked) {
    SetAlpha(lockGrop, 1);
    // A card that takes no raycasts can't start a stage; the play button is disabled separately in
    // ApplyOtherObjects.
    if (buttonImg) buttonImg->raycastTarget = false;
  }
  if (countryTxt) {
    countryTxt->text = LanguageText(model.countryData.countryName);
    SetLanguageFont(countryTxt);
  }
  if (randmarkTxt) {
    randmarkTxt->text = LanguageText(model.countryData.randmarkName);
    SetLanguageFont(randmarkTxt);
  }
  if (cardImg) cardImg->SetSprite(eng::LoadSprite(model.countryData.cardSprite));
}

void StageCell::Release() {
  CanvasRootObject::Release();
  SetActiveCanvasGroup(false, 0);
  stageCnt = -1;
}

// The press acts on the card the carousel rests on or heads for, not on this card's own index.
void StageCell::OnPressedCellButton() {
  if (stageScrollView) stageScrollView->PressOnPlayBtn();
}

// ---- StageScrollView ----------------------------------------------------------------------------------------------

void StageScrollView::Deserialize(const nlohmann::json& d) {
  snappingTime = d.value("snappingTime", snappingTime);
  toNextDistance = d.value("toNextDistance", toNextDistance);
  _scrollName = d.value("scrollRect", _scrollName);
  _templateName = d.value("template", _templateName);
  _stageNameName = d.value("stageNameTxt", _stageNameName);
  _playBtnName = d.value("playBtn", _playBtnName);
  _inLevelName = d.value("playBtnInLevelTxt", _inLevelName);
  _colorRootName = d.value("colorObjs", _colorRootName);
  // Takes exactly two strings. Anything else under the key is logged and the default names stay.
  // Index 0 is the previous arrow or plain label, index 1 the next arrow or in-progress label.
  auto pair = [&d](const char* key, std::array<std::string, 2>& out) {
    if (d.contains(key) && d[key].is_array() && d[key].size() == 2 && d[key][0].is_string() && d[key][1].is_string())
      out = {d[key][0].get<std::string>(), d[key][1].get<std::string>()};
    else if (d.contains(key)) eng::LogError(std::string("[QZ] StageScrollView: ") + key + " must name two nodes");
  };
  pair("arrowBtn", _arrowBtnNames);
  pair("arrowGroup", _arrowGroupNames);
  pair("playTxts", _playTxtNames);
}

void StageScrollView::Awake() {
  scrollRect = ComponentAt<eng::ScrollRect>(node, _scrollName);
  for (int i = 0; i < 2; ++i) {
    arrowBtn[i] = ComponentAt<eng::Button>(node, _arrowBtnNames[i]);
    arrowGroup[i] = ComponentAt<eng::CanvasGroup>(node, _arrowGroupNames[i]);
    playTxts[i] = ComponentAt<eng::CanvasGroup>(node, _playTxtNames[i]);
  }
  stageNameTxt = ComponentAt<eng::Text>(node, _stageNameName);
  playBtn = ComponentAt<eng::Button>(node, _playBtnName);
  playBtnInLevelTxt = ComponentAt<eng::Text>(node, _inLevelName);
  stageCellTemplate = ComponentAt<StageCell>(node, _templateName);
  menuAnim = node->GetComponent<eng::Animator>();
  // Without a name the search covers this node's whole subtree. A name that isn't found leaves
  // colorObjs empty, and the menu keeps its layout colours.
  eng::Node* colorRoot = _colorRootName.empty() ? node : node->FindDeep(_colorRootName);
  if (colorRoot) colorRoot->GetComponentsInChildren<ColorChangeObject>(colorObjs, true);

  if (arrowBtn[0]) arrowBtn[0]->AddListener([this] { OnPressedArrowButton(false); });
  if (arrowBtn[1]) arrowBtn[1]->AddListener([this] { OnPressedArrowButton(true); });
  if (playBtn) playBtn->AddListener([this] { PressOnPlayBtn(); });
  RegisterOp("PressOnPlayBtn", [this] { PressOnPlayBtn(); });
  if (scrollRect) {
    // Must be read before the first snap, because a snap switches the scroll view to Unrestricted
    // and StopScrollLerping puts this value back.
    _scrollMovement = static_cast<int>(scrollRect->movementType);
    scrollRect->onValueChanged.push_back([this](eng::Vec2 v) { OnChangedScrollView(v); });
    scrollRect->onBeginDrag.push_back([this](eng::PointerEvent&) { OnBeginDrag(); });
    scrollRect->onEndDrag.push_back([this](eng::PointerEvent&) { OnEndDrag(); });
  }
}

void StageScrollView::PreInit() {
  QelObject::PreInit();
  // One slot is as wide as the canvas, so one card fills the screen; FixedUpdate compares against
  // this value to notice a resize.
  objectSpace = static_cast<int>(DeviceUtil::GetResolutionCanvasSize({1080, 1920}, -1).x);
  content = scrollRect ? scrollRect->content : nullptr;
  if (!content) eng::LogError("[QZ] stage carousel: no content to scroll");
  isLerping = false;
  // PreInit may run again. The cards and colour callbacks are made once, as a second pass would
  // add three more cards and run each colour change twice.
  if (!_preInitDone) {
    _preInitDone = true;
    stageCellStack.clear();
    usingStageCellList.clear();
    stageCellDataList.clear();
    // The only three cards there will ever be.
    if (stageCellTemplate && content) {
      // The template only serves as a pattern and must not show in the strip, so it is switched
      // off and each copy is switched on by itself.
      stageCellTemplate->node->SetActive(false);
      for (int i = 0; i < 3; ++i) {
        eng::Node* copy = stageCellTemplate->node->Instantiate(content);
        if (!copy) break;
        copy->name = "StageCell" + std::to_string(i);
        copy->SetActive(true);
        if (StageCell* cell = copy->GetComponent<StageCell>()) {
          cell->PreInit(this);
          stageCellStack.push_back(cell);
        }
      }
    }
    for (ColorChangeObject* o : colorObjs) {
      o->PreInit();
      ChangeUIColor.push_back([o](int idx, float time, bool locked) { o->ChangeColor(idx, time, locked); });
    }
  }
  RefreshData();
}

// Rebuilds everything derived from the stage count, slot width and player record. Placing or
// snapping cards relies on its lists having N + 1 entries, one per stage plus the coming-soon
// card. With no stages, that single card remains and its way point is 0.
void StageScrollView::RefreshData() {
  int n = static_cast<int>(ProtectedPromplems::Instance().stageData().Count());
  if (n <= 0) eng::LogError("[QZ] stage carousel: no stages in the current language");
  _stageCount = std::max(n, 0);
  const int N = _stageCount;
  wayXPoints.assign(static_cast<size_t>(N) + 1, 0.0f);
  // Way points are scroll positions from 0 to 1. With 4 stages they are 0, 0.25, 0.5, 0.75 and 1,
  // the last being the coming-soon card. The test on N avoids a division by zero.
  for (int i = 0; i <= N; ++i) wayXPoints[static_cast<size_t>(i)] = N > 0 ? static_cast<float>(i) / N : 0.0f;
  // The strip is N + 1 slots wide but travels only N of them, since one slot is always in view.
  // With 4 stages and 1080 units a slot, it is 5400 wide and moves 4320.
  anchoredMaxPosX = static_cast<float>(objectSpace) * N;
  float contentWidth = static_cast<float>(objectSpace) * (N + 1);
  if (content) content->rect.sizeDelta.x = contentWidth;
  cellLocalPosList.clear();
  for (int i = 0; i <= N; ++i)
    cellLocalPosList.push_back(
        {static_cast<float>(2 * i + 1) / static_cast<float>(2 * N + 2) * contentWidth, kCellLocalY});
  StageLevel maxSL = MaxSL();
  // Levels count from 1 on screen; a stored index at the top of the range is shown as it is, not wrapped.
  const int shownLevel = maxSL.levelIdx < std::numeric_limits<int>::max() ? maxSL.levelIdx + 1 : maxSL.levelIdx;
  if (playBtnInLevelTxt) playBtnInLevelTxt->text = GameUtil::ReplaceXX(eng::Localize("levelButton"), shownLevel);
  stageCellDataList.clear();
  const CountryData* cd = SdbManager::GetSdbOrNull<CountryData>();
  // A named empty list lets the reference below bind to either list without copying or outliving a
  // temporary.
  const std::vector<CountryClass> none;
  const std::vector<CountryClass>& countries = cd ? cd->countryData : none;
  if (countries.empty()) eng::LogError("[QZ] stage carousel: no countries");
  else if (static_cast<int>(countries.size()) < N)
    eng::LogError("[QZ] stage carousel: " + std::to_string(N) + " stages but only " + std::to_string(countries.size()) +
                  " countries");
  // A country list shorter than the stages is used again from its start: with 4 countries, stage
  // index 5 takes country 1. The empty check also keeps the remainder from dividing by zero.
  auto country = [&countries](int i) {
    if (countries.empty()) return CountryClass{};
    return countries[static_cast<size_t>(i) % countries.size()];
  };
  for (int i = 0; i < N; ++i) {
    StageCellModel m;
    m.countryData = country(i);
    m.stageCnt = i;
    m.isComingsoon = false;
    // stageIdx counts from 1 and i from 0. With stageIdx 3, cards 0 and 1 are finished, card 2 is
    // in progress, and cards from 3 on are locked.
    m.isLocked = i >= maxSL.stageIdx;
    m.isPlaying = i + 1 == maxSL.stageIdx;
    stageCellDataList.push_back(std::move(m));
  }
  StageCellModel soon;
  soon.countryData = country(0);
  soon.stageCnt = N;
  // The lock disables the play button and selects the locked colours when this card is approached.
  soon.isLocked = true;
  soon.isComingsoon = true;
  soon.isPlaying = false;
  stageCellDataList.push_back(std::move(soon));
}

// Gives null outside the cards. The pointer is valid only until RefreshData rebuilds the list.
const StageCellModel* StageScrollView::ModelAt(int idx) const {
  if (idx < 0 || static_cast<size_t>(idx) >= stageCellDataList.size()) return nullptr;
  return &stageCellDataList[static_cast<size_t>(idx)];
}

// Places the strip on a card without animation, for opening the menu and for a changed slot width.
// The data is rebuilt first because the clamp and the way points depend on the new stage count.
void StageScrollView::InitStageScrollView(int startIdx) {
  RefreshData();
  // A record pointing outside the cards (damaged, or every stage done) opens on the nearest card.
  startIdx = std::clamp(startIdx, 0, _stageCount);
  // Ending the snap restores the scroll view's movement type. It has to come before the indexes
  // are set, since it copies the old nextIdx into currIdx.
  if (isLerping) StopScrollLerping();
  currIdx = nextIdx = startIdx;
  currVal = wayXPoints[static_cast<size_t>(startIdx)];
  isLerping = false;
  if (scrollRect) scrollRect->StopMovement();
  // Content moves left as the index grows: card 2 of 4 stages has way point 0.5, and 0.5 * 4320
  // gives -2160, two slots of 1080.
  if (content) content->rect.anchoredPosition = {-currVal * anchoredMaxPosX, 0};
  SetContentPos(nextIdx, true);
  UpdateArrowEnable();
  SetVisibleArrows(true);
  ApplyOtherObjects(currIdx + 1, 0);
}

// Keeps cards on the pivot and its neighbours. Cards outside that window are freed before new
// slots are filled, because three cards are just enough for three slots. Going from pivot 1 to 3
// keeps card 2 and reuses those of slots 0 and 1 for 3 and 4.
void StageScrollView::SetContentPos(int pivotIdx, bool isFirst) {
  const int N = _stageCount;
  auto inWindow = [pivotIdx, N](int idx) { return idx >= pivotIdx - 1 && idx <= pivotIdx + 1 && idx >= 0 && idx <= N; };
  for (auto it = usingStageCellList.begin(); it != usingStageCellList.end();) {
    // On a first placement even cards inside the window are released, so their contents are set up
    // again from the rebuilt models.
    if (isFirst || !inWindow(it->cellIdx)) {
      it->stageCell->Release();
      stageCellStack.push_back(it->stageCell);
      it = usingStageCellList.erase(it);
    } else {
      ++it;
    }
  }
  for (int i = pivotIdx - 1; i <= pivotIdx + 1; ++i) {
    if (i < 0 || i > N) continue;
    bool used = std::any_of(usingStageCellList.begin(), usingStageCellList.end(),
                            [i](const StageCellInfo& c) { return c.cellIdx == i; });
    if (used) continue;
    if (stageCellStack.empty()) {
      eng::LogError("[QZ] stage carousel: no free card for slot " + std::to_string(i));
      continue;
    }
    StageCell* cell = stageCellStack.back();
    stageCellStack.pop_back();
    cell->InitStageCell(i, stageCellDataList[static_cast<size_t>(i)], cellLocalPosList[static_cast<size_t>(i)]);
    usingStageCellList.push_back({cell, i});
  }
}

// stageNum counts from 1, while the colours use nextIdx; callers must pass the number belonging to
// nextIdx so that lock state and theme describe the same card.
void StageScrollView::ApplyOtherObjects(int stageNum, float time) {
  const StageCellModel* m = ModelAt(stageNum - 1);
  if (!m) return;
  for (auto& fn : ChangeUIColor) fn(nextIdx, time, m->isLocked);
  if (stageNameTxt) stageNameTxt->text = GameUtil::ReplaceXX(eng::Localize("stageTitle"), stageNum);
  // Exactly one label shows: the plain one, or for the stage in progress the one holding the level
  // number.
  SetAlpha(playTxts[0], m->isPlaying ? 0.0f : 1.0f);
  SetAlpha(playTxts[1], m->isPlaying ? 1.0f : 0.0f);
  if (playBtn) playBtn->interactable = !m->isLocked;
  // Only a button that can be pressed breathes.
  const char* look = m->isLocked ? "PlayLocked" : "PlayIdle";
  // Starting the state that already plays would jump its animation back to the beginning, so it is
  // started only on a change.
  if (menuAnim && menuAnim->HasState(look) && menuAnim->CurrentState() != look) menuAnim->Play(look);
}

// The horizontal scroll value uses the same 0 to 1 scale as wayXPoints, so ChooseSnapTarget can
// compare them directly.
void StageScrollView::OnChangedScrollView(eng::Vec2 val) { currVal = val.x; }

void StageScrollView::OnBeginDrag() {
  // A drag may catch the strip in mid-snap. Stopping it shows the arrows again, so hiding them has
  // to come after.
  StopScrollLerping();
  SetVisibleArrows(false);
}

void StageScrollView::OnEndDrag() { StartScrollLerping(false); }

int StageScrollView::ChooseSnapTarget(const std::vector<float>& wayXPoints, int currIdx, float currVal,
                                      float toNextDistance) {
  // A bad index gives card 0. This also catches an empty list, for which front and back below
  // would be undefined.
  if (currIdx < 0 || static_cast<size_t>(currIdx) >= wayXPoints.size()) return 0;
  // A pull past either end (the edge gives a little) counts as a release at that end, so it never brings the
  // card on the other side.
  currVal = std::clamp(currVal, wayXPoints.front(), wayXPoints.back());
  // The limit is a share of the whole travel: 0.0025 of 4320 units is 10.8. Beyond it the current
  // card is left out even if it is still nearest. From card 1 at 0.25 a release at 0.26 compares
  // 0.26 to card 0 with 0.24 to card 2 and picks card 2.
  if (std::fabs(wayXPoints[static_cast<size_t>(currIdx)] - currVal) <= toNextDistance) return currIdx;
  int best = currIdx;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (int i = 0; i < static_cast<int>(wayXPoints.size()); ++i) {
    if (i == currIdx) continue;
    float d = std::fabs(wayXPoints[static_cast<size_t>(i)] - currVal);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// For a button, nextIdx and currVal must already be set by the caller; for a drag, both are chosen
// here from the release position. A short drag that keeps its card still runs the snap, which
// brings the strip back to the card.
void StageScrollView::StartScrollLerping(bool isButton) {
  int target = nextIdx;
  if (!isButton) {
    SetVisibleArrows(false);
    nextIdx = currIdx;
    target = ChooseSnapTarget(wayXPoints, currIdx, currVal, toNextDistance);
    nextIdx = target;
    currVal = wayXPoints[static_cast<size_t>(target)];
  }
  // The cards are set up before the slide begins, so the target and its neighbours are already
  // there as they come into view.
  SetContentPos(target, false);
  ApplyOtherObjects(nextIdx + 1, kColorTime);
  isLerping = true;
  lerpCurrTime = 0;
  lerpStartPosX = content ? content->rect.anchoredPosition.x : 0;
  // The end position is fixed now, so scroll callbacks that change currVal during the slide don't
  // move the target.
  lerpEndPosX = -anchoredMaxPosX * currVal;
  // The snap owns the content while it runs: no edge spring and no glide pull against it.
  if (scrollRect) {
    scrollRect->StopMovement();
    scrollRect->movementType = eng::ScrollMovement::Unrestricted;
  }
}

void StageScrollView::FixedUpdate() {
  // A resized window changes the slot width: lay the strip out again around the card it rests on or heads for.
  int space = static_cast<int>(DeviceUtil::GetResolutionCanvasSize({1080, 1920}, -1).x);
  // During a drag the new width waits: objectSpace stays old, so the test holds again on a later
  // step once the drag is over.
  if (_preInitDone && space != objectSpace && space > 0 && !(scrollRect && scrollRect->IsDragging())) {
    objectSpace = space;
    InitStageScrollView(nextIdx);
  }
  if (!isLerping) return;
  lerpCurrTime += eng::Time().fixedDeltaTime;
  // A snapping time of zero or less goes straight to the end and avoids the division. With 0.25
  // seconds, 0.1 elapsed gives t = 0.4, so a slide from -1080 to -2160 stands at -1512.
  float t = snappingTime > 0 ? std::clamp(lerpCurrTime / snappingTime, 0.0f, 1.0f) : 1.0f;
  if (content) content->rect.anchoredPosition = {lerpStartPosX + (lerpEndPosX - lerpStartPosX) * t, 0};
  // Checked after the move, so the last step has placed the strip exactly on the target before the
  // snap ends.
  if (lerpCurrTime >= snappingTime) StopScrollLerping();
}

// Ends the snap where the strip stands and accepts the target as the current card; it doesn't move
// the content. Without a running snap it does nothing, so callers needn't check.
void StageScrollView::StopScrollLerping() {
  if (!isLerping) return;
  isLerping = false;
  currIdx = nextIdx;
  if (scrollRect) scrollRect->movementType = static_cast<eng::ScrollMovement>(_scrollMovement);
  UpdateArrowEnable();
  SetVisibleArrows(true);
}

void StageScrollView::OnPressedArrowButton(bool isNext) {
  StopScrollLerping();
  currIdx = nextIdx;
  // Steps count from the card being approached, so two quick presses on card 1 lead to card 3. The
  // clamp keeps nextIdx a valid way point at both ends.
  nextIdx = std::clamp(nextIdx + (isNext ? 1 : -1), 0, _stageCount);
  currVal = wayXPoints[static_cast<size_t>(nextIdx)];
  StartScrollLerping(true);
}

// Called when the strip is placed or comes to rest, so during a snap the arrows still have their
// former state. With no stages both are off.
void StageScrollView::UpdateArrowEnable() {
  bool prev = nextIdx != 0, next = nextIdx != _stageCount;
  if (arrowBtn[0]) arrowBtn[0]->interactable = prev;
  if (arrowGroup[0]) arrowGroup[0]->node->SetActive(prev);
  if (arrowBtn[1]) arrowBtn[1]->interactable = next;
  if (arrowGroup[1]) arrowGroup[1]->node->SetActive(next);
}

// Changes only the opacity; whether an arrow exists at this end is decided in UpdateArrowEnable.
void StageScrollView::SetVisibleArrows(bool visible) {
  for (eng::CanvasGroup* g : arrowGroup) FadeGroup(this, g, visible ? 1.0f : 0.0f, kArrowFadeTime);
}

void StageScrollView::PressOnPlayBtn() {
  const StageCellModel* m = ModelAt(nextIdx);
  StageLevel maxSL = MaxSL();
  // The coming-soon card has no stage behind it, whatever the record says
  if (!m || m->isComingsoon || maxSL.stageIdx < nextIdx + 1) return;
  // LevelMenu receives the stage number, counted from 1, before any scene change below.
  if (LevelMenu::Instance) LevelMenu::Instance->stage = nextIdx + 1;
  std::vector<bool>* clearStage = ClearStageList();
  size_t entered = clearStage ? clearStage->size() : 0;
  // An entry in clearStage means the stage was entered before. Card 2 with 3 entries goes straight
  // to the puzzle if in progress, otherwise to its levels.
  if (static_cast<size_t>(nextIdx) < entered) {
    if (m->isPlaying) {
      // The puzzle's stage and level are set before the scene changes to INGAME.
      if (SolvingArea* sa = SolvingArea::Instance()) sa->currSL = maxSL;
      SceneManager::Instance()->ChangeScene(SCENE_KIND::INGAME);
    } else {
      SceneManager::Instance()->ChangeScene(SCENE_KIND::LEVEL);
    }
    return;
  }
  // An earlier stage missing from a short list was still played: its levels are open.
  if (!m->isPlaying) {
    eng::Log("[DB] clearStage has no entry for stage " + std::to_string(nextIdx + 1) + "; opening its levels");
    SceneManager::Instance()->ChangeScene(SCENE_KIND::LEVEL);
    return;
  }
  // The first entry into the stage in progress.
  if (SolvingArea* sa = SolvingArea::Instance()) sa->currSL = maxSL;
  if (!clearStage) {
    eng::LogError("[DB] the record has no clearStage list for the current language");
  } else {
    if (entered < static_cast<size_t>(nextIdx)) {
      eng::Log("[DB] clearStage shorter than the stages before " + std::to_string(nextIdx + 1) + "; filled");
      // Earlier gaps are filled so that the new entry lands at index nextIdx. For card 2 with one
      // entry, the list grows to two and the append makes three; the next press then takes the
      // entered branch above.
      clearStage->resize(static_cast<size_t>(nextIdx), false);
    }
    clearStage->push_back(false);
  }
  if (PopupAvailable(PopupType::NEW_STAGE)) {
    AskPopup(PopupType::NEW_STAGE, false);
  } else {
    // Without the new stage popup the player would be left on the menu: go straight to the puzzle.
    eng::Log("[QZ] popup NEW_STAGE is not available; entering the stage directly");
    SceneManager::Instance()->ChangeScene(SCENE_KIND::INGAME);
  }
}

// ---- StageMenu ----------------------------------------------------------------------------------------------------

StageMenu::~StageMenu() {
  // Cleared only if it still refers to this object, so destroying an older menu doesn't drop a
  // newer one.
  if (Instance == this) Instance = nullptr;
}

void StageMenu::Awake() {
  SceneBase::Awake();
  // The carousel may sit on the menu's own node or below it; the own node comes first.
  scrollView = node->GetComponent<StageScrollView>();
  if (!scrollView) scrollView = node->GetComponentInChildren<StageScrollView>(true);
  if (!scrollView) eng::LogError("[QZ] stage menu without a carousel");
  node->GetComponentsInChildren<PopupTermText>(terms, true);
  RegisterOp("OnPressedWordMapBtn", [this] { OnPressedWordMapBtn(); });
  RegisterOp("OnPressedBonusPopup", [this] { OnPressedBonusPopup(); });
  RegisterOp("OnPressedSettingPopup", [this] { OnPressedSettingPopup(); });
  // The scene's ranking button is bound to Main.ShowRanking.
  RegisterOp("ShowRanking", [] {
    if (Main* m = Main::Instance()) m->ShowRanking();
  });
}

void StageMenu::PreInit() {
  SceneBase::PreInit();
  Instance = this;
  if (scrollView) scrollView->PreInit();
}

bool StageMenu::IsLaterDate(const eng::LocalDateTime& today, const eng::LocalDateTime& last) {
  // Year, month and day are packed into one number with two digits each for month and day, so
  // comparing the numbers compares calendar days and ignores the time.
  auto key = [](const eng::LocalDateTime& t) { return (t.year * 100 + t.month) * 100 + t.day; };
  return key(today) > key(last);
}

void StageMenu::Init() {
  SceneBase::Init();
  UserInfo& user = GameDataManager::userInfoCache;
  // The labels follow the language, which the settings may have changed.
  for (PopupTermText* t : terms) t->Refresh();
  // The record's stage number becomes a card index. A stage past the end opens on the coming-soon
  // card through the clamp in InitStageScrollView.
  if (scrollView) scrollView->InitStageScrollView(MaxSL().stageIdx - 1);
  if (CoinManager::Instance) {
    CoinManager::Instance->OnCoinBar(0);
    CoinManager::Instance->SetColor(false);
  }
  if (!user.isPlayedTutorial3) {
    AskPopup(PopupType::TUTORIAL3, false);
    // Until the tutorial is marked as played, neither the daily popups nor the promotions below
    // are requested.
    return;
  }
  eng::LocalDateTime today = eng::Device::Now();
  size_t lan = static_cast<size_t>(std::max(user.currentLan, 0));
  // A language with no stored reward time counts as due. A device clock set back to an earlier day
  // gives no reward popup, as only a later day passes.
  bool vipDue = lan >= user.lastGetVipReward.size() || IsLaterDate(today, user.lastGetVipReward[lan]);
  if (vipDue) AskPopup(PopupType::VIP_DAILY, true);
  if (IsLaterDate(today, user.lastGetRewardTime)) AskPopup(PopupType::DAILY, true);
  if (!GameDataManager::Instance().isFirstAcces) {
    eng::Log("[DB] IN INTER!!");
    NewCrossPromotionManager* promo = NewCrossPromotionManager::Instance();
    // The two flags belong to this menu object, so returning to it doesn't repeat the promotions.
    // They are set even when no promotion manager exists.
    if (!isShowInter) {
      if (promo) promo->ShowIntersitial();
      isShowInter = true;
    }
    if (!isShowVideo) {
      if (promo) eng::StartRoutine(promo, promo->ShowVideo(0));
      isShowVideo = true;
    }
  }
}

void StageMenu::Release() { SceneBase::Release(); }

// The stage menu is the home screen: back quits.
void StageMenu::OnPressedBackKey() { Application::Quit(); }

void StageMenu::OnPressedWordMapBtn() { SceneManager::Instance()->ChangeScene(SCENE_KIND::WORLDMAP); }

void StageMenu::OnPressedBonusPopup() { AskPopup(PopupType::DICTIONARY, false); }

void StageMenu::OnPressedSettingPopup() { AskPopup(PopupType::SETTING, false); }

// ---- registration -------------------------------------------------------------------------------------------------

void RegisterStageMenuComponents() {
  using eng::ComponentRegistry;
  // Layouts refer to these components by string, so each name has to stay equal to the class's
  // TypeName.
  ComponentRegistry::Register<StageMenu>("StageMenu");
  ComponentRegistry::Register<StageScrollView>("StageScrollView");
  ComponentRegistry::Register<StageCell>("StageCell");
  ComponentRegistry::Register<ColorChangeObject>("ColorChangeObject");
  // Calling the registration again doesn't add the dump member twice.
  static bool dumpAdded = false;
  if (!dumpAdded) {
    dumpAdded = true;
    GameHost::AddDumpMember(DumpCarousel);
  }
}

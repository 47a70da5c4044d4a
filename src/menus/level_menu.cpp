#include "menus/level_menu.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "app/ui_util.h"
#include "data/game_data_manager.h"
#include "data/protect_problem.h"
#include "data/sdb_manager.h"
#include "economy/coin_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/loc/localization.h"
#include "engine/tween/motion.h"
#include "engine/tween/tween.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll.h"
#include "engine/ui/ui.h"
#include "game/solving_area.h"

namespace {
// The furthest stage and level of the current language; stage 1, level 0 when the record has none.
StageLevel CurrentMaxSL() {
  const UserInfo& user = GameDataManager::userInfoCache;
  size_t lan = static_cast<size_t>(std::max(user.currentLan, 0));
  if (lan < user.maxSL.size()) return user.maxSL[lan];
  return {1, 0};
}

const CountryClass* CountryOfStage(int stage) {
  const CountryData* cd = SdbManager::GetSdbOrNull<CountryData>();
  if (!cd || stage < 1 || stage > static_cast<int>(cd->countryData.size())) return nullptr;
  return &cd->countryData[static_cast<size_t>(stage - 1)];
}

int SelectedStage() { return LevelMenu::Instance ? LevelMenu::Instance->stage : 1; }
}  // namespace

// ---- LevelCell ------------------------------------------------------------------------------------------------------

void LevelCell::Awake() {
  UIObject::Awake();
  if (eng::Node* n = node->FindDeep("buttonImg")) buttonImg = n->GetComponent<eng::InvisibleGraphic>();
  for (size_t i = 0; i < circleBg.size(); ++i)
    if (eng::Node* n = node->FindDeep("circleBg" + std::to_string(i))) circleBg[i] = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("levelText")) {
    levelText = n->GetComponent<eng::Text>();
    _textPos = n->rect.anchoredPosition;
    if (levelText) _textSize = levelText->fontSize;
  }
  if (eng::Node* n = node->FindDeep("currentHalo")) currentHalo = n->GetComponent<eng::Image>();
  lockIcon = node->FindDeep("lockIcon");
  clearMark = node->FindDeep("clearMark");
  RegisterOp("OnPressedCellButton", [this] { OnPressedCellButton(); });
}

LevelCellState LevelCell::StateOf(int stage, int cellIdx, StageLevel maxSL) {
  if (stage < maxSL.stageIdx) return LevelCellState::Cleared;
  if (stage > maxSL.stageIdx || cellIdx > maxSL.levelIdx) return LevelCellState::Locked;
  return cellIdx == maxSL.levelIdx ? LevelCellState::Current : LevelCellState::Cleared;
}

void LevelCell::ShowState() {
  const bool locked = _state == LevelCellState::Locked, current = _state == LevelCellState::Current;
  if (lockIcon) lockIcon->SetActive(locked);
  if (clearMark) clearMark->SetActive(_state == LevelCellState::Cleared);
  // A locked number makes room for its lock above it.
  if (levelText) {
    levelText->node->rect.anchoredPosition = locked ? eng::Vec2{_textPos.x, _textPos.y - 34} : _textPos;
    levelText->fontSize = locked ? _textSize * 0.62f : _textSize;
  }
  if (!currentHalo) return;
  eng::Node* halo = currentHalo->node;
  eng::Tweens().Kill(halo);
  halo->rect.localScale = {1, 1, 1};
  halo->SetActive(current);
  if (!current) return;
  const CountryClass* country = CountryOfStage(SelectedStage());
  std::vector<eng::Color> open = country ? country->OpenBtnColor() : std::vector<eng::Color>{};
  eng::Color c = open.empty() ? eng::Color::White() : open[0];
  c.a = 0.35f;
  currentHalo->color = c;
  // The level to play next breathes, unless the player asked for calm.
  if (eng::ReducedMotion()) return;
  eng::Vec3* scale = &halo->rect.localScale;
  eng::Tweens()
      .To<eng::Vec3>(
          this, halo, [scale] { return *scale; }, [scale](const eng::Vec3& v) { *scale = v; },
          eng::Vec3{1.08f, 1.08f, 1}, 0.8f)
      .SetEase(eng::Ease::InOutSine)
      .SetLoops(-1, eng::LoopType::Yoyo);
}

void LevelCell::SetIsOpened(bool value) {
  _isOpend = value;
  if (buttonImg) buttonImg->enabled = value;
  SetColor();
}

void LevelCell::SetCellIdx(int value) {
  _cellIdx = value;
  if (levelText) levelText->text = std::to_string(value + 1);
}

void LevelCell::InitLevelCell(int cellIdx, std::function<void(int)> onPressedLevelAction) {
  SetCellIdx(cellIdx);
  _buttonAction = std::move(onPressedLevelAction);
  SetIsOpened(false);
  StageLevel maxSL = CurrentMaxSL();
  int stage = SelectedStage();
  if (stage < maxSL.stageIdx || (stage == maxSL.stageIdx && cellIdx <= maxSL.levelIdx)) SetIsOpened(true);
  _state = StateOf(stage, cellIdx, maxSL);
  ShowState();
}

void LevelCell::OnPressedCellButton() {
  if (_isOpend && _buttonAction) _buttonAction(_cellIdx);
}

void LevelCell::SetColor() {
  const CountryClass* country = CountryOfStage(SelectedStage());
  if (!country) return;
  auto set = [](eng::Graphic* g, eng::Color c) {
    if (g) g->color = c;
  };
  if (_isOpend) {
    std::vector<eng::Color> open = country->OpenBtnColor();
    if (open.empty()) return;
    set(circleBg[0], open[0]);
    set(circleBg[1], eng::Color::White());
    set(circleBg[2], open[0]);
    set(levelText, eng::Color::White());
  } else {
    std::vector<eng::Color> lock = country->LockBtnColor();
    if (lock.size() < 2) return;
    set(circleBg[0], lock[0]);
    set(circleBg[1], lock[1]);
    set(circleBg[2], lock[0]);
    // The country's text colour rather than the pale lock[1], which leaves the number unreadable (1.35:1).
    set(levelText, country->TextColor());
  }
}

// ---- LevelScroll ----------------------------------------------------------------------------------------------------

void LevelViewsHolder::CollectViews(eng::Node* cellRoot) {
  root = cellRoot;
  // The cell component sits on the view's parent, the root of the copied template.
  levelCell = cellRoot ? cellRoot->GetComponent<LevelCell>() : nullptr;
}

void LevelScroll::Awake() {
  grid = node->GetComponent<eng::RecyclingGridView>();
  if (!grid) {
    eng::LogError("[QZ] LevelScroll needs a RecyclingGridView on " + node->name);
    return;
  }
  contentTrs = grid->content;
  grid->onCellCreated = [this](eng::Node* cell) {
    auto h = std::make_unique<LevelViewsHolder>();
    h->CollectViews(cell);
    _holders[cell] = std::move(h);
  };
  grid->onBindCell = [this](eng::Node* cell, int index) {
    if (LevelViewsHolder* h = HolderOf(cell)) {
      h->itemIndex = index;
      UpdateCellViewsHolder(*h);
    }
  };
}

LevelViewsHolder* LevelScroll::HolderOf(const eng::Node* cell) {
  auto it = _holders.find(cell);
  return it == _holders.end() ? nullptr : it->second.get();
}

void LevelScroll::LevelScrollInit() {
  isInit = true;
  recTr = &node->rect;
}

void LevelScroll::ResetItems(int count) {
  if (grid) grid->SetItemCount(count);
}

LevelCellModel LevelScroll::CreateNewLevelCellModel(int itemIdx) const { return LevelCellModel{itemIdx}; }

float LevelScroll::ScrollTarget(int stage, StageLevel maxSL) {
  if (stage != maxSL.stageIdx) return 20;
  int row = static_cast<int>(static_cast<float>(maxSL.levelIdx) * 0.2f);
  return static_cast<float>(row) * 200 + 20;
}

void LevelScroll::RefreshLevelScrollView() {
  int stage = SelectedStage();
  const StageLeveles* levels = ProtectedPromplems::Instance().stageData().Find(stage);
  int count = levels ? static_cast<int>(levels->list.size()) : 0;
  if (!levels) eng::Log("[QZ] level menu: no levels for stage " + std::to_string(stage));
  levelCellData.clear();
  for (int i = 0; i < count; ++i) levelCellData.push_back(CreateNewLevelCellModel(i));
  ResetItems(count);
  if (!grid || !contentTrs) return;

  float target = ScrollTarget(stage, CurrentMaxSL());
  // The room the content can move within the grid's own rect.
  float room = contentTrs->RectSize().y - node->RectSize().y;
  eng::Vec2 pos = room < 0 ? eng::Vec2{0, 0} : eng::Vec2{0, std::clamp(target, 0.0f, room)};
  grid->ScrollTo(pos);
  grid->UpdateCells();
}

void LevelScroll::UpdateCellViewsHolder(LevelViewsHolder& holder) {
  if (!isInit || !holder.levelCell) return;
  holder.levelCell->InitLevelCell(holder.itemIndex, [this](int cellIdx) { OnPressedLevelButton(cellIdx); });
}

void LevelScroll::OnPressedLevelButton(int cellIdx) {
  if (SolvingArea* area = SolvingArea::Instance()) area->currSL = StageLevel(SelectedStage(), cellIdx);
  SceneManager::Instance()->ChangeScene(SCENE_KIND::INGAME);
}

// ---- LevelMenu ------------------------------------------------------------------------------------------------------

LevelMenu::~LevelMenu() {
  if (Instance == this) Instance = nullptr;
}

void LevelMenu::Deserialize(const nlohmann::json& d) {
  SceneBase::Deserialize(d);
  if (d.contains("stage")) {
    if (d["stage"].is_number_integer() && d["stage"].get<int>() >= 1) stage = d["stage"].get<int>();
    else eng::LogError("[QZ] LevelMenu: stage must be a stage number from 1; keeping " + std::to_string(stage));
  }
}

void LevelMenu::Awake() {
  SceneBase::Awake();
  if (eng::Node* n = node->FindDeep("levelScroll")) levelScroll = n->GetComponent<LevelScroll>();
  if (eng::Node* n = node->FindDeep("randMarkTxt")) randMarkTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("bgImg")) bgImg = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("countryTxt")) countryTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("decoImg")) decoImg = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("flagImg")) flagImg = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("progressTxt")) progressTxt = n->GetComponent<eng::Text>();
  progressFill = node->FindDeep("progressFill");
  _hero = node->FindDeep("hero");
  _flagCard = node->FindDeep("flagCard");
  if (_flagCard) _flagBox = _flagCard->rect.sizeDelta;
  RegisterOp("OnPressedBackBtn", [this] { OnPressedBackBtn(); });
}

void LevelMenu::PreInit() {
  SceneBase::PreInit();
  Instance = this;
  if (levelScroll) {
    levelScroll->ResetItems(100);
    levelScroll->levelMenu = this;
  }
  countryDatas = SdbManager::GetSdbOrNull<CountryData>();
}

const CountryClass* LevelMenu::Country() const { return CountryOfStage(stage); }

void LevelMenu::Init() {
  SceneBase::Init();
  if (levelScroll) {
    levelScroll->LevelScrollInit();
    levelScroll->RefreshLevelScrollView();
  }
  if (randMarkTxt) randMarkTxt->text = GameUtil::ReplaceXX(eng::Localize("stageTitle"), stage);
  const CountryClass* country = Country();
  if (bgImg && country) {
    std::vector<eng::Color> lock = country->LockBtnColor();
    if (lock.size() > 1) bgImg->color = lock[1];
  }
  if (countryTxt && country) {
    size_t lan = static_cast<size_t>(std::max(GameDataManager::userInfoCache.currentLan, 0));
    std::string name = lan < country->countryName.size() ? country->countryName[lan] : std::string();
    std::string mark = lan < country->randmarkName.size() ? country->randmarkName[lan] : std::string();
    countryTxt->text = mark.empty() ? name : name + " - " + mark;
    countryTxt->color = country->TextColor();
  }
  if (randMarkTxt && country) randMarkTxt->color = country->TextColor();
  if (decoImg) {
    decoImg->SetSprite(country && !country->bgDeco.empty() ? eng::LoadSprite(country->bgDeco) : nullptr);
    decoImg->enabled = decoImg->sprite != nullptr;
  }
  if (flagImg) {
    flagImg->SetSprite(country && !country->isoCode.empty() ? eng::LoadSprite("Countries/flag_" + country->isoCode)
                                                            : nullptr);
    flagImg->enabled = flagImg->sprite != nullptr;
  }
  FitFlagCard();
  const StageLeveles* levels = ProtectedPromplems::Instance().stageData().Find(stage);
  ShowProgress(levels ? static_cast<int>(levels->list.size()) : 0);
  if (progressFill && country) {
    std::vector<eng::Color> open = country->OpenBtnColor();
    if (auto* img = progressFill->GetComponent<eng::Image>(); img && !open.empty()) img->color = open[0];
  }
  if (progressTxt && country) progressTxt->color = country->TextColor();
  FitGrid();
  if (CoinManager::Instance) CoinManager::Instance->OffCoinBar(0);
}

void LevelMenu::FitFlagCard() { FitCardToSprite(_flagCard, flagImg, _flagBox); }

void LevelMenu::ShowProgress(int levels) {
  StageLevel maxSL = CurrentMaxSL();
  int cleared = 0;
  for (int i = 0; i < levels; ++i)
    if (LevelCell::StateOf(stage, i, maxSL) == LevelCellState::Cleared) ++cleared;
  if (progressTxt) progressTxt->text = std::to_string(cleared) + " / " + std::to_string(levels);
  if (progressFill && progressFill->Parent()) {
    float full = progressFill->Parent()->RectSize().x - 2 * progressFill->rect.anchoredPosition.x;
    float share = levels > 0 ? static_cast<float>(cleared) / static_cast<float>(levels) : 0.0f;
    progressFill->rect.sizeDelta.x = std::max(0.0f, full * share);
    progressFill->SetActive(cleared > 0);
  }
}

void LevelMenu::FitGrid() {
  if (!levelScroll || !levelScroll->contentTrs) return;
  eng::Node* gridNode = levelScroll->node;
  float screenH = node->RectSize().y;
  // The header's bottom, measured from the top of the screen (it moves down with the safe area).
  float top = 840;
  if (_hero) {
    eng::Rect me = eng::ScreenBounds(node), hero = eng::ScreenBounds(_hero);
    if (me.h > 0) top = (hero.y + hero.h - me.y) * screenH / me.h + 20;
  }
  const float bottomMargin = 60;
  float room = std::max(200.0f, screenH - top - bottomMargin);
  float rows = levelScroll->contentTrs->RectSize().y;
  float h = std::min(room, rows);
  // Near the header, a little way down on tall screens; the landmark strip fills what is left below.
  float y = top + (room - h) * 0.2f;
  gridNode->rect.anchoredPosition.y = -y;
  gridNode->rect.sizeDelta.y = h;
  if (levelScroll->grid) levelScroll->grid->UpdateCells();
}

void LevelMenu::OnPressedBackBtn() { SceneManager::Instance()->ChangeScene(SCENE_KIND::STAGE); }
void LevelMenu::OnPressedBackKey() { OnPressedBackBtn(); }

void RegisterLevelMenuComponents() {
  using eng::ComponentRegistry;
  ComponentRegistry::Register<LevelMenu>("LevelMenu");
  ComponentRegistry::Register<LevelScroll>("LevelScroll");
  ComponentRegistry::Register<LevelCell>("LevelCell");
}

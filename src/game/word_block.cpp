#include "game/word_block.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "data/content_tables.h"
#include "data/game_data_manager.h"
#include "engine/core/engine.h"
#include "engine/tween/ease.h"
#include "engine/tween/motion.h"
#include "game/solving_area.h"

void WordBlock::Deserialize(const nlohmann::json& d) {
  if (d.contains("fonts") && d["fonts"].is_array())
    for (size_t i = 0; i < d["fonts"].size() && i < _fontNames.size(); ++i)
      if (d["fonts"][i].is_string()) _fontNames[i] = d["fonts"][i].get<std::string>();
}

void WordBlock::Awake() {
  UIObject::Awake();
  auto find = [this](const char* name) { return node->FindDeep(name); };
  if (eng::Node* n = find("showText")) showText = n->GetComponent<eng::Text>();
  if (eng::Node* n = find("backGround")) backGround = n->GetComponent<eng::Image>();
  if (eng::Node* n = find("tileDisc")) tileDisc = n->GetComponent<eng::Image>();
  rotateObj = find("rotateObj");
  sizeObj = find("sizeObj");
  btn1 = find("btn1");
  btn2 = find("btn2");
  for (size_t i = 0; i < fonts.size(); ++i)
    if (!_fontNames[i].empty()) fonts[i] = eng::LoadFont(_fontNames[i]);
}

void WordBlock::PreInit() {
  solvingArea = SolvingArea::Instance();
  countryData = solvingArea ? solvingArea->countryData : nullptr;
  if (solvingArea) solvingArea->SetBlockBtnSize.Add([this] { SetBlockBtnSize(); });
}

void WordBlock::Init() { UIObject::Init(); }

void WordBlock::Release() {
  UIObject::Release();
  if (rotateObj) {
    eng::Tweens().Kill(rotateObj);
    rotateObj->rect.anchoredPosition = {0, 0};
  }
}

eng::Vec2 WordBlock::LetterPosition(int lan) {
  switch (lan) {
    case 0: return {0, -5};
    case 1: return {0, -10};
    case 2: return {0, 5};
    default: return {0, 0};
  }
}

float WordBlock::LetterScale(int lan, int letterCount) {
  switch (lan) {
    case 1:
      if (letterCount == 5) return 1.2f;
      if (letterCount == 3 || letterCount == 6) return 1.05f;
      if (letterCount == 7) return 1.1f;
      return 1;
    case 2: return letterCount == 4 ? 1.2f : 1.3f;
    default: return 1;
  }
}

void WordBlock::Init(const std::string& setText, float angle) {
  int lan = GameDataManager::userInfoCache.currentLan;
  if (showText) {
    showText->text = setText;
    if (lan >= 0 && lan < 3 && fonts[static_cast<size_t>(lan)]) showText->font = fonts[static_cast<size_t>(lan)];
  }
  myText = setText;
  if (backGround) {
    if (countryData && solvingArea) {
      size_t idx = static_cast<size_t>(solvingArea->currSL.stageIdx - 1);
      if (idx < countryData->countryData.size()) {
        const CountryClass& country = countryData->countryData[idx];
        // A dark letter on a light disc; picked, a white letter on the saturated pick colour.
        backGround->color = country.PickColor();
        if (tileDisc) tileDisc->color = country.TileColor();
        _idleColor = country.LetterColor();
        _pressedColor = eng::Color::White();
      }
    }
    backGround->node->SetActive(false);
  }
  if (btn1) btn1->SetActive(true);
  if (btn2) btn2->SetActive(false);
  node->rect.rotation = angle;
  if (rotateObj) rotateObj->rect.rotation = -angle;
  if (showText) {
    showText->node->rect.anchoredPosition = LetterPosition(lan);
    float s = LetterScale(lan, letterCount);
    showText->node->rect.localScale = {s, s, s};
  }
  _isPressed = false;
  isTouched = false;
  if (showText) showText->color = _idleColor;
}

void WordBlock::PlayAppear(float delay) {
  // A fade and a short slide outwards: moving and fading text is drawn from the same glyphs, scaling is not.
  if (!rotateObj || !showText) return;
  eng::Node* face = rotateObj;
  eng::Text* letter = showText;
  eng::Tweens().Kill(face);
  eng::Color c = letter->color;
  letter->color.a = 0;
  face->rect.anchoredPosition = {0, -60};
  eng::Tweens()
      .FromTo<float>(
          this, face,
          [face, letter, c](const float& t) {
            face->rect.anchoredPosition = {0, -60 * (1 - t)};
            letter->color.a = c.a * std::min(1.0f, t * 1.6f);
          },
          0, 1, 0.3f)
      .SetDelay(delay)
      .SetEase(eng::Ease::OutBack);
}

void WordBlock::PlayIdleHop(float delay) {
  if (!rotateObj || eng::ReducedMotion()) return;
  eng::Node* face = rotateObj;
  const void* key = &face->rect;
  eng::Tweens().Kill(key);
  eng::Tweens()
      .FromTo<float>(
          this, key,
          [face](const float& t) {
            face->rect.anchoredPosition = {0, kIdleHop * std::sin(3.14159265f * t)};
          },
          0, 1, kIdleHopTime)
      .SetDelay(delay);
}

void WordBlock::SetBlockSize(float size) {
  if (sizeObj) sizeObj->rect.localScale = {size, size, sizeObj->rect.localScale.z};
}

void WordBlock::SetDitance(float dis) {
  if (sizeObj) sizeObj->rect.anchoredPosition = {0, dis};
}

eng::Vec2 WordBlock::BGPos() const {
  const eng::Node* n = backGround ? backGround->node : sizeObj ? sizeObj : node;
  return n->WorldPosition().xy();
}

void WordBlock::Select() {
  _isPressed = true;
  if (showText) showText->color = _pressedColor;
  if (backGround) {
    backGround->node->SetActive(true);
    // A short swell so the choice is felt as well as seen.
    eng::Node* bg = backGround->node;
    eng::Tweens().Kill(bg);
    eng::Tweens()
        .FromTo<eng::Vec3>(
            this, bg, [bg](const eng::Vec3& s) { bg->rect.localScale = s; }, {0.6f, 0.6f, 1}, {1, 1, 1}, 0.18f)
        .SetEase(eng::Ease::OutBack);
  }
  if (solvingArea) solvingArea->PressedCheckTextBlock(this);
}

void WordBlock::OnPointerDown() {
  if (!solvingArea || _isPressed || solvingArea->isPressed) return;
  solvingArea->SetIsPressed(true);
  Select();
}

void WordBlock::OnPointerEnter() { isTouched = true; }

void WordBlock::OnPointerExit() { isTouched = false; }

void WordBlock::OnPointerStay() {
  if (solvingArea && solvingArea->isPressed && solvingArea->isPossibleSelect && !_isPressed) Select();
}

void WordBlock::OnPointerEnter2() {
  if (!solvingArea || !solvingArea->isPressed) return;
  if (_isPressed) solvingArea->CheckRemoveBlock(this);
  else Select();
}

void WordBlock::SelectBlock() {
  if (!_isPressed) Select();
}

void WordBlock::Update(float) {
  if (isTouched) OnPointerStay();
}

void WordBlock::ReleaseWordBlock() {
  if (btn1) btn1->SetActive(true);
  if (btn2) btn2->SetActive(false);
  if (backGround) {
    eng::Tweens().Kill(backGround->node);
    backGround->node->rect.localScale = {1, 1, 1};
    backGround->node->SetActive(false);
  }
  _isPressed = false;
  isTouched = false;
  if (showText) showText->color = _idleColor;
}

void WordBlock::SetBlockBtnSize() {
  if (!node->ActiveInHierarchy()) return;
  if (btn1) btn1->SetActive(_isPressed);
  if (btn2) btn2->SetActive(!_isPressed);
}

// ---- touch areas ------------------------------------------------------------------------------------------------

void WordBlockTouch::Awake() { _block = node->GetComponentInParent<WordBlock>(); }

void WordBlockTouch::OnPointerDown(eng::PointerEvent&) {
  if (_block) _block->OnPointerDown();
}

void WordBlockTouch::OnPointerEnter(eng::PointerEvent&) {
  if (!_block) return;
  _block->OnPointerEnter();
  _block->OnPointerEnter2();
}

void WordBlockTouch::OnPointerExit(eng::PointerEvent&) {
  if (_block) _block->OnPointerExit();
}

bool CircleTouchArea::HitTest(eng::Vec2 local) const {
  eng::Rect r = node->LocalRect();
  if (r.w <= 0 || r.h <= 0) return false;
  eng::Vec2 c = r.Center();
  float dx = (local.x - c.x) / (r.w * 0.5f), dy = (local.y - c.y) / (r.h * 0.5f);
  return dx * dx + dy * dy <= 1;
}

/*
 * Shows the word being traced and keeps its background as wide as the text. UpdateText stores the
 * string and asks the fitter for a width at once, which without a renderer is an estimate; each
 * later Draw with a renderer runs the same fitting again with measured text. The fitter reports
 * through onFitted, which CurrentText::Awake hooks up to resize the display's own node. PreInit
 * must run before Init, because Init uses the country table and animator it looks up.
 */
#include "game/current_text.h"

#include <nlohmann/json.hpp>

#include "data/game_data_manager.h"
#include "data/sdb_manager.h"
#include "engine/anim/animator.h"
#include "menus/screens.h"

// ---- ContentSizeFitter -------------------------------------------------------------------------------------------

void ContentSizeFitter::Awake() {
  _text = node->GetComponent<eng::Text>();
  // The fitter may sit on the text's own node or on one above it.
  if (!_text)
    if (eng::Node* t = node->FindDeep("currentTxt")) _text = t->GetComponent<eng::Text>();
}

float ContentSizeFitter::EstimateWidth(const std::string& text, float fontSize) {
  // Wide scripts (Hangul, kana, kanji) take about a full em; Latin capitals of a bold face about 0.72.
  float em = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the UTF-8 length, so a Hangul syllable's three bytes count once: "AB"
    // plus one syllable is 0.72 + 0.72 + 1 = 2.44 em, or 122 at size 50.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    em += c < 0x80 ? 0.72f : 1.0f;
    i += len;
  }
  return em * fontSize;
}

float ContentSizeFitter::SetLayoutHorizontal(eng::IRenderer* renderer) {
  if (!_text) return 0;
  float w = EstimateWidth(_text->text, _text->fontSize);
  if (renderer && _text->font && !_text->text.empty()) {
    eng::TextStyle st;
    st.fontPath = _text->font->path;
    st.faceIndex = _text->font->face;
    // Measured large and scaled down, so the width does not depend on the screen size.
    constexpr float kRef = 4;
    st.sizePx = _text->fontSize * kRef;
    st.outlinePx = _text->outlineWidth * kRef;
    eng::Vec2 m = renderer->MeasureText(_text->text, st, 0);
    // A zero measurement keeps the estimate.
    if (m.x > 0) w = m.x / kRef;
  }
  float sx = _text->node->rect.localScale.x;
  _text->node->rect.sizeDelta.x = w;
  // The callback gets the width as scaled by the text node, while the return value is unscaled:
  // 200 at scale 0.5 reports 100 and returns 200.
  if (onFitted) onFitted(w * sx);
  return w;
}

void ContentSizeFitter::Draw(eng::DrawContext& ctx, const eng::Affine&, float) {
  if (ctx.renderer) SetLayoutHorizontal(ctx.renderer);
}

// ---- CurrentText ---------------------------------------------------------------------------------------------

void CurrentText::Deserialize(const nlohmann::json& d) {
  if (d.contains("fonts") && d["fonts"].is_array())
    for (size_t i = 0; i < d["fonts"].size() && i < _fontNames.size(); ++i)
      if (d["fonts"][i].is_string()) _fontNames[i] = d["fonts"][i].get<std::string>();
  if (d.contains("offset") && d["offset"].is_number()) offset = d["offset"].get<float>();
}

void CurrentText::Awake() {
  CanvasRootObject::Awake();
  if (eng::Node* n = node->FindDeep("currentTxt")) currentTxt = n->GetComponent<eng::Text>();
  if (eng::Node* n = node->FindDeep("bgImg")) bgImg = n->GetComponent<eng::Image>();
  fitter = node->GetComponent<ContentSizeFitter>();
  if (!fitter && currentTxt) fitter = currentTxt->node->GetComponent<ContentSizeFitter>();
  // The offset pads both sides: a fitted width of 200 with offset 40 gives 280.
  if (fitter) fitter->onFitted = [this](float w) { node->rect.sizeDelta.x = w + 2 * offset; };
  for (size_t i = 0; i < fonts.size(); ++i)
    if (!_fontNames[i].empty()) fonts[i] = eng::LoadFont(_fontNames[i]);
  // The display's animations call it when they end.
  RegisterOp("AnimEnd", [this] { AnimEnd(); });
}

void CurrentText::PreInit() {
  CanvasRootObject::PreInit();
  if (auto* cd = SdbManager::GetSdbOrNull<CountryData>()) countries = &cd->countryData;
  myAnim = node->GetComponent<eng::Animator>();
}

void CurrentText::Init() {
  CanvasRootObject::Init();
  Play("Hide");
  int stage = LevelMenu::Instance ? LevelMenu::Instance->stage : 1;
  // Stages count from 1 and the table from 0; a stage outside it keeps the present colour.
  if (bgImg && countries && stage >= 1 && static_cast<size_t>(stage - 1) < countries->size())
    bgImg->color = (*countries)[static_cast<size_t>(stage - 1)].SubColor();
  int lan = GameDataManager::userInfoCache.currentLan;
  if (currentTxt && lan >= 0 && lan < 3 && fonts[static_cast<size_t>(lan)])
    currentTxt->font = fonts[static_cast<size_t>(lan)];
  UpdateText("");
}

void CurrentText::Release() { CanvasRootObject::Release(); }

void CurrentText::UpdateText(const std::string& text) {
  // Hiding leaves the old string and width in place, so the word doesn't vanish or shrink before
  // the state changes.
  if (text.empty()) {
    Play("Hide");
    return;
  }
  if (currentTxt) currentTxt->text = text;
  if (fitter) {
    float w = fitter->SetLayoutHorizontal();
    // With a callback set, the node was already resized inside SetLayoutHorizontal.
    if (!fitter->onFitted) node->rect.sizeDelta.x = w + 2 * offset;
  }
}

void CurrentText::Play(const std::string& state) {
  if (myAnim) myAnim->Play(state, 0, 0);
}

void CurrentText::StartAnim() { Play("Init"); }
void CurrentText::ShakeAnim() { Play("Shake"); }
void CurrentText::ClearAnim() { Play("Clear"); }
void CurrentText::BonusAnim() { Play("Bonus"); }
void CurrentText::AnimEnd() { UpdateText(""); }

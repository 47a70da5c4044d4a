/*
 * Flies copies of a template letter tile from one world position to another while the disc changes
 * size. A copy's active flag doubles as its busy mark: Fly switches it on, the end of the move
 * tween or StopAll switches it off, and Take and Flying read it. Awake has to find the template
 * first, since Take copies it whenever no landed copy is free.
 */
#include "game/letter_flight.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

void LetterFlight::Deserialize(const nlohmann::json& d) {
  // Negative times become 0; a missing or non-numeric value leaves the default.
  if (d.contains("flyTime") && d["flyTime"].is_number()) flyTime = std::max(0.0f, d["flyTime"].get<float>());
  if (d.contains("stagger") && d["stagger"].is_number()) stagger = std::max(0.0f, d["stagger"].get<float>());
}

void LetterFlight::Awake() {
  _template = node->Find("flyLetter");
  if (!_template) eng::LogError("[QZ] letter flight without its flyLetter template");
  else _template->SetActive(false);
}

LetterFlight::Flyer* LetterFlight::Take() {
  // A landed copy is used again before a new one is made, so the list grows when all copies are
  // busy.
  for (Flyer& f : _flyers)
    if (!f.node->ActiveSelf()) return &f;
  if (!_template) return nullptr;
  Flyer f;
  f.node = _template->Instantiate(node);
  if (!f.node) return nullptr;
  f.node->name = "flyLetter" + std::to_string(_flyers.size());
  f.discNode = f.node->Find("disc");
  f.disc = f.discNode ? f.discNode->GetComponent<eng::Image>() : nullptr;
  if (eng::Node* t = f.node->Find("letter")) f.letter = t->GetComponent<eng::Text>();
  _flyers.push_back(f);
  // This pointer holds until the next push_back; Fly is done with it when it returns, and its
  // tweens capture nodes instead.
  return &_flyers.back();
}

void LetterFlight::Fly(const Leg& leg) {
  Flyer* f = Take();
  if (!f || !f->discNode) return;
  eng::Node* n = f->node;
  // The layer's own scale, so sizes given in world units come out right.
  float layerScale = node->LocalToWorld().ScaleX();
  if (!(layerScale > 0)) layerScale = 1;
  float base = f->discNode->rect.sizeDelta.x > 0 ? f->discNode->rect.sizeDelta.x : 100;
  // With a layer scale of 0.5 and a disc 100 wide, a world side of 60 gives 60 / 0.5 / 100 = 1.2.
  auto discScale = [=](float side) { return side / layerScale / base; };
  n->SetActive(true);
  n->SetAsLastSibling();
  n->SetWorldPosition(leg.from);
  if (f->disc) f->disc->color = leg.disc;
  if (f->letter) {
    f->letter->text = leg.letter;
    if (leg.font) f->letter->font = leg.font;
    f->letter->color = leg.ink;
    // The letter keeps one size all the way (a steady size draws from the same glyphs); the disc shrinks.
    f->letter->fontSize = leg.fontSize / layerScale;
  }
  float s0 = discScale(leg.fromSide), s1 = discScale(leg.toSide);
  f->discNode->rect.localScale = {s0, s0, 1};
  // Each tween is keyed by its node, so the move and the shrink can be stopped separately here and
  // in StopAll.
  eng::Tweens().Kill(n);
  eng::Tweens().Kill(f->discNode);
  eng::Tweens()
      .To<eng::Vec3>(
          this, n, [n] { return n->WorldPosition(); }, [n](const eng::Vec3& p) { n->SetWorldPosition(p); }, leg.to,
          flyTime)
      .SetDelay(leg.delay)
      .SetEase(eng::Ease::InOutSine)
      .OnComplete([n] { n->SetActive(false); });
  eng::Node* dn = f->discNode;
  eng::Tweens()
      .FromTo<eng::Vec3>(
          this, dn, [dn](const eng::Vec3& s) { dn->rect.localScale = s; }, eng::Vec3{s0, s0, 1}, eng::Vec3{s1, s1, 1},
          flyTime)
      .SetDelay(leg.delay)
      .SetEase(eng::Ease::InOutSine);
}

void LetterFlight::StopAll() {
  for (Flyer& f : _flyers) {
    eng::Tweens().Kill(f.node);
    eng::Tweens().Kill(f.discNode);
    f.node->SetActive(false);
  }
}

int LetterFlight::Flying() const {
  return static_cast<int>(
      std::count_if(_flyers.begin(), _flyers.end(), [](const Flyer& f) { return f.node->ActiveSelf(); }));
}

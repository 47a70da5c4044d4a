#include "menus/plag_obj.h"

#include <string>

#include "engine/anim/animator.h"
#include "engine/fx/particles.h"
#include "engine/ui/ui.h"

void PlagObj::Awake() {
  UIObject::Awake();
  for (size_t i = 0; i < bg.size(); ++i)
    if (eng::Node* n = node->FindDeep("bg" + std::to_string(i))) bg[i] = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("particle")) particle = n->GetComponent<eng::ParticleSystem>();
  if (eng::Node* n = node->FindDeep("starParticle")) starParticle = n->GetComponent<eng::ParticleSystem>();
  myAnim = node->GetComponent<eng::Animator>();
  RegisterOp("OnParticle", [this] { OnParticle(); });
  RegisterOp("OnStarParticle", [this] { OnStarParticle(); });
  SetIsPlaying(isPlaying);
}

void PlagObj::Release() {
  UIObject::Release();
  // A flag handed out again starts quiet: no sparkle left over from its last place.
  if (particle) particle->Stop(eng::ParticleStopBehavior::StopEmittingAndClear);
  if (starParticle) starParticle->Stop(eng::ParticleStopBehavior::StopEmittingAndClear);
  node->rect.localScale = {1, 1, 1};
}

void PlagObj::SetIsPlaying(bool value) {
  isPlaying = value;
  if (bg[0]) bg[0]->enabled = !value;
  if (bg[1]) bg[1]->enabled = value;
  if (bg[2]) bg[2]->enabled = value;
}

void PlagObj::PlayStickAnim() {
  if (myAnim) myAnim->Play("OnPlag2");
}

void PlagObj::OnParticle() {
  if (particle) particle->Play();
}

void PlagObj::OnStarParticle() {
  if (starParticle) starParticle->Play();
}

eng::Vec2 PlagMapPosition(eng::Vec2 plagPos, float shownMapWidth) {
  float k = shownMapWidth / kWorldPictureWidth;
  return {(plagPos.x - kWorldPictureWidth / 2) * k, (kWorldPictureHeight / 2 - plagPos.y) * k};
}

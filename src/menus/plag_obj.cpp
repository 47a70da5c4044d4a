/*
 * Switches a map flag between its passed and in-progress looks, turns picture pixels into map
 * positions, and replaces crowded flags by counted markers. Showing markers first undoes the
 * previous showing, then collects the active passed flags, groups their positions and hides the
 * members of each group of two or more behind one marker. Marker nodes are reused between
 * showings, and the list of counts tells how many of them are in use. The hidden flags are
 * remembered so that clearing can bring them back.
 */
#include "menus/plag_obj.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "engine/anim/animator.h"
#include "engine/fx/particles.h"
#include "engine/ui/ui.h"

// Parts missing from the layout leave their pointers null, and the methods below test for that
// before use.
void PlagObj::Awake() {
  UIObject::Awake();
  for (size_t i = 0; i < bg.size(); ++i)
    if (eng::Node* n = node->FindDeep("bg" + std::to_string(i))) bg[i] = n->GetComponent<eng::Image>();
  if (eng::Node* n = node->FindDeep("particle")) particle = n->GetComponent<eng::ParticleSystem>();
  if (eng::Node* n = node->FindDeep("starParticle")) starParticle = n->GetComponent<eng::ParticleSystem>();
  myAnim = node->GetComponent<eng::Animator>();
  RegisterOp("OnParticle", [this] { OnParticle(); });
  RegisterOp("OnStarParticle", [this] { OnStarParticle(); });
  // Applies the stored state to the images just found; a call to SetIsPlaying before this point
  // could only store it.
  SetIsPlaying(isPlaying);
}

void PlagObj::Release() {
  UIObject::Release();
  // A flag handed out again starts quiet: no sparkle left over from its last place.
  if (particle) particle->Stop(eng::ParticleStopBehavior::StopEmittingAndClear);
  if (starParticle) starParticle->Stop(eng::ParticleStopBehavior::StopEmittingAndClear);
  // Undoes any scaling, so the next use starts at full size.
  node->rect.localScale = {1, 1, 1};
}

void PlagObj::SetIsPlaying(bool value) {
  isPlaying = value;
  // Only the images are switched, not their nodes, so ActiveSelf stays free to tell whether the
  // flag is merged into a marker.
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
  // One factor for both axes keeps the picture's proportions. Shown 1010 wide, k is 0.5: the
  // picture's centre (1010, 666) maps to (0, 0) and its top right corner (2020, 0) to (505, 333).
  float k = shownMapWidth / kWorldPictureWidth;
  return {(plagPos.x - kWorldPictureWidth / 2) * k, (kWorldPictureHeight / 2 - plagPos.y) * k};
}

// With a 10 x 10 box and points at x 0, 8 and 16 on one line, both neighbouring pairs overlap at
// 0.8 and the first pair wins the tie. It merges at x 4, now 12 from the third point, so the
// result is a pair and a single.
std::vector<PlagCluster> ClusterPlags(const std::vector<eng::Vec2>& points, eng::Vec2 box) {
  std::vector<PlagCluster> out;
  for (size_t i = 0; i < points.size(); ++i) out.push_back({points[i], {i}});
  // Without a usable box the division below would fail, so every point stays a cluster of its own.
  if (box.x <= 0 || box.y <= 0) return out;
  // How much two markers overlap: below 1 their boxes cross.
  auto overlap = [box](const PlagCluster& a, const PlagCluster& b) {
    // Boxes cross only if they do so on both axes, hence the larger ratio: 0.5 across and 1.5 up
    // is no overlap.
    return std::max(std::fabs(a.at.x - b.at.x) / box.x, std::fabs(a.at.y - b.at.y) / box.y);
  };
  // The two that overlap most merge, until no two overlap; a merged marker stands at its flags' mean.
  for (;;) {
    // Starting at 1 with a strict comparison means that boxes which just touch stay apart, and
    // that an unchanged value ends the loop. Each merge removes a cluster, so the loop must end.
    float best = 1;
    size_t bi = 0, bj = 0;
    for (size_t i = 0; i < out.size(); ++i)
      for (size_t j = i + 1; j < out.size(); ++j)
        if (float d = overlap(out[i], out[j]); d < best) {
          best = d;
          bi = i;
          bj = j;
        }
    if (best >= 1) break;
    PlagCluster& a = out[bi];
    PlagCluster& b = out[bj];
    float na = static_cast<float>(a.members.size()), nb = static_cast<float>(b.members.size());
    // Weighting by member count keeps the true mean: two flags at x 4 and one at x 10 give 6, not
    // 7.
    a.at = {(a.at.x * na + b.at.x * nb) / (na + nb), (a.at.y * na + b.at.y * nb) / (na + nb)};
    a.members.insert(a.members.end(), b.members.begin(), b.members.end());
    // Comes last because a and b refer into the vector. As bi is below bj, the erase does not move
    // the merged cluster.
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  for (PlagCluster& c : out) std::sort(c.members.begin(), c.members.end());
  return out;
}

PlagClusterMarkers::PlagClusterMarkers(eng::Node* templ) { SetTemplate(templ); }

void PlagClusterMarkers::SetTemplate(eng::Node* templ) {
  _templ = templ;
  if (_templ) _templ->SetActive(false);
}

void PlagClusterMarkers::Clear() {
  // A flag's node may have been destroyed since it was hidden, so that is checked before waking
  // it.
  for (PlagObj* f : _hidden)
    if (f && !f->node->IsDestroyed()) f->node->SetActive(true);
  _hidden.clear();
  for (eng::Node* m : _markers) m->SetActive(false);
  _counts.clear();
}

void PlagClusterMarkers::Show(const std::vector<PlagObj*>& flags, eng::Vec2 box) {
  // Must come first: flags hidden by the last showing are inactive and would otherwise be passed
  // over below.
  Clear();
  if (!_templ || !_templ->Parent()) return;
  std::vector<PlagObj*> passed;
  std::vector<eng::Vec2> points;
  for (PlagObj* f : flags) {
    if (!f || !f->node->ActiveSelf() || f->IsPlaying()) continue;
    // The two lists grow together, so a cluster's member index also finds its flag.
    passed.push_back(f);
    points.push_back(f->node->rect.anchoredPosition);
  }
  // The flag of the stage in progress stays in sight: a marker that would cover it stands beside it.
  const PlagObj* playing = nullptr;
  for (PlagObj* f : flags)
    if (f && f->node->ActiveSelf() && f->IsPlaying()) playing = f;
  size_t used = 0;
  for (const PlagCluster& c : ClusterPlags(points, box)) {
    if (c.members.size() < 2) continue;
    eng::Vec2 at = c.at;
    if (playing) {
      eng::Vec2 p = playing->node->rect.anchoredPosition;
      // Moves the marker one box width to the side it already leans to: with the playing flag at x
      // 100 and a box 70 wide, 90 becomes 30 and 110 becomes 170. Equal x goes right, and the
      // height stays.
      if (std::fabs(at.x - p.x) < box.x && std::fabs(at.y - p.y) < box.y) at.x = p.x + (at.x >= p.x ? box.x : -box.x);
    }
    for (size_t m : c.members) {
      passed[m]->node->SetActive(false);
      _hidden.push_back(passed[m]);
    }
    if (used == _markers.size()) {
      eng::Node* made = _templ->Instantiate(_templ->Parent());
      size_t index = _markers.size();
      if (eng::Node* hit = made->FindDeep("OnPressedPlagCluster")) {
        auto* button = hit->GetComponent<eng::Button>();
        // Decided once, when the marker is made: onPressed must be set before then, or this
        // marker's button stays off for good. The listener keeps this object's address, so the
        // object must stay in place while its markers can be pressed. It reads the position at the
        // press, as a reused marker moves.
        if (onPressed && button)
          button->AddListener([this, index] {
            if (index < _markers.size() && onPressed) onPressed(_markers[index]->rect.anchoredPosition);
          });
        else hit->SetActive(false);
      }
      _markers.push_back(made);
    }
    eng::Node* marker = _markers[used++];
    marker->rect.localScale = {_scale, _scale, 1};
    marker->SetActive(true);
    marker->rect.anchoredPosition = at;
    marker->SetAsLastSibling();
    if (eng::Node* t = marker->FindDeep("countTxt"))
      if (auto* text = t->GetComponent<eng::Text>()) text->text = std::to_string(c.members.size());
    _counts.push_back(static_cast<int>(c.members.size()));
  }
  // The stage in progress stands in front of every marker.
  for (PlagObj* f : flags)
    if (f && f->node->ActiveSelf() && f->IsPlaying()) f->node->SetAsLastSibling();
}

void PlagClusterMarkers::SetScale(float k) {
  // Kept for markers made or reused later, which take it in Show.
  _scale = k;
  for (eng::Node* m : _markers) m->rect.localScale = {k, k, 1};
}

std::vector<PlagClusterMarkers::Shown> PlagClusterMarkers::Markers() const {
  std::vector<Shown> out;
  // Markers beyond the counts are inactive ones kept for reuse, so they are left out.
  for (size_t i = 0; i < _counts.size() && i < _markers.size(); ++i)
    out.push_back({_markers[i]->rect.anchoredPosition, _counts[i]});
  return out;
}

/*
 * Plays keyframed states described in JSON on a node and the nodes below it.
 * AnimController::FromJson checks and repairs the data once, so playback can rely on sorted keys,
 * existing next states and loops of positive length. Play picks a state and StartState resets the
 * clock; each Update then goes through Advance, which poses the nodes, fires the events passed and
 * only then stores the new time. Event receivers may restart, disable or destroy the animator, so
 * a generation number and a life token are checked after each of them.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/fx/particles.h"
#include "engine/res/resources.h"
#include "engine/time/clock.h"
#include "engine/tween/motion.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"

namespace eng {

// A looping state that a single frame runs through more often than this
// (a tiny clip after a long stall) fires the events of the last loops only.
static constexpr int kMaxLoopsPerUpdate = 64;

// ---- clip data -------------------------------------------------------------

namespace {

// Names must match exactly; for an unknown one `p` is left untouched.
bool ParseProperty(const std::string& s, AnimProperty& p) {
  static const std::pair<const char*, AnimProperty> names[] = {
      {"scale", AnimProperty::Scale}, {"pos", AnimProperty::Pos},       {"rot", AnimProperty::Rot},
      {"alpha", AnimProperty::Alpha}, {"color", AnimProperty::Color},   {"colorA", AnimProperty::ColorA},
      {"size", AnimProperty::Size},   {"active", AnimProperty::Active}, {"fill", AnimProperty::Fill}};
  for (auto& [n, v] : names)
    if (s == n) {
      p = v;
      return true;
    }
  return false;
}

// How many values a key of the property may carry.
bool ValueCountFits(AnimProperty p, int n) {
  // Scale takes one value for both axes or one for each; a colour may leave out its alpha.
  switch (p) {
    case AnimProperty::Scale: return n == 1 || n == 2;
    case AnimProperty::Pos:
    case AnimProperty::Size: return n == 2;
    case AnimProperty::Color: return n == 3 || n == 4;
    default: return n == 1;
  }
}

// Eases in and out with no slope at either end: 0.25 gives 0.0625 * 2.5 = 0.156, 0.5 stays 0.5.
float Smooth(float t) { return t * t * (3 - 2 * t); }

// One bad key rejects the whole track, and the caller goes on with the others. An unknown ease
// only falls back to linear.
std::optional<AnimTrack> ParseTrack(const nlohmann::json& tj, const std::string& where) {
  if (!tj.is_object()) {
    LogError(where + ": a track is not an object");
    return std::nullopt;
  }
  AnimTrack tr;
  if (tj.contains("path") && tj["path"].is_string()) tr.path = tj["path"].get<std::string>();
  std::string prop = tj.contains("property") && tj["property"].is_string() ? tj["property"].get<std::string>() : "";
  if (!ParseProperty(prop, tr.property)) {
    LogError(where + ": unknown track property '" + prop + "'");
    return std::nullopt;
  }
  std::string ease = tj.contains("ease") && tj["ease"].is_string() ? tj["ease"].get<std::string>() : "linear";
  if (ease == "step") tr.ease = AnimEase::Step;
  else if (ease == "smooth") tr.ease = AnimEase::Smooth;
  else if (ease != "linear") LogError(where + ": unknown ease '" + ease + "', using linear");
  // Blending an on/off value would flip it halfway between two keys: from 0 at 0 s to 1 at 1 s the
  // node would appear at 0.5 s. Stepping holds the old value until the key is reached.
  if (tr.property == AnimProperty::Active) tr.ease = AnimEase::Step;
  if (!tj.contains("keys") || !tj["keys"].is_array() || tj["keys"].empty()) {
    LogError(where + ": track " + prop + " of '" + tr.path + "' has no keys");
    return std::nullopt;
  }
  int count = -1;
  for (auto& kj : tj["keys"]) {
    // A key is its time followed by one to four values, so [0.5, 1, 0, 0] is a colour at 0.5 s
    // with n = 3.
    bool numeric = kj.is_array() && kj.size() >= 2 && kj.size() <= 5 &&
                   std::all_of(kj.begin(), kj.end(), [](const nlohmann::json& x) { return x.is_number(); });
    int n = numeric ? static_cast<int>(kj.size()) - 1 : -1;
    // The first key sets the number of values, and the later ones must carry as many.
    if (!numeric || !ValueCountFits(tr.property, n) || (count >= 0 && n != count)) {
      LogError(where + ": bad key in track " + prop + " of '" + tr.path + "': " + kj.dump());
      return std::nullopt;
    }
    count = n;
    AnimKey k;
    k.time = kj[0].get<float>();
    for (int i = 0; i < n; ++i) k.v[i] = kj[static_cast<size_t>(i) + 1].get<float>();
    // The shorter forms are filled out here, so playback always finds four colour values and two
    // scale values.
    if (tr.property == AnimProperty::Color && n == 3) k.v[3] = 1;
    if (tr.property == AnimProperty::Scale && n == 1) k.v[1] = k.v[0];
    tr.keys.push_back(k);
  }
  tr.valueCount = count;
  // Evaluate needs the keys in time order. Keys of equal time keep their order in the file, which
  // lets two of them make a sudden jump.
  std::stable_sort(tr.keys.begin(), tr.keys.end(), [](const AnimKey& a, const AnimKey& b) { return a.time < b.time; });
  return tr;
}

}  // namespace

// Before the first key and after the last one the nearest key's value holds.
AnimKey AnimTrack::Evaluate(float t) const {
  if (keys.empty()) return {};
  // Comparisons with NaN are false, so without this test the search below would return end() and
  // the code would read past the keys.
  if (std::isnan(t) || t <= keys.front().time) return keys.front();
  if (t >= keys.back().time) return keys.back();
  // Finds the first key later than `t`; the returns above guarantee one on each side. With keys at
  // 0, 1, 1 and 2, t = 1 lies between the second key at 1 and the one at 2.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float x, const AnimKey& k) { return x < k.time; });
  const AnimKey& b = *it;
  const AnimKey& a = *(it - 1);
  if (ease == AnimEase::Step) return a;
  float span = b.time - a.time;
  float u = span > 0 ? (t - a.time) / span : 1;
  if (ease == AnimEase::Smooth) u = Smooth(u);
  AnimKey out;
  out.time = t;
  for (int i = 0; i < 4; ++i) out.v[i] = Lerp(a.v[i], b.v[i], u);
  return out;
}

const AnimState* AnimController::Find(const std::string& state) const {
  auto it = states.find(state);
  return it == states.end() ? nullptr : &it->second;
}

// Never returns null: bad parts are logged and then dropped or repaired, so broken data gives a
// controller with fewer states or none.
std::shared_ptr<const AnimController> AnimController::FromJson(const nlohmann::json& data, const std::string& label) {
  auto c = std::make_shared<AnimController>();
  c->name = label;
  if (!data.is_object() || !data.contains("states") || !data["states"].is_object()) {
    LogError("animation controller " + label + ": no \"states\" object");
    return c;
  }
  for (auto& [name, sj] : data["states"].items()) {
    std::string where = "animation " + label + " state " + name;
    if (!sj.is_object()) {
      LogError(where + ": not an object");
      continue;
    }
    AnimState s;
    s.name = name;
    // value() throws on a wrong type, and the fields after the failing one keep their defaults.
    try {
      s.loop = sj.value("loop", false);
      s.speed = sj.value("speed", 1.0f);
      s.next = sj.value("next", std::string());
    } catch (const std::exception& e) {
      LogError(where + ": " + e.what());
    }
    // Written as a negation so that NaN fails as well. At speed 0 the state stands still.
    if (!(s.speed >= 0)) {
      LogError(where + ": speed must not be negative");
      s.speed = 0;
    }
    if (sj.contains("tracks") && sj["tracks"].is_array())
      for (auto& tj : sj["tracks"])
        if (auto tr = ParseTrack(tj, where)) s.tracks.push_back(std::move(*tr));
    // Without an explicit length a state lasts until its latest key or event: keys up to 0.8 s and
    // an event at 1.2 s make 1.2 s.
    float last = 0;
    for (auto& tr : s.tracks) last = std::max(last, tr.keys.back().time);
    if (sj.contains("events") && sj["events"].is_array()) {
      for (auto& ej : sj["events"]) {
        if (!ej.is_object() || !ej.contains("fn") || !ej["fn"].is_string() ||
            (ej.contains("time") && !ej["time"].is_number())) {
          LogError(where + ": bad event " + ej.dump());
          continue;
        }
        s.events.push_back({std::max(0.0f, ej.value("time", 0.0f)), ej["fn"].get<std::string>()});
        last = std::max(last, s.events.back().time);
      }
    }
    // FireEvents walks this list by index and stops at the first event still to come, so it must
    // be sorted. Events of equal time fire in file order.
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
    if (sj.contains("length") && sj["length"].is_number()) {
      // A length beyond float (1e69) would make 0 x length a NaN start time.
      const double len = sj["length"].get<double>();
      s.length = std::isfinite(static_cast<float>(len)) ? std::max(0.0f, static_cast<float>(len)) : 0.0f;
      // Only events are moved. A key beyond the length stays, and the curve towards it is cut off
      // at the end.
      for (auto& e : s.events)
        if (e.time > s.length) {
          LogError(where + ": event " + e.fn + " lies after the end; it fires at the end");
          e.time = s.length;
        }
    } else {
      s.length = last;
    }
    // A loop of no length would never advance; it plays as a single frame.
    if (s.length <= 0) s.loop = false;
    c->states.emplace(name, std::move(s));
  }
  if (data.contains("default") && data["default"].is_string()) {
    c->defaultState = data["default"].get<std::string>();
    if (!c->Find(c->defaultState)) {
      LogError("animation controller " + label + ": default state '" + c->defaultState + "' does not exist");
      c->defaultState.clear();
    }
  }
  // Runs after all states are read, since a state may name one that comes later. Clearing bad
  // names means Advance can start `next` without a null test.
  for (auto& [name, s] : c->states)
    if (!s.next.empty() && !c->Find(s.next)) {
      LogError("animation " + label + " state " + name + ": next state '" + s.next + "' does not exist");
      s.next.clear();
    }
  return c;
}

// Animators with the same path share one read-only controller, kept for the life of the process,
// so a file changed later is not read again.
std::shared_ptr<const AnimController> AnimController::Load(const std::string& resPath) {
  static std::map<std::string, std::shared_ptr<const AnimController>> cache;
  if (auto it = cache.find(resPath); it != cache.end()) return it->second;
  auto j = Resources::LoadJson(resPath);
  if (!j) {
    LogError("animation controller not found: " + resPath);
    return nullptr;  // not cached: the file may appear (tests write their own)
  }
  auto c = FromJson(*j, resPath);
  cache[resPath] = c;
  return c;
}

// ---- animator --------------------------------------------------------------

void Animator::Deserialize(const nlohmann::json& d) {
  if (d.contains("controller") && d["controller"].is_string()) _controllerPath = d["controller"].get<std::string>();
  // Inline states take precedence: they set a controller here, and Awake loads the path only if
  // there is none.
  if (d.contains("states")) SetController(AnimController::FromJson(d, "inline animator data"));
  speed = d.value("speed", speed);
  unscaledTime = d.value("unscaledTime", unscaledTime);
}

void Animator::Awake() {
  if (!_controller && !_controllerPath.empty()) SetController(_controllerPath);
}

void Animator::SetController(const std::string& resPath) {
  _controllerPath = resPath;
  SetController(AnimController::Load(resPath));
}

void Animator::SetController(std::shared_ptr<const AnimController> controller) {
  _controller = std::move(controller);
  // The state pointer leads into the controller just replaced, so it must not outlive it.
  _state = nullptr;
  _targets.clear();
  if (_controller && !_controller->defaultState.empty()) StartState(_controller->Find(_controller->defaultState), 0);
}

bool Animator::HasState(const std::string& state) const { return _controller && _controller->Find(state); }

// `startTime` is in seconds, and a null state stops playback. The raised generation tells an
// Advance or FireEvents still on the call stack that its state is no longer current.
void Animator::StartState(const AnimState* s, float startTime) {
  _state = s;
  _playingName = s ? s->name : std::string();
  _time = startTime;
  _ended = false;
  _cycle = 0;
  _nextEvent = 0;
  ++_generation;
  if (!s) return;
  // Starting part-way in skips the events before the start.
  if (startTime > 0 && s->length > 0) {
    // Starting at 5 s in a 2 s loop gives cycle 2 and local time 1: an event at 0.5 is skipped,
    // one at exactly 1 still fires.
    if (s->loop) _cycle = static_cast<int>(std::floor(startTime / s->length));
    float local = startTime - static_cast<float>(_cycle) * s->length;
    while (_nextEvent < s->events.size() && s->events[_nextEvent].time < local) ++_nextEvent;
  }
}

void Animator::Play(const std::string& state) { Play(state, 0, 0); }

// The middle argument is ignored. An unknown state is logged and the current one plays on.
void Animator::Play(const std::string& state, int, float normalizedTime) {
  const AnimState* s = _controller ? _controller->Find(state) : nullptr;
  if (!s) {
    LogError("animator on " + (node ? node->Path() : std::string("?")) + ": no state '" + state + "'" +
             (_controller ? " in " + _controller->name : std::string(" (no controller)")));
    return;
  }
  // Under reduced motion a state may have a calm variant ("<state>Calm": the same length and events, less
  // movement); it plays under the state's own name.
  if (ReducedMotion())
    if (const AnimState* calm = _controller->Find(state + "Calm")) s = calm;
  // Scaled by the length of the state really played: 0.5 of 3 s starts at 1.5 s. Values above 1
  // start a loop in a later cycle.
  StartState(s, std::max(0.0f, normalizedTime) * s->length);
  // StartState stored the name of the calm variant; callers ask IsPlaying for the name they
  // passed.
  _playingName = state;
}

bool Animator::IsPlaying(const std::string& state) const { return _state && !_ended && _playingName == state; }
// A finished state no longer counts as playing, though CurrentState still names it.
bool Animator::IsPlaying() const { return _state && !_ended; }
std::string Animator::CurrentState() const { return _state ? _playingName : std::string(); }

float Animator::NormalizedTime() const {
  if (!_state) return 0;
  if (_state->length <= 0) return 1;
  // Goes past 1 in a loop, because its time is not wrapped: 5 s into a 2 s loop gives 2.5.
  return _time / _state->length;
}

void Animator::Update(float dt) { Advance(unscaledTime ? UnscaledFrameDelta(dt) : dt); }

void Animator::Advance(float dt) {
  if (!_state || _ended || !IsActiveAndEnabled()) return;
  const AnimState& s = *_state;
  // Negative factors count as 0, so time never runs backwards.
  float step = std::max(0.0f, dt) * std::max(0.0f, speed) * s.speed;
  // A loop's time keeps growing, since FireEvents compares it with event times counted from the
  // first cycle. A one-shot state stops at its length.
  float newTime = s.loop ? _time + step : std::min(_time + step, s.length);
  bool reachesEnd = !s.loop && newTime >= s.length;
  float local = s.loop ? std::fmod(newTime, s.length) : newTime;
  Apply(s, local);
  // The event index has not moved, so the next Advance still fires the events passed over.
  if (!IsActiveAndEnabled()) {
    // The clip switched its own node off: its events wait until the node is back.
    _time = newTime;
    return;
  }
  unsigned gen = _generation;
  // Taken before the events because a receiver may destroy this object. Afterwards the token has
  // to be tested first, as the other checks read members.
  auto life = LifeToken();
  FireEvents(s, newTime);
  if (life.expired() || gen != _generation || !node || node->IsDestroyed() || !IsActiveAndEnabled()) return;
  // Stored only if no receiver changed the state; otherwise it would overwrite the start time of
  // the new one.
  _time = newTime;
  if (reachesEnd) {
    _ended = true;
    // The next state starts at 0; time left over beyond the end is not carried into it.
    if (!s.next.empty()) StartState(_controller->Find(s.next), 0);
  }
}

void Animator::FireEvents(const AnimState& s, float newTime) {
  if (s.events.empty()) return;
  if (s.loop) {
    int lastCycle = static_cast<int>(std::floor(newTime / s.length));
    if (lastCycle - _cycle > kMaxLoopsPerUpdate) {
      // From cycle 0 to cycle 100 it jumps to 36, and the events of the loops before that are
      // dropped.
      _cycle = lastCycle - kMaxLoopsPerUpdate;
      _nextEvent = 0;
    }
  }
  unsigned gen = _generation;
  auto life = LifeToken();
  while (true) {
    if (_nextEvent >= s.events.size()) {
      // A loop moves on only if its next cycle has begun by `newTime`. For 2 s and newTime 4.5,
      // cycles 0 and 1 fire in full and cycle 2 up to 0.5.
      if (!s.loop || static_cast<float>(_cycle + 1) * s.length > newTime) return;
      ++_cycle;
      _nextEvent = 0;
      continue;
    }
    const AnimEvent& e = s.events[_nextEvent];
    float at = static_cast<float>(_cycle) * s.length + e.time;
    if (at > newTime) return;
    // Advanced before the call, so an event is not sent again if its receiver makes this function
    // return early.
    ++_nextEvent;
    if (!node->SendMessage(e.fn) && _reported.insert("event " + s.name + "/" + e.fn).second)
      LogError("animation event " + e.fn + " of state " + s.name + " on " + node->Path() + " has no receiver");
    if (life.expired() || gen != _generation) return;
    // Time goes back to this event, so playback resumes from here and later events keep their
    // distance.
    if (node->IsDestroyed() || !IsActiveAndEnabled()) {
      // The rest waits until the node is active again.
      _time = at;
      return;
    }
  }
}

// An empty path means the animator's own node. Others are cached, but looked up again once the
// cached node is gone, so a rebuilt child is found. A missing node is searched for on each call
// and logged once.
Node* Animator::Target(const AnimTrack& track) {
  if (track.path.empty()) return node;
  auto it = _targets.find(track.path);
  if (it != _targets.end() && it->second.Alive()) {
    Node* n = const_cast<Node*>(static_cast<const Node*>(it->second.ptr));
    if (!n->IsDestroyed()) return n;
  }
  Node* n = node->Find(track.path);
  if (!n) {
    if (_reported.insert("path " + track.path).second)
      LogError("animator on " + node->Path() + ": no node at track path '" + track.path + "'");
    return nullptr;
  }
  _targets[track.path] = OwnerRef(n);
  return n;
}

void Animator::Apply(const AnimState& s, float t) {
  // Tracks are applied in file order, so of two that set the same value the later one wins.
  for (auto& tr : s.tracks) {
    Node* n = Target(tr);
    if (!n) continue;
    AnimKey k = tr.Evaluate(t);
    auto missing = [&](const char* what) {
      if (_reported.insert("component " + tr.path + "/" + what).second)
        LogError("animator on " + node->Path() + ": '" + tr.path + "' has no " + what);
    };
    switch (tr.property) {
      // Tracks carry only x and y; the z scale is kept.
      case AnimProperty::Scale: n->rect.localScale = {k.v[0], k.v[1], n->rect.localScale.z}; break;
      case AnimProperty::Pos: n->rect.anchoredPosition = {k.v[0], k.v[1]}; break;
      case AnimProperty::Rot: n->rect.rotation = k.v[0]; break;
      case AnimProperty::Size: n->rect.sizeDelta = {k.v[0], k.v[1]}; break;
      case AnimProperty::Active: n->SetActive(k.v[0] >= 0.5f); break;
      case AnimProperty::Alpha:
        if (auto* g = n->GetComponent<CanvasGroup>()) g->alpha = k.v[0];
        else missing("CanvasGroup");
        break;
      case AnimProperty::Color:
        if (auto* g = n->GetComponent<Graphic>()) g->color = {k.v[0], k.v[1], k.v[2], k.v[3]};
        else missing("Graphic");
        break;
      case AnimProperty::ColorA:
        // Changes only the alpha and leaves the other channels as they are.
        if (auto* g = n->GetComponent<Graphic>()) g->color.a = k.v[0];
        else missing("Graphic");
        break;
      case AnimProperty::Fill:
        if (auto* g = n->GetComponent<Image>()) g->fillAmount = k.v[0];
        else missing("Image");
        break;
    }
  }
}

// ---- registration ----------------------------------------------------------

void RegisterEngineAnimComponents() {
  ComponentRegistry::Register<Animator>("Animator");
  ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
}

}  // namespace eng

#pragma once
// Animator: plays named states of a controller loaded from data
// (assets/Resources/Anim/<Controller>.json). A state is a set of property
// tracks with keys and a list of events that call named operations on the
// components of the animator's node at set times.
//
// Semantics worth knowing:
// - Play(state) always starts the state from time 0, also when it is playing.
// - Values and events are advanced in Update; an inactive or destroyed node
//   gets no updates, so nothing is written or fired while it is inactive
//   (the state resumes where it was when the node is active again).
// - Every event fires exactly once per pass of the playhead, in time order,
//   also when one frame jumps over several of them; a looping state fires its
//   events on every loop. An event at time 0 fires on the first update after Play.
// - A state that does not loop writes its last values once when it ends and
//   then leaves the properties to the code; if it names a "next" state, that
//   state starts instead.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/node.h"

namespace eng {

enum class AnimProperty { Scale, Pos, Rot, Alpha, Color, ColorA, Size, Active, Fill };
enum class AnimEase { Linear, Step, Smooth };

struct AnimKey {
  float time = 0;
  float v[4] = {0, 0, 0, 0};
};

struct AnimTrack {
  std::string path;  // below the animator's node; "" is the node itself
  AnimProperty property = AnimProperty::Scale;
  AnimEase ease = AnimEase::Linear;
  int valueCount = 1;         // values per key as written (scale may give 1 or 2, colour 3 or 4)
  std::vector<AnimKey> keys;  // sorted by time
  // The value at a time (before the first key: the first; after the last: the last).
  AnimKey Evaluate(float t) const;
};

struct AnimEvent {
  float time = 0;
  std::string fn;
};

struct AnimState {
  std::string name;
  float length = 0;
  bool loop = false;
  float speed = 1;
  std::string next;  // started when a state that does not loop ends; empty: hold
  std::vector<AnimTrack> tracks;
  std::vector<AnimEvent> events;  // sorted by time, stable for equal times
};

struct AnimController {
  std::string name;  // resource path or a label for logs
  std::map<std::string, AnimState> states;
  std::string defaultState;
  const AnimState* Find(const std::string& state) const;
  // Reads controller data; bad parts are logged (naming `label`) and left out.
  static std::shared_ptr<const AnimController> FromJson(const nlohmann::json& data, const std::string& label);
  // Loads and caches by resource path ("Anim/WordDisplay"); none (and a log line) when missing.
  static std::shared_ptr<const AnimController> Load(const std::string& resPath);
};

class Animator : public Component {
public:
  Animator() { wantUpdate = true; }
  const char* TypeName() const override { return "Animator"; }
  // {"controller": "Anim/WordDisplay", "speed": 1, "unscaledTime": false}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;
  void Update(float dt) override;

  void SetController(const std::string& resPath);
  void SetController(std::shared_ptr<const AnimController> controller);
  const AnimController* Controller() const { return _controller.get(); }
  bool HasState(const std::string& state) const;

  // Starts `state` from its start. Unknown state: an error line, nothing changes.
  void Play(const std::string& state);
  // Layer is accepted for familiarity (there is one layer); normalizedTime 0..1 starts part-way in.
  void Play(const std::string& state, int layer, float normalizedTime);
  // The state is current and has not reached its end (a looping state plays until another starts).
  bool IsPlaying(const std::string& state) const;
  bool IsPlaying() const;
  std::string CurrentState() const;
  // Time since the start over the length: past 1 from the second loop of a looping state; 1 once
  // a state that does not loop has ended.
  float NormalizedTime() const;

  // Moves the playhead by `dt` seconds of animation time (before speeds) and
  // applies values and events. Update calls it with the frame's delta.
  void Advance(float dt);

  float speed = 1;
  // Runs on real time (popups that animate while the game time is stopped).
  bool unscaledTime = false;

private:
  void Apply(const AnimState& s, float localTime);
  void FireEvents(const AnimState& s, float newTime);
  Node* Target(const AnimTrack& track);
  void StartState(const AnimState* s, float startTime);

  std::shared_ptr<const AnimController> _controller;
  std::string _controllerPath;
  const AnimState* _state = nullptr;
  std::string _playingName;  // the state asked for (its calm variant may be what plays)
  float _time = 0;           // seconds since the state started
  bool _ended = false;       // a state that does not loop reached its end
  int _cycle = 0;            // loops completed by the event cursor
  size_t _nextEvent = 0;     // next event of the cycle to fire
  unsigned _generation = 0;  // counts Play calls, so an event that plays another state stops the old loop
  std::map<std::string, OwnerRef> _targets;  // cached track targets by path
  std::set<std::string> _reported;           // problems already logged once
};

// Registers Animator and ParticleSystem with the layout builder (the ui types register themselves).
// The application calls it at start.
void RegisterEngineAnimComponents();

}  // namespace eng

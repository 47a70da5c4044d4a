#pragma once
// The first entry into a stage: on a map, a hot-air balloon flies from the previous country's flag to the new
// country, a flag is planted there, and a tap then starts the puzzle.
#include <memory>
#include <vector>

#include "app/object_pool.h"
#include "engine/core/live_ref.h"
#include "engine/core/math.h"
#include "engine/ui/ui.h"
#include "menus/plag_obj.h"
#include "popups/popup_base.h"

namespace eng {
class Animator;
class Image;
class Text;
}  // namespace eng

class PlagObj;

class NewStagePopup : public PopupBase, public eng::IPointerDownHandler {
public:
  static inline eng::LiveRef<NewStagePopup> Instance;
  NewStagePopup() { wantUpdate = true; }
  ~NewStagePopup() override;
  const char* TypeName() const override { return "NewStagePopup"; }
  // {"balloonSpeed": 250} (map units per second)
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;

  // The flag pool under the map.
  void PreInit() override;
  // The new country's names and colours, the passed stages' flags, then the flight.
  void Init() override;
  // Takes every flag back and stops whatever of the flight is left.
  void Release() override;
  void OnPressedBackKey() override;
  void OnPressedCloseButton() override;
  // A touch anywhere leaves once the exit is open.
  void Update(float dt) override;
  void OnPointerDown(eng::PointerEvent&) override { _touchBegan = true; }

  // Plants the new country's flag in front of the others.
  void StickLastPlag();
  // The exit opens (moveTime + 3 s after the set-up).
  void OnBakkey();
  void PlayBalloonSound();

  // Where a country's flag stands on this popup's map, from its place on the world picture.
  eng::Vec2 MapPoint(int countryIdx) const;
  // Seconds the balloon flies between two map points: the distance at balloonSpeed, at least 1 s.
  static float FlightTime(eng::Vec2 from, eng::Vec2 to, float balloonSpeed);

  eng::Text* countryTxt = nullptr;
  eng::Text* randmarkTxt = nullptr;
  eng::Node* plagParent = nullptr;
  eng::Image* cap = nullptr;
  eng::Image* closeBtn = nullptr;
  eng::Node* hotAirBalloon = nullptr;
  PlagObj* plagObj = nullptr;  // the flag template
  float balloonSpeed = 250;
  std::unique_ptr<ObjectPool<PlagObj>> plagPool;
  eng::Animator* myAnim = nullptr;
  bool isBackkeyOn = false;

  // The flight of the last set-up.
  eng::Vec2 flightStart, flightTarget;
  float moveTime = 0;

  // Where the balloon sets out for the first stage, on a map as wide as the reference screen (1080).
  static constexpr eng::Vec2 kFirstStart{-420, -240};
  static constexpr float kStartDelay = 1.0f;
  static constexpr float kExitDelay = 3.0f;
  static constexpr float kMinFlightTime = 1.0f;

  // The passed flags that crowd, merged into markers with their count.
  PlagClusterMarkers plagClusters;

private:
  // Keeps the whole balloon inside the map's frame, however large it swells: its picture shifts from the point
  // the balloon flies to, never the flight itself.
  void KeepBalloonInMap();
  // The route under the map, from the old country's flag to the new one's, and the small balloon on it at the
  // share of the flight flown.
  void ShowRoute(int newIdx);
  void ShowRouteProgress();
  bool _touchBegan = false;
  eng::Image* _capBase = nullptr;  // the cap's square lower edge, in the cap's colour
  eng::Text* _stageTxt = nullptr;
  eng::Node* _balloonBody = nullptr;  // between the flight and the picture: what KeepBalloonInMap shifts
  eng::Rect _balloonBox;              // the picture's extent in the body, its bobbing included
  eng::Image* _routeFrom = nullptr;
  eng::Image* _routeTo = nullptr;
  eng::Node* _routeFromCard = nullptr;
  eng::Node* _routeToCard = nullptr;
  eng::Vec2 _routeCardBox{0, 0};
  eng::Node* _routeBalloon = nullptr;
  std::vector<eng::Image*> _routeDots;
  eng::Color _routeColor = eng::Color::White();
};

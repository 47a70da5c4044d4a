#pragma once
// Letters that fly over the board: a found word's picked tiles travel to their answer cells. Only the picture
// moves; what the flight shows is decided (and saved) before it starts, and the cells reveal themselves by their
// own delayed calls, so a flight cut short loses nothing.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/math.h"

namespace eng {
struct Font;
class Image;
class Node;
class Text;
}  // namespace eng

class LetterFlight : public eng::Component {
public:
  const char* TypeName() const override { return "LetterFlight"; }
  // {"flyTime": 0.42, "stagger": 0.07}
  void Deserialize(const nlohmann::json& d) override;
  void Awake() override;

  struct Leg {
    std::string letter;
    std::shared_ptr<eng::Font> font;
    float fontSize = 68;  // world units, as the cell shows it at its landing
    eng::Color disc, ink;
    eng::Vec3 from, to;    // world positions
    float fromSide = 100;  // world size of the disc at the start and at the landing
    float toSide = 100;
    float delay = 0;
  };
  // Starts one letter; it lands `delay + flyTime` seconds from now and then disappears.
  void Fly(const Leg& leg);
  // When the letter of index i lands, counted from the start of the word.
  float LandTime(int i) const { return stagger * static_cast<float>(i) + flyTime; }
  // Every letter in the air disappears (a level left early).
  void StopAll();
  int Flying() const;

  float flyTime = 0.42f;
  float stagger = 0.07f;

private:
  struct Flyer {
    eng::Node* node = nullptr;
    eng::Node* discNode = nullptr;
    eng::Image* disc = nullptr;
    eng::Text* letter = nullptr;
  };
  Flyer* Take();
  eng::Node* _template = nullptr;
  std::vector<Flyer> _flyers;
};

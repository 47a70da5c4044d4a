#include "game/solving_area.h"

SolvingArea::SolvingArea() { wantUpdate = true; }
SolvingArea::~SolvingArea() = default;
void SolvingArea::Awake() {}
void SolvingArea::Update(float) {}
void SolvingArea::Deserialize(const nlohmann::json& d) { eng::Component::Deserialize(d); }

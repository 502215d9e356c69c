// The gameplay scene seen from above, for the active camera: ground, roads, fields, obstacles,
// the lit drop-off and cargo marker, the trucks with their heading and load; the sky's hour as
// a tint over it and the headlights' light on the road at night. Also the minimap's content.
#pragma once

#include <vector>

#include "frontend/painter.h"
#include "platform/engine.h"

namespace haul {
class Minimap;
class Vehicle;
}  // namespace haul

namespace haul::frontend {

// How the ground is seen: the world point (x, z) at `centre` shows at canvas point `anchor`,
// `heading` (degrees, the game's yaw) points up the screen, `scale` canvas units per metre.
struct GroundCamera {
    enum class Kind { Main, Top, Front };
    Kind kind = Kind::Main;
    Vec2 centre{};
    float heading = 0.f;
    float scale = 12.f;
    Vec2 anchor{640.f, 250.f};

    Vec2 ToCanvas(float x, float z) const;
};

// The camera of the player's truck that is on, or nullopt when no level runs.
bool FindGroundCamera(GroundCamera& out);

class WorldView {
  public:
    // False when no level is running (nothing drawn; the UI covers the screen).
    bool Draw(Painter& painter);

  private:
    struct Box {
        Vec2 c;  // centre (x, z)
        float w, l, yaw;
    };
    struct Disc {
        Vec2 c;
        float r;
    };
    struct Load {
        Box box;
        int kind;
    };
    struct Truck {
        Box box;
        int paint;
        std::vector<int> loads;
        bool player;
        std::vector<Vec3> lights;
    };
    void Collect();
    void DrawBox(Painter& p, const GroundCamera& cam, const Box& b, Color c) const;

    std::vector<Box> roads_, fields_, barriers_, walls_, dropoffs_, cargo_;
    std::vector<Disc> rocks_;
    std::vector<Load> loose_;
    std::vector<Truck> trucks_;
};

// The minimap's roads, its icons and the followed truck, inside the map's rectangle.
void DrawMinimap(Painter& painter, const Minimap& map, const Rect& r);

}  // namespace haul::frontend

// What an object looks like, said by whoever builds it: the drawing draws what it finds here,
// placed by the object's pose over its collider's extent (what is drawn is what collides), and
// reads nothing else of the object: not its name, its tag or its size.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace haul {

// The things the drawing knows how to build.
enum class LookModel : std::uint8_t {
    Ground,   // the open ground, reaching past the draw distance all round the eye
    Road,     // a surface with edge and centre lines and marker posts; also drawn on the map
    Field,    // soil with rows of crops
    Wall,     // the valley's edge: a wall with trees along both its sides
    Barrier,  // red boards on white posts
    Rock,     // a boulder
    Marker,   // a ring on the ground and a beam of light over it
    Truck,    // a truck model; its wheels and lamps come from its vehicle and lights
    Load,     // a load on a truck's bed
    Lamp,     // a lamp post, its arm along the object's heading; its head shines in the look's
              // colour from dusk to dawn and lights the ground under it
};

// How the model's main surface is lit (a truck and a load are always solid, their lamps glow).
enum class LookPass : std::uint8_t {
    Solid,  // stands up: lit, and casts a shadow
    Flat,   // lies on the ground: lit, casts no shadow worth drawing
    Glow,   // shines by itself and is see-through
};

class Look : public NamedComponent<Look> {
  public:
    static constexpr const char* kTypeName = "Look";
    LookModel model = LookModel::Rock;
    Color color{1.f, 1.f, 1.f, 1.f};
    LookPass pass = LookPass::Solid;
    // Which of the model's forms: a truck's showroom look, a load's kind (crates, barrels, logs,
    // sacks), a boulder's shape and turn.
    int variant = 0;
};

}  // namespace haul

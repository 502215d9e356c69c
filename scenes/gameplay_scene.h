// The "Gameplay" scene's content: the map with its six level points, the five trucks, the
// cameras, the driving controls and the level flow screens.
#pragma once

#include <array>
#include <string_view>

#include "engine/engine.h"

namespace haul {

void BuildGameplayScene(Scene& scene);

// Map data shared with tests and the benchmark.
struct GameplayMap {
    struct Point {
        float x, z, yaw;
    };
    // The six level points; a truck starts there facing the point's yaw, a drop-off sits there.
    static const std::array<Point, 6>& LevelPoints();
    // The cargo pickup of each point, a short drive ahead of it along its yaw.
    static const std::array<Point, 6>& CargoPoints();
    static constexpr int kTruckCount = 5;
    static constexpr float kCountdownSeconds = 120.f;
    static std::string_view Objective(int level_index);
};

}  // namespace haul

/*
 * Keeps the quality level in the current world, so a fresh world starts at index 2, "Medium", and
 * both accessors go through one reference to it.
 */
#include "engine/graphics.h"

#include <algorithm>

#include "engine/world.h"

namespace haul {
namespace {
constexpr int kDefaultLevel = 2;
struct QualityState {
    int level = kDefaultLevel;
};
int& Level() {
    return World::Current().Part<QualityState>().level;
}
}  // namespace

const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> n{"Very low", "Low",       "Medium",
                                            "High",     "Very high", "Ultra"};
    return n;
}

int QualitySettings::GetQualityLevel() {
    return Level();
}

void QualitySettings::SetQualityLevel(int level) {
    // Clamped to the name list: 9 becomes 5, -1 becomes 0.
    Level() = std::clamp(level, 0, static_cast<int>(names().size()) - 1);
}

}  // namespace haul

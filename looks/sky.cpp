/*
 * Keeps the hour within one day and derives the sun's intensity from its cosine height whenever
 * SetHour runs or the component is enabled.
 */
#include "looks/sky.h"

#include <algorithm>
#include <cmath>

namespace haul {

void SkyController::SetHour(float hour) {
    // fmod keeps the sign: -25 gives -1, which becomes 23.
    hour = std::fmod(hour, 24.f);
    cycle.hour = hour < 0.f ? hour + 24.f : hour;
    ApplyLight();
}

float SkyController::SunHeight() const {
    return -std::cos(cycle.hour / 24.f * 2.f * kPi);
}

void SkyController::OnEnabled() {
    ApplyLight();
}

void SkyController::OnFrame() {
    if (hoursPerSecond == 0.f) return;
    SetHour(cycle.hour + hoursPerSecond * Time::deltaTime());
}

void SkyController::ApplyLight() {
    if (!sun) return;
    sun->intensity = std::clamp(0.15f + SunHeight(), 0.05f, 1.f);
}

}  // namespace haul

#include "ui/ui_effects.h"

#include <cmath>

namespace haul {

float ShineEffect::location() const {
    if (!isActiveAndEnabled() || sweepSeconds <= 0.f || phase_ >= sweepSeconds) return -1.f;
    return phase_ / sweepSeconds;
}

void ShineEffect::OnEnabled() {
    phase_ = 0.f;
}

// Real time, so a highlight keeps moving while the game is paused.
void ShineEffect::OnFrame() {
    float cycle = sweepSeconds + restSeconds;
    if (cycle <= 0.f) return;
    phase_ = std::fmod(phase_ + Time::unscaledDeltaTime(), cycle);
}

}  // namespace haul

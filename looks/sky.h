// The sky with its day cycle: the hour of the day sets the sun's height and the light.
#pragma once

#include "engine/engine.h"
#include "engine/graphics.h"

namespace haul {

class SkyController : public NamedComponent<SkyController> {
  public:
    static constexpr const char* kTypeName = "SkyController";

    struct DayCycle {
        float hour = 12.f;  // 0 up to 24
    } cycle;
    // How many hours of the day pass per second of game time; 0 holds the hour still.
    float hoursPerSecond = 0.f;
    Ref<Light> sun;

    void SetHour(float hour);
    float hour() const { return cycle.hour; }
    // The sun's height over the horizon, -1 (midnight) to 1 (noon).
    float SunHeight() const;
    bool IsNight() const { return SunHeight() < 0.f; }

    void OnEnabled() override;
    void OnFrame() override;

  private:
    void ApplyLight();
};

}  // namespace haul

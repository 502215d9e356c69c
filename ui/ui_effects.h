// The user-interface effects package: a shine highlight, a band of light that sweeps across
// the image of its object again and again while the effect is enabled. The headless game keeps
// only the band's state; the frontend draws it over the image.
#pragma once

#include "engine/engine.h"
#include "engine/math.h"

namespace haul {

class ShineEffect : public NamedComponent<ShineEffect> {
  public:
    static constexpr const char* kTypeName = "ShineEffect";

    float width = 0.25f;        // of the band, as a fraction of the image's width
    float sweepSeconds = 1.2f;  // one pass from the left edge to the right
    float restSeconds = 0.8f;   // between passes
    Color color{1.f, 1.f, 1.f, 0.55f};

    // Where the band's centre is, 0 (left edge) to 1 (right edge); negative while it rests
    // between passes or while the effect is switched off.
    float location() const;

    void OnEnabled() override;
    void OnFrame() override;

  private:
    float phase_ = 0.f;  // seconds into the current pass and rest, real time
};

}  // namespace haul

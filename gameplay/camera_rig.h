// The free-look orbit camera rig: a camera that circles its followed object. The horizontal
// axis value is the orbit angle in degrees, the vertical one the place between the lowest
// (0) and the highest (1) orbit; a heading bias turns the whole orbit; two recentering
// switches let the rig drift back to its default heading and height by itself.
#pragma once

#include "engine/engine.h"

namespace haul {

class FreeLookRig : public NamedComponent<FreeLookRig> {
  public:
    static constexpr const char* kTypeName = "FreeLookRig";

    Ref<GameObject> follow;
    float xAxisValue = 0.f;   // degrees around the target, wrapped to [-180, 180)
    float yAxisValue = 0.5f;  // 0..1
    float headingBias = 0.f;  // degrees added to the orbit
    bool recenterHeading = true;
    bool recenterVertical = true;
    // Recentering waits this long after it was last off, then closes the gap at this rate.
    float recenterWait = 1.f;
    float recenterDegreesPerSecond = 90.f;
    float recenterVerticalPerSecond = 0.5f;
    // Orbit geometry: radius and height at the lowest and highest orbit.
    float lowRadius = 9.f, lowHeight = 2.5f;
    float highRadius = 14.f, highHeight = 9.f;

    void OnFrame() override;

    // Where the camera stands and which heading it looks along (degrees), from the
    // followed object's pose.
    Vec3 CameraPosition() const;
    float CameraHeading() const;

  private:
    float idle_ = 0.f;
};

}  // namespace haul

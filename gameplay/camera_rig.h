// The free-look orbit camera rig: a camera that circles its followed object. The horizontal
// axis value is the orbit angle in degrees, the vertical one the place between the lowest
// (0) and the highest (1) orbit; a heading bias turns the whole orbit; two recentering
// switches let the rig drift back to its default heading and height by itself.
//
// As a chase camera it trails the truck on a spring: the orbit's heading catches up with the
// truck's instead of being bolted to it, so the view lags into a turn and swings round after
// it. What stands between the truck and the camera (a rock, a wall, a barrier) pulls the camera
// in before it, or lifts it over, so the view never shows the inside or the face of one thing.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "looks/view_point.h"

namespace haul {

class FreeLookRig : public NamedComponent<FreeLookRig>, public ChaseEye {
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

    // How quickly the orbit's heading follows the truck's, per second: a critically damped
    // spring, so a steady turn leaves the camera about 2 / followRate seconds of turning
    // behind, and it settles without swinging past.
    float followRate = 3.5f;
    // Pull in before scenery or lift over it; off, the camera stands where the orbit puts it.
    bool avoidScenery = true;
    // The camera's own room: no static shape comes nearer its eye than this.
    float eyeRadius = 0.6f;
    // Closer to the truck than this, the truck itself would fill the view: the camera rises
    // over what blocks it instead.
    float minDistance = 8.f;

    void OnFrame() override;

    // Where the camera stands and which heading it looks along (degrees), from the
    // followed object's pose.
    Vec3 CameraPosition() const;
    float CameraHeading() const;
    // What the camera looks at: a little above the followed object's origin.
    Vec3 LookTarget() const override;
    // The followed object's heading as the spring has it (its own yaw until the rig has run).
    float FollowedHeading() const;
    // Puts the spring at rest on the followed object's heading, as at a level start.
    void Snap();
    Vec3 EyePosition() const override { return CameraPosition(); }
    bool ClearsTheView() const override { return avoidScenery; }

  private:
    // The place on the orbit for the current axes as an offset from the followed object,
    // drawn in and raised by `lift` (0 to 1) to see over something.
    Vec3 OrbitOffset(float lift) const;
    // The offset lifted and pulled in so the line from the target to the eye is clear.
    Vec3 ClearOffset(float dt, bool fresh);
    void Follow(float dt);

    float idle_ = 0.f;
    bool following_ = false;  // the spring has a state of its own
    float heading_ = 0.f;     // the spring's heading, degrees
    float turn_rate_ = 0.f;   // degrees per second
    float lift_ = 0.f;        // how far the orbit is raised over what stands behind the truck
    float reach_ = 1.f;       // the share of the line to the orbit's eye that the camera uses
    Vec3 last_position_{};
    std::uint64_t last_frame_ = 0;
    Vec3 offset_{};  // the eye from the followed object, as last placed
};

}  // namespace haul

// What the driving view tells the player beside the game's own screens: the speed and gear,
// the camera's name just after a change, the way to the current target with its distance,
// and why a level was lost.
#pragma once

#include <string>

#include "engine/audio.h"
#include "engine/engine.h"
#include "looks/minimap.h"
#include "ui/ui.h"

namespace haul {

class CameraControllScripts;
class Vehicle;

// Speed as "NN km/h", the gear as R, N or the forward gear from 1, and the active camera's
// name for a moment after it changes.
class DrivingHud : public NamedComponent<DrivingHud> {
  public:
    static constexpr const char* kTypeName = "DrivingHud";
    static constexpr float kCameraNameSeconds = 2.f;
    Ref<Text> speedText;
    Ref<Text> gearText;
    Ref<GameObject> cameraName;  // shown after a change; holds the text
    Ref<CameraControllScripts> cameras;

    void OnFrame() override;

    static std::string SpeedText(float metres_per_second);
    static std::string GearText(int gear, bool neutral);
    // "Main camera", "Top camera", "Front camera", or "" when none of the truck's is on.
    std::string ActiveCamera() const;

  private:
    std::string last_camera_;
    bool seen_ = false;
    float camera_left_ = 0.f;
};

// The way to the current target: the pickup while the truck has no load, then the drop-off;
// nothing in free driving or once the level is over. An arrow at the top of the view turns
// toward it, a label gives the distance ("240 m"), and the minimap shows the pickup's icon
// until the load is taken (the drop-off's icon is the game's own).
class TargetPointer : public NamedComponent<TargetPointer> {
  public:
    static constexpr const char* kTypeName = "TargetPointer";
    Ref<GameObject> pointer;  // shown while there is a target
    Ref<Image> arrow;         // turns toward the target, 0 straight ahead
    Ref<Text> distanceText;
    Ref<MapIcon> pickupIcon;

    void OnFrame() override;

    // The current target of the running level, or nullptr.
    static GameObject* CurrentTarget();
    static std::string DistanceText(float metres);
    // The target's bearing from a heading, degrees clockwise in (-180, 180].
    static float RelativeBearing(Vec3 from, float heading, Vec3 to);
    // The heading the driving view looks along.
    static float ViewHeading(const Vehicle& truck);
};

// How secure the load on the bed is: a bar that runs down from full as the load slides and
// presses on the bed's sides, green, then amber, then red; below kWarnAt a message and a
// warning sound say the load is about to come off, before it does. Shown while a load rides.
class LoadGauge : public NamedComponent<LoadGauge> {
  public:
    static constexpr const char* kTypeName = "LoadGauge";
    static constexpr float kWarnAt = 0.45f;
    // The warning sounds again after this long while the load stays that close to going.
    static constexpr float kRepeatSeconds = 1.5f;
    Ref<GameObject> gauge;    // shown while a load rides
    Ref<Image> fill;          // filled by the load's security
    Ref<GameObject> warning;  // the message
    // The warning; unset, the player's truck's "LoadWarning" among its audio sources.
    Ref<AudioSource> warningSound;

    void OnFrame() override;
    // The bar's colour for a security from 0 to 1.
    static Color FillColor(float security);
    bool warning_shown() const { return warned_; }

  private:
    bool warned_ = false;
    float repeat_left_ = 0.f;
};

// On the lose panel: whether the load was lost or the time ran out, read when it opens; for a
// load that came off, the button that shows the moments before it did.
class FailReason : public NamedComponent<FailReason> {
  public:
    static constexpr const char* kTypeName = "FailReason";
    Ref<Text> label;
    Ref<GameObject> replayButton;
    void OnEnabled() override;
    static std::string Reason();
};

}  // namespace haul

// The player's view of the truck and its lights: the camera switcher, the touch field and
// touch look that orbit the chase camera, and the headlight settings.
#pragma once

#include <vector>

#include "engine/audio.h"
#include "engine/engine.h"
#include "gameplay/camera_rig.h"
#include "physics/vehicle.h"
#include "ui/ui.h"

namespace haul {

class CameraControllScripts : public NamedComponent<CameraControllScripts> {
  public:
    static constexpr const char* kTypeName = "CameraControllScripts";
    std::vector<Ref<GameObject>> MainCamera;
    std::vector<Ref<GameObject>> FrontCamera;
    std::vector<Ref<GameObject>> TopCamera;

    void OnBeforeFirstFrame() override;
    void CameraControl();
};

class TouchField : public NamedComponent<TouchField>, public PointerHandler {
  public:
    static constexpr const char* kTypeName = "TouchField";
    Vec2 TouchDist{};
    Vec2 pointerOld{};

  protected:
    int PointerId = 0;

  public:
    bool Pressed = false;

    void OnFrame() override;
    void OnPointerDown(const Event& e) override;
    void OnPointerUp(const Event& e) override;
};

class Cinetouch : public NamedComponent<Cinetouch> {
  public:
    static constexpr const char* kTypeName = "Cinetouch";
    Ref<FreeLookRig> cinecam;
    Ref<TouchField> touchField;
    float senstivityX = 2.f;
    float senstivityY = 2.f;

    void OnFrame() override;
};

class VehicleHeadlights : public NamedComponent<VehicleHeadlights> {
  public:
    static constexpr const char* kTypeName = "VehicleHeadlights";
    static constexpr WorldSlot<VehicleHeadlights> instance{};
    std::vector<Ref<GameObject>> headlights;

    void OnBeforeFirstFrame() override;
    void OnFrame() override;
};

// The keyboard's camera, horn and reverse keys, for play at a desk: the same as their on-screen
// button and lever.
class DrivingKeys : public NamedComponent<DrivingKeys> {
  public:
    static constexpr const char* kTypeName = "DrivingKeys";
    Ref<CameraControllScripts> cameras;
    Ref<AudioSource> horn;
    Ref<GearLever> lever;
    void OnFrame() override;
};

}  // namespace haul

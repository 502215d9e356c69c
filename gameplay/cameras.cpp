/*
 * Switches the selected vehicle between its three cameras, turns drags into orbit input for the
 * chase rig, sets up the headlights and maps keys to the same actions. The selected vehicle's
 * index picks the entries in the camera and headlight lists. A drag flows from the touch field's
 * per-frame movement into the rig's axis values, which the rig itself wraps and clamps.
 */
#include "gameplay/cameras.h"

#include <string>

#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "runlong/value_passer.h"

namespace haul {
namespace {

// An index outside the list gives null, which the helpers below accept, so a vehicle with no entry
// is skipped.
GameObject* At(const std::vector<Ref<GameObject>>& list, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return nullptr;
    return list[static_cast<std::size_t>(i)].get();
}

void SetActive(GameObject* o, bool on) {
    if (o) o->SetActive(on);
}

bool Lit(GameObject* o) {
    return o && o->activeInHierarchy();
}

}  // namespace

void CameraControllScripts::OnBeforeFirstFrame() {
    int s = ValuePasser::instance->selectedVehicle;
    SetActive(At(MainCamera, s), true);
    SetActive(At(TopCamera, s), false);
    SetActive(At(FrontCamera, s), false);
}

// Steps main, top, front, then main again, judging by which camera is active in the hierarchy; if
// none is, nothing changes.
void CameraControllScripts::CameraControl() {
    int s = ValuePasser::instance->selectedVehicle;
    GameObject* main = At(MainCamera, s);
    GameObject* top = At(TopCamera, s);
    GameObject* front = At(FrontCamera, s);
    if (Lit(main)) {
        SetActive(top, true);
        SetActive(main, false);
        SetActive(front, false);
    } else if (Lit(top)) {
        SetActive(main, false);
        SetActive(top, false);
        SetActive(front, true);
    } else if (Lit(front)) {
        SetActive(main, true);
        SetActive(top, false);
        SetActive(front, false);
    }
}

void TouchField::OnPointerDown(const Event& e) {
    Pressed = true;
    PointerId = e.pointerId;
    // Seeds the old position, so the first held frame measures from the press and not from an
    // earlier drag.
    pointerOld = e.position;
    Log::Info("PointerID " + std::to_string(PointerId));
    Log::Info("pointer_position " + ToString(pointerOld));
}

void TouchField::OnPointerUp(const Event& /*e*/) {
    Pressed = false;
}

void TouchField::OnFrame() {
    if (Pressed) {
        Vec2 now = Input::PointerPosition();
        TouchDist = now - pointerOld;
        pointerOld = now;
    } else {
        TouchDist = {};
    }
}

void Cinetouch::OnFrame() {
    if (!cinecam || !touchField) return;
    bool pressed = touchField->Pressed;
    // Holding the field also restarts the rig's recentering wait, since the rig zeroes its idle
    // time while both switches are off.
    cinecam->recenterHeading = !pressed;
    cinecam->recenterVertical = !pressed;
    float dt = Time::deltaTime();
    cinecam->xAxisValue += touchField->TouchDist.x * 100.f * senstivityX * dt;
    cinecam->yAxisValue += touchField->TouchDist.y * senstivityY * dt;
}

void VehicleHeadlights::OnBeforeFirstFrame() {
    instance = this;
}

void VehicleHeadlights::OnFrame() {
    int s = ValuePasser::instance->selectedVehicle;
    for (int k = 0; k < 2; ++k) {
        // Each vehicle owns two consecutive entries: vehicle 3 uses 6 and 7.
        GameObject* o = At(headlights, 2 * s + k);
        if (!o) continue;
        if (auto* light = o->GetComponent<Light>()) {
            light->renderMode = LightRenderMode::ForcePixel;
            light->cullingMask = -1;
        }
    }
}

void DrivingKeys::OnFrame() {
    if (Input::GetKeyDown(Key::Camera) && cameras) cameras->CameraControl();
    if (Input::GetKeyDown(Key::Horn) && horn) horn->Play();
    if (Input::GetKeyDown(Key::Reverse) && lever) lever->ToggleReverse();
}

}  // namespace haul

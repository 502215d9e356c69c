#include "menus/control_choice.h"

#include "menus/settings.h"
#include "physics/vehicle.h"

namespace haul {

// The screen keeps its choice in three flags; a change of them is the player's pick.
void ControlSchemeChoice::OnFrame() {
    SettingsController* s = settings.get();
    if (!s) return;
    MobileController scheme;
    if (s->isArrow) {
        scheme = MobileController::TouchScreen;
    } else if (s->isSteering) {
        scheme = MobileController::SteeringWheel;
    } else if (s->isTilt) {
        scheme = MobileController::Gyro;
    } else {
        return;
    }
    int picked = static_cast<int>(scheme);
    if (picked == passed_) return;
    passed_ = picked;
    VehicleSettings::SetMobileController(scheme);
}

}  // namespace haul

/*
 * Polls the player's truck and the scene state and turns them into texts, an arrow, a load bar and
 * a fail reason. The components share no state with each other; they read the same sources,
 * chiefly Vehicle::ActivePlayer, ValuePasser and GamePlay, and check these for null because they
 * may not exist yet. Three of them work anew each frame, while FailReason works when it is
 * enabled.
 */
#include "gameplay/hud.h"

#include <cmath>

#include "gameplay/camera_rig.h"
#include "gameplay/cameras.h"
#include "gameplay/cargo_collision.h"
#include "gameplay/game_play.h"
#include "gameplay/level_flow.h"
#include "gameplay/loss_replay.h"
#include "physics/vehicle.h"
#include "runlong/value_passer.h"

namespace haul {
namespace {

// List order decides when several are active. GamePlay lights one marker of each kind per level,
// so normally there is a single candidate.
GameObject* FirstActive(const std::vector<Ref<GameObject>>& list) {
    for (auto& o : list)
        if (o && o->activeInHierarchy()) return o.get();
    return nullptr;
}

// An object under an inactive parent counts as off, as does an empty slot or an index outside the
// list.
bool Lit(const std::vector<Ref<GameObject>>& list, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return false;
    GameObject* o = list[static_cast<std::size_t>(i)].get();
    return o && o->activeInHierarchy();
}

}  // namespace

// ---------------------------------------------------------------- DrivingHud

std::string DrivingHud::SpeedText(float metres_per_second) {
    // The sign is dropped, so reversing at -5 m/s reads "18 km/h".
    return std::to_string(std::lround(std::fabs(metres_per_second) * 3.6f)) + " km/h";
}

// Neutral wins over the gear number. Gears count from 0, so gear 0 shows "1" and -1 shows "R".
std::string DrivingHud::GearText(int gear, bool neutral) {
    if (neutral) return "N";
    if (gear < 0) return "R";
    return std::to_string(gear + 1);
}

std::string DrivingHud::ActiveCamera() const {
    ValuePasser* vp = ValuePasser::instance.get();
    if (!cameras || !vp) return "";
    int s = vp->selectedVehicle;
    if (Lit(cameras->MainCamera, s)) return "Main camera";
    if (Lit(cameras->TopCamera, s)) return "Top camera";
    if (Lit(cameras->FrontCamera, s)) return "Front camera";
    return "";
}

void DrivingHud::OnFrame() {
    // Without an active truck the last speed and gear stay on display.
    if (Vehicle* v = Vehicle::ActivePlayer()) {
        if (speedText) speedText->SetText(SpeedText(v->speed()));
        if (gearText) gearText->SetText(GearText(v->currentGear, v->NGear));
    }
    std::string camera = ActiveCamera();
    // The camera the level starts on needs no name; a change does.
    if (seen_ && camera != last_camera_ && !camera.empty()) {
        camera_left_ = kCameraNameSeconds;
        if (cameraName)
            if (auto* t = cameraName->GetComponent<Text>()) t->SetText(camera);
    }
    // Set after the comparison, so the first frame merely records its camera. An empty name is
    // recorded too, which means a camera that goes off and comes back is announced again.
    seen_ = true;
    last_camera_ = camera;
    // Unscaled time lets the name disappear on schedule even while the world is slowed or stopped.
    if (camera_left_ > 0.f) camera_left_ -= Time::unscaledDeltaTime();
    if (cameraName && cameraName->activeSelf() != (camera_left_ > 0.f))
        cameraName->SetActive(camera_left_ > 0.f);
}

// ---------------------------------------------------------------- TargetPointer

// The arrow turns with the view: the chase camera swung round for reverse, or orbited by a
// drag, looks along its own heading; the other cameras look along the truck's.
float TargetPointer::ViewHeading(const Vehicle& truck) {
    GamePlay* gp = GamePlay::instance.get();
    ValuePasser* vp = ValuePasser::instance.get();
    if (gp && vp && gp->cameras) {
        const auto& mains = gp->cameras->MainCamera;
        // A negative selection becomes a huge unsigned value here and fails the bounds check,
        // falling through to the truck's yaw.
        const auto s = static_cast<std::size_t>(vp->selectedVehicle);
        if (s < mains.size() && mains[s] && mains[s]->activeInHierarchy())
            if (auto* rig = mains[s]->GetComponent<FreeLookRig>()) return rig->CameraHeading();
    }
    return truck.gameObject().yaw();
}

GameObject* TargetPointer::CurrentTarget() {
    GamePlay* gp = GamePlay::instance.get();
    ValuePasser* vp = ValuePasser::instance.get();
    Vehicle* v = Vehicle::ActivePlayer();
    if (!gp || !vp || !v || vp->selectedMode == 1) return nullptr;
    // Once the level is won or lost there is nowhere left to go.
    for (const Ref<GameObject>* panel : {&vp->WinPanel, &vp->LosePanel})
        if (*panel && (*panel)->activeInHierarchy()) return nullptr;
    // The flag is read as "no load aboard": true leads to the pickup, false to the drop-off. A
    // truck without PlayerCollision counts as unloaded.
    auto* pc = v->gameObject().GetComponent<PlayerCollision>();
    // Until the truck has taken its load it is free to take one: the pickup is the target.
    bool loaded = pc && !pc->cargoDelivered;
    return loaded ? FirstActive(gp->dropOffPoints) : FirstActive(gp->CargoIndicators);
}

std::string TargetPointer::DistanceText(float metres) {
    return std::to_string(std::lround(std::max(0.f, metres))) + " m";
}

// Taking atan2 of x over z makes +z bearing 0 and +x bearing 90. With a target due +x and a
// heading of 350, 90 - 350 is -260, which becomes 100, a turn to the right. After fmod the value
// lies within one turn either way, so a single correction is enough, and exactly -180 becomes 180.
float TargetPointer::RelativeBearing(Vec3 from, float heading, Vec3 to) {
    float bearing = RadToDeg(std::atan2(to.x - from.x, to.z - from.z));
    float d = std::fmod(bearing - heading, 360.f);
    if (d > 180.f) d -= 360.f;
    if (d <= -180.f) d += 360.f;
    return d;
}

void TargetPointer::OnFrame() {
    GameObject* target = CurrentTarget();
    Vehicle* v = Vehicle::ActivePlayer();
    bool shown = target && v;
    if (pointer && pointer->activeSelf() != shown) pointer->SetActive(shown);
    if (shown) {
        Vec3 from = v->gameObject().position();
        Vec3 to = target->position();
        if (arrow) arrow->rotation = RelativeBearing(from, ViewHeading(*v), to);
        // Height is left out, so the distance is the one over the ground.
        if (distanceText)
            distanceText->SetText(DistanceText(std::hypot(to.x - from.x, to.z - from.z)));
    }
    if (pickupIcon) {
        GamePlay* gp = GamePlay::instance.get();
        GameObject* pickup = gp ? FirstActive(gp->CargoIndicators) : nullptr;
        // Comparing with the current target turns the icon off once the drop-off takes over, even
        // if the pickup marker is still active.
        bool on = pickup && target == pickup;
        pickupIcon->targetTransform = pickup;
        if (pickupIcon->enabled() != on) pickupIcon->SetEnabled(on);
    }
}

// ---------------------------------------------------------------- LoadGauge

Color LoadGauge::FillColor(float security) {
    // The same limit drives the warning, so while a load rides the bar is red exactly when the
    // message shows. The comparisons are strict: 0.45 is already amber and 0.75 already green.
    if (security < kWarnAt) return {0.9f, 0.2f, 0.15f, 1.f};
    if (security < 0.75f) return {0.95f, 0.65f, 0.1f, 1.f};
    return {0.25f, 0.8f, 0.35f, 1.f};
}

void LoadGauge::OnFrame() {
    Vehicle* v = Vehicle::ActivePlayer();
    LoadCarrier* carrier = v ? v->gameObject().GetComponentInChildren<LoadCarrier>() : nullptr;
    ValuePasser* vp = ValuePasser::instance.get();
    const bool over = vp && vp->LosePanel && vp->LosePanel->activeInHierarchy();
    const bool riding = carrier && carrier->loadCount() > 0 && !over;
    if (gauge && gauge->activeSelf() != riding) gauge->SetActive(riding);
    // Without a riding load the value is 1, which gives a full green bar and no warning, and
    // carrier is not touched when it is null.
    const float security = riding ? carrier->security() : 1.f;
    if (fill) {
        fill->fillAmount = security;
        fill->color = FillColor(security);
    }
    const bool warn = riding && security < kWarnAt;
    if (warning && warning->activeSelf() != warn) warning->SetActive(warn);
    if (warn) {
        // Counts in scaled time, so the repeats wait while the world stands still.
        repeat_left_ -= Time::deltaTime();
        AudioSource* sound = warningSound.get();
        // Else the truck's own, which follows the sound volume with its other sounds.
        if (GameObject* group = !sound ? v->gameObject().Find("All Audio Sources") : nullptr)
            if (GameObject* o = group->Find("LoadWarning")) sound = o->GetComponent<AudioSource>();
        // warned_ still holds last frame's state here, so entering the red zone sounds at once.
        // Dipping out and back, say 0.44, 0.46, 0.44, also sounds at once without waiting for the
        // repeat.
        if ((!warned_ || repeat_left_ <= 0.f) && sound && sound->clip) {
            sound->PlayOneShot(sound->clip);
            repeat_left_ = kRepeatSeconds;
        }
    }
    warned_ = warn;
}

// ---------------------------------------------------------------- FailReason

std::string FailReason::Reason() {
    // The lose panel opens for a lost load or for the countdown running out.
    if (Timer* t = Engine::FindFirst<Timer>(); t && t->timer <= 0.f) return "Time's up";
    // Reached when no countdown has run out. Timer lowers its value to 0 or below before it opens
    // the panel, so the check above already sees the final value.
    return "Cargo lost";
}

void FailReason::OnEnabled() {
    if (label) label->SetText(Reason());
    LossReplay* replay = Engine::FindFirst<LossReplay>();
    // Compares against the text that Reason returns, so a change of wording there must be made
    // here too.
    const bool shown = replay && replay->Available() && Reason() == "Cargo lost";
    if (replayButton && replayButton->activeSelf() != shown) replayButton->SetActive(shown);
}

}  // namespace haul

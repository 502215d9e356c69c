/*
 * Turns the state of the vehicle and carrier into sound by two routes. OnFrame holds the tyre and
 * brake loops on or off by speed, slide and brake input, while crashes and landed loads arrive
 * through listeners hooked once and play one-shots. Load shifts are noticed by comparing the
 * carrier's count with the one last seen.
 */
#include "gameplay/truck_sounds.h"

#include <cmath>

#include "physics/vehicle.h"

namespace haul {

void TruckSounds::Hold(AudioSource* s, bool on) {
    if (!s) return;
    if (on && !s->isPlaying()) s->Play();
    if (!on && s->isPlaying()) s->Stop();
}

void TruckSounds::Once(AudioSource* s) {
    if (s && s->clip) s->PlayOneShot(s->clip);
}

void TruckSounds::OnBeforeFirstFrame() {
    // Starts from the carrier's present count, so shifts made before this moment play nothing.
    if (carrier) shifts_seen_ = carrier->shiftCount();
    if (hooked_) return;
    hooked_ = true;
    Ref<TruckSounds> self(this);
    if (vehicle) {
        vehicle->onImpact.push_back([self](float) {
            if (self && self->isActiveAndEnabled()) Once(self->impact.get());
        });
    }
    if (carrier) {
        carrier->onLoadLanded.push_back([self](GameObject&, GameObject*) {
            if (self && self->isActiveAndEnabled()) Once(self->loadFall.get());
        });
    }
}

void TruckSounds::OnFrame() {
    const Vehicle* v = vehicle.get();
    // Only while the game runs: a stopped clock (an end panel, a pause) silences the tyres.
    const bool running = v && v->isActiveAndEnabled() && Time::timeScale() > 0.f;
    const float speed = running ? std::fabs(v->speed()) : 0.f;
    Hold(tyres.get(), running && speed > 2.f && v->slide() > kSlideAt);
    Hold(brakes.get(), running && speed > 2.f && v->brakeInput() >= kBrakeAt);
    if (carrier) {
        if (carrier->shiftCount() > shifts_seen_) Once(loadShift.get());
        shifts_seen_ = carrier->shiftCount();
    }
}

// OnFrame can't end the loops once the component is disabled, so they stop here.
void TruckSounds::OnDisabled() {
    Hold(tyres.get(), false);
    Hold(brakes.get(), false);
}

}  // namespace haul

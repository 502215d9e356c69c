// What the truck sounds like beside its engine: tyres squealing as they slide, the brakes on a
// hard stop, the thump of a crash, the load shifting on the bed and the crash of a load that
// comes off onto the ground.
#pragma once

#include "engine/audio.h"
#include "engine/engine.h"

namespace haul {

class LoadCarrier;
class Vehicle;

class TruckSounds : public NamedComponent<TruckSounds> {
  public:
    static constexpr const char* kTypeName = "TruckSounds";
    // Tyres squeal above this much slide, once the truck is rolling.
    static constexpr float kSlideAt = 0.15f;
    // The brakes are heard on a stop this hard or harder, above walking pace.
    static constexpr float kBrakeAt = 0.6f;
    Ref<Vehicle> vehicle;
    Ref<LoadCarrier> carrier;
    Ref<AudioSource> tyres;      // loops while the tyres slide
    Ref<AudioSource> brakes;     // loops while the brakes are on hard
    Ref<AudioSource> impact;     // once per crash
    Ref<AudioSource> loadShift;  // once each time the load starts to slide
    Ref<AudioSource> loadFall;   // once when a load lands off the truck

    void OnBeforeFirstFrame() override;
    void OnFrame() override;
    void OnDisabled() override;

  private:
    static void Hold(AudioSource* s, bool on);
    static void Once(AudioSource* s);
    bool hooked_ = false;
    int shifts_seen_ = 0;
};

}  // namespace haul

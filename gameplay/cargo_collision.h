// How a level ends by contact: the truck takes a cargo at the pickup and wins at the drop-off;
// a cargo load that touches a guarded collider loses the level.
#pragma once

#include "engine/engine.h"

namespace haul {

class PlayerCollision : public NamedComponent<PlayerCollision> {
  public:
    static constexpr const char* kTypeName = "PlayerCollision";
    // True while the truck is free to take a cargo.
    bool cargoDelivered = false;
    // Set once a load that left the bed has come down off the guarded colliders and lost the
    // level.
    bool cargoLost = false;

    void OnBeforeFirstFrame() override;
    void OnTriggerEnter(GameObject& other) override;

  private:
    bool hooked_ = false;
};

class CargoCollision : public NamedComponent<CargoCollision> {
  public:
    static constexpr const char* kTypeName = "CargoCollision";
    bool cargoDropped = false;

    void OnBeforeFirstFrame() override;
    void OnCollisionEnter(GameObject& other) override;
};

// The level is lost with the load: the lose panel, time stopped, the end-of-level ads and the
// failed jingle.
void LoseLevelForCargo();

// The unlock rule of a won level for one progress key. Never lowers the stored count.
void ApplyUnlockRule(const char* key, int won_level);

}  // namespace haul

// Coin payments of rewarded ads into the stored total.
#pragma once

#include "runlong/persistent_singleton.h"

namespace haul {

class RewardsScript : public PersistentSingleton<RewardsScript> {
  public:
    static constexpr const char* kTypeName = "RewardsScript";

    void GiveReward500();
    void GiveReward_Zarvo();
    void GiveReward(int temp);
    void MakeNonInteractable() {}

    // The pending amount that a rewarded offer stores before it asks for its ad.
    int coins = 0;
};

}  // namespace haul

// A showroom truck that the player owns says so on its card instead of showing its price; a
// locked one's price shows once, on the showroom's buy row, not on the card as well.
#pragma once

#include "engine/engine.h"

namespace haul {

class ItemLockController;

class OwnedBadge : public NamedComponent<OwnedBadge> {
  public:
    static constexpr const char* kTypeName = "OwnedBadge";
    Ref<ItemLockController> item;
    Ref<GameObject> price;  // the card's price
    Ref<GameObject> owned;  // "Owned"

    void OnEnabled() override { Show(); }
    void OnFrame() override { Show(); }

  private:
    void Show();
};

}  // namespace haul

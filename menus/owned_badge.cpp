#include "menus/owned_badge.h"

#include "menus/vehicle_selection.h"

namespace haul {

void OwnedBadge::Show() {
    if (!item) return;
    const bool own = !item->islocked;
    // A locked truck's price shows once, on the showroom's buy row.
    if (price && price->activeSelf()) price->SetActive(false);
    if (owned && owned->activeSelf() != own) owned->SetActive(own);
}

}  // namespace haul

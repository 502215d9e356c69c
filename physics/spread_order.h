#pragma once
// The order a large batch of static shapes goes into the broadphase.
#include <cstdint>
#include <vector>

#include "engine/math.h"

namespace haul {

// The places in `where` (shapes on the ground) to take in turn, so that a tree grown one
// shape at a time, each going down beside its nearest, stays about as deep on every side:
// they are walked along a Z-shaped curve over the ground (neighbours next to each other),
// then taken at bit-reversed places along it, so the first few already span the whole level.
// The same every run; ties go by place.
std::vector<std::uint32_t> SpreadOrder(const std::vector<Vec3>& where);

}  // namespace haul

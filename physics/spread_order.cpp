/*
 * Sorts ground points by a code interleaving their scaled x and z bits, then picks from that list
 * by bit-reversed rank; the result holds indices into the input, and height plays no part.
 */
#include "physics/spread_order.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace haul {
namespace {

// Spreads the bits of a 16-bit number to every other bit of 32.
std::uint32_t SpreadBits(std::uint32_t v) {
    v &= 0xffffu;
    v = (v | (v << 8)) & 0x00ff00ffu;
    v = (v | (v << 4)) & 0x0f0f0f0fu;
    v = (v | (v << 2)) & 0x33333333u;
    v = (v | (v << 1)) & 0x55555555u;
    return v;
}

std::uint32_t ReverseBits(std::uint32_t v, int bits) {
    std::uint32_t r = 0;
    for (int i = 0; i < bits; ++i) {
        r = (r << 1) | (v & 1u);
        v >>= 1;
    }
    return r;
}

}  // namespace

std::vector<std::uint32_t> SpreadOrder(const std::vector<Vec3>& where) {
    struct At {
        std::uint32_t index;
        float x, z;
        std::uint32_t code = 0;
    };
    std::vector<At> at;
    at.reserve(where.size());
    float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
    for (std::uint32_t i = 0; i < where.size(); ++i) {
        const Vec3 p = where[i];
        at.push_back({i, p.x, p.z});
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        z0 = std::min(z0, p.z);
        z1 = std::max(z1, p.z);
    }
    // Each axis is scaled on its own to the 16 bits SpreadBits keeps; the floor avoids dividing by
    // zero when all points share an x or z.
    const float sx = 65535.f / std::max(x1 - x0, 1e-3f);
    const float sz = 65535.f / std::max(z1 - z0, 1e-3f);
    for (At& a : at)
        a.code = SpreadBits(static_cast<std::uint32_t>((a.x - x0) * sx)) |
                 SpreadBits(static_cast<std::uint32_t>((a.z - z0) * sz)) << 1;
    // The index settles equal codes, which std::sort alone may leave in any order.
    std::sort(at.begin(), at.end(), [](const At& a, const At& b) {
        return std::pair{a.code, a.index} < std::pair{b.code, b.index};
    });
    int bits = 0;
    while ((std::size_t{1} << bits) < at.size())
        ++bits;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> place(at.size());
    for (std::uint32_t i = 0; i < place.size(); ++i)
        place[i] = {ReverseBits(i, bits), i};
    // Reversed places can have gaps, so they are sorted, not used as indices: five shapes get 0,
    // 4, 2, 6, 1, which takes curve places 0, 4, 2, 1, 3.
    std::sort(place.begin(), place.end());
    std::vector<std::uint32_t> order(place.size());
    for (std::size_t i = 0; i < place.size(); ++i)
        order[i] = at[place[i].second].index;
    return order;
}

}  // namespace haul

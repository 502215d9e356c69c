/*
 * Formats a 2-D vector with two decimals: {1, -2.5} gives "(1.00, -2.50)".
 */
#include "platform/math.h"

#include <cstdio>

namespace haul {

std::string ToString(Vec2 v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", static_cast<double>(v.x),
                  static_cast<double>(v.y));
    return buf;
}

}  // namespace haul

/*
 * Holds one process-wide quality level, an index into the fixed list of names, starting at 2,
 * "High".
 */
#include "platform/graphics.h"

#include <algorithm>

namespace haul {
namespace {
int g_quality = 2;
}

const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> n{"Low", "Medium", "High"};
    return n;
}

int QualitySettings::GetQualityLevel() {
    return g_quality;
}

void QualitySettings::SetQualityLevel(int level) {
    // Clamping keeps the level a valid index: 7 becomes 2, -1 becomes 0.
    g_quality = std::clamp(level, 0, static_cast<int>(names().size()) - 1);
}

}  // namespace haul

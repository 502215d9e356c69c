#include "engine/graphics.h"

#include <algorithm>

namespace haul {
namespace {
constexpr int kDefaultLevel = 2;
int g_quality = kDefaultLevel;
}  // namespace

const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> n{"Very low", "Low",       "Medium",
                                            "High",     "Very high", "Ultra"};
    return n;
}

int QualitySettings::GetQualityLevel() {
    return g_quality;
}

void QualitySettings::Reset() {
    g_quality = kDefaultLevel;
}

void QualitySettings::SetQualityLevel(int level) {
    g_quality = std::clamp(level, 0, static_cast<int>(names().size()) - 1);
}

}  // namespace haul

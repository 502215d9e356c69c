// Lights and graphics quality levels.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

namespace haul {

enum class LightRenderMode { Auto = 0, ForcePixel = 1, ForceVertex = 2 };

class Light : public NamedComponent<Light> {
  public:
    static constexpr const char* kTypeName = "Light";
    LightRenderMode renderMode = LightRenderMode::Auto;
    int cullingMask = 1;
    float intensity = 1.f;
    float range = 30.f;
    Color color{1.f, 0.95f, 0.8f, 1.f};
};

class QualitySettings {
  public:
    // A name's position is its level number, so reordering the list changes what a given level
    // means.
    static const std::vector<std::string>& names();
    // Reads the current world's level, so the answer can change when the world is replaced.
    static int GetQualityLevel();
    static void SetQualityLevel(int level);
};

}  // namespace haul

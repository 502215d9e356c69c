// What the frontend tests share: a world reset around each test and colour comparisons for
// regions of pictures.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/engine.h"
#include "engine/input.h"
#include "frontend/paint/picture.h"
#include "frontend/render/gl_context.h"
#include "ui/ui.h"

namespace haul::frontend::testing {

class WorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Game views draw on the headless GL context.
        std::string error;
        ASSERT_NE(HeadlessGl::Shared(error), nullptr) << error;
    }
    // Loads a scene made by `builder` and runs its first frame.
    static void Boot(std::function<void(Scene&)> builder) {
        SceneManager::SetBuildList({{"Test", {std::move(builder)}}});
        Engine::BootScene("Test");
        Engine::Frame(1.0 / 60.0);
    }
};

inline bool Near(Color a, Color b, float tolerance = 0.04f) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

inline std::string Show(Color c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", static_cast<double>(c.r),
                  static_cast<double>(c.g), static_cast<double>(c.b));
    return buf;
}

inline float Brightness(Color c) {
    return (c.r + c.g + c.b) / 3.f;
}

}  // namespace haul::frontend::testing

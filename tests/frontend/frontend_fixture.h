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

// A script from the start to career level 1 with its objective read, as scripted runs play it,
// followed by what the test does on the road.
inline std::string ToLevelOne(const std::string& then) {
    return "start\n"
           "wait 10\n"
           "prefs int UnlockedCareerLevels 5\n"
           "prefs int TotalLevels 18\n"
           "call ValuePasser.ModeSelected 0\n"
           "call ValuePasser.LevelSelected 1\n"
           "call LoadingManager.LoadScene \"Gameplay\"\n"
           "wait 12.5\n"
           "call GameplayButtonsHandler.LevelObjectiveOKButtonPressed\n" +
           then;
}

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

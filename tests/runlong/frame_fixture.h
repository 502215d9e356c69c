// A fresh game world with the real build list and scene content, stepped by hand.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/runner.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "scenes/build_list.h"
#include "store/prefs_store.h"

namespace haul::testing {

class GameWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        world_.emplace();
        PrepareGame();
        Random::Seed(7);
        PrefsStore::Get().OpenInMemory();
        log_.clear();
        Log::SetSink([this](LogLevel level, std::string_view line) {
            log_.push_back((level == LogLevel::Error ? "error " : "log ") + std::string(line));
        });
        InstallBuildList();
    }
    void TearDown() override {
        Log::SetSink({});
        PrefsStore::Get().Close();
        world_.reset();
    }
    static void Seconds(double s, double step = 1.0 / 60.0) {
        auto n = static_cast<long>(s / step + 0.5);
        for (long i = 0; i < n; ++i)
            Engine::Frame(step);
    }
    static std::string ActiveScene() { return SceneManager::GetActiveScene().name(); }

    // The world of one case: SetUp makes it, TearDown drops it.
    std::optional<World> world_;
    std::vector<std::string> log_;
};

}  // namespace haul::testing

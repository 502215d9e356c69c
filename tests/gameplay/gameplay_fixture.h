// The real game with the "Gameplay" scene entered at once (no loading bar), stepped by hand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/runner.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "gameplay/game_play.h"
#include "physics/physics.h"
#include "physics/vehicle.h"
#include "runlong/value_passer.h"
#include "scenes/build_list.h"
#include "store/prefs_store.h"
#include "ui/ui.h"

namespace haul::testing {

class GameplayWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        world_.emplace();
        PrepareGame();
        Random::Seed(11);
        PrefsStore::Get().OpenInMemory();
        Log::SetSink([this](LogLevel level, std::string_view line) {
            log_.push_back((level == LogLevel::Error ? "error " : "log ") + std::string(line));
        });
        InstallBuildList();
        Engine::Boot();
        Frames(2);  // the run-long objects register before their first frame
    }
    void TearDown() override {
        Log::SetSink({});
        PrefsStore::Get().Close();
        world_.reset();
    }

    // Enters the level as the menus leave the selection: mode, level from 1, truck.
    void Enter(int mode, int level, int vehicle = 0) {
        ValuePasser& vp = *ValuePasser::instance;
        vp.selectedMode = mode;
        vp.selectedLevel = level;
        vp.selectedVehicle = vehicle;
        log_.clear();
        SceneManager::LoadScene("Gameplay");
        Frames(1);
    }
    static void Frames(int n, double step = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i)
            Engine::Frame(step);
    }
    static void Seconds(double s, double step = 1.0 / 60.0) {
        Frames(static_cast<int>(s / step + 0.5), step);
    }
    static GamePlay& Game() { return *GamePlay::instance; }
    static GameObject& Truck() { return Vehicle::ActivePlayer()->gameObject(); }
    static int ActiveIndex(const std::vector<Ref<GameObject>>& list) {
        int found = -1;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i]->activeInHierarchy()) found = found == -1 ? static_cast<int>(i) : -2;
        return found;  // -2: more than one lit
    }
    long Count(const std::string& line) const { return std::count(log_.begin(), log_.end(), line); }

    // The world of one case: SetUp makes it, TearDown drops it.
    std::optional<World> world_;
    std::vector<std::string> log_;
};

}  // namespace haul::testing

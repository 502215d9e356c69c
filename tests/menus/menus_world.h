// A fresh game world with the real scenes, stepped by hand: the splash's run-long objects, then
// a menu scene shown at once, with the log, opened addresses and the stored keys in view.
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
#include "engine/main_thread.h"
#include "engine/script.h"
#include "scenes/build_list.h"
#include "store/prefs_store.h"

namespace haul::testing {

class MenusWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        world_.emplace();
        PrepareGame();
        Random::Seed(7);
        PrefsStore::Get().OpenInMemory();
        Log::SetSink([this](LogLevel level, std::string_view line) {
            log_.push_back((level == LogLevel::Error ? "error " : "log ") + std::string(line));
        });
        Device::SetUrlHandler([this](const std::string& url) { urls_.push_back(url); });
        InstallBuildList();
        ctx_.emit = [](std::string_view, std::string_view) {};
        GameModules::BeginRun(ctx_);
    }
    void TearDown() override {
        GameModules::EndRun();
        Log::SetSink({});
        Device::SetUrlHandler({});
        PrefsStore::Get().Close();
        world_.reset();
    }

    // The splash registers the run-long objects; then the scene replaces it without the
    // loading screen's wait.
    void Open(const char* scene) {
        if (!SceneManager::HasActiveScene()) {
            Engine::Boot();
            Frames(2);
        }
        log_.clear();
        SceneManager::LoadScene(scene);
        Frames(2);
    }

    static void Frames(int n, double step = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i)
            Engine::Frame(step);
    }
    static void Seconds(double s, double step = 1.0 / 60.0) {
        Frames(static_cast<int>(s / step + 0.5), step);
    }

    static GameObject* Object(const std::string& path) {
        GameObject* found = nullptr;
        Engine::ForEachObject([&](GameObject& o) {
            if (!found && o.Path() == path) found = &o;
        });
        return found;
    }
    static bool Active(const std::string& path) {
        GameObject* o = Object(path);
        return o && o->activeInHierarchy();
    }
    template <class T>
    static T& Find() {
        T* t = Engine::FindFirst<T>();
        if (!t) throw std::runtime_error(std::string("no active ") + T::kTypeName);
        return *t;
    }

    static int Int(const char* key, int def = -999) { return PrefsStore::Get().GetInt(key, def); }
    static bool Has(const char* key) { return PrefsStore::Get().HasKey(key); }

    bool Logged(const std::string& line) const {
        return std::find(log_.begin(), log_.end(), line) != log_.end();
    }

    // The world of one case: SetUp makes it, TearDown drops it.
    std::optional<World> world_;
    std::vector<std::string> log_;
    std::vector<std::string> urls_;
    ScriptContext ctx_;
};

}  // namespace haul::testing

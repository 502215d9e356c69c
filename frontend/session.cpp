/*
 * Brings up one played game, drives it and tears it down. Open resets the shared world before
 * wiring up log lines, stored keys, modules and clock; Start then boots the engine, Frame advances
 * it, and Close undoes the global hooks. Those hooks capture the session, so it must stay at the
 * same address until Close.
 */
#include "frontend/session.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/runner.h"
#include "frontend/sdl.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/prefs_store.h"
#include "platform/ui.h"
#include "scenes/build_list.h"

namespace haul::frontend {

DeviceTime MachineNow() {
    using namespace std::chrono;
    const auto since_epoch = system_clock::now().time_since_epoch();
    DeviceTime t;
    // Ticks of 100 ns: one second counts as 10,000,000.
    t.utc_ticks =
        duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(since_epoch).count();
    const std::time_t secs = system_clock::to_time_t(system_clock::now());
    std::tm local{};
    if (localtime_r(&secs, &local)) t.offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
    return t;
}

bool PlaySession::Open(const std::filesystem::path& data_dir, std::string& problem) {
    PrepareGame();
    Engine::Reset();
    Device::Reset();
    const DeviceTime now = MachineNow();
    Random::Seed(static_cast<std::uint64_t>(now.utc_ticks));
    // Set before the log sink, which forwards to it. The flag is copied here, so a later
    // SetVerbose changes nothing for this run.
    ctx_.emit = [verbose = verbose_](std::string_view kind, std::string_view text) {
        if (!verbose) return;
        std::printf("%.3f %.*s %.*s\n", Time::realtimeSinceStartup(), static_cast<int>(kind.size()),
                    kind.data(), static_cast<int>(text.size()), text.data());
        std::fflush(stdout);
    };
    Log::SetSink([this](LogLevel level, std::string_view line) {
        ctx_.emit(level == LogLevel::Error ? "error" : "log", line);
    });
    bool ok = PrefsStore::Get().Open(data_dir);
    if (!ok && PrefsStore::Get().InUseBy() != 0) {
        problem = PrefsStore::Get().InUseProblem(data_dir);
        // open_ is still false, so Close would return early and leave the sink pointing at this
        // session.
        Log::SetSink({});
        return false;
    }
    if (!ok) {
        problem = "cannot use the data folder " + data_dir.string() +
                  "; progress is kept until the game closes only";
        PrefsStore::Get().OpenInMemory();
    }
    InstallBuildList();
    GameModules::BeginRun(ctx_);
    Device::SetClock(now);
    Device::SetUrlHandler([](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) != 0)
            Log::Info("cannot open " + url + " here (" + SDL_GetError() + ")");
    });
    Screen::SetSize(static_cast<int>(kCanvasWidth), static_cast<int>(kCanvasHeight));
    open_ = true;
    // False here means keys in memory only: the session is open all the same and needs Close.
    return ok;
}

void PlaySession::Start() {
    ctx_.started = true;
    Engine::Boot();
}

bool PlaySession::Frame(double real_dt) {
    Engine::Frame(real_dt);
    return !Device::QuitRequested();
}

void PlaySession::Close() {
    // Makes a second Close, or one after a refused Open, do nothing.
    if (!open_) return;
    open_ = false;
    GameModules::EndRun();
    Engine::Reset();
    MainThreadDispatcher::Clear();
    Device::SetUrlHandler({});
    PrefsStore::Get().Close();
    Log::SetSink({});
}

}  // namespace haul::frontend

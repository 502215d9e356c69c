// Start-up of `haul run` with `start` then `frames 1`: the whole program as a shell would start
// it (loading, a fresh data folder, the game's boot and first frame, the teardown and exit), and
// the parts of it inside the process, so that a change in the total can be traced to its part.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/runner.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/prefs_store.h"
#include "scenes/build_list.h"

extern char** environ;

namespace haul {
namespace {

constexpr const char* kScript = "start\nframes 1\n";

std::filesystem::path TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "haul-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

// The program as installed next to this benchmark's build.
void BM_StartupWholeProgram(benchmark::State& state) {
    const std::filesystem::path dir = TempDir();
    const std::string script = (dir / "startup.haul").string();
    std::ofstream(script) << kScript;
    std::string program = HAUL_PROGRAM;
    std::string run = "run";
    char* argv[] = {program.data(), run.data(), const_cast<char*>(script.c_str()), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartupWholeProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same script inside this process: everything but loading the program and its libraries.
void BM_StartupRunScript(benchmark::State& state) {
    for (auto _ : state) {
        std::istringstream in(kScript);
        std::ostringstream out, err;
        if (RunScript(in, "startup.haul", RunOptions{}, out, err) != 0) {
            state.SkipWithError("the script failed");
            break;
        }
    }
}
BENCHMARK(BM_StartupRunScript)->Unit(benchmark::kMillisecond)->UseRealTime();

// Its parts: the fresh data folder's store, opened and closed ...
void BM_StartupFreshStore(benchmark::State& state) {
    Log::SetSink([](LogLevel, std::string_view) {});
    for (auto _ : state) {
        const std::filesystem::path dir = TempDir();
        PrefsStore::Get().Open(dir);
        PrefsStore::Get().Close();
        std::filesystem::remove_all(dir);
    }
    Log::SetSink({});
}
BENCHMARK(BM_StartupFreshStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// ... and the game's boot, its first frame and the teardown, on a store in memory.
void BM_StartupBootAndFirstFrame(benchmark::State& state) {
    PrepareGame();
    Log::SetSink([](LogLevel, std::string_view) {});
    for (auto _ : state) {
        Engine::Reset();
        PrefsStore::Get().OpenInMemory();
        InstallBuildList();
        Engine::Boot();
        Engine::Frame(1.0 / 60.0);
        Engine::Reset();
        PrefsStore::Get().Close();
    }
    Log::SetSink({});
}
BENCHMARK(BM_StartupBootAndFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace haul

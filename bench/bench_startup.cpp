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
#include <vector>

#include "app/runner.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "scenes/build_list.h"
#include "store/prefs_store.h"

extern char** environ;

namespace haul {
namespace {

constexpr const char* kScript = "start\nframes 1\n";

std::filesystem::path TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "haul-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

// Starts the program with `args` and waits for it, standard output discarded; false when it
// could not start or did not exit with status 0.
bool RunProgram(std::vector<std::string> args) {
    std::string program = HAUL_PROGRAM;
    std::vector<char*> argv = {program.data()};
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started =
        posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    if (!started) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program as built next to this benchmark: `haul run` of the script, a fresh data folder
// made and removed by the program itself.
void BM_StartupWholeProgram(benchmark::State& state) {
    World world;  // this benchmark's own
    const std::filesystem::path dir = TempDir();
    const std::string script = (dir / "startup.haul").string();
    std::ofstream(script) << kScript;
    for (auto _ : state) {
        if (!RunProgram({"run", script})) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartupWholeProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// Only loading the program and its libraries, and exiting: `haul help`.
void BM_StartupProgramLoad(benchmark::State& state) {
    World world;  // this benchmark's own
    for (auto _ : state) {
        if (!RunProgram({"help"})) {
            state.SkipWithError("the program failed");
            break;
        }
    }
}
BENCHMARK(BM_StartupProgramLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same script inside this process: everything but loading the program and its libraries.
void BM_StartupRunScript(benchmark::State& state) {
    World world;  // this benchmark's own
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
    World world;  // this benchmark's own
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
        World world;
        PrefsStore::Get().OpenInMemory();
        InstallBuildList();
        Engine::Boot();
        Engine::Frame(1.0 / 60.0);
        PrefsStore::Get().Close();
    }
    Log::SetSink({});
}
BENCHMARK(BM_StartupBootAndFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace haul

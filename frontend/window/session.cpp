/*
 * Drives a script session from the real clock and writes down each command it accepts. Open
 * prepares the folder, the recording files and the device lines, Start loads the scene, Frame runs
 * once per window frame until it returns false, and Close ends both the recording and the session.
 * FrameStep carries the time a frame could not use over to the next through `owed_`.
 */
#include "frontend/window/session.h"
#include "runlong/toasts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "engine/input.h"
#include "frontend/window/sdl.h"
#include "store/prefs_store.h"
#include "ui/ui.h"

namespace haul::frontend {
namespace {

constexpr double kUsualStep = 1.0 / 60.0;
// A longer gap (a stalled machine, a dragged window) counts as one long frame of this length.
constexpr double kLongestFrame = 0.25;

}  // namespace

DeviceTime MachineNow() {
    using namespace std::chrono;
    const auto since_epoch = system_clock::now().time_since_epoch();
    DeviceTime t;
    t.utc_ticks =
        duration_cast<duration<std::int64_t, std::ratio<1, 10'000'000>>>(since_epoch).count();
    const std::time_t secs = system_clock::to_time_t(system_clock::now());
    std::tm local{};
    // The offset is in seconds east of UTC, so 7200 becomes 120 minutes; on failure the default
    // offset stays.
    if (localtime_r(&secs, &local)) t.offset_minutes = static_cast<int>(local.tm_gmtoff / 60);
    return t;
}

double FrameStep(double real_dt, double& owed) {
    const double target = owed + std::clamp(real_dt, 0.0, kLongestFrame);
    double step = kUsualStep;
    // Within 4 ms the usual step stands and the rest is owed. Two frames of 0.020 s: the first
    // gives 1/60 and owes 0.0033; the second aims at 0.0233, is too far off, and steps 0.0233. The
    // 1e-4 floor keeps a step above zero.
    if (std::abs(target - kUsualStep) > 0.004)
        step = std::clamp(std::round(target * 1e4) / 1e4, 1e-4, kLongestFrame);
    owed = std::clamp(target - step, -kLongestFrame, kLongestFrame);
    return step;
}

PlaySession::PlaySession(std::ostream& out) : session_(out, "play") {}

PlaySession::~PlaySession() {
    Close();
}

bool PlaySession::Open(const Setup& setup, std::string& problem) {
    const auto opened = session_.Open(setup.data_dir);
    // A held folder ends here with `open_` still false, so Close does nothing; the later problems
    // leave the session open although the result is false.
    if (opened == ScriptSession::OpenResult::Held) {
        problem = PrefsStore::Get().InUseProblem(setup.data_dir);
        return false;
    }
    bool ok = opened == ScriptSession::OpenResult::Stored;
    if (!ok)
        problem = "cannot use the data folder " + setup.data_dir.string() +
                  "; progress is kept until the game closes only";
    open_ = true;
    // A session in a real data folder always keeps its own recording there.
    std::vector<std::filesystem::path> files = setup.record_to;
    if (ok) files.push_back(RotateSessionFiles(setup.data_dir));
    for (const auto& f : files) {
        std::string why;
        if (!recording_.AddFile(f, why)) {
            if (!problem.empty()) problem += "; ";
            problem += why;
            ok = false;
        }
    }
    // The player sees a line either way: the browser may open behind the window.
    session_.SetUrlOpener([](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) != 0) {
            std::fprintf(stderr, "haul: cannot open %s here (%s)\n", url.c_str(), SDL_GetError());
            Toasts::Show("Cannot open " + url);
        } else {
            Toasts::Show("Opened " + url);
        }
    });
    // The seed travels in the device lines, which Command also records, so a replay gets the same
    // one.
    const std::uint64_t seed =
        setup.seed != 0 ? setup.seed : static_cast<std::uint64_t>(setup.clock.utc_ticks);
    for (const std::string& line : DeviceLines(setup.clock, seed))
        Command(line);
    // The stored keys are there already; the replay, in a fresh folder, needs them set.
    for (const std::string& line : PrefsLines())
        recording_.Line(line);
    recording_.Flush(true);
    return ok;
}

std::string PlaySession::Command(const std::string& line) {
    std::string error = session_.Line(line);
    // Recorded after running, because the result decides whether the line is kept.
    if (error.empty()) recording_.Line(line);
    return error;
}

void PlaySession::Record(const std::string& line) {
    recording_.Line(line);
}

void PlaySession::Start() {
    Command("start");
    recording_.Flush(true);
}

bool PlaySession::Frame(double real_dt) {
    const double step = FrameStep(real_dt, owed_);
    // A step line goes out just when the length differs from the session's current one.
    if (step != session_.step()) Command("step " + ExactNumber(step));
    session_.RunFrames(1);
    recording_.Frame();
    return !session_.quit();
}

void PlaySession::Close() {
    // The destructor calls Close too, so a second call has to do nothing.
    if (!open_) return;
    open_ = false;
    recording_.Finish();
    session_.Close();
}

}  // namespace haul::frontend

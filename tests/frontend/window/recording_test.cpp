/*
 * Plays timed SDL input through a window session and replays the recording it leaves as a script,
 * which must print the same lines. Callbacks keyed by frame number push events into SDL's queue;
 * Play drains the queue through the router, then advances the view and the session by one uneven
 * time step. Other tests cut a recording short, run two sessions in one folder, and check the
 * frame step arithmetic by itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/recording.h"
#include "app/runner.h"
#include "engine/engine.h"
#include "frontend/paint/painter.h"
#include "frontend/views/ad_view.h"
#include "frontend/views/game_view.h"
#include "frontend/window/input_map.h"
#include "frontend/window/sdl.h"
#include "frontend/window/session.h"
#include "store/prefs_store.h"
#include "ui/ui.h"

namespace haul::frontend {
namespace {

namespace fs = std::filesystem;

// Gives an empty string when the file cannot be opened, so a missing file looks the same as an
// empty one.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Replay {
    int status;
    std::string out;
    std::string err;
};

// Output and errors are kept apart: the output is compared with a live session's lines, while
// notes about the recording itself are looked for in the errors.
Replay ReplayText(const std::string& script) {
    std::istringstream in(script);
    std::ostringstream out, err;
    int status = RunScript(in, "rec.haul", RunOptions{}, out, err);
    return {status, out.str(), err.str()};
}

// Where a control sits in a 1280 x 720 window (origin top left), found by its object path.
std::optional<std::pair<int, int>> WindowPositionOf(const std::string& path) {
    // Stays empty when no active object has this path with a RectTransform. The first match is
    // kept, as later objects return early once it is set.
    std::optional<std::pair<int, int>> at;
    Engine::ForEachObject([&](GameObject& o) {
        if (at || !o.activeInHierarchy() || o.Path() != path) return;
        if (auto* rt = o.GetComponent<RectTransform>()) {
            // Canvas y runs up from the bottom and window y down from the top, hence the flip: a
            // 400 by 40 rect at (100, 100) gives (300, 600). At this window size one canvas unit
            // is one pixel.
            const Rect r = rt->CanvasRect();
            at = {static_cast<int>(r.x + r.w / 2), static_cast<int>(720.f - (r.y + r.h / 2))};
        }
    });
    return at;
}

// A window session on SDL's dummy video driver: events are pushed into SDL's queue at chosen
// frames and reach the game through the same router as the window's, on frame steps that
// wander the way a real clock's do.
class WindowSession : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("test", 0, 0, 1280, 720, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        ASSERT_TRUE(folder_.Make());
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there may be no window.
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    using Events = std::multimap<int, std::function<void()>>;

    // Plays `frames` frames; returns what the session printed.
    std::string Play(int frames, const Events& events,
                     const std::vector<fs::path>& record_to = {}) {
        std::ostringstream out;
        PlaySession session(out);
        PlaySession::Setup setup;
        setup.data_dir = folder_.path();
        setup.record_to = record_to;
        // Clock, offset and seed are fixed so that a run does not depend on the machine's own
        // time, and the tests can look for them in the recording.
        DeviceTime clock;
        clock.utc_ticks = 17'979'300'000'000'000;  // 2026-12-22T09:00:00Z
        clock.offset_minutes = 60;
        setup.clock = clock;
        setup.seed = 7;
        std::string problem;
        EXPECT_TRUE(session.Open(setup, problem)) << problem;
        // Only a fresh folder has no prefs. A second Play in the same test finds the stored ones
        // and skips the consent setup. This has to be asked after Open and before Start.
        const bool first_run = PrefsStore::Get().All().empty();
        if (first_run) {
            EXPECT_EQ(session.Command("consent status required"), "");
        }
        session.Start();
        // View and router share this one way into the session, so what either of them asks of the
        // game arrives as a command line.
        auto sink = [&session](const std::string& line) { return session.Command(line); };
        GameView view;
        view.SetCommands(sink);
        // The router hands over window pixels and the game wants canvas points. Here only y
        // changes: window (200, 200) becomes canvas (200, 520), the point the recording is
        // searched for.
        EventRouter router(view, sink, [](int x, int y) {
            return Viewport::Fit(1280, 720).ToCanvas(static_cast<float>(x),
                                                           static_cast<float>(y));
        });
        // Mostly near the usual step, now and then a slow frame, two frames at once, a stall.
        const double steps[] = {1.0 / 60, 1.0 / 59, 1.0 / 60, 1.0 / 61};
        // Frames 50, 147 and so on take 0.05 s, frames 100 and 311 take no time, and frame 300
        // stalls for 0.4 s. The rest cycle through the four near-usual steps.
        auto real_dt = [&steps](int f) {
            if (f % 97 == 50) return 0.05;
            if (f % 211 == 100) return 0.0;
            if (f == 300) return 0.4;
            return steps[f % 4];
        };
        for (int f = 0; f < frames; ++f) {
            // Callbacks run at their own frame, not up front, so they can look up controls as they
            // are on screen then. Those sharing a frame run in the order they were listed, and the
            // queue is drained right after, so their events land in this same frame.
            auto [from, to] = events.equal_range(f);
            for (auto it = from; it != to; ++it)
                it->second();
            SDL_Event e;
            while (SDL_PollEvent(&e))
                router.Handle(e);
            const double dt = real_dt(f);
            view.Tick(dt);
            // A session that ends by itself stops the loop early and is still closed below.
            if (!session.Frame(dt)) break;
        }
        session.Close();
        return out.str();
    }

    // SDL copies the event into its queue, so the callers' local events may go out of scope.
    static void Push(SDL_Event e) { SDL_PushEvent(&e); }
    // Motion and button data are different members of SDL's event union, so the type decides which
    // is filled. Any type but motion is taken as the left button.
    static void Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        Push(e);
    }
    // Both halves are queued together, so press and release are handled within one frame.
    static void Click(int x, int y) {
        Mouse(SDL_MOUSEBUTTONDOWN, x, y);
        Mouse(SDL_MOUSEBUTTONUP, x, y);
    }
    // A missing control fails the test but leaves only this function; the session plays on with
    // its later events.
    static void ClickOn(const std::string& path) {
        auto at = WindowPositionOf(path);
        ASSERT_TRUE(at.has_value()) << "no " << path << " on screen";
        Click(at->first, at->second);
    }
    static void Key(SDL_Keycode key, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = key;
        Push(e);
    }
    static void Tap(SDL_Keycode key) {
        Key(key, true);
        Key(key, false);
    }
    static void Focus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        Push(e);
    }
    // The position fields exist from SDL 2.26 on. With an older SDL the event carries no position,
    // so scripts move the pointer to the same spot first, as FirstSession does at frame 560.
    static void Wheel(int x, int y, int notches) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = notches;
#if SDL_VERSION_ATLEAST(2, 26, 0)
        e.wheel.mouseX = x;
        e.wheel.mouseY = y;
#else
        (void)x;
        (void)y;
#endif
        Push(e);
    }

    SDL_Window* window_ = nullptr;
    // Shared by all Play calls of one test, which is how a second session finds the first one's
    // files. Each test gets a new fixture and so a new folder.
    TempFolder folder_;
};

// A first session through the consent form, the daily reward, the menus and the showroom,
// with every kind of input the window has.
WindowSession::Events FirstSession() {
    // The ad view's buttons are not looked up by object path; their canvas rects are turned into
    // window pixels with the same flip as in WindowPositionOf.
    const Rect consent = AdView::ConsentButton();
    const int cx = static_cast<int>(consent.x + consent.w / 2);
    const int cy = static_cast<int>(720.f - (consent.y + consent.h / 2));
    const Rect close = AdView::CloseButton();
    const int close_x = static_cast<int>(close.x + close.w / 2);
    const int close_y = static_cast<int>(720.f - (close.y + close.h / 2));
    // The click positions are captured by value because the callbacks run long after this function
    // has returned. Frame numbers follow the game's progress: a ClickOn needs its control active
    // at that frame, so moving one step earlier can make it miss.
    return {
        {90, [] { WindowSession::Mouse(SDL_MOUSEMOTION, 200, 200); }},
        {100, [=] { WindowSession::Click(cx, cy); }},
        {560, [] { WindowSession::Mouse(SDL_MOUSEMOTION, 640, 300); }},
        {570, [] { WindowSession::Wheel(640, 300, -1); }},
        {580, [] { WindowSession::ClickOn("MainMenuCanvas/DailyRewardsPanel/Frame/ClaimButton"); }},
        {700, [] { WindowSession::ClickOn("MainMenuCanvas/MainMenu/PlayButton"); }},
        {720, [] { WindowSession::Key(SDLK_UP, true); }},
        {730, [] { WindowSession::Key(SDLK_LEFT, true); }},
        {740, [] { WindowSession::Key(SDLK_LEFT, false); }},
        {745, [] { WindowSession::Key(SDLK_UP, false); }},
        {750, [] { WindowSession::Tap(SDLK_c); }},
        {751, [] { WindowSession::Tap(SDLK_h); }},
        {760, [] { WindowSession::Tap(SDLK_SPACE); }},
        {800, [] { WindowSession::Tap(SDLK_ESCAPE); }},
        // A drag: down, moves in two frames (two in the first), up somewhere else.
        {850, [] { WindowSession::Mouse(SDL_MOUSEBUTTONDOWN, 600, 400); }},
        {851,
         [] {
             // In canvas points these are (650, 300) and (670, 290). Only the second may turn up
             // in the recording.
             WindowSession::Mouse(SDL_MOUSEMOTION, 650, 420);
             WindowSession::Mouse(SDL_MOUSEMOTION, 670, 430);
         }},
        {852, [] { WindowSession::Mouse(SDL_MOUSEMOTION, 700, 440); }},
        {853, [] { WindowSession::Mouse(SDL_MOUSEBUTTONUP, 720, 450); }},
        // Away and back: the app-open ad comes up, and is closed.
        {900, [] { WindowSession::Focus(false); }},
        {940, [] { WindowSession::Focus(true); }},
        {990, [=] { WindowSession::Click(close_x, close_y); }},
    };
}

TEST_F(WindowSession, RecordingReplaysToTheSameLinesWithEveryKindOfInput) {
    const fs::path file = folder_.path() / "asked-for.haul";
    // 1000 frames are enough to reach the last event, at frame 990.
    const std::string live = Play(1000, FirstSession(), {file});
    const std::string recording = ReadFile(file);
    // The session keeps its own last-session file besides any file asked for, and both must hold
    // the same text.
    EXPECT_EQ(recording, ReadFile(folder_.path() / kLastSessionFile));

    for (const char* line : {"clock 2026-12-22T",
                             "network on",
                             "platform android",
                             "seed 7",
                             "start",
                             "consent dismiss obtained",
                             "pointer move 200 520",
                             "pointer wheel 640 420 -1",
                             "pointer up",
                             "app background",
                             "app foreground",
                             "drive throttle 1 steer 0 brake 0",
                             "drive throttle 1 steer -1 brake 0",
                             "drive throttle 0 steer 0 brake 1",
                             "key camera",
                             "key horn",
                             "key back",
                             "pointer down 600 320",
                             "pointer move 700 280",
                             "pointer move 720 270",
                             "sdk primary close",
                             "pointer move 670 290",
                             "step 0.25",
                             "frames ",
                             "# the session ended here"}) {
        // The leading newline ties each entry to the start of a line, while its end is left open,
        // so "frames " matches any count. The order of the lines is not checked here.
        EXPECT_NE(recording.find(std::string("\n") + line), std::string::npos)
            << "no `" << line << "` in\n"
            << recording;
    }
    EXPECT_EQ(recording.find("pointer move 650 300"), std::string::npos)
        << "moves within one frame reach the game as the last of them";

    // The replay gets nothing but this text, so equal output means the recording held everything
    // that shaped what the session printed.
    Replay replay = ReplayText(recording);
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.out, live);
    EXPECT_NE(live.find("scene MainMenu"), std::string::npos) << live;
}

TEST_F(WindowSession, CutOffRecordingReplaysUpToItsLastWholeLine) {
    // Frames 0 to 699 are played, so the events from frame 700 on never run.
    Play(700, FirstSession());
    const std::string recording = ReadFile(folder_.path() / kLastSessionFile);
    const Replay whole = ReplayText(recording);
    ASSERT_EQ(whole.status, 0) << whole.err;
    // Cut in the middle of lines at several places, as a crash mid-write would leave it.
    // The session prints lines up to the main menu at 9 s of its 11.7: a replay cut before
    // then misses some; one cut late may miss only frames that printed nothing.
    const std::pair<double, bool> cuts[] = {{0.1, true}, {0.5, true}, {0.9, false}};
    for (const auto& [share, loses_lines] : cuts) {
        SCOPED_TRACE(share);
        std::size_t at = static_cast<std::size_t>(static_cast<double>(recording.size()) * share);
        // Moves the cut off line boundaries so that the last line is left incomplete. In "ab\ncd"
        // a cut at 2 moves past the newline to 4 and leaves "ab\nc".
        while (at < recording.size() && (recording[at] == '\n' || recording[at - 1] == '\n'))
            ++at;
        const Replay cut = ReplayText(recording.substr(0, at));
        // A cut recording is not a failure: the status stays 0 and the errors mention the cut.
        EXPECT_EQ(cut.status, 0) << cut.err;
        EXPECT_NE(cut.err.find("cut off"), std::string::npos) << cut.err;
        if (loses_lines) {
            EXPECT_LT(cut.out.size(), whole.out.size());
        }
        // The cut replay may print less than the whole one, but nothing different.
        EXPECT_EQ(whole.out.compare(0, cut.out.size(), cut.out), 0) << "not a prefix:\n" << cut.out;
    }
}

TEST_F(WindowSession, EverySessionKeepsItsRecordingAndTheOneBefore) {
    // 650 frames take in the claim click at 580 and stop short of the play button at 700.
    Play(650, FirstSession());
    const std::string first = ReadFile(folder_.path() / kLastSessionFile);
    // Guards the comparison below, which two unreadable files would pass as equal empty strings.
    ASSERT_NE(first.find("\nstart\n"), std::string::npos);
    // The second session starts from the progress the first one stored; its recording sets
    // that progress up, so it replays the same in a fresh folder.
    const std::string live = Play(700, {{10, [] { WindowSession::Tap(SDLK_ESCAPE); }}});
    // The first session's file has moved to the previous-session name with its text unchanged.
    EXPECT_EQ(ReadFile(folder_.path() / kPreviousSessionFile), first);
    const std::string second = ReadFile(folder_.path() / kLastSessionFile);
    EXPECT_NE(second.find("\nprefs int TotalCoins "), std::string::npos) << second;
    Replay replay = ReplayText(second);
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(replay.out, live);
}

TEST(FrameStep, KeepsTheUsualStepNearItAndTheGameClockOnTheRealOne) {
    struct Case {
        std::vector<double> real;
        std::vector<double> steps;
    };
    // Small differences keep the usual step and go into owed: after a real 1/59 s the step is 1/60
    // and about 0.00028 s is owed. A frame of no time still steps 0.0001 s, leaving owed negative.
    const double u = 1.0 / 60;
    const Case cases[] = {
        {{u, u, u}, {u, u, u}}, {{1.0 / 59, 1.0 / 61, 1.0 / 58}, {u, u, u}},
        {{0.05, u}, {0.05, u}}, {{0.0, u, u}, {1e-4, u, u}},
        {{3.0, u}, {0.25, u}},  // a stall counts as one long frame and is not made up later
    };
    for (const Case& c : cases) {
        double owed = 0.0;
        double real = 0.0;
        double game = 0.0;
        for (std::size_t i = 0; i < c.real.size(); ++i) {
            const double step = FrameStep(c.real[i], owed);
            EXPECT_NEAR(step, c.steps[i], 1e-12) << "frame " << i;
            // Real time is capped as the step is, so a 3 s stall adds 0.25 to both sums and the
            // balance below still holds.
            real += std::min(c.real[i], 0.25);
            game += step;
            EXPECT_NEAR(game + owed, real, 1e-9);
        }
    }
    // A real clock a little slow for the usual step never falls more than a few ms behind.
    double owed = 0.0;
    // Each frame runs about 0.88 ms over the usual step. Unpaid, that would add up to some 0.53 s
    // over 600 frames, so the 5 ms bound shows that the debt is paid back along the way.
    for (int i = 0; i < 600; ++i)
        FrameStep(1.0 / 57, owed);
    EXPECT_LT(std::abs(owed), 0.005);
}

}  // namespace
}  // namespace haul::frontend

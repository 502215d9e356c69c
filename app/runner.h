// Scripted headless runs: `haul run FILE` plays the game at a fixed frame step from a script
// and prints one line per event, "T KIND TEXT".
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"
#include "engine/script.h"

namespace haul {

struct RunOptions {
    // Where the stored keys live; without one, a fresh folder that is removed afterwards.
    std::optional<std::filesystem::path> data_dir;
    // The ad limits file this process holds its ads to (`--ad-rules`), handed on to the window
    // program.
    std::optional<std::string> ad_rules;
    // No folder at all: the stored keys live in memory for the run (for fuzzing, where a file
    // per input would cost more than the run).
    bool memory_store = false;
    // At most this many frames in all (0: no limit); a script that would run more ends there
    // as if it had ended, with status 0. Lets a fuzzer play any script in bounded time.
    std::uint64_t frame_budget = 0;
    // Called when the script has ended, while its last frame still stands (before any
    // subsystem clears its part of the world).
    std::function<void()> at_last_frame;
};

// A scripted session driven one line at a time. `haul run` feeds it a file; the window feeds
// it what the player does as the same lines, so both print the same and a recording of the
// lines is a script that replays the session.
class ScriptSession {
  public:
    ScriptSession(std::ostream& out, std::string name);
    ~ScriptSession();
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

    // A fresh world whose stored keys live in `data_dir`: kept in memory only when the folder
    // cannot be used, and no world at all when another game holds the folder (PrefsStore says
    // which), since that game would overwrite whatever this one stored.
    // An empty path keeps them in memory from the start.
    enum class OpenResult { Stored, InMemory, Held };
    OpenResult Open(const std::filesystem::path& data_dir);
    // Not `durable`: the data folder is removed right after, so nothing need reach the disk.
    void Close(bool durable = true);

    // One script line (comments and blank lines do nothing). Empty when it ran, else why not.
    std::string Line(std::string_view line);
    std::string Execute(const std::vector<ScriptWord>& words);
    // Frames at the current step, as `frames N` runs them.
    void RunFrames(std::uint64_t n);

    // While deferred, `wait` and `frames` leave their frames due instead of running them, for a
    // caller that runs them one at a time (a window showing each).
    void SetFramesDeferred(bool deferred) { defer_frames_ = deferred; }
    std::uint64_t due_frames() const { return due_frames_; }
    void RunDueFrame();

    bool started() const { return ctx_.started; }
    bool quit() const { return quit_; }
    double step() const { return step_; }
    ScriptContext& context() { return ctx_; }
    // Besides the `url` line, what else should happen to an address the game opens.
    void SetUrlOpener(std::function<void(const std::string&)> open) { open_url_ = std::move(open); }
    // What Close does first, while the last frame still stands.
    void SetAtClose(std::function<void()> at_close) { at_close_ = std::move(at_close); }

  private:
    void Run(const std::vector<ScriptWord>& words);
    void RunFramesNow(std::uint64_t n);
    void Emit(std::string_view kind, std::string_view text);
    void RunFor(double seconds);
    void RequireStarted(const std::string& what);
    void Dump(const std::string& what);
    void Call(const std::vector<ScriptWord>& w);
    void CheckQuit();

    std::ostream& out_;
    std::string name_;
    ScriptContext ctx_;
    double step_ = 1.0 / 60.0;
    bool quit_ = false;
    bool open_ = false;
    bool defer_frames_ = false;
    std::uint64_t due_frames_ = 0;
    std::atomic<double> now_{0.0};
    std::mutex out_mutex_;
    std::function<void(const std::string&)> open_url_;
    std::function<void()> at_close_;
    // The run's world, from Open to Close.
    std::optional<World> world_;
};

// The keys `key NAME` presses: back, camera, horn.
std::optional<Key> KeyNamed(std::string_view name);

// A script played a frame at a time: the lines up to the next frame, then that frame.
class ScriptFeed {
  public:
    // Bad lines are reported on `err` as "NAME:LINE: message".
    ScriptFeed(std::istream& script, std::string name, ScriptSession& session, std::ostream& err);
    // False once the script has ended, stopped at a bad line, or the game quit.
    bool Step();
    // 0 when the script ran to its end (or the game quit), 2 after a bad line.
    int status() const { return status_; }

  private:
    std::istream& script_;
    std::string name_;
    ScriptSession& session_;
    std::ostream& err_;
    int number_ = 0;
    bool recording_ = false;
    bool end_marked_ = false;
    bool ended_ = false;
    int status_ = 0;
};

// A fresh data folder for a run that must not touch the player's, removed afterwards.
class TempFolder {
  public:
    TempFolder() = default;
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    bool Make();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Splits a script line into words; false with the reason for a line that cannot be read.
bool TokenizeLine(std::string_view line, std::vector<ScriptWord>& words, std::string& error);

// The first line of a recording. A script that starts with it may end in a cut-off line (the
// program stopped mid-write), which is left out rather than read as a command.
inline constexpr std::string_view kRecordingHeader = "# haul recording";
// A recording's last line, written when the session closed.
inline constexpr std::string_view kRecordingEndMark = "# the session ended here";

// Returns the exit status: 0 when the script finished (or the game quit), 2 for a bad line.
int RunScript(std::istream& script, const std::string& script_name, const RunOptions& options,
              std::ostream& out, std::ostream& err);

// Registers the game's subsystems and the runner's own commands, once per process.
void PrepareGame();

}  // namespace haul

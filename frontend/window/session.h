// A game played by a person: the same session as a scripted run, fed what the player does as
// the scenario commands that mean the same, on the machine's clock and the real clock's frame
// steps; and all of it written down as a recording that `haul run` replays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/recording.h"
#include "app/runner.h"
#include "engine/device.h"

namespace haul::frontend {

// The machine's current moment with its local offset from UTC; read once when a game starts.
DeviceTime MachineNow();

class PlaySession {
  public:
    // The game's lines ("T KIND TEXT") go to `out`.
    explicit PlaySession(std::ostream& out);
    ~PlaySession();

    struct Setup {
        std::filesystem::path data_dir;
        // Besides the data folder's own last-session.haul.
        std::vector<std::filesystem::path> record_to;
        DeviceTime clock = MachineNow();
        std::uint64_t seed = 0;  // 0: from the clock
    };
    // Prepares a fresh world with its stored keys in the data folder and writes the device
    // lines; false with a reason when something cannot be used (the game still plays: on keys
    // kept in memory when the folder is the problem).
    bool Open(const Setup& setup, std::string& problem);
    // Runs a command now, between frames, and records it. Empty when it ran, else why not
    // (and then it is not recorded: the replay would stop there).
    std::string Command(const std::string& line);
    // Records a line without running it: input the window has already handed to the game as a
    // value (the driving keys), kept as the line that replays it.
    void Record(const std::string& line);
    // Loads the first scene.
    void Start();
    // One frame of about `real_dt` seconds; false once the game has asked to quit.
    bool Frame(double real_dt);
    void Close();

    ScriptSession& script() { return session_; }

  private:
    ScriptSession session_;
    Recording recording_;
    double owed_ = 0.0;
    bool open_ = false;
};

// The frame step for `real_dt` seconds when `owed` seconds are still to be made up: the usual
// 1/60 s while the real clock is near it (so recordings fold into long `frames N` runs), else
// the real time to a tenth of a millisecond; `owed` keeps the difference, so the game's clock
// never drifts from the real one.
double FrameStep(double real_dt, double& owed);

}  // namespace haul::frontend

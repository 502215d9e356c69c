// A session written down as it is played: a scenario script that `haul run` replays to the
// same output. Lines run between frames are written as they are; runs of frames at one step
// fold into `frames N`.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/device.h"

namespace haul {

class Recording {
  public:
    ~Recording();

    // Writes to that file too (replacing it); false with the reason when it cannot be made.
    bool AddFile(const std::filesystem::path& path, std::string& why);
    bool active() const { return !files_.empty(); }

    // A command that ran between frames.
    void Line(std::string_view line);
    // One frame ran at the current step.
    void Frame();
    // Writes what is held back and hands it to the system, at most about once a second of
    // real time unless `now` is asked for; the file then holds the session so far.
    void Flush(bool now = false);
    // The session ended: the last frames and an end mark, and the files are closed.
    void Finish();

  private:
    void WriteAll(std::string_view text);
    void WritePendingFrames();

    std::vector<std::unique_ptr<std::ofstream>> files_;
    std::uint64_t pending_frames_ = 0;
    std::chrono::steady_clock::time_point last_flush_ = std::chrono::steady_clock::now();
};

// The shortest text that reads back as exactly `value` (for steps and stored floats).
std::string ExactNumber(double value);

// `2026-12-22T10:00:00.1234567+01:00`, the form the `clock` command reads.
std::string ClockText(const DeviceTime& t);

// The device as it stands, as the lines that set it up: clock, network, platform, seed.
std::vector<std::string> DeviceLines(const DeviceTime& clock, std::uint64_t seed);

// Every stored key as a `prefs` line, so a replay starts from the same progress.
std::vector<std::string> PrefsLines();

// Where a session keeps its own recording in the data folder, and the one before it.
inline constexpr const char* kLastSessionFile = "last-session.haul";
inline constexpr const char* kPreviousSessionFile = "previous-session.haul";

// Moves the last session's recording aside as the previous one; returns the path for the new.
std::filesystem::path RotateSessionFiles(const std::filesystem::path& data_dir);

}  // namespace haul

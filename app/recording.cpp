/*
 * Writes a played session as script text to one or more files, and builds the lines that restore
 * clock, network, platform, seed and stored keys. Lines go to the streams as they come, while
 * frames are only counted until another line, a timed flush or the end turns the count into one
 * `frames N` line. Nothing is recorded until AddFile has succeeded once, and the end mark from
 * Finish tells a replay that the session was complete.
 */
#include "app/recording.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "app/runner.h"
#include "engine/output_file.h"
#include "engine/script.h"
#include "store/prefs_store.h"

namespace haul {
namespace {}  // namespace

Recording::~Recording() {
    Finish();
}

bool Recording::AddFile(const std::filesystem::path& path, std::string& why) {
    // A recording is written as it is played, so that a crash keeps it; it never opens a
    // device or a pipe that happens to sit at its path.
    if (IsSpecialFile(path)) {
        why = "cannot write " + path.string() + ": it is not a regular file";
        return false;
    }
    auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (!*file) {
        why = "cannot write " + path.string();
        return false;
    }
    *file << kRecordingHeader
          << ": `haul run FILE` replays it, `haul play --replay FILE` shows it\n";
    // Flushed at once, so a crash before the first timed flush still leaves a file that a replay
    // knows as a recording.
    file->flush();
    files_.push_back(std::move(file));
    return true;
}

void Recording::WriteAll(std::string_view text) {
    for (auto& f : files_)
        f->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void Recording::WritePendingFrames() {
    if (pending_frames_ == 0) return;
    WriteAll("frames " + std::to_string(pending_frames_) + "\n");
    pending_frames_ = 0;
}

void Recording::Line(std::string_view line) {
    if (!active()) return;
    // Frames counted so far ran before this command, so their line has to come first or the replay
    // would run them in the wrong order.
    WritePendingFrames();
    std::string text(line);
    text += '\n';
    WriteAll(text);
}

void Recording::Frame() {
    if (!active()) return;
    ++pending_frames_;
    Flush();
}

void Recording::Flush(bool now) {
    if (!active()) return;
    const auto t = std::chrono::steady_clock::now();
    if (!now && t - last_flush_ < std::chrono::seconds(1)) return;
    last_flush_ = t;
    // Held-back frames go out too, so the file on disk is never more than a second behind.
    WritePendingFrames();
    for (auto& f : files_)
        f->flush();
}

void Recording::Finish() {
    if (!active()) return;
    WritePendingFrames();
    WriteAll(std::string(kRecordingEndMark) + "\n");
    for (auto& f : files_)
        f->close();
    // An empty list makes active() false, so the destructor's second Finish writes no second end
    // mark.
    files_.clear();
}

std::string ExactNumber(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return FormatNumber(value);
    return std::string(buf, end);
}

std::string ClockText(const DeviceTime& t) {
    const CivilDateTime c = ToLocalCivil(t);
    const int offset = t.offset_minutes;
    // The sign is printed on its own because dividing would lose it: -30 minutes gives -30 / 60 =
    // 0, yet must read -00:30.
    const int a = offset < 0 ? -offset : offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%c%02d:%02d", c.year,
                  c.month, c.day, c.hour, c.minute, c.second, static_cast<long long>(c.ticks),
                  offset < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}

std::vector<std::string> DeviceLines(const DeviceTime& clock, std::uint64_t seed) {
    return {
        "clock " + ClockText(clock),
        std::string("network ") + (Device::InternetReachable() ? "on" : "off"),
        std::string("platform ") +
            (Device::Platform() == DevicePlatform::IPhone ? "iphone" : "android"),
        "seed " + std::to_string(static_cast<long long>(seed)),
    };
}

std::vector<std::string> PrefsLines() {
    std::vector<std::string> lines;
    for (const auto& e : PrefsStore::Get().All()) {
        switch (e.type) {
            case PrefsStore::Type::Int:
                lines.push_back("prefs int " + ScriptWordText(e.key) + " " + std::to_string(e.i));
                break;
            case PrefsStore::Type::Float:
                lines.push_back("prefs float " + ScriptWordText(e.key) + " " +
                                ExactNumber(static_cast<double>(e.f)));
                break;
            case PrefsStore::Type::Text:
                lines.push_back("prefs text " + ScriptWordText(e.key) + " " + QuotedWord(e.text));
                break;
        }
    }
    return lines;
}

std::filesystem::path RotateSessionFiles(const std::filesystem::path& data_dir) {
    const auto last = data_dir / kLastSessionFile;
    std::error_code ec;
    if (std::filesystem::exists(last, ec))
        std::filesystem::rename(last, data_dir / kPreviousSessionFile, ec);
    return last;
}

}  // namespace haul

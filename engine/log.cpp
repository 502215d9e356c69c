/*
 * Passes each line to the installed sink, or to standard error with a level tag when there is
 * none. One mutex guards both writing and replacing the sink.
 */
#include "engine/log.h"

#include <cstdio>
#include <mutex>

namespace haul {
namespace {

std::mutex& SinkMutex() {
    static std::mutex m;
    return m;
}

Log::Sink& CurrentSink() {
    static Log::Sink sink;
    return sink;
}

}  // namespace

void Log::Info(std::string_view line) {
    Write(LogLevel::Info, line);
}
void Log::Warning(std::string_view line) {
    Write(LogLevel::Warning, line);
}
void Log::Error(std::string_view line) {
    Write(LogLevel::Error, line);
}

void Log::Write(LogLevel level, std::string_view line) {
    // Held while the sink runs and not recursive, so a sink must not log or call SetSink.
    std::lock_guard lock(SinkMutex());
    if (CurrentSink()) {
        CurrentSink()(level, line);
        return;
    }
    const char* tag = level == LogLevel::Error     ? "error"
                      : level == LogLevel::Warning ? "warn"
                                                   : "log";
    // A string_view need not end in a null, so its length is passed as the precision.
    std::fprintf(stderr, "%s %.*s\n", tag, static_cast<int>(line.size()), line.data());
}

void Log::SetSink(Sink sink) {
    std::lock_guard lock(SinkMutex());
    CurrentSink() = std::move(sink);
}

}  // namespace haul

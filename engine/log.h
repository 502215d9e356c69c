// The game's log: plain lines at info, warning or error level, handed to one sink.
// Safe to call from any thread; the sink is called under a lock, one line at a time.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace haul {

enum class LogLevel { Info, Warning, Error };

class Log {
  public:
    using Sink = std::function<void(LogLevel, std::string_view)>;

    static void Info(std::string_view line);
    static void Warning(std::string_view line);
    static void Error(std::string_view line);
    static void Write(LogLevel level, std::string_view line);

    // Replaces the sink; an empty sink restores the default (standard error).
    static void SetSink(Sink sink);
};

}  // namespace haul

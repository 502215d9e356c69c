// Any text as a scenario script: the parser, every command and the game behind them. A bad line
// may end the run (status 2); anything the sanitizers or the runner's own checks catch is a
// finding. Runs are bounded in frames so that a script of long waits stays quick.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream script(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out, err;
    haul::RunOptions options;
    options.memory_store = true;
    options.frame_budget = 3000;
    int status = haul::RunScript(script, "fuzz.haul", options, out, err);
    // A run either finishes or names its bad line; nothing else is an answer.
    if (status != 0 && status != 2) std::abort();
    if (status == 2 && err.str().rfind("fuzz.haul:", 0) != 0) std::abort();
    // Messages quote the script, never its control bytes: those would drive the terminal.
    for (const char c : err.str())
        if (c == '\x1b') std::abort();
    return 0;
}

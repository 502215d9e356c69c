// Scripted headless runs: `haul run FILE` plays the game at a fixed frame step from a script
// and prints one line per event, "T KIND TEXT".
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace haul {

struct RunOptions {
    // Where the stored keys live; without one, a fresh folder that is removed afterwards.
    std::optional<std::filesystem::path> data_dir;
};

// Returns the exit status: 0 when the script finished (or the game quit), 2 for a bad line.
int RunScript(std::istream& script, const std::string& script_name, const RunOptions& options,
              std::ostream& out, std::ostream& err);

// Registers the game's subsystems and the runner's own commands, once per process.
void PrepareGame();

}  // namespace haul

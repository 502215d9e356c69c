// The window commands (`play`, `shot`, `demo --watch`): started in haul-window, the program beside
// this one that links the window and GL, or said to be missing in a build without it.
#pragma once

#include <string>
#include <vector>

#include "app/runner.h"

namespace haul {

int RunWindowCommand(const std::string& command, const std::vector<std::string>& args,
                     const RunOptions& options);

}  // namespace haul

// The window commands (`play`, `shot`). Built with the SDL frontend when it is available.
#pragma once

#include <string>
#include <vector>

#include "app/runner.h"

namespace haul {

int RunWindowCommand(const std::string& command, const std::vector<std::string>& args,
                     const RunOptions& options);

}  // namespace haul

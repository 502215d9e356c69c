// haul-window, the program that `haul` starts beside itself for the commands that need a window
// or GL: `haul-window COMMAND [ARGS...] [--data-dir DIR]`, as app/window_launch.cpp passes them.
#include <string>
#include <vector>

#include "frontend/window/window_command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return 2;
    const std::string command = args[0];
    haul::RunOptions options;
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--data-dir" && i + 1 < args.size()) {
            options.data_dir = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    return haul::RunInWindow(command, rest, options);
}

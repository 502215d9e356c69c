// The `haul` program: play (window), run (scripted headless session), demo.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo_script.h"
#include "app/runner.h"
#include "app/window.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: haul play [--data-dir DIR] [--ads SPEC]\n"
                 "       haul run FILE|- [--data-dir DIR]\n"
                 "       haul demo [--data-dir DIR]\n"
                 "       haul shot SCRIPT OUT.png\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        Usage();
        return 2;
    }
    std::string cmd = args[0];
    haul::RunOptions options;
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--data-dir" && i + 1 < args.size()) {
            options.data_dir = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    if (cmd == "run") {
        if (rest.size() != 1) {
            Usage();
            return 2;
        }
        if (rest[0] == "-") return haul::RunScript(std::cin, "-", options, std::cout, std::cerr);
        std::ifstream in(rest[0]);
        if (!in) {
            std::fprintf(stderr, "haul: cannot open %s\n", rest[0].c_str());
            return 2;
        }
        return haul::RunScript(in, rest[0], options, std::cout, std::cerr);
    }
    if (cmd == "demo") {
        std::istringstream in(haul::kDemoScript);
        return haul::RunScript(in, "demo", options, std::cout, std::cerr);
    }
    if (cmd == "play" || cmd == "shot") {
        return haul::RunWindowCommand(cmd, rest, options);
    }
    Usage();
    return 2;
}

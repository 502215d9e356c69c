// The `haul` program: play (window), run (scripted headless session), demo, shot, report.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/ad_report.h"
#include "app/demo_script.h"
#include "app/runner.h"
#include "app/window.h"

namespace {

// One line per command, so `haul help | grep` finds a command and what it does.
constexpr const char* kUsage =
    "usage: haul COMMAND [ARGS]\n"
    "  haul play [--data-dir DIR] [--ads SPEC] [--verbose] [--record FILE]\n"
    "            play the game in a window, recording the session (also to DIR/last-session.haul)\n"
    "  haul play --replay FILE [--verbose]                   watch a recording or script in a "
    "window\n"
    "  haul run FILE|- [--data-dir DIR]                      play a scenario script headless\n"
    "  haul demo [--data-dir DIR] [--watch]                  a scripted headless run of the demo\n"
    "  haul shot SCRIPT OUT.png [--data-dir DIR]             save a scenario's last frame\n"
    "  haul report ads FILE|- [--json] [--rules RULES] [--png OUT.png]\n"
    "            the ads a scenario or recording shows, held against rules, as a timeline\n"
    "  haul help                                             this text\n";

int Usage(std::FILE* to, int status) {
    std::fputs(kUsage, to);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage(stderr, 2);
    std::string cmd = args[0];
    if (cmd == "help" || cmd == "--help" || cmd == "-h") return Usage(stdout, 0);
    haul::RunOptions options;
    std::vector<std::string> rest;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--data-dir" && i + 1 < args.size()) {
            options.data_dir = args[++i];
        } else if (args[i] == "--help" || args[i] == "-h") {
            return Usage(stdout, 0);
        } else {
            rest.push_back(args[i]);
        }
    }
    if (cmd == "run") {
        if (rest.size() != 1) return Usage(stderr, 2);
        if (rest[0] == "-") return haul::RunScript(std::cin, "-", options, std::cout, std::cerr);
        std::ifstream in(rest[0]);
        if (!in) {
            std::fprintf(stderr, "haul: cannot open %s\n", rest[0].c_str());
            return 2;
        }
        return haul::RunScript(in, rest[0], options, std::cout, std::cerr);
    }
    if (cmd == "demo") {
        if (rest.size() == 1 && rest[0] == "--watch")
            return haul::RunWindowCommand(cmd, rest, options);
        if (!rest.empty()) return Usage(stderr, 2);
        // Standard output stays the run's own lines, the same as `haul run` of the demo prints.
        std::fprintf(stderr,
                     "haul: the demo is a scripted headless run: the game plays itself without a "
                     "window and prints what happens (`haul demo --watch` shows it in a window)\n");
        std::istringstream in(haul::kDemoScript);
        return haul::RunScript(in, "demo", options, std::cout, std::cerr);
    }
    if (cmd == "report") {
        // The picture is drawn by the window program; the rest runs here, headless.
        if (haul::ReportWantsPicture(rest)) return haul::RunWindowCommand(cmd, rest, options);
        return haul::ReportCommand(rest, options, std::cout, std::cerr);
    }
    if (cmd == "play" || cmd == "shot") {
        return haul::RunWindowCommand(cmd, rest, options);
    }
    std::fprintf(stderr, "haul: no command `%s`\n", cmd.c_str());
    return Usage(stderr, 2);
}

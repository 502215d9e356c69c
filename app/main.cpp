// The `haul` program: play (window), run (scripted headless session), demo, shot, report.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/ad_report.h"
#include "app/demo_script.h"
#include "app/output_path.h"
#include "app/release_ad_rules.h"
#include "app/runner.h"
#include "app/window.h"
#if HAUL_PICTURES
#include "frontend/report/report_picture.h"
#endif

namespace {

// One line per command, so `haul help | grep` finds a command and what it does.
constexpr const char* kUsage =
    "usage: haul COMMAND [ARGS]\n"
    "  haul play [--data-dir DIR] [--ads SPEC] [--verbose] [--record FILE]\n"
    "            play the game in a window, recording the session (also to DIR/last-session.haul)\n"
    "  haul play --replay FILE [--verbose]                   watch a recording or script in a "
    "window\n"
    "  haul play ... --frames N                              quit after N frames (a check that "
    "the window works)\n"
    "  haul run FILE|- [--data-dir DIR]                      play a scenario script headless\n"
    "  haul demo [--data-dir DIR] [--watch]                  a scripted headless run of the demo\n"
    "  haul shot SCRIPT OUT.png [--size WxH] [--data-dir DIR] save a scenario's last frame\n"
    "  haul report ads FILE|- [--json] [--rules RULES] [--png OUT.png]\n"
    "            the ads a scenario or recording shows, held against rules, as a timeline\n"
    "  haul report ads FILE|DIR... [--json] [--rules RULES] [--png OUT.png]\n"
    "            many sessions (or a folder of them) reported together\n"
    "  --ad-rules RULES (play, run, demo, report): the game skips each unasked full-screen ad\n"
    "            that would break one of these limits, with a log line naming it\n"
    "  haul help                                             this text\n"
    "  haul --version                                        the program's version\n";

#ifndef HAUL_VERSION
#define HAUL_VERSION "0.1"
#endif

int Usage(std::FILE* to, int status) {
    std::fputs(kUsage, to);
    return status;
}

// The limits the placement policy holds its unasked full-screen ads to: the file given, else
// those the build carries for a release, else none (the game's own rules).
bool SetAdLimits(const std::optional<std::string>& file) {
    std::vector<haul::AdRule> rules;
    std::string error;
    if (file && *file == "off") return true;  // a release build played by its own rules
    if (file) {
        std::ifstream in(*file);
        if (!in) {
            std::fprintf(stderr, "haul: cannot open %s\n", file->c_str());
            return false;
        }
        if (!haul::ReadAdRules(in, *file, rules, error)) {
            std::fprintf(stderr, "haul: %s\n", error.c_str());
            return false;
        }
    } else if (*haul::kReleaseAdRules != '\0') {
        std::istringstream in(haul::kReleaseAdRules);
        if (!haul::ReadAdRules(in, "the build's ad rules", rules, error)) {
            std::fprintf(stderr, "haul: %s\n", error.c_str());
            return false;
        }
    } else {
        return true;
    }
    haul::AdGuard::SetLimits(haul::LimitsOf(rules));
    return true;
}

// A word of the command line the command does not take, named, then the usage.
int Unknown(const std::string& cmd, const std::string& word) {
    if (word.size() > 1 && word[0] == '-')
        std::fprintf(stderr, "haul %s: unknown option `%s`\n", cmd.c_str(), word.c_str());
    else
        std::fprintf(stderr, "haul %s: unexpected `%s`\n", cmd.c_str(), word.c_str());
    return Usage(stderr, 2);
}

int Command(const std::vector<std::string>& args) {
    if (args.empty()) return Usage(stderr, 2);
    std::string cmd = args[0];
    if (cmd == "help" || cmd == "--help" || cmd == "-h") return Usage(stdout, 0);
    if (cmd == "--version" || cmd == "version") {
        std::printf("haul %s\n", HAUL_VERSION);
        return 0;
    }
    haul::RunOptions options;
    std::vector<std::string> rest;
    std::optional<std::string> ad_rules;
    const bool plays = cmd == "play" || cmd == "run" || cmd == "demo" || cmd == "report";
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--data-dir") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "haul %s: --data-dir needs a folder\n", cmd.c_str());
                return 2;
            }
            options.data_dir = args[++i];
        } else if (args[i] == "--ad-rules" && plays) {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "haul %s: --ad-rules needs a rules file\n", cmd.c_str());
                return 2;
            }
            ad_rules = args[++i];
        } else if (args[i] == "--help" || args[i] == "-h") {
            return Usage(stdout, 0);
        } else {
            rest.push_back(args[i]);
        }
    }
    if (!SetAdLimits(ad_rules)) return 2;
    options.ad_rules = ad_rules;  // the window program reads the same flag
    if (cmd == "run") {
        if (rest.empty()) {
            std::fprintf(stderr, "haul run: no script named\n");
            return Usage(stderr, 2);
        }
        for (const std::string& word : rest)
            if (word.size() > 1 && word[0] == '-') return Unknown(cmd, word);
        if (rest.size() != 1) return Unknown(cmd, rest[1]);
        if (rest[0] == "-") return haul::RunScript(std::cin, "-", options, std::cout, std::cerr);
        std::ifstream in;
        std::string why;
        if (!haul::OpenInput(rest[0], in, why)) {
            std::fprintf(stderr, "haul: cannot open %s: %s\n", rest[0].c_str(), why.c_str());
            return 2;
        }
        return haul::RunScript(in, rest[0], options, std::cout, std::cerr);
    }
    if (cmd == "demo") {
        if (rest.size() == 1 && rest[0] == "--watch")
            return haul::RunWindowCommand(cmd, rest, options);
        if (!rest.empty()) return Unknown(cmd, rest[0]);
        // Standard output stays the run's own lines, the same as `haul run` of the demo prints.
        std::fprintf(stderr,
                     "haul: the demo is a scripted headless run: the game plays itself without a "
                     "window and prints what happens (`haul demo --watch` shows it in a window)\n");
        std::istringstream in(haul::kDemoScript);
        return haul::RunScript(in, "demo", options, std::cout, std::cerr);
    }
    if (cmd == "report") {
        // The picture needs only the painter, which opens its libraries when it first draws.
#if HAUL_PICTURES
        return haul::ReportCommand(rest, options, std::cout, std::cerr,
                                   haul::frontend::DrawAdTimeline, haul::frontend::DrawAdTotals);
#else
        return haul::ReportCommand(rest, options, std::cout, std::cerr);
#endif
    }
    if (cmd == "play" || cmd == "shot") {
        return haul::RunWindowCommand(cmd, rest, options);
    }
    std::fprintf(stderr, "haul: no command `%s`\n", cmd.c_str());
    return Usage(stderr, 2);
}

}  // namespace

int main(int argc, char** argv) {
    const int status = Command(std::vector<std::string>(argv + 1, argv + argc));
    // Output that never arrived is a failure, even when everything else went well (a full disk,
    // a closed pipe's reader, the always-full device).
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr,
                     "haul: the output could not all be written (a full disk, or a closed "
                     "reader?)\n");
        return status != 0 ? status : 1;
    }
    return status;
}

// `haul play`, `haul shot` and `haul demo --watch` run in a second program, haul-window,
// installed beside this one: only it links the window, GL and audio libraries, so the headless
// commands (`run`, `demo`, `report`) start without loading any of them. Without it (a build lacking
// SDL2 or GL ES), `play` plays the demo scenario headless and says so.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <system_error>

#include "app/demo_script.h"
#include "app/window.h"

namespace haul {
namespace {

std::filesystem::path WindowProgram() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path() / "haul-window";
}

}  // namespace

int RunWindowCommand(const std::string& command, const std::vector<std::string>& args,
                     const RunOptions& options) {
    const std::filesystem::path program = WindowProgram();
    if (!program.empty() && access(program.c_str(), X_OK) == 0) {
        std::vector<std::string> words{program.string(), command};
        words.insert(words.end(), args.begin(), args.end());
        if (options.data_dir) {
            words.emplace_back("--data-dir");
            words.push_back(options.data_dir->string());
        }
        if (options.ad_rules) {
            words.emplace_back("--ad-rules");
            words.push_back(*options.ad_rules);
        }
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::fflush(stdout);
        execv(program.c_str(), argv.data());
        std::fprintf(stderr, "haul: cannot start %s\n", program.c_str());
        return 1;
    }
    if (command == "demo") {
        std::fprintf(stderr, "haul: this build has no window to watch the demo in\n");
        return 2;
    }
    if (command == "shot") {
        std::fprintf(stderr, "haul: this build has no renderer, so it cannot take pictures\n");
        return 2;
    }
    std::fprintf(stderr, "haul: this build has no window yet; playing the demo scenario instead\n");
    std::istringstream in(kDemoScript);
    return RunScript(in, "demo", options, std::cout, std::cerr);
}

}  // namespace haul

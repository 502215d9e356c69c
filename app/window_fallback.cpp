// Until the desktop window lands, `haul play` plays the demo scenario headless and says so.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "app/demo_script.h"
#include "app/window.h"

namespace haul {

int RunWindowCommand(const std::string& command, const std::vector<std::string>& /*args*/,
                     const RunOptions& options) {
    if (command == "shot") {
        std::fprintf(stderr, "haul: this build has no renderer, so it cannot take pictures\n");
        return 2;
    }
    std::fprintf(stderr, "haul: this build has no window yet; playing the demo scenario instead\n");
    std::istringstream in(kDemoScript);
    return RunScript(in, "demo", options, std::cout, std::cerr);
}

}  // namespace haul

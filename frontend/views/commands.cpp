/*
 * Runs a single scenario line without a session and writes canvas positions in the form such lines
 * use. An empty string means success throughout, so a blank line counts as having run.
 */
#include "frontend/views/commands.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "app/runner.h"
#include "engine/input.h"
#include "engine/script.h"

namespace haul::frontend {

std::string RunCommandNow(const std::string& line) {
    PrepareGame();
    std::vector<ScriptWord> words;
    std::string error;
    if (!TokenizeLine(line, words, error)) return error;
    if (words.empty()) return {};
    const auto* command = ScriptCommands::Find(words[0].text);
    if (!command) return "unknown command " + words[0].text;
    ScriptContext ctx;
    ctx.started = true;
    // Swallows the command's output; calling an unset std::function would throw.
    ctx.emit = [](std::string_view, std::string_view) {};
    std::vector<ScriptWord> rest(words.begin() + 1, words.end());
    return (*command)(rest, ctx);
}

std::string PointerText(Vec2 p) {
    // Hundredths of a canvas unit: finer than any output's pixels, and short lines.
    auto one = [](float v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
        std::string s = buf;
        // Trims "12.50" to "12.5" and "100.00" to "100"; a tiny negative such as -0.001 becomes
        // "-0", then "0".
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        if (s == "-0") s = "0";
        return s;
    };
    return one(p.x) + " " + one(p.y);
}

}  // namespace haul::frontend

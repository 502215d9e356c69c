/*
 * Turns script words into typed values and back into text, and keeps the process-wide tables
 * through which a script reaches the game. A word becomes a ScriptValue in Parse, and the Convert
 * overloads then fit that value to the parameter type of a registered operation, filling an error
 * text when it does not fit. Commands, dumps and modules live in function-local statics, built on
 * first use, so registration does not depend on the order in which source files are initialised.
 * Modules must be added before RegisterAll runs, because it does its work only once.
 */
#include "engine/script.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace haul {

std::string QuotedWord(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string ScriptWordText(std::string_view text) {
    // An empty text has to be quoted, since bare it would leave nothing on the line to read back.
    bool plain = !text.empty();
    for (const char c : text)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\\' || c == '#')
            plain = false;
    return plain ? std::string(text) : QuotedWord(text);
}

std::string FormatNumber(double value) {
    char buf[32];
    // Six significant digits: 0.5 gives "0.5" and 1234567 gives "1.23457e+06", well within the
    // buffer.
    std::snprintf(buf, sizeof buf, "%.6g", value);
    return buf;
}

namespace {

// The C conversions skip leading white space of any kind and stop at a NUL, so "\v-5" and
// "1\0000" would read as numbers; a number in a script is its characters alone, all of them.
bool PlainNumberText(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and blur the two
        // range tests.
        const auto b = static_cast<unsigned char>(c);
        if (b <= ' ' || b >= 0x7f) return false;
    }
    return true;
}

}  // namespace

bool ParseScriptInteger(std::string_view text, std::int64_t& out) {
    if (!PlainNumberText(text)) return false;
    const std::string t(text);
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(t.c_str(), &end, 10);
    // An out-of-range number sets errno, and trailing characters leave end short of the text:
    // "12x" stops after two. On failure out keeps its old value.
    if (errno != 0 || end != t.c_str() + t.size()) return false;
    out = v;
    return true;
}

bool ParseScriptNumber(std::string_view text, double& out) {
    if (!PlainNumberText(text)) return false;
    const std::string t(text);
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Overflow shows up as an infinity, so the finite test refuses it together with a spelled-out
    // "inf" or "nan".
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseScriptFloat(std::string_view text, float& out) {
    double v = 0.0;
    // The range is tested while still a double, because narrowing a value no float can hold is
    // undefined: 1e39 is refused here.
    if (!ParseScriptNumber(text, v) ||
        std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    out = static_cast<float>(v);
    return true;
}

bool ScriptValue::Parse(const ScriptWord& word, ScriptValue& out) {
    out = ScriptValue{};
    // Quotes settle the kind before anything else, so "true" or "5" in quotes stays a text.
    if (word.quoted) {
        out.kind = Kind::Text;
        out.s = word.text;
        return true;
    }
    const std::string& t = word.text;
    if (t == "true" || t == "false") {
        out.kind = Kind::Bool;
        out.b = t == "true";
        return true;
    }
    if (!PlainNumberText(t)) return false;
    char* end = nullptr;
    errno = 0;
    // Integer is tried first: 5 becomes an Int, while 5.0 stops at the point and falls through to
    // Float.
    long long i = std::strtoll(t.c_str(), &end, 10);
    if (errno == 0 && end == t.c_str() + t.size()) {
        out.kind = Kind::Int;
        out.i = i;
        return true;
    }
    // Out of 64-bit range an integer is read as a float; nan and inf are no values at all.
    errno = 0;
    double f = std::strtod(t.c_str(), &end);
    if (errno == 0 && end == t.c_str() + t.size() && std::isfinite(f)) {
        out.kind = Kind::Float;
        out.f = f;
        return true;
    }
    return false;
}

OpRegistry& OpRegistry::Get() {
    static OpRegistry r;
    return r;
}

const OpRegistry::TypeEntry* OpRegistry::Find(std::string_view type) const {
    auto it = types_.find(type);
    return it == types_.end() ? nullptr : &it->second;
}

namespace {
std::string ArgError(std::size_t index, const char* what) {
    return "argument " + std::to_string(index + 1) + " must be " + what;
}
}  // namespace

bool OpRegistry::Convert(const ScriptValue& v, int& out, std::size_t index, std::string& error) {
    // An Int holds 64 bits, so 3000000000 parses but is refused here. A Float is refused even when
    // whole, such as 5.0.
    if (v.kind != ScriptValue::Kind::Int || v.i < INT32_MIN || v.i > INT32_MAX) {
        error = ArgError(index, "an integer");
        return false;
    }
    out = static_cast<int>(v.i);
    return true;
}

bool OpRegistry::Convert(const ScriptValue& v, float& out, std::size_t index, std::string& error) {
    if (v.kind == ScriptValue::Kind::Int) {
        // Whole numbers are welcome where a float is wanted, though large ones round: 16777217
        // becomes 16777216.
        out = static_cast<float>(v.i);
    } else if (v.kind == ScriptValue::Kind::Float &&
               std::fabs(v.f) <= static_cast<double>(std::numeric_limits<float>::max())) {
        out = static_cast<float>(v.f);
    } else {
        error = ArgError(index, "a number");
        return false;
    }
    return true;
}

bool OpRegistry::Convert(const ScriptValue& v, bool& out, std::size_t index, std::string& error) {
    if (v.kind != ScriptValue::Kind::Bool) {
        error = ArgError(index, "true or false");
        return false;
    }
    out = v.b;
    return true;
}

bool OpRegistry::Convert(const ScriptValue& v, std::string& out, std::size_t index,
                         std::string& error) {
    if (v.kind != ScriptValue::Kind::Text) {
        error = ArgError(index, "a quoted text");
        return false;
    }
    out = v.s;
    return true;
}

namespace {

std::map<std::string, ScriptCommands::Command, std::less<>>& Commands() {
    static std::map<std::string, ScriptCommands::Command, std::less<>> m;
    return m;
}

std::map<std::string, ScriptCommands::Dump, std::less<>>& Dumps() {
    static std::map<std::string, ScriptCommands::Dump, std::less<>> m;
    return m;
}

std::vector<GameModule>& Modules() {
    static std::vector<GameModule> m;
    return m;
}

}  // namespace

void ScriptCommands::Add(std::string name, Command command) {
    // A later command of the same name replaces the earlier one.
    Commands()[name] = std::move(command);
}

const ScriptCommands::Command* ScriptCommands::Find(std::string_view name) {
    auto it = Commands().find(name);
    return it == Commands().end() ? nullptr : &it->second;
}

void ScriptCommands::AddDump(std::string section, Dump dump) {
    Dumps()[section] = std::move(dump);
}

const ScriptCommands::Dump* ScriptCommands::FindDump(std::string_view section) {
    auto it = Dumps().find(section);
    return it == Dumps().end() ? nullptr : &it->second;
}

void GameModules::Add(GameModule module) {
    for (auto& m : Modules())
        if (m.name == module.name) return;
    Modules().push_back(std::move(module));
}

void GameModules::RegisterAll() {
    static bool done = false;
    if (done) return;
    // Set before the loop, so a hook that calls back in here returns at once.
    done = true;
    for (auto& m : Modules())
        if (m.register_once) m.register_once();
}

void GameModules::InstallScenes() {
    for (auto& m : Modules())
        if (m.install_scenes) m.install_scenes();
}

void GameModules::BeginRun(ScriptContext& ctx) {
    for (auto& m : Modules())
        if (m.begin_run) m.begin_run(ctx);
}

void GameModules::EndRun() {
    // Reverse order of adding, so a module ends before those added ahead of it.
    for (auto it = Modules().rbegin(); it != Modules().rend(); ++it)
        if (it->end_run) it->end_run();
}

}  // namespace haul

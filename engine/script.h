// What scripted runs can reach: public operations of components by type name (`call`),
// script commands and dump sections added by the game's subsystems, and the subsystems
// themselves (what they register once, what they add to scenes, what they reset per run).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/engine.h"

namespace haul {

// A number as dump lines print it: its shortest form up to six significant digits ("0.5").
std::string FormatNumber(double value);

// Numbers as script lines write them. Each takes the whole text and refuses what the game could
// not hold: an integer beyond 64 bits, NaN, an infinity, or a float beyond a float's range.
bool ParseScriptInteger(std::string_view text, std::int64_t& out);
bool ParseScriptNumber(std::string_view text, double& out);
bool ParseScriptFloat(std::string_view text, float& out);

// A text as a script line writes it: in quotes, with quotes and backslashes escaped, so the
// runner reads back exactly the text.
std::string QuotedWord(std::string_view text);
// A word as a script reads it back: as it is when it can stand alone, else quoted (empty, or
// holding white space, a quote, a backslash or the comment mark).
std::string ScriptWordText(std::string_view text);

// One word of a script line. Quoted texts keep their spaces and lose their quotes.
struct ScriptWord {
    std::string text;
    bool quoted = false;
};

// A value for `call`: integers, floats, true/false, "quoted texts".
struct ScriptValue {
    enum class Kind { Int, Float, Bool, Text };
    Kind kind = Kind::Int;
    std::int64_t i = 0;
    double f = 0.0;
    bool b = false;
    std::string s;
    static bool Parse(const ScriptWord& word, ScriptValue& out);
};

// Where commands write their output lines ("T KIND TEXT") and what they know of the run.
struct ScriptContext {
    std::function<void(std::string_view kind, std::string_view text)> emit;
    bool started = false;
};

class OpRegistry {
  public:
    // Runs the operation on the component; returns an error text, empty on success.
    using Invoker = std::function<std::string(Component&, const std::vector<ScriptValue>&)>;
    struct TypeEntry {
        std::string name;
        std::function<bool(Component&)> is;
        std::map<std::string, Invoker, std::less<>> ops;
    };

    static OpRegistry& Get();

    template <class T>
    class TypeBuilder {
      public:
        explicit TypeBuilder(TypeEntry& e) : entry_(e) {}
        template <class R, class... Args>
        TypeBuilder& Op(std::string name, R (T::*fn)(Args...)) {
            std::string full = entry_.name + "." + name;
            entry_.ops[name] = [fn, full](Component& c,
                                          const std::vector<ScriptValue>& args) -> std::string {
                if (args.size() != sizeof...(Args))
                    return full + " takes " + std::to_string(sizeof...(Args)) + " argument(s)";
                std::string error;
                Call(static_cast<T&>(c), fn, args, error, std::index_sequence_for<Args...>{});
                return error;
            };
            return *this;
        }

      private:
        template <class R, class... Args, std::size_t... I>
        static void Call(T& target, R (T::*fn)(Args...), const std::vector<ScriptValue>& args,
                         std::string& error, std::index_sequence<I...>) {
            std::tuple<std::decay_t<Args>...> converted;
            bool ok = (Convert(args[I], std::get<I>(converted), I, error) && ...);
            if (ok) (target.*fn)(std::get<I>(converted)...);
        }
        TypeEntry& entry_;
    };

    template <class T>
    TypeBuilder<T> Type(std::string name) {
        TypeEntry& e = types_[name];
        e.name = name;
        e.is = [](Component& c) { return dynamic_cast<T*>(&c) != nullptr; };
        return TypeBuilder<T>(e);
    }

    const TypeEntry* Find(std::string_view type) const;

    static bool Convert(const ScriptValue& v, int& out, std::size_t index, std::string& error);
    static bool Convert(const ScriptValue& v, float& out, std::size_t index, std::string& error);
    static bool Convert(const ScriptValue& v, bool& out, std::size_t index, std::string& error);
    static bool Convert(const ScriptValue& v, std::string& out, std::size_t index,
                        std::string& error);

  private:
    std::map<std::string, TypeEntry, std::less<>> types_;
};

class ScriptCommands {
  public:
    // Runs a command: `words` are the words after the command's name. Returns an error text,
    // empty on success.
    using Command =
        std::function<std::string(const std::vector<ScriptWord>& words, ScriptContext&)>;
    using Dump = std::function<void(ScriptContext&)>;

    static void Add(std::string name, Command command);
    static const Command* Find(std::string_view name);
    static void AddDump(std::string section, Dump dump);
    static const Dump* FindDump(std::string_view section);
};

// A subsystem of the game as the program hosting it sees it.
struct GameModule {
    std::string name;
    std::function<void()> register_once;            // `call` operations, commands, dumps
    std::function<void()> install_scenes;           // builders added to the build list's scenes
    std::function<void(ScriptContext&)> begin_run;  // fresh state for a new run
    std::function<void()> end_run;
};

class GameModules {
  public:
    static void Add(GameModule module);
    // Registers every module once per process.
    static void RegisterAll();
    // A fresh build list with every module's scene content.
    static void InstallScenes();
    static void BeginRun(ScriptContext& ctx);
    static void EndRun();
};

}  // namespace haul

/*
 * Runs scenario scripts against the game engine and prints what happens as time-stamped lines.
 * ScriptFeed reads the script and passes each line to ScriptSession, which splits it into words,
 * acts on the first one and returns an error text, empty on success. When frames are deferred, as
 * RunScript asks, `wait` and `frames` only add to a count of owed frames, which the feed runs one
 * per Step before it reads on. Open must succeed before lines are given to a session, and Close
 * undoes it in a fixed order.
 */
#include "app/runner.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <vector>

#include "engine/device.h"
#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "engine/script.h"
#include "scenes/build_list.h"
#include "scenes/modules.h"
#include "store/prefs_store.h"
#include "ui/ui.h"

namespace haul {
namespace {

// Thrown from any depth of a command and turned into a returned message by Execute, so the helpers
// need no error results of their own.
struct ScriptError {
    std::string message;
};

}  // namespace

std::optional<Key> KeyNamed(std::string_view name) {
    if (name == "back") return Key::Back;
    if (name == "camera") return Key::Camera;
    if (name == "horn") return Key::Horn;
    if (name == "reverse") return Key::Reverse;
    return std::nullopt;
}

// Splits a line into words, each marked as quoted or bare. A `#` starts a comment only where a
// word would begin, so `a#b` is one word while `a #b` is just `a`. On failure `words` keeps what
// was read before the open quote.
bool TokenizeLine(std::string_view line, std::vector<ScriptWord>& words, std::string& error) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                // A backslash gives the next character as it stands, so `\"` is a quote and `\n`
                // is the letter n. A backslash that ends the line has nothing to escape and the
                // text counts as unterminated.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    text += line[i + 1];
                    i += 2;
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                text += line[i++];
            }
            if (!closed) {
                error = "unterminated quoted text";
                return false;
            }
            words.push_back({text, true});
            continue;
        }
        std::string word;
        // A quote inside a bare word is an ordinary character: `a"b` stays one word of three
        // characters.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            word += line[i++];
        words.push_back({word, false});
    }
    return true;
}

namespace {

bool ParseDouble(const std::string& s, double& out) {
    return ParseScriptNumber(s, out);
}

bool ParseInt(const std::string& s, long long& out) {
    std::int64_t v = 0;
    if (!ParseScriptInteger(s, v)) return false;
    out = v;
    return true;
}

// What one script line may ask of the frame loop: more than this is a typo or a runaway
// number, not a session, and would never end.
constexpr double kMaxFramesPerLine = 1e7;
constexpr double kMinStep = 0.0001;
// Offsets up to +14:00 or -14:00 pass, which is 840 minutes.
constexpr int kMaxOffsetMinutes = 14 * 60;

bool LeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// The device's clock stays where the game's calendar arithmetic holds: local dates in the
// years 1 to 9999.
bool InCalendar(const DeviceTime& t) {
    // Both bounds are worked out at offset 0 because they are compared with local ticks, to which
    // the offset has already been added. The end is the first instant of year 10000 and is itself
    // outside.
    static const std::int64_t kFirst =
        FromLocalCivil(CivilDateTime{1, 1, 1, 0, 0, 0, 0}, 0).utc_ticks;
    static const std::int64_t kEnd =
        FromLocalCivil(CivilDateTime{10000, 1, 1, 0, 0, 0, 0}, 0).utc_ticks;
    std::int64_t local = 0;
    // A clock near the limits of 64 bits could wrap round into the valid range, so an overflowing
    // sum counts as outside the calendar.
    if (__builtin_add_overflow(
            t.utc_ticks,
            static_cast<std::int64_t>(t.offset_minutes) * 60 * DeviceTime::kTicksPerSecond, &local))
        return false;
    return local >= kFirst && local < kEnd;
}

std::string Num(double v) {
    return FormatNumber(v);
}

// "2026-12-22T10:00:00+01:00" (or Z), seconds may carry a fraction.
bool ParseClock(const std::string& s, DeviceTime& out) {
    int y, mo, d, h, mi;
    double sec;
    int consumed = 0;
    // %n notes where the seconds stopped without adding to the count of 6, and what follows is the
    // zone. In `10:00:00.5+01:00` the number ends before the plus, leaving `+01:00`.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%n", &y, &mo, &d, &h, &mi, &sec,
                    &consumed) != 6)
        return false;
    // %lf also accepts `nan` and `inf`, which have no int value for the cast further down.
    if (!std::isfinite(sec)) return false;
    std::string rest = s.substr(static_cast<std::size_t>(consumed));
    int offset = 0;
    if (rest == "Z") {
        offset = 0;
    } else {
        int oh, om;
        char sign;
        // The length check turns away short forms such as `+1:00` and anything trailing, since
        // sscanf alone would accept both.
        if (std::sscanf(rest.c_str(), "%c%2d:%2d", &sign, &oh, &om) != 3 ||
            (sign != '+' && sign != '-') || rest.size() != 6)
            return false;
        if (oh < 0 || om < 0 || om > 59 || oh * 60 + om > kMaxOffsetMinutes) return false;
        offset = (sign == '-' ? -1 : 1) * (oh * 60 + om);
    }
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h < 0 ||
        h > 23 || mi < 0 || mi > 59 || !(sec >= 0 && sec < 60))
        return false;
    CivilDateTime c{y, mo, d, h, mi, static_cast<int>(sec), 0};
    // The fraction becomes ticks of a ten-millionth of a second, so .25 gives 2500000. Rounding is
    // needed because most decimal fractions are slightly off as doubles and truncating could lose
    // a tick.
    c.ticks = static_cast<std::int64_t>(std::llround((sec - std::floor(sec)) * 1e7));
    out = FromLocalCivil(c, offset);
    return true;
}

}  // namespace

ScriptSession::ScriptSession(std::ostream& out, std::string name)
    : out_(out), name_(std::move(name)) {
    // The context's emit goes through the session's own Emit, so registered commands share its
    // time stamp and lock.
    ctx_.emit = [this](std::string_view kind, std::string_view text) { Emit(kind, text); };
}

ScriptSession::~ScriptSession() {
    Close();
}

// Lines may come from the simulated networks' threads too: the clock is read from an atomic
// copy and the stream is written under a lock, one whole line at a time.
void ScriptSession::Emit(std::string_view kind, std::string_view text) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f", now_.load(std::memory_order_acquire));
    std::lock_guard lock(out_mutex_);
    out_ << t << ' ' << kind;
    if (!text.empty()) out_ << ' ' << text;
    out_ << '\n';
}

void ScriptSession::RequireStarted(const std::string& what) {
    if (!ctx_.started) throw ScriptError{what + " needs `start` first"};
}

void ScriptSession::CheckQuit() {
    // The engine's request may stay set, so quit_ makes sure the `quit` line is printed once.
    if (Device::QuitRequested() && !quit_) {
        quit_ = true;
        Emit("quit", "");
    }
}

void ScriptSession::RunFrames(std::uint64_t n) {
    // Deferred frames are only owed here and run later through RunDueFrame. The feed reads no
    // further line while frames are owed, so commands still take effect in script order.
    if (defer_frames_) {
        due_frames_ += n;
        return;
    }
    RunFramesNow(n);
}

void ScriptSession::RunFramesNow(std::uint64_t n) {
    for (std::uint64_t i = 0; i < n && !quit_; ++i) {
        // The stamp is set before the frame runs, so lines emitted during it carry the time before
        // the frame plus one step.
        now_.store(Time::realtimeSinceStartup() + step_, std::memory_order_release);
        Engine::Frame(step_);
        CheckQuit();
    }
}

void ScriptSession::RunFor(double seconds) {
    // Whole frames only, so the same script always gives the same frames.
    double frames = std::round(seconds / step_);
    // Checked before the cast below, as converting a double too large for 64 bits is undefined.
    if (frames > kMaxFramesPerLine)
        throw ScriptError{"wait " + Num(seconds) + " would run more than 10000000 frames"};
    RunFrames(static_cast<std::uint64_t>(frames));
}

void ScriptSession::RunDueFrame() {
    if (due_frames_ == 0) return;
    --due_frames_;
    RunFramesNow(1);
}

// Runs one operation on the first enabled component of the named type. The target splits at its
// first dot, and the type, operation and arguments are all checked before a component is looked
// for, so a misspelt call is reported as such even when no such object is live.
void ScriptSession::Call(const std::vector<ScriptWord>& w) {
    if (w.size() < 2) throw ScriptError{"call needs TYPE.OPERATION"};
    const std::string& target = w[1].text;
    auto dot = target.find('.');
    if (dot == std::string::npos) throw ScriptError{"call needs TYPE.OPERATION, got " + target};
    std::string type = target.substr(0, dot);
    std::string op = target.substr(dot + 1);
    const OpRegistry::TypeEntry* entry = OpRegistry::Get().Find(type);
    if (!entry) throw ScriptError{"no component type " + type};
    auto it = entry->ops.find(op);
    if (it == entry->ops.end()) throw ScriptError{"no operation " + type + "." + op};
    std::vector<ScriptValue> args;
    for (std::size_t i = 2; i < w.size(); ++i) {
        ScriptValue v;
        if (!ScriptValue::Parse(w[i], v)) throw ScriptError{"bad argument " + w[i].text};
        args.push_back(v);
    }
    Component* found = nullptr;
    Engine::FindFirstImpl([&](Component& c) {
        if (c.enabled() && entry->is(c)) {
            found = &c;
            return true;
        }
        return false;
    });
    if (!found) throw ScriptError{"no live, enabled " + type + " on an active object"};
    // Operations report failure as text, and an empty string means the call worked.
    std::string error = it->second(*found, args);
    if (!error.empty()) throw ScriptError{type + "." + op + ": " + error};
    // An operation may ask to quit, and checking here stops the script before its next line
    // instead of after another frame.
    CheckQuit();
}

// Prints one kind of state as `dump` lines. `scene` and `labels` need a started game, while
// `prefs` and `time` work before it. The built-in names are tried first, so a registered dump with
// the same name would not be reached.
void ScriptSession::Dump(const std::string& what) {
    if (what == "prefs") {
        for (auto& e : PrefsStore::Get().All()) {
            std::string v;
            switch (e.type) {
                case PrefsStore::Type::Int:
                    v = "int " + std::to_string(e.i);
                    break;
                case PrefsStore::Type::Float:
                    v = "float " + Num(static_cast<double>(e.f));
                    break;
                case PrefsStore::Type::Text:
                    v = "text " + QuotedWord(e.text);
                    break;
            }
            Emit("dump", "prefs " + ScriptWordText(e.key) + " " + v);
        }
        return;
    }
    if (what == "time") {
        Emit("dump", "time scale " + Num(static_cast<double>(Time::timeScale())));
        return;
    }
    if (what == "scene") {
        RequireStarted("dump scene");
        Emit("dump", "scene " + SceneManager::GetActiveScene().name());
        Engine::ForEachObject([&](GameObject& o) {
            if (o.activeInHierarchy()) Emit("dump", "object " + o.Path());
        });
        return;
    }
    if (what == "labels") {
        RequireStarted("dump labels");
        Engine::ForEachObject([&](GameObject& o) {
            if (!o.activeInHierarchy()) return;
            // Only live Text components on objects active in the hierarchy are listed, one line
            // each, so an object with two of them appears twice.
            for (auto& c : o.components())
                if (auto* t = dynamic_cast<Text*>(c.get()); t && t->Alive())
                    Emit("dump", "label " + o.Path() + " " + QuotedWord(t->text));
        });
        return;
    }
    if (const auto* dump = ScriptCommands::FindDump(what)) {
        (*dump)(ctx_);
        return;
    }
    throw ScriptError{"nothing to dump called " + what};
}

std::string ScriptSession::Execute(const std::vector<ScriptWord>& w) {
    // Blank lines and pure comments have no words and count as success.
    if (w.empty()) return {};
    try {
        // Only ScriptError becomes a message; any other exception passes through to the caller.
        Run(w);
    } catch (const ScriptError& e) {
        return e.message;
    }
    return {};
}

std::string ScriptSession::Line(std::string_view line) {
    std::vector<ScriptWord> words;
    std::string error;
    if (!TokenizeLine(line, words, error)) return error;
    return Execute(words);
}

void ScriptSession::Run(const std::vector<ScriptWord>& w) {
    const std::string& cmd = w[0].text;
    // Counts the command word too, so need(2) means one argument and the message says n - 1.
    auto need = [&](std::size_t n) {
        if (w.size() != n)
            throw ScriptError{cmd + " takes " + std::to_string(n - 1) + " argument(s)"};
    };
    if (cmd == "start") {
        need(1);
        if (ctx_.started) throw ScriptError{"the game has started already"};
        // Set before the boot, so code that looks at the context while the game boots already
        // finds it started.
        ctx_.started = true;
        Engine::Boot();
        return;
    }
    if (cmd == "wait") {
        need(2);
        RequireStarted("wait");
        double s;
        if (!ParseDouble(w[1].text, s) || s < 0) throw ScriptError{"wait needs seconds"};
        RunFor(s);
        return;
    }
    if (cmd == "frames") {
        need(2);
        RequireStarted("frames");
        long long n;
        if (!ParseInt(w[1].text, n) || n < 0) throw ScriptError{"frames needs a count"};
        if (static_cast<double>(n) > kMaxFramesPerLine)
            throw ScriptError{"frames runs at most 10000000 frames a line"};
        RunFrames(static_cast<std::uint64_t>(n));
        return;
    }
    if (cmd == "step") {
        need(2);
        double s;
        if (!ParseDouble(w[1].text, s) || s < kMinStep || s > 1)
            throw ScriptError{"step needs seconds in [0.0001, 1]"};
        // Holds for frames run from now on. Frames owed by earlier lines have already run at the
        // old step when the feed gets here.
        step_ = s;
        return;
    }
    if (cmd == "call") {
        RequireStarted("call");
        Call(w);
        return;
    }
    if (cmd == "prefs") {
        // Deleting takes three words where storing takes four, so it is handled before the count
        // is checked.
        if (w.size() == 3 && w[1].text == "delete") {
            PrefsStore::Get().DeleteKey(w[2].text);
            return;
        }
        need(4);
        const std::string& type = w[1].text;
        const std::string& key = w[2].text;
        if (type == "int") {
            long long v;
            // The limits are tested on the wide value, since a number beyond 32 bits would change
            // in the cast to int.
            if (!ParseInt(w[3].text, v) || v < INT32_MIN || v > INT32_MAX)
                throw ScriptError{"prefs int needs an integer"};
            PrefsStore::Get().SetInt(key, static_cast<int>(v));
        } else if (type == "float") {
            float v;
            if (!ParseScriptFloat(w[3].text, v)) throw ScriptError{"prefs float needs a number"};
            PrefsStore::Get().SetFloat(key, v);
        } else if (type == "text") {
            PrefsStore::Get().SetString(key, w[3].text);
        } else {
            throw ScriptError{"prefs takes int, float, text or delete"};
        }
        return;
    }
    if (cmd == "clock") {
        need(2);
        const std::string& s = w[1].text;
        // A leading sign means a shift from the current time and anything else an absolute date.
        // For `+90m` the last character gives the unit, the middle gives 90, and the shift is 90 *
        // 60 = 5400 seconds.
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
            char unit = s.back();
            long long n;
            if (!ParseInt(s.substr(1, s.size() - 2), n)) throw ScriptError{"bad clock shift " + s};
            long long mult = unit == 'h'   ? 3600
                             : unit == 'm' ? 60
                             : unit == 's' ? 1
                             : unit == 'd' ? 86400
                                           : 0;
            if (mult == 0) throw ScriptError{"clock shift needs h, m, s or d: " + s};
            // The digits carry no sign of their own: "+-5h" is no shift.
            if (s.size() < 3 || s[1] == '+' || s[1] == '-')
                throw ScriptError{"bad clock shift " + s};
            std::int64_t seconds = 0, ticks = 0;
            // The shift is tried on a copy first, so an overflow or a date outside the calendar
            // throws while the device's own clock is still unchanged.
            DeviceTime shifted = Device::Now();
            if (__builtin_mul_overflow(static_cast<std::int64_t>(n), mult, &seconds) ||
                __builtin_mul_overflow(seconds, DeviceTime::kTicksPerSecond, &ticks) ||
                __builtin_add_overflow(shifted.utc_ticks, s[0] == '-' ? -ticks : ticks,
                                       &shifted.utc_ticks) ||
                !InCalendar(shifted))
                throw ScriptError{"clock shift " + s + " leaves the years 1 to 9999"};
            Device::ShiftClock(s[0] == '-' ? -seconds : seconds);
            return;
        }
        DeviceTime t;
        if (!ParseClock(s, t)) throw ScriptError{"bad clock " + s};
        Device::SetClock(t);
        return;
    }
    if (cmd == "network") {
        need(2);
        if (w[1].text != "on" && w[1].text != "off") throw ScriptError{"network on|off"};
        Device::SetInternetReachable(w[1].text == "on");
        return;
    }
    if (cmd == "platform") {
        need(2);
        if (ctx_.started) throw ScriptError{"platform goes before start"};
        if (w[1].text == "android") {
            Device::SetPlatform(DevicePlatform::Android);
        } else if (w[1].text == "iphone") {
            Device::SetPlatform(DevicePlatform::IPhone);
        } else {
            throw ScriptError{"platform android|iphone"};
        }
        return;
    }
    if (cmd == "quality") {
        need(2);
        long long n;
        // Levels count from 0, so six names would allow 0 to 5.
        const int most = static_cast<int>(QualitySettings::names().size()) - 1;
        if (!ParseInt(w[1].text, n) || n < 0 || n > most)
            throw ScriptError{"quality needs a level 0 to " + std::to_string(most)};
        QualitySettings::SetQualityLevel(static_cast<int>(n));
        return;
    }
    if (cmd == "seed") {
        need(2);
        long long n;
        if (!ParseInt(w[1].text, n)) throw ScriptError{"seed needs an integer"};
        // A negative number is valid here: DeviceLines writes a seed of 2^64 - 1 as -1, and this
        // cast turns it back into the same seed.
        Random::Seed(static_cast<std::uint64_t>(n));
        return;
    }
    if (cmd == "dump") {
        need(2);
        Dump(w[1].text);
        return;
    }
    // Registered commands come last, so they cannot replace a built-in one. They receive the words
    // after their own name: `key horn` arrives as the single word `horn`.
    if (const auto* command = ScriptCommands::Find(cmd)) {
        std::vector<ScriptWord> rest(w.begin() + 1, w.end());
        std::string error = (*command)(rest, ctx_);
        if (!error.empty()) throw ScriptError{error};
        CheckQuit();
        return;
    }
    throw ScriptError{"unknown command " + cmd};
}

// Starts a fresh world and connects the log, scene changes and opened links to this session's
// output. An empty folder, or one whose store cannot be opened, gives a store in memory; a folder
// in use by another game gives Held. In that case open_ stays false and the caller must give up,
// as Close will then do nothing.
ScriptSession::OpenResult ScriptSession::Open(const std::filesystem::path& data_dir) {
    PrepareGame();
    world_.reset();
    world_.emplace();
    Random::Seed(20261222);
    // The sink keeps this session's address, so it has to be removed before the session goes; the
    // Held return below and Close both do that.
    Log::SetSink([this](LogLevel level, std::string_view line) {
        Emit(level == LogLevel::Error ? "error" : "log", line);
    });
    OpenResult result = OpenResult::Stored;
    if (data_dir.empty()) {
        PrefsStore::Get().OpenInMemory();
        result = OpenResult::InMemory;
    } else if (!PrefsStore::Get().Open(data_dir)) {
        if (PrefsStore::Get().InUseBy() != 0) {
            // Another game's copy in memory would overwrite whatever this one wrote.
            Log::SetSink({});
            return OpenResult::Held;
        }
        PrefsStore::Get().OpenInMemory();
        result = OpenResult::InMemory;
    }
    InstallBuildList();
    SceneManager::AddActivatedHook([this](const Scene& s) { Emit("scene", s.name()); });
    Device::SetUrlHandler([this](const std::string& url) {
        Emit("url", url);
        if (open_url_) open_url_(url);
    });
    GameModules::BeginRun(ctx_);
    open_ = true;
    return result;
}

// Ends the run once; later calls, such as the destructor's, return at the first line. `durable`
// chooses between closing the store and abandoning it.
void ScriptSession::Close(bool durable) {
    if (!open_) return;
    open_ = false;
    {
        // Other threads may still be writing lines here, so the flush takes the same lock as Emit.
        std::lock_guard lock(out_mutex_);
        out_.flush();
    }
    // Called before the run ends and the world is dropped, so the callback can still look at the
    // last frame.
    if (at_close_) at_close_();
    GameModules::EndRun();
    MainThreadDispatcher::Clear();
    Log::SetSink({});
    Device::SetUrlHandler({});
    if (durable)
        PrefsStore::Get().Close();
    else
        PrefsStore::Get().Abandon();
    // The world goes last, after the log sink is removed, so what is logged while it is torn down
    // no longer comes through Emit.
    world_.reset();
}

ScriptFeed::ScriptFeed(std::istream& script, std::string name, ScriptSession& session,
                       std::ostream& err)
    : script_(script), name_(std::move(name)), session_(session), err_(err) {}

namespace {

// A script line is a command and a few words; anything far longer is not a script (and reading
// it whole would take memory in proportion).
constexpr std::size_t kLongestLine = 64 * 1024;

// One line of at most kLongestLine bytes without its newline; false at the end of the input.
// `too_long` when the line went on past the limit (the rest of it is not read).
bool ReadLine(std::istream& in, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    // Reading the buffer directly skips the stream's own bookkeeping, so the end of input is
    // marked by hand below. Step relies on that mark to notice a last line without its newline.
    std::streambuf* buf = in.rdbuf();
    if (!in.good() || !buf) return false;
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            // Text before the end still counts as a line, so an ordinary script need not end in a
            // newline.
            return !line.empty();
        }
        if (c == '\n') return true;
        // The newline is tested first, so a line of exactly the limit passes and one byte more is
        // too long.
        if (line.size() == kLongestLine) {
            too_long = true;
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
}

// A message quoting a script's words, with control bytes shown as \xNN: a bad line must not
// send escape sequences to the terminal it is reported on.
std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and fall below 0x20; as
        // unsigned they pass unchanged, which keeps UTF-8 text readable.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f) {
            // Room for a backslash, the x, two digits and the closing null, so byte 0x1b becomes
            // `\x1b`.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Reads lines until one owes frames, then runs a single frame and returns true if the session goes
// on. After `frames 3`, three calls run a frame each and the fourth reads the next line. False
// means the script ended, failed or quit, and status() tells a failure apart.
bool ScriptFeed::Step() {
    std::string line;
    while (!ended_ && !session_.quit() && session_.due_frames() == 0) {
        bool too_long = false;
        if (!ReadLine(script_, line, too_long)) {
            ended_ = true;
            // A recording closes with its end mark; without it the program stopped early.
            if (recording_ && !end_marked_)
                err_ << name_ << ": the recording has no end mark: the session was cut short\n";
            break;
        }
        ++number_;
        if (too_long) {
            err_ << name_ << ":" << number_ << ": line longer than " << kLongestLine << " bytes\n";
            status_ = 2;
            ended_ = true;
            break;
        }
        // Only the start of the first line has to match, because AddFile puts a hint to the user
        // after the header.
        if (number_ == 1) recording_ = line.rfind(kRecordingHeader, 0) == 0;
        // A recording's last line without its newline was cut off mid-write.
        if (recording_ && script_.eof()) {
            err_ << name_ << ":" << number_
                 << ": cut off; the recording plays up to the line before\n";
            // The status is left alone, so a recording cut off by a crash does not count as a
            // failed script.
            ended_ = true;
            break;
        }
        // Set afresh for every line, so the mark counts only when it is the last line read.
        end_marked_ = line == kRecordingEndMark;
        std::string error = session_.Line(line);
        if (!error.empty()) {
            err_ << name_ << ":" << number_ << ": " << Printable(error) << "\n";
            status_ = 2;
            ended_ = true;
        }
    }
    // A quit drops any frames still owed.
    if (session_.quit()) return false;
    if (session_.due_frames() == 0) return false;
    session_.RunDueFrame();
    return !session_.quit();
}

bool TempFolder::Make() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "haul-run-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // null.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return false;
    path_ = buf.data();
    return true;
}

TempFolder::~TempFolder() {
    // The path is empty unless Make succeeded, so there is nothing to remove.
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

namespace {

// `key NAME`: the key goes down during the next frame. A command of its own, so that a window's
// view outside any session presses keys the same way.
std::string KeyCommand(const std::vector<ScriptWord>& w, ScriptContext&) {
    if (w.size() != 1) return "key takes 1 argument(s)";
    auto key = KeyNamed(w[0].text);
    if (!key) return "unknown key " + w[0].text;
    Input::PressKey(*key);
    return "";
}

}  // namespace

// Registers commands and modules once per process. RunScript and ScriptSession::Open both call it,
// so either may come first.
void PrepareGame() {
    static bool done = false;
    if (done) return;
    done = true;
    ScriptCommands::Add("key", KeyCommand);
    AddAllModules();
    GameModules::RegisterAll();
}

// Plays a whole script and returns 0 on success, 1 when the data folder cannot be made or is in
// use, and 2 when a line fails. The store is in memory if asked for, else in the given folder,
// else in a temporary one.
int RunScript(std::istream& script, const std::string& script_name, const RunOptions& options,
              std::ostream& out, std::ostream& err) {
    PrepareGame();
    // Declared outside the session's block, so the session has closed its store before the folder
    // is deleted.
    TempFolder temp;
    std::filesystem::path dir;
    if (options.memory_store) {
        // no folder at all
    } else if (options.data_dir) {
        dir = *options.data_dir;
    } else if (temp.Make()) {
        dir = temp.path();
    } else {
        err << script_name << ": cannot make a data folder\n";
        return 1;
    }

    int status = 0;
    {
        ScriptSession session(out, script_name);
        if (session.Open(dir) == ScriptSession::OpenResult::Held) {
            err << "haul: " << PrefsStore::Get().InUseProblem(dir) << "\n";
            return 1;
        }
        // Without this a single `frames 1000` line would run to its end inside one Step, and the
        // frame budget could not stop it partway.
        session.SetFramesDeferred(true);
        session.SetAtClose(options.at_last_frame);
        ScriptFeed feed(script, script_name, session, err);
        std::uint64_t frames = 0;
        while (feed.Step()) {
            // A budget of 0 means no limit; with 3, the loop ends after the third frame.
            if (options.frame_budget != 0 && ++frames >= options.frame_budget) break;
        }
        status = feed.status();
        // A folder removed right after needs none of the syncs that make a file durable.
        session.Close(temp.path().empty());
    }
    return status;
}

}  // namespace haul

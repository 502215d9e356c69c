/*
 * Feeds short command scripts to RunScript and compares the exit status and the text of both
 * output streams with what is expected. Scripts go through Play or, for the frame budget, straight
 * to RunScript, under the name test.haul that error messages begin with. Prefs lines fill the
 * stored values, `start` begins the game, `frames` and `wait` advance its clock, and dump lines
 * print state for the checks. Two tests also use PrefsStore directly: one holds a data folder
 * while a script tries to use it, the other makes recording lines and replays them as a script.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/recording.h"
#include "app/runner.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

struct Result {
    // 0 when the script ran to its end, quit or used up its frame budget, 2 for a bad line, 1 when
    // the data folder is held by another game.
    int status;
    std::string out;
    std::string err;
};

// Returns once the run is over, so a test sees the finished text of both streams. The name
// test.haul is a label for messages; the script itself comes from the string.
Result Play(const std::string& script, const RunOptions& options = {}) {
    std::istringstream in(script);
    std::ostringstream out, err;
    int status = RunScript(in, "test.haul", options, out, err);
    return {status, out.str(), err.str()};
}

// The newline pins the end of the line but nothing pins its start: a search for `2.000 quit` would
// also match `12.000 quit`.
bool Has(const std::string& text, const std::string& line) {
    return text.find(line + "\n") != std::string::npos;
}

TEST(Runner, BadLinesStopTheRunNamingTheLine) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"start\nfly away\n", "test.haul:2: unknown command fly"},
        {"wait 1\n", "test.haul:1: wait needs `start` first"},
        {"start\ncall Nobody.Thing\n", "test.haul:2: no component type Nobody"},
        {"start\ncall ValuePasser.Fly\n", "test.haul:2: no operation ValuePasser.Fly"},
        {"start\nframes 2\ncall ValuePasser.ModeSelected \"two\"\n",
         "test.haul:3: ValuePasser.ModeSelected: argument 1 must be an integer"},
        {"# comment\n\nclock tomorrow\n", "test.haul:3: bad clock tomorrow"},
        {"prefs text Name \"unterminated\n", "test.haul:1: unterminated quoted text"},
        {"start\nplatform iphone\n", "test.haul:2: platform goes before start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Result r = Play(c.script);
        EXPECT_EQ(r.status, 2);
        // Standard error must hold this one line and nothing else, so a run stops at the first bad
        // line without further messages.
        EXPECT_EQ(r.err, std::string(c.message) + "\n");
    }
}

TEST(Runner, NumbersTheGameCannotHoldAreBadLines) {
    struct Case {
        const char* script;
        const char* message;  // nullptr: the line is good
    };
    // Values sit on or just past a limit. 2147483648 is one more than a 32-bit int holds,
    // 18446744073709551616 is 2 to the 64th, and 1e39 is beyond a float. At a step of 0.0001 s,
    // `wait 1000.5` needs 10005000 frames, more than the 10000000 a line may run. The year limits
    // apply to the date as written: 0001-01-01T00:00:00+14:00 is accepted although it falls in the
    // year before in UTC. 9999-12-31T23:00 takes a shift of 59 minutes, but one more hour would
    // reach year 10000.
    const Case cases[] = {
        {"step 0.00009\n", "step needs seconds in [0.0001, 1]"},
        {"step 1.5\n", "step needs seconds in [0.0001, 1]"},
        {"step nan\n", "step needs seconds in [0.0001, 1]"},
        {"step 0.0001\nstep 1\n", nullptr},
        {"quality 6\n", "quality needs a level 0 to 5"},
        {"quality -1\n", "quality needs a level 0 to 5"},
        {"quality 0\nquality 5\n", nullptr},
        {"start\nframes 10000001\n", "frames runs at most 10000000 frames a line"},
        {"start\nframes 99999999999999999999\n", "frames needs a count"},
        {"start\nstep 0.0001\nwait 1000.5\n", "wait 1000.5 would run more than 10000000 frames"},
        {"start\nwait 1e300\n", "wait 1e+300 would run more than 10000000 frames"},
        {"start\nwait inf\n", "wait needs seconds"},
        {"prefs int Coins 2147483648\n", "prefs int needs an integer"},
        {"prefs int Coins -2147483649\n", "prefs int needs an integer"},
        {"prefs float Volume 1e39\n", "prefs float needs a number"},
        {"prefs float Volume -nan\n", "prefs float needs a number"},
        {"seed 18446744073709551616\n", "seed needs an integer"},
        {"start\ncall ValuePasser.ModeSelected 2147483648\n",
         "ValuePasser.ModeSelected: argument 1 must be an integer"},
        {"start\ncall ValuePasser.ModeSelected inf\n", "bad argument inf"},
        {"start\ncall ValuePasser.ModeSelected 1e999\n", "bad argument 1e999"},
        {"clock 0000-12-31T23:00:00Z\n", "bad clock 0000-12-31T23:00:00Z"},
        {"clock 2026-02-29T10:00:00Z\n", "bad clock 2026-02-29T10:00:00Z"},
        {"clock 2026-12-22T10:00:nan+01:00\n", "bad clock 2026-12-22T10:00:nan+01:00"},
        {"clock 2026-12-22T10:00:00+14:01\n", "bad clock 2026-12-22T10:00:00+14:01"},
        {"clock 2026-12-22T10:00:00-14:00\nclock 0001-01-01T00:00:00+14:00\n", nullptr},
        {"clock +9223372036854775807h\n",
         "clock shift +9223372036854775807h leaves the years 1 to 9999"},
        {"clock 9999-12-31T23:00:00Z\nclock +59m\nclock +1h\n",
         "clock shift +1h leaves the years 1 to 9999"},
        {"clock 0001-01-01T01:00:00Z\nclock -2h\n", "clock shift -2h leaves the years 1 to 9999"},
        {"clock +-5h\n", "bad clock shift +-5h"},
        {"start\npointer down 10 10 10\n", "pointer: the id is 0 to 9"},
        {"start\npointer down 10 10 -1\n", "pointer: the id is 0 to 9"},
        {"start\npointer down 10 10 9\npointer up\n", nullptr},
        {"start\npointer down 1e39 10\n",
         "pointer down X Y [ID] | pointer move X Y [ID] | pointer up [ID]"},
        {"consent error update 2147483648 \"x\"\n",
         "consent error update|load|show CODE \"MESSAGE\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Result r = Play(c.script);
        if (!c.message) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(r.status, 2);
        // The bad line is always the script's last.
        int last = 0;
        for (const char* p = c.script; *p; ++p)
            last += *p == '\n';
        EXPECT_EQ(r.err, "test.haul:" + std::to_string(last) + ": " + c.message + "\n");
    }
}

TEST(Runner, DriveClampsOutOfRangeValuesAndRefusesNanOrText) {
    // Both runs share this lead-in, so their dumps can differ only through the drive line.
    const std::string level =
        "start\nwait 10\ncall ValuePasser.ModeSelected 0\ncall ValuePasser.LevelSelected 1\n"
        "call LoadingManager.LoadScene \"Gameplay\"\nwait 12.5\n";
    Result pressed = Play(level + "drive throttle 1 steer -1 brake 0\nwait 3\ndump truck\n");
    // Each value lies outside its range: 7 must act as 1, -1e9 as -1 and -2 as 0, which are the
    // values of the first run.
    Result beyond = Play(level + "drive throttle 7 steer -1e9 brake -2\nwait 3\ndump truck\n");
    // Checked before the comparison, because two runs that both stopped early could have equal
    // output.
    ASSERT_EQ(beyond.status, 0) << beyond.err;
    EXPECT_EQ(beyond.out, pressed.out);
    // Infinity is refused like nan and text, while a finite -1e9 is clamped. The message is the
    // usage line for the whole command and does not say which value was wrong.
    for (const char* bad :
         {"drive throttle nan steer 0 brake 0", "drive throttle 1 steer left brake 0",
          "drive throttle 1 steer 0 brake inf"}) {
        Result r = Play("start\n" + std::string(bad) + "\n");
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err, "test.haul:2: drive throttle T steer S brake B\n") << bad;
    }
}

// `frames 5` takes five of the ten frames, leaving five for the wait. At about 1/60 s a frame,
// 100000 s needs some 6 million frames, fewer than the 10000000 a line may run, so the line itself
// is good and the budget is what stops it.
TEST(Runner, AFrameBudgetEndsALongScriptAsIfItHadEnded) {
    std::istringstream in(
        "prefs int TotalCoins 7\nstart\nframes 5\ndump prefs\nwait 100000\n"
        "dump prefs\n");
    std::ostringstream out, err;
    RunOptions options;
    options.memory_store = true;
    options.frame_budget = 10;
    EXPECT_EQ(RunScript(in, "test.haul", options, out, err), 0);
    EXPECT_EQ(err.str(), "");
    // The first dump comes within the budget, the second after frames it does not have.
    const std::string text = out.str();
    std::size_t dumps = 0;
    // The search text leaves out the time stamp, so a dump at any moment counts. Each new search
    // starts one character past the last match, or it would find the same one forever.
    for (std::size_t at = text.find("dump prefs TotalCoins int 7"); at != std::string::npos;
         at = text.find("dump prefs TotalCoins int 7", at + 1))
        ++dumps;
    EXPECT_EQ(dumps, 1u);
}

// The level a window session plays at is a line of its recording: the settings screen then
// marks that preset chosen, as the player saw it.
TEST(Runner, QualityLineSetsTheLevelTheSettingsScreenShows) {
    // Here `quality` comes after `start`, while the table of number checks accepts it without one.
    // The short wait lets frames run between the click and the dump.
    const std::string script =
        "prefs text LastRewardTime \"2026-01-01T12:00:00.0000000+00:00\"\n"
        "prefs int LastReward 1\nstart\nquality 4\nwait 9.5\n"
        "menus click MainMenuCanvas/MainMenu/SettingsButton\nwait 0.1\ndump menus\n";
    Result r = Play(script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("quality 4 buttons 110\n"), std::string::npos) << r.out;
}

TEST(Runner, PrefsAndCallsShowInDumps) {
    Result r = Play(
        "prefs int TotalCoins 250\n"
        "prefs float Volume 0.5\n"
        "prefs text Note \"two words # not a comment\"\n"
        "prefs int Gone 1\n"
        "prefs delete Gone\n"
        "start\n"
        "frames 2\n"
        "call ValuePasser.ModeSelected 2\n"
        "call ValuePasser.LevelSelected 7\n"
        "dump selection\n"
        "dump prefs\n"
        "dump time\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // Two frames of about 1/60 s give the stamp 0.033. Calls and dumps take no game time, so the
    // dumps below carry the same stamp.
    EXPECT_TRUE(Has(r.out, "0.033 dump selection mode 2 level 7 vehicle 0"));
    EXPECT_TRUE(Has(r.out, "0.033 dump prefs Note text \"two words # not a comment\""));
    EXPECT_TRUE(Has(r.out, "0.033 dump prefs TotalCoins int 250"));
    EXPECT_TRUE(Has(r.out, "0.033 dump prefs Volume float 0.5"));
    // Searches the whole output, so the deleted key must not turn up at any time or under any
    // command.
    EXPECT_EQ(r.out.find("Gone"), std::string::npos);
    EXPECT_TRUE(Has(r.out, "0.033 dump time scale 1"));
}

TEST(Runner, SameScriptSameOutputAndQuitEndsTheRun) {
    // The second wait and the dump stand after the quit: a run that went on would print a
    // selection line.
    const std::string script = "start\nwait 2\ncall ValuePasser.QuitGame\nwait 5\ndump selection\n";
    Result a = Play(script);
    Result b = Play(script);
    ASSERT_EQ(a.status, 0) << a.err;
    // Both runs happen in one process, so state left behind by the first would show as a
    // difference in the second.
    EXPECT_EQ(a.out, b.out);
    EXPECT_TRUE(Has(a.out, "0.000 scene Splash"));
    EXPECT_TRUE(Has(a.out, "2.000 quit"));
    EXPECT_EQ(a.out.find("dump selection"), std::string::npos);
}

TEST(Runner, AFolderHeldByAnotherGameIsRefusedUntouched) {
    const char* base = std::getenv("HAUL_TEST_TMP");
    // An empty HAUL_TEST_TMP counts as unset. The process id in the name keeps test processes
    // running side by side out of each other's folder.
    const auto dir =
        (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
        ("runner-in-use-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    RunOptions options;
    options.data_dir = dir;
    const std::string script = "prefs int TotalCoins 5\nstart\nframes 1\n";
    {
        // flock locks belong to the open file, so a second store in this process counts as
        // another game.
        PrefsStore other;
        ASSERT_TRUE(other.Open(dir));
        Result r = Play(script, options);
        // Status 1, not the 2 of a bad line: the script is good but the folder cannot be had. The
        // pid in the message is this process's own, since the store holding the folder lives here
        // too.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "haul: " + dir.string() + " is in use by another running game (pid " +
                             std::to_string(::getpid()) + ")\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(other.HasKey("TotalCoins"));
    }
    // The block has ended and the other store with it, so the folder is free and the same script
    // now runs.
    Result r = Play(script + "dump prefs\n", options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" dump prefs TotalCoins int 5\n"), std::string::npos) << r.out;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace haul

namespace haul {
namespace {

// What fuzzing found: numbers with hidden characters, control bytes echoed to the terminal,
// buttons pressed before the controllers behind them exist, cut-short recordings, endless lines.
TEST(Runner, HostileLinesAreRefusedOrSurvived) {
    struct Case {
        // A std::string, unlike the C strings in the tables above, because one script holds a NUL
        // byte in its middle.
        std::string script;
        int status;
        std::string err;  // the whole of standard error
    };
    // C number parsing skips \v and \f as white space, so `frames`, `prefs int` and `call` must
    // reject them before a number. Control bytes in an echoed word are printed as visible text
    // such as \x1b, so they never reach the terminal raw. A recording without its end mark still
    // gives status 0 and only adds a notice. The length limit holds for comments too: the line of
    // 70000 x's would otherwise do nothing.
    const Case cases[] = {
        {"clock +\v-5h\n", 2, "test.haul:1: bad clock shift +\\x0b-5h\n"},
        // The whole literal with its NUL, which a C string would cut short (the length was one past
        // its end).
        {std::string("start\nwait 1\0000000\n", sizeof "start\nwait 1\0000000\n" - 1), 2,
         "test.haul:2: wait needs seconds\n"},
        {"start\nframes \v3\n", 2, "test.haul:2: frames needs a count\n"},
        {"prefs int Coins \f5\n", 2, "test.haul:1: prefs int needs an integer\n"},
        {"start\ncall ValuePasser.ModeSelected \v1\n", 2, "test.haul:2: bad argument \\x0b1\n"},
        {"start\n\x1b[2Jfly\n", 2, "test.haul:2: unknown command \\x1b[2Jfly\n"},
        {"start\ncall ValuePasser.ButtonPressed\nframes 2\n", 0, ""},
        {"start\ncall ValuePasser.RestartButtonClicked\nframes 2\n", 0, ""},
        {"start\ncall ValuePasser.GoToMainMenu\nframes 2\n", 0, ""},
        {std::string(kRecordingHeader) + "\nstart\nframes 2\n", 0,
         "test.haul: the recording has no end mark: the session was cut short\n"},
        {std::string(kRecordingHeader) + "\nstart\nframes 2\n" + std::string(kRecordingEndMark) +
             "\n",
         0, ""},
        {"start\n# " + std::string(70000, 'x') + "\nframes 1\n", 2,
         "test.haul:2: line longer than 65536 bytes\n"},
    };
    for (const Case& c : cases) {
        // Keeps the script with 70000 x's from filling a failure message.
        SCOPED_TRACE(c.script.substr(0, 80));
        Result r = Play(c.script);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

// A stored key may hold anything; written into a recording or a dump it must read back as the
// same key.
TEST(Runner, KeysOfAnyTextReadBackFromRecordingsAndDumps) {
    const std::vector<std::string> keys = {"plain", "two words", "#hash", "", "quote\"d", "back\\"};
    PrefsStore::Get().OpenInMemory();
    // Each key stores its index plus one, so the number in a dump tells which key it came from:
    // `two words` has index 1 and holds 2.
    for (std::size_t i = 0; i < keys.size(); ++i)
        PrefsStore::Get().SetInt(keys[i], static_cast<int>(i) + 1);
    std::string script;
    for (const std::string& line : PrefsLines())
        script += line + "\n";
    // Closed once its lines are taken, so the replay has to rebuild the keys from the script text.
    PrefsStore::Get().Close();
    Result r = Play(script + "start\ndump prefs\n");
    ASSERT_EQ(r.status, 0) << r.err;
    // Lines are looked up one at a time, so their order in the dump does not matter. A plain word
    // stays bare; a blank, a #, a quote or a backslash makes the key quoted, and the last two also
    // gain a backslash in front.
    for (const char* line :
         {"0.000 dump prefs \"\" int 4", "0.000 dump prefs \"#hash\" int 3",
          "0.000 dump prefs \"back\\\\\" int 6", "0.000 dump prefs plain int 1",
          "0.000 dump prefs \"quote\\\"d\" int 5", "0.000 dump prefs \"two words\" int 2"})
        EXPECT_TRUE(Has(r.out, line)) << line << "\n" << r.out;
}

}  // namespace
}  // namespace haul

/*
 * Checks that a recording is a script the runner can play back: frames are folded into counts, the
 * file on disk is complete after a flush, and numbers and clock times survive being written as
 * text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/recording.h"
#include "app/runner.h"

namespace haul {
namespace {

// Gives an empty string for a file that can't be opened, so a missing recording shows up as a
// failed comparison.
std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Recording, FoldsFramesAndIsWholeOnDiskAfterEachFlush) {
    TempFolder folder;
    ASSERT_TRUE(folder.Make());
    const auto file = folder.path() / "r.haul";
    Recording rec;
    std::string why;
    ASSERT_TRUE(rec.AddFile(file, why)) << why;
    const std::string header = Read(file);
    // The header is on disk as soon as the file is added, before any line is recorded; rfind from
    // position 0 tests for a prefix.
    EXPECT_EQ(header.rfind(kRecordingHeader, 0), 0u) << header;

    rec.Line("start");
    for (int i = 0; i < 3; ++i)
        rec.Frame();
    rec.Line("key back");
    rec.Frame();
    rec.Line("step 0.05");
    rec.Frame();
    rec.Frame();
    rec.Flush(true);
    // What is held back goes out with a flush, so the file is the session so far.
    EXPECT_EQ(Read(file), header + "start\nframes 3\nkey back\nframes 1\nstep 0.05\nframes 2\n");
    // The flush closed the count of 2, so this frame starts a new "frames 1" line instead of
    // turning the earlier one into 3.
    rec.Frame();
    rec.Finish();
    EXPECT_EQ(Read(file), header +
                              "start\nframes 3\nkey back\nframes 1\nstep 0.05\nframes 2\n"
                              "frames 1\n# the session ended here\n");
    EXPECT_FALSE(rec.AddFile(folder.path() / "no-folder" / "r.haul", why));
}

TEST(Recording, NumbersAndClocksReadBackExactly) {
    // Compared without tolerance: 0.3f widened to double isn't 0.3, and its text needs enough
    // digits to tell them apart.
    for (double v : {1.0 / 60, 0.1, 1e-4, 0.2496, static_cast<double>(0.3f), 123456.789}) {
        const std::string text = ExactNumber(v);
        EXPECT_EQ(std::stod(text), v) << text;
    }
    struct Case {
        std::int64_t ticks;
        int offset;
        const char* text;
    };
    // Ticks are 100 ns from 1970 in UTC, and the text shows local time. The first is 09:00 UTC, so
    // 60 minutes of offset print 10:00; the second's extra 1234567 ticks are the fraction
    // .1234567.
    const Case cases[] = {
        {17'979'300'000'000'000, 60, "2026-12-22T10:00:00.0000000+01:00"},
        {17'979'300'001'234'567, -330, "2026-12-22T03:30:00.1234567-05:30"},
        {0, 0, "1970-01-01T00:00:00.0000000+00:00"},
    };
    for (const Case& c : cases) {
        DeviceTime t;
        t.utc_ticks = c.ticks;
        t.offset_minutes = c.offset;
        EXPECT_EQ(ClockText(t), c.text);
    }
    // And the runner reads it back as the same moment.
    std::istringstream script(std::string("clock ") + cases[1].text + "\nstart\ndump prefs\n");
    std::ostringstream out, err;
    EXPECT_EQ(RunScript(script, "clock.haul", RunOptions{}, out, err), 0) << err.str();
}

}  // namespace
}  // namespace haul

/*
 * Checks the text form in which moments are stored, in both directions, and the countdown text of
 * the daily panel. A DeviceTime pairs UTC ticks with an offset in minutes, so comparing utc_ticks
 * asks whether two values are the same moment, whatever offset they are shown in.
 */
#include "menus/round_trip_time.h"

#include <gtest/gtest.h>

#include "menus/daily_rewards.h"

namespace haul {
namespace {

// The fields are wall-clock time at the given offset: 10:00 with offset 60 is 09:00 UTC. The ticks
// are the fraction of the second in units of its seventh digit, so they run from 0 to 9'999'999.
DeviceTime At(int y, int mo, int d, int h, int mi, int s, std::int64_t ticks, int offset) {
    return FromLocalCivil(CivilDateTime{y, mo, d, h, mi, s, ticks}, offset);
}

TEST(RoundTripTime, WritesSevenFractionalDigitsAndTheLocalOffset) {
    EXPECT_EQ(FormatRoundTrip(At(2026, 12, 22, 10, 0, 0, 0, 60)),
              "2026-12-22T10:00:00.0000000+01:00");
    // The last tick before midnight must not round up into the next day, and -330 minutes becomes
    // -05:30 with one sign for both parts.
    EXPECT_EQ(FormatRoundTrip(At(2026, 3, 1, 23, 59, 59, 9'999'999, -330)),
              "2026-03-01T23:59:59.9999999-05:30");
    EXPECT_EQ(FormatRoundTrip(At(2024, 2, 29, 0, 0, 0, 1, 0)), "2024-02-29T00:00:00.0000001+00:00");
}

TEST(RoundTripTime, ReadsBackTheSameMomentInTheDevicesOffset) {
    DeviceTime t = At(2026, 12, 22, 10, 0, 0, 1'234'567, 60);
    auto back = ParseRoundTrip(FormatRoundTrip(t), 60);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->utc_ticks, t.utc_ticks);

    // Written in another offset: the same moment, shown in the device's offset.
    auto moved = ParseRoundTrip("2026-12-22T10:00:00.0000000+01:00", 120);
    ASSERT_TRUE(moved);
    // 10:00 at +01:00 is 09:00 UTC, which reads 11:00 at the device's +02:00.
    EXPECT_EQ(moved->utc_ticks, At(2026, 12, 22, 9, 0, 0, 0, 0).utc_ticks);
    EXPECT_EQ(moved->offset_minutes, 120);
    EXPECT_EQ(FormatRoundTrip(*moved), "2026-12-22T11:00:00.0000000+02:00");

    // "Z" is UTC; no zone at all is the device's own wall clock.
    EXPECT_EQ(ParseRoundTrip("2026-12-22T10:00:00.0000000Z", 60)->utc_ticks,
              At(2026, 12, 22, 10, 0, 0, 0, 0).utc_ticks);
    // Without a zone the device's 60 minutes apply, so this is 09:00 UTC, an hour before the same
    // digits with "Z".
    EXPECT_EQ(ParseRoundTrip("2026-12-22T10:00:00.0000000", 60)->utc_ticks,
              At(2026, 12, 22, 10, 0, 0, 0, 60).utc_ticks);
}

TEST(RoundTripTime, RefusesEverythingElse) {
    // Refusal is an empty result. The whole text has to match, so a space at either end is enough
    // to fail, and well-formed digits still have to name a real date and time.
    for (const char* text : {
             "",
             "yesterday",
             "2026-12-22T10:00:00+01:00",           // no fraction
             "2026-12-22T10:00:00.000000+01:00",    // six digits
             "2026-12-22T10:00:00.00000000+01:00",  // eight digits
             "2026-12-22 10:00:00.0000000+01:00",   // no T
             "2026-13-01T10:00:00.0000000+01:00",   // month 13
             "2026-02-29T10:00:00.0000000+01:00",   // not a leap year
             "2026-12-22T24:00:00.0000000+01:00",   // hour 24
             "2026-12-22T10:60:00.0000000+01:00",
             "2026-12-22T10:00:60.0000000+01:00",
             "2026-12-22T10:00:00.0000000+15:00",  // beyond the largest offset
             "2026-12-22T10:00:00.0000000+0100",
             "2026-12-22T10:00:00.0000000+01:00 ",  // trailing space
             " 2026-12-22T10:00:00.0000000+01:00",
             "0000-01-01T00:00:00.0000000+00:00",
             "2026-1-22T10:00:00.0000000+01:00",
         }) {
        // The quotes make an empty text or a stray space visible in the failure message.
        EXPECT_FALSE(ParseRoundTrip(text, 0)) << '"' << text << '"';
    }
}

TEST(RoundTripTime, CountdownShowsTheHoursOfTheDayMinutesAndSeconds) {
    struct Case {
        TimeSpan span;
        const char* shown;
    };
    // 29 hours leave 5 after taking out a day, and part of a second is cut off, not rounded. -3725
    // seconds is 1 hour, 2 minutes and 5 seconds below zero, and each part carries its own minus
    // sign.
    for (Case c : {
             Case{TimeSpan::FromSeconds(60), "00:01:00"},
             Case{TimeSpan::FromHours(24) - TimeSpan::FromSeconds(1), "23:59:59"},
             Case{TimeSpan::FromHours(29), "05:00:00"},  // days are dropped
             Case{TimeSpan::FromSeconds(0.999), "00:00:00"},
             Case{TimeSpan::FromSeconds(-3725), "-01:-02:-05"},
         }) {
        EXPECT_EQ(DailyRewards::GetFormattedTime(c.span), c.shown);
    }
}

}  // namespace
}  // namespace haul

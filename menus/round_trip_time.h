// Moments and lengths of time as the daily rewards keep them, and the round-trip text form of a
// moment: "2026-12-22T10:00:00.0000000+01:00", seven fractional digits and the local offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/device.h"

namespace haul {

// A signed length of time in 100 ns ticks.
struct TimeSpan {
    static constexpr std::int64_t kTicksPerSecond = DeviceTime::kTicksPerSecond;
    static constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
    static constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
    static constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;

    std::int64_t ticks = 0;

    // Lengths beyond what the ticks can hold stop at the largest one of that sign, and so do
    // sums and differences below: a stored offset of any size gives a length that is merely
    // far outside the calendar, which the callers then refuse.
    static TimeSpan FromHours(std::int64_t hours) { return {SaturatingMul(hours, kTicksPerHour)}; }
    static TimeSpan FromDays(std::int64_t days) { return {SaturatingMul(days, kTicksPerDay)}; }
    static TimeSpan FromSeconds(double seconds);

    static std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
        std::int64_t r = 0;
        if (!__builtin_add_overflow(a, b, &r)) return r;
        return b > 0 ? INT64_MAX : INT64_MIN;
    }
    static std::int64_t SaturatingSub(std::int64_t a, std::int64_t b) {
        std::int64_t r = 0;
        if (!__builtin_sub_overflow(a, b, &r)) return r;
        return b < 0 ? INT64_MAX : INT64_MIN;
    }
    static std::int64_t SaturatingMul(std::int64_t a, std::int64_t b) {
        std::int64_t r = 0;
        if (!__builtin_mul_overflow(a, b, &r)) return r;
        return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    }

    double TotalHours() const;
    double TotalSeconds() const;
    // Whole hours, truncated toward zero.
    std::int64_t WholeHours() const { return ticks / kTicksPerHour; }
    // Components, each truncated toward zero and signed like the span: hours drop whole days.
    int Hours() const { return static_cast<int>((ticks / kTicksPerHour) % 24); }
    int Minutes() const { return static_cast<int>((ticks / kTicksPerMinute) % 60); }
    int Seconds() const { return static_cast<int>((ticks / kTicksPerSecond) % 60); }

    friend TimeSpan operator+(TimeSpan a, TimeSpan b) { return {SaturatingAdd(a.ticks, b.ticks)}; }
    friend TimeSpan operator-(TimeSpan a, TimeSpan b) { return {SaturatingSub(a.ticks, b.ticks)}; }
    friend bool operator==(TimeSpan, TimeSpan) = default;
};

inline DeviceTime operator+(DeviceTime t, TimeSpan s) {
    t.utc_ticks = TimeSpan::SaturatingAdd(t.utc_ticks, s.ticks);
    return t;
}
inline DeviceTime operator-(DeviceTime t, TimeSpan s) {
    t.utc_ticks = TimeSpan::SaturatingSub(t.utc_ticks, s.ticks);
    return t;
}
// Real time between two moments, whatever offsets they were written with.
inline TimeSpan operator-(const DeviceTime& a, const DeviceTime& b) {
    return {TimeSpan::SaturatingSub(a.utc_ticks, b.utc_ticks)};
}

// True when the moment's local date, at its own offset, lies in the years 1 to 9999: the
// moments the round-trip text can hold and the calendar arithmetic is made for.
bool InCalendar(const DeviceTime& t);

// The earliest date the clock can hold (year 1, January 1, midnight), at the given offset.
DeviceTime MinimumDate(int offset_minutes);

// "yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm" in the moment's own offset.
std::string FormatRoundTrip(const DeviceTime& t);

// Reads a round-trip text exactly: fixed-width fields, seven fractional digits, then "+hh:mm",
// "-hh:mm", "Z" or nothing (a wall-clock time at `local_offset_minutes`). The result carries
// `local_offset_minutes`, as the device would show the moment. Anything else is not a moment.
std::optional<DeviceTime> ParseRoundTrip(std::string_view text, int local_offset_minutes);

}  // namespace haul

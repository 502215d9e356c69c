/*
 * Converts moments to and from the fixed-width round-trip text in which claim times are stored,
 * and holds the time span arithmetic around it. Parsing checks the shape first, then the calendar
 * ranges, then the zone, and yields nothing at the first failure. A DeviceTime pairs UTC ticks
 * with an offset in minutes; the ticks fix the moment, and the offset only decides how it reads
 * locally.
 */
#include "menus/round_trip_time.h"

#include <cmath>
#include <cstdio>

namespace haul {
namespace {

// Exactly `count` decimal digits at `at`, read into `out` (int or std::int64_t).
template <class Int>
bool Digits(std::string_view s, std::size_t at, std::size_t count, Int& out) {
    // Rejects text that is too short before any character is read. The output is written only when
    // every digit is valid.
    if (at + count > s.size()) return false;
    Int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

bool Is(std::string_view s, std::size_t at, char c) {
    return at < s.size() && s[at] == c;
}

// The month must already be 1 to 12, since it indexes the table. Century years are leap only when
// divisible by 400: 2000 was, 1900 was not.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

TimeSpan TimeSpan::FromSeconds(double seconds) {
    // Rounds to the nearest tick instead of cutting off, so that adding up many short frame times
    // does not always drift low.
    return {
        static_cast<std::int64_t>(std::llround(seconds * static_cast<double>(kTicksPerSecond)))};
}

double TimeSpan::TotalHours() const {
    return static_cast<double>(ticks) / static_cast<double>(kTicksPerHour);
}

double TimeSpan::TotalSeconds() const {
    return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}

bool InCalendar(const DeviceTime& t) {
    static const std::int64_t kFirst =
        FromLocalCivil(CivilDateTime{1, 1, 1, 0, 0, 0, 0}, 0).utc_ticks;
    static const std::int64_t kLast =
        FromLocalCivil(CivilDateTime{9999, 12, 31, 23, 59, 59, DeviceTime::kTicksPerSecond - 1}, 0)
            .utc_ticks;
    // Local time is what must fall in years 1 to 9999. The saturating sum keeps extreme tick
    // values from wrapping round into the valid range.
    std::int64_t local = TimeSpan::SaturatingAdd(
        t.utc_ticks, static_cast<std::int64_t>(t.offset_minutes) * TimeSpan::kTicksPerMinute);
    return local >= kFirst && local <= kLast;
}

DeviceTime MinimumDate(int offset_minutes) {
    return FromLocalCivil(CivilDateTime{1, 1, 1, 0, 0, 0, 0}, offset_minutes);
}

std::string FormatRoundTrip(const DeviceTime& t) {
    CivilDateTime c = ToLocalCivil(t);
    int offset = t.offset_minutes;
    char sign = offset < 0 ? '-' : '+';
    // The sign is taken off before dividing, so -90 minutes prints as -01:30 and not with a minus
    // in both parts.
    if (offset < 0) offset = -offset;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07lld%c%02d:%02d", c.year,
                  c.month, c.day, c.hour, c.minute, c.second, static_cast<long long>(c.ticks), sign,
                  offset / 60, offset % 60);
    return buf;
}

std::optional<DeviceTime> ParseRoundTrip(std::string_view s, int local_offset_minutes) {
    CivilDateTime c;
    if (!Digits(s, 0, 4, c.year) || !Is(s, 4, '-') || !Digits(s, 5, 2, c.month) || !Is(s, 7, '-') ||
        !Digits(s, 8, 2, c.day) || !Is(s, 10, 'T') || !Digits(s, 11, 2, c.hour) ||
        !Is(s, 13, ':') || !Digits(s, 14, 2, c.minute) || !Is(s, 16, ':') ||
        !Digits(s, 17, 2, c.second) || !Is(s, 19, '.') || !Digits(s, 20, 7, c.ticks))
        return std::nullopt;
    // The month is tested before DaysInMonth is called, because the conditions stop at the first
    // that holds.
    if (c.year < 1 || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > DaysInMonth(c.year, c.month) || c.hour > 23 || c.minute > 59 || c.second > 59)
        return std::nullopt;

    // The checks above guarantee at least 27 characters, so this cannot throw. An empty rest means
    // no zone was written, and the text is read as local time.
    std::string_view zone = s.substr(27);
    int offset = local_offset_minutes;
    if (zone == "Z") {
        offset = 0;
    } else if (!zone.empty()) {
        int oh = 0, om = 0;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !Digits(zone, 1, 2, oh) ||
            !Is(zone, 3, ':') || !Digits(zone, 4, 2, om))
            return std::nullopt;
        // The limit is 14 hours inclusive: +14:00 passes and +14:01 does not.
        if (om > 59 || oh * 60 + om > 14 * 60) return std::nullopt;
        offset = (zone[0] == '-' ? -1 : 1) * (oh * 60 + om);
    }
    DeviceTime t = FromLocalCivil(c, offset);
    // Changes only how the moment is shown. Noon at +02:00, read with a local offset of 60, stays
    // 10:00 UTC and reads as 11:00.
    t.offset_minutes = local_offset_minutes;
    return t;
}

}  // namespace haul

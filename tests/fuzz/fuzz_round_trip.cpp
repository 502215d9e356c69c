// Any text as a stored claim moment. What the parser accepts must print back to a text that
// reads as the same moment, and printing never leaves the fixed-width form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "menus/round_trip_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes pick the device's offset, within what a device can have.
    const int offset = (data[0] | (data[1] << 8)) % (2 * 14 * 60 + 1) - 14 * 60;
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    auto t = haul::ParseRoundTrip(text, offset);
    if (!t) return 0;
    if (t->offset_minutes != offset) std::abort();
    // Moments just outside the years 1 to 9999 are readable (year 1 at +14:00 is still
    // 31 December of year 0 in UTC) but only those inside print in the fixed-width form.
    if (!haul::InCalendar(*t)) return 0;
    const std::string printed = haul::FormatRoundTrip(*t);
    if (printed.size() != 33) std::abort();
    auto again = haul::ParseRoundTrip(printed, offset);
    if (!again || again->utc_ticks != t->utc_ticks || again->offset_minutes != offset) std::abort();
    return 0;
}

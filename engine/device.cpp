/*
 * Keeps the device's settings and the random state in the current World. The clock is a base
 * moment plus the unscaled time since it was set, while the calendar conversions are pure
 * functions of their arguments. URL and quit requests go to handlers installed by the host.
 */
#include "engine/device.h"

#include <chrono>

#include "engine/engine.h"
#include "engine/world.h"

namespace haul {
namespace {

struct DeviceState {
    DeviceTime base{1767268800LL * DeviceTime::kTicksPerSecond, 0};  // 2026-01-01T12:00Z unless set
    double set_at = 0.0;
    bool internet = true;
    bool quit = false;
    DevicePlatform platform = DevicePlatform::Android;
    std::string app_id = "com.example.haul";
    std::function<void(const std::string&)> on_url;
    std::function<void()> on_quit;
};

DeviceState& D() {
    return World::Current().Part<DeviceState>();
}

// Rounds towards negative infinity, where plain division rounds towards zero. One second before
// 1970, -1 / 86400 gives 0 and is lowered to -1, so the day is 31 December 1969 and the second of
// day 86399, not negative.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

CivilDateTime ToLocalCivil(const DeviceTime& t) {
    using namespace std::chrono;
    std::int64_t local = t.utc_ticks + static_cast<std::int64_t>(t.offset_minutes) * 60 *
                                           DeviceTime::kTicksPerSecond;
    std::int64_t secs = FloorDiv(local, DeviceTime::kTicksPerSecond);
    std::int64_t frac = local - secs * DeviceTime::kTicksPerSecond;
    std::int64_t days = FloorDiv(secs, 86400);
    std::int64_t sod = secs - days * 86400;
    year_month_day ymd{sys_days{std::chrono::days{days}}};
    CivilDateTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    c.hour = static_cast<int>(sod / 3600);
    c.minute = static_cast<int>((sod % 3600) / 60);
    c.second = static_cast<int>(sod % 60);
    c.ticks = frac;
    return c;
}

DeviceTime FromLocalCivil(const CivilDateTime& c, int offset_minutes) {
    using namespace std::chrono;
    // The month must be 1 to 12, but a day past the month's end runs on into the next: 31 April
    // becomes 1 May.
    year_month_day ymd{year{c.year}, month{static_cast<unsigned>(c.month)},
                       day{static_cast<unsigned>(c.day)}};
    std::int64_t days = sys_days{ymd}.time_since_epoch().count();
    // The offset is taken off to reach UTC: 12:00 at +120 minutes is stored as 10:00.
    std::int64_t secs = days * 86400 + c.hour * 3600 + c.minute * 60 + c.second -
                        static_cast<std::int64_t>(offset_minutes) * 60;
    return DeviceTime{secs * DeviceTime::kTicksPerSecond + c.ticks, offset_minutes};
}

DeviceTime Device::Now() {
    auto& d = D();
    double elapsed = Time::realtimeSinceStartup() - d.set_at;
    DeviceTime t = d.base;
    // Adding 0.5 before the truncating cast rounds to the nearest tick.
    t.utc_ticks +=
        static_cast<std::int64_t>(elapsed * static_cast<double>(DeviceTime::kTicksPerSecond) + 0.5);
    return t;
}

void Device::SetClock(DeviceTime now) {
    D().base = now;
    D().set_at = Time::realtimeSinceStartup();
}

// Moves only the base; set_at stays, so time already elapsed still counts.
void Device::ShiftClock(std::int64_t seconds) {
    D().base.utc_ticks += seconds * DeviceTime::kTicksPerSecond;
}

bool Device::InternetReachable() {
    return D().internet;
}
void Device::SetInternetReachable(bool on) {
    D().internet = on;
}

void Device::OpenURL(const std::string& url) {
    if (D().on_url) D().on_url(url);
}

void Device::Quit() {
    // Set before the handler runs, so QuitRequested is already true inside it.
    D().quit = true;
    if (D().on_quit) D().on_quit();
}

bool Device::QuitRequested() {
    return D().quit;
}
DevicePlatform Device::Platform() {
    return D().platform;
}
void Device::SetPlatform(DevicePlatform p) {
    D().platform = p;
}
const std::string& Device::ApplicationIdentifier() {
    return D().app_id;
}
void Device::SetApplicationIdentifier(std::string id) {
    D().app_id = std::move(id);
}
void Device::SetUrlHandler(std::function<void(const std::string&)> fn) {
    D().on_url = std::move(fn);
}
void Device::SetQuitHandler(std::function<void()> fn) {
    D().on_quit = std::move(fn);
}
namespace {
// splitmix64: small, fast and the same on every machine, so seeded runs repeat exactly.
struct RandomState {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
};
// Both Range overloads draw from this one state, so the order of calls decides which values each
// gets.
std::uint64_t Next() {
    std::uint64_t z = (World::Current().Part<RandomState>().state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
}  // namespace

int Random::Range(int min, int max) {
    // Returns without drawing, so an empty range does not advance the sequence.
    if (max <= min) return min;
    // Widened first because max - min can overflow an int. Range(-2, 3) has span 5, so the
    // remainder 0 to 4 gives -2 to 2.
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    return static_cast<int>(min + static_cast<std::int64_t>(Next() % span));
}

float Random::Range(float min, float max) {
    // The top 53 bits fit a double exactly, so u is below 1; narrowing it to float can still round
    // up to 1, which makes max reachable.
    double u = static_cast<double>(Next() >> 11) / static_cast<double>(1ULL << 53);
    return min + static_cast<float>(u) * (max - min);
}

void Random::Seed(std::uint64_t seed) {
    World::Current().Part<RandomState>().state = seed;
}

}  // namespace haul

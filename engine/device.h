// Device services: the local clock with its UTC offset, internet reachability, opening an
// address, quitting, the platform and the application identifier. Tests and scripted runs
// set them; the window sets the clock from the machine's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace haul {

// A moment on the device: UTC in 100-nanosecond ticks since 1970-01-01, and the local
// offset from UTC in minutes.
struct DeviceTime {
    std::int64_t utc_ticks = 0;
    int offset_minutes = 0;
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;
};

struct CivilDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::int64_t ticks = 0;  // 100 ns fraction of the second, 0..9'999'999
};

// Local wall-clock fields of a moment.
CivilDateTime ToLocalCivil(const DeviceTime& t);
// The moment whose local fields (at the given offset) are `c`.
DeviceTime FromLocalCivil(const CivilDateTime& c, int offset_minutes);

enum class DevicePlatform { Android, IPhone };

class Device {
  public:
    // The current local moment: the set clock advanced by unscaled time since it was set.
    static DeviceTime Now();
    static void SetClock(DeviceTime now);
    static void ShiftClock(std::int64_t seconds);

    static bool InternetReachable();
    static void SetInternetReachable(bool on);

    static void OpenURL(const std::string& url);
    static void Quit();
    static bool QuitRequested();

    static DevicePlatform Platform();
    static void SetPlatform(DevicePlatform p);
    static const std::string& ApplicationIdentifier();
    static void SetApplicationIdentifier(std::string id);

    // Observers, set by the program that hosts the game (the runner prints them).
    static void SetUrlHandler(std::function<void(const std::string&)> fn);
    static void SetQuitHandler(std::function<void()> fn);
};

// Integer and float draws from the game's one seedable source.
class Random {
  public:
    // An integer in [min, max); an empty range yields min.
    static int Range(int min, int max);
    // A float in [min, max].
    static float Range(float min, float max);
    static void Seed(std::uint64_t seed);
};

}  // namespace haul

// A release's hold on the placement policy. With limits set, the full-screen ads the game puts
// in front of the player unasked (interstitials, the app-open ad on return) are skipped when
// showing one now would break a limit; rewarded views, which the player asks for, always show.
// Without limits nothing here runs and the game's own rules hold as they are.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace haul {

struct AdLimits {
    std::optional<double> min_gap;        // seconds since the previous full-screen ad's start
    std::optional<double> none_in_first;  // seconds after start-up
    std::optional<int> max_per_10_minutes;
    bool none_while_driving = false;  // a level under way, paused or not
    bool none_before_result = false;  // a win, loss or time-up panel up
    bool announced_only = false;      // interstitials only right after the countdown panel
    // The names the rules file gave the two time limits, for the skip's log line.
    std::string min_gap_rule = "min-gap";
    std::string none_in_first_rule = "none-in-first";
};

// What the player is doing now: "menu", "loading", "level", "pause" or "end panel".
std::string AdActivity();

// How long before a full-screen ad the countdown panel must have been up to announce it: the
// panel counts down for about 1.7 s and at build position 1 the ad is asked for 1 s later.
inline constexpr double kAnnounceWindow = 3.0;

class AdGuard {
  public:
    // For every run of the process from now on; none turns the guard off.
    static void SetLimits(std::optional<AdLimits> limits);
    static const std::optional<AdLimits>& Limits();
    static bool On() { return Limits().has_value(); }

    // Notes a full-screen ad newly on screen and whether the countdown panel is up (`countdown`).
    void Observe(bool countdown);
    // The rule that showing an unasked full-screen ad of `format` now would break, or empty.
    std::string Breaks(std::string_view format);

  private:
    std::deque<double> starts_;  // full-screen ads of the last 10 minutes, and the newest
    std::optional<double> countdown_;
    std::string on_screen_;
};

}  // namespace haul

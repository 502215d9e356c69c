/*
 * Decides whether an unasked full-screen ad may go up now, by weighing the program-wide limits
 * against what has been on screen. Observe has to run often, because it learns of an ad's start
 * only by seeing the networks' on-screen ad change. Breaks then reads those start times, the last
 * countdown sighting and AdActivity, and returns the first broken rule it meets.
 */
#include "ads/ad_guard.h"

#include <cstdio>

#include "ad_services/primary_network.h"
#include "ad_services/secondary_network.h"
#include "engine/engine.h"

namespace haul {
namespace {

std::optional<AdLimits>& ProgramAdLimits() {
    static std::optional<AdLimits> limits;
    return limits;
}

// Times are sums of frame steps; a limit is met when it is met to the microsecond.
constexpr double kTimeSlack = 1e-6;

std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

std::string AdActivity() {
    bool loading = false, pause = false, end = false;
    Engine::ForEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        const std::string& n = o.name();
        if (n == "LoadingScreen") loading = true;
        if (n == "GamePauseScreen" || n == "PausePanel") pause = true;
        if (n == "GameFailScreen" || n == "TimeUpScreen" || n == "WinPanel" || n == "LosePanel")
            end = true;
    });
    // The order decides when several are up: with WinPanel and PausePanel both active the answer
    // is "end panel".
    if (loading) return "loading";
    if (end) return "end panel";
    if (pause) return "pause";
    if (SceneManager::GetActiveScene().name() == "Gameplay") return "level";
    return "menu";
}

void AdGuard::SetLimits(std::optional<AdLimits> limits) {
    ProgramAdLimits() = std::move(limits);
}

const std::optional<AdLimits>& AdGuard::Limits() {
    return ProgramAdLimits();
}

void AdGuard::Observe(bool countdown) {
    const double now = Time::realtimeSinceStartup();
    if (countdown) countdown_ = now;
    std::string key;
    if (auto f = sim::PrimaryAdNetwork::Shared().OnScreen()) {
        key = "primary " + std::string(sim::FormatName(*f));
    } else if (auto u = sim::SecondaryAdNetwork::Shared().OnScreen()) {
        key = "secondary " + *u;
    }
    // An ad seen over many frames counts once; a look with nothing on screen empties on_screen_,
    // so the next ad of the same format counts again.
    if (!key.empty() && key != on_screen_) starts_.push_back(now);
    on_screen_ = key;
    // The newest start stays however old it is, since min_gap may be longer than 600 s.
    while (starts_.size() > 1 && now - starts_.front() >= 600.0)
        starts_.pop_front();
}

std::string AdGuard::Breaks(std::string_view format) {
    if (!On()) return {};
    const AdLimits& l = *Limits();
    const double now = Time::realtimeSinceStartup();
    const std::string activity = AdActivity();
    if (l.none_while_driving && (activity == "level" || activity == "pause"))
        return "none-while-driving";
    if (l.none_before_result && activity == "end panel") return "none-before-result";
    if (l.none_in_first && now < *l.none_in_first - kTimeSlack)
        return l.none_in_first_rule + " " + Number(*l.none_in_first);
    // With min_gap 60 and a start at 100, a time of 159.9999995 already passes, being within the
    // slack.
    if (l.min_gap && !starts_.empty() && now - starts_.back() < *l.min_gap - kTimeSlack)
        return l.min_gap_rule + " " + Number(*l.min_gap);
    if (l.max_per_10_minutes) {
        int recent = 0;
        for (double t : starts_)
            recent += now - t < 600.0;
        // The ad about to show counts too: with a limit of 3, two recent starts pass (3 > 3 is
        // false) and three break it.
        if (recent + 1 > *l.max_per_10_minutes)
            return "max-per-10-minutes " + std::to_string(*l.max_per_10_minutes);
    }
    if (l.announced_only && format == "interstitial" &&
        !(countdown_ && now - *countdown_ <= kAnnounceWindow))
        return "no-unannounced";
    return {};
}

}  // namespace haul

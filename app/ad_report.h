// `haul report ads`: what a session showed of ads, measured while it replays headless. Each
// frame the report looks at what the simulated networks have on screen (full-screen ads,
// banners), what the player is doing (menu, loading, level, pause, end panel), whether the
// countdown panel is up, and which coins the rewarded offers paid.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/runner.h"

namespace haul {

struct AdImpression {
    double time = 0.0;
    std::string
        format;  // interstitial, rewarded, rewardedinterstitial, appopen, banner, largebanner
    std::string network;        // primary, secondary
    std::string placement;      // the primary's ad unit, the secondary's placement
    std::optional<double> gap;  // seconds since the previous full-screen ad (full-screen ads only)
    bool announced = false;     // the countdown panel was up just before it
    std::string activity;       // menu, loading, level, pause, end panel
    bool full_screen() const { return format != "banner" && format != "largebanner"; }
};

struct RewardedView {
    double time = 0.0;
    std::string format;
    std::string network;
    int promised = 0;      // the coins the offer stored when the ad went up
    int paid = 0;          // the coins paid while it was the latest rewarded view
    int payments = 0;      // how many payments that took
    bool watched = false;  // the network reported the reward earned (watched to the end)
    // "ok" (watched, paid once what it promised), "skipped" (not watched, nothing paid),
    // "unpaid" (watched, nothing paid), "double-paid" (more than one payment),
    // "paid-unwatched" (paid without the network reporting a reward), "wrong-amount".
    std::string flag() const;
};

struct AdSummary {
    double session = 0.0;  // seconds
    int full_screen = 0;
    double per_10_minutes = 0.0;
    std::optional<double> shortest_gap;
    std::optional<double> median_gap;
    std::optional<double> first_full_screen;  // when the first full-screen ad showed
    int before_driving = 0;  // full-screen ads before the player's first second of driving
    int unannounced_interstitials = 0;
    double top_banner_share = 0.0;    // 0..1 of the session
    double large_banner_share = 0.0;  // 0..1 of the session
    int unpaid = 0;
    int double_paid = 0;
};

// When the session was where: a band of the timeline.
struct ActivitySpan {
    double from = 0.0;
    double to = 0.0;
    std::string activity;
};

// A banner's time on screen.
struct BannerSpan {
    double from = 0.0;
    double to = 0.0;
    std::string format;  // banner, largebanner
    std::string network;
};

struct AdReport {
    std::string name;
    std::vector<AdImpression> impressions;
    std::vector<BannerSpan> banners;
    std::vector<RewardedView> rewarded;
    std::vector<ActivitySpan> activities;
    AdSummary summary;
    int status = 0;  // the run's exit status
};

// Plays the script headless (as `haul run` would, its lines going nowhere) and measures it.
AdReport MeasureAds(std::istream& script, const std::string& name, const RunOptions& options,
                    std::ostream& err);

// The limits a session is held against, read from a rules file: one `NAME VALUE` a line,
// `#` comments.
struct AdRule {
    std::string name;  // min-gap, max-per-10-minutes, none-in-first, no-unannounced,
                       // max-banner-share, rewarded-paid-once
    double limit = 0.0;
    int line = 0;
};
struct RuleResult {
    AdRule rule;
    std::string measured;  // the value as printed
    bool ok = true;
    // The impressions that broke it (indexes into AdReport::impressions), for the picture.
    std::vector<std::size_t> culprits;
};
bool ReadAdRules(std::istream& in, const std::string& name, std::vector<AdRule>& rules,
                 std::string& error);
std::vector<RuleResult> CheckAdRules(const AdReport& report, const std::vector<AdRule>& rules);

void PrintAdReport(const AdReport& report, const std::vector<RuleResult>* rules, std::ostream& out);
void PrintAdReportJson(const AdReport& report, const std::vector<RuleResult>* rules,
                       std::ostream& out);

// Draws the timeline picture as a PNG; false with the reason. The painter lives with the window
// program, so the headless program hands `--png` over to it.
using TimelineDrawer =
    std::function<bool(const AdReport& report, const std::vector<RuleResult>* rules,
                       const std::filesystem::path& path, std::string& error)>;

// `haul report ads FILE [--json] [--rules RULES] [--png OUT.png]`; returns the exit status.
// `--png` needs `draw`.
int ReportCommand(const std::vector<std::string>& args, const RunOptions& options,
                  std::ostream& out, std::ostream& err, const TimelineDrawer& draw = {});
// Whether these report arguments ask for a picture.
bool ReportWantsPicture(const std::vector<std::string>& args);

}  // namespace haul

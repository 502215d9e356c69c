// `haul report ads`: what a session showed of ads, measured while it replays headless. Each
// frame the report looks at what the simulated networks have on screen (full-screen ads,
// banners), what the player is doing (menu, loading, level, pause, end panel), whether the
// countdown panel is up, which coins the rewarded offers paid, and what the game asked the
// networks to load and what came back. Many sessions fold into one total as they are measured,
// so a thousand recordings take no more memory than their names.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ads/ad_guard.h"
#include "app/runner.h"

namespace haul {

struct RewardedView {
    double time = 0.0;
    std::string format;
    std::string network;
    int pending = 0;       // the amount the rewards script held for its payment when it went up
    int promised = 0;      // what the offer behind it told the player it pays
    int paid = 0;          // the coins paid while it was the latest rewarded view
    int payments = 0;      // how many payments that took
    bool watched = false;  // the network reported the reward earned (watched to the end)
    // "ok" (watched, paid once what it promised), "skipped" (not watched, nothing paid),
    // "unpaid" (watched, nothing paid), "double-paid" (more than one payment),
    // "paid-unwatched" (paid without the network reporting a reward), "wrong-amount".
    std::string flag() const;
};

struct AdImpression {
    double time = 0.0;
    std::string
        format;  // interstitial, rewarded, rewardedinterstitial, appopen, banner, largebanner
    std::string network;        // primary, secondary
    std::string placement;      // the primary's ad unit, the secondary's placement
    std::optional<double> gap;  // seconds since the previous full-screen ad (full-screen ads only)
    bool announced = false;     // the countdown panel was up just before it
    std::string activity;       // menu, loading, level, pause, end panel
    std::string scene;          // the active scene when it went up
    // What showed it (full-screen ads): play countdown, free-drive timer, level play, pause
    // button, level end, leaving a level, back to the menu, return to app, rewarded offer, other.
    std::string trigger;
    std::optional<double> on_screen;  // seconds it stayed up (full-screen ads; none while up)
    // closed, clicked, skipped, completed; "up at the end" when the session ended first.
    std::string outcome;
    std::optional<std::size_t> rewarded;  // its entry in AdReport::rewarded
    bool full_screen() const { return format != "banner" && format != "largebanner"; }
    // Shown unasked: everything full-screen but the rewarded views the player chose.
    bool imposed() const { return full_screen() && !rewarded_format(); }
    bool rewarded_format() const {
        return format == "rewarded" || format == "rewardedinterstitial";
    }
};

// One load the game asked of a network.
struct AdRequest {
    double time = 0.0;
    std::string network;  // primary, secondary
    std::string format;   // banner, largebanner, interstitial, rewarded, ..., or the placement's
    std::string placement;
    // loaded, no-fill, error, replaced (a new banner took the slot first), pending (no answer
    // by the end)
    std::string result = "pending";
    std::optional<double> load_time;  // seconds from the request to the answer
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
    double top_banner_share = 0.0;            // 0..1 of the session, on screen
    double large_banner_share = 0.0;          // 0..1 of the session, on screen
    double top_banner_visible_share = 0.0;    // 0..1, on screen and not under a full-screen ad
    double large_banner_visible_share = 0.0;  // 0..1, the same
    int unpaid = 0;
    int double_paid = 0;
    int secondary_fallbacks = 0;        // full-screen shows asked of the secondary network
    int secondary_fallbacks_shown = 0;  // of those, the ones that went on screen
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
    std::vector<AdRequest> requests;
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
                       // max-banner-share, rewarded-paid-once, imposed-min-gap,
                       // imposed-none-in-first, none-while-driving, none-before-result
    double limit = 0.0;
    int line = 0;
    bool flag() const;  // takes no value
};
struct RuleResult {
    AdRule rule;
    std::string measured;         // the value as printed
    std::optional<double> value;  // the value as a number (none: nothing to measure)
    bool ok = true;
    // The impressions that broke it (indexes into AdReport::impressions).
    std::vector<std::size_t> culprits;
};
bool ReadAdRules(std::istream& in, const std::string& name, std::vector<AdRule>& rules,
                 std::string& error);
std::vector<RuleResult> CheckAdRules(const AdReport& report, const std::vector<AdRule>& rules);
// The unit of a rule's limit and measure as JSON key suffixes name it: s, ads, percent, views.
std::string RuleUnit(const std::string& rule);
// What of a rules file the placement policy can hold before an ad shows (the banner share and
// the rewarded payments it cannot; they are left to the report).
AdLimits LimitsOf(const std::vector<AdRule>& rules);

void PrintAdReport(const AdReport& report, const std::vector<RuleResult>* rules, std::ostream& out);
void PrintAdReportJson(const AdReport& report, const std::vector<RuleResult>* rules,
                       std::ostream& out);

// Many sessions folded into one, one session at a time.
struct AdTotals {
    // Gaps in tenths of a second up to an hour; longer ones share the last bin.
    static constexpr std::size_t kGapBins = 36001;

    int sessions = 0;
    int failed = 0;  // sessions whose script stopped on a bad line (not counted otherwise)
    double seconds = 0.0;
    int full_screen = 0;
    int impressions = 0;
    int unannounced_interstitials = 0;
    int before_driving = 0;
    std::vector<std::uint32_t> gaps;  // kGapBins counts, made on the first gap
    std::uint64_t gap_count = 0;
    std::optional<double> shortest_gap;
    std::map<std::string, int> by_trigger;    // full-screen ads
    std::map<std::string, int> by_scene;      // full-screen ads
    std::map<std::string, int> by_outcome;    // full-screen ads
    std::map<std::string, double> on_screen;  // seconds of full-screen ads, by trigger
    struct Requests {
        int asked = 0, loaded = 0, no_fill = 0, error = 0, replaced = 0, pending = 0;
        double load_seconds = 0.0;  // over the answered ones
    };
    std::map<std::string, Requests> requests;  // by "network format"
    int secondary_fallbacks = 0;
    int secondary_fallbacks_shown = 0;
    double top_on_screen = 0.0, top_visible = 0.0, large_on_screen = 0.0, large_visible = 0.0;
    int rewarded_views = 0, rewarded_flagged = 0;
    long long coins_pending = 0, coins_promised = 0, coins_paid = 0;
    struct Rule {
        AdRule rule;
        int sessions_broken = 0;
        int impressions_broken = 0;
        std::vector<std::string> sessions;  // the names of the sessions that broke it
    };
    std::vector<Rule> rules;  // in the rules file's order
    struct Session {
        std::string name;
        double seconds = 0.0;
        int full_screen = 0;
        std::vector<std::string> broken;
    };
    std::vector<Session> rows;  // one short row a session

    void Add(const AdReport& report, const std::vector<RuleResult>& results);
    // The gap below which `share` (0..1) of all gaps fall, to the tenth of a second.
    std::optional<double> GapPercentile(double share) const;
    double per_10_minutes() const { return seconds > 0 ? full_screen * 600.0 / seconds : 0.0; }
    std::optional<double> fill_rate() const;
};

void PrintAdTotals(const AdTotals& totals, bool with_rules, std::ostream& out);
void PrintAdTotalsJson(const AdTotals& totals, bool with_rules, std::ostream& out);

// Draws the timeline picture as a PNG; false with the reason. The painter is outside this
// library, so the program hands it in where it is built (frontend/report/).
using TimelineDrawer =
    std::function<bool(const AdReport& report, const std::vector<RuleResult>* rules,
                       const std::filesystem::path& path, std::string& error)>;
using TotalsDrawer = std::function<bool(const AdTotals& totals, bool with_rules,
                                        const std::filesystem::path& path, std::string& error)>;

// `haul report ads FILE|DIR... [--json] [--rules RULES] [--png OUT.png]`; returns the exit
// status. More than one file, or a folder, reports the sessions together. `--png` needs a
// drawer.
int ReportCommand(const std::vector<std::string>& args, const RunOptions& options,
                  std::ostream& out, std::ostream& err, const TimelineDrawer& draw = {},
                  const TotalsDrawer& draw_totals = {});
// Whether these report arguments ask for a picture.
bool ReportWantsPicture(const std::vector<std::string>& args);

}  // namespace haul

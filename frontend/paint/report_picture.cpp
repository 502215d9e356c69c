// The ad report's timeline: one lane per ad kind across the session, the player's activity as
// bands behind them, and the ads that broke a rule marked. Drawn with the game's own software
// painter on a 1280 x 720 canvas (origin bottom left), no window needed.
#include "frontend/paint/report_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "frontend/paint/painter.h"
#include "frontend/paint/picture.h"

namespace haul::frontend {
namespace {

// The plot's edges in canvas units: the whole session is spread over 1250 - 232 = 1018 of them,
// with the lane names to the left.
constexpr float kLeft = 232.f;
constexpr float kRight = 1250.f;
constexpr float kTop = 640.f;  // the top of the first lane
// Six lanes take 444 units, which puts the plot's bottom at 196 and leaves the space under it for
// the axis, the key and the summary line.
constexpr float kLane = 74.f;
// The order gives the lanes from top to bottom, and the strings are compared exactly with the
// report's formats. The count of six is repeated in the drawing code, so a new kind means changing
// `bottom` and the lane loop too.
constexpr const char* kKinds[] = {"interstitial", "rewarded", "rewardedinterstitial",
                                  "appopen",      "banner",   "largebanner"};

// A name not listed gets the menu's colour. The key asks for its colours here by the same strings,
// so a new activity needs an entry there as well.
Color ActivityColor(const std::string& a) {
    if (a == "loading") return {0.30f, 0.30f, 0.34f, 1.f};
    if (a == "level") return {0.20f, 0.34f, 0.24f, 1.f};
    if (a == "pause") return {0.36f, 0.32f, 0.18f, 1.f};
    if (a == "end panel") return {0.22f, 0.26f, 0.40f, 1.f};
    return {0.16f, 0.20f, 0.28f, 1.f};  // menu
}

// "largebanner" takes the last return, as would a kind added to kKinds without a colour of its
// own.
Color KindColor(const std::string& k) {
    if (k == "interstitial") return {0.95f, 0.62f, 0.20f, 1.f};
    if (k == "rewarded") return {0.40f, 0.85f, 0.45f, 1.f};
    if (k == "rewardedinterstitial") return {0.30f, 0.80f, 0.80f, 1.f};
    if (k == "appopen") return {0.75f, 0.55f, 0.95f, 1.f};
    if (k == "banner") return {0.85f, 0.85f, 0.90f, 1.f};
    return {0.60f, 0.70f, 0.95f, 1.f};
}

}  // namespace

bool DrawAdTimeline(const AdReport& report, const std::vector<RuleResult>* rules,
                    const std::filesystem::path& path, std::string& error) {
    return AdTimeline(report, rules).WritePng(path, error);
}

// Paints from back to front, since later shapes cover earlier ones: activity bands, then lanes
// with their ads and marks, then the axis, the key and the summary line. `rules` may be null; then
// nothing is marked as broken.
Picture AdTimeline(const AdReport& report, const std::vector<RuleResult>* rules) {
    Painter p;
    p.BeginFrame(1280, 720, {0.07f, 0.08f, 0.10f, 1.f});
    // At least one second, so an empty session doesn't divide by zero in x_of.
    const double length = std::max(report.summary.session, 1.0);
    // Session seconds to canvas x: in a 300 s session, t = 75 lands at 232 + 0.25 * 1018 = 486.5.
    // Times outside the session are held at the plot's edges.
    auto x_of = [&](double t) {
        return kLeft + static_cast<float>(std::clamp(t / length, 0.0, 1.0)) * (kRight - kLeft);
    };
    const float bottom = kTop - kLane * 6.f;
    const Color white{0.92f, 0.93f, 0.95f, 1.f};
    const Color dim{0.62f, 0.65f, 0.70f, 1.f};
    const Color red{0.95f, 0.22f, 0.22f, 1.f};

    p.Text("Ads in " + report.name, 24, white, {20.f, 672.f, 1240.f, 40.f}, TextAlign::Left);

    // What the player was doing, behind every lane.
    for (const ActivitySpan& s : report.activities) {
        const float x0 = x_of(s.from);
        // At least one unit wide, so an activity that began and ended at once still shows.
        const float x1 = std::max(x_of(s.to), x0 + 1.f);
        p.Fill({x0, bottom, x1 - x0, kTop - bottom}, ActivityColor(s.activity));
    }

    // Positions in report.impressions, gathered over all the rules; an ad named by several rules
    // is kept once.
    std::set<std::size_t> broken;
    bool top_broken = false;
    bool large_broken = false;
    if (rules)
        for (const RuleResult& r : *rules) {
            broken.insert(r.culprits.begin(), r.culprits.end());
            // This rule covers two lanes, so each share is compared again to find which one to
            // mark. Shares are fractions and the limit a percentage: 0.35 against a limit of 30 is
            // 35 > 30, broken, while a share equal to the limit is not.
            if (r.rule.name != "max-banner-share") continue;
            top_broken = top_broken || report.summary.top_banner_share * 100.0 > r.rule.limit;
            large_broken = large_broken || report.summary.large_banner_share * 100.0 > r.rule.limit;
        }

    for (int lane = 0; lane < 6; ++lane) {
        const std::string kind = kKinds[lane];
        const float top = kTop - kLane * static_cast<float>(lane);
        const float mid = top - kLane / 2.f;
        const bool banner = kind == "banner" || kind == "largebanner";
        p.Line({kLeft, top - kLane}, {kRight, top - kLane}, 1.f, {0.f, 0.f, 0.f, 0.35f});
        if (banner)
            for (const BannerSpan& b : report.banners) {
                if (b.format != kind) continue;
                const float x0 = x_of(b.from);
                const float x1 = std::max(x_of(b.to), x0 + 2.f);
                // The secondary network's bars sit 14 units lower, so where spans of both networks
                // overlap in time each stays visible.
                const float y = b.network == "secondary" ? mid - 20.f : mid - 6.f;
                p.Fill({x0, y, x1 - x0, 18.f}, KindColor(kind));
            }
        // Banner impressions get no cross of their own, so a broken share shows as a red lane name
        // instead.
        const bool share_broken =
            (kind == "banner" && top_broken) || (kind == "largebanner" && large_broken);
        p.Text(kind, 18, share_broken ? red : white, {12.f, mid - 14.f, kLeft - 20.f, 28.f},
               TextAlign::Right);
        // Counted by index because `broken` holds indexes into this same list.
        for (std::size_t i = 0; i < report.impressions.size(); ++i) {
            const AdImpression& a = report.impressions[i];
            if (a.format != kind) continue;
            const float x = x_of(a.time);
            if (banner) continue;  // drawn as their time on screen, below
            const Color c = KindColor(kind);
            p.Fill({x - 4.f, mid - 22.f, 8.f, 44.f}, c);
            // The frame reaches two units past the bar on each side, so the kind's colour stays
            // visible inside it.
            if (a.network == "secondary") p.Outline({x - 6.f, mid - 24.f, 12.f, 48.f}, white, 2.f);
            if (!a.announced && kind == "interstitial")
                p.Fill({x - 4.f, mid + 24.f, 8.f, 4.f}, dim);
            // Drawn last and centred 20 units above the lane's middle, so the cross lies over the
            // bar's upper end and any dash there.
            if (broken.count(i)) {
                p.Line({x - 10.f, mid + 30.f}, {x + 10.f, mid + 10.f}, 3.f, red);
                p.Line({x - 10.f, mid + 10.f}, {x + 10.f, mid + 30.f}, 3.f, red);
            }
        }
    }

    // The time axis, a tick a minute (or every ten seconds in a short session).
    const double tick = length > 240.0 ? 60.0 : 10.0;
    // The small margin keeps the final tick when rounding leaves the length a hair under a whole
    // step: a 300 s session gets ticks at 0 to 5 min.
    for (double t = 0.0; t <= length + 1e-6; t += tick) {
        const float x = x_of(t);
        p.Line({x, bottom - 6.f}, {x, bottom}, 1.f, dim);
        const int secs = static_cast<int>(std::lround(t));
        const std::string label =
            tick >= 60.0 ? std::to_string(secs / 60) + " min" : std::to_string(secs) + " s";
        p.Text(label, 14, dim, {x - 40.f, bottom - 30.f, 80.f, 20.f}, TextAlign::Center);
    }

    // The key: the activity bands, and the marks.
    float kx = 20.f;  // the key's next free place
    const float ky = 60.f;
    // Five entries of 140 units take kx from 20 to 720, where the marks begin.
    for (const char* a : {"menu", "loading", "level", "pause", "end panel"}) {
        p.Fill({kx, ky, 22.f, 22.f}, ActivityColor(a));
        p.Text(a, 16, white, {kx + 28.f, ky, 110.f, 22.f}, TextAlign::Left);
        kx += 140.f;
    }
    // The marks here repeat the shapes and colours used in the lanes by hand, so a change to one
    // has to be made in both.
    p.Line({kx, ky + 21.f}, {kx + 20.f, ky + 1.f}, 3.f, red);
    p.Line({kx, ky + 1.f}, {kx + 20.f, ky + 21.f}, 3.f, red);
    p.Text("breaks a rule", 16, white, {kx + 28.f, ky, 140.f, 22.f}, TextAlign::Left);
    kx += 180.f;
    p.Outline({kx + 4.f, ky - 2.f, 12.f, 26.f}, white, 2.f);
    p.Text("secondary network", 16, white, {kx + 28.f, ky, 180.f, 22.f}, TextAlign::Left);
    kx += 224.f;
    p.Fill({kx, ky + 9.f, 12.f, 4.f}, dim);
    p.Text("no countdown", 16, white, {kx + 20.f, ky, 140.f, 22.f}, TextAlign::Left);

    const AdSummary& s = report.summary;
    char line[256];
    // The temporary string behind c_str() lives until the whole call ends, so the pointer holds
    // while snprintf reads it. With no shortest gap a dash is printed, and text beyond the buffer
    // is cut off.
    std::snprintf(
        line, sizeof line,
        "%d full-screen ads (%.1f per 10 min), shortest gap %s, %d unannounced "
        "interstitials, top banner %.0f %%, large banner %.0f %%",
        s.full_screen, s.per_10_minutes,
        s.shortest_gap
            ? (std::to_string(static_cast<int>(std::lround(*s.shortest_gap))) + " s").c_str()
            : "-",
        s.unannounced_interstitials, s.top_banner_share * 100.0, s.large_banner_share * 100.0);
    p.Text(line, 16, dim, {20.f, 20.f, 1240.f, 24.f}, TextAlign::Left);
    p.EndFrame();
    // The pixels are copied out, so the picture outlives the local painter.
    return Picture::FromRaster(p.raster());
}

}  // namespace haul::frontend

// The ad report's timeline: one lane per ad kind across the session, the player's activity as
// bands behind them, and the ads that broke a rule marked. Drawn with the game's own software
// painter on a 1280 x 720 canvas (origin bottom left), no window needed.
#include "frontend/report/report_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "frontend/paint/painter.h"
#include "frontend/paint/picture.h"

namespace haul::frontend {
namespace {

// Two reports about ads are painted here as 1280 x 720 pictures: the timeline of one session, and
// the totals over many sessions in four panels. DrawAdTimeline and DrawAdTotals are thin wrappers
// that build a picture with AdTimeline or AdTotalsPicture and write it as a PNG. Both builders
// open a frame on a local Painter, paint from back to front so that later marks cover earlier
// ones, end the frame and turn the raster into a Picture. The small helpers above them fix the
// colours and patterns, which the bars and the timeline's key share so that the two agree.
constexpr float kLeft = 232.f;
constexpr float kRight = 1250.f;
constexpr float kTop = 640.f;  // the top of the first lane
constexpr float kLane = 74.f;
// The lanes from top to bottom, and also the strings that a format is compared with. Six is
// written out again in AdTimeline, in the height of the lanes and in the lane loop, so a new kind
// needs those changed too, and room found below.
constexpr const char* kKinds[] = {"interstitial", "rewarded", "rewardedinterstitial",
                                  "appopen",      "banner",   "largebanner"};

// Matches the activity by its exact text; any other name gets the menu's colour. The strings must
// stay the same as those in ActivityPattern and in the key.
Color ActivityColor(const std::string& a) {
    if (a == "loading") return {0.30f, 0.30f, 0.33f, 1.f};
    if (a == "level") return {0.16f, 0.36f, 0.20f, 1.f};
    if (a == "pause") return {0.42f, 0.34f, 0.12f, 1.f};
    if (a == "end panel") return {0.42f, 0.16f, 0.34f, 1.f};
    return {0.13f, 0.18f, 0.30f, 1.f};  // menu
}

// Bands that a colour-blind eye could still mix up get a pattern as well: the pause panel
// dotted, the end panels striped.
void ActivityPattern(Painter& p, const std::string& a, const Rect& r) {
    const Color ink{1.f, 1.f, 1.f, 0.10f};
    if (a == "end panel") {
        // Starts a full height left of the band, so that stripes rising at 45 degrees also fill
        // its upper left corner. Each stripe is cut to the band's sides: in a 22 x 22 key square
        // the one starting at x = -8 is drawn from (0, 8) to (14, 22).
        for (float x = r.x - r.h; x < r.x + r.w; x += 14.f) {
            const float x0 = std::max(x, r.x);
            const float x1 = std::min(x + r.h, r.x + r.w);
            if (x1 <= x0) continue;
            p.Line({x0, r.y + (x0 - x)}, {x1, r.y + (x1 - x)}, 3.f, ink);
        }
    } else if (a == "pause") {
        // Dots sit 6 in from the left and bottom edges and 12 apart. A dot is 2 wide and has to
        // fit, so a pause band 8 units wide or narrower shows only its colour.
        for (float y = r.y + 6.f; y < r.y + r.h; y += 12.f)
            for (float x = r.x + 6.f; x < r.x + r.w - 2.f; x += 12.f)
                p.Fill({x, y, 2.f, 2.f}, ink);
    }
}

// The colour of a kind, for the lanes, the key and the totals' bars. The last return serves
// "largebanner" and any kind not named above it.
Color KindColor(const std::string& k) {
    if (k == "interstitial") return {0.95f, 0.62f, 0.20f, 1.f};
    if (k == "rewarded") return {0.40f, 0.85f, 0.45f, 1.f};
    if (k == "rewardedinterstitial") return {0.30f, 0.80f, 0.80f, 1.f};
    if (k == "appopen") return {0.75f, 0.55f, 0.95f, 1.f};
    if (k == "banner") return {0.85f, 0.85f, 0.90f, 1.f};
    return {0.60f, 0.70f, 0.95f, 1.f};
}

// Diagonal hatching over a part of a bar, for a banner a full-screen ad covered.
void Hatch(Painter& p, const Rect& r, Color c) {
    // The same clipping as the stripes of the end panel, but closer together. On a bar 18 high,
    // the line starting 13 left of it enters at height 13 and leaves through the top 5 units in.
    for (float x = r.x - r.h; x < r.x + r.w; x += 5.f) {
        const float x0 = std::max(x, r.x);
        const float x1 = std::min(x + r.h, r.x + r.w);
        if (x1 <= x0) continue;
        p.Line({x0, r.y + (x0 - x)}, {x1, r.y + (x1 - x)}, 1.5f, c);
    }
}

}  // namespace

// `rules` may be null, which gives a timeline with no crosses and no rule rows. The result and
// `error` come from WritePng.
bool DrawAdTimeline(const AdReport& report, const std::vector<RuleResult>* rules,
                    const std::filesystem::path& path, std::string& error) {
    return AdTimeline(report, rules).WritePng(path, error);
}

// Works in layers: activity bands first, then the lanes with their bars and crosses, then the rows
// of broken rules, the axis, the key and a line of totals. Times are seconds from the start of the
// session and go through `x_of` to become x positions.
Picture AdTimeline(const AdReport& report, const std::vector<RuleResult>* rules) {
    Painter p;
    p.BeginFrame(1280, 720, {0.07f, 0.08f, 0.10f, 1.f});
    // At least one second, so that an empty session doesn't divide by zero in `x_of`.
    const double length = std::max(report.summary.session, 1.0);
    // Maps a time onto the lanes' width, holding times outside the session at the nearer edge.
    // Half way through, x is 232 + 0.5 * 1018 = 741.
    auto x_of = [&](double t) {
        return kLeft + static_cast<float>(std::clamp(t / length, 0.0, 1.0)) * (kRight - kLeft);
    };
    // The foot of the lowest lane, 640 - 6 * 74 = 196. The axis and the rule rows are placed down
    // from here.
    const float bottom = kTop - kLane * 6.f;
    const Color white{0.92f, 0.93f, 0.95f, 1.f};
    const Color dim{0.62f, 0.65f, 0.70f, 1.f};
    const Color red{0.95f, 0.22f, 0.22f, 1.f};
    const AdSummary& summary = report.summary;

    p.Text("Ads in " + report.name, 24, white, {20.f, 672.f, 1240.f, 40.f}, TextAlign::Left);

    // What the player was doing, behind every lane.
    for (const ActivitySpan& s : report.activities) {
        const float x0 = x_of(s.from);
        // Keeps a very short activity at least one unit wide, so it can still be seen.
        const float x1 = std::max(x_of(s.to), x0 + 1.f);
        p.Fill({x0, bottom, x1 - x0, kTop - bottom}, ActivityColor(s.activity));
        ActivityPattern(p, s.activity, {x0, bottom, x1 - x0, kTop - bottom});
    }

    // Which impressions broke a rule: each gets a cross, and each broken rule a row of its own
    // below the lanes with a mark at every break.
    std::set<std::size_t> broken;
    bool top_broken = false;
    bool large_broken = false;
    if (rules)
        for (const RuleResult& r : *rules) {
            // Culprits are indices into `report.impressions`; the lane loop looks up its own index
            // in this set. An impression that broke several rules is in it once and gets one
            // cross.
            broken.insert(r.culprits.begin(), r.culprits.end());
            if (r.rule.name != "max-banner-share") continue;
            // This rule is about time on screen and not about single ads, so the lane's name turns
            // red instead. The share is a fraction and the limit a percentage: 0.35 against a
            // limit of 30 compares 35 with 30 and marks the lane.
            top_broken = top_broken || summary.top_banner_visible_share * 100.0 > r.rule.limit;
            large_broken =
                large_broken || summary.large_banner_visible_share * 100.0 > r.rule.limit;
        }

    // When a full-screen ad was up: the banners under it were covered.
    std::vector<std::pair<double, double>> covered;
    // Gathered before the lanes are drawn, because the banner lanes need the ads of the other
    // lanes. An ad with no time on screen recorded counts as up until the end of the session.
    for (const AdImpression& a : report.impressions)
        if (a.full_screen())
            covered.emplace_back(a.time, a.time + a.on_screen.value_or(length - a.time));

    for (int lane = 0; lane < 6; ++lane) {
        const std::string kind = kKinds[lane];
        const float top = kTop - kLane * static_cast<float>(lane);
        const float mid = top - kLane / 2.f;
        const bool banner = kind == "banner" || kind == "largebanner";
        p.Line({kLeft, top - kLane}, {kRight, top - kLane}, 1.f, {0.f, 0.f, 0.f, 0.35f});
        if (banner)
            for (const BannerSpan& b : report.banners) {
                // The report holds the spans of both banner formats in one list, so each banner
                // lane picks out its own.
                if (b.format != kind) continue;
                const float x0 = x_of(b.from);
                const float x1 = std::max(x_of(b.to), x0 + 2.f);
                // The secondary network's spans sit 14 units lower, so that both remain visible
                // when the two networks overlap in time.
                const float y = b.network == "secondary" ? mid - 20.f : mid - 6.f;
                p.Fill({x0, y, x1 - x0, 18.f}, KindColor(kind));
                for (const auto& [from, to] : covered) {
                    // The part of the span under this ad. A banner up from 60 to 120 s and an ad
                    // from 40 to 70 s give 60 to 70 s; if they don't meet, c1 is not above c0 and
                    // nothing is drawn.
                    const double c0 = std::max(from, b.from), c1 = std::min(to, b.to);
                    if (c1 <= c0) continue;
                    const float h0 = x_of(c0);
                    const float h1 = std::max(x_of(c1), h0 + 2.f);
                    // A half-clear wash in the background colour darkens the bar first, so that
                    // the hatching in the bar's own colour stands out on it.
                    p.Fill({h0, y, h1 - h0, 18.f}, {0.07f, 0.08f, 0.10f, 0.55f});
                    Hatch(p, {h0, y, h1 - h0, 18.f}, KindColor(kind));
                }
            }
        const bool share_broken =
            (kind == "banner" && top_broken) || (kind == "largebanner" && large_broken);
        p.Text(kind, 18, share_broken ? red : white, {12.f, mid - 14.f, kLeft - 20.f, 28.f},
               TextAlign::Right);
        if (banner) continue;  // drawn as their time on screen, above
        // Goes by index and not by element, since `broken` holds positions in this list.
        for (std::size_t i = 0; i < report.impressions.size(); ++i) {
            const AdImpression& a = report.impressions[i];
            if (a.format != kind) continue;
            // From when it went up to when it left the screen (to the end if it never did).
            const float x0 = x_of(a.time);
            // At least 6 units wide, so an ad closed at once still shows beside its 2 unit start
            // mark.
            const float x1 =
                std::max(x_of(a.time + a.on_screen.value_or(length - a.time)), x0 + 6.f);
            p.Fill({x0, mid - 22.f, x1 - x0, 44.f}, KindColor(kind));
            p.Fill({x0, mid - 22.f, 2.f, 44.f}, white);  // where it went up
            // The frame lies 2 units outside the bar, leaving the bar's colour and start mark
            // uncovered.
            if (a.network == "secondary")
                p.Outline({x0 - 2.f, mid - 24.f, x1 - x0 + 4.f, 48.f}, white, 2.f);
            // A thin strip just above the bar marks an interstitial that came unannounced, the
            // key's "no countdown". Other kinds don't get it, even when they were not announced.
            if (!a.announced && kind == "interstitial")
                p.Fill({x0, mid + 24.f, std::max(8.f, x1 - x0), 4.f}, dim);
            if (!broken.count(i)) continue;
            // The cross is centred on the moment the ad went up, not on the middle of its bar, and
            // is drawn last so that it lies over the bar and the strip.
            p.Line({x0 - 10.f, mid + 30.f}, {x0 + 10.f, mid + 10.f}, 3.f, red);
            p.Line({x0 - 10.f, mid + 10.f}, {x0 + 10.f, mid + 30.f}, 3.f, red);
        }
    }

    // A row for each broken rule, named, with a red mark under every ad that broke it.
    if (rules) {
        float ry = bottom - 50.f;
        for (const RuleResult& r : *rules) {
            // Rows start at 146 and go down by 16, so there is room for four (146, 130, 114, 98)
            // before they would come near the key. Rules that were kept take no row.
            if (r.ok || ry < 84.f) continue;
            // With no single ad to point at, the measured value is added to the name, and the
            // whole row gets a bar further down instead of marks.
            const std::string name =
                r.rule.name + (r.culprits.empty() ? " (" + r.measured + ")" : "");
            p.Text(name, 13, red, {0.f, ry, kLeft - 8.f, 15.f}, TextAlign::Right);
            p.Line({kLeft, ry + 7.f}, {kRight, ry + 7.f}, 1.f, {0.95f, 0.22f, 0.22f, 0.25f});
            for (std::size_t i : r.culprits) {
                // The index is used unchecked, so `rules` must have been worked out from this same
                // report.
                const float x = x_of(report.impressions[i].time);
                p.Fill({x - 2.f, ry + 1.f, 4.f, 13.f}, red);
            }
            if (r.culprits.empty()) p.Fill({kLeft, ry + 5.f, kRight - kLeft, 4.f}, red);
            ry -= 16.f;
        }
    }

    // The time axis, a tick a minute (or every ten seconds in a short session).
    const double tick = length > 240.0 ? 60.0 : 10.0;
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
    const float ky = 42.f;
    // These names go through the same two functions as the bands, so a key square can't differ
    // from its band in colour or pattern.
    for (const char* a : {"menu", "loading", "level", "pause", "end panel"}) {
        p.Fill({kx, ky, 22.f, 22.f}, ActivityColor(a));
        ActivityPattern(p, a, {kx, ky, 22.f, 22.f});
        p.Text(a, 16, white, {kx + 28.f, ky, 100.f, 22.f}, TextAlign::Left);
        // The two longer names, "loading" and "end panel", take a wider step. The five entries end
        // at x = 564, where the marks begin.
        kx += std::string_view(a).size() > 6 ? 122.f : 100.f;
    }
    p.Line({kx, ky + 21.f}, {kx + 20.f, ky + 1.f}, 3.f, red);
    p.Line({kx, ky + 1.f}, {kx + 20.f, ky + 21.f}, 3.f, red);
    p.Text("broke a rule", 16, white, {kx + 28.f, ky, 160.f, 22.f}, TextAlign::Left);
    kx += 150.f;
    // From here the key repeats the lanes' marks at a smaller size by hand: frame, strip, washed
    // and hatched bar. A change to a mark in the lanes has to be made here as well.
    p.Outline({kx + 4.f, ky - 2.f, 12.f, 26.f}, white, 2.f);
    p.Text("secondary", 16, white, {kx + 24.f, ky, 120.f, 22.f}, TextAlign::Left);
    kx += 126.f;
    p.Fill({kx, ky + 9.f, 12.f, 4.f}, dim);
    p.Text("no countdown", 16, white, {kx + 18.f, ky, 160.f, 22.f}, TextAlign::Left);
    kx += 152.f;
    p.Fill({kx, ky + 2.f, 26.f, 18.f}, KindColor("banner"));
    p.Fill({kx, ky + 2.f, 26.f, 18.f}, {0.07f, 0.08f, 0.10f, 0.55f});
    Hatch(p, {kx, ky + 2.f, 26.f, 18.f}, KindColor("banner"));
    p.Text("banner covered", 16, white, {kx + 32.f, ky, 180.f, 22.f}, TextAlign::Left);

    char line[256];
    // The temporary string for the gap lives until the whole call is done, so its c_str() is valid
    // while snprintf reads it. "visible" leaves a different share from "up", so both are given for
    // each banner. Text too long for the buffer is cut, not overrun.
    std::snprintf(
        line, sizeof line,
        "%d full-screen ads, shortest gap %s, %d unannounced interstitials, top banner "
        "%.0f %% visible (%.0f %% up), large banner %.0f %% visible (%.0f %% up)",
        summary.full_screen,
        summary.shortest_gap
            ? (std::to_string(static_cast<int>(std::lround(*summary.shortest_gap))) + " s").c_str()
            : "-",
        summary.unannounced_interstitials, summary.top_banner_visible_share * 100.0,
        summary.top_banner_share * 100.0, summary.large_banner_visible_share * 100.0,
        summary.large_banner_share * 100.0);
    p.Text(line, 16, dim, {20.f, 10.f, 1240.f, 24.f}, TextAlign::Left);
    p.EndFrame();
    return Picture::FromRaster(p.raster());
}

// `with_rules` is handed on to the picture; the result and `error` come from WritePng.
bool DrawAdTotals(const AdTotals& totals, bool with_rules, const std::filesystem::path& path,
                  std::string& error) {
    return AdTotalsPicture(totals, with_rules).WritePng(path, error);
}

// Four panels, each in a block of its own with its own box and scale, so they can be changed
// separately. They share the colours and the `line` buffer, which is filled anew before each use.
Picture AdTotalsPicture(const AdTotals& t, bool with_rules) {
    Painter p;
    p.BeginFrame(1280, 720, {0.07f, 0.08f, 0.10f, 1.f});
    const Color white{0.92f, 0.93f, 0.95f, 1.f};
    const Color dim{0.62f, 0.65f, 0.70f, 1.f};
    const Color red{0.95f, 0.22f, 0.22f, 1.f};
    const Color panel{0.11f, 0.12f, 0.15f, 1.f};
    char line[256];
    std::snprintf(line, sizeof line,
                  "Ads in %d sessions (%.1f minutes of play): %.1f full-screen "
                  "ads per 10 minutes",
                  t.sessions, t.seconds / 60.0, t.per_10_minutes());
    p.Text(line, 24, white, {20.f, 672.f, 1240.f, 40.f}, TextAlign::Left);

    // Top left: the rate of each trigger over the whole time played.
    {
        const Rect box{20.f, 360.f, 610.f, 290.f};
        p.Fill(box, panel);
        p.Text("full-screen ads per 10 minutes of play, by trigger", 16, dim,
               {box.x + 10.f, box.y + box.h - 28.f, box.w - 20.f, 22.f}, TextAlign::Left);
        // The highest rate sets the full bar length. Starting at 0.1 avoids dividing by zero and
        // keeps very rare ads from filling the panel.
        double most = 0.1;
        for (const auto& [trigger, n] : t.by_trigger)
            most = std::max(most, t.seconds > 0 ? n * 600.0 / t.seconds : 0.0);
        float y = box.y + box.h - 58.f;
        const float x0 = box.x + 170.f, w = box.w - 240.f;
        for (const auto& [trigger, n] : t.by_trigger) {
            // Stops when the panel is full, after ten rows. Triggers that come later in the list
            // are not drawn but have still counted towards the scale.
            if (y < box.y + 6.f) break;
            // Ads per 600 s: 6 ads in 1800 s of play make 2.00. No time played gives 0.
            const double rate = t.seconds > 0 ? n * 600.0 / t.seconds : 0.0;
            const Color c = trigger == "rewarded offer"  ? KindColor("rewarded")
                            : trigger == "return to app" ? KindColor("appopen")
                                                         : KindColor("interstitial");
            p.Text(trigger, 15, white, {box.x + 6.f, y, 158.f, 20.f}, TextAlign::Right);
            p.Fill({x0, y + 3.f, std::max(2.f, static_cast<float>(rate / most) * w), 15.f}, c);
            std::snprintf(line, sizeof line, "%.2f (%d)", rate, n);
            p.Text(line, 14, dim, {x0 + static_cast<float>(rate / most) * w + 6.f, y, 80.f, 20.f},
                   TextAlign::Left);
            y -= 24.f;
        }
    }

    // Top right: how far apart full-screen ads came.
    {
        const Rect box{650.f, 360.f, 610.f, 290.f};
        p.Fill(box, panel);
        p.Text("gaps between full-screen ads (shortest, 10 %, median, 90 %)", 16, dim,
               {box.x + 10.f, box.y + box.h - 28.f, box.w - 20.f, 22.f}, TextAlign::Left);
        // Each percentile may be absent, so they are tested together before the box is drawn.
        const auto p10 = t.GapPercentile(0.1), p50 = t.GapPercentile(0.5),
                   p90 = t.GapPercentile(0.9);
        // Leaves a fifth of the 90th percentile free on the right, and covers at least 120 s so
        // that the 90 s line is on the scale. A 90th percentile of 200 s gives a span of 240 s,
        // with ticks 60 s apart.
        const double span = std::max({120.0, p90.value_or(0.0) * 1.2});
        const float ax0 = box.x + 30.f, ax1 = box.x + box.w - 30.f, ay = box.y + 70.f;
        auto gx = [&](double s) {
            return ax0 + static_cast<float>(std::clamp(s / span, 0.0, 1.0)) * (ax1 - ax0);
        };
        p.Line({ax0, ay}, {ax1, ay}, 1.f, dim);
        const double step = span > 400 ? 120.0 : span > 200 ? 60.0 : 30.0;
        for (double s = 0; s <= span + 1e-9; s += step) {
            p.Line({gx(s), ay - 5.f}, {gx(s), ay}, 1.f, dim);
            p.Text(std::to_string(static_cast<int>(s)) + " s", 13, dim,
                   {gx(s) - 30.f, ay - 26.f, 60.f, 18.f}, TextAlign::Center);
        }
        // Where the store-safe gap sits, for reference.
        p.Line({gx(90.0), ay}, {gx(90.0), ay + 170.f}, 1.f, {0.95f, 0.22f, 0.22f, 0.5f});
        p.Text("90 s", 13, red, {gx(90.0) + 4.f, ay + 156.f, 50.f, 18.f}, TextAlign::Left);
        if (p10 && p50 && p90) {
            const float by = ay + 60.f;
            // A thin line runs from the shortest gap to the 90th percentile, behind a box from the
            // 10th to the 90th. The longest gaps are beyond both and are not drawn.
            p.Line({gx(t.shortest_gap.value_or(0.0)), by + 20.f}, {gx(*p90), by + 20.f}, 2.f, dim);
            p.Fill({gx(*p10), by, std::max(2.f, gx(*p90) - gx(*p10)), 40.f},
                   KindColor("interstitial"));
            // The median reaches 6 units past the box above and below, which tells it from the
            // shorter mark of the shortest gap.
            p.Fill({gx(*p50) - 2.f, by - 6.f, 4.f, 52.f}, white);
            p.Fill({gx(t.shortest_gap.value_or(0.0)) - 1.f, by + 8.f, 3.f, 24.f}, white);
            std::snprintf(line, sizeof line,
                          "%llu gaps: shortest %.1f s, 10 %% below %.1f s, median %.1f s, 90 %% "
                          "below %.1f s",
                          static_cast<unsigned long long>(t.gap_count),
                          t.shortest_gap.value_or(0.0), *p10, *p50, *p90);
            p.Text(line, 14, white, {box.x + 10.f, box.y + 8.f, box.w - 20.f, 20.f},
                   TextAlign::Left);
        } else {
            p.Text("no gaps: at most one full-screen ad a session", 15, white,
                   {box.x + 10.f, ay + 80.f, box.w - 20.f, 20.f}, TextAlign::Left);
        }
    }

    // Bottom left: what each kind of load came back with.
    {
        const Rect box{20.f, 40.f, 610.f, 300.f};
        p.Fill(box, panel);
        std::snprintf(
            line, sizeof line, "loads: loaded, no fill, error, replaced (fill rate %s)",
            t.fill_rate()
                ? (std::to_string(static_cast<int>(std::lround(*t.fill_rate() * 100.0))) + " %")
                      .c_str()
                : "-");
        p.Text(line, 16, dim, {box.x + 10.f, box.y + box.h - 28.f, box.w - 20.f, 22.f},
               TextAlign::Left);
        // The longest bar belongs to the kind asked for most. Starting at 1 avoids dividing by
        // zero when nothing was asked for.
        int most = 1;
        for (const auto& [key, r] : t.requests)
            most = std::max(most, r.asked);
        float y = box.y + box.h - 56.f;
        const float x0 = box.x + 200.f, w = box.w - 260.f;
        const Color loaded{0.40f, 0.80f, 0.45f, 1.f}, nofill{0.95f, 0.75f, 0.25f, 1.f},
            replaced{0.50f, 0.52f, 0.58f, 1.f};
        for (const auto& [key, r] : t.requests) {
            // Stops higher than the other panels do, to leave the bottom 30 units for the line
            // about the secondary network.
            if (y < box.y + 30.f) break;
            p.Text(key, 15, white, {box.x + 6.f, y, 188.f, 20.f}, TextAlign::Right);
            float x = x0;
            for (const auto& [count, c] :
                 {std::pair{r.loaded, loaded}, std::pair{r.no_fill, nofill},
                  std::pair{r.error, red}, std::pair{r.replaced, replaced}}) {
                // The four outcomes are laid end to end on one scale for all rows. With 40 as the
                // most asked, 30 loaded take 30 / 40 * 350 = 262.5 units. The bar's length is the
                // sum of the outcomes, while the number after it is `asked`.
                const float seg = static_cast<float>(count) / static_cast<float>(most) * w;
                p.Fill({x, y + 3.f, seg, 15.f}, c);
                x += seg;
            }
            p.Text(std::to_string(r.asked), 14, dim, {x + 6.f, y, 60.f, 20.f}, TextAlign::Left);
            y -= 24.f;
        }
        std::snprintf(line, sizeof line, "secondary stood in %d times (%d shown)",
                      t.secondary_fallbacks, t.secondary_fallbacks_shown);
        p.Text(line, 15, white, {box.x + 10.f, box.y + 6.f, box.w - 20.f, 20.f}, TextAlign::Left);
    }

    // Bottom right: the sessions that broke each rule.
    {
        const Rect box{650.f, 40.f, 610.f, 300.f};
        p.Fill(box, panel);
        // The flag only picks the heading; the rows come from `t.rules`.
        p.Text(with_rules ? "sessions that broke each rule" : "no rules given", 16, dim,
               {box.x + 10.f, box.y + box.h - 28.f, box.w - 20.f, 22.f}, TextAlign::Left);
        float y = box.y + box.h - 56.f;
        const float x0 = box.x + 210.f, w = box.w - 290.f;
        for (const AdTotals::Rule& r : t.rules) {
            if (y < box.y + 6.f) break;
            p.Text(r.rule.name, 15, r.sessions_broken ? red : white, {box.x + 6.f, y, 198.f, 20.f},
                   TextAlign::Right);
            // The grey track stands for all sessions, and the red part is laid over it from the
            // left.
            p.Fill({x0, y + 3.f, w, 15.f}, {0.20f, 0.22f, 0.26f, 1.f});
            // The share of sessions that broke the rule: 3 of 12 fill 80 of the 320 units. With no
            // sessions the part is 0 rather than a division by zero.
            const float part = t.sessions ? static_cast<float>(r.sessions_broken) /
                                                static_cast<float>(t.sessions) * w
                                          : 0.f;
            p.Fill({x0, y + 3.f, part, 15.f}, red);
            std::snprintf(line, sizeof line, "%d of %d", r.sessions_broken, t.sessions);
            p.Text(line, 14, dim, {x0 + w + 6.f, y, 80.f, 20.f}, TextAlign::Left);
            y -= 24.f;
        }
    }
    p.EndFrame();
    return Picture::FromRaster(p.raster());
}

}  // namespace haul::frontend

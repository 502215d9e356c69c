#include "app/ad_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <streambuf>

#include "ad_services/primary_network.h"
#include "ad_services/secondary_network.h"
#include "ads/ads_handler.h"
#include "app/output_path.h"
#include "engine/engine.h"
#include "physics/vehicle.h"
#include "runlong/coin_total.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

// The run's output lines, kept whole (the networks' threads write too) until the report
// reads them after each frame.
class LineTap : public std::streambuf {
  public:
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        out.swap(lines_);
        return out;
    }

  protected:
    int overflow(int c) override {
        if (c == EOF) return 0;
        std::lock_guard lock(mutex_);
        if (c == '\n') {
            lines_.push_back(std::move(partial_));
            partial_.clear();
        } else {
            partial_ += static_cast<char>(c);
        }
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        for (std::streamsize i = 0; i < n; ++i)
            overflow(static_cast<unsigned char>(s[i]));
        return n;
    }

  private:
    std::mutex mutex_;
    std::string partial_;
    std::vector<std::string> lines_;
};

struct Line {
    double time = 0.0;
    std::string kind;
    std::string text;
};

Line Parse(const std::string& s) {
    Line l;
    std::istringstream in(s);
    in >> l.time >> l.kind;
    std::getline(in, l.text);
    if (!l.text.empty() && l.text[0] == ' ') l.text.erase(0, 1);
    return l;
}

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.rfind(prefix, 0) == 0;
}

// How long before a full-screen ad the countdown panel must have been up to announce it: the
// panel counts down for about 1.7 s and the ad is asked for 1 s after it closes.
constexpr double kAnnounceWindow = 3.0;
// Times are sums of frame steps; a limit is met when it is met to the microsecond.
constexpr double kTimeSlack = 1e-6;

std::string Activity() {
    bool loading = false, pause = false, end = false;
    Engine::ForEachObject([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        const std::string& n = o.name();
        if (n == "LoadingScreen") loading = true;
        if (n == "GamePauseScreen" || n == "PausePanel") pause = true;
        if (n == "GameFailScreen" || n == "TimeUpScreen" || n == "WinPanel" || n == "LosePanel")
            end = true;
    });
    if (loading) return "loading";
    if (end) return "end panel";
    if (pause) return "pause";
    if (SceneManager::GetActiveScene().name() == "Gameplay") return "level";
    return "menu";
}

bool IsRewardedFormat(const std::string& f) {
    return f == "rewarded" || f == "rewardedinterstitial";
}

class Tracker {
  public:
    explicit Tracker(AdReport& report) : r_(report) {}

    void Lines(const std::vector<std::string>& lines) {
        for (const std::string& s : lines) {
            const Line l = Parse(s);
            if (l.kind == "sdk") {
                std::istringstream in(l.text);
                std::string who, verb, what, unit;
                in >> who >> verb >> what >> unit;
                if (who == "primary" && (verb == "load" || verb == "create")) units_[what] = unit;
                if (who == "primary" && verb == "show") shown_at_[what] = l.time;
                if (who == "secondary" && verb == "show") shown_at_["secondary " + what] = l.time;
            } else if (l.kind == "log") {
                if (StartsWith(l.text, "Give reward is called")) ++payments_this_frame_;
                if (StartsWith(l.text, "Rewarded ad granted a reward") ||
                    StartsWith(l.text, "Zarvo Ads Rewarded Ad Completed")) {
                    if (!r_.rewarded.empty()) r_.rewarded.back().watched = true;
                }
            }
        }
    }

    // A coin total changed (on the game thread, during a frame).
    void CoinsChanged(std::string_view key, int before, int after) {
        if (key == "TotalCoins") coins_this_frame_ += after - before;
    }

    void AfterFrame(double dt, const std::vector<std::string>& lines) {
        const double now = Time::realtimeSinceStartup();
        Lines(lines);
        if (payments_this_frame_ > 0 && !r_.rewarded.empty()) {
            RewardedView& v = r_.rewarded.back();
            v.payments += payments_this_frame_;
            v.paid += coins_this_frame_;
        }
        payments_this_frame_ = 0;
        coins_this_frame_ = 0;
        session_ = now;

        const std::string activity = Activity();
        if (r_.activities.empty() || r_.activities.back().activity != activity) {
            if (!r_.activities.empty()) r_.activities.back().to = now - dt;
            r_.activities.push_back({now - dt, now, activity});
        }
        r_.activities.back().to = now;

        if (AdsHandler* h = AdsHandler::Instance.get())
            if (h->AdCountDialogue && h->AdCountDialogue->activeInHierarchy()) countdown_ = now;

        auto& primary = sim::PrimaryAdNetwork::Shared();
        auto& secondary = sim::SecondaryAdNetwork::Shared();

        // Full-screen ads: a new one on screen is an impression.
        std::string full;
        std::string full_network;
        std::string full_unit;
        if (auto f = primary.OnScreen()) {
            full = std::string(sim::FormatName(*f));
            full_network = "primary";
            full_unit = units_[full];
        } else if (auto u = secondary.OnScreen()) {
            full = u->find("Rewarded") != std::string::npos ? "rewarded" : "interstitial";
            full_network = "secondary";
            full_unit = *u;
        }
        const std::string full_key = full_network + " " + full + " " + full_unit;
        if (!full.empty() && full_key != on_screen_) {
            AdImpression a;
            const std::string shown_key =
                full_network == "primary" ? full : "secondary " + full_unit;
            auto at = shown_at_.find(shown_key);
            a.time = at != shown_at_.end() ? at->second : now;
            a.format = full;
            a.network = full_network;
            a.placement = full_unit;
            if (last_full_) a.gap = a.time - *last_full_;
            a.announced = countdown_ && a.time - *countdown_ <= kAnnounceWindow;
            a.activity = activity;
            if (driving_ < 1.0) ++r_.summary.before_driving;
            last_full_ = a.time;
            r_.impressions.push_back(a);
            if ((full_network == "primary" && IsRewardedFormat(full)) ||
                (full_network == "secondary" && full == "rewarded")) {
                RewardedView v;
                v.time = a.time;
                v.format = full;
                v.network = full_network;
                // What the offer behind it told the player; none behind it promises nothing.
                if (AdsHandler* h = AdsHandler::Instance.get(); h && h->reward())
                    v.promised = h->reward().promised;
                r_.rewarded.push_back(v);
            }
        }
        on_screen_ = full.empty() ? std::string() : full_key;

        // Banners: each kind's time on screen, and an impression when it comes up.
        std::set<std::string> visible;
        bool top = false;
        bool large = false;
        for (const auto& b : primary.VisibleBanners()) {
            const std::string kind = std::string(sim::FormatName(b.format));
            visible.insert("primary " + kind);
            if (b.format == sim::AdFormat::LargeBanner) {
                large = true;
            } else if (b.position == sim::BannerPosition::Top ||
                       b.position == sim::BannerPosition::TopLeft ||
                       b.position == sim::BannerPosition::TopRight) {
                top = true;
            }
        }
        if (auto u = secondary.BannerShown()) {
            visible.insert("secondary banner");
            const auto p = secondary.BannerPosition();
            if (p == sim::SecondaryBannerPosition::TopCenter ||
                p == sim::SecondaryBannerPosition::TopLeft ||
                p == sim::SecondaryBannerPosition::TopRight)
                top = true;
            secondary_banner_ = *u;
        }
        for (const std::string& key : visible) {
            if (banners_.count(key)) continue;
            AdImpression a;
            a.time = now;
            a.network = key.substr(0, key.find(' '));
            a.format = key.substr(key.find(' ') + 1);
            a.placement = a.network == "primary" ? units_[a.format] : secondary_banner_;
            a.activity = activity;
            r_.impressions.push_back(a);
        }
        for (const std::string& key : visible) {
            auto open = open_spans_.find(key);
            if (open == open_spans_.end()) {
                BannerSpan span{now - dt, now, key.substr(key.find(' ') + 1),
                                key.substr(0, key.find(' '))};
                open_spans_[key] = r_.banners.size();
                r_.banners.push_back(span);
            } else {
                r_.banners[open->second].to = now;
            }
        }
        for (auto it = open_spans_.begin(); it != open_spans_.end();)
            it = visible.count(it->first) ? std::next(it) : open_spans_.erase(it);
        banners_ = visible;
        if (top) top_time_ += dt;
        if (large) large_time_ += dt;

        if (activity == "level")
            if (Vehicle* v = Vehicle::ActivePlayer(); v && std::abs(v->speed()) > 0.01f)
                driving_ += dt;
    }

    void Finish() {
        AdSummary& s = r_.summary;
        s.session = session_;
        std::vector<double> gaps;
        for (const AdImpression& a : r_.impressions) {
            if (!a.full_screen()) continue;
            ++s.full_screen;
            if (!s.first_full_screen) s.first_full_screen = a.time;
            if (a.gap) gaps.push_back(*a.gap);
            if (a.format == "interstitial" && !a.announced) ++s.unannounced_interstitials;
        }
        if (session_ > 0) {
            s.per_10_minutes = s.full_screen * 600.0 / session_;
            s.top_banner_share = top_time_ / session_;
            s.large_banner_share = large_time_ / session_;
        }
        std::sort(gaps.begin(), gaps.end());
        if (!gaps.empty()) {
            s.shortest_gap = gaps.front();
            const std::size_t n = gaps.size();
            s.median_gap = n % 2 ? gaps[n / 2] : (gaps[n / 2 - 1] + gaps[n / 2]) / 2.0;
        }
        for (const RewardedView& v : r_.rewarded) {
            if (v.flag() == "unpaid") ++s.unpaid;
            if (v.flag() == "double-paid") ++s.double_paid;
        }
    }

  private:
    AdReport& r_;
    std::map<std::string, std::string> units_;
    std::map<std::string, double> shown_at_;
    std::string on_screen_;
    std::set<std::string> banners_;
    std::map<std::string, std::size_t> open_spans_;
    std::string secondary_banner_;
    std::optional<double> last_full_;
    std::optional<double> countdown_;
    double top_time_ = 0.0;
    double large_time_ = 0.0;
    double driving_ = 0.0;
    double session_ = 0.0;
    int coins_this_frame_ = 0;
    int payments_this_frame_ = 0;
};

std::string Fixed(double v, int decimals = 3) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string JsonText(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string JsonNumber(std::optional<double> v, int decimals = 3) {
    return v ? Fixed(*v, decimals) : "null";
}

std::string Percent(double share) {
    return Fixed(share * 100.0, 1) + " %";
}

}  // namespace

std::string RewardedView::flag() const {
    if (payments > 1) return "double-paid";
    if (watched && payments == 0) return "unpaid";
    if (!watched && payments > 0) return "paid-unwatched";
    if (payments == 1 && paid != promised) return "wrong-amount";
    return watched ? "ok" : "skipped";
}

AdReport MeasureAds(std::istream& script, const std::string& name, const RunOptions& options,
                    std::ostream& err) {
    AdReport report;
    report.name = name;
    PrepareGame();
    TempFolder temp;
    std::filesystem::path dir;
    if (options.data_dir) {
        dir = *options.data_dir;
    } else if (temp.Make()) {
        dir = temp.path();
    } else {
        err << name << ": cannot make a data folder\n";
        report.status = 1;
        return report;
    }
    LineTap tap;
    std::ostream lines(&tap);
    ScriptSession session(lines, name);
    if (session.Open(dir) == ScriptSession::OpenResult::Held) {
        err << "haul: " << PrefsStore::Get().InUseProblem(dir) << "\n";
        report.status = 1;
        return report;
    }
    session.SetFramesDeferred(true);
    ScriptFeed feed(script, name, session, err);
    Tracker tracker(report);
    SetCoinTotalObserver([&tracker](std::string_view key, int before, int after) {
        tracker.CoinsChanged(key, before, after);
    });
    while (feed.Step())
        tracker.AfterFrame(session.step(), tap.Take());
    SetCoinTotalObserver({});
    tracker.Lines(tap.Take());
    tracker.Finish();
    report.status = feed.status();
    session.Close();
    return report;
}

bool ReadAdRules(std::istream& in, const std::string& name, std::vector<AdRule>& rules,
                 std::string& error) {
    static const std::set<std::string> kNames = {"min-gap",          "max-per-10-minutes",
                                                 "none-in-first",    "no-unannounced",
                                                 "max-banner-share", "rewarded-paid-once"};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string rule;
        if (!(words >> rule)) continue;
        if (!kNames.count(rule)) {
            error = name + ":" + std::to_string(number) + ": no rule " + rule;
            return false;
        }
        AdRule r{rule, 0.0, number};
        const bool flag = rule == "no-unannounced" || rule == "rewarded-paid-once";
        std::string value;
        if (!flag) {
            char* end = nullptr;
            if (!(words >> value) || (r.limit = std::strtod(value.c_str(), &end), *end != '\0') ||
                !std::isfinite(r.limit) || r.limit < 0) {
                error = name + ":" + std::to_string(number) + ": " + rule + " needs a number";
                return false;
            }
        }
        if (words >> value) {
            error = name + ":" + std::to_string(number) + ": " + rule + " takes " +
                    (flag ? "nothing" : "one number");
            return false;
        }
        rules.push_back(r);
    }
    return true;
}

std::vector<RuleResult> CheckAdRules(const AdReport& report, const std::vector<AdRule>& rules) {
    std::vector<RuleResult> results;
    const AdSummary& s = report.summary;
    const auto& imps = report.impressions;
    for (const AdRule& rule : rules) {
        RuleResult r{rule, "", true, {}};
        if (rule.name == "min-gap") {
            r.measured = s.shortest_gap ? Fixed(*s.shortest_gap, 1) + " s" : "no gap";
            for (std::size_t i = 0; i < imps.size(); ++i)
                if (imps[i].gap && *imps[i].gap < rule.limit - kTimeSlack) r.culprits.push_back(i);
        } else if (rule.name == "max-per-10-minutes") {
            // The most full-screen ads in any 10 minutes of the session (or the whole of a
            // shorter one), so a short session cannot hide a burst behind its length.
            int most = 0;
            std::vector<std::size_t> full;
            for (std::size_t i = 0; i < imps.size(); ++i)
                if (imps[i].full_screen()) full.push_back(i);
            std::size_t worst_from = 0, worst_to = 0;
            for (std::size_t a = 0, b = 0; b < full.size(); ++b) {
                while (imps[full[b]].time - imps[full[a]].time >= 600.0)
                    ++a;
                if (static_cast<int>(b - a + 1) > most) {
                    most = static_cast<int>(b - a + 1);
                    worst_from = a;
                    worst_to = b;
                }
            }
            r.measured = std::to_string(most);
            if (most > rule.limit)
                for (std::size_t k = worst_from; k <= worst_to; ++k)
                    r.culprits.push_back(full[k]);
        } else if (rule.name == "none-in-first") {
            r.measured =
                s.first_full_screen ? "first at " + Fixed(*s.first_full_screen, 1) + " s" : "none";
            for (std::size_t i = 0; i < imps.size(); ++i)
                if (imps[i].full_screen() && imps[i].time < rule.limit - kTimeSlack)
                    r.culprits.push_back(i);
        } else if (rule.name == "no-unannounced") {
            r.measured = std::to_string(s.unannounced_interstitials) + " unannounced";
            for (std::size_t i = 0; i < imps.size(); ++i)
                if (imps[i].format == "interstitial" && !imps[i].announced) r.culprits.push_back(i);
        } else if (rule.name == "max-banner-share") {
            const double most = std::max(s.top_banner_share, s.large_banner_share);
            r.measured =
                "top " + Percent(s.top_banner_share) + ", large " + Percent(s.large_banner_share);
            r.ok = most * 100.0 <= rule.limit + 1e-9;
        } else if (rule.name == "rewarded-paid-once") {
            int bad = 0;
            for (const RewardedView& v : report.rewarded)
                if (v.flag() != "ok" && v.flag() != "skipped") ++bad;
            r.measured = std::to_string(bad) + " of " + std::to_string(report.rewarded.size()) +
                         " views not paid exactly once";
            r.ok = bad == 0;
        }
        if (!r.culprits.empty()) r.ok = false;
        results.push_back(r);
    }
    return results;
}

void PrintAdReport(const AdReport& report, const std::vector<RuleResult>* rules,
                   std::ostream& out) {
    const AdSummary& s = report.summary;
    out << "Ads shown in " << report.name << " (" << Fixed(s.session, 1) << " s)\n\n";
    char row[512];
    std::snprintf(row, sizeof row, "%9s  %-20s  %-9s  %-40s  %7s  %-9s  %s\n", "time", "format",
                  "network", "placement", "gap", "countdown", "during");
    out << row;
    for (const AdImpression& a : report.impressions) {
        std::snprintf(row, sizeof row, "%9.3f  %-20s  %-9s  %-40s  %7s  %-9s  %s\n", a.time,
                      a.format.c_str(), a.network.c_str(),
                      a.placement.empty() ? "-" : a.placement.c_str(),
                      a.gap ? Fixed(*a.gap, 1).c_str() : "-",
                      a.full_screen() ? (a.announced ? "yes" : "no") : "-", a.activity.c_str());
        out << row;
    }
    auto opt = [](std::optional<double> v) { return v ? Fixed(*v, 1) + " s" : std::string("-"); };
    out << "\nSummary\n";
    out << "  full-screen ads              " << s.full_screen << " (" << Fixed(s.per_10_minutes, 1)
        << " per 10 minutes)\n";
    out << "  shortest gap                 " << opt(s.shortest_gap) << "\n";
    out << "  median gap                   " << opt(s.median_gap) << "\n";
    out << "  before 1 s of driving        " << s.before_driving << "\n";
    out << "  unannounced interstitials    " << s.unannounced_interstitials << "\n";
    out << "  top banner on screen         " << Percent(s.top_banner_share) << "\n";
    out << "  large banner on screen       " << Percent(s.large_banner_share) << "\n";
    out << "\nRewarded views\n";
    if (report.rewarded.empty()) out << "  none\n";
    for (const RewardedView& v : report.rewarded) {
        std::snprintf(row, sizeof row,
                      "  %9.3f  %-20s  %-9s  promised %5d  paid %5d in %d  watched %-3s  %s\n",
                      v.time, v.format.c_str(), v.network.c_str(), v.promised, v.paid, v.payments,
                      v.watched ? "yes" : "no", v.flag().c_str());
        out << row;
    }
    if (rules) {
        out << "\nRules\n";
        for (const RuleResult& r : *rules) {
            std::string limit =
                r.rule.name == "no-unannounced" || r.rule.name == "rewarded-paid-once"
                    ? ""
                    : " " + FormatNumber(r.rule.limit);
            std::snprintf(row, sizeof row, "  %-6s  %-28s  %s\n", r.ok ? "ok" : "broken",
                          (r.rule.name + limit).c_str(), r.measured.c_str());
            out << row;
        }
    }
}

void PrintAdReportJson(const AdReport& report, const std::vector<RuleResult>* rules,
                       std::ostream& out) {
    const AdSummary& s = report.summary;
    out << "{\n  \"session\": " << JsonText(report.name) << ",\n  \"seconds\": " << Fixed(s.session)
        << ",\n  \"impressions\": [";
    for (std::size_t i = 0; i < report.impressions.size(); ++i) {
        const AdImpression& a = report.impressions[i];
        out << (i ? ",\n" : "\n") << "    {\"time\": " << Fixed(a.time)
            << ", \"format\": " << JsonText(a.format) << ", \"network\": " << JsonText(a.network)
            << ", \"placement\": " << JsonText(a.placement) << ", \"gap\": " << JsonNumber(a.gap)
            << ", \"announced\": " << (a.announced ? "true" : "false")
            << ", \"during\": " << JsonText(a.activity) << "}";
    }
    out << "\n  ],\n  \"summary\": {\"full_screen\": " << s.full_screen
        << ", \"per_10_minutes\": " << Fixed(s.per_10_minutes, 2)
        << ", \"shortest_gap\": " << JsonNumber(s.shortest_gap)
        << ", \"median_gap\": " << JsonNumber(s.median_gap)
        << ", \"before_driving\": " << s.before_driving
        << ", \"unannounced_interstitials\": " << s.unannounced_interstitials
        << ", \"top_banner_share\": " << Fixed(s.top_banner_share, 4)
        << ", \"large_banner_share\": " << Fixed(s.large_banner_share, 4)
        << ", \"unpaid\": " << s.unpaid << ", \"double_paid\": " << s.double_paid
        << "},\n  \"rewarded\": [";
    for (std::size_t i = 0; i < report.rewarded.size(); ++i) {
        const RewardedView& v = report.rewarded[i];
        out << (i ? ",\n" : "\n") << "    {\"time\": " << Fixed(v.time)
            << ", \"format\": " << JsonText(v.format) << ", \"network\": " << JsonText(v.network)
            << ", \"promised\": " << v.promised << ", \"paid\": " << v.paid
            << ", \"payments\": " << v.payments
            << ", \"watched\": " << (v.watched ? "true" : "false")
            << ", \"flag\": " << JsonText(v.flag()) << "}";
    }
    out << "\n  ]";
    if (rules) {
        out << ",\n  \"rules\": [";
        for (std::size_t i = 0; i < rules->size(); ++i) {
            const RuleResult& r = (*rules)[i];
            out << (i ? ",\n" : "\n") << "    {\"rule\": " << JsonText(r.rule.name)
                << ", \"limit\": " << FormatNumber(r.rule.limit)
                << ", \"measured\": " << JsonText(r.measured)
                << ", \"ok\": " << (r.ok ? "true" : "false") << "}";
        }
        out << "\n  ]";
    }
    out << "\n}\n";
}

bool ReportWantsPicture(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--png") != args.end();
}

int ReportCommand(const std::vector<std::string>& args, const RunOptions& options,
                  std::ostream& out, std::ostream& err, const TimelineDrawer& draw) {
    const char* usage = "usage: haul report ads FILE|- [--json] [--rules RULES] [--png OUT.png]\n";
    if (args.size() < 2 || args[0] != "ads") {
        err << usage;
        return 2;
    }
    std::string file;
    bool json = false;
    std::optional<std::string> rules_file;
    std::optional<std::string> png;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if ((args[i] == "--rules" || args[i] == "--png") && i + 1 >= args.size()) {
            err << "haul report: " << args[i] << " needs a file\n" << usage;
            return 2;
        } else if (args[i] == "--rules") {
            rules_file = args[++i];
        } else if (args[i] == "--png") {
            png = args[++i];
        } else if (file.empty() && (args[i] == "-" || args[i][0] != '-')) {
            file = args[i];
        } else {
            err << "haul report: " << (args[i][0] == '-' ? "unknown option `" : "unexpected `")
                << args[i] << "`\n"
                << usage;
            return 2;
        }
    }
    if (file.empty()) {
        err << usage;
        return 2;
    }
    // Everything that can be wrong with the arguments is found before the session runs.
    std::vector<AdRule> rules;
    if (rules_file) {
        std::ifstream in;
        std::string why;
        if (!OpenInput(*rules_file, in, why)) {
            err << "haul: cannot open " << *rules_file << ": " << why << "\n";
            return 2;
        }
        std::string error;
        if (!ReadAdRules(in, *rules_file, rules, error)) {
            err << "haul: " << error << "\n";
            return 2;
        }
    }
    if (png) {
        std::string why;
        std::vector<std::filesystem::path> inputs;
        if (file != "-") inputs.emplace_back(file);
        if (rules_file) inputs.emplace_back(*rules_file);
        if (!CanWriteFile(*png, why, inputs)) {
            err << "haul: cannot write " << *png << ": " << why << "\n";
            return 2;
        }
        if (!draw) {
            err << "haul: this build cannot draw pictures\n";
            return 2;
        }
    }
    AdReport report;
    if (file == "-") {
        report = MeasureAds(std::cin, "-", options, err);
    } else {
        std::ifstream in;
        std::string why;
        if (!OpenInput(file, in, why)) {
            err << "haul: cannot open " << file << ": " << why << "\n";
            return 2;
        }
        report = MeasureAds(in, file, options, err);
    }
    if (report.status != 0) return report.status;
    std::vector<RuleResult> results = CheckAdRules(report, rules);
    const std::vector<RuleResult>* shown = rules_file ? &results : nullptr;
    if (json) {
        PrintAdReportJson(report, shown, out);
    } else {
        PrintAdReport(report, shown, out);
    }
    if (png) {
        std::string error;
        if (!draw(report, shown, *png, error)) {
            err << "haul: cannot draw " << *png << ": " << error << "\n";
            return 1;
        }
    }
    for (const RuleResult& r : results)
        if (!r.ok) return 1;
    return 0;
}

}  // namespace haul

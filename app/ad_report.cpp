/*
 * Replays play sessions, measures the ads they show, checks them against a rules file and prints
 * tables or JSON. ReportCommand validates its arguments, then MeasureAds runs a session with a
 * LineTap as its output and calls a Tracker after each step. The Tracker joins two sources, the
 * output lines and the networks' on-screen state, into an AdReport. CheckAdRules judges that
 * report, and when there are many sessions they are folded one by one into AdTotals. Records are
 * referred to by index, so the report's vectors only grow while a session is measured.
 */
#include "app/ad_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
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
#include "ads/rewards_script.h"
#include "app/output_path.h"
#include "engine/engine.h"
#include "physics/vehicle.h"
#include "runlong/coin_total.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

// Longer output lines are cut here: no line the report reads comes near it.
constexpr std::size_t kLongestTappedLine = 4096;

// The run's output lines, kept whole (the networks' threads write too) until the report
// reads them after each frame.
class LineTap : public std::streambuf {
  public:
    // Hands over the finished lines and leaves the tap empty. The swap keeps the lock short, and a
    // line still lacking its newline stays in partial_ for a later call.
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        out.swap(lines_);
        return out;
    }

  protected:
    // Collects one character. Past the length limit characters are dropped, but the newline still
    // ends the line, so one overlong line does not spill into the next. Returning 0 for EOF
    // reports success, because only EOF itself signals failure to the stream.
    int overflow(int c) override {
        if (c == EOF) return 0;
        std::lock_guard lock(mutex_);
        if (c == '\n') {
            lines_.push_back(std::move(partial_));
            // A moved-from string has an unspecified value, so it is cleared before the next line
            // is collected.
            partial_.clear();
        } else if (partial_.size() < kLongestTappedLine) {
            partial_ += static_cast<char>(c);
        }
        return c;
    }
    // Sends blocks through overflow so that both paths split lines alike. The cast to unsigned
    // char keeps the byte 0xFF from turning into -1, which overflow would take for EOF and drop.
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

// One output line split into its time, its kind and the rest.
struct Line {
    double time = 0.0;
    std::string kind;
    std::string text;
};

// Splits a line at its first two blanks: "12.5 sdk primary show interstitial" gives time 12.5,
// kind "sdk" and text "primary show interstitial". A line that does not begin with a number leaves
// the kind empty, so Tracker::Lines passes over it.
Line Parse(const std::string& s) {
    Line l;
    std::istringstream in(s);
    in >> l.time >> l.kind;
    std::getline(in, l.text);
    if (!l.text.empty() && l.text[0] == ' ') l.text.erase(0, 1);
    return l;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Times are sums of frame steps; a limit is met when it is met to the microsecond.
constexpr double kTimeSlack = 1e-6;

// Ads of these two formats get a RewardedView beside their impression.
bool IsRewardedFormat(const std::string& f) {
    return f == "rewarded" || f == "rewardedinterstitial";
}

// The secondary's placements are named for their format.
std::string SecondaryFormat(const std::string& unit) {
    if (unit.find("Rewarded") != std::string::npos) return "rewarded";
    if (unit.find("Banner") != std::string::npos) return "banner";
    return "interstitial";
}

// The primary client's status lines that answer a load, by the format they answer for
// (the two banner slots share theirs).
struct LoadAnswer {
    // The key of the waiting queue in Tracker::pending_ that the answer belongs to.
    const char* family;
    const char* loaded;
    // Null where the format has no separate line for a no-fill; Tracker::Answer then tells it from
    // the error message.
    const char* no_fill;
    const char* error;  // followed by the message
};
// These texts are compared with the log character by character, including the spelling
// "intersitial", so a change to a logged line has to be made here as well. Otherwise the load it
// answers stays "pending" in the report.
constexpr LoadAnswer kLoadAnswers[] = {
    {"banner", "Banner ad loaded.", nullptr, "Banner ad failed to load with error: "},
    {"interstitial", "Interstitial ad loaded.", "Interstitial ad failed to load.",
     "Interstitial ad failed to load with error: "},
    {"rewarded", "Rewarded ad loaded.", "Rewarded ad failed to load.",
     "Rewarded ad failed to load with error: "},
    {"rewardedinterstitial", "Rewarded interstitial ad loaded.",
     "Rewarded intersitial ad failed to load.",
     "Rewarded intersitial ad failed to load with error: "},
    {"appopen", "App Open ad loaded.", "App open ad failed to load.",
     "App open ad failed to load with error: "},
};

// Maps "largebanner" to "banner", because the log does not say which of the two slots an answer is
// for. Their loads therefore wait in one queue.
std::string Family(const std::string& format) {
    return format == "largebanner" ? "banner" : format;
}

// Carries the state that has to survive from one frame to the next while a session is measured.
// Lines and CoinsChanged collect what happened during a frame, AfterFrame turns it into records,
// and Finish closes what is still open and fills in the summary. Finish must come last and run
// once, since it adds to the summary's counters.
class Tracker {
  public:
    explicit Tracker(AdReport& report) : r_(report) {}

    // Reads the two kinds of line that matter: "sdk" lines tell what was asked of a network, "log"
    // lines tell what the game's own clients reported.
    void Lines(const std::vector<std::string>& lines) {
        for (const std::string& s : lines) {
            const Line l = Parse(s);
            if (l.kind == "sdk") {
                // An "sdk" text is read as network, verb, subject and unit. For the primary the
                // subject is the ad format; for the secondary it is the placement id.
                std::istringstream in(l.text);
                std::string who, verb, what, unit;
                in >> who >> verb >> what >> unit;
                // Remembers the unit last asked for in each format, because the primary reports
                // what is on screen by format alone and AfterFrame needs the unit as the
                // placement.
                if (who == "primary" && (verb == "load" || verb == "create")) units_[what] = unit;
                // The line's own time is finer than the end of the frame, so AfterFrame prefers it
                // as the start of the impression.
                if (who == "primary" && verb == "show") shown_at_[what] = l.time;
                if (who == "secondary" && verb == "show") {
                    shown_at_["secondary " + what] = l.time;
                    // Counts requests to show; whether an ad then came up is counted separately in
                    // secondary_fallbacks_shown.
                    ++r_.summary.secondary_fallbacks;
                }
                if (who == "primary" && verb == "load") {
                    const bool refused =
                        l.text.size() >= 8 && l.text.compare(l.text.size() - 8, 8, " refused") == 0;
                    // A refused load is finished at once with a load time of 0. It is not queued,
                    // because the queues are answered oldest first and it would take the answer
                    // meant for a later load.
                    AdRequest q{l.time, "primary", what, unit, "pending", std::nullopt};
                    if (refused) {
                        q.result = "error";
                        q.load_time = 0.0;
                        r_.requests.push_back(q);
                    } else {
                        // A new banner replaces the slot's view; the old one's load never answers.
                        if (what == "banner" || what == "largebanner") {
                            // The queue is shared by both banner slots, so only entries of the
                            // same format are dropped. With a large banner and a normal banner
                            // waiting, a new normal banner marks the second as "replaced" and
                            // leaves the first to be answered.
                            auto& queue = pending_["banner"];
                            for (auto it = queue.begin(); it != queue.end();) {
                                if (r_.requests[*it].format == what) {
                                    r_.requests[*it].result = "replaced";
                                    it = queue.erase(it);
                                } else {
                                    ++it;
                                }
                            }
                        }
                        // Stores the index the request is about to get. A pointer would dangle
                        // when the vector grows.
                        pending_[Family(what)].push_back(r_.requests.size());
                        r_.requests.push_back(q);
                    }
                }
                if (who == "secondary" && verb == "load") {
                    // Queued by placement id, since the secondary's failure lines name the
                    // placement. The prefix keeps these keys apart from the primary's formats.
                    pending_["secondary " + what].push_back(r_.requests.size());
                    r_.requests.push_back(
                        {l.time, "secondary", SecondaryFormat(what), what, "pending", {}});
                }
            } else if (l.kind == "log") {
                // RewardsScript logs this line once for each payment, just before it changes the
                // total, so counting the lines counts the payments even if an amount is zero.
                if (StartsWith(l.text, "Give reward is called")) ++payments_this_frame_;
                if (StartsWith(l.text, "Rewarded ad granted a reward") ||
                    StartsWith(l.text, "Zarvo Ads Rewarded Ad Completed")) {
                    // A completion belongs to the rewarded view opened last. Without one on record
                    // the line changes nothing here.
                    if (!r_.rewarded.empty()) r_.rewarded.back().watched = true;
                    // Only the primary needs earned_: Left reads the secondary's ending from the
                    // network itself.
                    if (StartsWith(l.text, "Rewarded ad granted")) earned_ = true;
                }
                if (l.text.find("ad recorded a click.") != std::string::npos) clicked_ = true;
                Answer(l);
            }
        }
    }

    // A coin total changed (on the game thread, during a frame).
    void CoinsChanged(std::string_view key, int before, int after) {
        // Adds up the net change of the main total within the frame; other stored totals are
        // ignored. A payment of 500 and a purchase of 200 in the same frame leave 300.
        if (key == "TotalCoins") coins_this_frame_ += after - before;
    }

    // Runs after each frame with the lines that frame wrote. The lines go first because they set
    // the payments, show times and clicks used below. Payments are credited before a new ad is
    // recorded, so they go to the view that was already open and not to one that comes up in the
    // same frame.
    void AfterFrame(double dt, const std::vector<std::string>& lines) {
        const double now = Time::realtimeSinceStartup();
        Lines(lines);
        // Coins count towards a view only in a frame that logged a payment, so coins earned or
        // spent in other frames are left out of what the view paid. Both counters are cleared
        // either way.
        if (payments_this_frame_ > 0 && !r_.rewarded.empty()) {
            RewardedView& v = r_.rewarded.back();
            v.payments += payments_this_frame_;
            v.paid += coins_this_frame_;
        }
        payments_this_frame_ = 0;
        coins_this_frame_ = 0;
        // The time of the last frame measured becomes the length of the session in Finish.
        session_ = now;

        const std::string activity = AdActivity();
        const std::string scene = SceneManager::GetActiveScene().name();
        // Keeps the activity spans joined end to end. With a step of 0.02 s, a change seen at
        // 10.00 s ends the old span at 9.98 and starts the new one there; an unchanged activity
        // only has its end moved on.
        if (r_.activities.empty() || r_.activities.back().activity != activity) {
            if (!r_.activities.empty()) r_.activities.back().to = now - dt;
            r_.activities.push_back({now - dt, now, activity});
        }
        r_.activities.back().to = now;
        // Runs before this frame's ad is recorded, so a scene change names the ads already waiting
        // for a trigger. One that comes up during this frame's loading waits for the next change.
        if (scene != scene_) {
            SceneChanged(scene_, scene);
            scene_ = scene;
        }

        // Notes the last moment the countdown panel was visible and the scene it was in. This has
        // to come before the full-screen check, which uses the moment to mark an ad as announced
        // and the scene to name its trigger.
        if (AdsHandler* h = AdsHandler::Instance.get())
            if (h->AdCountDialogue && h->AdCountDialogue->activeInHierarchy()) {
                countdown_ = now;
                countdown_scene_ = scene;
            }

        auto& primary = sim::PrimaryAdNetwork::Shared();
        auto& secondary = sim::SecondaryAdNetwork::Shared();
        for (auto& [key, queue] : pending_) {
            // The secondary client logs failed loads but not successful ones, so success is found
            // by asking the network after each frame. The load time is therefore rounded up to the
            // end of a frame.
            if (!StartsWith(key, "secondary ")) continue;
            // Skips the ten characters of "secondary " to get back the placement id.
            const std::string unit = key.substr(10);
            if (!queue.empty() && secondary.Ready(unit)) {
                AdRequest& q = r_.requests[queue.front()];
                q.result = "loaded";
                q.load_time = now - q.time;
                queue.pop_front();
            }
        }

        // Full-screen ads: a new one on screen is an impression.
        std::string full;
        std::string full_network;
        std::string full_unit;
        // The primary is asked first, so if both networks report an ad the primary's is the one
        // recorded.
        if (auto f = primary.OnScreen()) {
            full = std::string(sim::FormatName(*f));
            full_network = "primary";
            full_unit = units_[full];
        } else if (auto u = secondary.OnScreen()) {
            full = SecondaryFormat(*u);
            full_network = "secondary";
            full_unit = *u;
        }
        const std::string full_key = full_network + " " + full + " " + full_unit;
        // Closes the old ad before a new one is opened, also when one ad gives way to another
        // without an empty frame between them. Left works on current_, which the block below
        // overwrites.
        if (current_ && (full.empty() || full_key != on_screen_)) Left();
        if (!full.empty() && full_key != on_screen_) {
            AdImpression a;
            const std::string shown_key =
                full_network == "primary" ? full : "secondary " + full_unit;
            auto at = shown_at_.find(shown_key);
            // Falls back to the end of the frame when no show line was seen for this ad.
            a.time = at != shown_at_.end() ? at->second : now;
            a.format = full;
            a.network = full_network;
            a.placement = full_unit;
            // A gap runs from the start of one full-screen ad to the start of the next, whatever
            // their format or network. Ads at 30.0 s and 95.5 s have a gap of 65.5 s on the
            // second; the first ad of a session has none.
            if (last_full_) a.gap = a.time - *last_full_;
            // Announced means that the countdown panel was last visible no more than
            // kAnnounceWindow before the ad started. A panel still up when the ad starts counts
            // too.
            a.announced = countdown_ && a.time - *countdown_ <= kAnnounceWindow;
            a.activity = activity;
            a.scene = scene;
            // Trigger reads the format, the announced mark and the activity, so they have to be
            // filled in by now.
            a.trigger = Trigger(a);
            // Counts ads that came up before the player had driven for a full second in this
            // session, added up over its levels.
            if (driving_ < 1.0) ++r_.summary.before_driving;
            if (full_network == "secondary") ++r_.summary.secondary_fallbacks_shown;
            last_full_ = a.time;
            if (IsRewardedFormat(full)) {
                RewardedView v;
                v.time = a.time;
                v.format = full;
                v.network = full_network;
                // What the offer behind it told the player; none behind it promises nothing.
                if (AdsHandler* h = AdsHandler::Instance.get(); h && h->reward())
                    v.promised = h->reward().promised;
                // Both amounts are copied as the ad comes up, because a later offer can overwrite
                // them before this view is paid.
                if (RewardsScript* rewards = RewardsScript::_instance.get())
                    v.pending = rewards->coins;
                // The size before push_back is the index the view will have; the same holds for
                // current_ below.
                a.rewarded = r_.rewarded.size();
                r_.rewarded.push_back(v);
            }
            current_ = r_.impressions.size();
            clicked_ = false;
            earned_ = false;
            // The secondary gives a running number of clicks, not an event for each. The number at
            // the start is kept, and a different one while the ad is up means that this ad was
            // clicked.
            secondary_clicks_ = secondary.ClicksSoFar();
            r_.impressions.push_back(a);
        }
        if (current_) {
            // The last frame that still showed the ad; Left takes it as the end of its time on
            // screen.
            last_seen_ = now;
            if (secondary.ClicksSoFar() != secondary_clicks_) clicked_ = true;
        }
        on_screen_ = full.empty() ? std::string() : full_key;

        // Banners: each kind's time on screen, and an impression when it comes up.
        std::set<std::string> visible;
        bool top = false;
        bool large = false;
        for (const auto& b : primary.VisibleBanners()) {
            const std::string kind = std::string(sim::FormatName(b.format));
            visible.insert("primary " + kind);
            // A large banner is tallied on its own, wherever it stands. Any other banner counts
            // only at the top; elsewhere it still gets an impression and a span but adds to
            // neither share.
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
        // banners_ still holds the kinds visible in the previous frame, so only a kind that has
        // just come up passes. A banner that is hidden and shown again gives a second impression.
        // Trigger, gap and outcome stay empty for banners.
        for (const std::string& key : visible) {
            if (banners_.count(key)) continue;
            AdImpression a;
            a.time = now;
            a.network = key.substr(0, key.find(' '));
            a.format = key.substr(key.find(' ') + 1);
            a.placement = a.network == "primary" ? units_[a.format] : secondary_banner_;
            a.activity = activity;
            a.scene = scene;
            r_.impressions.push_back(a);
        }
        for (const std::string& key : visible) {
            // open_spans_ leads from a visible kind to its span in the report. A kind seen for the
            // first time starts a span at the beginning of this frame; after that only the end
            // moves.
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
        // Forgets the kinds that are gone, so that a later return opens a new span instead of
        // stretching the old one over the break. The erased entry's successor is taken from erase,
        // since its own iterator is no longer valid.
        for (auto it = open_spans_.begin(); it != open_spans_.end();)
            it = visible.count(it->first) ? std::next(it) : open_spans_.erase(it);
        banners_ = visible;
        // A full-screen ad over a banner hides it: on screen, but nobody sees it.
        const bool covered = !full.empty();
        if (top) top_time_ += dt;
        if (large) large_time_ += dt;
        if (top && !covered) top_visible_ += dt;
        if (large && !covered) large_visible_ += dt;

        // Counts driving time only while the vehicle moves; the absolute value lets reversing
        // count, and the small threshold leaves out a vehicle that is practically at rest.
        if (activity == "level")
            if (Vehicle* v = Vehicle::ActivePlayer(); v && std::abs(v->speed()) > 0.01f)
                driving_ += dt;
    }

    // Closes the record after the last frame, then derives the summary. The triggers and the last
    // ad's outcome are settled first, while the gaps and counts come from the finished list of
    // impressions.
    void Finish() {
        if (current_) {
            AdImpression& a = r_.impressions[*current_];
            // An ad still up gets this outcome and no time on screen, since its end was not seen.
            a.outcome = "up at the end";
            current_.reset();
        }
        // An empty next scene settles the ads still marked "loading": after "Gameplay" they become
        // "leaving a level", otherwise "scene change".
        if (scene_ != "") SceneChanged(scene_, "");
        AdSummary& s = r_.summary;
        s.session = session_;
        std::vector<double> gaps;
        for (const AdImpression& a : r_.impressions) {
            if (!a.full_screen()) continue;
            ++s.full_screen;
            // Full-screen ads are recorded in the order they came up, so the first one met is the
            // earliest.
            if (!s.first_full_screen) s.first_full_screen = a.time;
            if (a.gap) gaps.push_back(*a.gap);
            if (a.format == "interstitial" && !a.announced) ++s.unannounced_interstitials;
        }
        if (!gaps.empty()) {
            std::sort(gaps.begin(), gaps.end());
            s.shortest_gap = gaps.front();
            const std::size_t n = gaps.size();
            // With an even number of gaps the median is the mean of the middle two: 40, 60, 90 and
            // 200 s give (60 + 90) / 2 = 75 s.
            s.median_gap = n % 2 ? gaps[n / 2] : (gaps[n / 2 - 1] + gaps[n / 2]) / 2.0;
        }
        // Guards the divisions for a session without any measured time, where the rates and shares
        // keep their initial values.
        if (s.session > 0) {
            // Scales to ten minutes whatever the length: 4 ads in 240 s give 4 * 600 / 240 = 10.
            s.per_10_minutes = s.full_screen * 600.0 / s.session;
            s.top_banner_share = top_time_ / s.session;
            s.large_banner_share = large_time_ / s.session;
            // With the top banner up for 300 s of a 600 s session, 30 s of it under full-screen
            // ads, the on-screen share is 0.5 and the visible share 0.45.
            s.top_banner_visible_share = top_visible_ / s.session;
            s.large_banner_visible_share = large_visible_ / s.session;
        }
        for (const RewardedView& v : r_.rewarded) {
            if (v.flag() == "unpaid") ++s.unpaid;
            if (v.flag() == "double-paid") ++s.double_paid;
        }
    }

  private:
    // The full-screen ad on screen has gone.
    void Left() {
        // Needs current_ to be set; AfterFrame calls it only then. The time on screen ends with
        // the last frame that showed the ad and is kept from going below zero.
        AdImpression& a = r_.impressions[*current_];
        a.on_screen = std::max(0.0, last_seen_ - a.time);
        // A click outranks the other endings, so a rewarded ad that was clicked and then completed
        // reads "clicked". Whether it was watched is kept separately in its RewardedView.
        if (clicked_) {
            a.outcome = "clicked";
        } else if (a.network == "secondary") {
            const auto ending = sim::SecondaryAdNetwork::Shared().LastEnding();
            a.outcome = ending == sim::CompletionState::Completed ? "completed"
                        : ending == sim::CompletionState::Skipped ? "skipped"
                                                                  : "closed";
        } else if (a.rewarded_format()) {
            a.outcome = earned_ ? "completed" : "skipped";
        } else {
            a.outcome = "closed";
        }
        current_.reset();
    }

    // What asked for the ad, from what the game was doing when it went up. An ad asked for
    // while the loading screen is up is named once the next scene shows where it led.
    std::string Trigger(const AdImpression& a) const {
        // The order of the tests decides. App-open and rewarded ads are named by their format
        // alone, an announced ad by the scene of its countdown, and only the rest by the activity.
        // An announced interstitial that comes up over the end panel is thus named for its
        // countdown and not "level end".
        if (a.format == "appopen") return "return to app";
        if (IsRewardedFormat(a.format)) return "rewarded offer";
        if (a.announced)
            return countdown_scene_ == "Gameplay" ? "free-drive timer" : "play countdown";
        if (a.activity == "pause") return "pause button";
        if (a.activity == "end panel") return "level end";
        if (a.activity == "loading") return "loading";
        return "other";
    }

    void SceneChanged(const std::string& from, const std::string& to) {
        for (AdImpression& a : r_.impressions) {
            // Only ads still marked "loading" are renamed, so a name once given survives later
            // scene changes.
            if (a.trigger != "loading") continue;
            if (to == "Gameplay") {
                a.trigger = "level play";
            } else if (from == "Gameplay") {
                // Tested before the menu, so going from "Gameplay" to "MainMenu" reads "leaving a
                // level" and not "back to the menu".
                a.trigger = "leaving a level";
            } else if (to == "MainMenu") {
                a.trigger = "back to the menu";
            } else {
                a.trigger = "scene change";
            }
        }
    }

    // A status line that answers the oldest load of its format still waiting.
    void Answer(const Line& l) {
        // Takes apart the line ZarvoAds writes for a failed load: prefix, unit, kind and message,
        // joined by " - ". The prefix is 23 characters long. In "Error loading Ad Unit: A - NoFill
        // - text" the unit is "A" and the kind starts three characters after the dash's leading
        // space.
        if (StartsWith(l.text, "Error loading Ad Unit: ")) {
            const std::string rest = l.text.substr(23);
            const std::size_t dash = rest.find(" - ");
            // Without a separator the unit cannot be told, so the load is left waiting.
            if (dash == std::string::npos) return;
            const std::string unit = rest.substr(0, dash);
            const bool no_fill = rest.compare(dash + 3, 7, "NoFill ") == 0;
            Resolve("secondary " + unit, no_fill ? "no-fill" : "error", l.time);
            return;
        }
        // The first entry that matches ends the search, so one line answers at most one load.
        for (const LoadAnswer& a : kLoadAnswers) {
            if (StartsWith(l.text, a.error)) {
                // Banners report a no-fill as a failure with the network's own words.
                const bool no_fill = l.text.substr(std::string_view(a.error).size()) == "No fill.";
                Resolve(a.family, no_fill ? "no-fill" : "error", l.time);
                return;
            }
            if (a.no_fill && l.text == a.no_fill) {
                Resolve(a.family, "no-fill", l.time);
                return;
            }
            if (StartsWith(l.text, a.loaded)) {
                Resolve(a.family, "loaded", l.time);
                return;
            }
        }
    }

    // Settles the oldest waiting load under a key. With loads at 2.0 s and 5.0 s, an answer at 6.5
    // s goes to the first and gives it a load time of 4.5 s. An answer with no load waiting is
    // ignored. Failures get a load time too.
    void Resolve(const std::string& key, const char* result, double time) {
        auto it = pending_.find(key);
        if (it == pending_.end() || it->second.empty()) return;
        AdRequest& q = r_.requests[it->second.front()];
        it->second.pop_front();
        q.result = result;
        q.load_time = time - q.time;
    }

    AdReport& r_;
    // The unit last requested, by primary format.
    std::map<std::string, std::string> units_;
    // When each ad was last asked to show: by format for the primary, by "secondary " and the
    // placement id for the secondary.
    std::map<std::string, double> shown_at_;
    std::map<std::string, std::deque<std::size_t>> pending_;  // loads waiting, oldest first
    // Network, format and unit of the full-screen ad seen in the last frame; empty when there was
    // none.
    std::string on_screen_;
    std::optional<std::size_t> current_;  // the full-screen impression on screen
    double last_seen_ = 0.0;
    bool clicked_ = false;
    bool earned_ = false;
    std::uint64_t secondary_clicks_ = 0;
    std::set<std::string> banners_;
    std::map<std::string, std::size_t> open_spans_;
    std::string secondary_banner_;
    std::string scene_;
    // Start of the latest full-screen ad. It stays set after that ad has gone, because the next
    // gap is measured from it.
    std::optional<double> last_full_;
    std::optional<double> countdown_;
    std::string countdown_scene_;
    double top_time_ = 0.0;
    double large_time_ = 0.0;
    double top_visible_ = 0.0;
    double large_visible_ = 0.0;
    double driving_ = 0.0;
    double session_ = 0.0;
    int coins_this_frame_ = 0;
    int payments_this_frame_ = 0;
};

// Formats with a fixed number of decimals; 12.3456 with one decimal gives "12.3". The buffer size
// passed to snprintf limits what is written.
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

// A missing value becomes null, so a reader can tell "not measured" from zero.
std::string JsonNumber(std::optional<double> v, int decimals = 3) {
    return v ? Fixed(*v, decimals) : "null";
}

std::string Percent(double share) {
    return Fixed(share * 100.0, 1) + " %";
}

}  // namespace

// The order of the tests makes the flags exclude one another. Two payments read "double-paid"
// whatever their sum. One payment of 400 for a promise of 500 on a watched view reads
// "wrong-amount". What reaches the last line is either a watched view paid once in full, or one
// neither watched nor paid.
std::string RewardedView::flag() const {
    if (payments > 1) return "double-paid";
    if (watched && payments == 0) return "unpaid";
    if (!watched && payments > 0) return "paid-unwatched";
    if (payments == 1 && paid != promised) return "wrong-amount";
    return watched ? "ok" : "skipped";
}

AdReport MeasureAds(std::istream& script, const std::string& name, const RunOptions& options,
                    std::ostream& err) {
    // A failure to set up is told by a nonzero status in a report that is otherwise empty, so
    // callers have to look at the status before they use the measurements.
    AdReport report;
    report.name = name;
    PrepareGame();
    // Declared before the session so that it is destroyed after it: the folder's owner outlives
    // the session that stores its data there.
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
    // The session cannot use a data folder that is already held, so nothing is measured.
    if (session.Open(dir) == ScriptSession::OpenResult::Held) {
        err << "haul: " << PrefsStore::Get().InUseProblem(dir) << "\n";
        report.status = 1;
        return report;
    }
    session.SetFramesDeferred(true);
    ScriptFeed feed(script, name, session, err);
    Tracker tracker(report);
    // Coin changes arrive while a step runs and are collected for the AfterFrame call that follows
    // it. The observer is installed only after the last early return, so no path leaves it behind.
    SetCoinTotalObserver([&tracker](std::string_view key, int before, int after) {
        tracker.CoinsChanged(key, before, after);
    });
    // Each step is measured before the next one runs, because the state of the networks and the
    // scene is read live and the next frame would overwrite it.
    while (feed.Step())
        tracker.AfterFrame(session.step(), tap.Take());
    // The observer holds a reference to the local tracker, so it has to be removed before this
    // function returns.
    SetCoinTotalObserver({});
    // Takes in what was written after the last measured frame, so late answers to loads still
    // count before Finish settles the summary.
    tracker.Lines(tap.Take());
    tracker.Finish();
    report.status = feed.status();
    session.Close();
    return report;
}

// ---- Rules ----

namespace {

// Together with the list below, these are the names a rules file may use; those here take no
// number. A new rule also needs a branch in CheckAdRules, because a name without one passes there
// with nothing measured, and a unit in RuleUnit if it does not count ads.
constexpr const char* kFlagRules[] = {"no-unannounced", "rewarded-paid-once", "none-while-driving",
                                      "none-before-result"};
constexpr const char* kValueRules[] = {"min-gap",         "max-per-10-minutes",
                                       "none-in-first",   "max-banner-share",
                                       "imposed-min-gap", "imposed-none-in-first"};

}  // namespace

// Decides whether a number is expected after the name and whether a limit is printed.
bool AdRule::flag() const {
    return std::find_if(std::begin(kFlagRules), std::end(kFlagRules),
                        [&](const char* n) { return name == n; }) != std::end(kFlagRules);
}

// The unit becomes part of the JSON keys, as in "limit_s" and "measured_s" for "min-gap", and sets
// the number of decimals there. Changing it renames keys in the output.
std::string RuleUnit(const std::string& rule) {
    if (rule == "max-banner-share") return "percent";
    if (rule == "rewarded-paid-once") return "views";
    if (rule == "min-gap" || rule == "none-in-first" || rule == "imposed-min-gap" ||
        rule == "imposed-none-in-first")
        return "s";
    return "ads";
}

// Reads one rule from each line, such as "min-gap 60 # seconds". It stops at the first mistake and
// reports the file name and line number; rules read before it stay in the vector, so callers
// should use the vector only when this returns true.
bool ReadAdRules(std::istream& in, const std::string& name, std::vector<AdRule>& rules,
                 std::string& error) {
    std::set<std::string> names(std::begin(kFlagRules), std::end(kFlagRules));
    names.insert(std::begin(kValueRules), std::end(kValueRules));
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string rule;
        // A line that is blank, or blank once its comment is cut off, is skipped but has been
        // counted, so reported line numbers match the file.
        if (!(words >> rule)) continue;
        if (!names.count(rule)) {
            error = name + ":" + std::to_string(number) + ": no rule " + rule;
            return false;
        }
        AdRule r{rule, 0.0, number};
        const bool flag = r.flag();
        std::string value;
        if (!flag) {
            char* end = nullptr;
            // The comma operator converts the word first and then looks at where the conversion
            // stopped, so "60s" is refused. Infinite, not-a-number and negative limits are refused
            // as well, while 0 is accepted.
            if (!(words >> value) || (r.limit = std::strtod(value.c_str(), &end), *end != '\0') ||
                !std::isfinite(r.limit) || r.limit < 0) {
                error = name + ":" + std::to_string(number) + ": " + rule + " needs a number";
                return false;
            }
        }
        // Any further word is an error, which catches a number after a flag rule as well as a
        // second number.
        if (words >> value) {
            error = name + ":" + std::to_string(number) + ": " + rule + " takes " +
                    (flag ? "nothing" : "one number");
            return false;
        }
        rules.push_back(r);
    }
    return true;
}

// Turns the rules into limits, where the strictest of several wins. With "min-gap 60" and
// "imposed-min-gap 90" the gap becomes 90 s and the second rule's name is kept with it; on equal
// limits the first one named stays. Rules about banner share and payment set no limit here.
AdLimits LimitsOf(const std::vector<AdRule>& rules) {
    AdLimits l;
    for (const AdRule& r : rules) {
        if (r.name == "min-gap" || r.name == "imposed-min-gap") {
            if (!l.min_gap || r.limit > *l.min_gap) {
                l.min_gap = r.limit;
                l.min_gap_rule = r.name;
            }
        } else if (r.name == "none-in-first" || r.name == "imposed-none-in-first") {
            if (!l.none_in_first || r.limit > *l.none_in_first) {
                l.none_in_first = r.limit;
                l.none_in_first_rule = r.name;
            }
        } else if (r.name == "max-per-10-minutes") {
            // Ads are counted whole, so 2.5 allows 2. The small addition keeps a limit that lies
            // just under a whole number through rounding from losing one.
            const int most = static_cast<int>(std::floor(r.limit + 1e-9));
            // For a maximum the smaller number is the stricter one, the opposite of the two limits
            // above.
            if (!l.max_per_10_minutes || most < *l.max_per_10_minutes) l.max_per_10_minutes = most;
        } else if (r.name == "no-unannounced") {
            l.announced_only = true;
        } else if (r.name == "none-while-driving") {
            l.none_while_driving = true;
        } else if (r.name == "none-before-result") {
            l.none_before_result = true;
        }
    }
    return l;
}

// Judges each rule by itself and returns one result per rule in the order given; AdTotals::Add
// relies on that order. A result starts as ok and fails when impressions break the rule, except
// where a branch sets ok itself.
std::vector<RuleResult> CheckAdRules(const AdReport& report, const std::vector<AdRule>& rules) {
    std::vector<RuleResult> results;
    const AdSummary& s = report.summary;
    const auto& imps = report.impressions;
    // Collects the indexes of the impressions that break a rule; they index report.impressions,
    // banners included.
    auto count = [&](RuleResult& r, auto&& breaks) {
        for (std::size_t i = 0; i < imps.size(); ++i)
            if (breaks(imps[i])) r.culprits.push_back(i);
    };
    for (const AdRule& rule : rules) {
        RuleResult r{rule, "", std::nullopt, true, {}};
        if (rule.name == "min-gap") {
            r.value = s.shortest_gap;
            r.measured = s.shortest_gap ? Fixed(*s.shortest_gap, 1) + " s" : "no gap";
            // The slack forgives rounding in times added up from frame steps: with a limit of 60
            // s, a gap of 59.9999995 s passes.
            count(r,
                  [&](const AdImpression& a) { return a.gap && *a.gap < rule.limit - kTimeSlack; });
        } else if (rule.name == "imposed-min-gap") {
            // Judges only ads the player did not ask for, but their gap runs from the full-screen
            // ad before them, even a rewarded one.
            for (const AdImpression& a : imps)
                if (a.imposed() && a.gap && (!r.value || *a.gap < *r.value)) r.value = a.gap;
            r.measured = r.value ? Fixed(*r.value, 1) + " s before an unasked ad" : "no gap";
            count(r, [&](const AdImpression& a) {
                return a.imposed() && a.gap && *a.gap < rule.limit - kTimeSlack;
            });
        } else if (rule.name == "max-per-10-minutes") {
            // The most full-screen ads in any 10 minutes of the session (or the whole of a
            // shorter one), so a short session cannot hide a burst behind its length.
            int most = 0;
            std::vector<std::size_t> full;
            for (std::size_t i = 0; i < imps.size(); ++i)
                if (imps[i].full_screen()) full.push_back(i);
            std::size_t worst_from = 0, worst_to = 0;
            // Moves a window along the ads: b takes in the next one, and a moves up until the two
            // are less than 600 s apart. Ads at 0, 100, 650 and 700 s give counts of 1, 2, 2 and
            // 2, because 650 drops the ad at 0 and 700 drops the one at 100. The first window to
            // reach the highest count is kept.
            for (std::size_t a = 0, b = 0; b < full.size(); ++b) {
                while (imps[full[b]].time - imps[full[a]].time >= 600.0)
                    ++a;
                if (static_cast<int>(b - a + 1) > most) {
                    most = static_cast<int>(b - a + 1);
                    worst_from = a;
                    worst_to = b;
                }
            }
            r.value = most;
            r.measured = std::to_string(most);
            // The whole of the worst window is named, not just the ads beyond the limit, since it
            // is their crowding together that breaks the rule.
            if (most > rule.limit)
                for (std::size_t k = worst_from; k <= worst_to; ++k)
                    r.culprits.push_back(full[k]);
        } else if (rule.name == "none-in-first") {
            r.value = s.first_full_screen;
            r.measured =
                s.first_full_screen ? "first at " + Fixed(*s.first_full_screen, 1) + " s" : "none";
            // Names each full-screen ad that came too early, while the measured value shows the
            // first one only.
            count(r, [&](const AdImpression& a) {
                return a.full_screen() && a.time < rule.limit - kTimeSlack;
            });
        } else if (rule.name == "imposed-none-in-first") {
            for (const AdImpression& a : imps)
                if (a.imposed() && !r.value) r.value = a.time;
            r.measured = r.value ? "first unasked at " + Fixed(*r.value, 1) + " s" : "none";
            count(r, [&](const AdImpression& a) {
                return a.imposed() && a.time < rule.limit - kTimeSlack;
            });
        } else if (rule.name == "no-unannounced") {
            r.value = s.unannounced_interstitials;
            r.measured = std::to_string(s.unannounced_interstitials) + " unannounced";
            count(r,
                  [](const AdImpression& a) { return a.format == "interstitial" && !a.announced; });
        } else if (rule.name == "none-while-driving") {
            // The pause screen counts as part of a level here. The value is the number of
            // culprits, so it has to be read after they are collected.
            count(r, [](const AdImpression& a) {
                return a.imposed() && (a.activity == "level" || a.activity == "pause");
            });
            r.value = static_cast<double>(r.culprits.size());
            r.measured = std::to_string(r.culprits.size()) + " during a level";
        } else if (rule.name == "none-before-result") {
            count(r,
                  [](const AdImpression& a) { return a.imposed() && a.activity == "end panel"; });
            r.value = static_cast<double>(r.culprits.size());
            r.measured = std::to_string(r.culprits.size()) + " over a result panel";
        } else if (rule.name == "max-banner-share") {
            // What the player saw: a full-screen ad over a banner hides it.
            const double most = std::max(s.top_banner_visible_share, s.large_banner_visible_share);
            // The larger of the two shares is judged; they are not added together. No single ad is
            // to blame for a share, so ok is set directly and there are no culprits.
            r.value = most * 100.0;
            r.measured = "top " + Percent(s.top_banner_visible_share) + " visible (" +
                         Percent(s.top_banner_share) + " on screen), large " +
                         Percent(s.large_banner_visible_share) + " visible (" +
                         Percent(s.large_banner_share) + " on screen)";
            r.ok = most * 100.0 <= rule.limit + 1e-9;
        } else if (rule.name == "rewarded-paid-once") {
            int bad = 0;
            for (std::size_t i = 0; i < imps.size(); ++i) {
                if (!imps[i].rewarded) continue;
                const std::string flag = report.rewarded[*imps[i].rewarded].flag();
                // A skipped view that paid nothing is fine. Unpaid, double-paid, paid without
                // being watched and a wrong amount all break the rule.
                if (flag != "ok" && flag != "skipped") {
                    ++bad;
                    r.culprits.push_back(i);
                }
            }
            r.value = bad;
            r.measured = std::to_string(bad) + " of " + std::to_string(report.rewarded.size()) +
                         " views not paid exactly once";
            r.ok = bad == 0;
        }
        // The common ending for the branches that only collect culprits; it can turn a result to
        // broken but not back to ok.
        if (!r.culprits.empty()) r.ok = false;
        results.push_back(r);
    }
    return results;
}

// ---- One session: the table and the JSON ----

namespace {

std::string OrDash(const std::string& s) {
    return s.empty() ? "-" : s;
}

// The rule as it would stand in a rules file, also used to name the broken rules of a session.
std::string LimitText(const AdRule& r) {
    return r.flag() ? r.name : r.name + " " + FormatNumber(r.limit);
}

// Groups the loads by network and format and prints them in the order of that key. A comparison
// adds 1 or 0, so each load falls into the one column that matches its result.
void PrintRequests(const AdReport& report, std::ostream& out) {
    struct Count {
        int asked = 0, loaded = 0, no_fill = 0, error = 0, replaced = 0, pending = 0;
        double seconds = 0.0;
    };
    std::map<std::string, Count> by;
    for (const AdRequest& q : report.requests) {
        Count& c = by[q.network + " " + q.format];
        ++c.asked;
        c.loaded += q.result == "loaded";
        c.no_fill += q.result == "no-fill";
        c.error += q.result == "error";
        c.replaced += q.result == "replaced";
        c.pending += q.result == "pending";
        if (q.load_time) c.seconds += *q.load_time;
    }
    char row[256];
    std::snprintf(row, sizeof row, "  %-24s  %5s  %6s  %7s  %5s  %8s  %7s  %9s\n", "", "asked",
                  "loaded", "no-fill", "error", "replaced", "pending", "mean load");
    out << row;
    for (const auto& [key, c] : by) {
        // The mean covers the loads that got an answer, failures included: three loaded and one
        // no-fill that took 6 s together give 1.50 s. Replaced and pending loads have no load time
        // and are left out, and with no answers a dash avoids dividing by zero.
        const int answered = c.loaded + c.no_fill + c.error;
        std::snprintf(row, sizeof row, "  %-24s  %5d  %6d  %7d  %5d  %8d  %7d  %9s\n", key.c_str(),
                      c.asked, c.loaded, c.no_fill, c.error, c.replaced, c.pending,
                      answered ? (Fixed(c.seconds / answered, 2) + " s").c_str() : "-");
        out << row;
    }
}

std::string JsonBool(bool b) {
    return b ? "true" : "false";
}

}  // namespace

// Writes the report as text. A null rules pointer leaves out the rules section, which differs from
// an empty list: that prints the heading with nothing under it.
void PrintAdReport(const AdReport& report, const std::vector<RuleResult>* rules,
                   std::ostream& out) {
    const AdSummary& s = report.summary;
    out << "Ads shown in " << report.name << " (" << Fixed(s.session, 1) << " s)\n\n";
    char row[640];
    std::snprintf(row, sizeof row, "%9s  %-20s  %-9s  %-40s  %7s  %-9s  %-9s  %-16s  %6s  %s\n",
                  "time", "format", "network", "placement", "gap", "countdown", "during", "trigger",
                  "up", "outcome");
    out << row;
    for (const AdImpression& a : report.impressions) {
        // The pointers into temporary strings stay valid here, because the temporaries live until
        // the whole call has ended. Moving one into a const char* variable beforehand would leave
        // it dangling.
        std::snprintf(row, sizeof row,
                      "%9.3f  %-20s  %-9s  %-40s  %7s  %-9s  %-9s  %-16s  %6s  %s\n", a.time,
                      a.format.c_str(), a.network.c_str(), OrDash(a.placement).c_str(),
                      a.gap ? Fixed(*a.gap, 1).c_str() : "-",
                      a.full_screen() ? (a.announced ? "yes" : "no") : "-", a.activity.c_str(),
                      OrDash(a.trigger).c_str(), a.on_screen ? Fixed(*a.on_screen, 1).c_str() : "-",
                      OrDash(a.outcome).c_str());
        out << row;
    }
    auto opt = [](std::optional<double> v) { return v ? Fixed(*v, 1) + " s" : std::string("-"); };
    out << "\nSummary\n";
    // For a session shorter than 600 s the rate is an extrapolation and the text says so: 3 ads in
    // 180 s read as 10.0 per 10 minutes.
    out << "  full-screen ads              " << s.full_screen << " in " << Fixed(s.session, 1)
        << " s (" << Fixed(s.per_10_minutes, 1) << " per 10 minutes"
        << (s.session < 600.0 ? " if the session went on so" : "") << ")\n";
    out << "  shortest gap                 " << opt(s.shortest_gap) << "\n";
    out << "  median gap                   " << opt(s.median_gap) << "\n";
    out << "  before 1 s of driving        " << s.before_driving << "\n";
    out << "  unannounced interstitials    " << s.unannounced_interstitials << "\n";
    out << "  secondary stood in           " << s.secondary_fallbacks << " times ("
        << s.secondary_fallbacks_shown << " shown)\n";
    out << "  top banner on screen         " << Percent(s.top_banner_share) << " ("
        << Percent(s.top_banner_visible_share) << " visible)\n";
    out << "  large banner on screen       " << Percent(s.large_banner_share) << " ("
        << Percent(s.large_banner_visible_share) << " visible)\n";
    out << "\nRequests\n";
    if (report.requests.empty()) {
        out << "  none\n";
    } else {
        PrintRequests(report, out);
    }
    out << "\nRewarded views\n";
    if (report.rewarded.empty()) out << "  none\n";
    for (const RewardedView& v : report.rewarded) {
        std::snprintf(row, sizeof row,
                      "  %9.3f  %-20s  %-9s  pending %5d  promised %5d  paid %5d in %d  watched "
                      "%-3s  %s\n",
                      v.time, v.format.c_str(), v.network.c_str(), v.pending, v.promised, v.paid,
                      v.payments, v.watched ? "yes" : "no", v.flag().c_str());
        out << row;
    }
    if (rules) {
        out << "\nRules\n";
        for (const RuleResult& r : *rules) {
            std::snprintf(row, sizeof row, "  %-6s  %-28s  %s\n", r.ok ? "ok" : "broken",
                          LimitText(r.rule).c_str(), r.measured.c_str());
            out << row;
            if (!r.culprits.empty()) {
                std::string times = "          broken by the ads at";
                // Culprits are indexes, so the same report that was checked has to be passed in
                // here.
                for (std::size_t i : r.culprits)
                    times += " " + Fixed(report.impressions[i].time, 1);
                out << times << " s\n";
            }
        }
    }
}

// Writes the same measurements for programs. Values that were not measured become null, and
// "index" and "rewarded_view" are positions in this document's own arrays, so the arrays have to
// keep the report's order.
void PrintAdReportJson(const AdReport& report, const std::vector<RuleResult>* rules,
                       std::ostream& out) {
    const AdSummary& s = report.summary;
    out << "{\n  \"schema\": \"haul-ad-report-2\",\n  \"session\": " << JsonText(report.name)
        << ",\n  \"session_s\": " << Fixed(s.session) << ",\n  \"impressions\": [";
    for (std::size_t i = 0; i < report.impressions.size(); ++i) {
        const AdImpression& a = report.impressions[i];
        out << (i ? ",\n" : "\n") << "    {\"index\": " << i << ", \"time_s\": " << Fixed(a.time)
            << ", \"format\": " << JsonText(a.format) << ", \"network\": " << JsonText(a.network)
            << ", \"placement\": " << JsonText(a.placement) << ", \"gap_s\": " << JsonNumber(a.gap)
            << ", \"announced\": " << (a.full_screen() ? JsonBool(a.announced) : "null")
            << ", \"during\": " << JsonText(a.activity) << ", \"scene\": " << JsonText(a.scene)
            << ", \"trigger\": " << (a.trigger.empty() ? "null" : JsonText(a.trigger))
            << ", \"on_screen_s\": " << JsonNumber(a.on_screen)
            << ", \"outcome\": " << (a.outcome.empty() ? "null" : JsonText(a.outcome))
            << ", \"rewarded_view\": "
            << (a.rewarded ? std::to_string(*a.rewarded) : std::string("null")) << "}";
    }
    out << "\n  ],\n  \"requests\": [";
    for (std::size_t i = 0; i < report.requests.size(); ++i) {
        const AdRequest& q = report.requests[i];
        out << (i ? ",\n" : "\n") << "    {\"time_s\": " << Fixed(q.time)
            << ", \"network\": " << JsonText(q.network) << ", \"format\": " << JsonText(q.format)
            << ", \"placement\": " << JsonText(q.placement)
            << ", \"result\": " << JsonText(q.result) << ", \"load_s\": " << JsonNumber(q.load_time)
            << "}";
    }
    out << "\n  ],\n  \"summary\": {\"full_screen\": " << s.full_screen
        << ", \"per_10_minutes\": " << Fixed(s.per_10_minutes, 2)
        << ", \"shortest_gap_s\": " << JsonNumber(s.shortest_gap)
        << ", \"median_gap_s\": " << JsonNumber(s.median_gap)
        << ", \"first_full_screen_s\": " << JsonNumber(s.first_full_screen)
        << ", \"before_driving\": " << s.before_driving
        << ", \"unannounced_interstitials\": " << s.unannounced_interstitials
        << ", \"secondary_fallbacks\": " << s.secondary_fallbacks
        << ", \"secondary_fallbacks_shown\": " << s.secondary_fallbacks_shown
        << ", \"top_banner_on_screen_share\": " << Fixed(s.top_banner_share, 4)
        << ", \"top_banner_visible_share\": " << Fixed(s.top_banner_visible_share, 4)
        << ", \"large_banner_on_screen_share\": " << Fixed(s.large_banner_share, 4)
        << ", \"large_banner_visible_share\": " << Fixed(s.large_banner_visible_share, 4)
        << ", \"unpaid\": " << s.unpaid << ", \"double_paid\": " << s.double_paid
        << "},\n  \"rewarded\": [";
    for (std::size_t i = 0; i < report.rewarded.size(); ++i) {
        const RewardedView& v = report.rewarded[i];
        out << (i ? ",\n" : "\n") << "    {\"time_s\": " << Fixed(v.time)
            << ", \"format\": " << JsonText(v.format) << ", \"network\": " << JsonText(v.network)
            << ", \"pending_coins\": " << v.pending << ", \"promised_coins\": " << v.promised
            << ", \"paid_coins\": " << v.paid << ", \"payments\": " << v.payments
            << ", \"watched\": " << JsonBool(v.watched) << ", \"flag\": " << JsonText(v.flag())
            << "}";
    }
    out << "\n  ]";
    // As in the text version, the "rules" key appears only when a rules file was given.
    if (rules) {
        out << ",\n  \"rules\": [";
        for (std::size_t i = 0; i < rules->size(); ++i) {
            const RuleResult& r = (*rules)[i];
            const std::string unit = RuleUnit(r.rule.name);
            out << (i ? ",\n" : "\n") << "    {\"rule\": " << JsonText(r.rule.name) << ", \"limit_"
                << unit
                << "\": " << (r.rule.flag() ? std::string("null") : FormatNumber(r.rule.limit))
                << ", \"measured_" << unit << "\": "
                << JsonNumber(r.value, unit == "s"         ? 3
                                       : unit == "percent" ? 2
                                                           : 0)
                << ", \"ok\": " << JsonBool(r.ok) << ", \"broken_by\": [";
            for (std::size_t k = 0; k < r.culprits.size(); ++k) {
                const AdImpression& a = report.impressions[r.culprits[k]];
                out << (k ? ", " : "") << "{\"index\": " << r.culprits[k]
                    << ", \"time_s\": " << Fixed(a.time) << ", \"format\": " << JsonText(a.format)
                    << "}";
            }
            out << "]}";
        }
        out << "\n  ]";
    }
    out << "\n}\n";
}

// ---- Many sessions ----

void AdTotals::Add(const AdReport& report, const std::vector<RuleResult>& results) {
    // Folds one session into the running totals, after which its report can be dropped. The
    // results must come from the same rules in the same order for each session, because they are
    // matched by position below.
    const AdSummary& s = report.summary;
    ++sessions;
    seconds += s.session;
    full_screen += s.full_screen;
    impressions += static_cast<int>(report.impressions.size());
    unannounced_interstitials += s.unannounced_interstitials;
    before_driving += s.before_driving;
    for (const AdImpression& a : report.impressions) {
        // Banners add to the number of impressions but not to the breakdowns or the gaps.
        if (!a.full_screen()) continue;
        ++by_trigger[a.trigger];
        ++by_scene[a.scene];
        ++by_outcome[a.outcome];
        // An ad still up when its session ended has no time on screen, so a trigger can have ads
        // counted but no entry here.
        if (a.on_screen) on_screen[a.trigger] += *a.on_screen;
        if (!a.gap) continue;
        if (gaps.empty()) gaps.assign(kGapBins, 0);
        // Gaps are kept as counts in bins a tenth of a second wide, so memory does not grow with
        // the number of ads. A gap of 12.34 s falls into bin 123. The small addition keeps a gap
        // that lies on a bin's edge from slipping into the one below through rounding.
        const double tenths = std::max(0.0, std::floor(*a.gap * 10.0 + 1e-6));
        // The value is capped before it is converted to an integer, and the last bin takes in all
        // longer gaps.
        ++gaps[std::min<std::size_t>(static_cast<std::size_t>(std::min(tenths, 1e9)),
                                     kGapBins - 1)];
        ++gap_count;
        // Kept exactly, apart from the bins, so the shortest gap is not rounded to a tenth.
        if (!shortest_gap || *a.gap < *shortest_gap) shortest_gap = a.gap;
    }
    for (const AdRequest& q : report.requests) {
        Requests& r = requests[q.network + " " + q.format];
        ++r.asked;
        r.loaded += q.result == "loaded";
        r.no_fill += q.result == "no-fill";
        r.error += q.result == "error";
        r.replaced += q.result == "replaced";
        r.pending += q.result == "pending";
        if (q.load_time) r.load_seconds += *q.load_time;
    }
    secondary_fallbacks += s.secondary_fallbacks;
    secondary_fallbacks_shown += s.secondary_fallbacks_shown;
    // Turns shares back into seconds so that long sessions weigh more. Half of 600 s and a tenth
    // of 60 s add up to 306 of 660 s, which is 46.4 %, not the plain average of 30 %.
    top_on_screen += s.top_banner_share * s.session;
    top_visible += s.top_banner_visible_share * s.session;
    large_on_screen += s.large_banner_share * s.session;
    large_visible += s.large_banner_visible_share * s.session;
    for (const RewardedView& v : report.rewarded) {
        ++rewarded_views;
        // Applies the same test as the "rewarded-paid-once" rule, but without needing a rules
        // file.
        rewarded_flagged += v.flag() != "ok" && v.flag() != "skipped";
        coins_pending += v.pending;
        coins_promised += v.promised;
        coins_paid += v.paid;
    }
    Session row{report.name, s.session, s.full_screen, {}};
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The first session creates the entries; later ones find theirs at the same position.
        if (rules.size() <= i) rules.push_back({results[i].rule, 0, 0, {}});
        if (results[i].ok) continue;
        Rule& r = rules[i];
        ++r.sessions_broken;
        // A rule broken without culprits, such as the banner share, adds to the sessions but not
        // to the ads.
        r.impressions_broken += static_cast<int>(results[i].culprits.size());
        r.sessions.push_back(report.name);
        row.broken.push_back(LimitText(results[i].rule));
    }
    rows.push_back(std::move(row));
}

std::optional<double> AdTotals::GapPercentile(double share) const {
    if (gap_count == 0) return std::nullopt;
    // The smallest gap with at least `share` of all gaps at or below it (nearest rank).
    const auto rank = static_cast<std::uint64_t>(
        std::max(1.0, std::ceil(share * static_cast<double>(gap_count) - 1e-9)));
    // Adds up the bins from the shortest gap until the wanted rank is reached. With 10 gaps and a
    // share of 0.5 that is the fifth smallest. The rank is at least 1, so empty bins at the start
    // are passed over even for a share of 0.
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        seen += gaps[i];
        // Returns the lower edge of the bin, so the result is rounded down to a tenth of a second.
        if (seen >= rank) return static_cast<double>(i) / 10.0;
    }
    return static_cast<double>(kGapBins - 1) / 10.0;
}

// The share of answered loads that brought an ad, over both networks and all formats. Eight
// loaded, one no-fill and one error give 0.8. Replaced and pending loads count neither for nor
// against it, and without an answer there is no rate.
std::optional<double> AdTotals::fill_rate() const {
    int answered = 0, loaded = 0;
    for (const auto& [key, r] : requests) {
        answered += r.loaded + r.no_fill + r.error;
        loaded += r.loaded;
    }
    if (answered == 0) return std::nullopt;
    return static_cast<double>(loaded) / answered;
}

namespace {

std::string Tenths(std::optional<double> v) {
    return v ? Fixed(*v, 1) + " s" : "-";
}

// Gives a dash instead of dividing by zero when no time was played.
std::string Share(double part, double whole) {
    return whole > 0 ? Percent(part / whole) : "-";
}

}  // namespace

// Writes the totals as text: a row for each session first, then the figures over all of them.
// with_rules tells that a rules file was given, so that "none" under broken rules means rules were
// checked and held.
void PrintAdTotals(const AdTotals& t, bool with_rules, std::ostream& out) {
    out << "Ads shown in " << t.sessions << " sessions (" << Fixed(t.seconds / 60.0, 1)
        << " minutes of play)\n\n";
    char row[512];
    out << "Sessions\n";
    std::snprintf(row, sizeof row, "  %-48s  %9s  %11s  %s\n", "session", "seconds", "full-screen",
                  with_rules ? "rules broken" : "");
    out << row;
    for (const AdTotals::Session& s : t.rows) {
        std::string broken;
        for (const std::string& b : s.broken)
            broken += (broken.empty() ? "" : ", ") + b;
        std::snprintf(row, sizeof row, "  %-48s  %9.1f  %11d  %s\n", s.name.c_str(), s.seconds,
                      s.full_screen, with_rules ? (broken.empty() ? "none" : broken.c_str()) : "");
        out << row;
    }
    out << "\nSummary\n";
    out << "  full-screen ads              " << t.full_screen << " ("
        << Fixed(t.per_10_minutes(), 1) << " per 10 minutes of play)\n";
    // The percentiles come from the bins and are exact to a tenth of a second; the shortest gap is
    // the exact value, shown with one decimal.
    out << "  gaps                         shortest " << Tenths(t.shortest_gap) << ", 10 % below "
        << Tenths(t.GapPercentile(0.1)) << ", median " << Tenths(t.GapPercentile(0.5))
        << ", 90 % below " << Tenths(t.GapPercentile(0.9)) << "\n";
    out << "  before 1 s of driving        " << t.before_driving << "\n";
    out << "  unannounced interstitials    " << t.unannounced_interstitials << "\n";
    out << "  secondary stood in           " << t.secondary_fallbacks << " times ("
        << t.secondary_fallbacks_shown << " shown)\n";
    out << "  fill rate                    "
        << (t.fill_rate() ? Percent(*t.fill_rate()) : std::string("-")) << "\n";
    out << "  top banner on screen         " << Share(t.top_on_screen, t.seconds) << " ("
        << Share(t.top_visible, t.seconds) << " visible)\n";
    out << "  large banner on screen       " << Share(t.large_on_screen, t.seconds) << " ("
        << Share(t.large_visible, t.seconds) << " visible)\n";
    out << "  rewarded views               " << t.rewarded_views << " (promised "
        << t.coins_promised << " coins, paid " << t.coins_paid << "; " << t.rewarded_flagged
        << " not paid exactly once)\n";
    out << "\nFull-screen ads by trigger\n";
    for (const auto& [trigger, n] : t.by_trigger) {
        // Looks the trigger up instead of using operator[], because the totals are const and a
        // trigger whose ads did not end in view has no entry.
        auto up = t.on_screen.find(trigger);
        std::snprintf(row, sizeof row, "  %-24s  %5d  %6.1f per 10 minutes  %8.1f s on screen\n",
                      trigger.c_str(), n, t.seconds > 0 ? n * 600.0 / t.seconds : 0.0,
                      up != t.on_screen.end() ? up->second : 0.0);
        out << row;
    }
    out << "\nFull-screen ads by scene\n";
    for (const auto& [scene, n] : t.by_scene) {
        std::snprintf(row, sizeof row, "  %-24s  %5d\n", scene.c_str(), n);
        out << row;
    }
    out << "\nHow they ended\n";
    for (const auto& [outcome, n] : t.by_outcome) {
        std::snprintf(row, sizeof row, "  %-24s  %5d\n", outcome.c_str(), n);
        out << row;
    }
    out << "\nRequests\n";
    std::snprintf(row, sizeof row, "  %-24s  %5s  %6s  %7s  %5s  %8s  %7s  %6s  %9s\n", "", "asked",
                  "loaded", "no-fill", "error", "replaced", "pending", "fill", "mean load");
    out << row;
    for (const auto& [key, r] : t.requests) {
        const int answered = r.loaded + r.no_fill + r.error;
        std::snprintf(row, sizeof row, "  %-24s  %5d  %6d  %7d  %5d  %8d  %7d  %6s  %9s\n",
                      key.c_str(), r.asked, r.loaded, r.no_fill, r.error, r.replaced, r.pending,
                      answered ? Percent(static_cast<double>(r.loaded) / answered).c_str() : "-",
                      answered ? (Fixed(r.load_seconds / answered, 2) + " s").c_str() : "-");
        out << row;
    }
    if (with_rules) {
        out << "\nRules\n";
        for (const AdTotals::Rule& r : t.rules) {
            std::snprintf(row, sizeof row, "  %-28s  broken in %d of %d sessions, by %d ads\n",
                          LimitText(r.rule).c_str(), r.sessions_broken, t.sessions,
                          r.impressions_broken);
            out << row;
        }
    }
}

// Writes the totals for programs. The percentiles get one decimal, matching the width of the gap
// bins, and the sections for rules appear only when a rules file was given.
void PrintAdTotalsJson(const AdTotals& t, bool with_rules, std::ostream& out) {
    auto opt = [](std::optional<double> v) { return JsonNumber(v, 1); };
    out << "{\n  \"schema\": \"haul-ad-totals-1\",\n  \"sessions\": " << t.sessions
        << ",\n  \"played_s\": " << Fixed(t.seconds) << ",\n  \"full_screen\": " << t.full_screen
        << ",\n  \"per_10_minutes\": " << Fixed(t.per_10_minutes(), 2)
        << ",\n  \"gaps_s\": {\"count\": " << t.gap_count
        << ", \"shortest\": " << JsonNumber(t.shortest_gap)
        << ", \"p10\": " << opt(t.GapPercentile(0.1)) << ", \"p50\": " << opt(t.GapPercentile(0.5))
        << ", \"p90\": " << opt(t.GapPercentile(0.9))
        << "},\n  \"before_driving\": " << t.before_driving
        << ",\n  \"unannounced_interstitials\": " << t.unannounced_interstitials
        << ",\n  \"secondary_fallbacks\": " << t.secondary_fallbacks
        << ",\n  \"secondary_fallbacks_shown\": " << t.secondary_fallbacks_shown
        << ",\n  \"fill_rate\": " << JsonNumber(t.fill_rate(), 4)
        << ",\n  \"banners_s\": {\"top_on_screen\": " << Fixed(t.top_on_screen)
        << ", \"top_visible\": " << Fixed(t.top_visible)
        << ", \"large_on_screen\": " << Fixed(t.large_on_screen)
        << ", \"large_visible\": " << Fixed(t.large_visible) << "}"
        << ",\n  \"rewarded\": {\"views\": " << t.rewarded_views
        << ", \"not_paid_once\": " << t.rewarded_flagged
        << ", \"pending_coins\": " << t.coins_pending
        << ", \"promised_coins\": " << t.coins_promised << ", \"paid_coins\": " << t.coins_paid
        << "}";
    // Writes a map of counts as one JSON object, with the keys in the map's sorted order, so equal
    // totals give equal text.
    auto counts = [&](const char* key, const std::map<std::string, int>& m) {
        out << ",\n  \"" << key << "\": {";
        bool first = true;
        for (const auto& [k, n] : m) {
            out << (first ? "" : ", ") << JsonText(k) << ": " << n;
            first = false;
        }
        out << "}";
    };
    counts("by_trigger", t.by_trigger);
    counts("by_scene", t.by_scene);
    counts("by_outcome", t.by_outcome);
    out << ",\n  \"on_screen_s_by_trigger\": {";
    bool first = true;
    for (const auto& [k, v] : t.on_screen) {
        out << (first ? "" : ", ") << JsonText(k) << ": " << Fixed(v);
        first = false;
    }
    out << "},\n  \"requests\": [";
    first = true;
    for (const auto& [key, r] : t.requests) {
        const int answered = r.loaded + r.no_fill + r.error;
        // The key was built as network, blank, format in AdTotals::Add, so it is split at the
        // first blank: "secondary rewarded" gives "secondary" and "rewarded".
        out << (first ? "\n" : ",\n")
            << "    {\"network\": " << JsonText(key.substr(0, key.find(' ')))
            << ", \"format\": " << JsonText(key.substr(key.find(' ') + 1))
            << ", \"asked\": " << r.asked << ", \"loaded\": " << r.loaded
            << ", \"no_fill\": " << r.no_fill << ", \"error\": " << r.error
            << ", \"replaced\": " << r.replaced << ", \"pending\": " << r.pending
            << ", \"fill_rate\": "
            << (answered ? Fixed(static_cast<double>(r.loaded) / answered, 4) : "null")
            << ", \"mean_load_s\": " << (answered ? Fixed(r.load_seconds / answered) : "null")
            << "}";
        first = false;
    }
    out << "\n  ],\n  \"session_rows\": [";
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const AdTotals::Session& s = t.rows[i];
        out << (i ? ",\n" : "\n") << "    {\"session\": " << JsonText(s.name)
            << ", \"session_s\": " << Fixed(s.seconds) << ", \"full_screen\": " << s.full_screen
            << ", \"broken\": [";
        for (std::size_t k = 0; k < s.broken.size(); ++k)
            out << (k ? ", " : "") << JsonText(s.broken[k]);
        out << "]}";
    }
    out << "\n  ]";
    if (with_rules) {
        out << ",\n  \"rules\": [";
        for (std::size_t i = 0; i < t.rules.size(); ++i) {
            const AdTotals::Rule& r = t.rules[i];
            const std::string unit = RuleUnit(r.rule.name);
            out << (i ? ",\n" : "\n") << "    {\"rule\": " << JsonText(r.rule.name) << ", \"limit_"
                << unit
                << "\": " << (r.rule.flag() ? std::string("null") : FormatNumber(r.rule.limit))
                << ", \"sessions_broken\": " << r.sessions_broken
                << ", \"impressions_broken\": " << r.impressions_broken << ", \"sessions\": [";
            for (std::size_t k = 0; k < r.sessions.size(); ++k)
                out << (k ? ", " : "") << JsonText(r.sessions[k]);
            out << "]}";
        }
        out << "\n  ]";
    }
    out << "\n}\n";
}

// ---- The command ----

bool ReportWantsPicture(const std::vector<std::string>& args) {
    // Looks for the option without checking the rest; a missing file name after it is reported by
    // ReportCommand.
    return std::find(args.begin(), args.end(), "--png") != args.end();
}

// Runs the command and returns its exit code: 0 when the report was made and no rule is broken, 1
// when a rule is broken or the picture could not be drawn, and 2 for wrong arguments or input. A
// single session that fails to run returns its own status instead.
int ReportCommand(const std::vector<std::string>& args, const RunOptions& options,
                  std::ostream& out, std::ostream& err, const TimelineDrawer& draw,
                  const TotalsDrawer& draw_totals) {
    const char* usage =
        "usage: haul report ads FILE|DIR|-... [--json] [--rules RULES] [--png OUT.png]\n";
    if (args.size() < 2 || args[0] != "ads") {
        err << usage;
        return 2;
    }
    std::vector<std::string> files;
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
        } else if (!args[i].empty() && (args[i] == "-" || args[i][0] != '-')) {
            files.push_back(args[i]);
        } else {
            err << "haul report: " << (args[i][0] == '-' ? "unknown option `" : "unexpected `")
                << args[i] << "`\n"
                << usage;
            return 2;
        }
    }
    if (files.empty()) {
        err << usage;
        return 2;
    }
    // A folder stands for its recordings and scripts, in name order.
    std::vector<std::string> sessions;
    // Several files or a folder lead to totals, even if the folder holds a single recording, so
    // the form of the output does not depend on how many files are in it.
    bool many = files.size() > 1;
    for (const std::string& f : files) {
        std::error_code ec;
        if (f != "-" && std::filesystem::is_directory(f, ec)) {
            many = true;
            std::vector<std::string> inside;
            for (const auto& e : std::filesystem::directory_iterator(f, ec))
                if (e.is_regular_file(ec) && e.path().extension() == ".haul")
                    inside.push_back(e.path().string());
            if (inside.empty()) {
                err << "haul: no .haul files in " << f << "\n";
                return 2;
            }
            // The order in which a folder is listed is not specified, so it is sorted to make the
            // output repeatable. Files named on the command line keep their given order.
            std::sort(inside.begin(), inside.end());
            sessions.insert(sessions.end(), inside.begin(), inside.end());
        } else {
            sessions.push_back(f);
        }
    }
    // Everything that can be wrong with the arguments is found before a session runs.
    if (many && std::count(sessions.begin(), sessions.end(), "-") > 0) {
        err << "haul: `-` reads one session; give files or folders for many\n";
        return 2;
    }
    // Opens each input once just to see that it can be read, so a wrong name is reported before
    // time is spent on measuring. The streams are closed again at the end of each pass.
    for (const std::string& f : sessions) {
        if (f == "-") continue;
        std::ifstream in;
        std::string why;
        if (!OpenInput(f, in, why)) {
            err << "haul: cannot open " << f << ": " << why << "\n";
            return 2;
        }
    }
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
        for (const std::string& f : sessions)
            if (f != "-") inputs.emplace_back(f);
        if (rules_file) inputs.emplace_back(*rules_file);
        if (!CanWriteFile(*png, why, inputs)) {
            err << "haul: cannot write " << *png << ": " << why << "\n";
            return 2;
        }
        // One session and many sessions are drawn by different functions, so the one that will be
        // called is tested here, before anything is measured.
        if (many ? !draw_totals : !draw) {
            err << "haul: this build cannot draw pictures\n";
            return 2;
        }
    }
    if (!many) {
        AdReport report;
        if (sessions[0] == "-") {
            report = MeasureAds(std::cin, "-", options, err);
        } else {
            std::ifstream in;
            std::string why;
            if (!OpenInput(sessions[0], in, why)) {
                err << "haul: cannot open " << sessions[0] << ": " << why << "\n";
                return 2;
            }
            report = MeasureAds(in, sessions[0], options, err);
        }
        // A session that failed has no usable measurements, so nothing is printed to the output.
        if (report.status != 0) return report.status;
        std::vector<RuleResult> results = CheckAdRules(report, rules);
        // Without a rules file the results are empty, and the null pointer makes the printers
        // leave the section out altogether.
        const std::vector<RuleResult>* shown = rules_file ? &results : nullptr;
        if (json) {
            PrintAdReportJson(report, shown, out);
        } else {
            PrintAdReport(report, shown, out);
        }
        // Drawn after the report is printed, so the text or JSON is complete even if the picture
        // fails.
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
    // One session at a time: each is measured, folded in and dropped.
    AdTotals totals;
    int status = 0;
    for (const std::string& f : sessions) {
        std::ifstream in;
        std::string why;
        // Opened again here, since a file can disappear after the first check. A session that
        // cannot be opened or measured is counted as failed and the rest go on.
        if (!OpenInput(f, in, why)) {
            err << "haul: cannot open " << f << ": " << why << "\n";
            ++totals.failed;
            status = 2;
            continue;
        }
        const AdReport report = MeasureAds(in, f, options, err);
        if (report.status != 0) {
            ++totals.failed;
            status = 2;
            continue;
        }
        totals.Add(report, CheckAdRules(report, rules));
    }
    if (json) {
        PrintAdTotalsJson(totals, rules_file.has_value(), out);
    } else {
        PrintAdTotals(totals, rules_file.has_value(), out);
    }
    if (png) {
        std::string error;
        if (!draw_totals(totals, rules_file.has_value(), *png, error)) {
            err << "haul: cannot draw " << *png << ": " << error << "\n";
            return 1;
        }
    }
    // A failed session outranks a broken rule: the result is 2 even if the sessions that did run
    // broke rules, because the totals do not cover everything that was asked for.
    if (status != 0) return status;
    for (const AdTotals::Rule& r : totals.rules)
        if (r.sessions_broken > 0) return 1;
    return 0;
}

}  // namespace haul

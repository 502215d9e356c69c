/*
 * Simulates an ad network that answers the game from scripted outcomes and journals its calls.
 * BannerView and FullScreenAd are thin handles, a network pointer and an id, and the state behind
 * them lives in banners_ and ads_. A game call looks up its entry, journals a line and queues the
 * answer with After; the world's side sets outcomes and plays the user, whose actions reach the
 * game through AdEvent and BannerEvent. As mutex_ guards the shared state and is not recursive, it
 * is released before journalling, queueing or running a game callback.
 */
#include "ad_services/primary_network.h"
#include "engine/world.h"

#include <array>
#include <type_traits>
#include <utility>

namespace haul::sim {
namespace {

// Read in both directions by FormatName and ParseFormat. A format without a row would be
// journalled as "unknown" and could not be parsed back.
constexpr std::array<std::pair<AdFormat, std::string_view>, 6> kFormatNames{{
    {AdFormat::Banner, "banner"},
    {AdFormat::LargeBanner, "largebanner"},
    {AdFormat::Interstitial, "interstitial"},
    {AdFormat::Rewarded, "rewarded"},
    {AdFormat::RewardedInterstitial, "rewardedinterstitial"},
    {AdFormat::AppOpen, "appopen"},
}};

constexpr std::string_view kOffline = "Network unavailable.";
constexpr std::string_view kNoFill = "No fill.";

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ',';
        out += item;
    }
    return out;
}

std::string RequestText(const AdRequest& request) {
    if (request.keywords.empty()) return {};
    // The leading space belongs to the text, so callers append it without a check: keywords a and
    // b give " keywords=a,b", and no keywords add nothing to the line.
    return " keywords=" + Joined(request.keywords);
}

bool IsRewarded(AdFormat format) {
    return format == AdFormat::Rewarded || format == AdFormat::RewardedInterstitial;
}

}  // namespace

std::string_view FormatName(AdFormat format) {
    for (const auto& [f, name] : kFormatNames) {
        if (f == format) return name;
    }
    return "unknown";
}

std::optional<AdFormat> ParseFormat(std::string_view name) {
    for (const auto& [f, n] : kFormatNames) {
        if (n == name) return f;
    }
    return std::nullopt;
}

std::string_view AppStateName(AppState state) {
    // Any value other than Foreground is named "Background".
    return state == AppState::Foreground ? "Foreground" : "Background";
}

std::string_view PositionName(BannerPosition position) {
    switch (position) {
        case BannerPosition::Top:
            return "top";
        case BannerPosition::Bottom:
            return "bottom";
        case BannerPosition::TopLeft:
            return "top-left";
        case BannerPosition::TopRight:
            return "top-right";
        case BannerPosition::BottomLeft:
            return "bottom-left";
        case BannerPosition::BottomRight:
            return "bottom-right";
        case BannerPosition::Center:
            return "center";
    }
    return "unknown";
}

std::string InspectorError::FullText() const {
    return "Code: " + std::to_string(code) + ", Message: " + message;
}

// ---- Handles ----

bool BannerView::Load(const AdRequest& request) {
    // The handle keeps no state of its own. Each call finds the entry by id, so copies of a handle
    // act on the same banner, and a handle from before a Reset finds nothing and gets false.
    return network_->BannerLoad(id_, request);
}
bool BannerView::Show() {
    return network_->BannerShowHide(id_, true);
}
bool BannerView::Hide() {
    return network_->BannerShowHide(id_, false);
}
bool BannerView::Destroy() {
    return network_->BannerDestroy(id_);
}
void BannerView::SetEvents(BannerEvents events) {
    network_->BannerSetEvents(id_, std::move(events));
}
AdFormat BannerView::Format() const {
    return network_->BannerFormat(id_);
}
std::string BannerView::State() const {
    return network_->BannerState(id_);
}

bool FullScreenAd::CanShow() const {
    return network_->AdCanShow(id_);
}
bool FullScreenAd::Show(std::function<void(const Reward&)> on_reward) {
    return network_->AdShow(id_, std::move(on_reward));
}
bool FullScreenAd::Destroy() {
    return network_->AdDestroy(id_);
}
void FullScreenAd::SetEvents(FullScreenEvents events) {
    network_->AdSetEvents(id_, std::move(events));
}
AdFormat FullScreenAd::Format() const {
    return network_->AdFormatOf(id_);
}
std::string FullScreenAd::State() const {
    return network_->AdState(id_);
}

// ---- Network ----

PrimaryAdNetwork& PrimaryAdNetwork::Shared() {
    return World::Current().Part<PrimaryAdNetwork>();
}

PrimaryAdNetwork::PrimaryAdNetwork() : SimulatedService("primary") {}

PrimaryAdNetwork::~PrimaryAdNetwork() {
    // Queued callbacks capture this and lock mutex_, which is destroyed before the base class, so
    // they are dropped while the members still exist.
    DropPendingCallbacks();
}

bool PrimaryAdNetwork::TakeRefusal() {
    // Locks mutex_ itself, so it must not be called with the lock held. BannerLoad, DestroySlot
    // and AdShow already hold it and exchange the flag directly.
    std::lock_guard lock(mutex_);
    return std::exchange(refuse_next_, false);
}

void PrimaryAdNetwork::SetPauseOnBackground(bool on) {
    // The setting is journalled and changes nothing else in the simulation.
    Record(on ? "pause-on-background on" : "pause-on-background off");
}

bool PrimaryAdNetwork::ApplyRequestConfiguration(const RequestConfiguration& configuration) {
    std::string line = "request configuration child-directed ";
    switch (configuration.child_directed) {
        case ChildDirected::Unspecified:
            line += "unspecified";
            break;
        case ChildDirected::Yes:
            line += "yes";
            break;
        case ChildDirected::No:
            line += "no";
            break;
    }
    line += " test-devices " + Joined(configuration.test_device_ids);
    // A refused call is still journalled, with " refused" at the end, and uses up the refusal, so
    // the same call made again goes through.
    if (TakeRefusal()) {
        Record(line + " refused");
        return false;
    }
    Record(line);
    return true;
}

void PrimaryAdNetwork::Initialize(std::function<void(const InitializationStatus&)> on_complete) {
    Record("initialize");
    double latency;
    {
        std::lock_guard lock(mutex_);
        latency = response_latency_;
    }
    // Completion does not depend on Reachable, so it is reported offline as well. No other call
    // here checks that initialization has finished.
    After(latency, [done = std::move(on_complete)] {
        if (done) done(InitializationStatus{});
    });
}

void PrimaryAdNetwork::SubscribeAppState(std::function<void(AppState)> listener) {
    Record("subscribe app-state");
    std::lock_guard lock(mutex_);
    // Listeners stay until Reset. An empty one is accepted here and skipped by ChangeAppState.
    app_state_listeners_.push_back(std::move(listener));
}

std::optional<BannerView> PrimaryAdNetwork::CreateBanner(std::string_view ad_unit, BannerSize size,
                                                         BannerPosition position) {
    // The size alone decides the format, and with it which scripted outcome a load gets: a medium
    // rectangle follows the one set for LargeBanner, other sizes the one for Banner.
    const AdFormat format =
        size == BannerSize::MediumRectangle() ? AdFormat::LargeBanner : AdFormat::Banner;
    std::string line = "create " + std::string(FormatName(format)) + " " + std::string(ad_unit) +
                       " " + std::to_string(size.width) + "x" + std::to_string(size.height) + " " +
                       std::string(PositionName(position));
    if (TakeRefusal()) {
        Record(line + " refused");
        return std::nullopt;
    }
    Record(line);
    std::lock_guard lock(mutex_);
    // Banners and full-screen ads share this counter, and it only grows, so a higher id means a
    // newer entry. ReportPaid relies on that order.
    const std::uint64_t id = next_id_++;
    Banner banner;
    banner.format = format;
    banner.unit = std::string(ad_unit);
    banner.size = size;
    banner.position = position;
    banners_.emplace(id, std::move(banner));
    return BannerView(this, id);
}

bool PrimaryAdNetwork::BannerLoad(std::uint64_t id, const AdRequest& request) {
    std::unique_lock lock(mutex_);
    auto it = banners_.find(id);
    if (it == banners_.end()) return false;
    std::string line = "load " + std::string(FormatName(it->second.format)) + " " +
                       it->second.unit + RequestText(request);
    // The flag is tested after the id lookup, so a call on an unknown banner returns false without
    // using up the refusal or leaving a line in the journal.
    if (std::exchange(refuse_next_, false)) {
        lock.unlock();
        Record(line + " refused");
        return false;
    }
    Banner& banner = it->second;
    // A load on a destroyed banner is journalled and accepted, but no event follows.
    if (banner.destroyed) {
        lock.unlock();
        Record(line);
        return true;
    }
    // The outcome is copied now, so a SetLoadOutcome made while this load is under way affects
    // later loads only.
    LoadOutcome outcome = outcomes_[banner.format];
    // Lets a newer load replace an older one. If the first load takes serial 1 and a second one
    // starts before it answers, the serial becomes 2; the first answer then finds 2 instead of 1
    // and returns without an event.
    const std::uint64_t serial = ++banner.load_serial;
    banner.load = LoadState::Loading;
    const double latency = load_latency_;
    lock.unlock();
    Record(line);
    // Being offline overrides the scripted outcome, even a fill.
    if (!Reachable()) outcome = LoadOutcome::Error(std::string(kOffline));
    After(latency, [this, id, serial, outcome = std::move(outcome)] {
        BannerEvents events;
        {
            std::lock_guard inner(mutex_);
            // The entry is looked up again by id, because the banner may have been destroyed or
            // reloaded, or the map cleared, during the latency.
            auto found = banners_.find(id);
            if (found == banners_.end() || found->second.destroyed ||
                found->second.load_serial != serial) {
                return;
            }
            found->second.load =
                outcome.result == LoadResult::Fill ? LoadState::Loaded : LoadState::Failed;
            // The state is set and the handlers are copied under the lock, then run after it is
            // released. A handler can therefore read the new state or call Load again without
            // locking mutex_ twice.
            events = found->second.events;
        }
        switch (outcome.result) {
            case LoadResult::Fill:
                if (events.loaded) events.loaded();
                break;
            case LoadResult::NoFill:
                // For a banner no fill is a failure with a message; a full-screen load reports it
                // with neither an ad nor an error.
                if (events.load_failed) events.load_failed(AdError{std::string(kNoFill)});
                break;
            case LoadResult::Error:
                if (events.load_failed) events.load_failed(AdError{outcome.message});
                break;
        }
    });
    return true;
}

std::vector<PrimaryAdNetwork::BannerOnScreen> PrimaryAdNetwork::VisibleBanners() const {
    std::lock_guard lock(mutex_);
    std::vector<BannerOnScreen> out;
    for (const auto& [id, b] : banners_) {
        (void)id;
        // A banner that is being reloaded drops off this list until the new load fills, even
        // though its visible flag stays set.
        if (!b.destroyed && b.visible && b.load == LoadState::Loaded)
            out.push_back({b.format, b.size, b.position});
    }
    return out;
}

bool PrimaryAdNetwork::BannerShowHide(std::uint64_t id, bool show) {
    std::unique_lock lock(mutex_);
    auto it = banners_.find(id);
    if (it == banners_.end()) return false;
    const std::string line =
        std::string(show ? "show " : "hide ") + std::string(FormatName(it->second.format));
    // The flag is kept whatever the load state, so a banner shown while still loading appears once
    // it fills. On a destroyed banner the call is journalled and returns true, but changes
    // nothing.
    if (!it->second.destroyed) it->second.visible = show;
    lock.unlock();
    Record(line);
    return true;
}

// Recorded, or refused once when the next call is to be refused; a destroyed banner also lets
// go of its handlers.
template <class Slot>
bool PrimaryAdNetwork::DestroySlot(std::map<std::uint64_t, Slot>& slots, std::uint64_t id) {
    std::unique_lock lock(mutex_);
    auto it = slots.find(id);
    if (it == slots.end()) return false;
    const std::string line = "destroy " + std::string(FormatName(it->second.format));
    if (std::exchange(refuse_next_, false)) {
        lock.unlock();
        Record(line + " refused");
        return false;
    }
    // The entry stays in the map, marked as destroyed. Later calls through the handle can then
    // still be journalled, and an ad on screen can still be found by its id.
    it->second.destroyed = true;
    // An ad keeps its handlers, since showing it after this reports the failure through
    // show_failed.
    if constexpr (std::is_same_v<Slot, Banner>) it->second.events = {};
    lock.unlock();
    Record(line);
    return true;
}

bool PrimaryAdNetwork::BannerDestroy(std::uint64_t id) {
    return DestroySlot(banners_, id);
}

void PrimaryAdNetwork::BannerSetEvents(std::uint64_t id, BannerEvents events) {
    std::lock_guard lock(mutex_);
    auto it = banners_.find(id);
    // Handlers set after the banner was destroyed are ignored, so that it does not hold on to them
    // again.
    if (it != banners_.end() && !it->second.destroyed) it->second.events = std::move(events);
}

AdFormat PrimaryAdNetwork::BannerFormat(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = banners_.find(id);
    return it == banners_.end() ? AdFormat::Banner : it->second.format;
}

std::string PrimaryAdNetwork::BannerState(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = banners_.find(id);
    if (it == banners_.end() || it->second.destroyed) return "destroyed";
    switch (it->second.load) {
        case LoadState::None:
            return "created";
        case LoadState::Loading:
            return "loading";
        case LoadState::Failed:
            return "failed";
        case LoadState::Loaded:
            // Visibility counts only once an ad is loaded; a banner shown during a load reads
            // "loading" until then.
            return it->second.visible ? "shown" : "hidden";
    }
    return "created";
}

bool PrimaryAdNetwork::LoadInterstitial(std::string_view ad_unit, const AdRequest& request,
                                        FullScreenLoadCallback done) {
    return Load(AdFormat::Interstitial, ad_unit, request, "", std::move(done));
}

bool PrimaryAdNetwork::LoadRewarded(std::string_view ad_unit, const AdRequest& request,
                                    FullScreenLoadCallback done) {
    return Load(AdFormat::Rewarded, ad_unit, request, "", std::move(done));
}

bool PrimaryAdNetwork::LoadRewardedInterstitial(std::string_view ad_unit, const AdRequest& request,
                                                FullScreenLoadCallback done) {
    return Load(AdFormat::RewardedInterstitial, ad_unit, request, "", std::move(done));
}

bool PrimaryAdNetwork::LoadAppOpen(std::string_view ad_unit, Orientation orientation,
                                   const AdRequest& request, FullScreenLoadCallback done) {
    return Load(AdFormat::AppOpen, ad_unit, request,
                orientation == Orientation::Landscape ? " landscape" : " portrait",
                std::move(done));
}

bool PrimaryAdNetwork::Load(AdFormat format, std::string_view ad_unit, const AdRequest& request,
                            std::string_view extra, FullScreenLoadCallback done) {
    const std::string line = "load " + std::string(FormatName(format)) + " " +
                             std::string(ad_unit) + std::string(extra) + RequestText(request);
    // After a refusal the caller gets false and done is never run; in the other cases true is
    // returned and the result arrives through done.
    if (TakeRefusal()) {
        Record(line + " refused");
        return false;
    }
    LoadOutcome outcome;
    double latency;
    {
        std::lock_guard lock(mutex_);
        outcome = outcomes_[format];
        latency = load_latency_;
    }
    Record(line);
    if (!Reachable()) outcome = LoadOutcome::Error(std::string(kOffline));
    After(latency, [this, format, outcome = std::move(outcome), done = std::move(done)] {
        // Without a callback nobody could receive the handle, so no entry is made, even on a fill.
        if (!done) return;
        switch (outcome.result) {
            case LoadResult::Fill: {
                std::uint64_t id;
                {
                    std::lock_guard lock(mutex_);
                    // The ad gets its id when the load completes, so of two loads under way the
                    // one that finishes first has the lower id.
                    id = next_id_++;
                    Ad ad;
                    ad.format = format;
                    ads_.emplace(id, std::move(ad));
                }
                // The inner lock has ended by now, which lets the callback set events on the new
                // ad or show it at once.
                done(FullScreenAd(this, id), std::nullopt);
                break;
            }
            case LoadResult::NoFill:
                // Neither an ad nor an error means no fill, so the game has to test for this case
                // as well.
                done(std::nullopt, std::nullopt);
                break;
            case LoadResult::Error:
                done(std::nullopt, AdError{outcome.message});
                break;
        }
    });
    return true;
}

void PrimaryAdNetwork::AdEvent(std::uint64_t id,
                               std::function<void(const FullScreenEvents&)> fire) {
    // The handlers are read when the event is delivered, not when it is queued. Events set just
    // after Show but before delivery are therefore the ones that run.
    After(0.0, [this, id, fire = std::move(fire)] {
        FullScreenEvents events;
        {
            std::lock_guard lock(mutex_);
            auto it = ads_.find(id);
            if (it == ads_.end()) return;
            events = it->second.events;
        }
        fire(events);
    });
}

void PrimaryAdNetwork::BannerEvent(std::uint64_t id,
                                   std::function<void(const BannerEvents&)> fire) {
    After(0.0, [this, id, fire = std::move(fire)] {
        BannerEvents events;
        {
            std::lock_guard lock(mutex_);
            auto it = banners_.find(id);
            // Unlike AdEvent, this drops an event whose banner was destroyed while it was queued.
            if (it == banners_.end() || it->second.destroyed) return;
            events = it->second.events;
        }
        fire(events);
    });
}

bool PrimaryAdNetwork::AdCanShow(std::uint64_t id) const {
    bool can;
    AdFormat format = AdFormat::Interstitial;
    {
        std::lock_guard lock(mutex_);
        auto it = ads_.find(id);
        // Says nothing about the screen: with another ad showing, this can be yes while Show ends
        // in show_failed. An unknown id is journalled as an interstitial that cannot be shown.
        can = it != ads_.end() && !it->second.shown && !it->second.destroyed;
        if (it != ads_.end()) format = it->second.format;
    }
    Record("can-show " + std::string(FormatName(format)) + (can ? " yes" : " no"));
    return can;
}

bool PrimaryAdNetwork::AdShow(std::uint64_t id, std::function<void(const Reward&)> on_reward) {
    std::unique_lock lock(mutex_);
    auto it = ads_.find(id);
    if (it == ads_.end()) return false;
    Ad& ad = it->second;
    const std::string line = "show " + std::string(FormatName(ad.format));
    // Only an unknown id or a refusal returns false. The failures below return true and arrive
    // later as show_failed.
    if (std::exchange(refuse_next_, false)) {
        lock.unlock();
        Record(line + " refused");
        return false;
    }
    // Used up by this call and put ahead of the checks below, so the scripted message replaces the
    // message they would have given.
    std::optional<std::string> failure = std::exchange(next_show_error_, std::nullopt);
    if (!failure) {
        if (ad.destroyed) {
            failure = "The ad has been destroyed.";
        } else if (ad.shown) {
            failure = "The ad has already been shown.";
        } else if (on_screen_) {
            failure = "Another ad is on screen.";
        }
    }
    if (!failure) {
        // Set under the same lock as the checks, so two calls cannot both take the screen. After a
        // failure none of this is set, and an ad turned away because the screen was busy can be
        // shown later.
        ad.shown = true;
        ad.on_reward = std::move(on_reward);
        on_screen_ = id;
    }
    lock.unlock();
    Record(line);
    if (failure) {
        AdEvent(id, [error = AdError{*failure}](const FullScreenEvents& events) {
            if (events.show_failed) events.show_failed(error);
        });
        return true;
    }
    // Both events have the same zero delay, so opened has to be queued first to come before
    // impression.
    AdEvent(id, [](const FullScreenEvents& events) {
        if (events.opened) events.opened();
    });
    AdEvent(id, [](const FullScreenEvents& events) {
        if (events.impression) events.impression();
    });
    return true;
}

bool PrimaryAdNetwork::AdDestroy(std::uint64_t id) {
    return DestroySlot(ads_, id);
}

std::string PrimaryAdNetwork::AdState(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = ads_.find(id);
    if (it == ads_.end() || it->second.destroyed) return "destroyed";
    return it->second.shown ? "shown" : "ready";
}

void PrimaryAdNetwork::AdSetEvents(std::uint64_t id, FullScreenEvents events) {
    std::lock_guard lock(mutex_);
    auto it = ads_.find(id);
    // A destroyed ad still accepts handlers, unlike a banner.
    if (it != ads_.end()) it->second.events = std::move(events);
}

AdFormat PrimaryAdNetwork::AdFormatOf(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    auto it = ads_.find(id);
    return it == ads_.end() ? AdFormat::Interstitial : it->second.format;
}

void PrimaryAdNetwork::OpenInspector(std::function<void(std::optional<InspectorError>)> done) {
    Record("open inspector");
    std::optional<InspectorError> result;
    double latency;
    {
        std::lock_guard lock(mutex_);
        // Copied and not taken out, so each opening fails alike until SetInspectorOutcome or Reset
        // clears the message.
        if (inspector_error_) result = InspectorError{1, *inspector_error_};
        latency = response_latency_;
    }
    After(latency, [done = std::move(done), result = std::move(result)] {
        if (done) done(result);
    });
}

// ---- The world around the game ----

void PrimaryAdNetwork::SetLoadOutcome(AdFormat format, LoadOutcome outcome) {
    std::lock_guard lock(mutex_);
    // Stays in force for every later load of this format until it is replaced or Reset clears it.
    outcomes_[format] = std::move(outcome);
}

void PrimaryAdNetwork::SetLoadLatency(double seconds) {
    std::lock_guard lock(mutex_);
    load_latency_ = seconds;
}

void PrimaryAdNetwork::SetResponseLatency(double seconds) {
    std::lock_guard lock(mutex_);
    response_latency_ = seconds;
}

void PrimaryAdNetwork::FailNextShow(std::string message) {
    std::lock_guard lock(mutex_);
    // Hits one show only; a second message set before that show replaces the first.
    next_show_error_ = std::move(message);
}

void PrimaryAdNetwork::RefuseNextCall() {
    std::lock_guard lock(mutex_);
    // A flag and not a count: setting it twice before the next refusable call still refuses only
    // one.
    refuse_next_ = true;
}

void PrimaryAdNetwork::SetInspectorOutcome(std::optional<std::string> error_message) {
    std::lock_guard lock(mutex_);
    inspector_error_ = std::move(error_message);
}

void PrimaryAdNetwork::ChangeAppState(AppState state) {
    std::vector<std::function<void(AppState)>> listeners;
    {
        std::lock_guard lock(mutex_);
        // The list is copied, so a listener may subscribe another one without a deadlock; the
        // newcomer hears of the next change, not of this one.
        listeners = app_state_listeners_;
    }
    After(0.0, [listeners = std::move(listeners), state] {
        for (const auto& listener : listeners) {
            if (listener) listener(state);
        }
    });
}

bool PrimaryAdNetwork::PlayerCloses() {
    std::optional<std::uint64_t> id;
    {
        std::lock_guard lock(mutex_);
        // The screen is free at once, before the closed event is delivered, so a Show made from
        // the closed handler is not turned away as busy.
        id = std::exchange(on_screen_, std::nullopt);
    }
    if (!id) return false;
    AdEvent(*id, [](const FullScreenEvents& events) {
        if (events.closed) events.closed();
    });
    return true;
}

bool PrimaryAdNetwork::PlayerEarns(double amount) {
    std::function<void(const Reward&)> on_reward;
    {
        std::lock_guard lock(mutex_);
        if (!on_screen_) return false;
        // at() finds the entry because on_screen_ names an id in ads_: destroying an ad leaves its
        // entry there, and Reset clears both under one lock.
        const Ad& ad = ads_.at(*on_screen_);
        if (!IsRewarded(ad.format)) return false;
        // Copied and not moved, so the reward can be earned more than once while the ad stays on
        // screen.
        on_reward = ad.on_reward;
    }
    After(0.0, [on_reward = std::move(on_reward), amount] {
        if (on_reward) on_reward(Reward{"coins", amount});
    });
    return true;
}

bool PrimaryAdNetwork::PlayerClicks() {
    std::optional<std::uint64_t> id;
    {
        std::lock_guard lock(mutex_);
        id = on_screen_;
    }
    if (!id) return false;
    AdEvent(*id, [](const FullScreenEvents& events) {
        if (events.clicked) events.clicked();
    });
    return true;
}

bool PrimaryAdNetwork::ReportPaid(AdFormat format, PaidValue value) {
    std::optional<std::uint64_t> ad_id;
    std::optional<std::uint64_t> banner_id;
    {
        std::lock_guard lock(mutex_);
        // The ad on screen comes first. Otherwise the newest one of the format that is not
        // destroyed is taken: of interstitials 3 and 7, the reverse walk stops at 7. Banner
        // formats occur only in banners_ and the others only in ads_, so at most one of the two
        // loops finds something.
        if (on_screen_ && ads_.at(*on_screen_).format == format) {
            ad_id = on_screen_;
        } else {
            for (auto it = ads_.rbegin(); it != ads_.rend() && !ad_id; ++it) {
                if (it->second.format == format && !it->second.destroyed) ad_id = it->first;
            }
            for (auto it = banners_.rbegin(); it != banners_.rend() && !banner_id; ++it) {
                if (it->second.format == format && !it->second.destroyed) banner_id = it->first;
            }
        }
    }
    if (ad_id) {
        AdEvent(*ad_id, [value = std::move(value)](const FullScreenEvents& events) {
            if (events.paid) events.paid(value);
        });
        return true;
    }
    if (banner_id) {
        BannerEvent(*banner_id, [value = std::move(value)](const BannerEvents& events) {
            if (events.paid) events.paid(value);
        });
        return true;
    }
    return false;
}

std::optional<AdFormat> PrimaryAdNetwork::OnScreen() const {
    std::lock_guard lock(mutex_);
    if (!on_screen_) return std::nullopt;
    return ads_.at(*on_screen_).format;
}

void PrimaryAdNetwork::Reset() {
    // Comes first so that a waiting load cannot add an ad or fire an event after the maps are
    // emptied.
    DropPendingCallbacks();
    {
        std::lock_guard lock(mutex_);
        outcomes_.clear();
        load_latency_ = kDefaultLoadLatency;
        response_latency_ = kDefaultResponseLatency;
        next_show_error_.reset();
        refuse_next_ = false;
        inspector_error_.reset();
        app_state_listeners_.clear();
        banners_.clear();
        // next_id_ is not restarted, so a handle kept from before the reset can never match an
        // entry created after it.
        ads_.clear();
        on_screen_.reset();
    }
    ClearJournal();
}

}  // namespace haul::sim

/*
 * Answers ad requests the way a network would: a call is journalled and judged against outcomes
 * set beforehand, and its listener hears the result later through After. State shared between the
 * game's calls and those callbacks sits behind mutex_, and listeners run only after the lock is
 * released, so they can call back into the network. A successful Load marks a placement in ready_,
 * Show trades that mark for on_screen_, and PlayerFinishes empties on_screen_ and reports the
 * ending. Initialize has to have been answered successfully before a load is answered or a show is
 * made.
 */
#include "ad_services/secondary_network.h"
#include "engine/world.h"

#include <array>
#include <utility>

namespace haul::sim {
namespace {

// Read in both directions, so each kind and each spelling appears once. The size is written by
// hand: raising it without adding a row would leave a blank entry of kind Internal.
constexpr std::array<std::pair<SecondaryError, std::string_view>, 10> kErrorNames{{
    {SecondaryError::Internal, "Internal"},
    {SecondaryError::InvalidArgument, "InvalidArgument"},
    {SecondaryError::NotInitialized, "NotInitialized"},
    {SecondaryError::NotReady, "NotReady"},
    {SecondaryError::NoFill, "NoFill"},
    {SecondaryError::NoConnection, "NoConnection"},
    {SecondaryError::AlreadyShowing, "AlreadyShowing"},
    {SecondaryError::VideoFailed, "VideoFailed"},
    {SecondaryError::Timeout, "Timeout"},
    {SecondaryError::Blocked, "Blocked"},
}};

std::string_view BannerPositionName(SecondaryBannerPosition position) {
    switch (position) {
        case SecondaryBannerPosition::TopCenter:
            return "top-center";
        case SecondaryBannerPosition::TopLeft:
            return "top-left";
        case SecondaryBannerPosition::TopRight:
            return "top-right";
        case SecondaryBannerPosition::BottomCenter:
            return "bottom-center";
        case SecondaryBannerPosition::Center:
            return "center";
    }
    // Reached only by a value outside the enumerators. With no default case, a compiler can warn
    // when a new position is left out.
    return "unknown";
}

}  // namespace

std::string_view ErrorName(SecondaryError kind) {
    for (const auto& [k, name] : kErrorNames) {
        if (k == kind) return name;
    }
    return "Unknown";
}

// The match is exact, including case: "NoFill" is found, "nofill" gives nullopt.
std::optional<SecondaryError> ParseSecondaryError(std::string_view name) {
    for (const auto& [k, n] : kErrorNames) {
        if (n == name) return k;
    }
    return std::nullopt;
}

SecondaryAdNetwork& SecondaryAdNetwork::Shared() {
    return World::Current().Part<SecondaryAdNetwork>();
}

SecondaryAdNetwork::SecondaryAdNetwork() : SimulatedService("secondary") {}

SecondaryAdNetwork::~SecondaryAdNetwork() {
    // Pending callbacks capture this and lock mutex_, so they must go while the members still
    // exist; the base destructor would run too late.
    DropPendingCallbacks();
}

void SecondaryAdNetwork::Initialize(std::string_view game_id, bool test_mode,
                                    SecondaryInitListener listener) {
    Record("initialize " + std::string(game_id) + (test_mode ? " test" : " live"));
    std::optional<SecondaryFailure> failure;
    double latency;
    {
        std::lock_guard lock(mutex_);
        // A repeated call never takes a ready network back to Starting. The callback keeps the
        // same rule, so a later failure reaches its listener but loads go on working.
        if (init_ != InitState::Ready) init_ = InitState::Starting;
        // Outcome and latency are fixed at the call; changing them afterwards does not affect an
        // answer already on its way.
        failure = init_failure_;
        latency = response_latency_;
    }
    if (!failure && game_id.empty()) {
        failure = SecondaryFailure{SecondaryError::InvalidArgument, "Game id is empty."};
    }
    After(latency, [this, failure = std::move(failure), listener = std::move(listener)] {
        {
            std::lock_guard lock(mutex_);
            if (init_ != InitState::Ready) init_ = failure ? InitState::Failed : InitState::Ready;
        }
        if (failure) {
            if (listener.failed) listener.failed(failure->kind, failure->message);
        } else if (listener.completed) {
            listener.completed();
        }
    });
}

bool SecondaryAdNetwork::IsInitialized() const {
    bool ready;
    {
        std::lock_guard lock(mutex_);
        ready = init_ == InitState::Ready;
    }
    Record(ready ? "is-initialized yes" : "is-initialized no");
    return ready;
}

// The placement outcome, reachability and latency are read now, but initialization is checked when
// the answer is due. With the defaults, Load called right after Initialize succeeds:
// initialization is answered at 0.1 s and the load at 0.5 s.
void SecondaryAdNetwork::Load(std::string_view unit, SecondaryLoadListener listener) {
    Record("load " + std::string(unit));
    std::optional<SecondaryFailure> failure;
    double latency;
    {
        std::lock_guard lock(mutex_);
        // A placement with no entry and one whose entry holds nullopt both fill.
        if (auto it = placement_outcomes_.find(unit); it != placement_outcomes_.end()) {
            failure = it->second;
        }
        latency = load_latency_;
    }
    // A lost connection replaces whatever outcome was set for the placement.
    if (!Reachable()) failure = SecondaryFailure{SecondaryError::NoConnection, "No connection."};
    After(latency, [this, unit = std::string(unit), failure = std::move(failure),
                    listener = std::move(listener)]() mutable {
        {
            std::lock_guard lock(mutex_);
            if (!failure && init_ != InitState::Ready) {
                failure = SecondaryFailure{SecondaryError::NotInitialized,
                                           "The network is not initialized."};
            }
            // Written on failure too, so a failed reload takes away an earlier ready mark. It is
            // set before the listener runs, which lets loaded call Show straight away.
            ready_[unit] = !failure;
        }
        if (failure) {
            if (listener.failed) listener.failed(unit, failure->kind, failure->message);
        } else if (listener.loaded) {
            listener.loaded(unit);
        }
    });
}

void SecondaryAdNetwork::FailShow(const std::string& unit, SecondaryShowListener listener,
                                  SecondaryFailure failure) {
    After(0.0, [unit, listener = std::move(listener), failure = std::move(failure)] {
        if (listener.failed) listener.failed(unit, failure.kind, failure.message);
    });
}

void SecondaryAdNetwork::Show(std::string_view unit_view, SecondaryShowListener listener) {
    const std::string unit(unit_view);
    Record("show " + unit);
    std::optional<SecondaryFailure> failure;
    {
        std::lock_guard lock(mutex_);
        // The exchange uses up the injected failure, so it hits one show only. It comes before the
        // other checks and leaves ready_ alone: of two shows of a ready placement, the first fails
        // and the second starts.
        failure = std::exchange(next_show_failure_, std::nullopt);
        if (!failure) {
            auto it = ready_.find(unit);
            if (init_ != InitState::Ready) {
                failure = SecondaryFailure{SecondaryError::NotInitialized,
                                           "The network is not initialized."};
            } else if (on_screen_) {
                // Tested before readiness, so a loaded placement refused here stays ready for a
                // later show.
                failure =
                    SecondaryFailure{SecondaryError::AlreadyShowing, "Another ad is on screen."};
            } else if (it == ready_.end() || !it->second) {
                failure = SecondaryFailure{SecondaryError::NotReady,
                                           "Placement " + unit + " is not ready."};
            } else {
                // The load is spent when the show starts, not when it ends, and under the same
                // lock that fills on_screen_, so two concurrent shows cannot both succeed.
                it->second = false;
                // The listener is copied because its started handler is still needed below.
                on_screen_ = Showing{unit, listener};
            }
        }
    }
    if (failure) {
        FailShow(unit, std::move(listener), std::move(*failure));
        return;
    }
    After(0.0, [unit, started = listener.started] {
        if (started) started(unit);
    });
}

void SecondaryAdNetwork::SetBannerPosition(SecondaryBannerPosition position) {
    Record("banner position " + std::string(BannerPositionName(position)));
    std::lock_guard lock(mutex_);
    banner_position_ = position;
}

SecondaryBannerPosition SecondaryAdNetwork::BannerPosition() const {
    std::lock_guard lock(mutex_);
    return banner_position_;
}

void SecondaryAdNetwork::ShowBanner(std::string_view unit) {
    Record("banner show " + std::string(unit));
    std::lock_guard lock(mutex_);
    // Takes effect at once, without a load or a listener; a second call replaces the first unit.
    banner_ = std::string(unit);
}

void SecondaryAdNetwork::SetInitOutcome(std::optional<SecondaryFailure> failure) {
    std::lock_guard lock(mutex_);
    init_failure_ = std::move(failure);
}

void SecondaryAdNetwork::SetPlacementOutcome(std::string_view unit,
                                             std::optional<SecondaryFailure> failure) {
    std::lock_guard lock(mutex_);
    // Storing nullopt makes the placement fill again after an earlier failure.
    placement_outcomes_[std::string(unit)] = std::move(failure);
}

void SecondaryAdNetwork::FailNextShow(SecondaryFailure failure) {
    std::lock_guard lock(mutex_);
    // Waits until a Show consumes it; setting another one first replaces it.
    next_show_failure_ = std::move(failure);
}

void SecondaryAdNetwork::SetLoadLatency(double seconds) {
    std::lock_guard lock(mutex_);
    load_latency_ = seconds;
}

void SecondaryAdNetwork::SetResponseLatency(double seconds) {
    std::lock_guard lock(mutex_);
    response_latency_ = seconds;
}

bool SecondaryAdNetwork::PlayerFinishes(CompletionState state) {
    std::optional<Showing> showing;
    {
        std::lock_guard lock(mutex_);
        // The screen is emptied before completed is called, so that handler can show the next ad
        // without getting AlreadyShowing.
        showing = std::exchange(on_screen_, std::nullopt);
        if (showing) last_ending_ = state;
    }
    if (!showing) return false;
    After(0.0, [showing = std::move(*showing), state] {
        if (showing.listener.completed) showing.listener.completed(showing.unit, state);
    });
    return true;
}

bool SecondaryAdNetwork::PlayerClicks() {
    std::optional<Showing> showing;
    {
        std::lock_guard lock(mutex_);
        // Copied rather than taken, because a click leaves the ad on screen: three clicks on one
        // ad add 3 to clicks_ and call clicked three times.
        showing = on_screen_;
        if (showing) ++clicks_;
    }
    if (!showing) return false;
    After(0.0, [showing = std::move(*showing)] {
        if (showing.listener.clicked) showing.listener.clicked(showing.unit);
    });
    return true;
}

bool SecondaryAdNetwork::Ready(std::string_view unit) const {
    std::lock_guard lock(mutex_);
    auto it = ready_.find(unit);
    // False for a placement never loaded, and also while its own ad is on screen, since Show has
    // already spent the load.
    return it != ready_.end() && it->second;
}

std::uint64_t SecondaryAdNetwork::ClicksSoFar() const {
    std::lock_guard lock(mutex_);
    return clicks_;
}

std::optional<CompletionState> SecondaryAdNetwork::LastEnding() const {
    std::lock_guard lock(mutex_);
    return last_ending_;
}

std::optional<std::string> SecondaryAdNetwork::OnScreen() const {
    std::lock_guard lock(mutex_);
    if (!on_screen_) return std::nullopt;
    return on_screen_->unit;
}

std::optional<std::string> SecondaryAdNetwork::BannerShown() const {
    std::lock_guard lock(mutex_);
    return banner_;
}

void SecondaryAdNetwork::Reset() {
    // Goes first, because a load answered after the clearing below would write to ready_ again. It
    // is called without the lock, which those callbacks take themselves.
    DropPendingCallbacks();
    {
        std::lock_guard lock(mutex_);
        init_ = InitState::NotStarted;
        init_failure_.reset();
        placement_outcomes_.clear();
        ready_.clear();
        next_show_failure_.reset();
        on_screen_.reset();
        banner_.reset();
        clicks_ = 0;
        last_ending_.reset();
        banner_position_ = SecondaryBannerPosition::BottomCenter;
        load_latency_ = kDefaultLoadLatency;
        response_latency_ = kDefaultResponseLatency;
    }
    ClearJournal();
}

}  // namespace haul::sim

// The simulated secondary ad network: started with a game id, it loads and shows placements by
// ad-unit id and reports to listeners, and it shows one banner at a set position.
//
// Game calls are journalled as "secondary ..."; listener callbacks arrive on the network's own
// thread after a latency on the game's unscaled clock. A placement must have loaded to be
// shown, and a show uses it up: the next show of it fails until it has loaded again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ad_services/simulated_service.h"

namespace haul::sim {

enum class SecondaryError {
    Internal,
    InvalidArgument,
    NotInitialized,
    NotReady,
    NoFill,
    NoConnection,
    AlreadyShowing,
    VideoFailed,
    Timeout,
    Blocked,
};

// The network's own spelling of each kind, e.g. "NoFill"; parsing accepts the same text.
std::string_view ErrorName(SecondaryError kind);
std::optional<SecondaryError> ParseSecondaryError(std::string_view name);

struct SecondaryFailure {
    SecondaryError kind = SecondaryError::Internal;
    std::string message;
};

enum class CompletionState { Skipped, Completed, Unknown };

enum class SecondaryBannerPosition { TopCenter, TopLeft, TopRight, BottomCenter, Center };

struct SecondaryInitListener {
    std::function<void()> completed;
    std::function<void(SecondaryError, const std::string& message)> failed;
};

struct SecondaryLoadListener {
    std::function<void(const std::string& unit)> loaded;
    std::function<void(const std::string& unit, SecondaryError, const std::string& message)> failed;
};

struct SecondaryShowListener {
    std::function<void(const std::string& unit, SecondaryError, const std::string& message)> failed;
    std::function<void(const std::string& unit)> started;
    std::function<void(const std::string& unit)> clicked;
    std::function<void(const std::string& unit, CompletionState)> completed;
};

class SecondaryAdNetwork final : public SimulatedService {
  public:
    static constexpr double kDefaultResponseLatency = 0.1;
    static constexpr double kDefaultLoadLatency = 0.5;

    static SecondaryAdNetwork& Shared();

    SecondaryAdNetwork();
    ~SecondaryAdNetwork() override;

    // ---- Called by the game ----
    void Initialize(std::string_view game_id, bool test_mode, SecondaryInitListener listener);
    bool IsInitialized() const;
    void Load(std::string_view unit, SecondaryLoadListener listener);
    void Show(std::string_view unit, SecondaryShowListener listener);
    void SetBannerPosition(SecondaryBannerPosition position);
    void ShowBanner(std::string_view unit);

    // ---- The world around the game ----
    // Initialization succeeds, or fails with this failure; loads made while the network is not
    // initialized fail with NotInitialized.
    void SetInitOutcome(std::optional<SecondaryFailure> failure);
    // Loads of this placement from now on fill, or fail with this failure.
    void SetPlacementOutcome(std::string_view unit, std::optional<SecondaryFailure> failure);
    void FailNextShow(SecondaryFailure failure);
    void SetLoadLatency(double seconds);
    void SetResponseLatency(double seconds);
    // The ad on screen ends; false when none is on screen.
    bool PlayerFinishes(CompletionState state);
    bool PlayerClicks();

    std::optional<std::string> OnScreen() const;
    std::optional<std::string> BannerShown() const;
    // For a report of the session: whether a placement holds a loaded ad, how many clicks the
    // player gave the ads on screen, and how the latest one to leave the screen ended.
    bool Ready(std::string_view unit) const;
    std::uint64_t ClicksSoFar() const;
    std::optional<CompletionState> LastEnding() const;
    SecondaryBannerPosition BannerPosition() const;
    // Back to defaults, as for the primary network.
    void Reset();

  private:
    struct Showing {
        std::string unit;
        SecondaryShowListener listener;
    };

    void FailShow(const std::string& unit, SecondaryShowListener listener,
                  SecondaryFailure failure);

    mutable std::mutex mutex_;
    enum class InitState { NotStarted, Starting, Ready, Failed } init_ = InitState::NotStarted;
    std::optional<SecondaryFailure> init_failure_;
    std::map<std::string, std::optional<SecondaryFailure>, std::less<>> placement_outcomes_;
    std::map<std::string, bool, std::less<>> ready_;
    std::optional<SecondaryFailure> next_show_failure_;
    std::optional<Showing> on_screen_;
    std::optional<std::string> banner_;
    std::uint64_t clicks_ = 0;
    std::optional<CompletionState> last_ending_;
    SecondaryBannerPosition banner_position_ = SecondaryBannerPosition::BottomCenter;
    double load_latency_ = kDefaultLoadLatency;
    double response_latency_ = kDefaultResponseLatency;
};

}  // namespace haul::sim

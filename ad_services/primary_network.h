// The simulated primary ad network: request configuration, initialization, app-state
// notifications, banner views, the four full-screen formats and the ad inspector.
//
// The game calls the upper half of the class; every call is journalled as "primary ...".
// Results and ad events arrive on the network's own thread after a latency on the game's
// unscaled clock (SettleUntil delivers them). The lower half is the world around the game:
// what the network answers and what the player does with an ad on screen, driven by tests and
// by the scenario commands.
//
// Calls that the network can refuse return false (a refused call changes nothing); the game
// treats a refusal as a failure raised by the network.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ad_services/simulated_service.h"

namespace haul::sim {

enum class AdFormat { Banner, LargeBanner, Interstitial, Rewarded, RewardedInterstitial, AppOpen };

// "banner", "largebanner", "interstitial", "rewarded", "rewardedinterstitial", "appopen".
std::string_view FormatName(AdFormat format);
std::optional<AdFormat> ParseFormat(std::string_view name);

// Ad unit ids that always serve test ads, one per format; the large banner uses the banner's.
namespace test_ad_units {
inline constexpr std::string_view kBanner = "ca-app-pub-0000000000000000/1000000001";
inline constexpr std::string_view kInterstitial = "ca-app-pub-0000000000000000/1000000002";
inline constexpr std::string_view kRewarded = "ca-app-pub-0000000000000000/1000000003";
inline constexpr std::string_view kRewardedInterstitial = "ca-app-pub-0000000000000000/1000000004";
inline constexpr std::string_view kAppOpen = "ca-app-pub-0000000000000000/1000000005";
}  // namespace test_ad_units

// The device id the network's own emulator reports; put it in the test device list.
inline constexpr std::string_view kEmulatorDeviceId = "SIMULATOR";

enum class ChildDirected { Unspecified, Yes, No };

struct RequestConfiguration {
    ChildDirected child_directed = ChildDirected::Unspecified;
    std::vector<std::string> test_device_ids;
};

struct AdRequest {
    std::vector<std::string> keywords;
};

struct InitializationStatus {
    bool ready = true;
};

enum class AppState { Foreground, Background };
std::string_view AppStateName(AppState state);  // "Foreground", "Background"

struct BannerSize {
    int width = 320;
    int height = 50;
    static constexpr BannerSize Standard() { return {320, 50}; }
    static constexpr BannerSize MediumRectangle() { return {300, 250}; }
    friend bool operator==(BannerSize, BannerSize) = default;
};

enum class BannerPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
std::string_view PositionName(BannerPosition position);  // "top", "bottom-right", ...

enum class Orientation { Portrait, Landscape };

struct AdError {
    std::string message;
};

struct InspectorError {
    int code = 0;
    std::string message;
    std::string FullText() const;  // "Code: 1, Message: ..."
};

struct PaidValue {
    std::string currency;
    std::int64_t amount = 0;
};

struct Reward {
    std::string type;
    double amount = 0.0;
};

struct BannerEvents {
    std::function<void()> loaded;
    std::function<void(const AdError&)> load_failed;
    std::function<void()> opened;
    std::function<void()> closed;
    std::function<void(const PaidValue&)> paid;
};

struct FullScreenEvents {
    std::function<void()> opened;
    std::function<void()> closed;
    std::function<void()> impression;
    std::function<void()> clicked;
    std::function<void(const AdError&)> show_failed;
    std::function<void(const PaidValue&)> paid;
};

class PrimaryAdNetwork;

// A banner view made by the network. A copy refers to the same view. Calls on a destroyed view
// are journalled and do nothing.
class BannerView {
  public:
    bool Load(const AdRequest& request);
    bool Show();
    bool Hide();
    bool Destroy();
    void SetEvents(BannerEvents events);
    AdFormat Format() const;
    // "created", "loading", "shown", "hidden", "failed" or "destroyed".
    std::string State() const;

  private:
    friend class PrimaryAdNetwork;
    BannerView(PrimaryAdNetwork* network, std::uint64_t id) : network_(network), id_(id) {}
    PrimaryAdNetwork* network_;
    std::uint64_t id_;
};

// A loaded full-screen ad. It can be shown once; after that, or once destroyed, CanShow is
// false and a show ends in the show_failed event.
class FullScreenAd {
  public:
    bool CanShow() const;
    // The reward callback matters for the two rewarded formats only.
    bool Show(std::function<void(const Reward&)> on_reward = {});
    bool Destroy();
    void SetEvents(FullScreenEvents events);
    AdFormat Format() const;
    // "ready", "shown" or "destroyed"; unlike CanShow it is not journalled (for dumps).
    std::string State() const;
    std::uint64_t Id() const { return id_; }

  private:
    friend class PrimaryAdNetwork;
    FullScreenAd(PrimaryAdNetwork* network, std::uint64_t id) : network_(network), id_(id) {}
    PrimaryAdNetwork* network_;
    std::uint64_t id_;
};

// Either an ad, or an error, or neither (nothing to serve).
using FullScreenLoadCallback =
    std::function<void(std::optional<FullScreenAd> ad, std::optional<AdError> error)>;

enum class LoadResult { Fill, NoFill, Error };

struct LoadOutcome {
    LoadResult result = LoadResult::Fill;
    std::string message;
    static LoadOutcome Fill() { return {}; }
    static LoadOutcome NoFill() { return {LoadResult::NoFill, {}}; }
    static LoadOutcome Error(std::string message) {
        return {LoadResult::Error, std::move(message)};
    }
};

class PrimaryAdNetwork final : public SimulatedService {
  public:
    static constexpr double kDefaultResponseLatency = 0.1;
    static constexpr double kDefaultLoadLatency = 0.5;

    // The process-wide network the game talks to.
    static PrimaryAdNetwork& Shared();

    PrimaryAdNetwork();
    ~PrimaryAdNetwork() override;

    // ---- Called by the game ----
    void SetPauseOnBackground(bool on);
    bool ApplyRequestConfiguration(const RequestConfiguration& configuration);
    void Initialize(std::function<void(const InitializationStatus&)> on_complete);
    void SubscribeAppState(std::function<void(AppState)> listener);
    std::optional<BannerView> CreateBanner(std::string_view ad_unit, BannerSize size,
                                           BannerPosition position);
    bool LoadInterstitial(std::string_view ad_unit, const AdRequest& request,
                          FullScreenLoadCallback done);
    bool LoadRewarded(std::string_view ad_unit, const AdRequest& request,
                      FullScreenLoadCallback done);
    bool LoadRewardedInterstitial(std::string_view ad_unit, const AdRequest& request,
                                  FullScreenLoadCallback done);
    bool LoadAppOpen(std::string_view ad_unit, Orientation orientation, const AdRequest& request,
                     FullScreenLoadCallback done);
    void OpenInspector(std::function<void(std::optional<InspectorError>)> done);

    // ---- The world around the game ----
    // Outcome of this format's loads from now on (banners: a no-fill is a load failure).
    void SetLoadOutcome(AdFormat format, LoadOutcome outcome);
    void SetLoadLatency(double seconds);
    void SetResponseLatency(double seconds);  // initialization and the inspector
    void FailNextShow(std::string message);
    // The next call that can be refused is refused.
    void RefuseNextCall();
    void SetInspectorOutcome(std::optional<std::string> error_message);
    void ChangeAppState(AppState state);

    // The player's hand on the full-screen ad on screen; false when none is on screen (or, for
    // PlayerEarns, when it is not a rewarded format).
    bool PlayerCloses();
    bool PlayerEarns(double amount);
    bool PlayerClicks();
    // A paid event for the newest live ad or banner view of that format; false when none.
    bool ReportPaid(AdFormat format, PaidValue value);

    std::optional<AdFormat> OnScreen() const;

    // What a screen shows of the banners: loaded, visible, not destroyed ones.
    struct BannerOnScreen {
        AdFormat format;
        BannerSize size;
        BannerPosition position;
    };
    std::vector<BannerOnScreen> VisibleBanners() const;

    // Back to defaults: no ads, no views, no subscribers, fill everywhere, default latencies,
    // nothing pending, empty journal. Clock, reachability and journal sink stay.
    void Reset();

  private:
    friend class BannerView;
    friend class FullScreenAd;

    enum class LoadState { None, Loading, Loaded, Failed };

    struct Banner {
        AdFormat format = AdFormat::Banner;
        std::string unit;
        BannerSize size = BannerSize::Standard();
        BannerPosition position = BannerPosition::Top;
        BannerEvents events;
        LoadState load = LoadState::None;
        std::uint64_t load_serial = 0;
        bool visible = true;
        bool destroyed = false;
    };

    struct Ad {
        AdFormat format = AdFormat::Interstitial;
        FullScreenEvents events;
        std::function<void(const Reward&)> on_reward;
        bool shown = false;
        bool destroyed = false;
    };

    bool TakeRefusal();
    // Destroying a banner or a full-screen ad.
    template <class Slot>
    bool DestroySlot(std::map<std::uint64_t, Slot>& slots, std::uint64_t id);
    bool Load(AdFormat format, std::string_view ad_unit, const AdRequest& request,
              std::string_view extra, FullScreenLoadCallback done);
    // Fires one of an ad's events on the callback thread, with the handlers set at that moment.
    void AdEvent(std::uint64_t id, std::function<void(const FullScreenEvents&)> fire);
    void BannerEvent(std::uint64_t id, std::function<void(const BannerEvents&)> fire);

    bool BannerLoad(std::uint64_t id, const AdRequest& request);
    bool BannerShowHide(std::uint64_t id, bool show);
    bool BannerDestroy(std::uint64_t id);
    void BannerSetEvents(std::uint64_t id, BannerEvents events);
    AdFormat BannerFormat(std::uint64_t id) const;
    std::string BannerState(std::uint64_t id) const;

    bool AdCanShow(std::uint64_t id) const;
    bool AdShow(std::uint64_t id, std::function<void(const Reward&)> on_reward);
    bool AdDestroy(std::uint64_t id);
    void AdSetEvents(std::uint64_t id, FullScreenEvents events);
    AdFormat AdFormatOf(std::uint64_t id) const;
    std::string AdState(std::uint64_t id) const;

    mutable std::mutex mutex_;
    std::map<AdFormat, LoadOutcome> outcomes_;
    double load_latency_ = kDefaultLoadLatency;
    double response_latency_ = kDefaultResponseLatency;
    std::optional<std::string> next_show_error_;
    bool refuse_next_ = false;
    std::optional<std::string> inspector_error_;
    std::vector<std::function<void(AppState)>> app_state_listeners_;
    std::map<std::uint64_t, Banner> banners_;
    std::map<std::uint64_t, Ad> ads_;
    std::optional<std::uint64_t> on_screen_;
    std::uint64_t next_id_ = 1;
};

}  // namespace haul::sim

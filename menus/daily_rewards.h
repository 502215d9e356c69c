// The daily reward streak: a row of reward days offered one at a time, a day's claim at least
// 24 hours after the previous one, a restart at day 1 after 48 hours without a claim or after
// the row's last day; and the panel that shows the row, the claim button or the countdown, and
// the prize popup.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/device.h"
#include "engine/engine.h"
#include "menus/event.h"
#include "menus/round_trip_time.h"
#include "runlong/game_constants.h"
#include "runlong/persistent_singleton.h"
#include "ui/ui.h"

namespace haul {

struct Reward {
    std::string unit;
    int reward = 0;
    std::string sprite;

    // "100 Coins": how the claim's log line names the prize.
    std::string ToString() const;
};

// The stored claim moment, read for a due-check. A text that is not a round-trip date-time
// stops the check: it logs an error and yields nothing, and the caller goes no further.
std::optional<DeviceTime> ReadClaimTime(const std::string& text, int local_offset_minutes);
// Whole days between the clock and the claim, either way round (a clock set back counts like
// one moved forward); logs how many hours ago the claim was.
int ClaimAgeInDays(const DeviceTime& clock, const DeviceTime& claim);

// Keeps one reward clock per type for the run.
template <class T>
class DailyRewardsCore : public Component {
  public:
    bool isSingleton = true;
    std::string errorMessage;
    bool isErrorConnect = false;
    DeviceTime now{};
    Event<bool, std::string> onInitialize;
    bool isInitialized = false;
    static constexpr WorldSlot<T> _instance{};

    // The registered instance, else the first one in the loaded scenes, else a new one on an
    // object of its own.
    static T* instance() { return FindOrCreateInstance(_instance); }

    void InitializeDate() {
        now = Device::Now();
        isInitialized = true;
    }
    void RefreshTime() { now = Device::Now(); }
    // Runs on real time, so the countdown goes on while the game is paused.
    virtual void TickTime() {
        if (isInitialized) now = now + TimeSpan::FromSeconds(Time::unscaledDeltaTime());
    }
    // "hh:mm:ss" of the span's hours (days dropped), minutes and seconds.
    static std::string GetFormattedTime(TimeSpan span);

    std::string_view TypeName() const override { return T::kTypeName; }

    void OnCreated() override {
        // Only a root object can outlive its scene; a reward clock on a panel lives and dies
        // with the panel's scene.
        if (isSingleton && gameObject().parent() == nullptr) gameObject().DontDestroyOnLoad();
        if (!_instance) {
            _instance = static_cast<T*>(this);
        } else if (!_instance.Is(static_cast<T*>(this))) {
            GameObject::Destroy(&gameObject());
        }
    }
    void OnApplicationPause(bool paused) override {
        if (!paused) RefreshTime();
    }
};

std::string FormatHoursMinutesSeconds(TimeSpan span);

template <class T>
std::string DailyRewardsCore<T>::GetFormattedTime(TimeSpan span) {
    return FormatHoursMinutesSeconds(span);
}

class DailyRewards : public DailyRewardsCore<DailyRewards> {
  public:
    static constexpr const char* kTypeName = "DailyRewards";
    static constexpr const char* LAST_REWARD_TIME = GameConstants::LastRewardTime;
    static constexpr const char* LAST_REWARD = GameConstants::LastReward;
    static constexpr const char* DEBUG_TIME = GameConstants::DebugTime;
    static constexpr const char* FMT = "O";

    std::vector<Reward> rewards;
    DeviceTime lastRewardTime = MinimumDate(0);
    int availableReward = 0;
    int lastReward = 0;
    bool keepOpen = true;
    Event<int> onClaimPrize;
    TimeSpan debugTime;

    void OnBeforeFirstFrame() override;
    void OnApplicationPause(bool paused) override;

    // False when the stored claim moment could not be read; the caller stops there.
    bool CheckRewards();
    // False when its closing due-check stopped on an unreadable claim moment.
    bool ClaimPrize();
    // The entry for a day from 1; an empty prize for a day the row does not hold.
    Reward GetReward(int day) const;
    TimeSpan GetTimeDifference() const;
    void Reset();
    void InitializeTimer();
    void LoadDebugTime();
};

enum class DailyRewardState { UNCLAIMED_AVAILABLE = 0, UNCLAIMED_UNAVAILABLE = 1, CLAIMED = 2 };

class DailyRewardUI : public NamedComponent<DailyRewardUI> {
  public:
    static constexpr const char* kTypeName = "DailyRewardUI";
    Ref<Image> imageRewardBackground;
    std::string rewardClaim;
    std::string rewardUnclaimed;
    int day = 1;
    DailyRewardState state = DailyRewardState::UNCLAIMED_UNAVAILABLE;

    void Refresh();
};

class DailyRewardsInterface : public NamedComponent<DailyRewardsInterface> {
  public:
    static constexpr const char* kTypeName = "DailyRewardsInterface";

    bool isDebug = false;
    Ref<GameObject> panelDebug;
    Ref<Button> buttonAdvanceDay;
    Ref<Button> buttonAdvanceHour;
    Ref<Button> buttonReset;
    Ref<Button> buttonReloadScene;
    Ref<GameObject> panelReward;
    Ref<Text> textReward;
    Ref<Button> buttonCloseReward;
    Ref<Button> buttonClaim;
    Ref<Button> buttonClose;
    Ref<Text> textTimeDue;
    Ref<ScrollView> scrollRect;
    std::vector<Ref<DailyRewardUI>> dailyRewardsUI;
    bool readyToClaim = false;
    Ref<DailyRewards> dailyRewards;

    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnBeforeFirstFrame() override;
    void OnFrame() override;

    // False when the due-check stopped on an unreadable claim moment: nothing was refreshed
    // and the caller goes no further either.
    bool UpdateUI();
    void SnapToReward();
    void CheckTimeDifference();
    void OnClaimPrize(int day);
    void OnInitialize(bool error, std::string message);

    // The buttons, also reachable by scripted runs.
    void ClaimButtonPressed();
    void CloseRewardButtonPressed();
    void CloseButtonPressed();
    void AdvanceDayButtonPressed();
    void AdvanceHourButtonPressed();
    void ResetButtonPressed();
    void ReloadSceneButtonPressed();
};

// Keeps a running total of claimed amounts.
class IntegrationDailyRewards : public NamedComponent<IntegrationDailyRewards> {
  public:
    static constexpr const char* kTypeName = "IntegrationDailyRewards";

    void OnEnabled() override;
    void OnDisabled() override;
    void OnClaimPrizeDailyRewards(int day);

  private:
    Ref<DailyRewards> subscribed_;
};

}  // namespace haul

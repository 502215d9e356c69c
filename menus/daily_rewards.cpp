/*
 * Runs a streak of daily prizes: CheckRewards compares the stored claim time with the clock plus a
 * debug offset and decides which day is due, and ClaimPrize pays it and stores the new day and
 * time. The panel listens to the claim and initialise events, paints its cells from
 * availableReward and lastReward, and counts down until readyToClaim is set. A second listener
 * adds each prize to a total of its own. A stored time that can't be read, or a clock outside the
 * calendar, stops the check and leaves the cells as they were.
 */
#include "menus/daily_rewards.h"

#include <algorithm>
#include <cstdlib>

#include "engine/log.h"
#include "runlong/coin_total.h"
#include "runlong/game_constants.h"
#include "runlong/toasts.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

// Two digits at least, a minus sign before a negative number's digits.
std::string D2(int v) {
    // Widened before negating, because the lowest int has no positive counterpart in an int. 7
    // gives "07" and -5 gives "-05".
    std::string digits = std::to_string(v < 0 ? -static_cast<long long>(v) : v);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return v < 0 ? "-" + digits : digits;
}

std::size_t SiblingIndex(const GameObject& o) {
    GameObject* parent = o.parent();
    if (!parent) return 0;
    for (std::size_t i = 0; i < parent->childCount(); ++i)
        if (parent->GetChild(i) == &o) return i;
    return 0;
}

}  // namespace

std::string Reward::ToString() const {
    return std::to_string(reward) + " " + unit;
}

std::string FormatHoursMinutesSeconds(TimeSpan span) {
    return D2(span.Hours()) + ":" + D2(span.Minutes()) + ":" + D2(span.Seconds());
}

std::optional<DeviceTime> ReadClaimTime(const std::string& text, int local_offset_minutes) {
    std::optional<DeviceTime> t = ParseRoundTrip(text, local_offset_minutes);
    if (!t) Log::Error("LastRewardTime is not a round-trip date-time: \"" + text + "\"");
    return t;
}

// The cast drops the fraction, so a day counts only once 24 full hours have passed: 23 hours give
// 0, 47 give 1 and 48 give 2.
int ClaimAgeInDays(const DeviceTime& clock, const DeviceTime& claim) {
    TimeSpan elapsed = clock - claim;
    Log::Info(" Last claim was " + std::to_string(elapsed.WholeHours()) + " hours ago.");
    // Any two calendar moments are fewer days apart than an int holds; the cap only keeps a
    // moment from elsewhere from making the conversion undefined.
    return static_cast<int>(std::min(std::abs(elapsed.TotalHours()) / 24.0, 1e9));
}

namespace {

// The streak's clock with its debug offset, checked before anything is computed from it; a
// clock outside the calendar stops the caller like an unreadable claim time.
bool ClockInCalendar(const DeviceTime& clock) {
    if (InCalendar(clock)) return true;
    Log::Error("The reward clock is outside the years 1 to 9999");
    return false;
}

}  // namespace

// ---------------------------------------------------------------- DailyRewards

void DailyRewards::OnBeforeFirstFrame() {
    InitializeTimer();
}

void DailyRewards::OnApplicationPause(bool paused) {
    DailyRewardsCore<DailyRewards>::OnApplicationPause(paused);
    CheckRewards();
}

void DailyRewards::InitializeTimer() {
    InitializeDate();
    if (isErrorConnect) {
        onInitialize.Invoke(true, errorMessage);
        return;
    }
    // The offset has to be loaded before CheckRewards, which adds it to the clock when it works
    // out the claim's age. If that check fails, onInitialize isn't invoked at all.
    LoadDebugTime();
    if (!CheckRewards()) return;
    onInitialize.Invoke(false, "");
}

void DailyRewards::LoadDebugTime() {
    debugTime = TimeSpan::FromHours(PrefsStore::Get().GetInt(DEBUG_TIME, 0));
}

// Returns false when the claim time or the clock can't be used; availableReward then keeps its
// earlier value, though lastReward has already been read again from the store. With no claim
// stored, day 1 is due.
bool DailyRewards::CheckRewards() {
    auto& prefs = PrefsStore::Get();
    std::string text = prefs.GetString(LAST_REWARD_TIME);
    lastReward = prefs.GetInt(LAST_REWARD, 0);
    if (text.empty()) {
        availableReward = 1;
        return true;
    }
    std::optional<DeviceTime> claim = ReadClaimTime(text, now.offset_minutes);
    if (!claim) return false;
    lastRewardTime = *claim;
    if (!ClockInCalendar(now + debugTime)) return false;
    int days = ClaimAgeInDays(now + debugTime, lastRewardTime);
    if (days == 0) {
        availableReward = 0;
    } else if (days == 1) {
        // With a row of 7, a stored day of 6 makes day 7 due, while a stored 7 starts over at day
        // 1.
        if (lastReward < 0 || lastReward >= static_cast<int>(rewards.size())) {
            // The row is finished (or the stored day is not one of the row's): it starts again.
            availableReward = 1;
            lastReward = 0;
        } else {
            availableReward = lastReward + 1;
            Log::Info(" Player can claim prize " + std::to_string(availableReward));
        }
    } else {
        // Two days or more since the claim break the streak. Only the members change here: the
        // store keeps the old day until the next claim overwrites it.
        availableReward = 1;
        lastReward = 0;
        Log::Info(" Prize reset ");
    }
    return true;
}

bool DailyRewards::ClaimPrize() {
    // A claim moment outside the calendar could be neither stored nor read back: pay nothing.
    if (availableReward >= 1 && !ClockInCalendar(now + debugTime)) return false;
    if (availableReward >= 1) {
        // Held in a local so that the prize paid and the day stored stay the same even if a
        // listener causes availableReward to be worked out again.
        int day = availableReward;
        onClaimPrize.Invoke(day);  // listeners see the claim before anything is stored
        Reward prize = GetReward(day);
        Log::Info(" Reward [" + prize.ToString() + "] Claimed!");
        auto& prefs = PrefsStore::Get();
        prefs.SetInt(LAST_REWARD, day);
        AddToCoinTotal(GameConstants::TotalCoins, 100, prize.reward);
        Toasts::Show(Toasts::CoinsText(prize.reward));
        prefs.SetString(LAST_REWARD_TIME, FormatRoundTrip(now + debugTime));
        // The claim time above includes the debug offset, so the offset is stored with it. Without
        // it, a claim made 48 hours ahead would lie in the future after a restart. Parts of an
        // hour are dropped.
        prefs.SetInt(DEBUG_TIME, static_cast<int>(debugTime.WholeHours()));
    } else {
        Log::Error("Error! The player is trying to claim the same reward twice.");
    }
    // Reads back the claim just stored: its age is 0 days, so availableReward falls to 0 and
    // another press takes the error branch.
    return CheckRewards();
}

// Days count from 1 and the row from 0. A day outside the row gives a default Reward rather than
// reading past the end.
Reward DailyRewards::GetReward(int day) const {
    if (day < 1 || day > static_cast<int>(rewards.size())) return Reward{};
    return rewards[static_cast<std::size_t>(day - 1)];
}

TimeSpan DailyRewards::GetTimeDifference() const {
    // Time left until 24 hours after the claim, on the debug clock. Claimed at 10:00, with now at
    // 15:30 and a 2 hour offset, 7.5 hours have passed and 16.5 are left. Zero is reached just
    // when ClaimAgeInDays turns to 1.
    return (lastRewardTime - now) - debugTime + TimeSpan::FromHours(24);
}

void DailyRewards::Reset() {
    auto& prefs = PrefsStore::Get();
    prefs.DeleteKey(LAST_REWARD);
    prefs.DeleteKey(LAST_REWARD_TIME);
    prefs.DeleteKey(DEBUG_TIME);
}

// ---------------------------------------------------------------- cells

void DailyRewardUI::Refresh() {
    if (!imageRewardBackground) return;
    imageRewardBackground->sprite =
        state == DailyRewardState::UNCLAIMED_UNAVAILABLE ? rewardUnclaimed : rewardClaim;
}

// ---------------------------------------------------------------- panel

void DailyRewardsInterface::OnCreated() {
    dailyRewards = gameObject().GetComponent<DailyRewards>();
}

void DailyRewardsInterface::OnEnabled() {
    if (!dailyRewards) return;
    // The listeners capture a bare this, so OnDisabled must remove them under the same key.
    dailyRewards->onClaimPrize.Add(this, [this](int day) { OnClaimPrize(day); });
    dailyRewards->onInitialize.Add(
        this, [this](bool error, std::string message) { OnInitialize(error, std::move(message)); });
}

void DailyRewardsInterface::OnDisabled() {
    if (!dailyRewards) return;
    dailyRewards->onClaimPrize.Remove(this);
    dailyRewards->onInitialize.Remove(this);
}

void DailyRewardsInterface::OnBeforeFirstFrame() {
    if (panelDebug) panelDebug->SetActive(isDebug);
    if (buttonClose) buttonClose->gameObject().SetActive(false);
    // Button listeners aren't removed on disable, so they hold a Ref and do nothing once the panel
    // is gone.
    Ref<DailyRewardsInterface> self(this);
    auto bind = [self](const Ref<Button>& button, void (DailyRewardsInterface::*fn)()) {
        if (!button) return;
        button->AddListener([self, fn] {
            if (self) (self.get()->*fn)();
        });
    };
    bind(buttonClaim, &DailyRewardsInterface::ClaimButtonPressed);
    bind(buttonCloseReward, &DailyRewardsInterface::CloseRewardButtonPressed);
    bind(buttonClose, &DailyRewardsInterface::CloseButtonPressed);
    bind(buttonAdvanceDay, &DailyRewardsInterface::AdvanceDayButtonPressed);
    bind(buttonAdvanceHour, &DailyRewardsInterface::AdvanceHourButtonPressed);
    bind(buttonReset, &DailyRewardsInterface::ResetButtonPressed);
    bind(buttonReloadScene, &DailyRewardsInterface::ReloadSceneButtonPressed);
    UpdateUI();
}

void DailyRewardsInterface::OnFrame() {
    if (dailyRewards) dailyRewards->TickTime();
    CheckTimeDifference();
}

// With lastReward 2 and day 3 due, cells 1 and 2 are claimed, 3 is available and the later ones
// are not. The claim button shows only if a cell carries the due day; otherwise the close button
// takes its place. Returns false, with nothing repainted, when the check fails.
bool DailyRewardsInterface::UpdateUI() {
    if (!dailyRewards || !dailyRewards->CheckRewards()) return false;
    bool available = false;
    for (auto& cell : dailyRewardsUI) {
        if (!cell) continue;
        if (cell->day == dailyRewards->availableReward) {
            cell->state = DailyRewardState::UNCLAIMED_AVAILABLE;
            available = true;
        } else if (cell->day <= dailyRewards->lastReward) {
            cell->state = DailyRewardState::CLAIMED;
        } else {
            cell->state = DailyRewardState::UNCLAIMED_UNAVAILABLE;
        }
        cell->Refresh();
    }
    if (buttonClaim) buttonClaim->gameObject().SetActive(available);
    if (buttonClose) buttonClose->gameObject().SetActive(!available);
    if (available) {
        SnapToReward();
        if (textTimeDue) textTimeDue->SetText("You can claim your reward!");
    }
    readyToClaim = available;
    return true;
}

void DailyRewardsInterface::SnapToReward() {
    Canvas::ForceUpdateCanvases();
    if (dailyRewardsUI.empty() || !dailyRewards || !scrollRect) return;
    std::size_t last = dailyRewardsUI.size() - 1;
    // lastReward counts from 1, so used as an index it points one cell past the last claimed: 2
    // picks the third cell. After the final day it is held to the last cell, and a negative stored
    // day goes to the first.
    std::size_t at =
        std::min(static_cast<std::size_t>(std::max(dailyRewards->lastReward, 0)), last);
    const Ref<DailyRewardUI>& cell = dailyRewardsUI[at];
    GameObject* content = scrollRect->content.get();
    if (!cell || !content || content->childCount() == 0) return;
    scrollRect->verticalNormalizedPosition = static_cast<float>(SiblingIndex(cell->gameObject())) /
                                             static_cast<float>(content->childCount());
}

void DailyRewardsInterface::CheckTimeDifference() {
    if (readyToClaim || !dailyRewards) return;
    TimeSpan left = dailyRewards->GetTimeDifference();
    if (left.TotalSeconds() > 0.0) {
        if (textTimeDue) textTimeDue->SetText(DailyRewards::GetFormattedTime(left));
    } else {
        // Set before UpdateUI, which overwrites it on success. If the check fails the flag stays
        // true, so the failing check and its error log aren't repeated every frame.
        readyToClaim = true;
        if (UpdateUI()) SnapToReward();
    }
}

void DailyRewardsInterface::OnClaimPrize(int day) {
    if (!dailyRewards) return;
    Reward prize = dailyRewards->GetReward(day);
    if (panelReward) panelReward->SetActive(true);
    if (!textReward) return;
    // A prize without an amount is named by its unit alone.
    if (prize.reward >= 1) {
        textReward->SetText("You got " + std::to_string(prize.reward) + " " + prize.unit + "!");
    } else {
        textReward->SetText("You got " + prize.unit + "!");
    }
}

void DailyRewardsInterface::OnInitialize(bool error, std::string /*message*/) {
    if (error || !UpdateUI()) return;
    SnapToReward();
    CheckTimeDifference();
}

// A claim whose due-check stops leaves the panel as it was, ready flag included.
void DailyRewardsInterface::ClaimButtonPressed() {
    if (dailyRewards && !dailyRewards->ClaimPrize()) return;
    readyToClaim = false;
    UpdateUI();
}

void DailyRewardsInterface::CloseRewardButtonPressed() {
    if (panelReward) panelReward->SetActive(false);
    gameObject().SetActive(dailyRewards && dailyRewards->keepOpen);
}

void DailyRewardsInterface::CloseButtonPressed() {
    gameObject().SetActive(false);
}

void DailyRewardsInterface::AdvanceDayButtonPressed() {
    if (!dailyRewards) return;
    // Changes the offset in memory only; it reaches the store with the next claim.
    dailyRewards->debugTime = dailyRewards->debugTime + TimeSpan::FromDays(1);
    UpdateUI();
}

void DailyRewardsInterface::AdvanceHourButtonPressed() {
    if (!dailyRewards) return;
    dailyRewards->debugTime = dailyRewards->debugTime + TimeSpan::FromHours(1);
    UpdateUI();
}

void DailyRewardsInterface::ResetButtonPressed() {
    if (!dailyRewards) return;
    dailyRewards->Reset();
    dailyRewards->debugTime = TimeSpan{};
    // The earliest date puts the countdown far below zero, and the cleared flag lets
    // CheckTimeDifference act on it, so the next frame repaints the panel with day 1 due.
    dailyRewards->lastRewardTime = MinimumDate(dailyRewards->now.offset_minutes);
    readyToClaim = false;
}

void DailyRewardsInterface::ReloadSceneButtonPressed() {
    SceneManager::LoadScene(SceneManager::GetActiveScene().name());
}

// ---------------------------------------------------------------- running total

void IntegrationDailyRewards::OnEnabled() {
    // Remembered so that OnDisabled unsubscribes from this same object, whatever instance()
    // returns by then.
    subscribed_ = DailyRewards::instance();
    subscribed_->onClaimPrize.Add(this, [this](int day) { OnClaimPrizeDailyRewards(day); });
}

void IntegrationDailyRewards::OnDisabled() {
    if (subscribed_) subscribed_->onClaimPrize.Remove(this);
    subscribed_.reset();
}

void IntegrationDailyRewards::OnClaimPrizeDailyRewards(int day) {
    Reward prize = DailyRewards::instance()->GetReward(day);
    Log::Info(prize.unit);
    Log::Info(std::to_string(prize.reward));
    auto& prefs = PrefsStore::Get();
    AddToCoinTotal(GameConstants::MyRewardKey, 0, prize.reward);
    prefs.Save();
}

}  // namespace haul

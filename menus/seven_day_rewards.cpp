/*
 * Runs the seven-day reward screen: it highlights the current day and decides whether a press on a
 * day button pays. The screen's start sets the reference moment in StartTime; a press then stamps
 * CurrentTime, measures the distance between the two, and pays only if the gate is open, the
 * button is the current day's and its label gives an amount. PrefsStore carries the day and both
 * moments between sessions, so the order in which a press writes them matters.
 */
#include "menus/seven_day_rewards.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/device.h"
#include "engine/log.h"
#include "runlong/coin_total.h"
#include "runlong/game_constants.h"
#include "runlong/toasts.h"
#include "store/prefs_store.h"
#include "ui/ui.h"
#include "ui/ui_effects.h"

namespace haul {
namespace {

constexpr std::int64_t kEpoch2000 = 946684800;  // 2000-01-01 in seconds since 1970

int ClampToInt(std::int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Rounds down where plain division rounds toward zero: -7 / 2 gives -3 with a remainder, so the
// result becomes -4. Moments before 1970 thus fall into the right second.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

// The amount printed on a day button: its first child's label, plain decimal digits.
bool ButtonAmount(GameObject& day_button, int& amount) {
    GameObject* first = day_button.GetChild(0);
    Text* label = first ? first->GetComponent<Text>() : nullptr;
    if (!label) return false;
    const std::string& s = label->text;
    // The whole label must be used up: "250" is accepted, while "1,000" stops at the comma and is
    // refused with 1 already in `amount`, so callers must not use `amount` after a false result.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), amount);
    return ec == std::errc{} && end == s.data() + s.size() && !s.empty();
}

// The stored current day; a day that is not one of the screen's buttons (written from outside
// the game) would never be pressed, so the row starts again at day 1.
int CurrentDay(const GameObject& days) {
    int day = PrefsStore::Get().GetInt(GameConstants::DailyRewardsDay, 1);
    if (day < 1 || static_cast<std::size_t>(day) > days.childCount()) return 1;
    return day;
}

}  // namespace

std::int64_t DailyRewardsScript::ClockSeconds() {
    DeviceTime t = Device::Now();
    // The offset is added to get wall-clock time: midnight of 2000-01-01 at +60 minutes is
    // 946681200 s in UTC, plus 3600 is 946684800, which gives 0 after the epoch is taken off.
    std::int64_t local = t.utc_ticks + static_cast<std::int64_t>(t.offset_minutes) * 60 *
                                           DeviceTime::kTicksPerSecond;
    return FloorDiv(local, DeviceTime::kTicksPerSecond) - kEpoch2000;
}

void DailyRewardsScript::OnBeforeFirstFrame() {
    auto& prefs = PrefsStore::Get();
    GameObject& days = gameObject();
    int day = CurrentDay(days);
    for (std::size_t i = 0; i < days.childCount(); ++i) {
        GameObject* child = days.GetChild(i);
        // Days count from 1 and children from 0, so day 3 lights child 2 and the others go dark.
        if (auto* shine = child->GetComponent<ShineEffect>())
            shine->SetEnabled(static_cast<int>(i) + 1 == day);
        Log::Info(std::to_string(day));
        Log::Info(std::to_string(day));
    }
    prefs.SetInt(GameConstants::StartTime, prefs.GetInt(GameConstants::CurrentTime, -1));
    CivilDateTime c = ToLocalCivil(Device::Now());
    timeOfDay = c.hour * 3600 + c.minute * 60 + c.second;
}

void DailyRewardsScript::RewardbuttonPressed(int num) {
    auto& prefs = PrefsStore::Get();
    const std::int64_t now = ClockSeconds();
    // An int holds these seconds until January 2068.
    if (now != ClampToInt(now)) {
        // A clamped time would equal every later one, and the gate would never open again.
        Log::Error("CurrentTime cannot hold the clock's seconds since 2000: " +
                   std::to_string(now));
        return;
    }
    // Kept so that a press that pays nothing can put CurrentTime back at the end.
    int claimed_at = prefs.GetInt(GameConstants::StartTime, 0);
    prefs.SetInt(GameConstants::CurrentTime, static_cast<int>(now));
    // Widened before subtracting, since two ints can lie further apart than an int can hold.
    std::int64_t apart = static_cast<std::int64_t>(prefs.GetInt(GameConstants::CurrentTime, 0)) -
                         prefs.GetInt(GameConstants::StartTime, 0);
    bool paid = false;
    if (std::llabs(apart) >= oneDay) {
        int day = CurrentDay(gameObject());
        bool stop = false;
        if (num == day) {
            Log::Info(std::to_string(num));
            Log::Info(std::to_string(num));
            GameObject* button =
                num >= 1 ? gameObject().GetChild(static_cast<std::size_t>(num - 1)) : nullptr;
            int amount = 0;
            if (button && ButtonAmount(*button, amount)) {
                AddToCoinTotal(GameConstants::TotalCoins, 100, amount);
                Toasts::Show(Toasts::CoinsText(amount));
                // The day moves on only after the amount was read and added, so a failed label
                // leaves the same day waiting.
                prefs.SetInt(GameConstants::DailyRewardsDay, num == 7 ? 1 : num + 1);
                paid = true;
            } else {
                // A label that is not a plain number stops the press: nothing paid, screen open.
                Log::Error("Day " + std::to_string(num) + " shows no amount to pay");
                stop = true;
            }
        }
        if (paid)
            prefs.SetInt(GameConstants::StartTime, prefs.GetInt(GameConstants::CurrentTime, 0));
        // Inside an open gate, a press on the wrong day pays nothing but still closes the screen.
        // While the gate is shut the screen stays as it is.
        if (!stop && dailyRewards) dailyRewards->SetActive(false);
    }
    if (!paid) prefs.SetInt(GameConstants::CurrentTime, claimed_at);
}

}  // namespace haul

// The seven-day screen: seven day buttons, the current day highlighted; a press on the current
// day pays the amount printed on its button and moves the day on, 7 wrapping to 1.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace haul {

// The screen's day gate. "CurrentTime" and "StartTime" hold moments as whole seconds of local
// time since 2000-01-01 00:00. Between presses both hold the moment of the last paid press:
// the screen copies "CurrentTime" into "StartTime" when it starts (-1 on a first run, so the
// first press is let through). A press stamps "CurrentTime" with the device's moment and is
// accepted when it lies a full day (oneDay seconds) or more from "StartTime", either way, so a
// clock set back by a day opens the gate as one moved forward does. A paid press then moves
// "StartTime" up to it; a press that pays nothing puts "CurrentTime" back, so only a payment
// starts the next day's wait. So each day's amount is paid once, and the next one a full day
// after it at the earliest.
class DailyRewardsScript : public NamedComponent<DailyRewardsScript> {
  public:
    static constexpr const char* kTypeName = "DailyRewardsScript";

    Ref<GameObject> dailyRewards;
    int oneDay = 86400;
    // Seconds since local midnight when the screen started.
    int timeOfDay = 0;

    void OnBeforeFirstFrame() override;
    void RewardbuttonPressed(int num);

    // The device's moment in the gate's seconds.
    static std::int64_t ClockSeconds();
};

}  // namespace haul

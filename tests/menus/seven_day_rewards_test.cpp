/*
 * Presses the day buttons of the seven-day screen while the device clock is moved by hand, and
 * checks the coins, the day and the time gate between payments. The state lives in stored keys:
 * the current day, the balance, and StartTime and CurrentTime, which hold seconds. A case stores
 * its keys, opens the menu and then the screen, and presses a day. A paid press closes the screen,
 * so a case that goes on pressing puts it up again first.
 */
#include "menus/seven_day_rewards.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <limits>

#include "menus_world.h"
#include "runlong/game_constants.h"
#include "store/prefs_store.h"
#include "ui/ui.h"
#include "ui/ui_effects.h"

namespace haul {
namespace {

// Found by path with Object, which also returns an inactive screen, so a closed one can be
// reopened.
constexpr const char* kScreen = "MainMenuCanvas/SevenDayScreen";

class SevenDayTest : public testing::MenusWorld {
  protected:
    void SetUp() override {
        MenusWorld::SetUp();
        // No daily panel over the screen: a streak claim from a moment ago.
        PrefsStore::Get().SetString(GameConstants::LastRewardTime,
                                    "2026-01-01T12:00:00.0000000+00:00");
        PrefsStore::Get().SetInt(GameConstants::LastReward, 1);
    }
    // Goes through the real button, so a click that is not accepted fails here. The frame lets the
    // screen start, which sets the highlight and StartTime.
    void OpenScreen() {
        ASSERT_TRUE(
            Object("MainMenuCanvas/MainMenu/DailyBonusButton")->GetComponent<Button>()->Click());
        Frames(1);
    }
    // Throws if the screen is closed, because Find wants an active script.
    static void Press(int day) { Find<DailyRewardsScript>().RewardbuttonPressed(day); }
    // A balance that was not stored counts as 100, so the first payment of 50 makes 150.
    static int Coins() { return Int(GameConstants::TotalCoins, 100); }
    static int Day() { return Int(GameConstants::DailyRewardsDay, 1); }
};

TEST_F(SevenDayTest, HighlightsTheCurrentDayWhenTheScreenStarts) {
    PrefsStore::Get().SetInt(GameConstants::DailyRewardsDay, 3);
    Open("MainMenu");
    OpenScreen();
    GameObject& days = Find<DailyRewardsScript>().gameObject();
    ASSERT_EQ(days.childCount(), 7u);
    // Day 3 is the child at index 2; the other six must have their effect off.
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(days.GetChild(i)->GetComponent<ShineEffect>()->enabled(), i == 2) << i;
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "log 3"), 14);
    EXPECT_EQ(Int(GameConstants::StartTime), -1);  // a first visit: no earlier press
}

TEST_F(SevenDayTest, PaysEachDayOnceAndTheNextOneADayLater) {
    Open("MainMenu");
    OpenScreen();
    Press(1);
    EXPECT_EQ(Coins(), 150);  // 100 by default, plus the 50 on day 1's button
    EXPECT_EQ(Day(), 2);
    EXPECT_FALSE(Active(kScreen));
    // A paid press writes the same moment to both keys, and the next wait is measured from there.
    EXPECT_EQ(Int(GameConstants::StartTime), Int(GameConstants::CurrentTime));

    struct Case {
        const char* when;
        std::int64_t shift_seconds;
        bool pays;
    };
    // The shifts add up: 86399 seconds after the payment is refused, and one more second makes
    // 86400, exactly a day, which pays. That payment starts a new wait, so the last press is
    // refused again.
    for (Case c : {Case{"at once", 0, false}, Case{"23:59:59 later", 86399, false},
                   Case{"a day later", 1, true}, Case{"again at once", 0, false}}) {
        SCOPED_TRACE(c.when);
        Device::ShiftClock(c.shift_seconds);
        Object(kScreen)->SetActive(true);
        int coins = Coins(), day = Day();
        int start = Int(GameConstants::StartTime), current = Int(GameConstants::CurrentTime);
        Press(day);
        if (c.pays) {
            EXPECT_EQ(Coins(), coins + 100);
            EXPECT_EQ(Day(), day + 1);
            EXPECT_FALSE(Active(kScreen));
        } else {
            // Refused: nothing changes and the screen stays open.
            EXPECT_EQ(Coins(), coins);
            EXPECT_EQ(Day(), day);
            EXPECT_TRUE(Active(kScreen));
            // A refused press must leave the times alone, or each early try would push the next
            // payment further away.
            EXPECT_EQ(Int(GameConstants::StartTime), start);
            EXPECT_EQ(Int(GameConstants::CurrentTime), current);
        }
    }
}

TEST_F(SevenDayTest, AnotherDaysButtonClosesTheScreenAndKeepsTheDayOpen) {
    Open("MainMenu");
    OpenScreen();
    Press(4);
    EXPECT_FALSE(Active(kScreen));
    // Asks for the key itself, since Coins() would report 100 for a missing one.
    EXPECT_FALSE(Has(GameConstants::TotalCoins));
    EXPECT_EQ(Day(), 1);
    Object(kScreen)->SetActive(true);
    // Day 1 still pays straight away, so pressing the wrong day started no wait.
    Press(1);
    EXPECT_EQ(Coins(), 150);
}

TEST_F(SevenDayTest, DaySevenPaysItsLabelAndWrapsToDayOne) {
    PrefsStore::Get().SetInt(GameConstants::DailyRewardsDay, 7);
    PrefsStore::Get().SetInt(GameConstants::TotalCoins, 1000);
    Open("MainMenu");
    OpenScreen();
    Press(7);
    EXPECT_EQ(Coins(), 1500);
    EXPECT_EQ(Day(), 1);
}

TEST_F(SevenDayTest, PaymentNearTheTopKeepsTheBalanceThere) {
    // One below the largest int, so adding 50 would overflow. The balance stops at the top, the
    // cut is logged as an error, and the day still moves on.
    PrefsStore::Get().SetInt(GameConstants::TotalCoins, std::numeric_limits<int>::max() - 1);
    Open("MainMenu");
    OpenScreen();
    Press(1);
    EXPECT_EQ(Coins(), std::numeric_limits<int>::max());
    EXPECT_EQ(Day(), 2);
    EXPECT_TRUE(Logged("error Coin total clamped: TotalCoins 2147483646 + 50 -> 2147483647"));
}

TEST_F(SevenDayTest, ClockKeysAndDayAtTheirExtremesPayOnceAndNoMore) {
    constexpr int kTop = std::numeric_limits<int>::max();
    constexpr int kBottom = std::numeric_limits<int>::min();
    struct Case {
        const char* name;
        int stored_time;  // "CurrentTime" before the visit; 0: none stored
        int day;          // "DailyRewardsDay"; 0: none stored
        int clock_year;   // the device clock's year; 0: as it is
        int pressed;      // the day that pays, or 0: the press stops (a clock the key cannot hold)
    };
    // An int of seconds spans about 136 years; 1933 and 2067 both fit within it, years 1 and 9999
    // do not. With the stored time at the top and the clock in 1933, the distance between them is
    // more than an int can hold, yet the press must pay. Stored days outside 1 to 7 count as day
    // 1.
    const Case cases[] = {
        {"time at the top", kTop, 0, 0, 1},       {"time at the bottom", kBottom, 0, 0, 1},
        {"clock in year 2067", 0, 0, 2067, 1},    {"clock in year 1933", kTop, 0, 1933, 1},
        {"clock in year 9999", kTop, 0, 9999, 0}, {"clock in year 1", 0, 0, 1, 0},
        {"day past the row", 0, 8, 0, 1},         {"day at the top", 0, kTop, 0, 1},
        {"day below the row", 0, kBottom, 0, 1},  {"last day", 0, 7, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // A 0 in the table writes nothing, so the key stays missing and the screen works with its
        // own default.
        if (c.stored_time) PrefsStore::Get().SetInt(GameConstants::CurrentTime, c.stored_time);
        if (c.day) PrefsStore::Get().SetInt(GameConstants::DailyRewardsDay, c.day);
        if (c.clock_year)
            Device::SetClock(FromLocalCivil(CivilDateTime{c.clock_year, 6, 1, 12, 0, 0, 0}, 0));
        Open("MainMenu");
        OpenScreen();
        GameObject& days = Find<DailyRewardsScript>().gameObject();
        // The child at index i is day i + 1. When the clock cannot be held, pressed is 0 and day 1
        // is still the one highlighted.
        for (std::size_t i = 0; i < days.childCount(); ++i)
            EXPECT_EQ(days.GetChild(i)->GetComponent<ShineEffect>()->enabled(),
                      static_cast<int>(i) + 1 == std::max(c.pressed, 1))
                << i;
        if (c.pressed == 0) {
            // Cleared so that the press can be shown to log its one error and nothing else.
            log_.clear();
            Press(1);
            ASSERT_EQ(log_.size(), 1u);
            EXPECT_EQ(log_[0].rfind("error CurrentTime cannot hold the clock's seconds", 0), 0u);
            EXPECT_FALSE(Has(GameConstants::TotalCoins));
            // The stopped press leaves the stored time as it was; the default 0 matches the cases
            // that stored none.
            EXPECT_EQ(Int(GameConstants::CurrentTime, 0), c.stored_time);
            EXPECT_TRUE(Active(kScreen));
            continue;
        }
        Press(c.pressed);
        const int paid = Coins();
        // The amount differs by day, so it is enough that the balance rose above the default 100.
        EXPECT_GT(paid, 100);
        EXPECT_EQ(Day(), c.pressed == 7 ? 1 : c.pressed + 1);
        // At once again, the same moment: refused, whatever the clock or the stored times.
        Object(kScreen)->SetActive(true);
        // Presses the day that is due, so the time gate is the one thing left that can refuse it.
        Press(Day());
        EXPECT_EQ(Coins(), paid);
        EXPECT_TRUE(Active(kScreen));
    }
}

TEST_F(SevenDayTest, GateSurvivesAVisitAndOpensForAClockSetBackADay) {
    Open("MainMenu");
    OpenScreen();
    Press(1);
    int paid_at = Int(GameConstants::CurrentTime);

    Open("MainMenu");  // a new visit copies the last paid press into StartTime
    OpenScreen();
    EXPECT_EQ(Int(GameConstants::StartTime), paid_at);
    // Day 2 is due but no time has passed, and opening the menu again has not reset the wait.
    Press(2);
    EXPECT_EQ(Day(), 2);
    EXPECT_TRUE(Active(kScreen));

    // The gate measures distance in either direction, so a clock one day back opens it just like
    // one a day ahead. Day 2 adds 100 to the 150 from day 1.
    Device::ShiftClock(-86400);
    Press(2);
    EXPECT_EQ(Day(), 3);
    EXPECT_EQ(Coins(), 250);
}

}  // namespace
}  // namespace haul

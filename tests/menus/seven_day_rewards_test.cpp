#include "menus/seven_day_rewards.h"

#include <gtest/gtest.h>

#include <limits>

#include "frame/game_constants.h"
#include "menus_world.h"
#include "platform/prefs_store.h"
#include "platform/ui.h"
#include "platform/ui_effects.h"

namespace haul {
namespace {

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
    void OpenScreen() {
        ASSERT_TRUE(
            Object("MainMenuCanvas/MainMenu/DailyBonusButton")->GetComponent<Button>()->Click());
        Frames(1);
    }
    static void Press(int day) { Find<DailyRewardsScript>().RewardbuttonPressed(day); }
    static int Coins() { return Int(GameConstants::TotalCoins, 100); }
    static int Day() { return Int(GameConstants::DailyRewardsDay, 1); }
};

TEST_F(SevenDayTest, HighlightsTheCurrentDayWhenTheScreenStarts) {
    PrefsStore::Get().SetInt(GameConstants::DailyRewardsDay, 3);
    Open("MainMenu");
    OpenScreen();
    GameObject& days = Find<DailyRewardsScript>().gameObject();
    ASSERT_EQ(days.childCount(), 7u);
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
    EXPECT_EQ(Int(GameConstants::StartTime), Int(GameConstants::CurrentTime));

    struct Case {
        const char* when;
        std::int64_t shift_seconds;
        bool pays;
    };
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
    EXPECT_FALSE(Has(GameConstants::TotalCoins));
    EXPECT_EQ(Day(), 1);
    Object(kScreen)->SetActive(true);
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
    PrefsStore::Get().SetInt(GameConstants::TotalCoins, std::numeric_limits<int>::max() - 1);
    Open("MainMenu");
    OpenScreen();
    Press(1);
    EXPECT_EQ(Coins(), std::numeric_limits<int>::max());
    EXPECT_EQ(Day(), 2);
    EXPECT_TRUE(Logged("error Coin total clamped: TotalCoins 2147483646 + 50 -> 2147483647"));
}

TEST_F(SevenDayTest, GateSurvivesAVisitAndOpensForAClockSetBackADay) {
    Open("MainMenu");
    OpenScreen();
    Press(1);
    int paid_at = Int(GameConstants::CurrentTime);

    Open("MainMenu");  // a new visit copies the last paid press into StartTime
    OpenScreen();
    EXPECT_EQ(Int(GameConstants::StartTime), paid_at);
    Press(2);
    EXPECT_EQ(Day(), 2);
    EXPECT_TRUE(Active(kScreen));

    Device::ShiftClock(-86400);
    Press(2);
    EXPECT_EQ(Day(), 3);
    EXPECT_EQ(Coins(), 250);
}

}  // namespace
}  // namespace haul

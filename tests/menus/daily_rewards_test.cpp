#include "menus/daily_rewards.h"

#include <gtest/gtest.h>

#include <limits>

#include "menus/main_menu.h"
#include "menus_world.h"
#include "runlong/game_constants.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

constexpr const char* kPanel = "MainMenuCanvas/DailyRewardsPanel";

class DailyRewardsTest : public testing::MenusWorld {
  protected:
    // A claim of `day` made `hours_ago` before now (negative: the clock has been set back).
    static void StoreClaim(int day, double hours_ago) {
        DeviceTime at = Device::Now() - TimeSpan::FromSeconds(hours_ago * 3600.0);
        PrefsStore::Get().SetString(GameConstants::LastRewardTime, FormatRoundTrip(at));
        PrefsStore::Get().SetInt(GameConstants::LastReward, day);
    }
    static DailyRewardsInterface& Panel() { return Find<DailyRewardsInterface>(); }
    static DailyRewards& Streak() { return *Panel().dailyRewards; }
    static std::string Cells() {
        std::string s;
        for (auto& c : Panel().dailyRewardsUI)
            s += c->state == DailyRewardState::CLAIMED               ? 'C'
                 : c->state == DailyRewardState::UNCLAIMED_AVAILABLE ? 'A'
                                                                     : '-';
        return s;
    }
    static bool ClaimShown() { return Panel().buttonClaim->gameObject().activeSelf(); }
    static std::string Due() { return Panel().textTimeDue->text; }
};

TEST_F(DailyRewardsTest, MenuOpensThePanelExactlyWhenARewardIsDue) {
    struct Case {
        const char* name;
        int last;          // 0: no claim stored
        double hours_ago;  // of the stored claim
        bool opens;
        const char* menu_line;  // logged by the menu's own check, or ""
        int available;          // what the streak then offers
        const char* cells;
    };
    const Case cases[] = {
        {"first run", 0, 0, true, "", 1, "A------"},
        {"23:59 later", 2, 23.0 + 59.0 / 60.0, false, "", 0, ""},
        {"a day later", 2, 24, true, " Player can claim prize 3", 3, "CCA----"},
        {"just under two days", 2, 47.99, true, " Player can claim prize 3", 3, "CCA----"},
        {"two days later", 2, 48, true, " Prize reset ", 1, "A------"},
        {"row finished", 7, 30, true, " Player can claim prize 8", 1, "A------"},
        {"clock set back 30 h", 2, -30, true, " Player can claim prize 3", 3, "CCA----"},
        {"clock set back 5 h", 2, -5, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.last > 0) StoreClaim(c.last, c.hours_ago);
        Open("MainMenu");
        Frames(1);
        EXPECT_EQ(Active(kPanel), c.opens);
        if (*c.menu_line) {
            EXPECT_TRUE(Logged("log " + std::string(c.menu_line)));
        }
        if (!c.opens) continue;
        EXPECT_EQ(Streak().availableReward, c.available);
        EXPECT_EQ(Cells(), c.cells);
        EXPECT_TRUE(ClaimShown());
        EXPECT_EQ(Due(), "You can claim your reward!");
    }
}

TEST_F(DailyRewardsTest, NotDueShowsTheCountdownWithTheHoursOfTheDayOnly) {
    struct Case {
        double hours_ago;
        const char* shown;
    };
    // Half a second of slack covers the frames between storing the claim and the first count.
    for (Case c : {Case{23.0 + 59.0 / 60.0 - 0.5 / 3600.0, "00:01:00"},
                   Case{-5.0 - 0.5 / 3600.0, "05:00:00"}}) {
        SCOPED_TRACE(c.shown);
        TearDown();
        SetUp();
        StoreClaim(2, c.hours_ago);
        Open("MainMenu");
        Object(kPanel)->SetActive(true);
        Frames(2);
        EXPECT_EQ(Due(), c.shown);
        EXPECT_FALSE(ClaimShown());
        EXPECT_TRUE(Panel().buttonClose->gameObject().activeSelf());
        EXPECT_EQ(Cells(), "CC-----");
    }
}

TEST_F(DailyRewardsTest, FirstClaimPaysDayOneOnTopOfTheDefaultBalance) {
    Open("MainMenu");
    Frames(1);
    DeviceTime claimed_at = Device::Now();
    log_.clear();
    ASSERT_TRUE(Panel().buttonClaim->Click());

    EXPECT_EQ(Int(GameConstants::LastReward), 1);
    EXPECT_EQ(Int(GameConstants::DebugTime), 0);
    EXPECT_EQ(Int(GameConstants::TotalCoins), 200);
    EXPECT_EQ(Int(GameConstants::MyRewardKey), 100);
    auto stored = ParseRoundTrip(PrefsStore::Get().GetString(GameConstants::LastRewardTime), 0);
    ASSERT_TRUE(stored);
    // The streak's clock runs on frame times from the moment it started.
    EXPECT_NEAR((*stored - claimed_at).TotalSeconds(), 0.0, 0.05);
    // Listeners run before anything is stored: the running total logs first.
    std::vector<std::string> expected{"log Coins", "log 100", "log  Reward [100 Coins] Claimed!",
                                      "log  Last claim was 0 hours ago."};
    ASSERT_GE(log_.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(log_.begin(), log_.begin() + 4), expected);

    EXPECT_TRUE(Active(kPanel + std::string("/RewardPopup")));
    EXPECT_EQ(Panel().textReward->text, "You got 100 Coins!");
    EXPECT_EQ(Cells(), "C------");
    EXPECT_FALSE(ClaimShown());
    Frames(1);
    EXPECT_EQ(Due(), "23:59:59");

    // A second claim in the same day pays nothing.
    log_.clear();
    Streak().ClaimPrize();
    EXPECT_TRUE(Logged("error Error! The player is trying to claim the same reward twice."));
    EXPECT_EQ(Int(GameConstants::TotalCoins), 200);
    EXPECT_EQ(Int(GameConstants::MyRewardKey), 100);

    // The popup closes and the panel stays (it keeps open); its close button then hides it.
    Panel().buttonCloseReward->Click();
    EXPECT_FALSE(Active(kPanel + std::string("/RewardPopup")));
    ASSERT_TRUE(Active(kPanel));
    Panel().buttonClose->Click();
    EXPECT_FALSE(Active(kPanel));
}

TEST_F(DailyRewardsTest, NextDayOpensWhenTheCountdownEndsAndOnTheNextVisit) {
    Open("MainMenu");
    Frames(1);
    Panel().ClaimButtonPressed();
    Frames(1);
    ASSERT_FALSE(ClaimShown());

    // The open panel counts down on frame time: ten seconds short of a day, then past it.
    DeviceTime device_now = Device::Now();
    Streak().now = Streak().now + TimeSpan::FromHours(24) - TimeSpan::FromSeconds(10);
    Seconds(8.5, 0.5);
    EXPECT_EQ(Due(), "00:00:01");
    EXPECT_FALSE(ClaimShown());
    Seconds(1.5, 0.5);
    EXPECT_TRUE(ClaimShown());
    EXPECT_EQ(Streak().availableReward, 2);
    EXPECT_EQ(Cells(), "CA-----");
    EXPECT_EQ(Due(), "You can claim your reward!");

    // Back from the background, the panel takes the device's clock again.
    Engine::SendApplicationPause(false);
    EXPECT_NEAR((Streak().now - device_now).TotalSeconds(), 10.0, 0.01);
    EXPECT_EQ(Streak().availableReward, 0);
    Device::ShiftClock(24 * 3600);

    Open("MainMenu");
    EXPECT_TRUE(Active(kPanel));
    Frames(1);
    Panel().ClaimButtonPressed();
    EXPECT_EQ(Int(GameConstants::LastReward), 2);
    EXPECT_EQ(Int(GameConstants::TotalCoins), 350);
    EXPECT_EQ(Int(GameConstants::MyRewardKey), 250);
}

TEST_F(DailyRewardsTest, DebugOffsetGoesIntoTheClaimAndIsReadBack) {
    Open("MainMenu");
    Frames(1);
    DeviceTime claimed_at = Device::Now();
    Panel().AdvanceDayButtonPressed();
    Panel().ClaimButtonPressed();
    EXPECT_EQ(Int(GameConstants::DebugTime), 24);
    auto stored = ParseRoundTrip(PrefsStore::Get().GetString(GameConstants::LastRewardTime), 0);
    ASSERT_TRUE(stored);
    EXPECT_NEAR((*stored - claimed_at).TotalHours(), 24.0, 0.001);

    // The menu's check has no offset: a claim a day ahead reads as a day apart, so it opens the
    // panel; the streak, offset again, finds nothing due.
    Open("MainMenu");
    EXPECT_TRUE(Logged("log  Player can claim prize 2"));
    Frames(1);
    EXPECT_EQ(Streak().debugTime.ticks, TimeSpan::FromHours(24).ticks);
    EXPECT_EQ(Streak().availableReward, 0);
    EXPECT_FALSE(ClaimShown());

    // The debug reset forgets the streak; the countdown then finds day 1 due at once.
    Panel().ResetButtonPressed();
    EXPECT_FALSE(Has(GameConstants::LastReward));
    EXPECT_FALSE(Has(GameConstants::LastRewardTime));
    EXPECT_FALSE(Has(GameConstants::DebugTime));
    Frames(1);
    EXPECT_TRUE(ClaimShown());
    EXPECT_EQ(Cells(), "A------");
}

TEST_F(DailyRewardsTest, ClockKeysAtTheirExtremesEitherWorkOrStopTheCheckWithOneLine) {
    constexpr int kTop = std::numeric_limits<int>::max();
    constexpr int kBottom = std::numeric_limits<int>::min();
    constexpr int kYearHours = 8766;  // a year of 365.25 days
    const std::string outside = "error The reward clock is outside the years 1 to 9999";
    struct Case {
        const char* name;
        const char* claim;  // the stored claim moment; "" a day ago; nullptr none
        int debug_hours;
        bool stops;
        int available;  // what a working check offers
    };
    const Case cases[] = {
        {"offset at the top, no claim yet", nullptr, kTop, true, 1},
        {"offset at the bottom, no claim yet", nullptr, kBottom, true, 1},
        {"offset at the top", "", kTop, true, 0},
        {"offset at the bottom", "", kBottom, true, 0},
        {"offset past year 9999", "", 8000 * kYearHours, true, 0},
        {"offset before year 1", "", -2100 * kYearHours, true, 0},
        {"offset to the year 9000s", "", 7000 * kYearHours, false, 1},
        {"claim in year 1", "0001-01-01T00:00:00.0000000+14:00", 0, false, 1},
        {"claim in year 9999", "9999-12-31T23:59:59.9999999-14:00", 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto& prefs = PrefsStore::Get();
        if (c.claim && *c.claim) {
            prefs.SetString(GameConstants::LastRewardTime, c.claim);
            prefs.SetInt(GameConstants::LastReward, 2);
        } else if (c.claim) {
            StoreClaim(2, 24);
        }
        prefs.SetInt(GameConstants::DebugTime, c.debug_hours);
        Open("MainMenu");
        Object(kPanel)->SetActive(true);
        Frames(2);
        // A clock outside the calendar stops only the checks that need it: with no claim yet
        // day 1 is offered, and its claim is what stops.
        bool stopped_early = c.stops && c.claim;
        EXPECT_EQ(Logged(outside), stopped_early);
        if (!stopped_early) {
            EXPECT_EQ(Streak().availableReward, c.available);
        }
        log_.clear();
        const std::string claim_before = prefs.GetString(GameConstants::LastRewardTime);
        Streak().ClaimPrize();
        if (c.stops) {
            EXPECT_TRUE(Logged(outside));
            EXPECT_FALSE(Has(GameConstants::TotalCoins));
            EXPECT_EQ(prefs.GetString(GameConstants::LastRewardTime), claim_before);
            EXPECT_EQ(Int(GameConstants::DebugTime), c.debug_hours);
        } else {
            EXPECT_EQ(Int(GameConstants::TotalCoins), 200);
            auto stored = ParseRoundTrip(prefs.GetString(GameConstants::LastRewardTime), 0);
            ASSERT_TRUE(stored) << "the claim moment reads back";
            EXPECT_EQ(Int(GameConstants::DebugTime), c.debug_hours);
        }
    }
}

TEST_F(DailyRewardsTest, AStoredDayOutsideTheRowStartsTheRowAgain) {
    for (int last : {-5, 8, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(last);
        TearDown();
        SetUp();
        StoreClaim(last, 30);
        Open("MainMenu");
        EXPECT_TRUE(Active(kPanel));
        Frames(1);
        EXPECT_EQ(Streak().availableReward, 1);
        EXPECT_EQ(Cells(), "A------");
        ASSERT_TRUE(Panel().buttonClaim->Click());
        EXPECT_EQ(Int(GameConstants::LastReward), 1);
        EXPECT_EQ(Int(GameConstants::TotalCoins), 200);
    }
}

TEST_F(DailyRewardsTest, ClaimKeepsBothTotalsAtTheTopInsteadOfWrapping) {
    PrefsStore::Get().SetInt(GameConstants::TotalCoins, std::numeric_limits<int>::max() - 10);
    PrefsStore::Get().SetInt(GameConstants::MyRewardKey, std::numeric_limits<int>::max());
    Open("MainMenu");
    Frames(1);
    ASSERT_TRUE(Panel().buttonClaim->Click());
    EXPECT_EQ(Int(GameConstants::TotalCoins), std::numeric_limits<int>::max());
    EXPECT_EQ(Int(GameConstants::MyRewardKey), std::numeric_limits<int>::max());
    EXPECT_TRUE(Logged("error Coin total clamped: TotalCoins 2147483637 + 100 -> 2147483647"));
    EXPECT_TRUE(Logged("error Coin total clamped: MY_REWARD_KEY 2147483647 + 100 -> 2147483647"));
}

TEST_F(DailyRewardsTest, UnreadableClaimTimeStopsEveryCheckWithoutACrash) {
    PrefsStore::Get().SetString(GameConstants::LastRewardTime, "22/12/2026 10:00");
    PrefsStore::Get().SetInt(GameConstants::LastReward, 3);
    Open("MainMenu");
    Frames(1);
    EXPECT_FALSE(Active(kPanel));
    EXPECT_TRUE(Logged("error LastRewardTime is not a round-trip date-time: \"22/12/2026 10:00\""));
    EXPECT_FALSE(Logged("log  Player can claim prize 4"));

    // Opened anyway, the panel is not refreshed (the view is not even scrolled) and a claim
    // pays nothing; the stopped check ends the claim button's work too, so it does not come
    // back every frame.
    Object(kPanel)->SetActive(true);
    Frames(2);
    EXPECT_EQ(Cells(), "-------");
    EXPECT_FLOAT_EQ(Panel().scrollRect->verticalNormalizedPosition, 1.f);
    const std::string unreadable =
        "error LastRewardTime is not a round-trip date-time: \"22/12/2026 10:00\"";
    log_.clear();
    ASSERT_TRUE(Panel().buttonClaim->Click());
    Frames(3);
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "error Error! The player is trying to claim the same reward twice.",
                        unreadable}));
    EXPECT_FLOAT_EQ(Panel().scrollRect->verticalNormalizedPosition, 1.f);
    EXPECT_FALSE(Has(GameConstants::TotalCoins));
    EXPECT_EQ(PrefsStore::Get().GetString(GameConstants::LastRewardTime), "22/12/2026 10:00");
    EXPECT_EQ(Int(GameConstants::LastReward), 3);
}

}  // namespace
}  // namespace haul

namespace haul {
namespace {

TEST_F(DailyRewardsTest, StreakClockIsMadeWhenMissingAndALaterCopyRemovesItself) {
    Engine::Boot();
    Frames(1);
    DailyRewards* made = DailyRewards::instance();  // none in the splash: one is made
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->gameObject().persistent());
    EXPECT_EQ(DailyRewards::instance(), made);

    GameObject& other = SceneManager::GetActiveScene().CreateObject("SecondClock");
    Ref<GameObject> copy(&other);
    other.AddComponent<DailyRewards>();
    Frames(1);
    EXPECT_FALSE(copy);
    EXPECT_EQ(DailyRewards::instance(), made);
}

}  // namespace
}  // namespace haul

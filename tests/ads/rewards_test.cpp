/*
 * Follows coins from a rewarded ad to the stored total. A test registers a reward with AdsHandler
 * or calls an offer that brings its own amount, the simulated network reports how the player left
 * the ad, and RewardsScript adds the coins to TotalCoins in PrefsStore. The checks read the stored
 * total and the payment's log line, so both the amount and the number of payments count. Balances
 * near the top of the int range and a missing callback are covered as well.
 */
#include "ads/rewards_script.h"

#include "ads_world.h"

namespace haul::testing {
namespace {

using ::testing::ElementsAre;

class RewardsTest : public AdsWorld {
  protected:
    // Eight seconds give both networks time to initialize and load, so a show finds an ad ready.
    // The startup lines are dropped afterwards.
    void BootLoaded() {
        Boot();
        Seconds(8.0);
        Forget();
    }
};

TEST_F(RewardsTest, EachPaymentReadsTheTotalWithItsOwnDefault) {
    struct Case {
        const char* name;
        std::function<void(RewardsScript&)> pay;
        int expected;
    };
    const std::vector<Case> cases = {
        {"fixed 500", [](RewardsScript& r) { r.GiveReward500(); }, 500},
        {"pending, default 100", [](RewardsScript& r) { r.GiveReward_Zarvo(); }, 200},
        {"pending, caller's default", [](RewardsScript& r) { r.GiveReward(50); }, 150},
    };
    Boot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the key gone, each payment falls back on its own default: 0 + 500 = 500, 100 + 100
        // = 200 and 50 + 100 = 150. A total left by the previous case would hide the defaults.
        PrefsStore::Get().DeleteKey(GameConstants::TotalCoins);
        RewardsScript::Instance()->coins = 100;
        Forget();
        c.pay(*RewardsScript::Instance());
        EXPECT_EQ(Coins(), c.expected);
        EXPECT_EQ(RewardsScript::Instance()->coins, 100) << "a payment leaves the pending amount";
        EXPECT_THAT(Take({"log"}), ElementsAre("log Give reward is called"));
    }
}

TEST_F(RewardsTest, PaymentsNearTheTopKeepTheBalanceThere) {
    Boot();
    // The first value is the smallest that overflows: 2147483148 + 500 is one more than an int can
    // hold. The second has no room at all.
    for (int before : {std::numeric_limits<int>::max() - 499, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(before);
        PrefsStore::Get().SetInt(GameConstants::TotalCoins, before);
        Forget();
        RewardsScript::Instance()->GiveReward500();
        EXPECT_EQ(Coins(), std::numeric_limits<int>::max());
        EXPECT_THAT(Take({"error"}), ElementsAre("error Coin total clamped: TotalCoins " +
                                                 std::to_string(before) + " + 500 -> 2147483647"));
    }
}

TEST_F(RewardsTest, EveryRewardedPathPaysExactlyOnceAtItsPayoutMoment) {
    struct Case {
        const char* name;
        std::function<void(AdsHandler&)> offer;
        std::function<void()> watch;
        int paid;
    };
    const auto free_coins = [](AdsHandler& p) {
        p.AssignReward([] { RewardsScript::Instance()->GiveReward500(); });
        p.ShowAdmobeRewarded();
    };
    const auto free_coins_secondary = [](AdsHandler& p) {
        p.AssignReward([] { RewardsScript::Instance()->GiveReward500(); });
        p.ShowZarvoRewarded();
    };
    // On the primary network a close pays even if nothing was earned. On the secondary the
    // completion state decides: Completed pays, Skipped does not.
    const std::vector<Case> cases = {
        {"primary, closed before the reward", free_coins, [] { Primary().PlayerCloses(); }, 500},
        {"primary, earned then closed", free_coins,
         [] {
             // The 10 is the amount the network reports; the payment is still the 500 of the
             // registered callback, and earning plus closing pays once.
             Primary().PlayerEarns(10);
             Primary().PlayerCloses();
         },
         500},
        {"secondary, watched", free_coins_secondary,
         [] { Secondary().PlayerFinishes(sim::CompletionState::Completed); }, 500},
        {"secondary, skipped", free_coins_secondary,
         [] { Secondary().PlayerFinishes(sim::CompletionState::Skipped); }, 0},
        {"showroom video pays its own 100", [](AdsHandler& p) { p.ShowZarvoRewardedAd(100); },
         [] { Secondary().PlayerFinishes(sim::CompletionState::Completed); }, 100},
        {"coins video on the primary", [](AdsHandler& p) { p.GivesCoinsRewardVideoAd(70); },
         [] { Primary().PlayerCloses(); }, 70},
        {"rewarded instead of interstitial", [](AdsHandler& p) { p.rewardedvsinterstitialad(); },
         [] { Primary().PlayerCloses(); }, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BootLoaded();
        // A start above zero shows that payments add to the balance: the coins video must end at
        // 1070, the skipped ad at 1000.
        PrefsStore::Get().SetInt(GameConstants::TotalCoins, 1000);
        c.offer(Policy());
        Seconds(0.1);
        c.watch();
        Seconds(0.1);
        EXPECT_EQ(Coins(), 1000 + c.paid);
        // Counting the lines also catches a second payment that stored the same total again.
        const auto payments = Take({"log Give reward is called"});
        EXPECT_EQ(payments.size(), c.paid > 0 ? 1u : 0u);
        TearDown();
        SetUp();
    }
}

TEST_F(RewardsTest, WithNoCallbackRegisteredNothingIsPaidAndTheHandlersGoOn) {
    BootLoaded();
    PrefsStore::Get().SetInt(GameConstants::TotalCoins, 10);
    int closed = 0;
    // Counts closes to show that the close handler runs on past the missing reward callback; the
    // reload line below shows the same for the secondary network.
    Admob().OnAdClosedEvent.push_back([&] { ++closed; });
    Admob().ShowRewardedAd();
    Zarvo().ShowZarvoRewardedAd();
    Seconds(0.1);
    Primary().PlayerCloses();
    Secondary().PlayerFinishes(sim::CompletionState::Completed);
    Seconds(0.1);
    EXPECT_EQ(Coins(), 10);
    EXPECT_EQ(closed, 1);
    EXPECT_THAT(Take({"log Rewarded ad closed.", "log Zarvo", "sdk secondary load"}),
                ElementsAre("log Rewarded ad closed.", "log Zarvo Ads Rewarded Ad Completed",
                            "sdk secondary load Rewarded_Android"));
}

TEST_F(RewardsTest, PaymentsFromBothNetworksInOneFrameAllCount) {
    BootLoaded();
    PrefsStore::Get().SetInt(GameConstants::TotalCoins, 0);
    // One registered callback serves both networks here, so it has to survive the first payment.
    Policy().AssignReward([] { RewardsScript::Instance()->GiveReward500(); });
    Admob().ShowRewardedAd();
    Zarvo().ShowZarvoRewardedAd();
    Seconds(0.1);
    Primary().PlayerCloses();
    Secondary().PlayerFinishes(sim::CompletionState::Completed);
    // A single frame delivers both payouts. The second must read the total the first has stored: 0
    // + 500 + 500 = 1000, where a stale read would leave 500.
    Engine::Frame(1.0 / 60);
    EXPECT_EQ(Coins(), 1000);
}

}  // namespace
}  // namespace haul::testing

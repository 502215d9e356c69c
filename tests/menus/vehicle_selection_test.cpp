/*
 * Walks through the vehicle showroom as a player would, from the main menu over the arrows, the
 * purchase dialog and the continue button, and checks widgets and stored prefs along the way. The
 * tests share a path: write the prefs a case needs, call EnterShowroom, press buttons on the
 * VehicleSelection, then read back labels, flags and keys. Prefs for the opening state have to be
 * stored before the screen opens. The coin label is refreshed by a frame, so it can lag behind the
 * stored balance.
 */
#include "menus/vehicle_selection.h"

#include <gtest/gtest.h>

#include <limits>

#include "menus/main_menu.h"
#include "menus_world.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "runlong/sound_and_music_controller.h"
#include "runlong/value_passer.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

class ShowroomTest : public testing::MenusWorld {
  protected:
    // The continue test also calls this by hand, after TearDown, so each of its cases starts with
    // this reward time stored again.
    void SetUp() override {
        MenusWorld::SetUp();
        PrefsStore::Get().SetString(GameConstants::LastRewardTime,
                                    "2026-01-01T12:00:00.0000000+00:00");
    }
    // The menu as the player reaches the showroom: a mode, then the showroom screen.
    void EnterShowroom(int mode = 0) {
        // The mode is picked before the showroom opens, because the continue button later depends
        // on it. The closing frame gives the screen an update before a test reads it.
        Open("MainMenu");
        auto& menu = Find<MainMenuButtonsHandler>();
        menu.ModeSelected(mode);
        menu.GoToVehicleSelection();
        Frames(1);
    }
    // Looked up on every call, so it stays right after a test has rebuilt the world; a reference
    // kept across TearDown would dangle.
    static VehicleSelection& Showroom() { return Find<VehicleSelection>(); }
    // An unset reference counts as off, so a false result does not prove that the widget exists.
    static bool On(const Ref<GameObject>& o) { return o && o->activeSelf(); }
    static std::string Coins() { return Showroom().TotalCoinsText->text; }
};

TEST_F(ShowroomTest, FreshInstallationShowsTheFreeTruckAndTheShowroomBalance) {
    EnterShowroom();
    VehicleSelection& s = Showroom();
    EXPECT_EQ(Coins(), "100");
    EXPECT_EQ(s.SelectedIndex, 0);
    EXPECT_EQ(Int("Truck0"), 1);  // free trucks unlock themselves
    // A locked truck has no key at all, rather than a stored 0.
    EXPECT_FALSE(Has("Truck1"));
    EXPECT_TRUE(On(s.NextButton));
    EXPECT_FALSE(On(s.BuyButton) || On(s.Lock) || On(s.PriceObj));
    EXPECT_FALSE(On(s.PrevVehicle_Btn));
    EXPECT_TRUE(On(s.NextVehicle_Btn));
    for (std::size_t i = 0; i < s.Vehicles.size(); ++i)
        EXPECT_EQ(s.Vehicles[i]->activeSelf(), i == 0) << i;
}

TEST_F(ShowroomTest, BuyingWithTheDefaultBalanceStoresWhatIsLeftOfZero) {
    EnterShowroom();
    VehicleSelection& s = Showroom();
    // One step leads to a truck priced 100, exactly the balance on show, so this also checks that
    // an equal price is affordable.
    s.NextVehicle();
    ASSERT_TRUE(s.Shown()->islocked);
    EXPECT_EQ(s.PriceText->text, "100");
    EXPECT_TRUE(On(s.BuyButton) && On(s.Lock) && On(s.PriceObj));
    EXPECT_FALSE(On(s.NextButton));

    s.PurchaseButtonPressed();
    ASSERT_TRUE(On(s.PurchasedObj));
    // The text is found by its place in the dialog, first child of the first child; reordering
    // those children breaks this line.
    EXPECT_EQ(s.PurchasedObj->GetChild(0)->GetChild(0)->GetComponent<Text>()->text,
              "Are you sure you want to purchase this for 100 coins?");
    // Counted after the dialog has opened, so only the click of the Yes button is measured.
    auto clicks = SoundAndMusicController::Instance->buttonClick->oneShotCount();
    s.Purchased_Yes();
    EXPECT_EQ(SoundAndMusicController::Instance->buttonClick->oneShotCount(), clicks + 1);
    EXPECT_EQ(Coins(), "100");  // the balance before the purchase, for this one frame
    EXPECT_EQ(Int(GameConstants::TotalCoins), 0);
    EXPECT_EQ(Int("Truck1"), 1);
    EXPECT_FALSE(s.Shown()->islocked);
    EXPECT_FALSE(On(s.PurchasedObj) || On(s.BuyButton) || On(s.Lock) || On(s.PriceObj));
    EXPECT_TRUE(On(s.NextButton));
    Frames(1);
    EXPECT_EQ(Coins(), "0");
}

// Purchase is called on the item directly, so the showroom's check for enough coins does not stand
// in the way of these extreme balances.
TEST_F(ShowroomTest, PurchaseAtEitherEndOfTheBalanceStaysWithinIt) {
    constexpr int kTop = std::numeric_limits<int>::max();
    constexpr int kBottom = std::numeric_limits<int>::min();
    struct Case {
        int balance, price, left;
        const char* line;
    };
    // A negative price adds coins: 0 minus the lowest int is 2147483648, one more than an int
    // holds, so the total stays at 2147483647 and a line is logged. The floor at 0 logs nothing.
    const Case cases[] = {
        {kBottom, 300, 0, ""},  // floored at 0 like any price above the balance
        {kTop, -5, kTop, "error Coin total clamped: TotalCoins 2147483647 + 5 -> 2147483647"},
        {0, kBottom, kTop, "error Coin total clamped: TotalCoins 0 + 2147483648 -> 2147483647"},
    };
    EnterShowroom();
    ItemLockController& item = *Showroom().Vehicles[1]->GetComponent<ItemLockController>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        PrefsStore::Get().SetInt(GameConstants::TotalCoins, c.balance);
        item.price = c.price;
        log_.clear();
        item.Purchase();
        EXPECT_EQ(Int(GameConstants::TotalCoins), c.left);
        EXPECT_EQ(item.totalCoins, c.left);
        // The whole log is compared, so an extra line fails the case too.
        EXPECT_EQ(log_, *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

TEST_F(ShowroomTest, NotEnoughCoinsOpensTheNoticeAndWritesNothing) {
    PrefsStore::Get().SetInt(GameConstants::TotalCoins, 299);
    EnterShowroom();
    VehicleSelection& s = Showroom();
    s.NextVehicle();
    s.NextVehicle();
    s.PurchaseButtonPressed();
    EXPECT_TRUE(On(s.noCoinsDialog));
    EXPECT_FALSE(On(s.PurchasedObj));
    EXPECT_EQ(Int(GameConstants::TotalCoins), 299);
    EXPECT_FALSE(Has("Truck2"));
    s.Ok_ButtonPressed();
    EXPECT_FALSE(On(s.noCoinsDialog));
}

TEST_F(ShowroomTest, ArrowsStopAtBothEnds) {
    EnterShowroom();
    VehicleSelection& s = Showroom();
    s.PrevVehicle();
    EXPECT_EQ(s.SelectedIndex, 0);
    EXPECT_FALSE(On(s.PrevVehicle_Btn));
    // Four presses reach the last index; the other two must change nothing rather than wrap round
    // to the first truck.
    for (int i = 0; i < 6; ++i)
        s.NextVehicle();
    EXPECT_EQ(s.SelectedIndex, 4);
    EXPECT_FALSE(On(s.NextVehicle_Btn));
    EXPECT_TRUE(On(s.PrevVehicle_Btn));
    EXPECT_EQ(s.PriceText->text, "1000");
    s.PrevVehicle();
    EXPECT_EQ(s.SelectedIndex, 3);
    EXPECT_TRUE(On(s.NextVehicle_Btn));
}

TEST_F(ShowroomTest, ContinueStoresTheTruckAndGoesWhereTheModeLeads) {
    struct Case {
        int mode;
        const char* loads;  // "" for nothing
    };
    for (Case c :
         {Case{0, "LevelSelection"}, Case{1, "Gameplay"}, Case{2, "LevelSelection"}, Case{5, ""}}) {
        SCOPED_TRACE(c.mode);
        // Rebuilds the world between cases, so no prefs or mode carry over. The pairs stay
        // balanced with the SetUp before the test and the TearDown after it.
        TearDown();
        SetUp();
        PrefsStore::Get().SetInt("Truck3", 1);
        EnterShowroom(c.mode);
        for (int i = 0; i < 3; ++i)
            Showroom().NextVehicle();
        // Emptied so that a scene name left from the way here cannot pass for the result; mode 5
        // must leave it empty.
        LoadingManager::Instance->SceneToLoad.clear();
        Showroom().NextButtonPressed();
        EXPECT_EQ(Int(GameConstants::SelectedVehicle), 3);
        EXPECT_EQ(ValuePasser::instance->selectedVehicle, 3);
        EXPECT_EQ(LoadingManager::Instance->SceneToLoad, c.loads);
        EXPECT_EQ(LoadingManager::Instance->loadingScreen->activeSelf(), *c.loads != '\0');
    }
}

// The stored choice does not imply ownership: truck 2 was never bought, yet the screen opens on
// it, locked.
TEST_F(ShowroomTest, OpensOnTheStoredTruckWithItsStoredLock) {
    PrefsStore::Get().SetInt(GameConstants::SelectedVehicle, 2);
    EnterShowroom();
    EXPECT_EQ(Showroom().SelectedIndex, 2);
    EXPECT_TRUE(Showroom().Shown()->islocked);
    EXPECT_TRUE(On(Showroom().BuyButton));
}

}  // namespace
}  // namespace haul

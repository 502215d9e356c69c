/*
 * Runs the truck showroom and the lock item each truck may carry. SelectedIndex decides what is on
 * screen: browsing changes it, and VehiclesDisplay then rebuilds the trucks, lock widgets and
 * arrows from it. Buying takes two steps, a balance check that opens the confirmation and a Yes
 * that charges the coins and stores the unlock. Coins, unlocks and the chosen truck live in
 * PrefsStore, while ValuePasser carries the choice into the next scene.
 */
#include "menus/vehicle_selection.h"

#include <cstdint>

#include "ads/ads_handler.h"
#include "engine/log.h"
#include "menus/main_menu.h"
#include "runlong/coin_total.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "runlong/value_passer.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

void SetActive(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

}  // namespace

// ---------------------------------------------------------------- lock items

// Runs whenever the truck is shown, so the showroom always shows the stored state.
void ItemLockController::RefreshLockState() {
    auto& prefs = PrefsStore::Get();
    totalCoins = prefs.GetInt(GameConstants::TotalCoins, 0);
    if (PriceText) PriceText->SetText(std::to_string(price));
    // A truck without a price is stored as unlocked before the key is read below, so it opens on
    // its first showing. A key that was never written reads as 0, which means locked.
    if (price <= 0) prefs.SetInt(UnlockKey(), 1);
    Unlock(prefs.GetInt(UnlockKey(), 0) == 0);
}

void ItemLockController::OnEnabled() {
    RefreshLockState();
}

void ItemLockController::OnBeforeFirstFrame() {
    RefreshLockState();
}

// Charges without comparing price and balance; PurchaseButtonPressed makes that check before it
// opens the confirmation, so a new caller has to do the same.
void ItemLockController::Purchase() {
    // The price is widened before the sign change, because the smallest int has no positive
    // counterpart in an int.
    totalCoins = AddToCoinTotal(GameConstants::TotalCoins, 0, -static_cast<std::int64_t>(price),
                                CoinFloor::Silent);
    PrefsStore::Get().SetInt(UnlockKey(), 1);
    Unlock(false);
}

// True locks the truck and shows its icon; false opens it.
void ItemLockController::Unlock(bool u) {
    islocked = u;
    if (LockIcon) LockIcon->SetActive(u);
}

// ---------------------------------------------------------------- showroom

ItemLockController* VehicleSelection::Shown() const {
    // Covers an empty showroom as well, where index 0 is already out of range. Callers must expect
    // nullptr.
    if (SelectedIndex < 0 || SelectedIndex >= Count()) return nullptr;
    const Ref<GameObject>& truck = Vehicles[static_cast<std::size_t>(SelectedIndex)];
    return truck ? truck->GetComponent<ItemLockController>() : nullptr;
}

void VehicleSelection::ShowCoins() {
    if (TotalCoinsText)
        TotalCoinsText->SetText(
            std::to_string(PrefsStore::Get().GetInt(GameConstants::TotalCoins, 100)));
}

void VehicleSelection::OnBeforeFirstFrame() {
    SelectedIndex = PrefsStore::Get().GetInt(GameConstants::SelectedVehicle, 0);
    // An empty showroom keeps the stored index, since there is no first truck to fall back to.
    if (Count() > 0 && (SelectedIndex < 0 || SelectedIndex >= Count())) {
        Log::Error("SelectedVehicle " + std::to_string(SelectedIndex) +
                   " is not a truck of the showroom; showing the first");
        SelectedIndex = 0;
    }
    VehiclesDisplay();
    ShowCoins();
}

void VehicleSelection::OnFrame() {
    // Reading the balance anew every frame lets coins spent or earned elsewhere appear without
    // anyone telling this screen.
    ShowCoins();
}

void VehicleSelection::NextVehicle() {
    SetActive(PrevVehicle_Btn, true);
    // Browsing stops at the last truck instead of wrapping round: with three trucks, index 1 goes
    // to 2 and stays there.
    if (SelectedIndex < Count() - 1) ++SelectedIndex;
    if (SelectedIndex == Count() - 1) SetActive(NextVehicle_Btn, false);
    VehiclesDisplay();
}

void VehicleSelection::PrevVehicle() {
    SetActive(NextVehicle_Btn, true);
    if (SelectedIndex > 0) --SelectedIndex;
    if (SelectedIndex == 0) SetActive(PrevVehicle_Btn, false);
    VehiclesDisplay();
}

void VehicleSelection::VehiclesDisplay() {
    // Every truck is switched off before the chosen one is switched on, so the previous one does
    // not stay in view. The switching comes before the lock is read below, because showing a truck
    // is what refreshes its islocked from the prefs.
    for (auto& truck : Vehicles)
        SetActive(truck, false);
    if (SelectedIndex >= 0 && SelectedIndex < Count())
        SetActive(Vehicles[static_cast<std::size_t>(SelectedIndex)], true);

    ItemLockController* item = Shown();
    // A slot without a lock item counts as unlocked, so NextButton is offered for it.
    bool locked = item && item->islocked;
    if (locked && PriceText) PriceText->SetText(std::to_string(item->price));
    SetActive(Lock, locked);
    SetActive(PriceObj, locked);
    SetActive(BuyButton, locked);
    SetActive(NextButton, !locked);

    if (SelectedIndex == 0) {
        SetActive(PrevVehicle_Btn, false);
        SetActive(NextVehicle_Btn, true);
    } else {
        SetActive(PrevVehicle_Btn, true);
        SetActive(NextVehicle_Btn, SelectedIndex != Count() - 1);
    }
}

void VehicleSelection::PurchaseButtonPressed() {
    ItemLockController* item = Shown();
    if (!item) return;
    // Uses the same default of 100 as ShowCoins, so the price is compared with the balance on
    // display.
    int coins = PrefsStore::Get().GetInt(GameConstants::TotalCoins, 100);
    if (coins < item->price) {
        SetActive(noCoinsDialog, true);
        return;
    }
    // No coins move here; the dialog only asks, and Purchased_Yes does the buying. The question's
    // label is the first child of the dialog's first child.
    SetActive(PurchasedObj, true);
    GameObject* frame = PurchasedObj ? PurchasedObj->GetChild(0) : nullptr;
    GameObject* question = frame ? frame->GetChild(0) : nullptr;
    if (Text* label = question ? question->GetComponent<Text>() : nullptr)
        label->SetText("Are you sure you want to purchase this for " + std::to_string(item->price) +
                       " coins?");
}

void VehicleSelection::Ok_ButtonPressed() {
    SetActive(noCoinsDialog, false);
    SetActive(PurchasedObj, false);
}

void VehicleSelection::Purchased_Yes() {
    SetActive(PurchasedObj, false);
    PlayClick();
    ShowCoins();  // still the balance before the purchase; the next frame shows the new one
    if (ItemLockController* item = Shown()) item->Purchase();
    // The widgets are switched by hand to their unlocked state, as VehiclesDisplay does not run
    // after a purchase.
    SetActive(Lock, false);
    SetActive(PriceObj, false);
    SetActive(BuyButton, false);
    SetActive(NextButton, true);
}

void VehicleSelection::NextButtonPressed() {
    // Saved before the checks below, so the choice is kept even when there is no ValuePasser or
    // LoadingManager to continue with. The lock is not looked at here: this relies on NextButton
    // being shown only for an unlocked truck.
    PrefsStore::Get().SetInt(GameConstants::SelectedVehicle, SelectedIndex);
    ValuePasser* vp = ValuePasser::instance.get();
    if (vp) vp->selectedVehicle = SelectedIndex;
    PlayClick();
    if (!vp || !LoadingManager::Instance) return;
    // Modes 0 and 2 go through the level selection, mode 1 straight to the level; another mode
    // stays on this screen.
    switch (vp->selectedMode) {
        case 0:
        case 2:
            LoadingManager::Instance->LoadScene(GameConstants::LevelSelection);
            break;
        case 1:
            LoadingManager::Instance->LoadScene(GameConstants::Gameplay);
            break;
        default:
            break;
    }
}

void VehicleSelection::WatchVideoAd() {
    if (AdsHandler::Instance) AdsHandler::Instance->ShowZarvoRewardedAd(100);
}

}  // namespace haul

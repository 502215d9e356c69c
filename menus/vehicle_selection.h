// The truck showroom: browsing, the lock state of each truck, buying with coins after a
// confirmation, and continuing with the chosen truck to the level selection or the level.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "ui/ui.h"

namespace haul {

class ItemLockController : public NamedComponent<ItemLockController> {
  public:
    static constexpr const char* kTypeName = "ItemLockController";

    int price = 0;
    int totalCoins = 0;
    bool islocked = true;
    std::string prefix;
    int id = 0;
    Ref<GameObject> LockIcon;
    Ref<Text> PriceText;

    void OnEnabled() override;
    void OnBeforeFirstFrame() override;

    void Purchase();
    void Unlock(bool u);
    std::string UnlockKey() const { return prefix + std::to_string(id); }

  private:
    void RefreshLockState();
};

class VehicleSelection : public NamedComponent<VehicleSelection> {
  public:
    static constexpr const char* kTypeName = "VehicleSelection";

    Ref<Text> TotalCoinsText;
    std::vector<Ref<GameObject>> Vehicles;
    Ref<Text> PriceText;
    Ref<GameObject> Lock;
    Ref<GameObject> NextButton;
    Ref<GameObject> PriceObj;
    Ref<GameObject> BuyButton;
    Ref<GameObject> PurchasedObj;
    int SelectedIndex = 0;
    Ref<GameObject> noCoinsDialog;
    Ref<GameObject> NextVehicle_Btn;
    Ref<GameObject> PrevVehicle_Btn;

    void OnBeforeFirstFrame() override;
    void OnFrame() override;

    void NextVehicle();
    void PrevVehicle();
    void VehiclesDisplay();
    void PurchaseButtonPressed();
    void Ok_ButtonPressed();
    void Purchased_Yes();
    void NextButtonPressed();
    void BackButtonPressed() {}
    void WatchVideoAd();

    // The shown truck's lock item, if the slot holds one.
    ItemLockController* Shown() const;

  private:
    int Count() const { return static_cast<int>(Vehicles.size()); }
    void ShowCoins();
};

}  // namespace haul

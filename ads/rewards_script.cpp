#include "ads/rewards_script.h"

#include "engine/log.h"
#include "runlong/coin_total.h"
#include "runlong/game_constants.h"
#include "runlong/toasts.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

// Payments run on the game thread only (the network clients move their callbacks there), so
// the read and the write of the total cannot interleave with another payment.
void AddCoins(int default_total, int amount) {
    Log::Info("Give reward is called");
    AddToCoinTotal(GameConstants::TotalCoins, default_total, amount);
    Toasts::Show(Toasts::CoinsText(amount));
}

}  // namespace

void RewardsScript::GiveReward500() {
    AddCoins(0, 500);
}

void RewardsScript::GiveReward_Zarvo() {
    AddCoins(100, coins);
}

void RewardsScript::GiveReward(int temp) {
    AddCoins(temp, coins);
}

}  // namespace haul

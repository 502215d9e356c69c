#include "gameplay/cargo_collision.h"

#include <algorithm>
#include <string>

#include "ads/ads_handler.h"
#include "engine/device.h"
#include "engine/log.h"
#include "gameplay/game_play.h"
#include "physics/vehicle.h"
#include "runlong/coin_total.h"
#include "runlong/game_constants.h"
#include "runlong/sound_and_music_controller.h"
#include "runlong/toasts.h"
#include "runlong/value_passer.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

void AskForEndOfLevelAds() {
    if (AdsHandler* ads = AdsHandler::Instance.get()) {
        ads->AdmobThenZarvo();
        ads->ShowNativeBanner();
    }
}

}  // namespace

// A win may only ever open levels: a replayed early level used to write a count below the one
// the player had reached, locking levels already opened.
void ApplyUnlockRule(const char* key, int won_level) {
    PrefsStore& prefs = PrefsStore::Get();
    int stored = prefs.GetInt(key, 0);
    int total = prefs.GetInt(GameConstants::TotalLevels, 0);
    if (stored == total) return;
    prefs.SetInt(key, std::max(stored, won_level + 1));
}

void PlayerCollision::OnBeforeFirstFrame() {
    cargoDelivered = true;
    // A load that leaves the bed is lost wherever it comes down. A guarded collider (a field)
    // loses the level by its own contact; the rest of the ground, roads and rocks, here.
    GameObject* holder = gameObject().GetChild(0);
    LoadCarrier* carrier = holder ? holder->GetComponent<LoadCarrier>() : nullptr;
    if (!carrier || hooked_) return;
    hooked_ = true;
    Ref<PlayerCollision> self(this);
    carrier->onLoadLanded.push_back([self](GameObject& load, GameObject* on) {
        if (!self || !load.CompareTag("CargoObject")) return;
        if (on && on->GetComponent<CargoCollision>()) return;
        if (self->cargoLost) return;
        self->cargoLost = true;
        LoseLevelForCargo();
    });
}

void PlayerCollision::OnTriggerEnter(GameObject& other) {
    Ref<GameObject> contact(&other);
    if (contact->CompareTag("Cargo") && cargoDelivered) {
        GameObject* holder = gameObject().GetChild(0);
        if (holder) {
            int n = static_cast<int>(holder->childCount());
            // The draw leaves out the holder's last load: [0, n - 1).
            int i = Random::Range(0, n - 1);
            if (GameObject* load = holder->GetChild(static_cast<std::size_t>(i)))
                load->SetActive(true);
        }
        cargoDelivered = false;
        contact->SetActive(false);
        if (GamePlay* gp = GamePlay::instance.get(); gp && gp->target) gp->target->SetEnabled(true);
        Toasts::Show("Cargo loaded");
    }
    if (contact && contact->CompareTag("DropOff")) {
        contact->SetActive(false);
        ValuePasser& vp = *ValuePasser::instance;
        if (vp.WinPanel) vp.WinPanel->SetActive(true);
        Time::SetTimeScale(0.f);
        if (vp.selectedMode == 0) {
            ApplyUnlockRule(GameConstants::UnlockedCareerLevels, vp.selectedLevel);
            Log::Info(std::to_string(vp.selectedLevel + 1));
        }
        if (vp.selectedMode == 2)
            ApplyUnlockRule(GameConstants::UnlockedTimerLevels, vp.selectedLevel);
        AddToCoinTotal(GameConstants::TotalCoins, 0, 50);
        Toasts::Show("Delivered! +50");
        AskForEndOfLevelAds();
        if (SoundAndMusicController* s = SoundAndMusicController::Instance.get())
            s->PlayMissionCompleteSound();
    }
}

void CargoCollision::OnBeforeFirstFrame() {
    cargoDropped = false;
}

void LoseLevelForCargo() {
    ValuePasser& vp = *ValuePasser::instance;
    if (vp.LosePanel) vp.LosePanel->SetActive(true);
    Time::SetTimeScale(0.f);
    Toasts::Show("Cargo lost!");
    AskForEndOfLevelAds();
    if (SoundAndMusicController* s = SoundAndMusicController::Instance.get())
        s->PlayMissionFailSound();
}

void CargoCollision::OnCollisionEnter(GameObject& other) {
    if (!other.CompareTag("CargoObject") || cargoDropped) return;
    // A load that came down on the road and then rolled onto a field was lost already.
    if (Vehicle* v = Vehicle::ActivePlayer())
        if (auto* pc = v->gameObject().GetComponent<PlayerCollision>(); pc && pc->cargoLost) return;
    LoseLevelForCargo();
    cargoDropped = true;
}

}  // namespace haul

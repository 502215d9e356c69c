/*
 * Sets up the level when the scene is created, then swings the chase camera and watches the
 * advertisement stopwatch frame by frame. The choices of mode, level and vehicle come from
 * ValuePasser, which must exist before OnCreated runs because it is dereferenced unchecked.
 * OnCreated turns the level number into a table row, and the row's indices pick the start,
 * destination and markers. The drive and reverse handlers just set flags; OnFrame does the turning
 * and clears them at the end of the swing.
 */
#include "gameplay/game_play.h"

#include <string>

#include "ads/ads_handler.h"
#include "engine/device.h"
#include "engine/log.h"
#include "gameplay/cameras.h"
#include "physics/vehicle.h"
#include "runlong/game_constants.h"
#include "runlong/sound_and_music_controller.h"
#include "runlong/value_passer.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

// A full swing between forward (0) and backward (-180) takes 60 frames.
constexpr float kSwingStep = 3.f;

void PlayGameplayMusic() {
    if (SoundAndMusicController* s = SoundAndMusicController::Instance.get()) {
        s->SetGameplayMusic();
        s->PlayMusic();
    }
}

// The stored setting counts in tenths: the default 5 gives a volume of 0.5.
float SoundVolume() {
    return static_cast<float>(PrefsStore::Get().GetInt(GameConstants::Sound, 5)) * 0.1f;
}

}  // namespace

// The range check comes before the subtraction, so the cast never sees a negative number. Level 1
// reads row 0, level 18 reads row 17, and 0 or 19 give nullptr.
const LevelRow* LevelRowOf(int level) {
    if (level < 1 || level > static_cast<int>(kLevelTable.size())) return nullptr;
    return &kLevelTable[static_cast<std::size_t>(level - 1)];
}

void GamePlay::OnCreated() {
    if (skyDome) skyDome->SetHour(static_cast<float>(Random::Range(0, 24)));
    PlayGameplayMusic();
    if (target) target->SetEnabled(false);

    ValuePasser& vp = *ValuePasser::instance;
    const int mode = vp.selectedMode;
    GameObject* truck = nullptr;
    // A selection outside the list leaves truck null. The steps below allow for that: nothing is
    // placed and every vehicle ends up inactive.
    if (vp.selectedVehicle >= 0 && static_cast<std::size_t>(vp.selectedVehicle) < vehicles.size())
        truck = vehicles[static_cast<std::size_t>(vp.selectedVehicle)].get();
    // The row's yaw is added to the current yaw further down, so the truck's own turn is cleared
    // first.
    if (truck) truck->SetLocalYaw(0.f);

    auto point = [this](int i) -> GameObject* {
        if (i < 0 || static_cast<std::size_t>(i) >= parkingPoints.size()) return nullptr;
        return parkingPoints[static_cast<std::size_t>(i)].get();
    };
    auto activate = [](std::vector<Ref<GameObject>>& list, int i) {
        if (i >= 0 && static_cast<std::size_t>(i) < list.size() &&
            list[static_cast<std::size_t>(i)])
            list[static_cast<std::size_t>(i)]->SetActive(true);
    };

    // Both modes place the truck from the same table; they differ here just in whether the timer
    // object is shown.
    if (mode == 0 || mode == 2) {
        if (timer) timer->SetActive(mode == 2);
        // Level 2 reads {2, 180, 3, 2}: the truck goes to parkingPoints[2] turned by 180, the map
        // target becomes parkingPoints[3], and dropOffPoints[3] and CargoIndicators[2] light up.
        // The lists must therefore keep the same order as the table.
        if (const LevelRow* row = LevelRowOf(vp.selectedLevel)) {
            if (truck) {
                if (GameObject* start = point(row->start)) truck->SetPosition(start->position());
                // A row with yaw 0 applies no turn at all.
                if (row->yaw != 0.f) truck->SetYaw(truck->yaw() + row->yaw);
            }
            if (target) target->targetTransform = point(row->destination);
            activate(dropOffPoints, row->destination);
            activate(CargoIndicators, row->cargo);
        }
    }
    if (mode == 1) {
        Log::Info("timer mode");
        if (timer) timer->SetActive(false);
        // The draw leaves out the last point: [0, count - 1).
        int i = Random::Range(0, static_cast<int>(parkingPoints.size()) - 1);
        if (truck)
            if (GameObject* start = point(i)) truck->SetPosition(start->position());
    }

    // Switching everything off before the chosen truck goes on leaves at most one vehicle active,
    // whatever the scene was saved with.
    for (auto& v : vehicles)
        if (v) v->SetActive(false);
    if (truck) truck->SetActive(true);
    if (minimap) minimap->SetFollowed(truck);
    cinemachineFL = truck ? truck->GetComponentInChildren<FreeLookRig>() : nullptr;
    if (cinemachineFL) cinemachineFL->xAxisValue = 0.f;
}

// GamePlay::instance is published here and not in OnCreated, so other components should not count
// on it while they are being created.
void GamePlay::OnBeforeFirstFrame() {
    instance = this;
    PlayGameplayMusic();
    ValuePasser& vp = *ValuePasser::instance;
    if (vp.selectedVehicle >= 0 && static_cast<std::size_t>(vp.selectedVehicle) < vehicles.size()) {
        if (GameObject* truck = vehicles[static_cast<std::size_t>(vp.selectedVehicle)].get()) {
            // The group is found by its name and just its direct children are visited. The volume
            // is read once here, so a setting changed later does not reach these sources through
            // this class.
            if (GameObject* group = truck->Find("All Audio Sources")) {
                for (std::size_t i = 0; i < group->childCount(); ++i)
                    if (auto* source = group->GetChild(i)->GetComponent<AudioSource>())
                        source->volume = SoundVolume();
            }
        }
    }
    if (horn) horn->volume = SoundVolume();
    advirtismentTimer.Reset();
    advirtismentTimer = AdvirtismentTimer(60.f);
    // Started in every mode, though OnFrame looks at it in mode 1 alone.
    advirtismentTimer.Start();
}

// Looks the rig up afresh from the selected vehicle's main camera. On nullptr the swing in OnFrame
// does not advance and its flag stays set, so it carries on once a rig is found.
FreeLookRig* GamePlay::MainRig() const {
    if (!cameras) return nullptr;
    int s = ValuePasser::instance->selectedVehicle;
    if (s < 0 || static_cast<std::size_t>(s) >= cameras->MainCamera.size()) return nullptr;
    GameObject* cam = cameras->MainCamera[static_cast<std::size_t>(s)].get();
    return cam ? cam->GetComponent<FreeLookRig>() : nullptr;
}

void GamePlay::OnFrame() {
    if (ValuePasser::instance->selectedMode == 1 && advirtismentTimer.IsRunning() &&
        advirtismentTimer.IsFinished()) {
        if (AdsHandler* ads = AdsHandler::Instance.get()) ads->ActivatCountingPanel();
        Log::Info("Timer finished");
        advirtismentTimer.Reset();
    }
    if (isDrive) {
        Log::Info("yes");
        if (FreeLookRig* rig = MainRig()) {
            rig->headingBias += kSwingStep;
            // The clamp ends the swing exactly at 0. A drive report while already forward steps to
            // 3, is set back to 0 and clears the flag in the same frame.
            if (rig->headingBias >= 0.f) {
                rig->headingBias = 0.f;
                isDrive = false;
            }
        }
    }
    if (isReverse) {
        if (FreeLookRig* rig = MainRig()) {
            rig->headingBias -= kSwingStep;
            // Together with the clamp above this keeps a swinging camera's bias between -180 and
            // 0.
            if (rig->headingBias <= -180.f) {
                rig->headingBias = -180.f;
                isReverse = false;
            }
        }
    }
}

void GamePlay::ChangeSteeringMode(bool value) {
    VehicleSettings::SetMobileController(value ? MobileController::SteeringWheel
                                               : MobileController::TouchScreen);
}

// Nothing in this class sets the time scale back, so whatever closes the panel has to.
void GamePlay::PauseButtonClicked() {
    if (ValuePasser::instance->PausePanel) ValuePasser::instance->PausePanel->SetActive(true);
    Time::SetTimeScale(0.f);
    advirtismentTimer.Reset();
    if (AdsHandler* ads = AdsHandler::Instance.get()) {
        ads->ShowNativeBanner();
        ads->AdmobThenZarvo();
    }
}

void GamePlay::ButtonClicked() {
    if (SoundAndMusicController* s = SoundAndMusicController::Instance.get())
        s->PlayButtonPressedSound();
}

void GamePlay::HornPressed() {
    if (horn) horn->Play();
}

// The two flags are kept exclusive, or the steps in OnFrame would cancel out. A change in
// mid-swing continues from the current angle: from -60 the way forward takes 20 frames.
void GamePlay::OnDriveSelected() {
    isDrive = true;
    isReverse = false;
}

void GamePlay::OnReverseSelected() {
    isReverse = true;
    isDrive = false;
}

}  // namespace haul

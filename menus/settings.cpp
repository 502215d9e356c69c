/*
 * Runs the settings panel and the two volume bars. SettingsController answers a press by switching
 * the matching widgets and, for music, sound and master volume, storing the choice in PrefsStore;
 * the control scheme is kept in the component's flags. SoundHandler turns a stored level into a
 * row of markers, and from then on the level is counted from that row, so each step changes the
 * count first, then applies the volume and saves the new level. Both classes read and write the
 * same Music and Sound keys, so a change to what one stores reaches the other.
 */
#include "menus/settings.h"

#include <algorithm>

#include "engine/audio.h"
#include "engine/graphics.h"
#include "menus/main_menu.h"
#include "runlong/game_constants.h"
#include "runlong/sound_and_music_controller.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

constexpr Color kWhite{1.f, 1.f, 1.f, 1.f};
constexpr Color kGreen{0.f, 1.f, 0.f, 1.f};

void SetActive(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

void SetInteractable(const Ref<Button>& b, bool on) {
    if (b) b->interactable = on;
}

}  // namespace

bool StoredFlagIsOn(int stored) {
    return stored != 0;
}

// ---------------------------------------------------------------- settings panel

void SettingsController::OnBeforeFirstFrame() {
    auto& prefs = PrefsStore::Get();
    // The default of 1 makes music count as on when nothing has been stored yet.
    bool music = StoredFlagIsOn(prefs.GetInt(GameConstants::Music, 1));
    ShowMusic(music);
    if (SoundAndMusicController* smc = SoundAndMusicController::Instance.get(); smc && smc->Music) {
        if (music) {
            smc->Music->Play();
        } else {
            smc->Music->Stop();
        }
    }
    ShowSound(StoredFlagIsOn(prefs.GetInt(GameConstants::Sound, 1)));
    QualityButtons();
}

void SettingsController::ShowMusic(bool on) {
    SetActive(musicOnBtn, on);
    SetActive(musicOffBtn, !on);
}

void SettingsController::ShowSound(bool on) {
    SetActive(soundOnBtn, on);
    SetActive(soundOffBtn, !on);
}

// All three images go white first, so the earlier choice loses its green. When neither isArrow nor
// isSteering is set the choice falls to tilt, which is why the callers set their flags before
// calling.
void SettingsController::Highlight() {
    for (const Ref<Image>* image : {&Arrow, &Steering, &tilt})
        if (*image) (*image)->color = kWhite;
    const Ref<Image>& chosen = isArrow ? Arrow : isSteering ? Steering : tilt;
    if (chosen) chosen->color = kGreen;
}

void SettingsController::ArrowController() {
    isArrow = true;
    isSteering = isTilt = false;
    Highlight();
    PlayClick();
}

void SettingsController::SteeringWheel() {
    isSteering = true;
    isArrow = isTilt = false;
    Highlight();
    PlayClick();
}

void SettingsController::Tilt() {
    isTilt = true;
    isArrow = isSteering = false;
    Highlight();
    PlayClick();
}

// The button of the current level is made unpressable while the other two stay open. The presets
// sit at levels 0, 2 and 4; at another level, such as 3, the buttons keep the state they had.
void SettingsController::QualityButtons() {
    switch (QualitySettings::GetQualityLevel()) {
        case 0:
            SetInteractable(Low, false);
            SetInteractable(Medium, true);
            SetInteractable(High, true);
            break;
        case 2:
            SetInteractable(Low, true);
            SetInteractable(Medium, false);
            SetInteractable(High, true);
            break;
        case 4:
            SetInteractable(Low, true);
            SetInteractable(Medium, true);
            SetInteractable(High, false);
            break;
        default:
            break;
    }
}

void SettingsController::_QualitySettings(int i) {
    QualitySettings::SetQualityLevel(i);
    // QualityButtons reads the level back from QualitySettings, so it has to run after the level
    // is set.
    QualityButtons();
}

void SettingsController::MusicButtonPressed(bool MusicStatus) {
    PlayClick();
    PrefsStore::Get().SetInt(GameConstants::Music, MusicStatus ? 1 : 0);
    ShowMusic(MusicStatus);
    SoundAndMusicController* smc = SoundAndMusicController::Instance.get();
    // The choice is already stored and shown here, so it holds even without a controller or a
    // music source.
    if (!smc || !smc->Music) return;
    if (MusicStatus) {
        smc->Music->Play();
    } else {
        smc->Music->Stop();
    }
}

void SettingsController::SoundButtonPressed(bool SoundStatus) {
    PlayClick();
    PrefsStore::Get().SetInt(GameConstants::Sound, SoundStatus ? 1 : 0);
    ShowSound(SoundStatus);
}

void SettingsController::VolumeSettings() {
    if (!Volume) return;
    float v = Volume->value();
    AudioListener::SetVolume(v);
    PrefsStore::Get().SetFloat(GameConstants::Volume, v);
}

void SettingsController::CloseSettings() {
    PlayClick();
    // Closing moves the panel aside and leaves its object active.
    if (auto* rect = gameObject().GetComponent<RectTransform>())
        rect->anchoredPosition = {-1500.f, 0.f};
}

// ---------------------------------------------------------------- volume bars

std::vector<Ref<GameObject>>& SoundHandler::Markers(Bar bar) {
    return bar == Bar::Music ? musicVolumeFills : soundVolumeFills;
}

int& SoundHandler::LevelsAboveRow(Bar bar) {
    return bar == Bar::Music ? musicLevelsAboveRow : soundLevelsAboveRow;
}

int SoundHandler::Level(Bar bar) {
    return static_cast<int>(Markers(bar).size()) + LevelsAboveRow(bar);
}

// Splits a stored level into markers and a remainder: 12 gives 10 markers and 2 levels above the
// row, 5 gives 5 and 0, and a negative level gives an empty row. The loop waits for the marker
// list to grow, so a marker that cannot be made has to end it, or it would never finish.
void SoundHandler::BuildRow(Bar bar, int stored) {
    Markers(bar).clear();
    LevelsAboveRow(bar) = 0;
    while (static_cast<int>(Markers(bar).size()) < std::min(stored, kMaxMarkers))
        if (!AddMarker(bar)) return;
    if (stored > kMaxMarkers) LevelsAboveRow(bar) = stored - kMaxMarkers;
}

bool SoundHandler::AddMarker(Bar bar) {
    const Ref<GameObject>& row =
        bar == Bar::Music ? musicVolumeContentHolder : soundVolumeContentHolder;
    GameObject* marker = GameObject::Instantiate(volumeFill, row.get());
    if (!marker) return false;
    marker->SetActive(true);
    Markers(bar).push_back(marker);
    return true;
}

void SoundHandler::ApplyVolumes(Bar bar) {
    SoundAndMusicController* smc = SoundAndMusicController::Instance.get();
    if (!smc) return;
    // One level is a tenth of full volume, so level 5 plays at 0.5. The music bar also governs the
    // two mission sounds, the sound bar just the button click.
    float v = static_cast<float>(Level(bar)) * 0.1f;
    auto set = [v](const Ref<AudioSource>& s) {
        if (s) s->volume = v;
    };
    if (bar == Bar::Music) {
        set(smc->Music);
        set(smc->missionCompleted);
        set(smc->missionFailed);
    } else {
        set(smc->buttonClick);
    }
}

void SoundHandler::OnBeforeFirstFrame() {
    auto& prefs = PrefsStore::Get();
    BuildRow(Bar::Music, prefs.GetInt(GameConstants::Music, 5));
    BuildRow(Bar::Sound, prefs.GetInt(GameConstants::Sound, 5));
    ApplyVolumes(Bar::Music);
    ApplyVolumes(Bar::Sound);
    // Writes the default of 5 down when nothing was stored, so SettingsController, whose own
    // default is 1, reads the same value afterwards. A stored level goes back unchanged, even one
    // above the row.
    prefs.SetInt(GameConstants::Music, prefs.GetInt(GameConstants::Music, 5));
    prefs.SetInt(GameConstants::Sound, prefs.GetInt(GameConstants::Sound, 5));
}

void SoundHandler::Increase(Bar bar) {
    // Level 9 may still rise to 10; from 10 up, including levels counted above the row, the press
    // does nothing.
    if (Level(bar) > 9) return;
    AddMarker(bar);
    ApplyVolumes(bar);
    PrefsStore::Get().SetInt(bar == Bar::Music ? GameConstants::Music : GameConstants::Sound,
                             Level(bar));
}

void SoundHandler::Decrease(Bar bar) {
    auto& markers = Markers(bar);
    // Levels above the row go first: from 12, two presses bring the level to 10 with all ten
    // markers still standing, and the third removes a marker. An empty row returns before anything
    // is saved, so the level does not drop below 0.
    if (LevelsAboveRow(bar) > 0) {
        --LevelsAboveRow(bar);  // the row stays full until the level comes down to it
    } else {
        if (markers.empty()) return;
        GameObject::Destroy(markers.front().get());
        // The list entry has to go along with the object, because Level counts entries.
        markers.erase(markers.begin());
    }
    ApplyVolumes(bar);
    PrefsStore::Get().SetInt(bar == Bar::Music ? GameConstants::Music : GameConstants::Sound,
                             Level(bar));
}

void SoundHandler::IncreaseMusicVolume() {
    Increase(Bar::Music);
}
void SoundHandler::DecreaseMusicVolume() {
    Decrease(Bar::Music);
}
void SoundHandler::IncreaseSoundVolume() {
    Increase(Bar::Sound);
}
void SoundHandler::DecreaseSoundVolume() {
    Decrease(Bar::Sound);
}

}  // namespace haul

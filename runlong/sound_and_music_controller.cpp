/*
 * Keeps one surviving set of audio sources for the run, with volumes taken from the stored
 * preferences when it starts. The two setters only assign a clip and leave starting it to
 * PlayMusic, so a caller picks the clip first and plays second. The interface sounds bypass that
 * path and fire as one-shots on their own sources.
 */
#include "runlong/sound_and_music_controller.h"

#include "runlong/game_constants.h"
#include "store/prefs_store.h"

namespace haul {

void SoundAndMusicController::OnBeforeFirstFrame() {
    // A second controller removes itself and returns before touching any volume, so the first one
    // keeps its settings.
    if (Instance) {
        GameObject::DestroyNow(&gameObject());
        return;
    }
    Instance = this;
    gameObject().DontDestroyOnLoad();
    auto& prefs = PrefsStore::Get();
    // The jingles follow the music level; only the click follows the sound level.
    float music = static_cast<float>(prefs.GetInt(GameConstants::Music, 0)) * 0.1f;
    // Levels are stored as tenths: 7 gives 0.7, and a key never stored gives 0, which is silence.
    float sound = static_cast<float>(prefs.GetInt(GameConstants::Sound, 0)) * 0.1f;
    if (Music) Music->volume = music;
    if (buttonClick) buttonClick->volume = sound;
    if (missionFailed) missionFailed->volume = music;
    if (missionCompleted) missionCompleted->volume = music;
}

void SoundAndMusicController::SetMainMenuMusic() {
    if (Music) Music->clip = mainMenuMusic;
}
void SoundAndMusicController::SetGameplayMusic() {
    if (Music) Music->clip = gameplayMusic;
}
void SoundAndMusicController::PlayMusic() {
    if (Music) Music->Play();
}
void SoundAndMusicController::MuteMusic() {
    if (Music) Music->Stop();
}
void SoundAndMusicController::PlayButtonPressedSound() {
    if (buttonClick) buttonClick->PlayOneShot(buttonClick->clip);
}
void SoundAndMusicController::PlayMissionFailSound() {
    if (missionFailed) missionFailed->PlayOneShot(missionFailed->clip);
}
void SoundAndMusicController::PlayMissionCompleteSound() {
    if (missionCompleted) missionCompleted->PlayOneShot(missionCompleted->clip);
}

}  // namespace haul

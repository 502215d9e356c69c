// The game's one music channel and its three interface sounds.
#pragma once

#include "engine/audio.h"
#include "engine/engine.h"

namespace haul {

class SoundAndMusicController : public NamedComponent<SoundAndMusicController> {
  public:
    static constexpr const char* kTypeName = "SoundAndMusicController";
    // Set by the first controller to start and empty until then, so callers test it before use, as
    // ValuePasser does.
    static constexpr WorldSlot<SoundAndMusicController> Instance{};

    ClipRef mainMenuMusic;
    ClipRef gameplayMusic;
    // Each source may be left unset; the methods that use it then do nothing.
    Ref<AudioSource> Music;
    Ref<AudioSource> buttonClick;
    Ref<AudioSource> missionFailed;
    Ref<AudioSource> missionCompleted;

    void OnBeforeFirstFrame() override;

    void SetMainMenuMusic();
    void SetGameplayMusic();
    void PlayMusic();
    void MuteMusic();
    void PlayButtonPressedSound();
    void PlayMissionFailSound();
    void PlayMissionCompleteSound();
};

}  // namespace haul

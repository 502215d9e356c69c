// The settings screen: control-scheme highlight, quality presets, music and sound on/off, the
// master volume; and the two ten-step volume bars.
#pragma once

#include <vector>

#include "engine/engine.h"
#include "ui/ui.h"

namespace haul {

// "Music" and "Sound" hold a level 0..10 for the bars and an on/off flag for the buttons. A
// level reads as on unless it is 0, so music set to level 5 on the bars still shows as on.
bool StoredFlagIsOn(int stored);

class SettingsController : public NamedComponent<SettingsController> {
  public:
    static constexpr const char* kTypeName = "SettingsController";

    Ref<Button> Low;
    Ref<Button> Medium;
    Ref<Button> High;
    Ref<GameObject> musicOnBtn;
    Ref<GameObject> musicOffBtn;
    Ref<GameObject> soundOnBtn;
    Ref<GameObject> soundOffBtn;
    Ref<Slider> Volume;
    bool isArrow = false;
    bool isSteering = false;
    bool isTilt = false;
    Ref<Image> Arrow;
    Ref<Image> Steering;
    Ref<Image> tilt;

    void OnBeforeFirstFrame() override;

    void ArrowController();
    void SteeringWheel();
    void Tilt();
    void _QualitySettings(int i);
    void MusicButtonPressed(bool MusicStatus);
    void SoundButtonPressed(bool SoundStatus);
    void VolumeSettings();
    void CloseSettings();

  private:
    void Highlight();
    void QualityButtons();
    void ShowMusic(bool on);
    void ShowSound(bool on);
};

class SoundHandler : public NamedComponent<SoundHandler> {
  public:
    static constexpr const char* kTypeName = "SoundHandler";

    Ref<GameObject> soundVolumeContentHolder;
    Ref<GameObject> musicVolumeContentHolder;
    Prefab volumeFill;
    std::vector<Ref<GameObject>> soundVolumeFills;
    std::vector<Ref<GameObject>> musicVolumeFills;

    // A row shows at most kMaxMarkers markers. A stored level above that (written from outside
    // the game) keeps its value and its volume, and the levels beyond the row are counted here
    // instead of being built: a million markers would take seconds and most of the memory.
    static constexpr int kMaxMarkers = 10;
    int soundLevelsAboveRow = 0;
    int musicLevelsAboveRow = 0;

    void OnBeforeFirstFrame() override;

    void IncreaseMusicVolume();
    void DecreaseMusicVolume();
    void IncreaseSoundVolume();
    void DecreaseSoundVolume();

  private:
    enum class Bar { Music, Sound };
    bool AddMarker(Bar bar);
    void Increase(Bar bar);
    void Decrease(Bar bar);
    void ApplyVolumes(Bar bar);
    std::vector<Ref<GameObject>>& Markers(Bar bar);
    int& LevelsAboveRow(Bar bar);
    // The bar's level: its markers and the levels counted above the row.
    int Level(Bar bar);
    void BuildRow(Bar bar, int stored);
};

}  // namespace haul

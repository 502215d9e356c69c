/*
 * Opens the settings screen from the menu and checks its volume bars, on/off buttons, quality
 * presets, control scheme and listener slider. The bars and the on/off buttons write the same two
 * keys, Music and Sound: the bars store a level, the buttons store 1 or 0, and several cases show
 * how one reads what the other wrote. Stored levels have to be in place before the screen opens,
 * because that is when bars and buttons take them up.
 */
#include "menus/settings.h"

#include <gtest/gtest.h>

#include "engine/audio.h"
#include "engine/graphics.h"
#include "menus/main_menu.h"
#include "menus_world.h"
#include "runlong/game_constants.h"
#include "runlong/sound_and_music_controller.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

class SettingsTest : public testing::MenusWorld {
  protected:
    void SetUp() override {
        MenusWorld::SetUp();
        PrefsStore::Get().SetString(GameConstants::LastRewardTime,
                                    "2026-01-01T12:00:00.0000000+00:00");
    }
    // Takes the player's way through the menu, then runs frames so that the screen has built its
    // bars before a case reads them.
    void OpenSettings() {
        Open("MainMenu");
        Find<MainMenuButtonsHandler>().SettingsButtonPressed();
        Frames(2);
    }
    static SettingsController& Settings() { return Find<SettingsController>(); }
    static SoundHandler& Bars() { return Find<SoundHandler>(); }
    static SoundAndMusicController& Audio() { return *SoundAndMusicController::Instance; }
    // Asks for the object's own flag, not whether its parents are shown.
    static bool Shown(const Ref<GameObject>& o) { return o->activeSelf(); }
    // One Music level drives three sources, while Sound drives the button click.
    static void ExpectVolumes(float music, float sound) {
        EXPECT_FLOAT_EQ(Audio().Music->volume, music);
        EXPECT_FLOAT_EQ(Audio().missionCompleted->volume, music);
        EXPECT_FLOAT_EQ(Audio().missionFailed->volume, music);
        EXPECT_FLOAT_EQ(Audio().buttonClick->volume, sound);
    }
    // Skips children that are destroyed or switched off, so a removed marker still listed in the
    // row is not counted.
    static std::size_t Markers(const Ref<GameObject>& row) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < row->childCount(); ++i)
            n += row->GetChild(i)->Alive() && row->GetChild(i)->activeSelf() ? 1u : 0u;
        return n;
    }
};

TEST_F(SettingsTest, FreshInstallationStartsBothBarsAtFiveAndShowsSoundAndMusicOn) {
    Open("MainMenu");
    ExpectVolumes(0.f, 0.f);  // the menu reads the levels with default 0
    // Until now nothing is stored and the menu is silent. Opening the settings writes 5 for both
    // keys and sets the volumes to 0.5, so a first visit changes what is heard.
    Find<MainMenuButtonsHandler>().SettingsButtonPressed();
    Frames(2);
    EXPECT_EQ(Bars().musicVolumeFills.size(), 5u);
    EXPECT_EQ(Bars().soundVolumeFills.size(), 5u);
    EXPECT_EQ(Markers(Bars().musicVolumeContentHolder), 5u);
    ExpectVolumes(0.5f, 0.5f);
    EXPECT_EQ(Int(GameConstants::Music), 5);
    EXPECT_EQ(Int(GameConstants::Sound), 5);
    EXPECT_TRUE(Shown(Settings().musicOnBtn) && !Shown(Settings().musicOffBtn));
    EXPECT_TRUE(Shown(Settings().soundOnBtn) && !Shown(Settings().soundOffBtn));
    EXPECT_TRUE(Audio().Music->isPlaying());
}

// A level the bars wrote reads as on: music set to 5 stays on, only 0 is off.
TEST_F(SettingsTest, OnOffButtonsTakeEveryStoredLevelButZeroAsOn) {
    struct Case {
        int music, sound;
        bool music_on, sound_on;
    };
    // The cases take both ends of the on range, 1 and 10, and a mixed pair to show that the two
    // keys are judged apart. A stored 0 is not the same as a missing key: it gives an empty bar,
    // not the starting 5.
    for (Case c : {Case{5, 3, true, true}, Case{1, 10, true, true}, Case{0, 0, false, false},
                   Case{0, 7, false, true}}) {
        SCOPED_TRACE(c.music);
        // Each case needs a fresh world and store. Tearing down before setting up again keeps the
        // pairs balanced, as the framework has already called SetUp once and will call TearDown
        // after the last case.
        TearDown();
        SetUp();
        PrefsStore::Get().SetInt(GameConstants::Music, c.music);
        PrefsStore::Get().SetInt(GameConstants::Sound, c.sound);
        OpenSettings();
        EXPECT_EQ(Shown(Settings().musicOnBtn), c.music_on);
        EXPECT_EQ(Shown(Settings().musicOffBtn), !c.music_on);
        EXPECT_EQ(Shown(Settings().soundOnBtn), c.sound_on);
        EXPECT_EQ(Shown(Settings().soundOffBtn), !c.sound_on);
        EXPECT_EQ(Audio().Music->isPlaying(), c.music_on);
        EXPECT_EQ(Bars().musicVolumeFills.size(), static_cast<std::size_t>(c.music));
    }
}

TEST_F(SettingsTest, MusicAndSoundButtonsWriteFlagsAndOnlyMusicTouchesTheChannel) {
    OpenSettings();
    SettingsController& s = Settings();
    auto clicks = Audio().buttonClick->oneShotCount();
    s.MusicButtonPressed(false);
    EXPECT_EQ(Int(GameConstants::Music), 0);
    EXPECT_FALSE(Audio().Music->isPlaying());
    EXPECT_TRUE(Shown(s.musicOffBtn) && !Shown(s.musicOnBtn));
    s.MusicButtonPressed(true);
    // Switching on writes 1 and does not bring back the earlier level 5.
    EXPECT_EQ(Int(GameConstants::Music), 1);
    EXPECT_TRUE(Audio().Music->isPlaying());

    s.SoundButtonPressed(false);
    EXPECT_EQ(Int(GameConstants::Sound), 0);
    EXPECT_TRUE(Shown(s.soundOffBtn) && !Shown(s.soundOnBtn));
    ExpectVolumes(0.5f, 0.5f);  // the flags change no volume
    // Three presses give three clicks, including the one that turns sound off.
    EXPECT_EQ(Audio().buttonClick->oneShotCount(), clicks + 3);

    // Written as flags, the levels the bars show next time are 1 and 0.
    Open("MainMenu");
    Find<MainMenuButtonsHandler>().SettingsButtonPressed();
    Frames(2);
    // The flag 1 is now read as a level: one marker and a volume of 0.1. Sound was left at 0, so
    // its row is empty.
    EXPECT_EQ(Bars().musicVolumeFills.size(), 1u);
    EXPECT_EQ(Bars().soundVolumeFills.size(), 0u);
    ExpectVolumes(0.1f, 0.f);
}

TEST_F(SettingsTest, BarsStepBetweenZeroAndTenRemovingTheOldestMarker) {
    OpenSettings();
    SoundHandler& bars = Bars();
    // Five of these steps go from 5 to 10; the other two find the bar full and change nothing.
    for (int i = 0; i < 7; ++i)
        bars.IncreaseMusicVolume();
    EXPECT_EQ(bars.musicVolumeFills.size(), 10u);
    EXPECT_EQ(Int(GameConstants::Music), 10);
    ExpectVolumes(1.f, 0.5f);

    // Held from before the step: a Ref to a destroyed object turns false, which shows that the
    // marker at the front went and the second one moved up.
    Ref<GameObject> oldest = bars.soundVolumeFills.front();
    Ref<GameObject> second = bars.soundVolumeFills[1];
    bars.DecreaseSoundVolume();
    Frames(1);
    EXPECT_FALSE(oldest);
    EXPECT_TRUE(bars.soundVolumeFills.front() == second);
    // Four markers are left, so the last two of these six steps meet an empty row and must not
    // take the level below 0.
    for (int i = 0; i < 6; ++i)
        bars.DecreaseSoundVolume();
    EXPECT_EQ(bars.soundVolumeFills.size(), 0u);
    EXPECT_EQ(Int(GameConstants::Sound), 0);
    ExpectVolumes(1.f, 0.f);
}

TEST_F(SettingsTest, StoredLevelAboveTenBlocksIncreaseUntilDecreasedBelowTen) {
    PrefsStore::Get().SetInt(GameConstants::Music, 12);
    OpenSettings();
    SoundHandler& bars = Bars();
    EXPECT_EQ(bars.musicVolumeFills.size(), 10u);  // a row holds ten markers at most
    bars.IncreaseMusicVolume();
    EXPECT_EQ(Int(GameConstants::Music), 12);
    // The key goes 12, 11, 10, 9. The row shows ten markers for the first three of these values,
    // so just the last step takes one away and brings row and key together again.
    for (int i = 0; i < 3; ++i)
        bars.DecreaseMusicVolume();
    Frames(1);
    EXPECT_EQ(Int(GameConstants::Music), 9);
    EXPECT_EQ(bars.musicVolumeFills.size(), 9u);
    EXPECT_EQ(Markers(bars.musicVolumeContentHolder), 9u);
    bars.IncreaseMusicVolume();
    EXPECT_EQ(Int(GameConstants::Music), 10);
}

TEST_F(SettingsTest, HugeStoredLevelsBuildAFullRowAndKeepTheirValueAndVolume) {
    struct Case {
        int music, sound;
    };
    // From one above the row's limit up to the largest int. The row must stop at ten markers
    // instead of building one for each level.
    for (Case c : {Case{11, 1'000'000}, Case{100'000'000, 2'147'483'647}}) {
        SCOPED_TRACE(std::to_string(c.music) + " " + std::to_string(c.sound));
        TearDown();
        SetUp();
        PrefsStore::Get().SetInt(GameConstants::Music, c.music);
        PrefsStore::Get().SetInt(GameConstants::Sound, c.sound);
        OpenSettings();
        EXPECT_EQ(Markers(Bars().musicVolumeContentHolder), 10u);
        EXPECT_EQ(Markers(Bars().soundVolumeContentHolder), 10u);
        EXPECT_EQ(Int(GameConstants::Music), c.music);
        EXPECT_EQ(Int(GameConstants::Sound), c.sound);
        // The volume is not capped at 1: level 11 gives 1.1.
        ExpectVolumes(static_cast<float>(c.music) * 0.1f, static_cast<float>(c.sound) * 0.1f);
        Bars().DecreaseSoundVolume();
        // The key drops by one while the row stays full, since the level is still far above ten.
        EXPECT_EQ(Int(GameConstants::Sound), c.sound - 1);
        EXPECT_EQ(Bars().soundVolumeFills.size(), 10u);
    }
}

TEST_F(SettingsTest, QualityButtonsLockTheActivePresetAndIgnoreOtherLevels) {
    // Level numbers start at 0, so level 4 needs at least five names.
    if (QualitySettings::names().size() < 5) GTEST_SKIP() << "the engine has no quality level 4";
    OpenSettings();
    SettingsController& s = Settings();
    // One digit each for Low, Medium and High, where 0 marks the button that cannot be pressed.
    auto pressable = [&s] {
        return std::string(s.Low->interactable ? "1" : "0") + (s.Medium->interactable ? "1" : "0") +
               (s.High->interactable ? "1" : "0");
    };
    struct Case {
        int level;
        const char* buttons;
    };
    // Levels 0, 2 and 4 each lock their own button. The order matters for the last two: 1 and 3 do
    // change the engine's level but leave the buttons as level 4 set them, hence "110" again.
    for (Case c :
         {Case{0, "011"}, Case{2, "101"}, Case{4, "110"}, Case{1, "110"}, Case{3, "110"}}) {
        s._QualitySettings(c.level);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), c.level);
        EXPECT_EQ(pressable(), c.buttons) << c.level;
    }
}

TEST_F(SettingsTest, ControlSchemeHighlightsOneImageInGreen) {
    OpenSettings();
    SettingsController& s = Settings();
    const Color white{1, 1, 1, 1}, green{0, 1, 0, 1};
    // No scheme is highlighted when the screen opens; the first choice below is what colours an
    // image.
    EXPECT_EQ(s.Arrow->color, white);
    EXPECT_EQ(s.Steering->color, white);
    EXPECT_EQ(s.tilt->color, white);
    s.SteeringWheel();
    EXPECT_EQ(s.Steering->color, green);
    EXPECT_EQ(s.Arrow->color, white);
    s.Tilt();
    EXPECT_TRUE(s.isTilt && !s.isSteering && !s.isArrow);
    EXPECT_EQ(s.tilt->color, green);
    // Choosing another scheme must also turn the previous image back to white.
    EXPECT_EQ(s.Steering->color, white);
}

TEST_F(SettingsTest, VolumeSliderSetsTheListenerAndStoresTheValue) {
    OpenSettings();
    Settings().Volume->SetValue(0.25f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.25f);
    // The default of -1 lies outside the slider's values, so a key that was not written fails
    // here.
    EXPECT_FLOAT_EQ(PrefsStore::Get().GetFloat(GameConstants::Volume, -1.f), 0.25f);

    // Closing by moving off screen leaves the panel up.
    Settings().CloseSettings();
    EXPECT_EQ(Settings().gameObject().GetComponent<RectTransform>()->anchoredPosition,
              (Vec2{-1500.f, 0.f}));
    EXPECT_TRUE(Settings().gameObject().activeSelf());
}

}  // namespace
}  // namespace haul

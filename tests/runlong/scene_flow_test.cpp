/*
 * Drives the real scenes frame by frame and checks what carries over between them: the loading
 * bar's timing, the run-long objects and the volumes read from stored preferences. Each test boots
 * the engine in the fixture's world, steps simulated time with Seconds, then looks at the active
 * scene and at the static instances. Frames run only inside Seconds, so a scene change or an
 * object's removal shows up after enough of them have been stepped. Preferences that should affect
 * start-up have to be written before Engine::Boot.
 */
#include <gtest/gtest.h>

#include "frame_fixture.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "runlong/persistent_singleton.h"
#include "runlong/sound_and_music_controller.h"
#include "runlong/value_passer.h"

namespace haul {
namespace {

using SceneFlow = testing::GameWorld;

TEST_F(SceneFlow, SplashHandsOverToTheMainMenuThroughTheEightSecondBar) {
    Engine::Boot();
    EXPECT_EQ(ActiveScene(), "Splash");
    // 8.9 s is 534 frames at 1/60 s, and the next 0.15 s adds 9 more, so the hand-over has to fall
    // between 8.9 and 9.05 s: one second of splash, then the eight-second bar.
    Seconds(1.0 + 7.9);
    EXPECT_EQ(ActiveScene(), "Splash");
    EXPECT_TRUE(LoadingManager::Instance->loadingScreen->activeSelf());
    Seconds(0.15);
    EXPECT_EQ(ActiveScene(), "MainMenu");
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex(), 1);
    // The main menu hides the loading screen as soon as it is created.
    EXPECT_FALSE(LoadingManager::Instance->loadingScreen->activeSelf());
    // The default is 0, so reading 1 proves the key was written along the way.
    EXPECT_EQ(PrefsStore::Get().GetInt(GameConstants::Splash, 0), 1);
}

TEST_F(SceneFlow, BarLengthDependsOnTheSceneEvenWhenItIsAlreadyLoaded) {
    struct Case {
        const char* scene;
        double seconds;
    };
    for (Case c : {Case{"Gameplay", 12.0}, Case{"LevelSelection", 8.0}, Case{"MainMenu", 8.0}}) {
        SCOPED_TRACE(c.scene);
        World world;  // each case starts from nothing
        PrefsStore::Get().OpenInMemory();
        InstallBuildList();
        Engine::Boot();
        Seconds(10);  // past the splash's own hand-over
        ASSERT_EQ(ActiveScene(), "MainMenu");
        LoadingManager::Instance->LoadScene(c.scene);
        // Brackets the bar's length within 0.2 s: for Gameplay the old scene must still be active
        // at 11.9 s and the new one by 12.1 s.
        Seconds(c.seconds - 0.1);
        EXPECT_EQ(ActiveScene(), "MainMenu");
        Seconds(0.2);
        EXPECT_EQ(ActiveScene(), c.scene);
    }
}

TEST_F(SceneFlow, SelectionSurvivesSceneChangesAndDuplicatesRemoveThemselves) {
    Engine::Boot();
    Seconds(0.1);
    Ref<ValuePasser> first = ValuePasser::instance;
    Ref<LoadingManager> loading = LoadingManager::Instance;
    Ref<SoundAndMusicController> music = SoundAndMusicController::Instance;
    first->ModeSelected(2);
    first->LevelSelected(5);
    first->selectedVehicle = 3;

    // Entering the first scene again builds a second copy of every run-long object.
    SceneManager::LoadScene("Splash");
    // Six frames, in which the second copies must have gone.
    Seconds(0.1);
    EXPECT_TRUE(ValuePasser::instance.Is(first.get()));
    EXPECT_TRUE(LoadingManager::Instance.Is(loading.get()));
    EXPECT_TRUE(SoundAndMusicController::Instance.Is(music.get()));
    // Counts components in the whole world, because a leftover duplicate would not show through
    // the static instance.
    int passers = 0;
    Engine::ForEachObject([&](GameObject& o) {
        if (o.GetComponent<ValuePasser>()) ++passers;
    });
    EXPECT_EQ(passers, 1);
    EXPECT_EQ(first->selectedMode, 2);
    EXPECT_EQ(first->selectedLevel, 5);
    EXPECT_EQ(first->selectedVehicle, 3);
    // The fixture's sink puts "error " before error lines, and std::count matches whole lines
    // only.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "error Value passer ValuePasser"), 2);
}

TEST_F(SceneFlow, GoToLevelWithoutALevelDoesNothing) {
    Engine::Boot();
    Seconds(0.1);
    ValuePasser::instance->GoToLevel();
    // No frames run after GoToLevel, so this checks the request itself, not a finished load.
    EXPECT_EQ(LoadingManager::Instance->SceneToLoad, "");
    ValuePasser::instance->LevelSelected(1);
    ValuePasser::instance->GoToLevel();
    EXPECT_EQ(LoadingManager::Instance->SceneToLoad, "Gameplay");
}

TEST_F(SceneFlow, MusicControllerTakesVolumesFromStoredLevels) {
    PrefsStore::Get().SetInt(GameConstants::Music, 7);
    PrefsStore::Get().SetInt(GameConstants::Sound, 3);
    Engine::Boot();
    Seconds(0.1);
    auto& s = *SoundAndMusicController::Instance;
    // Stored levels count in tenths: 7 gives 0.7. Both mission sounds follow the music level, and
    // only the button click follows the sound level.
    EXPECT_FLOAT_EQ(s.Music->volume, 0.7f);
    EXPECT_FLOAT_EQ(s.missionFailed->volume, 0.7f);
    EXPECT_FLOAT_EQ(s.missionCompleted->volume, 0.7f);
    EXPECT_FLOAT_EQ(s.buttonClick->volume, 0.3f);
    // Switching the clip never starts playback by itself.
    s.SetGameplayMusic();
    EXPECT_FALSE(s.Music->isPlaying());
    s.PlayMusic();
    EXPECT_TRUE(s.Music->isPlaying());
    EXPECT_EQ(s.Music->clip->name, "GameplayMusic");
}

// SetUp opens an in-memory store and nothing here writes a level, so absent keys must come out as
// volume 0.
TEST_F(SceneFlow, FreshInstallationSilencesEveryChannel) {
    Engine::Boot();
    Seconds(0.1);
    auto& s = *SoundAndMusicController::Instance;
    for (auto* src :
         {s.Music.get(), s.buttonClick.get(), s.missionFailed.get(), s.missionCompleted.get()})
        EXPECT_FLOAT_EQ(src->volume, 0.f);
}

class Lonely : public PersistentSingleton<Lonely> {
  public:
    static constexpr const char* kTypeName = "Lonely";
};

TEST_F(SceneFlow, PersistentSingletonIsMadeOnFirstUseAndSurvives) {
    Engine::Boot();
    Seconds(0.1);
    Lonely* made = Lonely::Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->gameObject().persistent());
    EXPECT_EQ(Lonely::Instance(), made);
    LoadingManager::Instance->LoadScene("MainMenu");
    // Outlasts the eight-second bar, so the same pointer afterwards means the object outlived the
    // change from Splash to MainMenu.
    Seconds(9);
    EXPECT_EQ(ActiveScene(), "MainMenu");
    EXPECT_EQ(Lonely::Instance(), made);
}

}  // namespace
}  // namespace haul

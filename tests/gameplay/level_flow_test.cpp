/*
 * Plays the real scene through the fixture and checks what surrounds the driving: the objective
 * text, the numbering of levels, the time scales of the screens, clicks, the countdown, music and
 * the rating dialog. ValuePasser::selectedLevel counts levels from 1, while the stored
 * SelectedLevel counts from 0 once a level has been entered. Preferences live in memory for a
 * whole test and survive repeated Enter calls, so a loop must set or delete the keys it depends on
 * before it enters.
 */
#include <functional>

#include "gameplay/level_flow.h"
#include "gameplay_fixture.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "runlong/sound_and_music_controller.h"
#include "scenes/gameplay_scene.h"

namespace haul {
namespace {

using LevelFlow = testing::GameplayWorld;

// Returns the text typed so far, not the full objective. GameManager::Instance is dereferenced
// unchecked, so a level must have been entered first.
std::string ObjectiveShown() {
    return GameManager::Instance->ObjectiveText->text;
}

// Whatever number the level selection stored, the level manager shows the objective and the
// level objects of the level the truck was placed for.
TEST_F(LevelFlow, ObjectiveAndLevelObjectsBelongToThePlacedLevel) {
    for (int level = 1; level <= 18; ++level) {
        SCOPED_TRACE(level);
        PrefsStore::Get().SetInt(GameConstants::SelectedLevel, level);  // as the menus write it
        Enter(0, level);
        // Long enough for typing to finish: a 0.07 s wait takes 5 frames at 60 per second, so 480
        // frames leave room for about 96 characters.
        Seconds(8);
        // Level 5 is stored as 5 before entry and must read 4 afterwards. The default -9 is no
        // valid index, so a missing key fails the check.
        EXPECT_EQ(PrefsStore::Get().GetInt(GameConstants::SelectedLevel, -9), level - 1);
        EXPECT_EQ(ObjectiveShown(), GameplayMap::Objective(level - 1));
        EXPECT_EQ(ActiveIndex(GameManager::Instance->LevelObjects), level - 1);
        // The objective names the destination the drop-off was lit at.
        const LevelRow& row = *LevelRowOf(level);
        std::string dest = Game().parkingPoints[static_cast<std::size_t>(row.destination)]->name();
        // Drops the first word of the point's name and looks for the rest in the objective. A name
        // without a space is searched for whole, because npos + 1 wraps to 0.
        EXPECT_NE(ObjectiveShown().find(dest.substr(dest.find(' ') + 1)), std::string::npos);
    }
}

TEST_F(LevelFlow, FreeDrivingShowsNoLevelObjectsAndNoObjective) {
    PrefsStore::Get().SetInt(GameConstants::SelectedLevel, 4);
    Enter(1, 5);
    Seconds(1);
    // Free driving overwrites the stored 4 with -1, whatever level was passed. As -1 is a real
    // stored value here, the default has to differ from it.
    EXPECT_EQ(PrefsStore::Get().GetInt(GameConstants::SelectedLevel, -9), -1);
    EXPECT_EQ(ActiveIndex(GameManager::Instance->LevelObjects), -1);
    EXPECT_EQ(ObjectiveShown(), "");
    EXPECT_FALSE(GameplayButtonsHandler::Instance->levelObjectiveScreen->activeSelf());
}

TEST_F(LevelFlow, ObjectiveIsTypedOneCharacterEvery70Milliseconds) {
    Enter(0, 1);
    const double step = 0.01;
    EXPECT_EQ(ObjectiveShown().size(), 1u);  // the first character at once
    // Each wait ends on the first frame at or after its 0.07 s, so a frame may be added per
    // character, never taken away.
    Frames(60, step);
    // 0.6 s holds at most eight waits of 0.07 s (0.56 s), which with the first character makes
    // nine.
    EXPECT_LE(ObjectiveShown().size(), 9u);
    Frames(13, step);
    // At 73 frames in total, even waits stretched to 8 frames each fit nine times (72 frames), so
    // at least ten characters stand.
    EXPECT_GE(ObjectiveShown().size(), 10u);
    const std::size_t typed = ObjectiveShown().size();
    // The pause screen's near-zero time scale practically stops the typing.
    GameplayButtonsHandler::Instance->PauseButtonPressed();
    // One real second at a scale of 0.00001 is only 0.00001 s of game time, far short of another
    // wait.
    Frames(100, step);
    EXPECT_EQ(ObjectiveShown().size(), typed);
}

TEST_F(LevelFlow, NextButtonsKeepBothNumberingsInStep) {
    struct Case {
        int level, total;
        int want_level;
    };
    // The last level wraps round to 1, the one before it still advances to 18, and with no stored
    // total (-1 here) level 5 simply goes on to 6.
    for (Case c : {Case{18, 18, 1}, Case{17, 18, 18}, Case{5, -1, 6}}) {
        SCOPED_TRACE(c.level);
        if (c.total >= 0) {
            PrefsStore::Get().SetInt(GameConstants::TotalLevels, c.total);
        } else {
            PrefsStore::Get().DeleteKey(GameConstants::TotalLevels);
        }
        Enter(0, c.level);
        ValuePasser::instance->WinNextButtonClicked();
        EXPECT_EQ(ValuePasser::instance->selectedLevel, c.want_level);
        EXPECT_EQ(PrefsStore::Get().GetInt(GameConstants::SelectedLevel, -9), c.want_level - 1);
        // The first button has already moved the selection on, so the level is entered again to
        // give the second button the same starting point.
        Enter(0, c.level);
        GameplayButtonsHandler::Instance->NextButtonPressed();
        EXPECT_EQ(ValuePasser::instance->selectedLevel, c.want_level);
        EXPECT_EQ(PrefsStore::Get().GetInt(GameConstants::SelectedLevel, -9), c.want_level - 1);
        EXPECT_EQ(LoadingManager::Instance->SceneToLoad, "Gameplay");
    }
}

TEST_F(LevelFlow, ScreensSetTheirTimeScales) {
    Enter(0, 1);
    auto& gbh = *GameplayButtonsHandler::Instance;
    struct Case {
        void (GameplayButtonsHandler::*op)();
        float scale;
        Ref<GameObject> GameplayButtonsHandler::*screen;
        bool shown;
    };
    // The cases run in order on one scene without a reset, so each starts from the scale and
    // screens the previous one left. Resume, for example, has to undo the pause before it.
    const Case cases[] = {
        {&GameplayButtonsHandler::PauseButtonPressed, 0.00001f,
         &GameplayButtonsHandler::gamePauseScreen, true},
        {&GameplayButtonsHandler::ResumeButtonPressed, 1.f,
         &GameplayButtonsHandler::gamePauseScreen, false},
        {&GameplayButtonsHandler::LevelFailed, 0.001f, &GameplayButtonsHandler::gameFailScreen,
         true},
        {&GameplayButtonsHandler::TimeUp, 0.001f, &GameplayButtonsHandler::timeUpScreen, true},
        {&GameplayButtonsHandler::LevelObjectiveOKButtonPressed, 1.f,
         &GameplayButtonsHandler::levelObjectiveScreen, false},
        {&GameplayButtonsHandler::ShowObjectiveScreen, 1.f,
         &GameplayButtonsHandler::levelObjectiveScreen, true},
    };
    for (const Case& c : cases) {
        (gbh.*c.op)();
        EXPECT_EQ(Time::timeScale(), c.scale);
        EXPECT_EQ((gbh.*c.screen)->activeSelf(), c.shown);
    }
    // The last case left the scale at 1, so reading 0.001 shows that this call slowed time itself.
    GameManager::Instance->Levelfailed();
    EXPECT_EQ(Time::timeScale(), 0.001f);
}

// The scene's own screens click; the selection holder's panels and the screens that open on
// their own do not.
TEST_F(LevelFlow, OnlyTheScenesOwnButtonsClick) {
    using Op = std::function<void()>;
    // Both lambdas look the instance up when called. The table is built before the first Enter,
    // and each case loads the scene again, so a pointer taken here could be missing or stale.
    auto vp = [] { return ValuePasser::instance.get(); };
    auto gbh = [] { return GameplayButtonsHandler::Instance.get(); };
    struct Case {
        const char* name;
        Op op;
        bool clicks;
    };
    const Case cases[] = {
        {"ValuePasser.ResumeButtonClicked", [&] { vp()->ResumeButtonClicked(); }, false},
        {"ValuePasser.GoToMainMenu", [&] { vp()->GoToMainMenu(); }, false},
        {"ValuePasser.WinNextButtonClicked", [&] { vp()->WinNextButtonClicked(); }, false},
        {"ValuePasser.RestartButtonClicked", [&] { vp()->RestartButtonClicked(); }, false},
        {"PauseButtonPressed", [&] { gbh()->PauseButtonPressed(); }, true},
        {"ResumeButtonPressed", [&] { gbh()->ResumeButtonPressed(); }, true},
        {"HomeButtonPressed", [&] { gbh()->HomeButtonPressed(); }, true},
        {"RestartButtonPressed", [&] { gbh()->RestartButtonPressed(); }, true},
        {"NextButtonPressed", [&] { gbh()->NextButtonPressed(); }, true},
        {"LevelObjectiveOKButtonPressed", [&] { gbh()->LevelObjectiveOKButtonPressed(); }, true},
        {"ShowObjectiveScreen", [&] { gbh()->ShowObjectiveScreen(); }, false},
        {"LevelFailed", [&] { gbh()->LevelFailed(); }, false},
        {"TimeUp", [&] { gbh()->TimeUp(); }, false},
        {"GamePlay.PauseButtonClicked", [] { GamePlay::instance->PauseButtonClicked(); }, false},
        {"GamePlay.ButtonClicked", [] { GamePlay::instance->ButtonClicked(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enter(0, 3);
        AudioSource& click = *SoundAndMusicController::Instance->buttonClick;
        // The count is cumulative, so only its growth across the call tells whether this operation
        // clicked.
        std::uint64_t before = click.oneShotCount();
        c.op();
        EXPECT_EQ(click.oneShotCount(), before + (c.clicks ? 1 : 0));
        // Some operations leave time stopped or nearly so; the scale goes back to 1 before the
        // next case enters.
        Time::SetTimeScale(1.f);
    }
}

TEST_F(LevelFlow, CountdownFormatsMinutesAndSecondsWithTheirSigns) {
    struct Case {
        float seconds;
        const char* text;
    };
    // The expected texts round minutes and seconds down separately and drop fractions: 124.98 s
    // gives 02:04. Below zero both parts carry a sign: -61 s is -2 whole minutes rounded down and
    // a remainder of -1.
    for (Case c : {Case{125.f - 1.f / 60.f, "02:04"}, Case{120.f, "02:00"}, Case{59.99f, "00:59"},
                   Case{0.f, "00:00"}, Case{-0.01f, "-01:-01"}, Case{-61.f, "-02:-01"}}) {
        EXPECT_EQ(Timer::Format(c.seconds), c.text) << c.seconds;
    }
}

TEST_F(LevelFlow, CountdownRunsInTheTimedModeOnlyAndLosesAtZero) {
    Enter(0, 2);
    // Longer than the two minutes that the timed mode allows for this level, so a countdown
    // running here would have lost by now.
    Seconds(121);
    EXPECT_FALSE(ValuePasser::instance->LosePanel->activeSelf());
    Enter(2, 2);
    Timer& timer = *GameManager::Instance->timer;
    EXPECT_TRUE(timer.isStarted);
    Seconds(59.5);
    // About 60.5 s of the 120 remain, shown as 01:00 because the fraction is dropped. The further
    // 60.6 s below carry the countdown just past zero.
    EXPECT_EQ(timer.timerText->text, "01:00");
    std::uint64_t jingles = SoundAndMusicController::Instance->missionFailed->oneShotCount();
    Seconds(60.6);
    EXPECT_FALSE(timer.isStarted);
    EXPECT_TRUE(ValuePasser::instance->LosePanel->activeSelf());
    EXPECT_EQ(Time::timeScale(), 0.f);
    EXPECT_EQ(SoundAndMusicController::Instance->missionFailed->oneShotCount(), jingles + 1);
}

TEST_F(LevelFlow, MusicPlaysUnlessTheStoredMusicReadsZero) {
    struct Case {
        int stored;  // -1: absent
        bool plays;
    };
    // Any stored value other than 0 plays, 5 as well as 1, and so does a missing key. The clip is
    // assigned even when the music stays silent.
    for (Case c : {Case{-1, true}, Case{0, false}, Case{1, true}, Case{5, true}}) {
        SCOPED_TRACE(c.stored);
        if (c.stored < 0) {
            PrefsStore::Get().DeleteKey(GameConstants::Music);
        } else {
            PrefsStore::Get().SetInt(GameConstants::Music, c.stored);
        }
        Enter(0, 1);
        auto& music = *SoundAndMusicController::Instance->Music;
        EXPECT_EQ(music.clip, SoundAndMusicController::Instance->gameplayMusic);
        EXPECT_EQ(music.isPlaying(), c.plays);
    }
}

TEST_F(LevelFlow, RateUsOnEvenStoredLevelsUntilRated) {
    auto dialogs = [] {
        int n = 0;
        Engine::ForEachObject([&](GameObject& o) { n += o.name() == "RateUsDialogue" ? 1 : 0; });
        return n;
    };
    Enter(0, 2);  // stored index 1: odd
    GameManager::Instance->RateUsDiagloueShowController();
    EXPECT_EQ(dialogs(), 0);
    Enter(0, 3);  // stored index 2: even, a copy per call
    GameManager::Instance->RateUsDiagloueShowController();
    GameManager::Instance->RateUsDiagloueShowController();
    EXPECT_EQ(dialogs(), 2);
    // Once rated, an even level opens no further copy; the two from before remain and one error
    // line is logged instead. The "error " prefix comes from the fixture's log sink.
    PrefsStore::Get().SetInt(GameConstants::Rated, 1);
    GameManager::Instance->RateUsDiagloueShowController();
    EXPECT_EQ(dialogs(), 2);
    EXPECT_EQ(Count("error Has Been rated"), 1);
}

}  // namespace
}  // namespace haul

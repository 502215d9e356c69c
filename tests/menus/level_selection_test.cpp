/*
 * Checks the level selection screen from stored progress through to the level handed to gameplay.
 * Each test stores its counts first, then calls Enter, which picks a mode and opens the screen,
 * and then presses buttons or calls the screen's handlers. Results are read back from the
 * preferences, from ValuePasser and from the scene name given to LoadingManager. The preferences
 * hold a zero-based level index, while ValuePasser holds the level number, one higher.
 */
#include "menus/level_selection.h"

#include <gtest/gtest.h>

#include "menus_world.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "runlong/value_passer.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

class LevelSelectionTest : public testing::MenusWorld {
  protected:
    // The mode is chosen before the screen opens because it decides which stored count the grid
    // uses. Preferences a test wants reflected must be written before this call.
    void Enter(int mode) {
        Engine::Boot();
        Frames(2);
        ValuePasser::instance->ModeSelected(mode);
        Open("LevelSelection");
    }
    static SelectionSceneButtons& Screen() { return Find<SelectionSceneButtons>(); }
    // How many buttons, from the first, are open; -1 if the open ones are not a prefix.
    static int OpenPrefix() {
        int open = 0;
        bool closed_seen = false;
        for (auto& b : Screen().LevelButtons) {
            bool on = b->GetComponent<Button>()->interactable;
            auto* level = b->GetComponent<LevelSelectionButton>();
            // An open button must show its label and hide its lock, and a closed one the reverse;
            // a mismatch also gives -1, so a count of 0 or more vouches for the icons too.
            if (on != level->Label->activeSelf() || on == level->Lock->activeSelf()) return -1;
            if (on && closed_seen) return -1;
            if (on) ++open;
            closed_seen = closed_seen || !on;
        }
        return open;
    }
};

TEST_F(LevelSelectionTest, OpensAsManyLevelsAsTheModesProgressAllows) {
    struct Case {
        const char* name;
        int mode;
        int career;  // stored counts; -1: not stored
        int timer;
        int open;
    };
    // A missing count opens one level, but a stored 0 opens none. A count of 40 is capped by the
    // 18 buttons of the grid.
    for (Case c : {Case{"fresh career", 0, -1, -1, 1}, Case{"fresh timed", 2, -1, -1, 1},
                   Case{"timed ignores career", 2, 12, 5, 5}, Case{"career", 0, 12, 5, 12},
                   Case{"free drive reads the timer count", 1, 12, 5, 5},
                   Case{"none open", 0, 0, -1, 0}, Case{"beyond the grid", 0, 40, -1, 18}}) {
        SCOPED_TRACE(c.name);
        // Rerunning the fixture's teardown and setup makes each case start like a separate test.
        TearDown();
        SetUp();
        if (c.career >= 0) PrefsStore::Get().SetInt(GameConstants::UnlockedCareerLevels, c.career);
        if (c.timer >= 0) PrefsStore::Get().SetInt(GameConstants::UnlockedTimerLevels, c.timer);
        Enter(c.mode);
        EXPECT_EQ(OpenPrefix(), c.open);
        EXPECT_EQ(Int(GameConstants::TotalLevels), 18);
        EXPECT_EQ(Screen().TotalLevels, 18);
        EXPECT_TRUE(Logged("log " + std::to_string(Screen().UnlockedLevelsCount)));
    }
}

TEST_F(LevelSelectionTest, CoinLabelUsesTheScreensDefaultAndIsNotRefreshed) {
    Enter(0);
    EXPECT_EQ(Screen().CoinsText->text, "100");
    // Stored after the label was filled, so a label that polled the balance would change to 750
    // within the three frames.
    PrefsStore::Get().SetInt(GameConstants::TotalCoins, 750);
    Frames(3);
    EXPECT_EQ(Screen().CoinsText->text, "100");
}

TEST_F(LevelSelectionTest, LevelButtonStoresItsIndexAndHandsOnItsNumber) {
    PrefsStore::Get().SetInt(GameConstants::UnlockedCareerLevels, 4);
    Enter(0);
    GameObject* third = Object("LevelSelectionCanvas/Grid/Level3");
    ASSERT_TRUE(third->GetComponent<Button>()->Click());
    EXPECT_EQ(Int(GameConstants::SelectedLevel), 2);
    EXPECT_EQ(ValuePasser::instance->selectedLevel, 3);
    // Only four levels are unlocked, so the fifth button refuses the click and the earlier pick of
    // 3 stands.
    EXPECT_FALSE(Object("LevelSelectionCanvas/Grid/Level5")->GetComponent<Button>()->Click());
    EXPECT_EQ(ValuePasser::instance->selectedLevel, 3);

    Screen().NextButtonPressed();
    EXPECT_EQ(Int(GameConstants::SelectedLevel), 2);
    EXPECT_EQ(LoadingManager::Instance->SceneToLoad, "Gameplay");
}

TEST_F(LevelSelectionTest, PlayWithoutAPickStoresZeroAndStillLoadsTheLevel) {
    // A leftover index that play must overwrite with 0 when nothing was picked.
    PrefsStore::Get().SetInt(GameConstants::SelectedLevel, 9);
    Enter(0);
    Screen().NextButtonPressed();
    EXPECT_EQ(Int(GameConstants::SelectedLevel), 0);
    EXPECT_EQ(LoadingManager::Instance->SceneToLoad, "Gameplay");

    Screen().BackButtonPress();
    EXPECT_EQ(LoadingManager::Instance->SceneToLoad, "MainMenu");
}

// The grid shows which level play will start, and play hands that level to both of its
// readers even when nothing was picked and the selection holder still has an earlier level.
TEST_F(LevelSelectionTest, GridMarksTheLevelPlayStartsAndPlayHandsItOn) {
    PrefsStore::Get().SetInt(GameConstants::UnlockedCareerLevels, 4);
    Enter(0);
    ValuePasser::instance->LevelSelected(3);
    auto colour = [](int level) {
        return Object("LevelSelectionCanvas/Grid/Level" + std::to_string(level))
            ->GetComponent<Image>()
            ->color;
    };
    // True when the given level's colour differs in red or green from the other three unlocked
    // levels. For level 3, buttons 1, 2 and 4 must each differ from it.
    auto marked = [&](int level) {
        for (int i = 1; i <= 4; ++i) {
            const bool differs = colour(i).r != colour(level).r || colour(i).g != colour(level).g;
            if ((i == level) == differs) return false;
        }
        return true;
    };
    EXPECT_TRUE(marked(1));
    Button* play = Object("LevelSelectionCanvas/PlayButton")->GetComponent<Button>();
    ASSERT_TRUE(play->Click());
    EXPECT_EQ(Int(GameConstants::SelectedLevel), 0);
    EXPECT_EQ(ValuePasser::instance->selectedLevel, 1);

    // Picking after a play must move the mark and replace both stored values, 0 with 2 and 1 with
    // 3.
    ASSERT_TRUE(Object("LevelSelectionCanvas/Grid/Level3")->GetComponent<Button>()->Click());
    EXPECT_TRUE(marked(3));
    ASSERT_TRUE(play->Click());
    EXPECT_EQ(Int(GameConstants::SelectedLevel), 2);
    EXPECT_EQ(ValuePasser::instance->selectedLevel, 3);
}

}  // namespace
}  // namespace haul

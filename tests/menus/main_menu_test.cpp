/*
 * Drives the main menu scene by calling its handlers' methods and the back key, then judges them
 * by what they leave behind: screens that are up, stored keys, opened addresses, audio sources and
 * log lines. Keys that the menu takes up at its start are written before Open; after that, time
 * passes just when a case steps frames, so a check right after a call sees its immediate effect.
 * The click counter and the log run on through a case, so cases compare differences or clear the
 * log between steps.
 */
#include "menus/main_menu.h"

#include <gtest/gtest.h>

#include "ads/ads_handler.h"
#include "ads/zarvo_ads.h"
#include "engine/input.h"
#include "menus_world.h"
#include "runlong/game_constants.h"
#include "runlong/sound_and_music_controller.h"
#include "runlong/value_passer.h"
#include "scenes/menus_scenes.h"
#include "store/prefs_store.h"

namespace haul {
namespace {

class MainMenuTest : public testing::MenusWorld {
  protected:
    // The base goes first because it opens the in-memory store that the claim below is written to.
    void SetUp() override {
        MenusWorld::SetUp();
        // A claim a moment ago, so the daily panel stays closed.
        PrefsStore::Get().SetString(GameConstants::LastRewardTime,
                                    "2026-01-01T12:00:00.0000000+00:00");
        Device::SetQuitHandler({});
    }
    // Looks the handler up at each call, so no reference outlives a scene change; Find throws when
    // there is no active one.
    static MainMenuButtonsHandler& Menu() { return Find<MainMenuButtonsHandler>(); }
    // A running total since the source was made, so cases take it before an action and expect that
    // number plus one.
    static std::uint64_t Clicks() {
        return SoundAndMusicController::Instance->buttonClick->oneShotCount();
    }
    // The log lines of the exit dialogue, in order.
    std::vector<std::string> ExitLines() const {
        // Matches by substring and keeps the "log " or "error " prefix that the sink adds. The
        // quit line contains neither word, which is why it is looked up with Logged instead.
        std::vector<std::string> out;
        for (const auto& l : log_)
            if (l.find("Exit") != std::string::npos || l.find("Escape") != std::string::npos)
                out.push_back(l);
        return out;
    }
    // The menu's screens that are up, in drawing order.
    static std::string Screens() {
        // Looks at direct children of the menu's object by their own active flag and joins the
        // names with spaces, as in "ModeSelection BlackOut". One string thus checks both what is
        // up and what is not; with no screen up it is empty.
        std::string s;
        GameObject& root = Menu().gameObject();
        for (std::size_t i = 0; i < root.childCount(); ++i) {
            GameObject* c = root.GetChild(i);
            if (c->activeSelf() && c->name() != "Background")
                s += (s.empty() ? "" : " ") + c->name();
        }
        return s;
    }
};

// Stored levels are tenths of full volume: 7 gives 0.7 and 3 gives 0.3. The two mission sounds
// follow the Music level, and the button click follows Sound.
TEST_F(MainMenuTest, StartUpSetsVolumesFromTheStoredLevelsAndPlaysTheMenuMusic) {
    PrefsStore::Get().SetInt(GameConstants::Music, 7);
    PrefsStore::Get().SetInt(GameConstants::Sound, 3);
    Open("MainMenu");
    SoundAndMusicController& audio = *SoundAndMusicController::Instance;
    EXPECT_FLOAT_EQ(audio.Music->volume, 0.7f);
    EXPECT_FLOAT_EQ(audio.missionCompleted->volume, 0.7f);
    EXPECT_FLOAT_EQ(audio.missionFailed->volume, 0.7f);
    EXPECT_FLOAT_EQ(audio.buttonClick->volume, 0.3f);
    EXPECT_EQ(audio.Music->clip, audio.mainMenuMusic);
    EXPECT_TRUE(audio.Music->isPlaying());
    EXPECT_EQ(Screens(), "MainMenu");
}

TEST_F(MainMenuTest, EveryCoinLabelShowsTheBalanceFromTheNextFrame) {
    Open("MainMenu");
    ASSERT_EQ(Menu().coinsTexts.size(), 2u);
    for (auto& label : Menu().coinsTexts)
        EXPECT_EQ(label->text, "0");
    // No menu method is called after this write; a single frame has to bring the new balance into
    // both labels.
    PrefsStore::Get().SetInt(GameConstants::TotalCoins, 420);
    Frames(1);
    for (auto& label : Menu().coinsTexts)
        EXPECT_EQ(label->text, "420");
}

TEST_F(MainMenuTest, PlayOpensTheCountdownAtOnceAndTheModesAfterADelay) {
    Open("MainMenu");
    auto clicks = Clicks();
    Menu().PlayButtonPressed();
    EXPECT_EQ(Clicks(), clicks + 1);
    EXPECT_TRUE(AdsHandler::Instance->AdCountDialogue->activeSelf());
    // At 60 frames a second this is 102 frames, and the 0.1 below adds 6. The change of screen
    // must therefore fall after 1.7 and no later than 1.8 seconds from the press.
    Seconds(1.7);
    EXPECT_EQ(Screens(), "MainMenu");
    Seconds(0.1);
    EXPECT_EQ(Screens(), "ModeSelection BlackOut");
    Seconds(0.5);
    EXPECT_EQ(Screens(), "ModeSelection");  // the black-out fades away by itself

    // Picking a mode sets it without a sound or a screen change.
    clicks = Clicks();
    Menu().ModeSelected(2);
    EXPECT_EQ(ValuePasser::instance->selectedMode, 2);
    EXPECT_EQ(Clicks(), clicks);
    EXPECT_EQ(Screens(), "ModeSelection");
}

// The steps share one menu and run in order, each starting from the screen the previous one left.
// No frame runs between them, so the BlackOut raised by the second step is still up in all later
// ones.
TEST_F(MainMenuTest, ScreenOperationsSwitchTheirScreensWithAClick) {
    Open("MainMenu");
    struct Step {
        void (MainMenuButtonsHandler::*op)();
        const char* screens;
    };
    // The first operation leaves the mode screen, so that screen is put up by hand instead of
    // waiting out the delay after Play.
    Object("MainMenuCanvas/ModeSelection")->SetActive(true);
    Object("MainMenuCanvas/MainMenu")->SetActive(false);
    for (Step s :
         {Step{&MainMenuButtonsHandler::GoToVehicleSelection, "SelectionScreen"},
          Step{&MainMenuButtonsHandler::BackButtonPressed, "ModeSelection BlackOut"},
          Step{&MainMenuButtonsHandler::GoToVehicleSelection, "SelectionScreen BlackOut"},
          Step{&MainMenuButtonsHandler::BackToMainMenu, "MainMenu BlackOut"},
          Step{&MainMenuButtonsHandler::SettingsButtonPressed, "SettingsScreen BlackOut"},
          Step{&MainMenuButtonsHandler::CloseSettingsButtonPressed, "MainMenu BlackOut"}}) {
        // Taken anew for each step, so a missing click in one operation cannot be made up by a
        // double one in another.
        auto clicks = Clicks();
        (Menu().*s.op)();
        EXPECT_EQ(Screens(), s.screens);
        EXPECT_EQ(Clicks(), clicks + 1);
    }
}

TEST_F(MainMenuTest, PagesOpenTheConfiguredAddresses) {
    // Set before the scene opens; the rating address must end with this identifier.
    Device::SetApplicationIdentifier("com.example.haul.beta");
    Open("MainMenu");
    Menu().RateUsButtonPressed();
    Menu().MoreAppsButtonPressed();
    Menu().PrivacyPolicyButtonPressed();
    StoreLinks links = MenuStoreLinks();
    // Compares the whole list, so the order of the addresses counts and an extra one fails too.
    EXPECT_EQ(urls_, (std::vector<std::string>{
                         "https://store.example.com/apps/details?id=com.example.haul.beta",
                         links.developerPage, links.privacyPolicy}));
    // Opening the store page from the menu does not count as having rated; Yes in the dialogue
    // further down does store the key.
    EXPECT_FALSE(Has(GameConstants::Rated));
}

TEST_F(MainMenuTest, BackKeyTogglesTheExitDialogue) {
    Open("MainMenu");
    const std::string dialogue = "MainMenuCanvas/ExitDialogue";
    Input::PressKey(Key::Back);
    Frames(2);
    EXPECT_TRUE(Active(dialogue));
    EXPECT_EQ(ExitLines(),
              (std::vector<std::string>{"log Escape Button Pressed",
                                        "log Instantiating Exit Dialogue", "log Exit Dialogue"}));
    // Stops game time so that closing has something to restore. It also shows that the back key
    // still works at time scale 0. The log is cleared next, leaving the closing lines alone for
    // the second comparison.
    Time::SetTimeScale(0.f);
    log_.clear();
    Input::PressKey(Key::Back);
    Frames(1);
    EXPECT_FALSE(Active(dialogue));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);
    EXPECT_EQ(ExitLines(),
              (std::vector<std::string>{"log Escape Button Pressed", "log Destroy Exit Dialogue"}));

    // The No button has to undo a stopped clock just as the back key does, so the scale is set to
    // 0 again first.
    Find<MainMenuBackHandler>().GameExitButtonPressed();
    Time::SetTimeScale(0.f);
    Find<ExitButtonMainMenuHandler>().ExitGameplayNoPressed();
    EXPECT_FALSE(Active(dialogue));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.f);

    Find<MainMenuBackHandler>().GameExitButtonPressed();
    // Asking to exit is not yet quitting; the request appears after Yes.
    EXPECT_FALSE(Device::QuitRequested());
    Find<ExitButtonMainMenuHandler>().ExitGameplayYesPressed();
    EXPECT_TRUE(Device::QuitRequested());
    EXPECT_TRUE(Logged("log Quting Application"));
}

TEST_F(MainMenuTest, RateUsDialogueYesRatesAndNotNowOnlyCloses) {
    Open("MainMenu");
    // Two copies keep the answers apart. Not Now is pressed first, while no key is stored and no
    // address opened, so its lack of side effects can be seen.
    GameObject* yes_copy = GameObject::Instantiate(RateUsDialoguePrefab(), &Menu().gameObject());
    GameObject* later_copy = GameObject::Instantiate(RateUsDialoguePrefab(), &Menu().gameObject());
    later_copy->GetComponent<RateUsController>()->NotNow();
    EXPECT_FALSE(later_copy->activeSelf());
    EXPECT_FALSE(Has(GameConstants::Rated));
    EXPECT_TRUE(urls_.empty());

    auto clicks = Clicks();
    yes_copy->GetComponent<RateUsController>()->YesButtonPressed();
    EXPECT_EQ(Int(GameConstants::Rated), 1);
    EXPECT_EQ(urls_, (std::vector<std::string>{MenuStoreLinks().ApplicationPage()}));
    EXPECT_EQ(Clicks(), clicks + 1);
}

TEST_F(MainMenuTest, FreeCoinsWithoutAnyAdShowTheNoticeAndRegisterNothing) {
    Open("MainMenu");  // no rewarded ad has loaded this early in the run
    Menu().GiveRewardedCoins();
    EXPECT_TRUE(Logged("log Ad Not Available!"));
    EXPECT_TRUE(Active("MainMenuCanvas/AdNotAvailable"));
    EXPECT_FALSE(AdsHandler::Instance->reward());

    // The secondary's ready flag is enough for its branch; the registered callback pays 500.
    ZarvoAds::Instance()->isRewardedAdLoaded = true;
    Menu().GiveRewardedCoins();
    // Stops the case if no callback was registered, since PayOut relies on one. The coins arrive
    // with PayOut: nothing stored plus 500 gives 500.
    ASSERT_TRUE(AdsHandler::Instance->reward());
    AdsHandler::Instance->PayOut();
    EXPECT_EQ(Int(GameConstants::TotalCoins), 500);
}

}  // namespace
}  // namespace haul

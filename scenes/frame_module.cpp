// The application frame's scene content (the run-long objects of "Splash") and what scripted
// runs can reach of it.

#include "engine/audio.h"
#include "engine/script.h"
#include "gameplay/hud.h"
#include "gameplay/loss_replay.h"
#include "runlong/game_constants.h"
#include "runlong/loading_manager.h"
#include "runlong/sound_and_music_controller.h"
#include "runlong/toasts.h"
#include "runlong/value_passer.h"
#include "scenes/modules.h"
#include "scenes/scene_kit.h"

namespace haul {
namespace {

using namespace kit;

// Puts the pause, win and lose panels on one canvas whose root carries the ValuePasser. The
// component is added before the panels because the buttons bind to it, and its three panel
// references are set last, once the panels exist.
void BuildValuePasser(Scene& scene) {
    GameObject& root = CanvasRoot(scene, "ValuePasser", 50);
    ValuePasser& vp = root.AddComponent<ValuePasser>();

    GameObject& pause = FullPanel(root, "PausePanel", kDim);
    Panel(pause, "Frame", kCenter, {}, {520, 420}, kPanel);
    Label(pause, "Title", "PAUSED", kCenter, {0, 140}, {480, 60}, 44);
    MakeButton(pause, "ResumeButton", "Resume", kCenter, {0, 40}, {300, 70},
               Bind(vp, &ValuePasser::ResumeButtonClicked));
    MakeButton(pause, "RestartButton", "Restart", kCenter, {0, -50}, {300, 70},
               Bind(vp, &ValuePasser::RestartButtonClicked));
    MakeButton(pause, "HomeButton", "Main menu", kCenter, {0, -140}, {300, 70},
               Bind(vp, &ValuePasser::GoToMainMenu));
    // Each of the three panels is built in full and then switched off, so showing one later takes
    // no more than activating it.
    pause.SetActive(false);

    GameObject& win = FullPanel(root, "WinPanel", kDim);
    Panel(win, "Frame", kCenter, {}, {520, 420}, kPanel);
    Label(win, "Title", "DELIVERED!", kCenter, {0, 140}, {480, 60}, 44);
    // The amount is literal text: nothing here reads it from the code that pays the reward, so the
    // two have to be kept equal by hand.
    Label(win, "Reward", "+50 coins", kCenter, {0, 70}, {480, 50}, 32);
    MakeButton(win, "NextButton", "Next level", kCenter, {0, -30}, {300, 70},
               Bind(vp, &ValuePasser::WinNextButtonClicked));
    MakeButton(win, "HomeButton", "Main menu", kCenter, {0, -120}, {300, 70},
               Bind(vp, &ValuePasser::GoToMainMenu));
    win.SetActive(false);

    GameObject& lose = FullPanel(root, "LosePanel", kDim);
    Panel(lose, "Frame", kCenter, {}, {520, 420}, kPanel);
    Label(lose, "Title", "LEVEL FAILED", kCenter, {0, 140}, {480, 60}, 44);
    FailReason& reason = lose.AddComponent<FailReason>();
    // The label starts empty and FailReason keeps its address, so the same panel can state a
    // different reason after each failure.
    reason.label = &Label(lose, "Reason", "", kCenter, {0, 85}, {480, 44}, 30);
    MakeButton(lose, "RestartButton", "Try again", kCenter, {0, 10}, {300, 70},
               Bind(vp, &ValuePasser::RestartButtonClicked));
    MakeButton(lose, "HomeButton", "Main menu", kCenter, {0, -90}, {300, 70},
               Bind(vp, &ValuePasser::GoToMainMenu));
    // Offered when a load came off: the moments before it, in the gameplay scene's own replay.
    GameObject& replay =
        MakeButton(lose, "ReplayButton", "See why", kCenter, {0, -170}, {300, 60}, [] {
            // The replay is looked up at each press, not captured, because it belongs to the
            // gameplay scene while this panel is built with "Splash". If none is found, the press
            // does nothing.
            if (LossReplay* r = Engine::FindFirst<LossReplay>()) r->Replay();
        }).gameObject();
    // Hidden apart from its panel, since not every failure has a lost load to show. FailReason
    // gets the reference so that the button can be switched without touching the rest.
    replay.SetActive(false);
    reason.replayButton = &replay;
    lose.SetActive(false);

    vp.PausePanel = &pause;
    vp.WinPanel = &win;
    vp.LosePanel = &lose;
}

// Messages over every screen but the loading screen, under the top banner and above the end
// panels' frames.
void BuildToasts(Scene& scene) {
    // Canvas number 60 lies between the ValuePasser's 50 and the loading screen's 100, which gives
    // the stacking described above.
    GameObject& root = CanvasRoot(scene, "Toasts", 60);
    Toasts& toasts = root.AddComponent<Toasts>();
    // One line: a newer message takes the place of an older one. A second line would land on
    // the end panels' frames, which sit just below.
    for (int i = 0; i < 1; ++i) {
        // Slot i hangs 120 + 56 * i below the top edge: slot 0 at -120, and a slot 1 would be at
        // -176. With a height of 50 that leaves a gap of 6 between lines.
        GameObject& slot =
            Panel(root, "Toast" + std::to_string(i), kTop,
                  {0, -120.f - 56.f * static_cast<float>(i)}, {820, 50}, {0.f, 0.f, 0.f, 0.8f});
        // The strip is wide and lies over other screens, so its image must not take presses meant
        // for the controls beneath it.
        slot.GetComponent<Image>()->raycastTarget = false;
        // The text sits on the same object as the dark strip, so activating the slot shows both
        // together.
        slot.AddComponent<Text>().fontSize = 26;
        slot.SetActive(false);
        toasts.slots.emplace_back(&slot);
    }
}

// Canvas number 100 is the highest in this scene, and the screen's background is opaque, so
// nothing below shows through during a load.
void BuildLoadingManager(Scene& scene) {
    GameObject& root = CanvasRoot(scene, "LoadingManager", 100);
    LoadingManager& lm = root.AddComponent<LoadingManager>();
    GameObject& screen = FullPanel(root, "LoadingScreen", {0.08f, 0.1f, 0.14f, 1.f});
    Label(screen, "Title", "HAUL", kCenter, {0, 140}, {800, 120}, 96);
    Label(screen, "Hint", "Loading...", kCenter, {0, 30}, {800, 50}, 30);
    // The bar stays clear of the medium rectangle banner that covers the bottom-right corner
    // while the screen shows.
    Panel(screen, "BarBack", kCenter, {0, -30}, {900, 36}, {0.2f, 0.22f, 0.26f, 1.f});
    // Same place and size as "BarBack" and created after it, so the part not yet filled shows the
    // darker strip behind.
    GameObject& bar = Panel(screen, "Bar", kCenter, {0, -30}, {900, 36}, kButton);
    Image& img = *bar.GetComponent<Image>();
    // A filled image is drawn only up to its fillAmount, from 0 for empty to 1 for full. Starting
    // at 0 keeps a full bar from flashing up when the screen first shows.
    img.filled = true;
    img.fillAmount = 0.f;
    screen.SetActive(false);
    lm.loadingScreen = &screen;
    lm.progressBar = bar.GetComponent<RectTransform>();
}

// The two music clips are kept on the controller itself and share one looping source, so only one
// of them can play at a time. The click and the two mission sounds have a source each and can
// sound over the music.
void BuildMusic(Scene& scene) {
    GameObject& root = scene.CreateObject("SoundAndMusicController");
    auto& smc = root.AddComponent<SoundAndMusicController>();
    smc.mainMenuMusic = MakeClip("MainMenuMusic", 96.f, true);
    smc.gameplayMusic = MakeClip("GameplayMusic", 120.f, true);
    // Makes a child object with one audio source and returns the component's address. The
    // component belongs to the child, not to this lambda, so the pointer outlives the call.
    auto source = [&root](const char* name, ClipRef clip, bool loop) {
        GameObject& o = root.AddChild(name);
        AudioSource& s = o.AddComponent<AudioSource>();
        s.clip = std::move(clip);
        s.loop = loop;
        return &s;
    };
    // No clip yet: the source stays silent until one of the two music clips is put on it.
    smc.Music = source("Music", nullptr, true);
    smc.buttonClick = source("ButtonClick", MakeClip("Click", 0.08f), false);
    smc.missionFailed = source("MissionFailed", MakeClip("MissionFailed", 2.5f), false);
    smc.missionCompleted = source("MissionCompleted", MakeClip("MissionCompleted", 2.5f), false);
}

// Canvas number 0 puts the title picture beneath the other canvases of this scene, although it is
// built last.
void BuildSplash(Scene& scene) {
    GameObject& root = CanvasRoot(scene, "Splash", 0);
    root.AddComponent<SplashController>();
    FullPanel(root, "Background", {0.95f, 0.62f, 0.12f, 1.f});
    Label(root, "Title", "HAUL", kCenter, {0, 40}, {900, 160}, 120).color = {0.1f, 0.08f, 0.05f,
                                                                             1.f};
    Label(root, "Subtitle", "load it, drive it, deliver it", kCenter, {0, -80}, {900, 50}, 34)
        .color = {0.1f, 0.08f, 0.05f, 1.f};
}

std::string Num(float v) {
    return FormatNumber(static_cast<double>(v));
}

// Ties the names scripts use to member functions. The strings are what scripts depend on, so a
// method can be renamed freely as long as its string stays. No scene object is touched here; the
// dumps find theirs when they run.
void RegisterOnce() {
    auto& ops = OpRegistry::Get();
    ops.Type<ValuePasser>("ValuePasser")
        .Op("QuitGame", &ValuePasser::QuitGame)
        .Op("ButtonPressed", &ValuePasser::ButtonPressed)
        .Op("ModeSelected", &ValuePasser::ModeSelected)
        .Op("LevelSelected", &ValuePasser::LevelSelected)
        .Op("ChangeBannerViewPosition", &ValuePasser::ChangeBannerViewPosition)
        .Op("GoToLevel", &ValuePasser::GoToLevel)
        .Op("ResumeButtonClicked", &ValuePasser::ResumeButtonClicked)
        .Op("GoToMainMenu", &ValuePasser::GoToMainMenu)
        .Op("WinNextButtonClicked", &ValuePasser::WinNextButtonClicked)
        .Op("RestartButtonClicked", &ValuePasser::RestartButtonClicked);
    ops.Type<LoadingManager>("LoadingManager")
        .Op("LoadScene", &LoadingManager::LoadScene)
        .Op("HideLoading", &LoadingManager::HideLoading);
    ops.Type<SplashController>("SplashController")
        .Op("LoadMainMenu", &SplashController::LoadMainMenu);
    ops.Type<SoundAndMusicController>("SoundAndMusicController")
        .Op("SetMainMenuMusic", &SoundAndMusicController::SetMainMenuMusic)
        .Op("SetGameplayMusic", &SoundAndMusicController::SetGameplayMusic)
        .Op("PlayMusic", &SoundAndMusicController::PlayMusic)
        .Op("MuteMusic", &SoundAndMusicController::MuteMusic)
        .Op("PlayButtonPressedSound", &SoundAndMusicController::PlayButtonPressedSound)
        .Op("PlayMissionFailSound", &SoundAndMusicController::PlayMissionFailSound)
        .Op("PlayMissionCompleteSound", &SoundAndMusicController::PlayMissionCompleteSound);

    // Writes one line such as "selection mode 0 level 3 vehicle 1", or "selection none" while no
    // ValuePasser exists, so a script gets an answer in either case.
    ScriptCommands::AddDump("selection", [](ScriptContext& ctx) {
        ValuePasser* vp = ValuePasser::instance.get();
        if (!vp) {
            ctx.emit("dump", "selection none");
            return;
        }
        ctx.emit("dump", "selection mode " + std::to_string(vp->selectedMode) + " level " +
                             std::to_string(vp->selectedLevel) + " vehicle " +
                             std::to_string(vp->selectedVehicle));
    });
    ScriptCommands::AddDump("audio", [](ScriptContext& ctx) {
        SoundAndMusicController* s = SoundAndMusicController::Instance.get();
        if (!s) {
            ctx.emit("dump", "audio none");
            return;
        }
        // A missing source prints "-", which keeps it apart from a source that exists with its
        // volume at 0.
        auto vol = [](const Ref<AudioSource>& a) { return a ? Num(a->volume) : std::string("-"); };
        // "none" covers both a missing music source and a source without a clip.
        std::string clip = s->Music && s->Music->clip ? s->Music->clip->name : "none";
        bool playing = s->Music && s->Music->isPlaying();
        ctx.emit("dump", "audio clip " + clip + " playing " + (playing ? "true" : "false") +
                             " music " + vol(s->Music) + " click " + vol(s->buttonClick) +
                             " failed " + vol(s->missionFailed) + " complete " +
                             vol(s->missionCompleted) + " listener " +
                             Num(AudioListener::volume()));
    });
}

// Only registers the builder; the objects come into being when the scene manager calls it with a
// scene. The five parts hold no references to one another, and their stacking follows the canvas
// numbers, not this order.
void InstallScenes() {
    SceneManager::AddBuilder(GameConstants::Splash, [](Scene& scene) {
        BuildValuePasser(scene);
        BuildToasts(scene);
        BuildLoadingManager(scene);
        BuildMusic(scene);
        BuildSplash(scene);
    });
}

}  // namespace

// The slots are filled by position. The last two, where the gameplay module resets its input and
// physics, stay empty here.
GameModule FrameModule() {
    return GameModule{"frame", RegisterOnce, InstallScenes, {}, {}};
}

}  // namespace haul

// The menus subsystem as the hosting program sees it: the operations scripted runs can call,
// the `menus` command and dump, and the content of "MainMenu" and "LevelSelection".
#include <string>
#include <vector>

#include "engine/graphics.h"
#include "menus/daily_rewards.h"
#include "menus/level_selection.h"
#include "menus/main_menu.h"
#include "menus/panels.h"
#include "menus/settings.h"
#include "menus/seven_day_rewards.h"
#include "menus/vehicle_selection.h"
#include "runlong/game_constants.h"
#include "scenes/menus_scenes.h"
#include "scenes/modules.h"
#include "ui/ui_effects.h"

namespace haul {
namespace {

// Connects the menus to the scripting and scene systems. RegisterOnce publishes component methods
// under text names and adds a command that works the interface by object path and a dump that
// prints its state. The dump functions keep nothing between calls: each looks up the live
// component it reports on and prints nothing for it when there is none, so one dump serves both
// scenes. InstallScenes ties the scene names to their builders, and MenusModule hands both
// functions to the host.
const char* OnOff(bool on) {
    return on ? "on" : "off";
}
// An empty reference counts as hidden. The test covers the parents too, so an object that is
// switched on inside a closed screen is reported as not shown.
bool Shown(const Ref<GameObject>& o) {
    return o && o->activeInHierarchy();
}
bool Shown(const Ref<Button>& b) {
    return b && b->gameObject().activeInHierarchy();
}

// The strings are what scripts write, separate from the C++ names: renaming a method needs just
// the pointer changed, while changing a string breaks the scripts that use it.
void RegisterOps() {
    auto& ops = OpRegistry::Get();
    ops.Type<MainMenuButtonsHandler>("MainMenuButtonsHandler")
        .Op("PlayButtonPressed", &MainMenuButtonsHandler::PlayButtonPressed)
        .Op("ModeSelected", &MainMenuButtonsHandler::ModeSelected)
        .Op("GoToVehicleSelection", &MainMenuButtonsHandler::GoToVehicleSelection)
        .Op("BackToMainMenu", &MainMenuButtonsHandler::BackToMainMenu)
        .Op("BackButtonPressed", &MainMenuButtonsHandler::BackButtonPressed)
        .Op("SettingsButtonPressed", &MainMenuButtonsHandler::SettingsButtonPressed)
        .Op("CloseSettingsButtonPressed", &MainMenuButtonsHandler::CloseSettingsButtonPressed)
        .Op("RateUsButtonPressed", &MainMenuButtonsHandler::RateUsButtonPressed)
        .Op("MoreAppsButtonPressed", &MainMenuButtonsHandler::MoreAppsButtonPressed)
        .Op("PrivacyPolicyButtonPressed", &MainMenuButtonsHandler::PrivacyPolicyButtonPressed)
        .Op("ButtonPressed", &MainMenuButtonsHandler::ButtonPressed)
        .Op("GiveRewardedCoins", &MainMenuButtonsHandler::GiveRewardedCoins);
    ops.Type<MainMenuBackHandler>("MainMenuBackHandler")
        .Op("GameExitButtonPressed", &MainMenuBackHandler::GameExitButtonPressed);
    ops.Type<ExitButtonMainMenuHandler>("ExitButtonMainMenuHandler")
        .Op("ExitGameplayNoPressed", &ExitButtonMainMenuHandler::ExitGameplayNoPressed)
        .Op("ExitGameplayYesPressed", &ExitButtonMainMenuHandler::ExitGameplayYesPressed);
    ops.Type<RateUsController>("RateUsController")
        .Op("YesButtonPressed", &RateUsController::YesButtonPressed)
        .Op("NotNow", &RateUsController::NotNow);
    // The casts on InitializeDate and RefreshTime choose the forms without arguments; the bare
    // address of an overloaded method would not tell the compiler which one is meant.
    ops.Type<DailyRewards>("DailyRewards")
        .Op("CheckRewards", &DailyRewards::CheckRewards)
        .Op("ClaimPrize", &DailyRewards::ClaimPrize)
        .Op("Reset", &DailyRewards::Reset)
        .Op("InitializeTimer", &DailyRewards::InitializeTimer)
        .Op("LoadDebugTime", &DailyRewards::LoadDebugTime)
        .Op("InitializeDate", static_cast<void (DailyRewards::*)()>(&DailyRewards::InitializeDate))
        .Op("RefreshTime", static_cast<void (DailyRewards::*)()>(&DailyRewards::RefreshTime));
    ops.Type<DailyRewardsInterface>("DailyRewardsInterface")
        .Op("UpdateUI", &DailyRewardsInterface::UpdateUI)
        .Op("SnapToReward", &DailyRewardsInterface::SnapToReward)
        .Op("CheckTimeDifference", &DailyRewardsInterface::CheckTimeDifference)
        .Op("ClaimButtonPressed", &DailyRewardsInterface::ClaimButtonPressed)
        .Op("CloseRewardButtonPressed", &DailyRewardsInterface::CloseRewardButtonPressed)
        .Op("CloseButtonPressed", &DailyRewardsInterface::CloseButtonPressed)
        .Op("AdvanceDayButtonPressed", &DailyRewardsInterface::AdvanceDayButtonPressed)
        .Op("AdvanceHourButtonPressed", &DailyRewardsInterface::AdvanceHourButtonPressed)
        .Op("ResetButtonPressed", &DailyRewardsInterface::ResetButtonPressed)
        .Op("ReloadSceneButtonPressed", &DailyRewardsInterface::ReloadSceneButtonPressed);
    ops.Type<IntegrationDailyRewards>("IntegrationDailyRewards")
        .Op("OnClaimPrizeDailyRewards", &IntegrationDailyRewards::OnClaimPrizeDailyRewards);
    ops.Type<DailyRewardsScript>("DailyRewardsScript")
        .Op("RewardbuttonPressed", &DailyRewardsScript::RewardbuttonPressed);
    ops.Type<VehicleSelection>("VehicleSelection")
        .Op("NextVehicle", &VehicleSelection::NextVehicle)
        .Op("PrevVehicle", &VehicleSelection::PrevVehicle)
        .Op("VehiclesDisplay", &VehicleSelection::VehiclesDisplay)
        .Op("PurchaseButtonPressed", &VehicleSelection::PurchaseButtonPressed)
        .Op("Ok_ButtonPressed", &VehicleSelection::Ok_ButtonPressed)
        .Op("Purchased_Yes", &VehicleSelection::Purchased_Yes)
        .Op("NextButtonPressed", &VehicleSelection::NextButtonPressed)
        .Op("BackButtonPressed", &VehicleSelection::BackButtonPressed)
        .Op("WatchVideoAd", &VehicleSelection::WatchVideoAd);
    ops.Type<ItemLockController>("ItemLockController")
        .Op("Purchase", &ItemLockController::Purchase)
        .Op("Unlock", &ItemLockController::Unlock);
    ops.Type<SelectionSceneButtons>("SelectionSceneButtons")
        .Op("LevelDidSelected", &SelectionSceneButtons::LevelDidSelected)
        .Op("NextButtonPressed", &SelectionSceneButtons::NextButtonPressed)
        .Op("BackButtonPress", &SelectionSceneButtons::BackButtonPress);
    ops.Type<LevelSelectionButton>("LevelSelectionButton")
        .Op("LockButton", &LevelSelectionButton::LockButton)
        .Op("UnlockButton", &LevelSelectionButton::UnlockButton);
    // Some of these need an argument from the script: _QualitySettings takes a level, and the
    // music and sound operations take the state to switch to.
    ops.Type<SettingsController>("SettingsController")
        .Op("ArrowController", &SettingsController::ArrowController)
        .Op("SteeringWheel", &SettingsController::SteeringWheel)
        .Op("Tilt", &SettingsController::Tilt)
        .Op("_QualitySettings", &SettingsController::_QualitySettings)
        .Op("MusicButtonPressed", &SettingsController::MusicButtonPressed)
        .Op("SoundButtonPressed", &SettingsController::SoundButtonPressed)
        .Op("VolumeSettings", &SettingsController::VolumeSettings)
        .Op("CloseSettings", &SettingsController::CloseSettings);
    ops.Type<SoundHandler>("SoundHandler")
        .Op("IncreaseMusicVolume", &SoundHandler::IncreaseMusicVolume)
        .Op("DecreaseMusicVolume", &SoundHandler::DecreaseMusicVolume)
        .Op("IncreaseSoundVolume", &SoundHandler::IncreaseSoundVolume)
        .Op("DecreaseSoundVolume", &SoundHandler::DecreaseSoundVolume);
    ops.Type<UISliding>("UISliding")
        .Op("OpenWindow", &UISliding::OpenWindow)
        .Op("closeWindow", &UISliding::closeWindow);
    ops.Type<Deactivate>("Deactivate").Op("Hide", &Deactivate::Hide);
}

// ---------------------------------------------------------------- `menus` command

GameObject* FindActiveByPath(const std::string& path) {
    // The walk cannot stop early, so the check on found keeps the first match when several active
    // objects share a path. Null means that nothing active has that path.
    GameObject* found = nullptr;
    Engine::ForEachObject([&](GameObject& o) {
        if (!found && o.activeInHierarchy() && o.Path() == path) found = &o;
    });
    return found;
}

// `menus click PATH`: the player clicks the button at that object path, with everything its
// click list does; `menus slider PATH VALUE` moves a slider.
std::string MenusCommand(const std::vector<ScriptWord>& w, ScriptContext&) {
    // The words exclude the command's own name: "menus click A/B" arrives as "click" and "A/B". An
    // empty result means success, and other text is the message for the script.
    if (w.size() == 2 && w[0].text == "click") {
        GameObject* o = FindActiveByPath(w[1].text);
        // Objects on a closed screen end up here too, because the lookup skips inactive ones. A
        // script has to open a screen before clicking on it.
        if (!o) return "no active object " + w[1].text;
        auto* button = o->GetComponent<Button>();
        if (!button) return w[1].text + " is not a button";
        // Goes through the button's own Click, which can refuse, so a script cannot press what the
        // player could not press at that moment.
        if (!button->Click()) return w[1].text + " cannot be clicked now";
        return "";
    }
    if (w.size() == 3 && w[0].text == "slider") {
        GameObject* o = FindActiveByPath(w[1].text);
        // A missing object and an object without a slider both become null here and share one
        // message.
        auto* slider = o ? o->GetComponent<Slider>() : nullptr;
        if (!slider) return "no active slider " + w[1].text;
        float v = 0.f;
        // The number is parsed before the slider is touched, so a bad value leaves it where it
        // was.
        if (!ParseScriptFloat(w[2].text, v)) return "slider needs a value";
        // This is the notifying setter, so the slider's listeners run as they do for the player;
        // SetValueWithoutNotify would skip them.
        slider->SetValue(v);
        return "";
    }
    // Reached by an unknown word as well as by a wrong number of words, for example "menus click"
    // without a path.
    return "menus click PATH | menus slider PATH VALUE";
}

// ---------------------------------------------------------------- `dump menus`

void DumpScreens(ScriptContext& ctx) {
    auto* menu = Engine::FindFirst<MainMenuButtonsHandler>();
    if (!menu) return;
    std::string line = "menus screens";
    GameObject& root = menu->gameObject();
    // Relies on the screens being direct children of the handler's object. Of those that
    // BuildMainMenu makes, MainMenu alone starts active besides the background, which is left out
    // because it would appear in each dump.
    for (std::size_t i = 0; i < root.childCount(); ++i) {
        GameObject* child = root.GetChild(i);
        if (child->activeSelf() && child->name() != "Background") {
            line += ' ';
            line += child->name();
        }
    }
    line += " coins";
    // A missing label prints "-" and keeps its place, so the first amount stays that of the menu
    // screen and the second that of mode selection.
    for (auto& label : menu->coinsTexts) {
        line += ' ';
        line += label ? label->text : std::string("-");
    }
    ctx.emit("dump", line);
}

void DumpShowroom(ScriptContext& ctx) {
    auto* s = Engine::FindFirst<VehicleSelection>();
    if (!s) return;
    // This is the showroom's own Shown, which gives the truck on display, not the visibility
    // helper above. With no truck the line reads locked false and price 0.
    ItemLockController* item = s->Shown();
    // "continue" reports NextButton, while "prev" and "next" report the browsing arrows.
    // SelectedIndex is printed as it is, so the first truck is 0.
    ctx.emit("dump", "menus showroom coins " +
                         (s->TotalCoinsText ? s->TotalCoinsText->text : std::string("-")) +
                         " truck " + std::to_string(s->SelectedIndex) + " locked " +
                         (item && item->islocked ? "true" : "false") + " price " +
                         std::to_string(item ? item->price : 0) + " buy " +
                         OnOff(Shown(s->BuyButton)) + " continue " + OnOff(Shown(s->NextButton)) +
                         " prev " + OnOff(Shown(s->PrevVehicle_Btn)) + " next " +
                         OnOff(Shown(s->NextVehicle_Btn)) + " confirm " +
                         OnOff(Shown(s->PurchasedObj)) + " nocoins " +
                         OnOff(Shown(s->noCoinsDialog)));
}

void DumpDaily(ScriptContext& ctx) {
    auto* ui = Engine::FindFirst<DailyRewardsInterface>();
    // The interface alone is not enough: the streak numbers come from the DailyRewards it refers
    // to, so without that link both lines are left out.
    if (!ui || !ui->dailyRewards) return;
    DailyRewards& d = *ui->dailyRewards;
    std::string cells;
    for (auto& c : ui->dailyRewardsUI) {
        if (!c) continue;
        // States other than claimed and available share the dash. With day 1 claimed and day 2
        // ready, the seven cells read "claimed available - - - - -".
        cells += c->state == DailyRewardState::CLAIMED               ? " claimed"
                 : c->state == DailyRewardState::UNCLAIMED_AVAILABLE ? " available"
                                                                     : " -";
    }
    // The due text is quoted because it may be empty or contain spaces, which would blur where the
    // field ends.
    ctx.emit("dump", "menus daily available " + std::to_string(d.availableReward) + " last " +
                         std::to_string(d.lastReward) + " ready " +
                         (ui->readyToClaim ? "true" : "false") + " claim " +
                         OnOff(Shown(ui->buttonClaim)) + " close " + OnOff(Shown(ui->buttonClose)) +
                         " popup " + OnOff(Shown(ui->panelReward)) + " due \"" +
                         (ui->textTimeDue ? ui->textTimeDue->text : std::string()) + "\"");
    ctx.emit("dump", "menus daily cells" + cells);
}

void DumpSevenDay(ScriptContext& ctx) {
    auto* s = Engine::FindFirst<DailyRewardsScript>();
    if (!s) return;
    std::string shining = "none";
    // Child position plus one is the day, which holds because Days contains nothing but the day
    // buttons: a shine on child 2 prints 3. If several were enabled, the last would be printed.
    for (std::size_t i = 0; i < s->gameObject().childCount(); ++i) {
        auto* shine = s->gameObject().GetChild(i)->GetComponent<ShineEffect>();
        if (shine && shine->enabled()) shining = std::to_string(i + 1);
    }
    ctx.emit("dump", "menus sevenday shine " + shining);
}

void DumpSettings(ScriptContext& ctx) {
    if (auto* s = Engine::FindFirst<SettingsController>()) {
        // The flags are tested in this order, so if more than one were set, arrows would win over
        // wheel and wheel over tilt.
        const char* scheme = s->isArrow      ? "arrows"
                             : s->isSteering ? "wheel"
                             : s->isTilt     ? "tilt"
                                             : "none";
        // Gives one digit per preset, printed in the order Low, Medium, High: "101" means that
        // Medium cannot be pressed. A missing button also counts as 0.
        auto pressable = [](const Ref<Button>& b) { return b && b->interactable ? "1" : "0"; };
        // Which of each pair of on/off buttons is up.
        auto pair = [](const Ref<GameObject>& on, const Ref<GameObject>& off) {
            bool a = Shown(on), b = Shown(off);
            // "both" and "neither" reveal a pair that is out of step. "neither" is also the result
            // while the settings screen is closed, because Shown looks at the parents as well.
            return a && !b ? "on" : b && !a ? "off" : a ? "both" : "neither";
        };
        // The quality number is read from QualitySettings and not from the buttons, so the line
        // shows whether the two agree.
        ctx.emit("dump",
                 std::string("menus settings music ") + pair(s->musicOnBtn, s->musicOffBtn) +
                     " sound " + pair(s->soundOnBtn, s->soundOffBtn) + " scheme " + scheme +
                     " quality " + std::to_string(QualitySettings::GetQualityLevel()) +
                     " buttons " + pressable(s->Low) + pressable(s->Medium) + pressable(s->High));
    }
    // Looked up on its own, so the bars are reported even without a SettingsController. The
    // numbers are the lengths of the fill lists; whether a fill is visible is not checked.
    if (auto* b = Engine::FindFirst<SoundHandler>()) {
        ctx.emit("dump", "menus bars music " + std::to_string(b->musicVolumeFills.size()) +
                             " sound " + std::to_string(b->soundVolumeFills.size()));
    }
}

void DumpLevels(ScriptContext& ctx) {
    auto* s = Engine::FindFirst<SelectionSceneButtons>();
    if (!s) return;
    std::string open;
    int count = 0;
    for (auto& b : s->LevelButtons) {
        // Counted before the null check, so an empty slot uses up its number and the later levels
        // keep theirs. Levels count from 1.
        ++count;
        auto* button = b ? b->GetComponent<Button>() : nullptr;
        if (button && button->interactable) {
            open += ' ';
            open += std::to_string(count);
        }
    }
    // The printed count is the component's UnlockedLevelsCount, not the local counter. The open
    // list comes from the buttons themselves, so the two can be compared. When no button can be
    // pressed it reads "none".
    ctx.emit("dump",
             "menus levels coins " + (s->CoinsText ? s->CoinsText->text : std::string("-")) +
                 " count " + std::to_string(s->UnlockedLevelsCount) + " open" +
                 (open.empty() ? " none" : open) + " picked " + std::to_string(s->sLevelNo));
}

// Touches no scene objects, so it can run before a scene is loaded; the dump functions look up
// their components when they are called.
void RegisterOnce() {
    RegisterOps();
    ScriptCommands::Add("menus", MenusCommand);
    // The order of the calls is the order of the lines in the dump. Anything that compares dumps
    // as text depends on it.
    ScriptCommands::AddDump("menus", [](ScriptContext& ctx) {
        DumpScreens(ctx);
        DumpShowroom(ctx);
        DumpDaily(ctx);
        DumpSevenDay(ctx);
        DumpSettings(ctx);
        DumpLevels(ctx);
    });
}

// Passes the builders as functions without running them. The names come from GameConstants, so a
// scene is found under the same name by which it is requested.
void InstallScenes() {
    SceneManager::AddBuilder(GameConstants::MainMenu, BuildMainMenu);
    SceneManager::AddBuilder(GameConstants::LevelSelection, BuildLevelSelection);
}

}  // namespace

// The fields are filled by position, so the order of the two functions matters. They are handed
// over here, not called, and the last two fields stay empty.
GameModule MenusModule() {
    return GameModule{"menus", RegisterOnce, InstallScenes, {}, {}};
}

}  // namespace haul

// The content of "MainMenu": the menu screen, mode selection, the truck showroom, settings,
// the daily reward panel, the seven-day screen, the black-out, the no-ad notice and the exit
// dialogue.
#include <array>
#include <string>

#include "menus/control_choice.h"
#include "menus/daily_rewards.h"
#include "menus/main_menu.h"
#include "menus/owned_badge.h"
#include "menus/panels.h"
#include "menus/settings.h"
#include "menus/seven_day_rewards.h"
#include "menus/vehicle_selection.h"
#include "runlong/value_passer.h"
#include "scenes/menus_scenes.h"
#include "scenes/scene_kit.h"
#include "ui/ui_effects.h"

namespace haul {
namespace {

using namespace kit;

// Builds the whole menu as one canvas tree in code. BuildMainMenu puts two handler components on
// the root, and the builders then add their screens as children, bind button clicks to the
// handlers or to components on the screens, and store pointers to the finished parts in those
// objects' fields. The menu screen is left active and the other screens and dialogues are switched
// off, waiting to be shown through the stored pointers. Build order matters twice: later siblings
// draw over earlier ones, and a click may only happen once the fields its handler uses are filled.
constexpr Color kBackground{0.09f, 0.12f, 0.17f, 1.f};
constexpr Color kCoin{1.f, 0.84f, 0.2f, 1.f};
constexpr Color kLockColor{0.75f, 0.2f, 0.2f, 1.f};
constexpr Vec2 kWide{320, 70};
constexpr Vec2 kSmall{200, 64};

// A truck's position in kTrucks is its identity: it becomes the item id and the number in the
// object and sprite names. Titan at index 2 gives "Truck2", "truck_2" and id 2 with price 300.
// Inserting an entry in the middle therefore renumbers the trucks after it.
struct TruckOffer {
    const char* name;
    int price;
    Color paint;
};
// In the order of the level's truck list, with the same names and paint.
constexpr std::array<TruckOffer, 5> kTrucks{{
    {"Hauler", 0, {0.85f, 0.2f, 0.15f, 1.f}},
    {"Ranger", 100, {0.15f, 0.45f, 0.85f, 1.f}},
    {"Titan", 300, {0.95f, 0.75f, 0.1f, 1.f}},
    {"Bison", 600, {0.2f, 0.7f, 0.3f, 1.f}},
    {"Mammoth", 1000, {0.55f, 0.25f, 0.7f, 1.f}},
}};

// The streak row of the reward panel and the seven-day screen's amounts.
constexpr std::array<int, 7> kStreakCoins{100, 150, 200, 250, 300, 400, 500};
// These amounts reach the seven-day buttons as caption text; the click itself passes just the day
// number, not the coins.
constexpr std::array<int, 7> kSevenDayCoins{50, 100, 150, 200, 250, 300, 500};

// Returns the dimming panel, not the frame, so switching the result on or off covers both. Callers
// fetch the frame with Find("Frame") and dereference it at once, so the child's name has to stay
// as it is. The dialogue is already inactive when they fill it.
GameObject& Dialogue(GameObject& parent, std::string name, Vec2 size) {
    GameObject& dim = FullPanel(parent, std::move(name), kDim);
    Panel(dim, "Frame", kCenter, {}, size, kPanel);
    dim.SetActive(false);
    return dim;
}

// Returns the inner text rather than the box, because the caller hands it to the component that
// keeps the amount current. Left alignment holds the first digit in place beside the coin as the
// number gets longer.
Text& CoinLabel(GameObject& parent, Vec2 anchor, Vec2 position) {
    GameObject& box = Panel(parent, "Coins", anchor, position, {220, 56}, {0.f, 0.f, 0.f, 0.4f});
    Panel(box, "CoinIcon", {0.f, 0.5f}, {30, 0}, {36, 36}, kCoin).GetComponent<Image>()->sprite =
        "coin";
    Text& t = Label(box, "Amount", "0", kCenter, {20, 0}, {150, 50}, 30);
    t.alignment = TextAlign::Left;
    return t;
}

// Returns the button that opens the seven-day screen, which is built later so it draws on top.
Button& BuildMenuScreen(GameObject& root, MainMenuButtonsHandler& menu, MainMenuBackHandler& back) {
    GameObject& screen = FullPanel(root, "MainMenu", {0.f, 0.f, 0.f, 0.f});
    // The panel covers the whole canvas but is fully transparent, so its image is taken out of
    // pointer hits; the buttons on it have images of their own and still receive clicks.
    screen.GetComponent<Image>()->raycastTarget = false;
    Label(screen, "Title", "HAUL", kTop, {0, -130}, {900, 140}, 110).color = kButton;
    Label(screen, "Tagline", "load it, drive it, deliver it", kTop, {0, -215}, {900, 40}, 28);
    // The handler keeps a list because two screens show the balance through it: this label goes in
    // first and the one on the mode screen second. DumpScreens prints them in that order.
    menu.coinsTexts.push_back(&CoinLabel(screen, kTopRight, {-140, -50}));

    MakeButton(screen, "PlayButton", "PLAY", kCenter, {0, -20}, {360, 96},
               Bind(menu, &MainMenuButtonsHandler::PlayButtonPressed));
    MakeButton(screen, "SettingsButton", "Settings", kCenter, {0, -130}, kWide,
               Bind(menu, &MainMenuButtonsHandler::SettingsButtonPressed));
    MakeButton(screen, "FreeCoinsButton", "Free coins", kBottomLeft, {140, 60}, {220, 70},
               Bind(menu, &MainMenuButtonsHandler::GiveRewardedCoins));
    // Made without a listener, since the screen it opens does not exist yet. BuildMainMenu
    // attaches the click after BuildSevenDayScreen has run.
    Button& seven_day =
        MakeButton(screen, "DailyBonusButton", "7-day bonus", kBottomLeft, {370, 60}, {220, 70});
    MakeButton(screen, "RateUsButton", "Rate us", kBottomRight, {-560, 60}, kSmall,
               Bind(menu, &MainMenuButtonsHandler::RateUsButtonPressed));
    MakeButton(screen, "MoreAppsButton", "More apps", kBottomRight, {-340, 60}, kSmall,
               Bind(menu, &MainMenuButtonsHandler::MoreAppsButtonPressed));
    MakeButton(screen, "PrivacyButton", "Privacy", kBottomRight, {-120, 60}, kSmall,
               Bind(menu, &MainMenuButtonsHandler::PrivacyPolicyButtonPressed));
    // Quit belongs to the back handler, not the menu handler. That handler's ExitDialogue field is
    // filled later, in BuildOverlays.
    MakeButton(screen, "ExitButton", "Quit", kTopLeft, {90, -50}, {140, 56},
               Bind(back, &MainMenuBackHandler::GameExitButtonPressed));
    // The one screen that is stored without being switched off first, so it is what the player
    // sees when the scene opens.
    menu.MainMenu = &screen;
    return seven_day;
}

// Lays out the three modes from a local table and gives each button a listener that records the
// mode and then moves on to the showroom.
void BuildModeSelection(GameObject& root, MainMenuButtonsHandler& menu) {
    GameObject& screen = FullPanel(root, "ModeSelection", kBackground);
    Deactivate& hide = screen.AddComponent<Deactivate>();
    Label(screen, "Title", "Choose a mode", kTop, {0, -110}, {900, 80}, 56);
    menu.coinsTexts.push_back(&CoinLabel(screen, kTopRight, {-140, -50}));
    struct Mode {
        const char* name;
        const char* caption;
        const char* hint;
        // Goes unchanged to ModeSelected: 0 for career, 1 for free drive, 2 for the countdown. The
        // order of the table sets just the place on screen, so rows can be moved as long as each
        // keeps its number.
        int mode;
    };
    const Mode modes[] = {
        {"CareerButton", "Career", "18 deliveries, one after another", 0},
        {"FreeDriveButton", "Free drive", "no levels, just drive", 1},
        {"TimedButton", "Against the clock", "18 deliveries with a countdown", 2}};
    // Steps by 400, giving centres at -400, 0 and 400; with buttons 340 wide that leaves gaps of
    // 60.
    float x = -400;
    // The listeners hold a checked reference instead of a plain one, so a click that arrives after
    // the handler is gone does nothing.
    Ref<MainMenuButtonsHandler> ref(&menu);
    for (const Mode& m : modes) {
        Button& b = MakeButton(screen, m.name, m.caption, kCenter, {x, 20}, {340, 200});
        // Copied out of the table because the table is local to this function, while the listener
        // runs long after it has returned.
        int mode = m.mode;
        b.AddListener([ref, mode] {
            if (!ref) return;
            // The mode is recorded before the move to the showroom, so whatever that step sets up
            // can already rely on the choice.
            ref->ModeSelected(mode);
            ref->GoToVehicleSelection();
        });
        // Room for two lines: the longer hints wrap.
        Label(b.gameObject(), "Hint", m.hint, kBottom, {0, 40}, {320, 56}, 20).color = {0.1f, 0.08f,
                                                                                        0.05f, 1.f};
        x += 400;
    }
    Button& back_button = MakeButton(screen, "BackButton", "Back", kBottomLeft, {110, 60}, kSmall,
                                     Bind(hide, &Deactivate::Hide));
    // Back carries two listeners: the Deactivate of this screen, bound when the button was made,
    // and the handler's return to the main menu.
    back_button.AddListener(Bind(menu, &MainMenuButtonsHandler::BackToMainMenu));
    screen.SetActive(false);
    menu.ModeSelection = &screen;
}

// Builds one card with its lock icon, price and owned label, and ties them to an
// ItemLockController and an OwnedBadge on the card. The index is not checked and has to lie
// between 0 and 4. The card is returned active, at the same spot as the other trucks, so showing
// one at a time is left to the showroom.
GameObject& BuildTruck(GameObject& parent, int index) {
    const TruckOffer& offer = kTrucks[static_cast<std::size_t>(index)];
    GameObject& truck =
        Panel(parent, "Truck" + std::to_string(index), kCenter, {0, 30}, {520, 240}, offer.paint);
    truck.GetComponent<Image>()->sprite = "truck_" + std::to_string(index);
    Label(truck, "Name", offer.name, kTop, {0, 30}, {520, 50}, 36);
    // In the card's corner, clear of the turning truck it marks as locked.
    GameObject& icon = Panel(truck, "LockIcon", kTopLeft, {50, -50}, {56, 56}, kLockColor);
    icon.GetComponent<Image>()->sprite = "padlock";
    // Left empty here and handed to the item controller as its PriceText below; the number itself
    // goes in through item.price.
    Text& price = Label(truck, "Price", "", kBottomRight, {-60, 24}, {110, 36}, 24);
    Text& owned = Label(truck, "Owned", "Owned", kBottomRight, {-70, 24}, {130, 36}, 24);
    // The price and the owned label share the card's bottom right corner, so they must not be
    // visible together. The card starts with the price side showing.
    owned.gameObject().SetActive(false);
    ItemLockController& item = truck.AddComponent<ItemLockController>();
    OwnedBadge& badge = truck.AddComponent<OwnedBadge>();
    // The badge receives the item it reflects and the two label objects, not their text
    // components, since it is whole objects that get shown or hidden.
    badge.item = &item;
    badge.price = &price.gameObject();
    badge.owned = &owned.gameObject();
    item.price = offer.price;
    // The prefix is the same for all trucks, so the id is the part that tells them apart and must
    // be unique.
    item.prefix = "Truck";
    item.id = index;
    // This is the padlock on the card itself. The showroom has a second one, stored in
    // VehicleSelection::Lock, beside the price.
    item.LockIcon = &icon;
    item.PriceText = &price;
    return truck;
}

// Puts a VehicleSelection on the screen and builds its parts around it. Browsing and buying are
// bound to that component, while Back and Home go to the menu handler because they leave the
// screen. The fields are handed over at the end, before the screen can be shown.
void BuildShowroom(GameObject& root, MainMenuButtonsHandler& menu) {
    GameObject& screen = FullPanel(root, "SelectionScreen", kBackground);
    VehicleSelection& showroom = screen.AddComponent<VehicleSelection>();
    Label(screen, "Title", "Showroom", kTop, {0, -105}, {900, 70}, 52);
    // This balance label belongs to the showroom component and is not in the menu handler's
    // coinsTexts, so updating that list does not reach it.
    showroom.TotalCoinsText = &CoinLabel(screen, kTopRight, {-140, -50});

    // A plain container stretched over the screen. It is added before the arrows, the buy row and
    // the dialogues, so those draw over the truck cards.
    GameObject& trucks = screen.AddChild("Trucks");
    AddRect(trucks).Stretch();
    // Trucks are appended in table order, which keeps the position in Vehicles equal to the item
    // id set in BuildTruck.
    for (int i = 0; i < static_cast<int>(kTrucks.size()); ++i)
        showroom.Vehicles.emplace_back(&BuildTruck(trucks, i));

    GameObject& prev = MakeButton(screen, "PrevButton", "<", kCenter, {-380, 30}, {90, 120},
                                  Bind(showroom, &VehicleSelection::PrevVehicle))
                           .gameObject();
    GameObject& next = MakeButton(screen, "NextArrow", ">", kCenter, {380, 30}, {90, 120},
                                  Bind(showroom, &VehicleSelection::NextVehicle))
                           .gameObject();
    GameObject& lock = Panel(screen, "Lock", kCenter, {-200, -150}, {56, 56}, kLockColor);
    lock.GetComponent<Image>()->sprite = "padlock";
    GameObject& price = Panel(screen, "PriceObj", kCenter, {-60, -150}, {200, 56}, kPanel);
    Panel(price, "CoinIcon", {0.f, 0.5f}, {28, 0}, {32, 32}, kCoin).GetComponent<Image>()->sprite =
        "coin";
    Text& price_text = Label(price, "PriceText", "", kCenter, {16, 0}, {140, 50}, 30);
    GameObject& buy = MakeButton(screen, "BuyButton", "Buy", kCenter, {150, -150}, kSmall,
                                 Bind(showroom, &VehicleSelection::PurchaseButtonPressed))
                          .gameObject();
    // Continue takes the same row as the padlock, price and Buy. It is 320 wide around the centre,
    // so it reaches from -160 to 160 and overlaps the price box and Buy; the two groups are meant
    // to alternate.
    GameObject& go = MakeButton(screen, "ContinueButton", "Continue", kCenter, {0, -150}, kWide,
                                Bind(showroom, &VehicleSelection::NextButtonPressed))
                         .gameObject();
    MakeButton(screen, "WatchVideoButton", "Watch a video", kBottomRight, {-160, 60}, {260, 64},
               Bind(showroom, &VehicleSelection::WatchVideoAd));
    // Bound to the menu handler's BackButtonPressed. VehicleSelection has a method of the same
    // name, which this button does not call.
    MakeButton(screen, "BackButton", "Back", kBottomLeft, {110, 60}, kSmall,
               Bind(menu, &MainMenuButtonsHandler::BackButtonPressed));
    MakeButton(screen, "HomeButton", "Home", kBottomLeft, {330, 60}, kSmall,
               Bind(menu, &MainMenuButtonsHandler::BackToMainMenu));

    // The question label is the first child of the dialogue's first child.
    GameObject& confirm = Dialogue(screen, "PurchaseDialog", {640, 300});
    GameObject& confirm_frame = *confirm.Find("Frame");
    // Has to be added before the two buttons: anything placed ahead of it would become the frame's
    // first child and be taken for the question.
    Label(confirm_frame, "Question", "", kCenter, {0, 60}, {600, 100}, 30);
    MakeButton(confirm_frame, "YesButton", "Yes", kCenter, {-120, -80}, kSmall,
               Bind(showroom, &VehicleSelection::Purchased_Yes));
    // No shares Ok_ButtonPressed with the OK button of the no-coins dialogue below, so a change to
    // that method affects both dialogues.
    MakeButton(confirm_frame, "NoButton", "No", kCenter, {120, -80}, kSmall,
               Bind(showroom, &VehicleSelection::Ok_ButtonPressed));

    GameObject& broke = Dialogue(screen, "NoCoinsDialog", {560, 260});
    GameObject& broke_frame = *broke.Find("Frame");
    Label(broke_frame, "Message", "Not enough coins for this truck.", kCenter, {0, 50}, {520, 80},
          30);
    MakeButton(broke_frame, "OkButton", "OK", kCenter, {0, -70}, kSmall,
               Bind(showroom, &VehicleSelection::Ok_ButtonPressed));

    showroom.PriceText = &price_text;
    showroom.Lock = &lock;
    // The names are easy to mix up: NextButton is the Continue button that leaves the showroom,
    // while NextVehicle_Btn further down is the arrow that browses.
    showroom.NextButton = &go;
    showroom.PriceObj = &price;
    showroom.BuyButton = &buy;
    showroom.PurchasedObj = &confirm;
    showroom.noCoinsDialog = &broke;
    showroom.NextVehicle_Btn = &next;
    showroom.PrevVehicle_Btn = &prev;
    screen.SetActive(false);
    menu.SelectionScreen = &screen;
}

// Three components sit on the screen object: one for controls, quality and switches, one for the
// stepped volume bars, and one that refers back to the first. The widgets go on the inner frame
// and are bound to these components.
void BuildSettings(GameObject& root, MainMenuButtonsHandler& menu) {
    GameObject& screen = FullPanel(root, "SettingsScreen", kDim);
    SettingsController& settings = screen.AddComponent<SettingsController>();
    SoundHandler& bars = screen.AddComponent<SoundHandler>();
    screen.AddComponent<ControlSchemeChoice>().settings = &settings;
    // Its top edge stays below the top banner.
    GameObject& frame = Panel(screen, "Frame", kCenter, {0, -20}, {1000, 600}, kPanel);
    // The slide is attached to the frame and not to the screen, so the dim layer behind it is not
    // part of the movement.
    frame.AddComponent<UISliding>().slideType = UISliding::SlideType::FromTop;
    Label(frame, "Title", "Settings", kTop, {0, -40}, {600, 60}, 44);

    Label(frame, "ControlsLabel", "Controls", kTopLeft, {140, -100}, {240, 40}, 26);
    // Makes one control scheme button and returns its image, because the settings fields for the
    // schemes hold images, unlike the quality fields, which hold buttons. The member pointer says
    // which method the click calls.
    auto scheme = [&](const char* name, const char* caption, float x,
                      void (SettingsController::*fn)()) {
        Button& b =
            MakeButton(frame, name, caption, kTop, {x, -100}, {190, 56}, Bind(settings, fn));
        // White is the neutral tint, so these three start out without the colour MakeButton gives
        // its buttons.
        b.gameObject().GetComponent<Image>()->color = {1.f, 1.f, 1.f, 1.f};
        return b.gameObject().GetComponent<Image>();
    };
    settings.Arrow = scheme("ArrowsButton", "Arrows", -100, &SettingsController::ArrowController);
    settings.Steering = scheme("SteeringButton", "Wheel", 100, &SettingsController::SteeringWheel);
    settings.tilt = scheme("TiltButton", "Tilt", 300, &SettingsController::Tilt);

    Label(frame, "QualityLabel", "Quality", kTopLeft, {140, -170}, {240, 40}, 26);
    // The bound number is the quality level, not the button's position: Low passes 0, Medium 2 and
    // High 4.
    settings.Low = &MakeButton(frame, "LowButton", "Low", kTop, {-100, -170}, {190, 56},
                               Bind(settings, &SettingsController::_QualitySettings, 0));
    settings.Medium = &MakeButton(frame, "MediumButton", "Medium", kTop, {100, -170}, {190, 56},
                                  Bind(settings, &SettingsController::_QualitySettings, 2));
    settings.High = &MakeButton(frame, "HighButton", "High", kTop, {300, -170}, {190, 56},
                                Bind(settings, &SettingsController::_QualitySettings, 4));
    // Runs after the three assignments above, since it reaches the buttons through the settings
    // fields and dereferences them directly.
    for (Ref<Button>* preset : {&settings.Low, &settings.Medium, &settings.High})
        (*preset)->gameObject().AddComponent<ChosenMark>();

    // The shown button says the current state; pressing it switches to the other.
    settings.musicOnBtn =
        &MakeButton(frame, "MusicOnButton", "Music: on", kTop, {-200, -240}, {260, 56},
                    Bind(settings, &SettingsController::MusicButtonPressed, false))
             .gameObject();
    settings.musicOffBtn =
        &MakeButton(frame, "MusicOffButton", "Music: off", kTop, {-200, -240}, {260, 56},
                    Bind(settings, &SettingsController::MusicButtonPressed, true))
             .gameObject();
    settings.soundOnBtn =
        &MakeButton(frame, "SoundOnButton", "Sound: on", kTop, {200, -240}, {260, 56},
                    Bind(settings, &SettingsController::SoundButtonPressed, false))
             .gameObject();
    settings.soundOffBtn =
        &MakeButton(frame, "SoundOffButton", "Sound: off", kTop, {200, -240}, {260, 56},
                    Bind(settings, &SettingsController::SoundButtonPressed, true))
             .gameObject();

    Label(frame, "VolumeLabel", "Volume", kTopLeft, {140, -310}, {240, 40}, 26);
    GameObject& slider_obj =
        Panel(frame, "VolumeSlider", kTop, {100, -310}, {500, 36}, {0.2f, 0.22f, 0.26f, 1.f});
    Slider& slider = slider_obj.AddComponent<Slider>();
    // Sets the starting position to full without raising a change, so building the screen does not
    // count as the player moving the slider.
    slider.SetValueWithoutNotify(1.f);
    Ref<SettingsController> settings_ref(&settings);
    // The new value is dropped because VolumeSettings takes no argument; the Volume field set
    // below is its link to the slider.
    slider.onValueChanged.push_back([settings_ref](float) {
        if (settings_ref) settings_ref->VolumeSettings();
    });
    settings.Volume = &slider;

    // Builds the label, the minus and plus buttons and an empty row between them, and returns the
    // row. The row is the holder into which SoundHandler's volume steps go.
    auto bar = [&](const char* name, const char* caption, float y, void (SoundHandler::*down)(),
                   void (SoundHandler::*up)()) -> GameObject& {
        Label(frame, std::string(name) + "Label", caption, kTopLeft, {140, y}, {240, 40}, 26);
        MakeButton(frame, std::string(name) + "Down", "-", kTop, {-160, y}, {64, 56},
                   Bind(bars, down));
        GameObject& row = frame.AddChild(std::string(name) + "Row");
        AddRect(row).At(kTop, {-100, y}, {300, 36});
        // With the pivot on the left edge the row starts at -100 and runs 300 to the right, ending
        // at 200. That keeps it between the minus button centred at -160 and the plus button
        // centred at 300.
        row.GetComponent<RectTransform>()->pivot = {0.f, 0.5f};
        row.AddComponent<RowLayout>();
        MakeButton(frame, std::string(name) + "Up", "+", kTop, {300, y}, {64, 56}, Bind(bars, up));
        return row;
    };
    bars.musicVolumeContentHolder =
        &bar("MusicBar", "Music", -380, &SoundHandler::DecreaseMusicVolume,
             &SoundHandler::IncreaseMusicVolume);
    bars.soundVolumeContentHolder =
        &bar("SoundBar", "Sound", -450, &SoundHandler::DecreaseSoundVolume,
             &SoundHandler::IncreaseSoundVolume);
    // Makes one step of a volume bar under the given row, or returns null without a parent. Steps
    // are 24 wide, so at most twelve fit in the 300 of the row, and fewer once the layout adds
    // spacing.
    bars.volumeFill = Prefab{[](GameObject* parent) -> GameObject* {
        if (!parent) return nullptr;
        GameObject& step =
            Panel(*parent, "Step", {0.f, 0.5f}, {}, {24, 34}, {0.3f, 0.85f, 0.4f, 1.f});
        // The step is returned switched off, so whoever creates it has to activate it before it
        // shows.
        step.SetActive(false);
        return &step;
    }};

    // Closing goes through the menu handler, which owns the SettingsScreen pointer, and not
    // through SettingsController::CloseSettings.
    MakeButton(frame, "CloseButton", "Close", kBottom, {0, 45}, kSmall,
               Bind(menu, &MainMenuButtonsHandler::CloseSettingsButtonPressed));
    screen.SetActive(false);
    menu.SettingsScreen = &screen;
}

// The reward rules, the interface and the integration component share this panel object. The list
// of rewards and the row of day cells both come from kStreakCoins, so the two stay the same length
// and in the same order.
void BuildDailyRewardsPanel(GameObject& root, MainMenuButtonsHandler& menu) {
    GameObject& panel = FullPanel(root, "DailyRewardsPanel", kDim);
    DailyRewards& streak = panel.AddComponent<DailyRewards>();
    DailyRewardsInterface& ui = panel.AddComponent<DailyRewardsInterface>();
    panel.AddComponent<IntegrationDailyRewards>();
    for (int coins : kStreakCoins)
        streak.rewards.push_back(Reward{"Coins", coins, "coins_pile"});

    GameObject& frame = Panel(panel, "Frame", kCenter, {}, {1160, 560}, kPanel);
    Label(frame, "Title", "Daily reward", kTop, {0, -45}, {800, 60}, 44);
    GameObject& scroll =
        Panel(frame, "ScrollView", kCenter, {0, 30}, {1120, 220}, {0.f, 0.f, 0.f, 0.25f});
    ScrollView& view = scroll.AddComponent<ScrollView>();
    GameObject& content = scroll.AddChild("Content");
    AddRect(content).Stretch();
    view.content = &content;
    for (int day = 1; day <= static_cast<int>(kStreakCoins.size()); ++day) {
        // Centres the seven cells: day 1 lands at -480, day 4 at 0 and day 7 at 480. Cells 148
        // wide leave gaps of 12, and the outer edges at 554 just fit the 1120 wide scroll view. An
        // eighth day would need a new spacing.
        float x = -480.f + 160.f * static_cast<float>(day - 1);
        GameObject& cell = Panel(content, "Day" + std::to_string(day), kCenter, {x, 0}, {148, 200},
                                 {1.f, 1.f, 1.f, 1.f});
        Label(cell, "Day", "Day " + std::to_string(day), kTop, {0, -26}, {140, 40}, 26).color = {
            0.1f, 0.08f, 0.05f, 1.f};
        Label(cell, "Amount", std::to_string(kStreakCoins[static_cast<std::size_t>(day - 1)]),
              kBottom, {0, 40}, {140, 40}, 30)
            .color = {0.1f, 0.08f, 0.05f, 1.f};
        DailyRewardUI& c = cell.AddComponent<DailyRewardUI>();
        // Days count from 1, while the coins table and the rewards list count from 0; day 3 is
        // entry 2, worth 200.
        c.day = day;
        // The cell's own panel image serves as the state background, with the two names below for
        // its claimed and unclaimed looks. It was created white so that its colour does not tint
        // them.
        c.imageRewardBackground = cell.GetComponent<Image>();
        c.rewardClaim = "reward_claimed";
        c.rewardUnclaimed = "reward_unclaimed";
        ui.dailyRewardsUI.emplace_back(&c);
    }
    ui.scrollRect = &view;
    ui.textTimeDue = &Label(frame, "TimeDue", "", kBottom, {0, 150}, {800, 50}, 32);
    // Claim and Close take the same place under the timer, so the interface should show one at a
    // time. No listener is added here; the buttons are handed over through the fields.
    ui.buttonClaim = &MakeButton(frame, "ClaimButton", "Claim", kBottom, {0, 70}, kWide);
    ui.buttonClose = &MakeButton(frame, "CloseButton", "Close", kBottom, {0, 70}, kWide);

    // A child of the panel and added after the frame, so it draws over the day cells and
    // disappears together with the panel.
    GameObject& popup = Dialogue(panel, "RewardPopup", {560, 260});
    GameObject& popup_frame = *popup.Find("Frame");
    ui.textReward = &Label(popup_frame, "Message", "", kCenter, {0, 50}, {520, 70}, 36);
    ui.buttonCloseReward =
        &MakeButton(popup_frame, "OkButton", "Great!", kCenter, {0, -70}, kSmall);
    ui.panelReward = &popup;

    GameObject& debug = Panel(panel, "DebugPanel", kTopLeft, {160, -120}, {300, 220}, kPanel);
    ui.buttonAdvanceDay = &MakeButton(debug, "AdvanceDay", "+1 day", kTop, {0, -30}, {260, 44});
    ui.buttonAdvanceHour = &MakeButton(debug, "AdvanceHour", "+1 hour", kTop, {0, -80}, {260, 44});
    ui.buttonReset = &MakeButton(debug, "Reset", "Reset", kTop, {0, -130}, {260, 44});
    ui.buttonReloadScene = &MakeButton(debug, "Reload", "Reload", kTop, {0, -180}, {260, 44});
    ui.panelDebug = &debug;
    // The debug panel is built and handed over whatever this flag says, and it is not switched off
    // here.
    ui.isDebug = false;

    panel.SetActive(false);
    menu.dailyRewardsPanel = &panel;
}

// Takes no menu handler, because no handler field points at this screen: the listener added in
// BuildMainMenu opens it and its own Deactivate closes it.
GameObject& BuildSevenDayScreen(GameObject& root) {
    GameObject& screen = FullPanel(root, "SevenDayScreen", kDim);
    Deactivate& hide = screen.AddComponent<Deactivate>();
    Panel(screen, "Frame", kCenter, {}, {1180, 420}, kPanel);
    Label(screen, "Title", "7-day bonus", kCenter, {0, 150}, {800, 60}, 44);
    Label(screen, "Hint", "Come back every day: today's bonus shines.", kCenter, {0, 100},
          {900, 40}, 26);
    // The day buttons are the only children of the screen's script object, in day order; each
    // one's first child is the label with its amount.
    GameObject& days = screen.AddChild("Days");
    AddRect(days).Stretch();
    DailyRewardsScript& script = days.AddComponent<DailyRewardsScript>();
    // Despite the field's name this is the screen object, not the DailyRewards component of the
    // streak panel.
    script.dailyRewards = &screen;
    // The day passed to the script counts from 1 and the child position from 0. Day 3 is child 2,
    // stands at -160 and shows 150.
    for (int day = 1; day <= 7; ++day) {
        float x = -480.f + 160.f * static_cast<float>(day - 1);
        Button& b = MakeButton(days, "Day" + std::to_string(day),
                               std::to_string(kSevenDayCoins[static_cast<std::size_t>(day - 1)]),
                               kCenter, {x, -10}, {148, 150},
                               Bind(script, &DailyRewardsScript::RewardbuttonPressed, day));
        // Added after MakeButton has made the caption, so the amount remains the first child and
        // this label comes second.
        Label(b.gameObject(), "Day", "Day " + std::to_string(day), kTop, {0, -22}, {140, 34}, 22)
            .color = {0.1f, 0.08f, 0.05f, 1.f};
        // All seven shines start disabled; an enabled one marks the current day, and DumpSevenDay
        // reads that flag.
        b.gameObject().AddComponent<ShineEffect>().SetEnabled(false);
    }
    // Attached to the screen and not to Days, where an extra child would break the match between
    // child position and day.
    MakeButton(screen, "CloseButton", "Close", kCenter, {0, -150}, kSmall,
               Bind(hide, &Deactivate::Hide));
    screen.SetActive(false);
    return screen;
}

// Runs last so that the black-out, the notice and the exit dialogue draw above the screens. Among
// themselves the two dialogues come after the black-out and so lie over it.
void BuildOverlays(GameObject& root, MainMenuButtonsHandler& menu, MainMenuBackHandler& back) {
    GameObject& black = FullPanel(root, "BlackOut", {0.f, 0.f, 0.f, 1.f});
    black.AddComponent<FadeAndHide>();
    black.SetActive(false);
    menu.BlackOut = &black;

    GameObject& notice = Dialogue(root, "AdNotAvailable", {600, 260});
    // Sits on the dim layer, so OK puts away the layer and the frame together.
    Deactivate& hide = notice.AddComponent<Deactivate>();
    GameObject& frame = *notice.Find("Frame");
    Label(frame, "Message", "No video right now. Try again later.", kCenter, {0, 50}, {560, 80},
          30);
    MakeButton(frame, "OkButton", "OK", kCenter, {0, -70}, kSmall, Bind(hide, &Deactivate::Hide));
    menu.AdNotAvailable = &notice;

    GameObject& exit = Dialogue(root, "ExitDialogue", {600, 280});
    ExitButtonMainMenuHandler& buttons = exit.AddComponent<ExitButtonMainMenuHandler>();
    GameObject& exit_frame = *exit.Find("Frame");
    Label(exit_frame, "Question", "Leave the game?", kCenter, {0, 60}, {560, 70}, 36);
    MakeButton(exit_frame, "YesButton", "Yes", kCenter, {-120, -70}, kSmall,
               Bind(buttons, &ExitButtonMainMenuHandler::ExitGameplayYesPressed));
    MakeButton(exit_frame, "NoButton", "No", kCenter, {120, -70}, kSmall,
               Bind(buttons, &ExitButtonMainMenuHandler::ExitGameplayNoPressed));
    // Goes to the back handler, unlike the other overlays, because the Quit button is bound there.
    back.ExitDialogue = &exit;
}

}  // namespace

// The single source of the links for both the menu handler and the rating dialogue. The first one
// is a prefix ending in "id=", so an application id still has to be appended. The initialisers
// must stay in the order in which StoreLinks declares its fields.
StoreLinks MenuStoreLinks() {
    return StoreLinks{
        .applicationPagePrefix = "https://store.example.com/apps/details?id=",
        .developerPage = "https://store.example.com/apps/developer?id=Haul+Games",
        .privacyPolicy = "https://www.example.com/haul/privacy-policy.html",
    };
}

void BuildMainMenu(Scene& scene) {
    GameObject& root = CanvasRoot(scene, "MainMenuCanvas", 10);
    // Added before the screens so that it lies behind them. DumpScreens leaves it out by this
    // name.
    FullPanel(root, "Background", kBackground).GetComponent<Image>()->sprite = "menu_background";
    // Both handlers must exist before the builders run, as these bind to them by reference. They
    // sit on the root, and DumpScreens lists the children of that object, so a new screen should
    // be a direct child of it.
    MainMenuButtonsHandler& menu = root.AddComponent<MainMenuButtonsHandler>();
    MainMenuBackHandler& back = root.AddComponent<MainMenuBackHandler>();
    menu.links = MenuStoreLinks();

    Button& open_seven_day = BuildMenuScreen(root, menu, back);
    BuildModeSelection(root, menu);
    BuildShowroom(root, menu);
    BuildSettings(root, menu);
    BuildDailyRewardsPanel(root, menu);
    // Held as a checked reference because the listener outlives this function.
    Ref<GameObject> seven_day(&BuildSevenDayScreen(root));
    open_seven_day.AddListener([seven_day] {
        // The click sound is played by hand because this button calls a lambda and no handler
        // method.
        PlayClick();
        if (seven_day) seven_day->SetActive(true);
    });
    BuildOverlays(root, menu, back);
}

// A factory, not part of the built menu: each call makes a new dialogue under the given parent, or
// returns null without one. The result is active at once, which is why it does not go through
// Dialogue, and it carries its own copy of the links.
Prefab RateUsDialoguePrefab() {
    return Prefab{[](GameObject* parent) -> GameObject* {
        if (!parent) return nullptr;
        GameObject& dim = FullPanel(*parent, "RateUsDialogue", kDim);
        RateUsController& rate = dim.AddComponent<RateUsController>();
        rate.links = MenuStoreLinks();
        GameObject& frame = Panel(dim, "Frame", kCenter, {}, {640, 300}, kPanel);
        Label(frame, "Question", "Enjoying the ride? Rate us!", kCenter, {0, 70}, {600, 70}, 36);
        MakeButton(frame, "YesButton", "Rate now", kCenter, {-140, -70}, {240, 64},
                   Bind(rate, &RateUsController::YesButtonPressed));
        MakeButton(frame, "NotNowButton", "Not now", kCenter, {140, -70}, {240, 64},
                   Bind(rate, &RateUsController::NotNow));
        return &dim;
    }};
}

}  // namespace haul

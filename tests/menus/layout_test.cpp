// The menu screens' layout as a first session showed it wrong: titles under the top banner,
// dialogs that let the screen behind show through or take its presses, the ad status line
// under buttons, the current quality preset greyed out as if unusable, an owned truck's price.
#include <string>
#include <vector>

#include "menus/owned_badge.h"
#include "menus/vehicle_selection.h"
#include "menus_world.h"

namespace haul {
namespace {

using Layout = testing::MenusWorld;

// The top banner: 320 x 50 at the top centre of the canvas.
constexpr Rect kTopBanner{480.f, 670.f, 320.f, 50.f};

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

Rect RectOf(GameObject& o) {
    return o.GetComponent<RectTransform>()->CanvasRect();
}

// Shows an object and everything above it.
void Show(GameObject& o) {
    for (GameObject* p = &o; p; p = p->parent())
        p->SetActive(true);
}

bool Within(GameObject* o, GameObject& root) {
    for (; o; o = o->parent())
        if (o == &root) return true;
    return false;
}

TEST_F(Layout, TitlesAndPanelEdgesClearTheTopBanner) {
    Open("MainMenu");
    for (const char* path :
         {"MainMenuCanvas/ModeSelection/Title", "MainMenuCanvas/SelectionScreen/Title",
          "MainMenuCanvas/SettingsScreen/Frame", "MainMenuCanvas/MainMenu/Title"}) {
        SCOPED_TRACE(path);
        GameObject* o = Object(path);
        ASSERT_TRUE(o);
        EXPECT_FALSE(Overlap(RectOf(*o), kTopBanner));
    }
    Open("LevelSelection");
    GameObject* title = Object("LevelSelectionCanvas/Title");
    ASSERT_TRUE(title);
    EXPECT_FALSE(Overlap(RectOf(*title), kTopBanner));
}

TEST_F(Layout, DialogsDimTheScreenHideItBehindTheirFrameAndTakeItsPresses) {
    Open("MainMenu");
    const char* dialogs[] = {
        "MainMenuCanvas/SelectionScreen/PurchaseDialog",
        "MainMenuCanvas/SelectionScreen/NoCoinsDialog",
        "MainMenuCanvas/DailyRewardsPanel/RewardPopup",
        "MainMenuCanvas/AdNotAvailable",
        "MainMenuCanvas/ExitDialogue",
        "MainMenuCanvas/SettingsScreen",
        "MainMenuCanvas/SevenDayScreen",
    };
    GameObject* daily = Object("MainMenuCanvas/DailyRewardsPanel");  // open on a first run
    for (const char* path : dialogs) {
        SCOPED_TRACE(path);
        daily->SetActive(false);
        GameObject* d = Object(path);
        ASSERT_TRUE(d);
        Show(*d);
        Rect r = RectOf(*d);
        EXPECT_TRUE(r.x <= 0.f && r.y <= 0.f && r.w >= kCanvasWidth && r.h >= kCanvasHeight);
        EXPECT_GE(d->GetComponent<Image>()->color.a, 0.5f);
        // A press anywhere lands on the dialog, never on the screen behind it.
        for (Vec2 p : {Vec2{5.f, 5.f}, Vec2{640.f, 80.f}, Vec2{1275.f, 700.f}, Vec2{140.f, 60.f}})
            EXPECT_TRUE(Within(UiPointer::HitTest(p), *d));
        for (std::size_t i = 0; i < d->childCount(); ++i) {
            GameObject& child = *d->GetChild(i);
            if (child.name() == "Frame") {
                EXPECT_EQ(child.GetComponent<Image>()->color.a, 1.f);
            }
        }
        d->SetActive(false);
    }
}

TEST_F(Layout, TheAdStatusLineSitsBelowEveryButton) {
    Open("MainMenu");
    GameObject* status = Object("AdmobAds/StatusText");
    ASSERT_TRUE(status);
    const Rect line = RectOf(*status);
    EXPECT_LE(status->GetComponent<Text>()->fontSize, 16);
    EXPECT_LT(status->GetComponent<Text>()->color.a, 1.f);
    int buttons = 0;
    Engine::ForEachObject([&](GameObject& o) {
        if (!o.GetComponent<Button>() || !o.GetComponent<RectTransform>()) return;
        ++buttons;
        EXPECT_FALSE(Overlap(RectOf(o), line)) << o.Path();
    });
    EXPECT_GT(buttons, 20);
}

TEST_F(Layout, TheCurrentQualityReadsAsChosenAndAnOwnedTruckSaysOwnedOnce) {
    Open("MainMenu");
    for (const char* path : {"MainMenuCanvas/SettingsScreen/Frame/LowButton",
                             "MainMenuCanvas/SettingsScreen/Frame/MediumButton",
                             "MainMenuCanvas/SettingsScreen/Frame/HighButton"})
        EXPECT_TRUE(Object(path)->GetComponent<ChosenMark>()) << path;

    GameObject* selection = Object("MainMenuCanvas/SelectionScreen");
    Show(*selection);
    Frames(1);
    auto& showroom = Find<VehicleSelection>();
    ASSERT_GE(showroom.Vehicles.size(), 2u);
    struct Case {
        int index;
        bool owned;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}}) {
        SCOPED_TRACE(c.index);
        GameObject& card = *showroom.Vehicles[static_cast<std::size_t>(c.index)];
        Show(card);
        Frames(1);
        auto* badge = card.GetComponent<OwnedBadge>();
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->owned->activeSelf(), c.owned);
        // The price shows once, on the buy row below the card, and only while it can be paid.
        EXPECT_FALSE(badge->price->activeSelf());
        card.SetActive(false);
    }
}

}  // namespace
}  // namespace haul

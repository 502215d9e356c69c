#include "gameplay/hud.h"

#include <cmath>
#include <string>
#include <vector>

#include "ads/rewards_script.h"
#include "gameplay/camera_rig.h"
#include "gameplay/cameras.h"
#include "gameplay/cargo_collision.h"
#include "gameplay/level_flow.h"
#include "gameplay_fixture.h"
#include "physics/vehicle.h"
#include "runlong/toasts.h"

namespace haul {
namespace {

using Hud = testing::GameplayWorld;

GameObject* FirstTagged(const char* tag) {
    GameObject* found = nullptr;
    Engine::ForEachObject([&](GameObject& o) {
        if (!found && o.activeInHierarchy() && o.CompareTag(tag)) found = &o;
    });
    return found;
}

// The texts of the toasts showing, newest first.
std::vector<std::string> Toasting() {
    std::vector<std::string> out;
    for (auto& slot : Toasts::instance->slots)
        if (slot->activeSelf()) out.push_back(slot->GetComponent<Text>()->text);
    return out;
}

float ToastAlpha() {
    return Toasts::instance->slots[0]->GetComponent<Text>()->color.a;
}

TEST(HudText, SpeedAndGearRead) {
    struct Speed {
        float mps;
        const char* text;
    };
    for (const Speed& s : {Speed{0.f, "0 km/h"}, Speed{10.f, "36 km/h"}, Speed{-5.f, "18 km/h"},
                           Speed{0.13f, "0 km/h"}})
        EXPECT_EQ(DrivingHud::SpeedText(s.mps), s.text);
    struct Gear {
        int gear;
        bool neutral;
        const char* text;
    };
    for (const Gear& g : {Gear{-1, false, "R"}, Gear{0, false, "1"}, Gear{3, false, "4"},
                          Gear{0, true, "N"}, Gear{-1, true, "N"}})
        EXPECT_EQ(DrivingHud::GearText(g.gear, g.neutral), g.text);
    EXPECT_EQ(TargetPointer::DistanceText(152.4f), "152 m");
    EXPECT_EQ(TargetPointer::DistanceText(-1.f), "0 m");
}

TEST(HudText, BearingIsClockwiseFromTheHeading) {
    struct Case {
        Vec3 to;
        float heading, bearing;
    };
    const Case cases[] = {
        {{0.f, 0.f, 10.f}, 0.f, 0.f},    {{10.f, 0.f, 0.f}, 0.f, 90.f},
        {{-10.f, 0.f, 0.f}, 0.f, -90.f}, {{0.f, 0.f, -10.f}, 0.f, 180.f},
        {{10.f, 0.f, 0.f}, 90.f, 0.f},   {{0.f, 0.f, 10.f}, 350.f, 10.f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TargetPointer::RelativeBearing({}, c.heading, c.to), c.bearing, 1e-3f);
}

TEST_F(Hud, TheWayLeadsToThePickupThenTheDropOffThenNowhere) {
    Enter(0, 1);
    Frames(2);
    auto* way = Engine::FindFirst<TargetPointer>();
    ASSERT_TRUE(way);
    GameObject* pickup = FirstTagged("Cargo");
    EXPECT_EQ(TargetPointer::CurrentTarget(), pickup);
    EXPECT_TRUE(way->pointer->activeSelf());
    EXPECT_EQ(way->distanceText->text, "35 m");
    EXPECT_NEAR(way->arrow->rotation, 0.f, 0.5f);
    // The chase camera swung round for reverse looks back: the pickup ahead is behind the view.
    FreeLookRig* rig = Game().cameras->MainCamera[0]->GetComponent<FreeLookRig>();
    rig->headingBias = -180.f;
    Frames(1);
    EXPECT_NEAR(std::fabs(way->arrow->rotation), 180.f, 0.5f);
    rig->headingBias = 0.f;
    Frames(1);
    // The minimap shows the pickup from the start; the drop-off's icon waits for the load.
    EXPECT_TRUE(way->pickupIcon->Shows());
    EXPECT_FALSE(Game().target->Shows());

    Physics::SendTrigger(Truck(), *pickup);
    Frames(1);
    GameObject* drop = Game().dropOffPoints[1].get();
    EXPECT_EQ(TargetPointer::CurrentTarget(), drop);
    EXPECT_EQ(way->distanceText->text, "161 m");  // from the start to point 1 at (80, 140)
    EXPECT_NEAR(way->arrow->rotation, RadToDeg(std::atan2(80.f, 140.f)), 0.5f);
    EXPECT_FALSE(way->pickupIcon->Shows());
    EXPECT_TRUE(Game().target->Shows());

    Physics::SendTrigger(Truck(), *drop);
    Frames(1);
    EXPECT_EQ(TargetPointer::CurrentTarget(), nullptr);
    EXPECT_FALSE(way->pointer->activeSelf());
}

TEST_F(Hud, FreeDrivingHasNoTarget) {
    Enter(1, -1);
    Frames(2);
    auto* way = Engine::FindFirst<TargetPointer>();
    ASSERT_TRUE(way);
    EXPECT_FALSE(way->pointer->activeSelf());
    EXPECT_FALSE(way->pickupIcon->Shows());
}

TEST_F(Hud, SpeedGearAndTheCameraNameForTwoSecondsAfterAChange) {
    Enter(0, 1);
    Frames(2);
    auto* hud = Engine::FindFirst<DrivingHud>();
    ASSERT_TRUE(hud);
    EXPECT_FALSE(hud->cameraName->activeSelf());  // the level's first camera needs no name
    DrivingInput::Set(1.f, 0.f, 0.f);
    Seconds(2);
    EXPECT_EQ(hud->speedText->text, DrivingHud::SpeedText(Vehicle::ActivePlayer()->speed()));
    EXPECT_NE(hud->speedText->text, "0 km/h");
    GameplayWorld::Frames(1);
    Engine::FindFirst<GearLever>()->scrollbar->SetValue(0.5f);
    Frames(1);
    EXPECT_EQ(hud->gearText->text, "N");

    Game().cameras->CameraControl();
    Frames(1);
    EXPECT_TRUE(hud->cameraName->activeSelf());
    EXPECT_EQ(hud->cameraName->GetComponent<Text>()->text, "Top camera");
    Seconds(1.9);
    EXPECT_TRUE(hud->cameraName->activeSelf());
    Seconds(0.2);
    EXPECT_FALSE(hud->cameraName->activeSelf());
}

TEST_F(Hud, TheLosePanelSaysWhy) {
    Enter(0, 1);
    Frames(1);
    Physics::SendTrigger(Truck(), *FirstTagged("Cargo"));
    GameObject& load = *FirstTagged("CargoObject");
    auto* guard = Engine::FindFirst<CargoCollision>();
    Physics::SendCollision(load, guard->gameObject());
    Frames(1);
    GameObject& lose = *ValuePasser::instance->LosePanel;
    EXPECT_EQ(lose.GetComponent<FailReason>()->label->text, "Cargo lost");
    EXPECT_EQ(Toasting(), std::vector<std::string>{"Cargo lost!"});  // the newer one shows
    ValuePasser::instance->RestartButtonClicked();

    Enter(2, 1);
    Frames(1);
    Engine::FindFirst<Timer>()->timer = 0.05f;
    Frames(5);
    EXPECT_TRUE(lose.activeSelf());
    EXPECT_EQ(lose.GetComponent<FailReason>()->label->text, "Time's up");
}

TEST_F(Hud, ToastsShowTheirMomentThenFadeAndGo) {
    Enter(0, 1);
    Frames(1);
    Physics::SendTrigger(Truck(), *FirstTagged("Cargo"));
    Frames(1);
    EXPECT_EQ(Toasting(), std::vector<std::string>{"Cargo loaded"});
    Seconds(1.9);
    EXPECT_EQ(ToastAlpha(), 1.f);
    Seconds(0.35);
    EXPECT_GT(ToastAlpha(), 0.f);
    EXPECT_LT(ToastAlpha(), 1.f);
    Seconds(0.3);
    EXPECT_TRUE(Toasting().empty());

    // The delivery stops game time; its message still runs its course on real time.
    Physics::SendTrigger(Truck(), *Game().dropOffPoints[1]);
    RewardsScript::Instance()->GiveReward500();
    Frames(1);
    EXPECT_EQ(Time::timeScale(), 0.f);
    EXPECT_EQ(Toasting(), std::vector<std::string>{"+500 coins"});
    Seconds(2.6);
    EXPECT_TRUE(Toasting().empty());
}

}  // namespace
}  // namespace haul

namespace haul {
namespace {

bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Messages cover none of the driving view's controls and readouts (the timed mode's countdown
// included) nor the end panels' frames, and the way arrow keeps clear of the top banner.
TEST_F(Hud, MessagesAndTheWayArrowLeaveTheControlsAndPanelsClear) {
    Enter(2, 1);
    Frames(2);
    std::vector<Rect> toasts;
    for (auto& slot : Toasts::instance->slots)
        toasts.push_back(slot->GetComponent<RectTransform>()->CanvasRect());
    ASSERT_FALSE(toasts.empty());
    std::vector<GameObject*> clear;
    GameObject* hud = SceneManager::GetActiveScene().FindRoot("HUD");
    ASSERT_TRUE(hud);
    for (std::size_t i = 0; i < hud->childCount(); ++i) {
        GameObject& o = *hud->GetChild(i);
        // The touch field fills the view; the parking sign is lit by no level of this scene.
        if (o.activeSelf() && o.name() != "TouchField") clear.push_back(&o);
    }
    ValuePasser& vp = *ValuePasser::instance;
    for (const Ref<GameObject>* panel : {&vp.PausePanel, &vp.WinPanel, &vp.LosePanel})
        if (GameObject* frame = (*panel)->GetChild(0)) clear.push_back(frame);
    for (GameObject* o : clear) {
        const Rect r = o->GetComponent<RectTransform>()->CanvasRect();
        for (const Rect& t : toasts)
            EXPECT_FALSE(Overlap(r, t)) << o->Path();
    }
    const Rect banner{480.f, 670.f, 320.f, 50.f};
    auto* way = Engine::FindFirst<TargetPointer>();
    EXPECT_FALSE(Overlap(way->pointer->GetComponent<RectTransform>()->CanvasRect(), banner));
}

// The load gauge runs down as the load slides and strains the bed's side; the message and the
// warning sound come before the load goes, and the truck is heard: brakes on a hard stop, the
// load shifting, the tyres sliding, the load landing.
TEST_F(Hud, TheLoadGaugeWarnsBeforeTheLoadComesOffAndTheTruckIsHeard) {
    Enter(0, 1);
    Frames(1);
    GameObject* hud = nullptr;
    Engine::ForEachObject([&](GameObject& o) {
        if (o.GetComponent<LoadGauge>()) hud = &o;
    });
    ASSERT_TRUE(hud);
    LoadGauge& gauge = *hud->GetComponent<LoadGauge>();
    EXPECT_FALSE(gauge.gauge->activeSelf());  // nothing on the bed yet
    Physics::SendTrigger(Truck(), *FirstTagged("Cargo"));
    Frames(2);
    EXPECT_TRUE(gauge.gauge->activeSelf());
    EXPECT_GT(gauge.fill->fillAmount, 0.99f);
    EXPECT_FALSE(gauge.warning->activeSelf());

    GameObject& sounds = *Truck().Find("All Audio Sources");
    auto source = [&](const char* name) { return sounds.Find(name)->GetComponent<AudioSource>(); };
    // A load lashed loosely, so a turn on this road is enough to lose it.
    auto* carrier = Truck().GetComponentInChildren<LoadCarrier>();
    carrier->holdG = 0.3f;

    DrivingInput::Set(1.f, 0.f, 0.f);
    Seconds(5);
    const auto shifts = source("LoadShift")->oneShotCount();
    DrivingInput::Set(0.f, 0.f, 1.f);  // a hard stop slides the load to the cab
    Seconds(0.5);
    EXPECT_TRUE(source("BrakeSqueal")->isPlaying());
    Seconds(2);
    EXPECT_FALSE(source("BrakeSqueal")->isPlaying());  // standing
    EXPECT_GT(source("LoadShift")->oneShotCount(), shifts);
    EXPECT_LT(gauge.fill->fillAmount, 0.95f);
    EXPECT_FALSE(gauge.warning->activeSelf());
    EXPECT_EQ(carrier->loadCount(), 1);

    DrivingInput::Set(1.f, 0.f, 0.f);
    Seconds(3);
    DrivingInput::Set(1.f, 1.f, 0.f);
    bool squealed = false, warned = false;
    double warned_for = 0.0;
    for (int i = 0; i < 300 && carrier->loadCount() > 0; ++i) {
        Frames(1);
        squealed = squealed || source("TyreSkid")->isPlaying();
        if (gauge.warning->activeSelf()) {
            warned = true;
            warned_for += 1.0 / 60.0;
        }
    }
    ASSERT_EQ(carrier->loadCount(), 0);
    EXPECT_TRUE(warned);
    EXPECT_GE(warned_for, 0.5);
    EXPECT_GE(source("LoadWarning")->oneShotCount(), 1u);
    EXPECT_TRUE(squealed);
    Seconds(2);
    EXPECT_EQ(source("LoadFall")->oneShotCount(), 1u);
    EXPECT_TRUE(ValuePasser::instance->LosePanel->activeSelf());
    Frames(1);
    EXPECT_FALSE(gauge.gauge->activeSelf());
    EXPECT_FALSE(gauge.warning->activeSelf());
    EXPECT_FALSE(source("TyreSkid")->isPlaying());  // the clock stopped with the level
}

}  // namespace
}  // namespace haul

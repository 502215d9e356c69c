// The "Gameplay" scene: a valley with six level points joined by roads, fields beside the
// roads that fail a level when a cargo load lands on them, obstacles that stop the truck, the
// five trucks of the showroom, and the driving interface with its level flow screens.
//
// Level numbering. The selection holder counts levels from 1 and places the truck by that
// number; the level manager and the scene's next button read the stored "SelectedLevel" as an
// index from 0. The level selection screen writes the same number to both, so one of them would
// be a level off. The scene settles it: `LevelNumbering`, on the level manager's object and
// created before the manager's first frame, writes the stored index from the selection
// holder's level (level 1 is index 0). Objectives and level objects are therefore laid out by
// index from 0, level n at entry n - 1, and the player always reads the objective of the level
// the truck was placed for. Free driving (mode 1) and a missing level write -1: no level
// objects, no objective screen.
#include "scenes/gameplay_scene.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ads/ads_handler.h"
#include "engine/audio.h"
#include "engine/graphics.h"
#include "gameplay/camera_rig.h"
#include "gameplay/cameras.h"
#include "gameplay/cargo_collision.h"
#include "gameplay/driving_controls.h"
#include "gameplay/game_play.h"
#include "gameplay/hud.h"
#include "gameplay/level_flow.h"
#include "gameplay/loss_replay.h"
#include "gameplay/truck_sounds.h"
#include "looks/look.h"
#include "looks/minimap.h"
#include "looks/sky.h"
#include "looks/view_point.h"
#include "menus/main_menu.h"
#include "physics/physics.h"
#include "physics/vehicle.h"
#include "runlong/game_constants.h"
#include "runlong/toasts.h"
#include "scenes/menus_scenes.h"
#include "scenes/scene_kit.h"

namespace haul {
namespace {

using namespace kit;

// Calls an operation of the scene's controller as it is when the button is pressed.
template <class Fn>
std::function<void()> OnGamePlay(Fn fn) {
    return [fn] {
        if (GamePlay* gp = GamePlay::instance.get()) (gp->*fn)();
    };
}

constexpr std::array<GameplayMap::Point, 6> kPoints{{
    {0.f, 0.f, 0.f},
    {80.f, 140.f, 90.f},
    {0.f, 280.f, 180.f},
    {-160.f, 140.f, 0.f},
    {-80.f, 400.f, 180.f},
    {160.f, 400.f, 200.f},
}};

// 35 m ahead of each point along its yaw.
constexpr std::array<GameplayMap::Point, 6> kCargo{{
    {0.f, 35.f, 0.f},
    {115.f, 140.f, 90.f},
    {0.f, 245.f, 180.f},
    {-160.f, 175.f, 0.f},
    {-80.f, 365.f, 180.f},
    {148.03f, 367.11f, 200.f},
}};

constexpr const char* kPointNames[6] = {"North Yard", "East Depot",  "Quarry Gate",
                                        "West Mill",  "Old Harbour", "Ridge Farm"};

struct Box {
    float x, z, w, l, yaw;
};

// Roads: the truck drives freely over them; only the fields beside them are guarded.
constexpr Box kRoads[] = {
    {0.f, 140.f, 12.f, 330.f, 0.f},    {-50.f, 140.f, 240.f, 12.f, 0.f},
    {-160.f, 162.f, 12.f, 50.f, 0.f},  {-40.f, 340.f, 12.f, 144.f, -33.7f},
    {80.f, 340.f, 12.f, 200.f, 53.1f}, {40.f, 400.f, 240.f, 12.f, 0.f},
};

// Fields beside the roads: a load that lands here is lost.
constexpr Box kFields[] = {
    {74.f, 56.f, 132.f, 152.f, 0.f},  {-79.f, 56.f, 142.f, 152.f, 0.f},
    {74.f, 204.f, 132.f, 112.f, 0.f}, {-79.f, 204.f, 142.f, 112.f, 0.f},
    {0.f, 352.f, 40.f, 70.f, 0.f},    {-150.f, 330.f, 100.f, 110.f, 0.f},
    {150.f, 320.f, 60.f, 80.f, 0.f},  {40.f, 430.f, 240.f, 40.f, 0.f},
};

struct Rock {
    float x, z, r;
};
// Obstacles beside the roads, a truck's width and more off the paving and out of the curves
// through the junctions: a rock on a road's edge or a junction's corner pins a turning truck.
constexpr Rock kRocks[] = {
    {11.f, 70.f, 2.5f},   {-11.f, 20.f, 1.5f}, {12.f, 200.f, 2.f},   {-12.f, 230.f, 2.f},
    {40.f, 152.f, 2.f},   {-60.f, 126.f, 2.f}, {-120.f, 152.f, 2.f}, {100.f, 130.f, 2.f},
    {-20.f, 280.f, 1.5f}, {120.f, 413.f, 2.f}, {-40.f, 386.f, 2.f},  {-170.f, 120.f, 2.f},
};
constexpr Box kBarriers[] = {
    {-11.f, 100.f, 2.f, 8.f, 0.f},
    {10.f, -15.f, 2.f, 10.f, 0.f},
    {-10.f, -15.f, 2.f, 10.f, 0.f},
    {0.f, -24.f, 20.f, 2.f, 0.f},
};
// The valley's edge.
constexpr Box kWalls[] = {
    {0.f, -60.f, 460.f, 4.f, 0.f},
    {0.f, 470.f, 460.f, 4.f, 0.f},
    {-230.f, 205.f, 4.f, 534.f, 0.f},
    {230.f, 205.f, 4.f, 534.f, 0.f},
};

constexpr const char* kObjectives[18] = {
    "Pick up the crates at North Yard and deliver them to East Depot.",
    "Load the gravel at Quarry Gate and take it down to West Mill.",
    "Collect the nets at Old Harbour and bring them to Ridge Farm.",
    "Take the spare parts from East Depot back to North Yard.",
    "Load the flour at West Mill and deliver it to Quarry Gate.",
    "Pick up the hay at Ridge Farm and drive it to Old Harbour.",
    "Carry the timber from North Yard across the valley to West Mill.",
    "Bring the sacks from West Mill to North Yard.",
    "Haul the tools from North Yard up to Ridge Farm.",
    "Take the milk churns from Ridge Farm down to North Yard.",
    "Move the stone blocks from Quarry Gate to East Depot.",
    "Deliver the crates from East Depot to Quarry Gate.",
    "Carry the gravel from Quarry Gate up to Ridge Farm.",
    "Bring the fruit from Ridge Farm to Quarry Gate.",
    "Take the fish from Old Harbour all the way to East Depot.",
    "Deliver the machine parts from East Depot to Old Harbour.",
    "Carry the rope from Old Harbour to West Mill.",
    "Bring the grain from West Mill to Old Harbour.",
};

// Each truck's figures, in the showroom's order: the dearer trucks are faster and stronger,
// and their stiffer springs and better tyres keep them as safe in a turn as the first one.
struct TruckModel {
    const char* name;
    float maxSpeed;       // m/s
    float acceleration;   // m/s² in first gear
    float power;          // kW at the wheels
    float mass;           // kg
    float grip;           // tyre friction on a road
    float rollStiffness;  // kN·m per degree of lean
    Color paint;
};
constexpr TruckModel kTrucks[GameplayMap::kTruckCount] = {
    {"Hauler", 20.f, 3.0f, 200.f, 8000.f, 0.78f, 13.5f, {0.85f, 0.2f, 0.15f, 1.f}},
    {"Ranger", 22.f, 3.3f, 230.f, 8500.f, 0.8f, 14.f, {0.15f, 0.45f, 0.85f, 1.f}},
    {"Titan", 24.f, 3.6f, 280.f, 9500.f, 0.8f, 16.f, {0.95f, 0.75f, 0.1f, 1.f}},
    {"Bison", 26.f, 3.9f, 320.f, 10000.f, 0.82f, 17.f, {0.2f, 0.7f, 0.3f, 1.f}},
    {"Mammoth", 28.f, 4.2f, 370.f, 11000.f, 0.84f, 18.5f, {0.55f, 0.25f, 0.7f, 1.f}},
};

// What the ground gives the tyres: the road all of its grip; the verge (the open ground
// between roads and fields) less, and it drags; a ploughed field much less, and it drags
// the truck down to a crawl.
constexpr Surface kRoadSurface{1.f, 0.f};
constexpr Surface kVergeSurface{0.7f, 1.5f};
constexpr Surface kFieldSurface{0.5f, 3.f};

// The valley's colours.
constexpr Color kGrass{0.33f, 0.5f, 0.24f, 1.f};
constexpr Color kField{0.6f, 0.5f, 0.3f, 1.f};
constexpr Color kRoad{0.24f, 0.24f, 0.26f, 1.f};
constexpr Color kRock{0.5f, 0.49f, 0.47f, 1.f};
constexpr Color kBarrier{0.86f, 0.2f, 0.14f, 1.f};
constexpr Color kWall{0.5f, 0.44f, 0.36f, 1.f};
constexpr Color kDropOff{0.2f, 0.95f, 0.35f, 1.f};
constexpr Color kPickup{1.f, 0.6f, 0.1f, 1.f};
constexpr Color kLampLight{1.f, 0.82f, 0.55f, 1.f};

Look& Dress(GameObject& o, LookModel model, Color color, LookPass pass, int variant = 0) {
    Look& l = o.AddComponent<Look>();
    l.model = model;
    l.color = color;
    l.pass = pass;
    l.variant = variant;
    return l;
}

// A rock's shape, turn and shade, varied by where it stands so no two neighbours match.
void DressRock(GameObject& o, float x, float z) {
    const auto seed = static_cast<unsigned>(std::abs(x * 7.f + z * 13.f));
    const float shade = 0.9f + 0.05f * static_cast<float>(seed % 4);
    Dress(o, LookModel::Rock,
          {std::min(kRock.r * shade, 1.f), std::min(kRock.g * shade, 1.f),
           std::min(kRock.b * shade, 1.f), kRock.a},
          LookPass::Solid, static_cast<int>(seed));
}

// Whether a point of the ground is on a road, with `margin` metres to spare.
bool OnRoad(float x, float z, float margin) {
    for (const Box& r : kRoads) {
        const float a = DegToRad(r.yaw);
        const float dx = x - r.x;
        const float dz = z - r.z;
        // Into the road's frame, as the drawing reads a footprint.
        const float lx = dx * std::cos(a) - dz * std::sin(a);
        const float lz = dx * std::sin(a) + dz * std::cos(a);
        if (std::abs(lx) <= r.w * 0.5f + margin && std::abs(lz) <= r.l * 0.5f + margin)
            return true;
    }
    return false;
}

bool NearRock(float x, float z, float margin) {
    for (const Rock& r : kRocks)
        if (std::hypot(x - r.x, z - r.z) < r.r + margin) return true;
    return false;
}

// Where the roads' centre lines cross or meet, each place once.
std::vector<Vec2> Junctions() {
    std::vector<Vec2> found;
    auto ends = [](const Box& r, Vec2& a, Vec2& b) {
        const float yaw = DegToRad(r.yaw);
        const bool along = r.l >= r.w;
        // Half the length, and a half width more so that a road ending at another meets it.
        const float half = (along ? r.l : r.w) * 0.5f + (along ? r.w : r.l) * 0.5f;
        const Vec2 d = along ? Vec2{std::sin(yaw), std::cos(yaw)} : Vec2{std::cos(yaw), -std::sin(yaw)};
        a = {r.x - d.x * half, r.z - d.y * half};
        b = {r.x + d.x * half, r.z + d.y * half};
    };
    const std::size_t n = std::size(kRoads);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            Vec2 a0, a1, b0, b1;
            ends(kRoads[i], a0, a1);
            ends(kRoads[j], b0, b1);
            const Vec2 da{a1.x - a0.x, a1.y - a0.y};
            const Vec2 db{b1.x - b0.x, b1.y - b0.y};
            const float den = da.x * db.y - da.y * db.x;
            if (std::abs(den) < 1e-4f) continue;
            const float t = ((b0.x - a0.x) * db.y - (b0.y - a0.y) * db.x) / den;
            const float u = ((b0.x - a0.x) * da.y - (b0.y - a0.y) * da.x) / den;
            if (t < 0.f || t > 1.f || u < 0.f || u > 1.f) continue;
            const Vec2 at{a0.x + da.x * t, a0.y + da.y * t};
            bool known = false;
            for (const Vec2& f : found)
                if (std::hypot(f.x - at.x, f.y - at.y) < 10.f) known = true;
            if (!known) found.push_back(at);
        }
    return found;
}

// Lamps where the way is found at night: at the corner of each junction and beside each pickup
// and drop-off, the arm reaching towards the place. Each stands clear of the roads, the rocks
// and the other lamps; it has no collider, so it changes nothing of the drive.
void BuildLamps(GameObject& world) {
    GameObject& lamps = world.AddChild("Lamps");
    std::vector<Vec2> placed;
    int n = 0;
    auto lamp = [&](Vec2 over, float reach) {
        for (int k = 0; k < 8; ++k) {
            const float a = DegToRad(45.f + 90.f * static_cast<float>(k % 4) -
                                     (k >= 4 ? 45.f : 0.f));
            const Vec2 at{over.x + std::sin(a) * reach, over.y + std::cos(a) * reach};
            if (OnRoad(at.x, at.y, 2.5f) || NearRock(at.x, at.y, 3.f)) continue;
            bool crowded = false;
            for (const Vec2& p : placed)
                if (std::hypot(p.x - at.x, p.y - at.y) < 8.f) crowded = true;
            if (crowded) continue;
            placed.push_back(at);
            GameObject& o = lamps.AddChild("Lamp" + std::to_string(n++));
            o.SetPosition({at.x, 0.f, at.y});
            o.SetYaw(RadToDeg(std::atan2(over.x - at.x, over.y - at.y)));
            Dress(o, LookModel::Lamp, kLampLight, LookPass::Solid);
            return;
        }
    };
    for (const Vec2& j : Junctions())
        lamp(j, 13.f);
    for (std::size_t i = 0; i < kPoints.size(); ++i) {
        lamp({kPoints[i].x, kPoints[i].z}, 9.f);
        lamp({kCargo[i].x, kCargo[i].z}, 9.f);
    }
}

GameObject& Place(GameObject& o, float x, float z, float yaw = 0.f, float y = 0.f) {
    o.SetPosition({x, y, z});
    o.SetYaw(yaw);
    return o;
}

Collider& AddBox(GameObject& o, float w, float l, float bottom, float top, bool trigger) {
    Collider& c = o.AddComponent<Collider>();
    c.shape = ColliderShape::Box;
    c.size = {w, l};
    c.bottom = bottom;
    c.top = top;
    c.isTrigger = trigger;
    return c;
}

struct Built {
    GameObject* truck = nullptr;
    GameObject* main = nullptr;
    GameObject* top = nullptr;
    GameObject* front = nullptr;
    GameObject* lights[2] = {nullptr, nullptr};
    FreeLookRig* rig = nullptr;
};

Built BuildTruck(Scene& scene, int index, TouchField& touch) {
    const TruckModel& model = kTrucks[index];
    Built b;
    GameObject& truck = scene.CreateObject("Truck" + std::to_string(index) + " " + model.name);
    truck.SetTag("Player");
    Place(truck, 0.f, 0.f);
    Collider& body = AddBox(truck, 2.6f, 8.f, 0.4f, 3.4f, false);
    body.dynamic = true;
    Vehicle& v = truck.AddComponent<Vehicle>();
    v.maxForwardSpeed = model.maxSpeed;
    v.acceleration = model.acceleration;
    v.enginePower = model.power * 1000.f;
    v.mass = model.mass;
    v.tyreGrip = model.grip;
    v.rollStiffness = model.rollStiffness * 1000.f;
    v.semiAutomaticGear = true;
    v.body = &body;
    truck.AddComponent<PlayerCollision>();
    Dress(truck, LookModel::Truck, model.paint, LookPass::Solid, index);

    // The cargo holder comes first: the pickup shows one of its loads.
    GameObject& holder = truck.AddChild("CargoHolder");
    holder.SetLocalPosition({0.f, 1.6f, -1.5f});
    LoadCarrier& carrier = holder.AddComponent<LoadCarrier>();
    carrier.vehicle = &v;
    const char* loads[4] = {"Crates", "Barrels", "Logs", "Sacks"};
    for (int k = 0; k < 4; ++k) {
        GameObject& load = holder.AddChild(loads[k]);
        load.SetTag("CargoObject");
        Dress(load, LookModel::Load, {1.f, 1.f, 1.f, 1.f}, LookPass::Solid, k);
        Collider& c = AddBox(load, 2.2f, 4.f, 0.f, 1.2f, false);
        c.SetEnabled(false);  // a body of its own once it is shown on the bed
        load.SetActive(false);
    }

    GameObject& audio = truck.AddChild("All Audio Sources");
    struct Sound {
        const char* name;
        float seconds;
        bool loop;
    };
    const Sound sounds[] = {
        {"Engine", 4.f, true},      {"ReverseBeep", 1.f, false}, {"AirBrake", 1.f, false},
        {"TyreSkid", 1.f, true},    {"BrakeSqueal", 1.f, true},  {"Impact", 0.8f, false},
        {"LoadShift", 0.5f, false}, {"LoadFall", 1.2f, false},   {"LoadWarning", 0.6f, false}};
    TruckSounds& noises = truck.AddComponent<TruckSounds>();
    noises.vehicle = &v;
    noises.carrier = &carrier;
    for (const Sound& sound : sounds) {
        AudioSource& s = audio.AddChild(sound.name).AddComponent<AudioSource>();
        s.clip = MakeClip(sound.name, sound.seconds);
        s.loop = sound.loop;
        const std::string name = sound.name;
        if (name == "TyreSkid") noises.tyres = &s;
        if (name == "BrakeSqueal") noises.brakes = &s;
        if (name == "Impact") noises.impact = &s;
        if (name == "LoadShift") noises.loadShift = &s;
        if (name == "LoadFall") noises.loadFall = &s;
    }

    GameObject& main = truck.AddChild("MainCamera");
    FreeLookRig& rig = main.AddComponent<FreeLookRig>();
    rig.follow = &truck;
    main.AddComponent<ViewPoint>().subject = &truck;
    Cinetouch& look = main.AddComponent<Cinetouch>();
    look.cinecam = &rig;
    look.touchField = &touch;
    GameObject& top = truck.AddChild("TopCamera");
    top.SetLocalPosition({0.f, 40.f, 0.f});
    ViewPoint& overhead = top.AddComponent<ViewPoint>();
    overhead.kind = ViewPoint::Kind::Overhead;
    overhead.subject = &truck;
    overhead.fovY = 50.f;
    overhead.nearPlane = 1.f;
    top.SetActive(false);
    GameObject& front = truck.AddChild("FrontCamera");
    front.SetLocalPosition({0.f, 2.6f, 3.8f});
    ViewPoint& ahead = front.AddComponent<ViewPoint>();
    ahead.kind = ViewPoint::Kind::Ahead;
    ahead.subject = &truck;
    ahead.fovY = 62.f;
    ahead.nearPlane = 0.2f;
    front.SetActive(false);
    for (int k = 0; k < 2; ++k) {
        GameObject& l = truck.AddChild(k == 0 ? "HeadlightLeft" : "HeadlightRight");
        l.SetLocalPosition({k == 0 ? -1.f : 1.f, 1.2f, 4.f});
        l.AddComponent<Light>().range = 40.f;
        b.lights[k] = &l;
    }
    b.truck = &truck;
    b.main = &main;
    b.top = &top;
    b.front = &front;
    b.rig = &rig;
    return b;
}

void BuildWorld(Scene& scene, GamePlay& gp) {
    GameObject& world = scene.CreateObject("World");
    world.AddComponent<PhysicsWorld>().openGround = kVergeSurface;
    Dress(world, LookModel::Ground, kGrass, LookPass::Flat);

    GameObject& roads = world.AddChild("Roads");
    int n = 0;
    for (const Box& r : kRoads) {
        GameObject& o = roads.AddChild("Road" + std::to_string(n++));
        o.SetTag("Road");
        Place(o, r.x, r.z, r.yaw);
        // The extent of the road for drawing; a trigger below the ground meets nothing.
        AddBox(o, r.w, r.l, -3.f, -2.f, true);
        o.AddComponent<GroundPatch>().surface = kRoadSurface;
        Dress(o, LookModel::Road, kRoad, LookPass::Flat);
    }
    GameObject& fields = world.AddChild("Fields");
    n = 0;
    for (const Box& f : kFields) {
        GameObject& o = fields.AddChild("Field" + std::to_string(n++));
        Place(o, f.x, f.z, f.yaw);
        AddBox(o, f.w, f.l, -1.f, 0.f, false);
        o.AddComponent<GroundPatch>().surface = kFieldSurface;
        o.AddComponent<CargoCollision>();
        Dress(o, LookModel::Field, kField, LookPass::Flat);
    }
    GameObject& obstacles = world.AddChild("Obstacles");
    n = 0;
    for (const Rock& r : kRocks) {
        GameObject& o = obstacles.AddChild("Rock" + std::to_string(n++));
        Place(o, r.x, r.z);
        Collider& c = o.AddComponent<Collider>();
        c.shape = ColliderShape::Circle;
        c.radius = r.r;
        c.bottom = 0.f;
        c.top = 3.f;
        DressRock(o, r.x, r.z);
    }
    n = 0;
    for (const Box& bx : kBarriers) {
        GameObject& o = obstacles.AddChild("Barrier" + std::to_string(n++));
        Place(o, bx.x, bx.z, bx.yaw);
        AddBox(o, bx.w, bx.l, 0.f, 2.f, false);
        Dress(o, LookModel::Barrier, kBarrier, LookPass::Solid);
    }
    n = 0;
    for (const Box& w : kWalls) {
        GameObject& o = obstacles.AddChild("Wall" + std::to_string(n++));
        Place(o, w.x, w.z, w.yaw);
        AddBox(o, w.w, w.l, 0.f, 6.f, false);
        Dress(o, LookModel::Wall, kWall, LookPass::Solid);
    }

    GameObject& points = world.AddChild("LevelPoints");
    for (std::size_t i = 0; i < kPoints.size(); ++i) {
        const auto& p = kPoints[i];
        GameObject& point = points.AddChild("Point" + std::to_string(i) + " " + kPointNames[i]);
        Place(point, p.x, p.z, p.yaw);
        gp.parkingPoints.emplace_back(&point);

        GameObject& drop = points.AddChild("DropOff" + std::to_string(i));
        drop.SetTag("DropOff");
        Place(drop, p.x, p.z, p.yaw);
        AddBox(drop, 10.f, 10.f, 0.f, 4.f, true);
        Dress(drop, LookModel::Marker, kDropOff, LookPass::Glow);
        drop.SetActive(false);
        gp.dropOffPoints.emplace_back(&drop);

        const auto& c = kCargo[i];
        GameObject& cargo = points.AddChild("Cargo" + std::to_string(i));
        cargo.SetTag("Cargo");
        Place(cargo, c.x, c.z, c.yaw);
        AddBox(cargo, 7.f, 7.f, 0.f, 4.f, true);
        Dress(cargo, LookModel::Marker, kPickup, LookPass::Glow);
        cargo.SetActive(false);
        gp.CargoIndicators.emplace_back(&cargo);
    }

    BuildLamps(world);

    GameObject& sky = scene.CreateObject("Sky");
    SkyController& sc = sky.AddComponent<SkyController>();
    GameObject& sun = sky.AddChild("Sun");
    sc.sun = &sun.AddComponent<Light>();
    gp.skyDome = &sc;

    GameObject& horn = scene.CreateObject("Horn");
    AudioSource& hs = horn.AddComponent<AudioSource>();
    hs.clip = MakeClip("Horn", 0.8f);
    gp.horn = &hs;
}

GameObject& FlowScreen(GameObject& canvas, const char* name, const char* title) {
    GameObject& s = FullPanel(canvas, name, kDim);
    Panel(s, "Frame", kCenter, {}, {520, 420}, kPanel);
    Label(s, "Title", title, kCenter, {0, 140}, {480, 60}, 44);
    return s;
}

void BuildLevelFlow(Scene& scene, GameObject& hud, GamePlay& gp) {
    GameObject& flow = scene.CreateObject("LevelFlow");
    auto& gbh = flow.AddComponent<GameplayButtonsHandler>();

    GameObject& canvas = CanvasRoot(scene, "LevelFlowCanvas", 20);
    GameObject& objective = FullPanel(canvas, "LevelObjectiveScreen", kDim);
    Panel(objective, "Frame", kCenter, {}, {760, 360}, kPanel);
    Label(objective, "Title", "OBJECTIVE", kCenter, {0, 120}, {700, 60}, 40);
    Text& objective_text = Label(objective, "ObjectiveText", "", kCenter, {0, 20}, {700, 120}, 30);
    MakeButton(objective, "OkButton", "Drive!", kCenter, {0, -110}, {260, 70},
               Bind(gbh, &GameplayButtonsHandler::LevelObjectiveOKButtonPressed));

    GameObject& pause = FlowScreen(canvas, "GamePauseScreen", "PAUSED");
    MakeButton(pause, "ResumeButton", "Resume", kCenter, {0, 40}, {300, 70},
               Bind(gbh, &GameplayButtonsHandler::ResumeButtonPressed));
    MakeButton(pause, "RestartButton", "Restart", kCenter, {0, -50}, {300, 70},
               Bind(gbh, &GameplayButtonsHandler::RestartButtonPressed));
    MakeButton(pause, "HomeButton", "Main menu", kCenter, {0, -140}, {300, 70},
               Bind(gbh, &GameplayButtonsHandler::HomeButtonPressed));
    pause.SetActive(false);

    GameObject& fail = FlowScreen(canvas, "GameFailScreen", "LEVEL FAILED");
    MakeButton(fail, "RestartButton", "Try again", kCenter, {0, 10}, {300, 70},
               Bind(gbh, &GameplayButtonsHandler::RestartButtonPressed));
    MakeButton(fail, "HomeButton", "Main menu", kCenter, {0, -90}, {300, 70},
               Bind(gbh, &GameplayButtonsHandler::HomeButtonPressed));
    fail.SetActive(false);

    GameObject& timeup = FlowScreen(canvas, "TimeUpScreen", "TIME UP");
    MakeButton(timeup, "RestartButton", "Try again", kCenter, {0, 10}, {300, 70},
               Bind(gbh, &GameplayButtonsHandler::RestartButtonPressed));
    MakeButton(timeup, "NextButton", "Skip level", kCenter, {0, -80}, {300, 70},
               Bind(gbh, &GameplayButtonsHandler::NextButtonPressed));
    MakeButton(timeup, "HomeButton", "Main menu", kCenter, {0, -170}, {300, 70},
               Bind(gbh, &GameplayButtonsHandler::HomeButtonPressed));
    timeup.SetActive(false);

    gbh.gameFailScreen = &fail;
    gbh.gamePauseScreen = &pause;
    gbh.timeUpScreen = &timeup;
    gbh.levelObjectiveScreen = &objective;

    // The level countdown, lit by the controller in the timed mode only; beside the top banner,
    // which would hide the time left, and clear of the road ahead.
    GameObject& countdown = Panel(hud, "Countdown", kTopLeft, {365, -50}, {200, 70}, kPanel);
    Timer& timer = countdown.AddComponent<Timer>();
    timer.timer = GameplayMap::kCountdownSeconds;
    timer.timerText = &Label(countdown, "TimerText", "02:00", kCenter, {}, {200, 70}, 40);
    countdown.SetActive(false);
    gp.timer = &countdown;

    GameObject& parking = Panel(hud, "ParkingImage", kCenter, {0, 200}, {400, 80}, kPanel);
    Label(parking, "Text", "PARK HERE", kCenter, {}, {400, 80}, 36);

    // Numbering first, so the stored index is right before the manager reads it.
    GameObject& manager = scene.CreateObject("LevelManager");
    LevelNumbering& numbering = manager.AddComponent<LevelNumbering>();
    numbering.objectiveScreen = &objective;
    GameManager& gm = manager.AddComponent<GameManager>();
    GameObject& level_objects = scene.CreateObject("LevelObjects");
    for (int i = 0; i < 18; ++i) {
        const LevelRow& row = kLevelTable[static_cast<std::size_t>(i)];
        LevelInfo info;
        info.playerPos = gp.parkingPoints[static_cast<std::size_t>(row.start)];
        info.levelTime = GameplayMap::kCountdownSeconds;
        info.ObjectiveText = kObjectives[i];
        gm.levelsInfo.push_back(info);
        // A signpost at the start that names the level's destination.
        GameObject& lo = level_objects.AddChild("Level" + std::to_string(i + 1));
        const auto& p = kPoints[static_cast<std::size_t>(row.start)];
        Place(lo, p.x + 8.f, p.z, p.yaw);
        lo.AddChild(std::string("Signpost to ") +
                    kPointNames[static_cast<std::size_t>(row.destination)]);
        lo.SetActive(false);
        gm.LevelObjects.emplace_back(&lo);
    }
    gm.timer = &timer;
    gm.ObjectiveText = &objective_text;
    gm.parkingImage = &parking;
    gm.rateUsDialogue.build = [](GameObject* parent) -> GameObject* {
        GameObject* root = parent;
        if (!root) root = &CanvasRoot(SceneManager::GetActiveScene(), "RateUsDialogue", 30);
        auto& rate = root->AddComponent<RateUsController>();
        rate.links = MenuStoreLinks();  // one set of store addresses for the whole game
        FullPanel(*root, "Dim", kDim);
        Panel(*root, "Frame", kCenter, {}, {560, 320}, kPanel);
        Label(*root, "Title", "Enjoying the drive? Rate us!", kCenter, {0, 80}, {520, 60}, 32);
        MakeButton(*root, "YesButton", "Rate", kCenter, {-120, -60}, {200, 70},
                   Bind(rate, &RateUsController::YesButtonPressed));
        MakeButton(*root, "NotNowButton", "Not now", kCenter, {120, -60}, {200, 70},
                   Bind(rate, &RateUsController::NotNow));
        return root;
    };
}

// The controls of the other mobile control schemes, beside the pedals and arrows; which of
// them show is the scheme's.
void BuildDrivingControls(GameObject& hud, GameObject& gas, GameObject& brake, GameObject& left,
                          GameObject& right, Toggle& wheel_toggle) {
    GameObject& wheel_obj = hud.AddChild("SteeringWheel");
    AddRect(wheel_obj).At(kBottomLeft, {160, 140}, {230, 230});
    auto& wheel = wheel_obj.AddComponent<SteeringWheelControl>();
    Image& rim = wheel_obj.AddComponent<Image>();
    rim.sprite = "steering_wheel";
    rim.color = {0.16f, 0.17f, 0.2f, 1.f};
    wheel.rim = &rim;
    // The angle reads on the hub, which stays upright as the rim turns round it.
    wheel.angleText = &Label(wheel_obj, "Angle", "0°", kCenter, {}, {80, 36}, 22);

    GameObject& stick_obj =
        Panel(hud, "Joystick", kBottomLeft, {160, 150}, {220, 220}, {0.1f, 0.12f, 0.16f, 0.75f});
    stick_obj.GetComponent<Image>()->sprite = "stick_base";
    auto& stick = stick_obj.AddComponent<JoystickControl>();
    GameObject& knob = Panel(stick_obj, "Knob", kCenter, {}, {96, 96}, kButton);
    knob.GetComponent<Image>()->sprite = "stick_knob";
    knob.GetComponent<Image>()->raycastTarget = false;
    stick.knob = knob.GetComponent<RectTransform>();

    GameObject& tilt_obj = Panel(hud, "TiltSteering", kBottomLeft, {160, 80}, {220, 50}, kPanel);
    tilt_obj.AddComponent<TiltSteering>().say = [](const std::string& text) { Toasts::Show(text); };
    tilt_obj.GetComponent<Image>()->raycastTarget = false;
    Label(tilt_obj, "Text", "TILT TO STEER", kCenter, {}, {220, 50}, 22);

    // The touch buttons are the scheme until the player picks another.
    wheel_obj.SetActive(false);
    stick_obj.SetActive(false);
    tilt_obj.SetActive(false);
    auto& controls = hud.AddComponent<DrivingControls>();
    controls.arrows = {&left, &right};
    controls.pedals = {&gas, &brake};
    controls.wheel = &wheel_obj;
    controls.stick = &stick_obj;
    controls.tilt = &tilt_obj;
    controls.wheelToggle = &wheel_toggle;
}

// Speed and gear between the steering and the pedals, the camera's name above them; the way
// to the target beside the top banner.
void BuildReadouts(GameObject& hud, GameObject& map, CameraControllScripts& cameras) {
    GameObject& dash = Panel(hud, "Dashboard", kBottom, {0, 68}, {300, 84}, kPanel);
    dash.GetComponent<Image>()->raycastTarget = false;
    Text& speed = Label(dash, "Speed", "0 km/h", kLeft, {110, 0}, {200, 84}, 40);
    GameObject& gear_box = Panel(dash, "GearBox", kRight, {-48, 0}, {64, 64}, kButton);
    gear_box.GetComponent<Image>()->raycastTarget = false;
    Text& gear = Label(gear_box, "Gear", "1", kCenter, {}, {64, 64}, 40);
    gear.color = {0.1f, 0.08f, 0.05f, 1.f};

    GameObject& cam_name =
        Panel(hud, "CameraName", kBottom, {0, 150}, {320, 50}, {0.f, 0.f, 0.f, 0.55f});
    cam_name.GetComponent<Image>()->raycastTarget = false;
    cam_name.AddComponent<Text>().fontSize = 28;
    cam_name.SetActive(false);

    auto& readout = hud.AddComponent<DrivingHud>();
    readout.speedText = &speed;
    readout.gearText = &gear;
    readout.cameraName = &cam_name;
    readout.cameras = &cameras;

    // Beside the top banner, so the banner never hides the way, and clear of the messages and
    // panels below it.
    GameObject& way =
        Panel(hud, "TargetPointer", kTop, {290, -42}, {220, 60}, {0.f, 0.f, 0.f, 0.45f});
    way.GetComponent<Image>()->raycastTarget = false;
    GameObject& arrow = Panel(way, "Arrow", kLeft, {36, 0}, {52, 52}, {1.f, 0.85f, 0.2f, 1.f});
    arrow.GetComponent<Image>()->sprite = "hud_arrow";
    arrow.GetComponent<Image>()->raycastTarget = false;
    Text& distance = Label(way, "Distance", "0 m", kRight, {-72, 0}, {140, 60}, 34);
    way.SetActive(false);

    GameObject& pickup_icon = map.AddChild("PickupIcon");
    MapIcon& pickup = pickup_icon.AddComponent<MapIcon>();
    pickup.color = {1.f, 0.62f, 0.1f, 1.f};  // the pickup marker's orange
    pickup.SetEnabled(false);

    // Under the pause button and the messages, clear of the way arrow, the minimap and the
    // steering.
    GameObject& gauge = Panel(hud, "LoadGauge", kTopLeft, {160, -182}, {260, 40}, kPanel);
    gauge.GetComponent<Image>()->raycastTarget = false;
    Label(gauge, "Caption", "LOAD", kLeft, {38, 0}, {70, 40}, 22);
    GameObject& bar = Panel(gauge, "Bar", kLeft, {160, 0}, {168, 22}, {0.1f, 0.1f, 0.12f, 0.9f});
    bar.GetComponent<Image>()->raycastTarget = false;
    GameObject& fill = Panel(bar, "Fill", kLeft, {84, 0}, {168, 22}, {0.25f, 0.8f, 0.35f, 1.f});
    Image& fill_image = *fill.GetComponent<Image>();
    fill_image.filled = true;
    fill_image.fillAmount = 1.f;
    fill_image.raycastTarget = false;
    gauge.SetActive(false);
    GameObject& warn =
        Panel(hud, "LoadWarningMessage", kCenter, {0, 120}, {560, 64}, {0.75f, 0.12f, 0.1f, 0.9f});
    warn.GetComponent<Image>()->raycastTarget = false;
    Label(warn, "Text", "LOAD SHIFTING - EASE OFF!", kCenter, {}, {560, 64}, 32);
    warn.SetActive(false);
    auto& load_gauge = hud.AddComponent<LoadGauge>();
    load_gauge.gauge = &gauge;
    load_gauge.fill = &fill_image;
    load_gauge.warning = &warn;

    auto& pointer = hud.AddComponent<TargetPointer>();
    pointer.pointer = &way;
    pointer.arrow = arrow.GetComponent<Image>();
    pointer.distanceText = &distance;
    pointer.pickupIcon = &pickup;
}

// The replay of a lost load: dark bars above and below the chase camera's view, the title in
// the top one and what made the load come off in the bottom one; the driving controls are put
// away while it plays. Skip sits on the left, clear of the end screens' large banner.
void BuildLossReplay(Scene& scene, GameObject& controller, GameObject& hud) {
    LossReplay& replay = controller.AddComponent<LossReplay>();
    replay.hud = &hud;
    GameObject& screen = CanvasRoot(scene, "LossReplay", 40);
    FullPanel(screen, "Blocker", {0.f, 0.f, 0.f, 0.f});
    const Color bar{0.f, 0.f, 0.f, 0.78f};
    GameObject& top = Panel(screen, "TopBar", kTop, {0, -55}, {1280, 110}, bar);
    Label(top, "Title", "REPLAY", kCenter, {0, -8}, {600, 60}, 40).color = {1.f, 0.85f, 0.2f, 1.f};
    GameObject& bottom = Panel(screen, "BottomBar", kBottom, {0, 75}, {1280, 150}, bar);
    Label(bottom, "Lead", "The load came off:", kCenter, {0, 38}, {900, 36}, 26);
    replay.causeText = &Label(bottom, "Cause", "", kCenter, {0, -12}, {900, 60}, 44);
    MakeButton(bottom, "SkipButton", "Skip", kLeft, {90, 0}, {140, 60},
               Bind(replay, &LossReplay::Skip));
    screen.SetActive(false);
    replay.screen = &screen;
}

}  // namespace

const std::array<GameplayMap::Point, 6>& GameplayMap::LevelPoints() {
    return kPoints;
}
const std::array<GameplayMap::Point, 6>& GameplayMap::CargoPoints() {
    return kCargo;
}
std::string_view GameplayMap::Objective(int level_index) {
    if (level_index < 0 || level_index >= 18) return {};
    return kObjectives[level_index];
}

void BuildGameplayScene(Scene& scene) {
    // The controller comes first, so it places and picks the truck before the trucks' own
    // components are created.
    GameObject& controller = scene.CreateObject("GamePlay");
    GamePlay& gp = controller.AddComponent<GamePlay>();
    controller.AddComponent<NewCheck>();
    gp.advirtismentTimer = AdvirtismentTimer(60.f);

    BuildWorld(scene, gp);

    GameObject& hud = CanvasRoot(scene, "HUD", 10);
    // Lowest on the canvas: the buttons drawn over it take their own presses.
    GameObject& touch_area = hud.AddChild("TouchField");
    AddRect(touch_area).Stretch();
    Image& touch_image = touch_area.AddComponent<Image>();
    touch_image.color = {0.f, 0.f, 0.f, 0.f};
    TouchField& touch = touch_area.AddComponent<TouchField>();

    GameObject& cams = scene.CreateObject("Cameras");
    CameraControllScripts& ccs = cams.AddComponent<CameraControllScripts>();
    GameObject& lights = scene.CreateObject("Headlights");
    VehicleHeadlights& vh = lights.AddComponent<VehicleHeadlights>();
    for (int i = 0; i < GameplayMap::kTruckCount; ++i) {
        Built b = BuildTruck(scene, i, touch);
        gp.vehicles.emplace_back(b.truck);
        ccs.MainCamera.emplace_back(b.main);
        ccs.TopCamera.emplace_back(b.top);
        ccs.FrontCamera.emplace_back(b.front);
        vh.headlights.emplace_back(b.lights[0]);
        vh.headlights.emplace_back(b.lights[1]);
    }
    gp.cameras = &ccs;
    DrivingKeys& keys = cams.AddComponent<DrivingKeys>();
    keys.cameras = &ccs;
    keys.horn = gp.horn;

    // Driving controls.
    GameObject& lever_obj = hud.AddChild("GearLever");
    AddRect(lever_obj).At(kBottomRight, {-90, 260}, {140, 60});
    lever_obj.AddComponent<Image>().color = kPanel;
    Slider& lever = lever_obj.AddComponent<Slider>();
    GearLever& gear = lever_obj.AddComponent<GearLever>();
    gear.scrollbar = &lever;
    gear.report = [](GearLever::Position p) {
        GamePlay* g = GamePlay::instance.get();
        if (!g) return;
        if (p == GearLever::Reverse) g->OnReverseSelected();
        if (p == GearLever::Drive) g->OnDriveSelected();
    };
    // The letters sit above the track, where the knob sliding along it leaves them readable.
    Label(lever_obj, "Caption", "D   N   R", kCenter, {0, 46}, {140, 32}, 24);
    keys.lever = &gear;
    auto pedal = [&hud](const char* name, const char* caption, Vec2 anchor, Vec2 pos,
                        HoldButton::Axis axis) -> GameObject& {
        GameObject& o = Panel(hud, name, anchor, pos, {120, 120}, kButton);
        o.AddComponent<HoldButton>().axis = axis;
        Label(o, "Text", caption, kCenter, {}, {120, 120}, 28).color = {0.1f, 0.08f, 0.05f, 1.f};
        return o;
    };
    GameObject& gas = pedal("Gas", "GAS", kBottomRight, {-90, 110}, HoldButton::Axis::Throttle);
    GameObject& brake = pedal("Brake", "BRAKE", kBottomRight, {-230, 110}, HoldButton::Axis::Brake);
    GameObject& left = pedal("Left", "<", kBottomLeft, {90, 110}, HoldButton::Axis::SteerLeft);
    GameObject& right = pedal("Right", ">", kBottomLeft, {230, 110}, HoldButton::Axis::SteerRight);

    MakeButton(hud, "PauseButton", "II", kTopLeft, {60, -60}, {80, 80}, [] {
        if (GamePlay* g = GamePlay::instance.get()) {
            g->ButtonClicked();
            g->PauseButtonClicked();
        }
    });
    MakeButton(hud, "CameraButton", "CAM", kTopRight, {-60, -290}, {90, 70},
               Bind(ccs, &CameraControllScripts::CameraControl));
    // Above the steering controls of every scheme, the wheel included.
    MakeButton(hud, "HornButton", "HORN", kBottomLeft, {160, 305}, {110, 70},
               OnGamePlay(&GamePlay::HornPressed));
    GameObject& steer_obj =
        Panel(hud, "SteeringWheelToggle", kTopLeft, {180, -60}, {140, 60}, kPanel);
    Toggle& steer = steer_obj.AddComponent<Toggle>();
    steer.onValueChanged.push_back([](bool on) {
        if (GamePlay* g = GamePlay::instance.get()) g->ChangeSteeringMode(on);
    });
    Label(steer_obj, "Text", "WHEEL", kCenter, {}, {140, 60}, 24);

    GameObject& map = Panel(hud, "Minimap", kTopRight, {-120, -120}, {200, 200}, kPanel);
    gp.minimap = &map.AddComponent<Minimap>();
    GameObject& icon = map.AddChild("DropOffIcon");
    gp.target = &icon.AddComponent<MapIcon>();
    gp.target->color = {0.2f, 0.9f, 0.35f, 1.f};  // the drop-off's own green

    BuildDrivingControls(hud, gas, brake, left, right, steer);
    BuildReadouts(hud, map, ccs);

    BuildLevelFlow(scene, hud, gp);
    BuildLossReplay(scene, controller, hud);
}

}  // namespace haul

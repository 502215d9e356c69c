// The gameplay subsystem as scripted runs see it: the operations `call` reaches, the driving
// and contact commands, and the truck and level dumps.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ads/advirtisment_timer.h"
#include "ads/level_stopwatch.h"
#include "engine/input.h"
#include "engine/script.h"
#include "gameplay/camera_rig.h"
#include "gameplay/cameras.h"
#include "gameplay/cargo_collision.h"
#include "gameplay/driving_controls.h"
#include "gameplay/game_play.h"
#include "gameplay/level_flow.h"
#include "gameplay/loss_replay.h"
#include "looks/sky.h"
#include "physics/physics.h"
#include "physics/vehicle.h"
#include "runlong/game_constants.h"
#include "runlong/value_passer.h"
#include "scenes/gameplay_scene.h"
#include "scenes/modules.h"
#include "ui/ui.h"

namespace haul {
namespace {

using Words = std::vector<ScriptWord>;

// Two decimals for every value, with the sign of a rounded zero removed: -0.004 prints as "-0.00"
// and is returned as "0.00", so tiny jitter round zero does not change a dump. Text longer than 31
// characters is cut by snprintf.
std::string Fixed(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    std::string s = buf;
    return s == "-0.00" ? "0.00" : s;
}

std::string Short(float v) {
    return FormatNumber(static_cast<double>(v));
}

// A quoted word is refused even if it holds digits, so "1" in quotes is text and not a number. In
// that case `out` is left unset, and callers must check the result before using it.
bool Number(const ScriptWord& w, float& out) {
    return !w.quoted && ParseScriptFloat(w.text, out);
}

// The walk is not stopped at the first match; the `!found` test keeps that match while the
// remaining objects are passed over. Inactive objects don't count, so of several objects with one
// tag only those switched on can be picked. Null when there is none.
GameObject* FirstActiveTagged(const std::string& tag) {
    GameObject* found = nullptr;
    Engine::ForEachObject([&](GameObject& o) {
        if (!found && o.activeInHierarchy() && o.CompareTag(tag)) found = &o;
    });
    return found;
}

// Gives the lowest active entry and skips empty references. -1 means that none is active, and the
// level dump prints it as it is.
int ActiveIndex(const std::vector<Ref<GameObject>>& list) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->activeInHierarchy()) return static_cast<int>(i);
    return -1;
}

// An index outside the list gives null, the same as an empty entry, so callers have one case to
// check. The vehicle selection is used as an index here without being checked first.
GameObject* Pick(const std::vector<Ref<GameObject>>& list, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= list.size()) return nullptr;
    return list[static_cast<std::size_t>(i)].get();
}

// As in the other commands here, an empty result means done and any other text is the complaint.
// The words alternate between name and value, as in "throttle 1 steer -0.5 brake 0", and their
// order is fixed.
std::string Drive(const Words& w, ScriptContext&) {
    const char* usage = "drive throttle T steer S brake B";
    if (w.size() != 6 || w[0].text != "throttle" || w[2].text != "steer" || w[4].text != "brake")
        return usage;
    // All three values are parsed before any is applied, so a bad last word leaves the driving
    // input as it was.
    float t, s, b;
    if (!Number(w[1], t) || !Number(w[3], s) || !Number(w[5], b)) return usage;
    // Out of range is pressed as far as it goes: throttle and brake 0..1, steer -1..1.
    DrivingInput::Set(t, s, b);
    return "";
}

// Shifts by moving the on-screen lever's slider instead of setting the truck's gear, so the change
// takes the path a player's drag would. The positions follow the lever's D N R caption: 0 for
// drive, 0.5 for neutral, 1 for reverse.
std::string Gear(const Words& w, ScriptContext& ctx) {
    if (!ctx.started) return "gear needs `start` first";
    if (w.size() != 1) return "gear drive|neutral|reverse";
    float value;
    if (w[0].text == "drive") {
        value = 0.f;
    } else if (w[0].text == "neutral") {
        value = 0.5f;
    } else if (w[0].text == "reverse") {
        value = 1.f;
    } else {
        return "gear drive|neutral|reverse";
    }
    GearLever* lever = Engine::FindFirst<GearLever>();
    if (!lever || !lever->scrollbar) return "gear: no gear lever on an active object";
    lever->scrollbar->SetValue(value);
    return "";
}

// Reports a trigger contact between the player's truck and an object without moving either, so a
// script can reach a pickup or drop-off without driving there. Distance is not looked at. "touch
// DropOff" finds a drop-off only once one has been activated.
std::string Touch(const Words& w, ScriptContext& ctx) {
    if (!ctx.started) return "touch needs `start` first";
    if (w.size() != 1) return "touch TAG";
    Vehicle* truck = Vehicle::ActivePlayer();
    if (!truck) return "touch: no player truck";
    GameObject* other = FirstActiveTagged(w[0].text);
    if (!other) return "touch: no active object tagged " + w[0].text;
    Physics::SendTrigger(truck->gameObject(), *other);
    return "";
}

// Reports a collision between a tagged object and a guarded surface, such as one of the fields.
// The surface is the first enabled CargoCollision that has a collider, wherever it lies, so the
// command can't be used to choose a particular field.
std::string Hit(const Words& w, ScriptContext& ctx) {
    if (!ctx.started) return "hit needs `start` first";
    if (w.size() != 1) return "hit TAG";
    GameObject* other = FirstActiveTagged(w[0].text);
    if (!other) return "hit: no active object tagged " + w[0].text;
    CargoCollision* guard = nullptr;
    // The search hands over plain components, hence the cast. Returning true ends it, and the
    // match is carried out through `guard`.
    Engine::FindFirstImpl([&](Component& c) {
        auto* cc = dynamic_cast<CargoCollision*>(&c);
        if (cc && cc->enabled() && cc->gameObject().GetComponent<Collider>()) {
            guard = cc;
            return true;
        }
        return false;
    });
    if (!guard) return "hit: no active collider with CargoCollision";
    Physics::SendCollision(*other, guard->gameObject());
    return "";
}

// Pointer ids tell fingers apart; without one, move and up mean the pointer that went down
// last, so a one-finger script needs none.
std::string Pointer(const Words& w, ScriptContext& ctx) {
    if (!ctx.started) return "pointer needs `start` first";
    const char* usage = "pointer down X Y [ID] | pointer move X Y [ID] | pointer up [ID]";
    if (w.empty()) return usage;
    // "" when the word is a pointer id, else what is wrong with it.
    auto id_of = [usage](const ScriptWord& word, int& id) -> std::string {
        float f = 0.f;
        // Ids are parsed as floats like every other number, so 1.5 has to be turned away here
        // instead of being cut down to 1.
        if (!Number(word, f) || f != std::floor(f)) return usage;
        // The range test comes before the cast because converting a float that an int can't hold
        // is undefined.
        if (f < 0.f || f > 9.f) return "pointer: the id is 0 to 9";
        id = static_cast<int>(f);
        return "";
    };
    // Lifting takes no coordinates, so it is dealt with before X and Y are required. The pointer
    // goes up where it last was. With more than one word after "up" the command falls through and
    // ends in the usage text.
    if (w[0].text == "up" && w.size() <= 2) {
        int id = UiPointer::LastPointer();
        if (w.size() == 2)
            if (std::string bad = id_of(w[1], id); !bad.empty()) return bad;
        UiPointer::Up(UiPointer::PositionOf(id), id);
        return "";
    }
    float x, y;
    if (w.size() < 3 || w.size() > 4 || !Number(w[1], x) || !Number(w[2], y)) return usage;
    float notches;
    if (w[0].text == "wheel") {
        // The fourth word counts wheel notches, not a pointer id. The branch therefore comes
        // before the id is parsed, which would refuse values such as -1 or 0.5.
        if (w.size() != 4 || !Number(w[3], notches)) return "pointer wheel X Y N";
        UiPointer::Wheel({x, y}, notches);
        return "";
    }
    // Without an id, "down" is always pointer 0, so a script that wants a second finger must name
    // it. A move without an id follows whichever pointer went down last.
    int id = w[0].text == "down" ? 0 : UiPointer::LastPointer();
    if (w.size() == 4)
        if (std::string bad = id_of(w[3], id); !bad.empty()) return bad;
    if (w[0].text == "down") {
        UiPointer::Down({x, y}, id);
        return "";
    }
    if (w[0].text == "move") {
        UiPointer::Move({x, y}, id);
        return "";
    }
    // Reached by an unknown action with valid coordinates, such as "tap 10 20".
    return usage;
}

// Unlike `drive`, which hands on values beyond the range, this refuses them: "tilt 1.5" returns
// the usage text and the earlier tilt stays.
std::string Tilt(const Words& w, ScriptContext&) {
    float t;
    if (w.size() != 1 || !Number(w[0], t) || t < -1.f || t > 1.f) return "tilt S (-1..1)";
    Input::SetTilt(t);
    return "";
}

// The scheme comes from the stored setting, while `shown` is asked of the controls component in
// the scene and reads "none" without one. Both enums are printed as plain numbers, so reordering
// their values would change what scripts see.
void DumpControls(ScriptContext& ctx) {
    const DrivingInput& in = DrivingInput::Current();
    std::string shown = "none";
    if (auto* dc = Engine::FindFirst<DrivingControls>())
        shown = std::to_string(static_cast<int>(dc->shown()));
    ctx.emit("dump", "controls scheme " +
                         std::to_string(static_cast<int>(VehicleSettings::mobileController())) +
                         " shown " + shown + " throttle " + Short(in.throttle) + " steer " +
                         Short(in.steer) + " brake " + Short(in.brake));
}

// The carrier sits on the truck's "CargoHolder" child, so the search goes through the children. A
// truck without one counts as carrying 0 loads.
int LoadsOn(Vehicle& v) {
    auto* carrier = v.gameObject().GetComponentInChildren<LoadCarrier>();
    return carrier ? carrier->loadCount() : 0;
}

void DumpTruck(ScriptContext& ctx) {
    GamePlay* gp = GamePlay::instance.get();
    ValuePasser* vp = ValuePasser::instance.get();
    Vehicle* v = Vehicle::ActivePlayer();
    if (!gp || !vp || !v) {
        ctx.emit("dump", "truck none");
        return;
    }
    // The truck is found in the controller's list by address, not by the selection, so the dump
    // shows which truck is really being driven. -1 means the active truck is not in that list.
    int index = -1;
    for (std::size_t i = 0; i < gp->vehicles.size(); ++i)
        if (gp->vehicles[i].get() == &v->gameObject()) index = static_cast<int>(i);
    // The heading bias is read from the main camera of the selected vehicle, even if another view
    // is showing. It stays 0 if the cameras, the entry or the rig is absent.
    float bias = 0.f;
    if (gp->cameras)
        if (GameObject* cam = Pick(gp->cameras->MainCamera, vp->selectedVehicle))
            if (auto* rig = cam->GetComponent<FreeLookRig>()) bias = rig->headingBias;
    Vec3 p = v->gameObject().position();
    ctx.emit("dump", "truck index " + std::to_string(index) + " x " + Fixed(p.x) + " z " +
                         Fixed(p.z) + " yaw " + Fixed(v->gameObject().yaw()) + " speed " +
                         Fixed(v->speed()) + " gear " + std::to_string(v->currentGear) +
                         " neutral " + (v->NGear ? "true" : "false") + " bias " + Short(bias) +
                         " pitch " + Fixed(PitchOf(v->gameObject().rotation())) + " roll " +
                         Fixed(RollOf(v->gameObject().rotation())) + " loads " +
                         std::to_string(LoadsOn(*v)));
}

// How the truck is handling and how its load rides: the sideways and forward pull in g, how
// much the tyres slide, how much weight a turn has moved across, the ground's grip, and the
// load's security, slides begun and the reason it left the bed (quoted, "" while it rides).
void DumpHandling(ScriptContext& ctx) {
    Vehicle* v = Vehicle::ActivePlayer();
    if (!v) {
        ctx.emit("dump", "handling none");
        return;
    }
    // A truck without a carrier is reported like one with nothing wrong: security 1.00, no shifts
    // and an empty cause.
    auto* carrier = v->gameObject().GetComponentInChildren<LoadCarrier>();
    const std::string cause = carrier ? carrier->lossCause() : "";
    // Dividing by 9.81 turns m/s² into g, so a sideways pull of 4.905 prints as 0.50.
    ctx.emit("dump", "handling lateral " + Fixed(v->lateralAcceleration() / 9.81f) + " forward " +
                         Fixed(v->forwardAcceleration() / 9.81f) + " slide " + Fixed(v->slide()) +
                         " tip " + Fixed(v->tipRisk()) + " grip " + Fixed(v->surface().grip) +
                         " security " + Fixed(carrier ? carrier->security() : 1.f) + " shifts " +
                         std::to_string(carrier ? carrier->shiftCount() : 0) + " cause \"" + cause +
                         "\"");
}

// Writes one line for each active body. `any` makes sure that a scene with none still answers,
// with "bodies none".
void DumpBodies(ScriptContext& ctx) {
    bool any = false;
    Physics::ForEachBody([&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        any = true;
        Vec3 p = o.position();
        ctx.emit("dump",
                 "body " + o.name() + " x " + Fixed(p.x) + " y " + Fixed(p.y) + " z " + Fixed(p.z));
    });
    if (!any) ctx.emit("dump", "bodies none");
}

void DumpLevel(ScriptContext& ctx) {
    GamePlay* gp = GamePlay::instance.get();
    ValuePasser* vp = ValuePasser::instance.get();
    if (!gp || !vp) {
        ctx.emit("dump", "level none");
        return;
    }
    std::string camera = "none";
    if (gp->cameras) {
        const auto& c = *gp->cameras;
        int s = vp->selectedVehicle;
        // A view counts as lit only if the selected vehicle has that camera and it is active in
        // the hierarchy. An index out of range leads to "none" through Pick.
        auto lit = [s](const std::vector<Ref<GameObject>>& list) {
            GameObject* o = Pick(list, s);
            return o && o->activeInHierarchy();
        };
        // If more than one were active at once, the main camera would be named before the top one,
        // and the top one before the front one.
        if (lit(c.MainCamera)) {
            camera = "main";
        } else if (lit(c.TopCamera)) {
            camera = "top";
        } else if (lit(c.FrontCamera)) {
            camera = "front";
        }
    }
    bool timer = gp->timer && gp->timer->activeInHierarchy();
    // -1 can't be mistaken for a time of day, so it marks a scene without a sky.
    float hour = gp->skyDome ? gp->skyDome->hour() : -1.f;
    // The level is the selection's own number, counted from 1, while dropoff and cargo are
    // positions in the point lists, counted from 0. "dropoff 0" is therefore the first point, and
    // -1 means none is lit.
    ctx.emit("dump", "level mode " + std::to_string(vp->selectedMode) + " level " +
                         std::to_string(vp->selectedLevel) + " dropoff " +
                         std::to_string(ActiveIndex(gp->dropOffPoints)) + " cargo " +
                         std::to_string(ActiveIndex(gp->CargoIndicators)) + " timer " +
                         (timer ? "true" : "false") + " hour " + Short(hour) + " camera " + camera);
}

// Type and operation names are the scripts' vocabulary and have to stay stable even if the C++
// names change. The commands and dumps are plain functions that find their objects on each call,
// so they can be registered before any scene exists.
void RegisterOnce() {
    auto& ops = OpRegistry::Get();
    ops.Type<GamePlay>("GamePlay")
        .Op("ChangeSteeringMode", &GamePlay::ChangeSteeringMode)
        .Op("PauseButtonClicked", &GamePlay::PauseButtonClicked)
        .Op("ButtonClicked", &GamePlay::ButtonClicked)
        .Op("HornPressed", &GamePlay::HornPressed);
    ops.Type<GameplayButtonsHandler>("GameplayButtonsHandler")
        .Op("PauseButtonPressed", &GameplayButtonsHandler::PauseButtonPressed)
        .Op("ResumeButtonPressed", &GameplayButtonsHandler::ResumeButtonPressed)
        .Op("HomeButtonPressed", &GameplayButtonsHandler::HomeButtonPressed)
        .Op("RestartButtonPressed", &GameplayButtonsHandler::RestartButtonPressed)
        .Op("NextButtonPressed", &GameplayButtonsHandler::NextButtonPressed)
        .Op("LevelObjectiveOKButtonPressed", &GameplayButtonsHandler::LevelObjectiveOKButtonPressed)
        .Op("ShowObjectiveScreen", &GameplayButtonsHandler::ShowObjectiveScreen)
        .Op("LevelFailed", &GameplayButtonsHandler::LevelFailed)
        .Op("TimeUp", &GameplayButtonsHandler::TimeUp);
    ops.Type<GameManager>("GameManager")
        .Op("Levelfailed", &GameManager::Levelfailed)
        .Op("RateUsDiagloueShowController", &GameManager::RateUsDiagloueShowController);
    ops.Type<Timer>("Timer").Op("StartTimer", &Timer::StartTimer);
    ops.Type<LossReplay>("LossReplay")
        .Op("Replay", &LossReplay::Replay)
        .Op("Skip", &LossReplay::Skip);
    ops.Type<CameraControllScripts>("CameraControllScripts")
        .Op("CameraControl", &CameraControllScripts::CameraControl);
    // Scripts and pictures pick the time of day the level would otherwise draw at random.
    ops.Type<SkyController>("SkyController").Op("SetHour", &SkyController::SetHour);

    ScriptCommands::Add("drive", Drive);
    ScriptCommands::Add("gear", Gear);
    ScriptCommands::Add("touch", Touch);
    ScriptCommands::Add("hit", Hit);
    ScriptCommands::Add("pointer", Pointer);
    ScriptCommands::Add("tilt", Tilt);
    ScriptCommands::AddDump("controls", DumpControls);
    ScriptCommands::AddDump("truck", DumpTruck);
    ScriptCommands::AddDump("handling", DumpHandling);
    ScriptCommands::AddDump("level", DumpLevel);
    ScriptCommands::AddDump("bodies", DumpBodies);
}

void InstallScenes() {
    SceneManager::AddBuilder(GameConstants::Gameplay, BuildGameplayScene);
    // The primary ad client pauses the running level's stopwatch while its interstitial is up;
    // a controller whose scene has been left reads as absent. Set with the build list, as it
    // belongs to the world that plays these scenes.
    LevelStopwatch::SetSource([]() -> AdvirtismentTimer* {
        // Looked up on each call, because the controller is replaced whenever the scene is built
        // anew. The pointer leads into the GamePlay object itself and is good only while that
        // object lives.
        GamePlay* gp = GamePlay::instance.get();
        return gp ? &gp->advirtismentTimer : nullptr;
    });
}

// Input, vehicle settings, the tilt notice and physics are reached through static functions and
// belong to no scene. Without this, what one run left behind, such as a held throttle, would carry
// over into the next.
void BeginRun(ScriptContext&) {
    DrivingInput::Reset();
    VehicleSettings::Reset();
    TiltSteering::ResetNotice();
    Physics::Reset();
}

}  // namespace

GameModule GameplayModule() {
    // The slots go by position, so their order matters. The last hook clears only the input and
    // physics; the vehicle settings and tilt notice are left to BeginRun.
    return GameModule{"gameplay", RegisterOnce, InstallScenes, BeginRun, [] {
                          DrivingInput::Reset();
                          Physics::Reset();
                      }};
}

}  // namespace haul

// The gameplay scene's controller: places the chosen truck for the level, lights the level's
// cargo marker and drop-off, runs the in-level advertisement stopwatch and swings the chase
// camera between drive and reverse.
#pragma once

#include <array>
#include <vector>

#include "ads/advirtisment_timer.h"
#include "engine/audio.h"
#include "engine/engine.h"
#include "gameplay/camera_rig.h"
#include "looks/minimap.h"
#include "looks/sky.h"

namespace haul {

class CameraControllScripts;

// One row of the level table: where the truck starts, how it is turned, where it delivers.
struct LevelRow {
    int start;
    float yaw;
    int destination;
    int cargo;
};

// Levels 1 to 18 of modes 0 and 2; the yaw belongs to the start point, the cargo marker has
// the start point's index.
inline constexpr std::array<LevelRow, 18> kLevelTable{{
    {0, 0.f, 1, 0},
    {2, 180.f, 3, 2},
    {4, 180.f, 5, 4},
    {1, 90.f, 0, 1},
    {3, 0.f, 2, 3},
    {5, 200.f, 4, 5},
    {0, 0.f, 3, 0},
    {3, 0.f, 0, 3},
    {0, 0.f, 5, 0},
    {5, 200.f, 0, 5},
    {2, 180.f, 1, 2},
    {1, 90.f, 2, 1},
    {2, 180.f, 5, 2},
    {5, 200.f, 2, 5},
    {4, 180.f, 1, 4},
    {1, 90.f, 4, 1},
    {4, 180.f, 3, 4},
    {3, 0.f, 4, 3},
}};

// The row of a level number from 1, or nullptr outside 1 to 18.
const LevelRow* LevelRowOf(int level);

class GamePlay : public NamedComponent<GamePlay> {
  public:
    static constexpr const char* kTypeName = "GamePlay";
    static constexpr WorldSlot<GamePlay> instance{};

    Ref<Minimap> minimap;
    Ref<MapIcon> target;
    std::vector<Ref<GameObject>> parkingPoints;
    std::vector<Ref<GameObject>> dropOffPoints;
    std::vector<Ref<GameObject>> vehicles;
    Ref<FreeLookRig> cinemachineFL;
    bool isReverse = false;
    bool isDrive = false;
    Ref<GameObject> timer;
    std::vector<Ref<GameObject>> CargoIndicators;
    Ref<CameraControllScripts> cameras;
    Ref<AudioSource> horn;
    Ref<SkyController> skyDome;
    AdvirtismentTimer advirtismentTimer;

    void OnCreated() override;
    void OnBeforeFirstFrame() override;
    void OnFrame() override;

    void ChangeSteeringMode(bool value);
    void PauseButtonClicked();
    void ButtonClicked();
    // The horn button of the driving controls.
    void HornPressed();

    // The gear lever's report: drive swings the chase camera forward, reverse around.
    void OnDriveSelected();
    void OnReverseSelected();

  private:
    FreeLookRig* MainRig() const;
};

// A marker component without behaviour.
class NewCheck : public NamedComponent<NewCheck> {
  public:
    static constexpr const char* kTypeName = "NewCheck";
    void OnBeforeFirstFrame() override {}
    void OnFrame() override {}
};

}  // namespace haul

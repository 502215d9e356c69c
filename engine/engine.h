// The engine: scenes and the build list, the two clocks, and the frame loop.
//
// All of it acts on the current world (engine/world.h): whoever runs the game makes one, and a
// fresh world is a fresh start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.h"
#include "engine/routine.h"
#include "engine/world.h"

namespace haul {

class Time {
  public:
    // Scaled game time: frame delta times the time scale.
    static float deltaTime();
    static double time();
    // Unscaled real time.
    static float unscaledDeltaTime();
    static double realtimeSinceStartup();
    static float timeScale();
    static void SetTimeScale(float scale);
    static std::uint64_t frameCount();
};

class Scene {
  public:
    const std::string& name() const { return name_; }
    int buildIndex() const { return build_index_; }
    // A new root object. While a scene is being built nothing is created or enabled; that
    // happens for the whole scene once it is complete.
    GameObject& CreateObject(std::string name);
    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    GameObject* FindRoot(std::string_view name) const;
    World& world() const { return *world_; }

  private:
    friend class Engine;
    friend class GameObject;
    friend struct EngineInternals;
    std::string name_;
    int build_index_ = -1;
    World* world_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> roots_;
};

struct SceneDef {
    std::string name;
    std::vector<std::function<void(Scene&)>> builders;  // run in order to fill the scene
};

// A background scene load. The scene is ready one frame after the request; it replaces the
// active scene at the start of the first frame in which it is ready and allowed to activate.
class SceneLoad {
  public:
    bool allowSceneActivation = false;
    bool isDone() const { return done_; }
    const std::string& sceneName() const { return name_; }

  private:
    friend class Engine;
    friend class SceneManager;
    friend struct EngineInternals;
    std::string name_;
    std::uint64_t ready_frame_ = 0;
    bool ready_ = false;
    bool done_ = false;
};

class SceneManager {
  public:
    // The build list. Scenes are referred to by name; the position is the build index.
    static void SetBuildList(std::vector<SceneDef> scenes);
    static std::vector<SceneDef>& BuildList();
    // Adds a builder to a scene of the build list (subsystems fill shared scenes this way).
    static void AddBuilder(std::string_view scene, std::function<void(Scene&)> builder);
    // Loads at once: the scene replaces the active one at the start of the next frame.
    static void LoadScene(std::string_view name);
    // Loads in the background with activation held back until the flag is set.
    static std::shared_ptr<SceneLoad> LoadSceneAsync(std::string_view name);
    static Scene& GetActiveScene();
    static bool HasActiveScene();
    // Called when a scene has been built and is about to create its components.
    static void AddActivatedHook(std::function<void(const Scene&)> hook);
};

class Engine {
  public:
    // Builds the first scene of the build list at once, with time at zero.
    static void Boot();
    // Loads the named scene at once, as the first scene (tests).
    static void BootScene(std::string_view name);
    // Runs one frame that advances unscaled time by `unscaled_dt` seconds.
    //
    // Frame order:
    //  1. clocks advance;
    //  2. a pending scene change replaces the active scene (old objects destroyed, new scene
    //     built whole, then every component created and enabled);
    //  3. "before first frame" for every enabled component that has not had it yet;
    //  4. "every frame" for every started, enabled component on an active object;
    //  5. scheduled calls that are due, then timed routines whose wait is over, then tweens;
    //  6. background services finish their due work; posted main-thread actions run;
    //  7. end-of-frame destruction; memory of everything destroyed this frame is freed.
    static void Frame(double unscaled_dt);

    // Every frame, after posted actions (step 6), before destruction. Used by tweening and
    // the frontend; returns a token to remove it.
    static int AddFrameHook(std::function<void()> hook);
    static void RemoveFrameHook(int id);

    // Every live object, depth first: the active scene's roots, then the run-long ones.
    static void ForEachObject(const std::function<void(GameObject&)>& fn);
    // The first component of type T on an active object, in that order.
    template <class T>
    static T* FindFirst() {
        T* found = nullptr;
        FindFirstImpl([&found](Component& c) {
            if (auto* t = dynamic_cast<T*>(&c)) {
                found = t;
                return true;
            }
            return false;
        });
        return found;
    }
    static void FindFirstImpl(const std::function<bool(Component&)>& match);

    // Tells every component of every live object that the app paused or resumed.
    static void SendApplicationPause(bool paused);

    static Scene& RunLongRoot();
    static std::size_t LiveComponentCount();

  private:
    friend class GameObject;
    friend class Component;
    friend class Scene;
    friend struct WaitForSeconds;
    friend struct WaitForSecondsRealtime;
    friend struct NextFrame;
    friend class SceneManager;
};

}  // namespace haul

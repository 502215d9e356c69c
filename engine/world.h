// The owner of one run of the game: the scene tree, the clocks, input, the frame's queues, and
// every other library's share of the run (the store, the physics world, the simulated networks,
// the registered instances), each made on first use and dropped with the world.
//
// Whoever runs the game makes one: `haul run`'s session, the window, each benchmark, each test.
// While it lives it is the world that the engine's calls act on (`Time::`, `SceneManager::`,
// `PrefsStore::Get()`...); a world made while another lives stands in front of it until it goes,
// so a test can build a fresh one for one case. Nothing of one world outlives it.
#pragma once

#include <cassert>
#include <memory>
#include <utility>
#include <vector>

#include "engine/object.h"

namespace haul {

struct EngineState;
struct MainThreadQueues;

class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world the engine's calls act on: the one made last of those that live.
    static World& Current() {
        assert(current_ && "no world: make a haul::World for the run");
        return *current_;
    }
    static bool Exists() { return current_ != nullptr; }

    // This world's own T (a library's share of the run), made on first use. Shares go in the
    // reverse order they were made, after the scene tree, so a component's destructor still
    // finds the services it used.
    template <class T>
    T& Part() {
        const void* key = &kPartKey<T>;
        for (auto& p : parts_) {
            if (p.key == key) {
                assert(p.ptr && "a world's share used after it went");
                return *static_cast<T*>(p.ptr);
            }
        }
        T* raw = new T();  // may make the parts it needs first; T may befriend World for this
        parts_.push_back(PartEntry{key, raw, [](void* p) { delete static_cast<T*>(p); }});
        return *raw;
    }
    // This world's T if it has been made, else nullptr.
    template <class T>
    T* FindPart() const {
        for (auto& p : parts_)
            if (p.key == &kPartKey<T>) return static_cast<T*>(p.ptr);
        return nullptr;
    }

    EngineState& engine() { return *engine_; }
    // Made with the world, never looked up: other threads post through it.
    MainThreadQueues& queues() { return *queues_; }

  private:
    template <class T>
    static constexpr char kPartKey = 0;  // its address names the part
    struct PartEntry {
        const void* key;
        void* ptr;
        void (*destroy)(void*);
    };
    std::unique_ptr<EngineState> engine_;
    std::unique_ptr<MainThreadQueues> queues_;
    std::vector<PartEntry> parts_;
    World* previous_ = nullptr;
    // The binding of the running world: the one mutable static the engine keeps.
    static inline World* current_ = nullptr;  // NOLINT: the binding, see above
};

// The registered instance of T in the current world: what a component type's `Instance` names.
// Being an empty constant it can stand where a static handle stood (`Foo::Instance = this`,
// `Foo::Instance->Bar()`, `if (Foo::Instance)`); the handle itself lives in the world, so a
// fresh world starts with none.
template <class T>
class WorldSlot {
  public:
    constexpr WorldSlot() = default;
    T* get() const { return Handle().get(); }
    T* operator->() const { return Handle().operator->(); }
    T& operator*() const { return *Handle(); }
    explicit operator bool() const { return get() != nullptr; }
    const WorldSlot& operator=(T* target) const {
        Handle() = target;
        return *this;
    }
    const WorldSlot& operator=(std::nullptr_t) const {
        Handle().reset();
        return *this;
    }
    void reset() const { Handle().reset(); }
    bool Is(const T* other) const { return Handle().Is(other); }
    operator Ref<T>() const { return Handle(); }  // NOLINT: reads as the handle it replaced
    Ref<T>& Handle() const { return World::Current().Part<Holder>().ref; }

  private:
    struct Holder {
        Ref<T> ref;
    };
};

}  // namespace haul

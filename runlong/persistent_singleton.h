// The base of components that exist exactly once for the whole run.
#pragma once

#include <string>
#include <typeinfo>

#include "engine/engine.h"

namespace haul {

// A registered instance in `slot`, else the first active T in the loaded scenes, else a new T
// on an object of its own (in the active scene). A destroyed instance counts as absent.
template <class T>
T* FindOrCreateInstance(const WorldSlot<T>& slot) {
    if (slot) return slot.get();
    if (T* found = Engine::FindFirst<T>()) {
        slot = found;
        return found;
    }
    Scene& scene =
        SceneManager::HasActiveScene() ? SceneManager::GetActiveScene() : Engine::RunLongRoot();
    GameObject& obj = scene.CreateObject(std::string(T::kTypeName));
    T& made = obj.AddComponent<T>();  // registers itself once created
    if (!slot) slot = &made;
    return &made;
}

template <class T>
class PersistentSingleton : public Component {
  public:
    static constexpr WorldSlot<T> _instance{};

    // The live instance: a registered one, else the first active one in the loaded scenes,
    // else a new one on a new object. A destroyed instance counts as absent.
    static T* Instance() {
        // The creation step of a made instance marks it to survive scene changes.
        return FindOrCreateInstance(_instance);
    }

    std::string_view TypeName() const override { return T::kTypeName; }

  protected:
    // The creation step: the first copy registers and survives scene changes; a later copy
    // removes its object at the end of the frame.
    void OnCreated() override {
        // An instance made by Instance() is already in the slot and survives scene changes too.
        if (!_instance || _instance.Is(static_cast<T*>(this))) {
            _instance = static_cast<T*>(this);
            gameObject().DontDestroyOnLoad();
        } else {
            GameObject::Destroy(&gameObject());
        }
    }
};

}  // namespace haul

// The base of components that exist exactly once for the whole run.
#pragma once

#include <string>
#include <typeinfo>

#include "platform/engine.h"

namespace haul {

template <class T>
class PersistentSingleton : public Component {
  public:
    static inline Ref<T> _instance;

    // The live instance: a registered one, else the first active one in the loaded scenes,
    // else a new one on a new object. A destroyed instance counts as absent.
    static T* Instance() {
        if (_instance) return _instance.get();
        if (T* found = Engine::FindFirst<T>()) {
            _instance = found;
            return found;
        }
        Scene& scene =
            SceneManager::HasActiveScene() ? SceneManager::GetActiveScene() : Engine::RunLongRoot();
        GameObject& obj = scene.CreateObject(std::string(T::kTypeName));
        T& made = obj.AddComponent<T>();
        _instance = &made;
        obj.DontDestroyOnLoad();
        return &made;
    }

    std::string_view TypeName() const override { return T::kTypeName; }

  protected:
    // The creation step: the first copy registers and survives scene changes; a later copy
    // removes its object at the end of the frame.
    void OnCreated() override {
        if (!_instance) {
            _instance = static_cast<T*>(this);
            gameObject().DontDestroyOnLoad();
        } else if (!_instance.Is(static_cast<T*>(this))) {
            GameObject::Destroy(&gameObject());
        }
    }
};

}  // namespace haul

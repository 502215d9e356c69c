// Moving the effect of a network callback onto the game thread.
//
// Network callbacks run on the network's own thread. There they only copy a handle taken on the
// game thread beforehand and post; whether the component still lives, and everything it does,
// is decided on the game thread, in the order the callbacks arrived.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "engine/main_thread.h"
#include "engine/object.h"

namespace haul {

template <class T>
void OnGameThread(const Ref<T>& self, std::type_identity_t<std::function<void(T&)>> effect) {
    MainThreadDispatcher::Post([self, effect = std::move(effect)] {
        if (T* target = self.get()) effect(*target);
    });
}

}  // namespace haul

// The drawing's view of a component: one that is alive and switched on, so a truck's switched-off
// headlight or a destroyed marker is simply not drawn.
#pragma once

#include "engine/engine.h"

namespace haul::frontend {

template <class T>
T* Live(GameObject& o) {
    for (auto& c : o.components()) {
        if (!c->Alive() || !c->enabled()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

}  // namespace haul::frontend

/*
 * Float appends a record to a list held by the current world. Step adds the scaled time to each
 * unfinished record, writes the new amount through its value pointer and removes finished records
 * after the loop. Completion callbacks run inside that loop and may start further tweens.
 */
#include "engine/tween.h"

#include <vector>

#include "engine/object.h"
#include "engine/world.h"

namespace haul {
namespace {

struct FloatTween {
    Ref<Component> owner;
    float* value;
    float from;
    float to;
    float duration;
    double elapsed = 0.0;
    std::function<void()> on_complete;
    bool done = false;
};

struct Tweens {
    std::vector<FloatTween> list;
};

Tweens& T() {
    return World::Current().Part<Tweens>();
}

}  // namespace

void TweenSystem::Float(Component& owner, float& value, float to, float duration,
                        std::function<void()> on_complete) {
    T().list.push_back(FloatTween{Ref<Component>(&owner), &value, value, to, duration, 0.0,
                                  std::move(on_complete)});
}

void TweenSystem::Step(double scaled_dt) {
    auto& list = T().list;
    // Tweens started by a callback land past n and first advance on the next step. Such a push may
    // reallocate the list, hence the access by index.
    std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (list[i].done) continue;
        if (!list[i].owner) {  // the target is gone: the tween dies with it, without completing
            list[i].done = true;
            continue;
        }
        list[i].elapsed += scaled_dt;
        // From 2 to 6 over 0.5, an elapsed 0.125 gives k = 0.25 and the value 3. A zero duration
        // finishes on the first step.
        double k =
            list[i].duration > 0.f ? list[i].elapsed / static_cast<double>(list[i].duration) : 1.0;
        if (k >= 1.0 - 1e-6) {
            *list[i].value = list[i].to;
            list[i].done = true;
            // Moved out before the call, because a callback that adds a tween can relocate the
            // record holding it.
            auto done = std::move(list[i].on_complete);
            if (done) done();
        } else {
            *list[i].value = list[i].from + (list[i].to - list[i].from) * static_cast<float>(k);
        }
    }
    std::erase_if(T().list, [](const FloatTween& t) { return t.done; });
}

}  // namespace haul

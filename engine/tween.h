// Value tweening: a component's number animated to a value over a duration on scaled game time,
// with a completion callback. Tweens advance in the frame's routine step. The UI layer builds
// the image fill-amount tween on it (ui/ui.h).
#pragma once

#include <functional>

namespace haul {

class Component;

class TweenSystem {
  public:
    // Linear from the value's current amount. `value` lives in `owner`: when the owner is
    // destroyed the tween dies with it, without completing.
    static void Float(Component& owner, float& value, float to, float duration,
                      std::function<void()> on_complete = {});
    static void Step(double scaled_dt);
};

}  // namespace haul

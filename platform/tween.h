// Value tweening: an image's fill amount animated to a value over a duration on scaled game
// time, with a completion callback. Tweens advance in the frame's routine step.
#pragma once

#include <functional>

namespace haul {

class Image;

class TweenSystem {
  public:
    // Linear from the image's current fill amount.
    static void FillAmount(Image& image, float to, float duration,
                           std::function<void()> on_complete = {});
    static void Step(double scaled_dt);
    static void Clear();
};

}  // namespace haul

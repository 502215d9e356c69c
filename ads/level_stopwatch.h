// How the primary client finds the running level's advertisement stopwatch without depending
// on the gameplay layer, which sits above it: the gameplay controller registers a source that
// answers with its stopwatch while a live controller exists, and nullptr otherwise.
#pragma once

#include <functional>

namespace haul {

class AdvirtismentTimer;

class LevelStopwatch {
  public:
    static void SetSource(std::function<AdvirtismentTimer*()> source);
    // The live level's stopwatch, or nullptr outside a level.
    static AdvirtismentTimer* Current();
};

}  // namespace haul

/*
 * Keeps the registered lookup function as part of the current world and asks it afresh on each
 * call, answering nullptr when none is set.
 */
#include "ads/level_stopwatch.h"

#include <utility>

#include "engine/world.h"

namespace haul {
namespace {

struct SourceHolder {
    std::function<AdvirtismentTimer*()> source;
};
std::function<AdvirtismentTimer*()>& Source() {
    return World::Current().Part<SourceHolder>().source;
}

}  // namespace

void LevelStopwatch::SetSource(std::function<AdvirtismentTimer*()> source) {
    Source() = std::move(source);
}

AdvirtismentTimer* LevelStopwatch::Current() {
    return Source() ? Source()() : nullptr;
}

}  // namespace haul

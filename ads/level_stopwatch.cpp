#include "ads/level_stopwatch.h"

#include <utility>

namespace haul {
namespace {

std::function<AdvirtismentTimer*()>& Source() {
    static std::function<AdvirtismentTimer*()> source;
    return source;
}

}  // namespace

void LevelStopwatch::SetSource(std::function<AdvirtismentTimer*()> source) {
    Source() = std::move(source);
}

AdvirtismentTimer* LevelStopwatch::Current() {
    return Source() ? Source()() : nullptr;
}

}  // namespace haul

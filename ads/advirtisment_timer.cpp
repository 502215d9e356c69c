/*
 * Measures elapsed time as the current unscaled real time minus a stored start, so nothing has to
 * tick each frame, and a duration of zero counts as finished as soon as the timer starts.
 */
#include "ads/advirtisment_timer.h"

#include "engine/engine.h"
#include "engine/log.h"

namespace haul {
namespace {

float Now() {
    return static_cast<float>(Time::realtimeSinceStartup());
}

}  // namespace

void AdvirtismentTimer::Start() {
    startTime = Now();
    isRunning = true;
}

void AdvirtismentTimer::Stop() {
    Log::Info("Avertisment timer has stopped!");
    isRunning = false;
}

void AdvirtismentTimer::Reset() {
    Log::Info("Avertisment timer has started!");
    startTime = Now();
}

bool AdvirtismentTimer::IsFinished() const {
    return duration <= Now() - startTime;
}

float AdvirtismentTimer::GetElapsedTime() const {
    return Now() - startTime;
}

}  // namespace haul

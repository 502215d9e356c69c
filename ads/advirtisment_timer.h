// A stopwatch on unscaled real time: the in-level advertisement timer reads it, and the primary
// client's interstitial pauses it while the ad covers the level.
#pragma once

namespace haul {

class AdvirtismentTimer {
  public:
    AdvirtismentTimer() = default;
    explicit AdvirtismentTimer(float duration_seconds) : duration(duration_seconds) {}

    void Start();
    void Stop();
    void Reset();
    bool IsRunning() const { return isRunning; }
    bool IsFinished() const;
    float GetElapsedTime() const;

    // Seconds of unscaled time since start-up at the last Start or Reset.
    float startTime = 0.f;
    float duration = 0.f;
    bool isRunning = false;
};

}  // namespace haul

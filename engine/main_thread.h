// Moving work onto the game thread. Outside services (the simulated ad and consent networks)
// call back on threads of their own; they post the effects here and the frame loop runs them
// in posting order, so game state is only ever touched by the game thread.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace haul {

// A world's queue of posted actions and its list of background services.
struct MainThreadQueues {
    std::mutex mutex;
    std::vector<std::function<void()>> actions;
    std::mutex services_mutex;
    std::vector<class BackgroundService*> services;
    std::vector<BackgroundService*> settling;  // kept so a steady frame allocates nothing
};

class MainThreadDispatcher {
  public:
    // Thread-safe. Runs `action` on the game thread during the next frame's posted-actions step.
    static void Post(std::function<void()> action);

    // Game thread only: runs every action posted so far (and any that those post in turn).
    static void RunPending();

    // Drops what is queued; used when a run ends or a test resets the world.
    static void Clear();
};

// A service that does work on threads of its own, paced by the game's unscaled clock.
// Before the frame runs its posted actions, the engine asks every service to finish all the
// work that is due by `unscaled_now` and blocks until it has, so runs stay deterministic.
class BackgroundService {
  public:
    virtual ~BackgroundService() = default;
    virtual void SettleUntil(double unscaled_now) = 0;
};

class BackgroundServices {
  public:
    static void Add(BackgroundService* service);
    static void Remove(BackgroundService* service);
    static void SettleUntil(double unscaled_now);
};

}  // namespace haul

/*
 * Posted actions and background services live in the current world's queues, each list under its
 * own mutex. Both are taken out under the lock and run after it is released, so the code they call
 * may post actions or change the service list without deadlock.
 */
#include "engine/main_thread.h"

#include <algorithm>

#include "engine/world.h"

namespace haul {
namespace {

MainThreadQueues& TheQueue() {
    return World::Current().queues();
}

}  // namespace

void MainThreadDispatcher::Post(std::function<void()> action) {
    auto& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.actions.push_back(std::move(action));
}

void MainThreadDispatcher::RunPending() {
    auto& q = TheQueue();
    std::vector<std::function<void()>> batch;
    for (;;) {
        {
            std::lock_guard lock(q.mutex);
            if (q.actions.empty()) return;
            // If the batch is A, B and A posts C, C lands in the emptied queue and runs in the
            // next pass, after B.
            batch.swap(q.actions);
        }
        for (auto& action : batch)
            action();
        // Without this the next swap would put finished actions back in the queue.
        batch.clear();
    }
}

void MainThreadDispatcher::Clear() {
    auto& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.actions.clear();
}

void BackgroundServices::Add(BackgroundService* service) {
    auto& s = TheQueue();
    std::lock_guard lock(s.services_mutex);
    s.services.push_back(service);
}

void BackgroundServices::Remove(BackgroundService* service) {
    auto& s = TheQueue();
    std::lock_guard lock(s.services_mutex);
    // Drops every matching entry; an unknown service changes nothing.
    s.services.erase(std::remove(s.services.begin(), s.services.end(), service), s.services.end());
}

void BackgroundServices::SettleUntil(double unscaled_now) {
    // A service may add or remove services while it settles, so walk a copy; the copy's
    // buffer is kept so a steady frame allocates nothing.
    auto& s = TheQueue();
    auto& copy = s.settling;
    {
        std::lock_guard lock(s.services_mutex);
        // A service removed during the walk is still called in it, so it must outlive the walk.
        copy.assign(s.services.begin(), s.services.end());
    }
    for (std::size_t i = 0; i < copy.size(); ++i)
        copy[i]->SettleUntil(unscaled_now);
}

}  // namespace haul

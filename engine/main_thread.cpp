#include "engine/main_thread.h"

#include <algorithm>

namespace haul {
namespace {

struct Queue {
    std::mutex mutex;
    std::vector<std::function<void()>> actions;
};

Queue& TheQueue() {
    static Queue q;
    return q;
}

struct Services {
    std::mutex mutex;
    std::vector<BackgroundService*> list;
};

Services& TheServices() {
    static Services s;
    return s;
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
            batch.swap(q.actions);
        }
        for (auto& action : batch)
            action();
        batch.clear();
    }
}

void MainThreadDispatcher::Clear() {
    auto& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.actions.clear();
}

void BackgroundServices::Add(BackgroundService* service) {
    auto& s = TheServices();
    std::lock_guard lock(s.mutex);
    s.list.push_back(service);
}

void BackgroundServices::Remove(BackgroundService* service) {
    auto& s = TheServices();
    std::lock_guard lock(s.mutex);
    s.list.erase(std::remove(s.list.begin(), s.list.end(), service), s.list.end());
}

void BackgroundServices::SettleUntil(double unscaled_now) {
    // A service may add or remove services while it settles, so walk a copy; the copy's
    // buffer is kept so a steady frame allocates nothing.
    static std::vector<BackgroundService*> copy;
    {
        auto& s = TheServices();
        std::lock_guard lock(s.mutex);
        copy.assign(s.list.begin(), s.list.end());
    }
    for (std::size_t i = 0; i < copy.size(); ++i)
        copy[i]->SettleUntil(unscaled_now);
}

}  // namespace haul

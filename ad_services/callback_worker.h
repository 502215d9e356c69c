// One thread that runs a simulated network's callbacks, in due order, only when told how far
// the game's clock has come. Nothing runs on its own schedule, so a scripted run replays line
// for line while every callback still arrives on a thread that is not the game's.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

// A browser page without threads (no cross-origin isolation asked of its host) runs the tasks on
// the caller's thread instead, in the same order at the same moments of the game's clock.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define HAUL_CALLBACKS_INLINE 1
#endif

namespace haul::sim {

class CallbackWorker {
  public:
    explicit CallbackWorker(std::string name);
    ~CallbackWorker();

    CallbackWorker(const CallbackWorker&) = delete;
    CallbackWorker& operator=(const CallbackWorker&) = delete;

    // Thread-safe. `task` runs on the worker once a RunDueBy(now) with now >= due is made.
    // Tasks with equal due times run in the order they were scheduled. A task due within a
    // nanosecond of `now` counts as due.
    void Schedule(double due, std::function<void()> task);

    // Runs every task due by `now` on the worker (inline: on the caller, which then counts as
    // the worker while they run), including tasks that those schedule when they
    // are due by `now` too, and returns once all of them have finished. Called from the worker
    // itself it does nothing: a task cannot wait for itself.
    void RunDueBy(double now);

    // Forgets every task that has not started.
    void DropPending();

    std::size_t PendingCount() const;
    bool OnWorkerThread() const;

  private:
    void Loop();
    void RunTask(std::function<void()>& task) const;

    using Key = std::pair<double, std::uint64_t>;

    const std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::map<Key, std::function<void()>> tasks_;
    std::uint64_t next_seq_ = 0;
    double limit_ = 0.0;
    std::uint64_t requested_ = 0;
    std::uint64_t finished_ = 0;
    bool stopping_ = false;
#ifdef HAUL_CALLBACKS_INLINE
    bool running_inline_ = false;
#else
    std::thread thread_;  // last: starts once everything above exists
#endif
};

}  // namespace haul::sim

#include "ad_services/callback_worker.h"

#include <exception>

#include "engine/log.h"

namespace haul::sim {
namespace {

// Frame times are sums of steps, so "now + 0.1" and the frame that is 0.1 s later can differ in
// the last bits; like the engine's own waits, a task due within this much of the limit is due.
constexpr double kSameMoment = 1e-6;

}  // namespace

void CallbackWorker::RunTask(std::function<void()>& task) const {
    try {
        task();
    } catch (const std::exception& e) {
        Log::Error(name_ + ": a callback failed: " + e.what());
    } catch (...) {
        Log::Error(name_ + ": a callback failed");
    }
}

#ifdef HAUL_CALLBACKS_INLINE

CallbackWorker::CallbackWorker(std::string name) : name_(std::move(name)) {}

CallbackWorker::~CallbackWorker() {
    stopping_ = true;
    tasks_.clear();
}

void CallbackWorker::RunDueBy(double now) {
    if (running_inline_ || stopping_) return;
    running_inline_ = true;
    for (;;) {
        auto first = tasks_.begin();
        if (first == tasks_.end() || first->first.first > now + kSameMoment) break;
        std::function<void()> task = std::move(first->second);
        tasks_.erase(first);
        RunTask(task);
        if (stopping_) break;
    }
    running_inline_ = false;
}

bool CallbackWorker::OnWorkerThread() const {
    return running_inline_;
}

#else

CallbackWorker::CallbackWorker(std::string name)
    : name_(std::move(name)), thread_([this] { Loop(); }) {}

CallbackWorker::~CallbackWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void CallbackWorker::RunDueBy(double now) {
    if (OnWorkerThread()) return;
    std::unique_lock lock(mutex_);
    if (stopping_) return;
    // Nothing due: no need to wake the thread (most frames).
    if (tasks_.empty() || tasks_.begin()->first.first > now + kSameMoment) return;
    limit_ = now;
    const std::uint64_t ticket = ++requested_;
    wake_.notify_all();
    done_.wait(lock, [&] { return finished_ >= ticket || stopping_; });
}

#endif

void CallbackWorker::Schedule(double due, std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.emplace(Key{due, next_seq_++}, std::move(task));
}

void CallbackWorker::DropPending() {
    std::lock_guard lock(mutex_);
    tasks_.clear();
}

std::size_t CallbackWorker::PendingCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

#ifndef HAUL_CALLBACKS_INLINE

bool CallbackWorker::OnWorkerThread() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void CallbackWorker::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || finished_ < requested_; });
        if (stopping_) break;
        // Requests made while this pass runs are folded into it: the limit only moves forward
        // in practice, and every waiting caller is released once nothing is due any more.
        const std::uint64_t serving = requested_;
        for (;;) {
            auto first = tasks_.begin();
            if (first == tasks_.end() || first->first.first > limit_ + kSameMoment) break;
            std::function<void()> task = std::move(first->second);
            tasks_.erase(first);
            lock.unlock();
            RunTask(task);
            lock.lock();
            if (stopping_) break;
        }
        finished_ = serving;
        done_.notify_all();
    }
    finished_ = requested_;
    done_.notify_all();
}

#endif

}  // namespace haul::sim

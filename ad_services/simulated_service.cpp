/*
 * Queues delayed callbacks on a worker and writes journal lines for the networks derived from it.
 * After turns a delay into a due time with Now, and SettleUntil has the worker run what has come
 * due. Clock and reachability share one mutex, sink and journal another, so writing the journal
 * does not wait on a clock change.
 */
#include "ad_services/simulated_service.h"

#include <utility>

namespace haul::sim {

// name_ is declared before worker_, so it is already built when the worker's own name is made from
// it.
SimulatedService::SimulatedService(std::string name)
    : name_(std::move(name)), worker_(name_ + " network") {
    BackgroundServices::Add(this);
}

SimulatedService::~SimulatedService() {
    BackgroundServices::Remove(this);
}

void SimulatedService::SetClock(Clock clock) {
    std::lock_guard lock(config_mutex_);
    clock_ = std::move(clock);
}

void SimulatedService::SetReachability(Reachability reachability) {
    std::lock_guard lock(config_mutex_);
    reachability_ = std::move(reachability);
}

void SimulatedService::SetJournalSink(JournalSink sink) {
    std::lock_guard lock(journal_mutex_);
    sink_ = std::move(sink);
}

std::vector<std::string> SimulatedService::TakeJournal() {
    std::lock_guard lock(journal_mutex_);
    return std::exchange(journal_, {});
}

void SimulatedService::SettleUntil(double unscaled_now) {
    worker_.RunDueBy(unscaled_now);
}

// Calls a copy outside the lock, so a clock that itself reaches SetClock does not deadlock on
// config_mutex_.
double SimulatedService::Now() const {
    Clock clock;
    {
        std::lock_guard lock(config_mutex_);
        clock = clock_;
    }
    return clock ? clock() : 0.0;
}

bool SimulatedService::Reachable() const {
    Reachability reachability;
    {
        std::lock_guard lock(config_mutex_);
        reachability = reachability_;
    }
    return reachability ? reachability() : true;
}

void SimulatedService::After(double delay, std::function<void()> task) {
    worker_.Schedule(Now() + delay, std::move(task));
}

// A sink must not call Record or TakeJournal on this service: the mutex is not recursive.
void SimulatedService::Record(std::string_view line) const {
    std::string full = name_;
    full += ' ';
    full += line;
    // The sink is called under the lock so lines from different threads keep one order.
    std::lock_guard lock(journal_mutex_);
    if (sink_) {
        sink_(full);
    } else {
        journal_.push_back(std::move(full));
    }
}

void SimulatedService::ClearJournal() {
    std::lock_guard lock(journal_mutex_);
    journal_.clear();
}

}  // namespace haul::sim

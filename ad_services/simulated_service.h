// What the three simulated networks share: a callback thread paced by the game's unscaled
// clock, a reachability test, and a journal of every call the game makes, so a scenario run can
// print what the game asked of each network and when.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ad_services/callback_worker.h"
#include "engine/main_thread.h"

namespace haul::sim {

class SimulatedService : public BackgroundService {
  public:
    using Clock = std::function<double()>;
    using Reachability = std::function<bool()>;
    using JournalSink = std::function<void(std::string_view line)>;

    ~SimulatedService() override;

    SimulatedService(const SimulatedService&) = delete;
    SimulatedService& operator=(const SimulatedService&) = delete;

    // The game's unscaled time in seconds; latencies count from it. Default: always 0.
    void SetClock(Clock clock);
    // Whether the device can reach the network when a request is made. Default: always.
    void SetReachability(Reachability reachability);

    // With a sink, each journal line goes to it at once, on the thread that made the call;
    // without one, lines wait for TakeJournal. Lines start with the service's name.
    void SetJournalSink(JournalSink sink);
    std::vector<std::string> TakeJournal();

    // Runs every callback due by `unscaled_now` on this service's thread and waits for them.
    void SettleUntil(double unscaled_now) override;

    std::size_t PendingCallbacks() const { return worker_.PendingCount(); }
    bool OnCallbackThread() const { return worker_.OnWorkerThread(); }

  protected:
    explicit SimulatedService(std::string name);

    double Now() const;
    bool Reachable() const;
    // Runs `task` on the callback thread `delay` seconds of unscaled time from now.
    void After(double delay, std::function<void()> task);
    // Const so queries can journal too: the journal is not part of a service's state.
    void Record(std::string_view line) const;
    void DropPendingCallbacks() { worker_.DropPending(); }
    void ClearJournal();

  private:
    const std::string name_;
    mutable std::mutex config_mutex_;
    Clock clock_;
    Reachability reachability_;
    mutable std::mutex journal_mutex_;
    JournalSink sink_;
    mutable std::vector<std::string> journal_;
    CallbackWorker worker_;  // last: its thread may run tasks that use everything above
};

}  // namespace haul::sim

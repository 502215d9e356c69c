// Collects what callbacks report, from whichever thread they run on, with a note of whether
// they ran on the test's own thread.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace haul::sim::testing {

class Recorder {
  public:
    Recorder() : test_thread_(std::this_thread::get_id()) {}

    void Add(std::string entry) {
        std::lock_guard lock(mutex_);
        if (std::this_thread::get_id() == test_thread_) ++on_test_thread_;
        entries_.push_back(std::move(entry));
    }

    std::vector<std::string> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(entries_, {});
    }

    int OnTestThread() const {
        std::lock_guard lock(mutex_);
        return on_test_thread_;
    }

  private:
    mutable std::mutex mutex_;
    std::thread::id test_thread_;
    std::vector<std::string> entries_;
    int on_test_thread_ = 0;
};

}  // namespace haul::sim::testing

// Timed routines as C++20 coroutines. A routine belongs to the component that started it;
// the engine resumes it when its wait is over, in the frame's routine step.
//
//   Routine Countdown::Run() {
//       for (int n = 2; n > 0; --n) { label->SetText(std::to_string(n)); co_await
//       WaitForSeconds(0.75f); }
//   }
#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace haul {

enum class WaitClock { None, Scaled, Unscaled, Frames };

class Routine {
  public:
    struct promise_type {
        WaitClock clock = WaitClock::None;
        double due = 0.0;  // seconds of that clock, or a frame number

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // Game code does not throw; an escaping exception is a programmer error.
        void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    Handle Release() { return std::exchange(handle_, {}); }

  private:
    Handle handle_;
};

// Waits on scaled game time: stands still while the time scale is 0.
struct WaitForSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Waits on unscaled real time.
struct WaitForSecondsRealtime {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Resumes in the next frame's routine step.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

}  // namespace haul

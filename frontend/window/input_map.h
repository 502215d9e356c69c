// The window's events as the game's input. The keyboard: Escape is the back key, arrows or
// WASD drive, space brakes, C changes the camera, H sounds the horn, R puts the gear lever in
// reverse and back to drive. Everything becomes the
// scenario command that means the same, so a session's input can be recorded and replayed.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/input.h"
#include "frontend/views/commands.h"
#include "frontend/views/game_view.h"
#include "frontend/window/sdl.h"
#include "frontend/window/touch_input.h"

namespace haul::frontend {

std::optional<Key> GameKeyFor(SDL_Keycode key);

class KeyState {
  public:
    // `record` writes a line to the session's recording without running it. With one, the
    // driving keys are held on the engine's input at once and only recorded (as the `drive`
    // line that replays them); without one there is nothing to record them, and they go to
    // `sink` as that line.
    explicit KeyState(CommandSink sink = {}, CommandSink record = {})
        : sink_(std::move(sink)), record_(std::move(record)) {}
    // A key went down (`repeat` for the keyboard's own repeats) or up. Keys that drive give
    // full throttle, brake or steer while held.
    void OnKey(SDL_Keycode key, bool down, bool repeat);

  private:
    std::string Send(const std::string& line) const {
        return sink_ ? sink_(line) : RunCommandNow(line);
    }
    CommandSink sink_;
    CommandSink record_;
    bool held_[static_cast<int>(Key::Count)] = {};
    std::string driving_ = "drive throttle 0 steer 0 brake 0";
};

// Turns the window's events into the game's input. Returns false for the window closing.
class EventRouter {
  public:
    // `to_canvas` maps a window position (origin top left) to canvas units; `record` is as
    // KeyState has it.
    EventRouter(GameView& view, CommandSink sink, std::function<Vec2(int, int)> to_canvas,
                CommandSink record = {})
        : view_(view),
          sink_(sink),
          keys_(sink, std::move(record)),
          to_canvas_(std::move(to_canvas)) {
        touch_.Open();
    }
    ~EventRouter() { touch_.Close(); }
    EventRouter(const EventRouter&) = delete;
    EventRouter& operator=(const EventRouter&) = delete;
    bool Handle(const SDL_Event& e);

  private:
    GameView& view_;
    CommandSink sink_;
    KeyState keys_;
    std::function<Vec2(int, int)> to_canvas_;
    TouchInput touch_;  // fingers as pointers of their own, the accelerometer as the lean
    bool background_ = false;
};

}  // namespace haul::frontend

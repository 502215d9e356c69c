// Fingers on a touch screen as pointers of their own (ids 1 to 9; the mouse is 0), not folded
// into the mouse, and the device's accelerometer as the sideways lean that tilt steering reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "frontend/views/game_view.h"
#include "frontend/window/sdl.h"

namespace haul::frontend {

class TouchInput {
  public:
    // Before SDL starts: touches reach the game as fingers only, never also as a mouse.
    static void PrepareHints();
    // A mouse event that SDL made up from a touch.
    static bool FromTouch(const SDL_Event& e);

    // Opens the first accelerometer, where the device has one.
    void Open();
    void Close();
    // Finger and sensor events; false for every other event. The lean goes to the game as a
    // `tilt` command through `send`, so a session records it.
    bool Handle(const SDL_Event& e, GameView& view,
                const std::function<std::string(const std::string&)>& send);

    // The pointer id of a finger, 0 when all nine are down already.
    int IdOf(std::int64_t finger, bool pressing);
    void Release(std::int64_t finger);

  private:
    std::array<std::int64_t, 9> fingers_{};
    std::array<bool, 9> used_{};
    SDL_Sensor* accelerometer_ = nullptr;
    std::string last_tilt_;
};

// The lean a landscape phone's accelerometer reads, -1 (left) to 1 (right): gravity along
// the device's long side, full at 30 degrees.
float LeanFromGravity(float along_long_side);

}  // namespace haul::frontend

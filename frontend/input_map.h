// The keyboard as the game's keys: Escape is the back key, arrows or WASD drive, space brakes,
// C changes the camera, H sounds the horn.
#pragma once

#include <optional>

#include "frontend/sdl.h"
#include "platform/input.h"

namespace haul::frontend {

std::optional<Key> GameKeyFor(SDL_Keycode key);

class KeyState {
  public:
    // A key went down (`repeat` for the keyboard's own repeats) or up.
    void OnKey(SDL_Keycode key, bool down, bool repeat);
};

}  // namespace haul::frontend

/*
 * Translates SDL key codes to game keys and reports presses and held state to Input; a key code
 * without a mapping is ignored.
 */
#include "frontend/input_map.h"

namespace haul::frontend {

std::optional<Key> GameKeyFor(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return Key::Back;
        case SDLK_UP:
        case SDLK_w:
            return Key::Up;
        case SDLK_DOWN:
        case SDLK_s:
            return Key::Down;
        case SDLK_LEFT:
        case SDLK_a:
            return Key::Left;
        case SDLK_RIGHT:
        case SDLK_d:
            return Key::Right;
        case SDLK_SPACE:
            return Key::Brake;
        case SDLK_c:
            return Key::Camera;
        case SDLK_h:
            return Key::Horn;
        default:
            return std::nullopt;
    }
}

void KeyState::OnKey(SDL_Keycode key, bool down, bool repeat) {
    auto k = GameKeyFor(key);
    if (!k) return;
    // Keyboard repeats are not new presses, so holding a key counts once.
    if (down && !repeat) Input::PressKey(*k);
    // Back acts as a press alone and is never marked held, while the other keys follow both down
    // and up.
    if (*k != Key::Back) Input::SetKeyHeld(*k, down);
}

}  // namespace haul::frontend

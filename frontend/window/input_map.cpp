/*
 * Translates SDL events into the game's script commands and pointer calls. EventRouter::Handle
 * offers each event to the touch input first, then passes mouse events to the view in canvas
 * coordinates and keys to KeyState, which keeps what is held and reports driving as one combined
 * line.
 */
#include "frontend/window/input_map.h"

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
        case SDLK_r:
            return Key::Reverse;
        default:
            return std::nullopt;
    }
}

// Back, camera, horn and reverse act once per press, so releases and auto-repeats are dropped. The
// other keys are states: each change rebuilds the whole driving line from held_. Up and Right held
// give `drive throttle 1 steer 1 brake 0`; Left and Right together cancel to steer 0.
void KeyState::OnKey(SDL_Keycode key, bool down, bool repeat) {
    auto k = GameKeyFor(key);
    if (!k) return;
    switch (*k) {
        case Key::Back:
            if (down && !repeat) Send("key back");
            return;
        case Key::Camera:
            if (down && !repeat) Send("key camera");
            return;
        case Key::Horn:
            if (down && !repeat) Send("key horn");
            return;
        case Key::Reverse:
            if (down && !repeat) Send("key reverse");
            return;
        default:
            break;
    }
    held_[static_cast<int>(*k)] = down;
    // Done before the unchanged-line return below, because Down and Brake share one field:
    // pressing Brake while Down is held leaves the line the same, yet Input must still learn of
    // the key.
    if (record_) Input::SetKeyHeld(*k, down);
    auto held = [this](Key h) { return held_[static_cast<int>(h)]; };
    const int steer = (held(Key::Right) ? 1 : 0) - (held(Key::Left) ? 1 : 0);
    const std::string line = std::string("drive throttle ") + (held(Key::Up) ? "1" : "0") +
                             " steer " + std::to_string(steer) + " brake " +
                             (held(Key::Down) || held(Key::Brake) ? "1" : "0");
    // Auto-repeats of a held key end here, as they give the same line again.
    if (line == driving_) return;
    driving_ = line;
    if (record_) {
        record_(line);
    } else {
        Send(line);
    }
}

// Returns false only for SDL_QUIT; events nobody uses still return true.
bool EventRouter::Handle(const SDL_Event& e) {
    auto send = [this](const std::string& line) {
        // Without a sink the command runs directly.
        return sink_ ? sink_(line) : RunCommandNow(line);
    };
    // A touch is a finger, never a mouse as well.
    if (touch_.Handle(e, view_, send) || TouchInput::FromTouch(e)) return true;
    switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            // The app leaves and comes back with the window's focus, as a phone app does with
            // the screen.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !background_) {
                // The flag keeps the two commands paired: a repeated focus loss, or a gain with no
                // loss before it, sends nothing.
                background_ = true;
                send("app background");
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && background_) {
                background_ = false;
                send("app foreground");
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT)
                view_.PointerDown(to_canvas_(e.button.x, e.button.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT)
                view_.PointerUp(to_canvas_(e.button.x, e.button.y));
            break;
        case SDL_MOUSEMOTION:
            view_.PointerMove(to_canvas_(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEWHEEL: {
#if SDL_VERSION_ATLEAST(2, 26, 0)
            const int x = e.wheel.mouseX;
            const int y = e.wheel.mouseY;
#else
            // Before SDL 2.26 the wheel event carries no position, so the current mouse position
            // stands in.
            int x = 0;
            int y = 0;
            SDL_GetMouseState(&x, &y);
#endif
            view_.PointerWheel(to_canvas_(x, y), static_cast<float>(e.wheel.y));
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            keys_.OnKey(e.key.keysym.sym, e.type == SDL_KEYDOWN, e.key.repeat != 0);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace haul::frontend

/*
 * Turns SDL finger and accelerometer events into pointer calls on a GameView and `tilt` text
 * commands. Handle is the hub: it gets a pointer id from IdOf, scales the position to the canvas
 * and passes on the press, move or lift. Fingers share a fixed table of slots that IdOf fills and
 * Release empties. Sensor readings count only after Open has found an accelerometer.
 */
#include "frontend/window/touch_input.h"

#include <algorithm>
#include <cstdio>

#include "engine/input.h"

namespace haul::frontend {

void TouchInput::PrepareHints() {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The reverse direction: without this, a mouse could arrive as finger events and take up a
    // slot.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
}

bool TouchInput::FromTouch(const SDL_Event& e) {
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return e.button.which == SDL_TOUCH_MOUSEID;
        case SDL_MOUSEMOTION:
            return e.motion.which == SDL_TOUCH_MOUSEID;
        default:
            return false;
    }
}

void TouchInput::Open() {
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
        accelerometer_ = SDL_SensorOpen(i);
        if (accelerometer_) break;
    }
}

void TouchInput::Close() {
    if (accelerometer_) SDL_SensorClose(accelerometer_);
    // Null makes Handle ignore any sensor reading still in the queue.
    accelerometer_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_SENSOR);
}

// The id is the slot index plus one, leaving 0 for "none". Freed slots are reused lowest first:
// with ids 1 and 2 down, lifting 1 gives the next new finger 1 again.
int TouchInput::IdOf(std::int64_t finger, bool pressing) {
    for (std::size_t i = 0; i < fingers_.size(); ++i)
        if (used_[i] && fingers_[i] == finger) return static_cast<int>(i) + 1;
    // Only a press may claim a slot, so an ignored finger that keeps moving stays ignored even
    // after a slot frees up.
    if (!pressing) return 0;
    for (std::size_t i = 0; i < fingers_.size(); ++i) {
        if (used_[i]) continue;
        used_[i] = true;
        fingers_[i] = finger;
        return static_cast<int>(i) + 1;
    }
    return 0;
}

void TouchInput::Release(std::int64_t finger) {
    for (std::size_t i = 0; i < fingers_.size(); ++i)
        if (used_[i] && fingers_[i] == finger) used_[i] = false;
}

float LeanFromGravity(float along_long_side) {
    constexpr float kFull = 9.81f * 0.5f;  // sin 30°
    // A reading of 2.45 gives about 0.5; beyond 4.905 either way it stays at 1 or -1.
    return std::clamp(along_long_side / kFull, -1.f, 1.f);
}

bool TouchInput::Handle(const SDL_Event& e, GameView& view,
                        const std::function<std::string(const std::string&)>& send) {
    switch (e.type) {
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            const auto finger = static_cast<std::int64_t>(e.tfinger.fingerId);
            const int id = IdOf(finger, e.type == SDL_FINGERDOWN);
            if (id == 0) return true;  // a tenth finger: ignored
            // Finger positions come as fractions of the window.
            int w = 0;
            int h = 0;
            if (SDL_Window* window = SDL_GetWindowFromID(e.tfinger.windowID))
                SDL_GetWindowSize(window, &w, &h);
            if (w <= 0 || h <= 0) return true;
            // In a window 1280 wide, x = 0.25 becomes 320 before the fit to the canvas.
            const Vec2 p = Viewport::Fit(w, h).ToCanvas(e.tfinger.x * static_cast<float>(w),
                                                              e.tfinger.y * static_cast<float>(h));
            if (e.type == SDL_FINGERDOWN) {
                view.PointerDown(p, id);
            } else if (e.type == SDL_FINGERMOTION) {
                view.PointerMove(p, id);
            } else {
                // The view finishes with this id before Release lets another finger take it.
                view.PointerUp(p, id);
                Release(finger);
            }
            return true;
        }
        case SDL_SENSORUPDATE:
            if (accelerometer_ && e.sensor.which == SDL_SensorGetInstanceID(accelerometer_)) {
                // Held in landscape, a phone leaned like a wheel moves gravity along its long
                // side, the sensor's y axis. Two decimals: the sensor's jitter is no news.
                char line[32];
                std::snprintf(line, sizeof line, "tilt %.2f",
                              static_cast<double>(LeanFromGravity(-e.sensor.data[1])));
                // Compared as rounded text: 0.501 then 0.504 both read `tilt 0.50`, so the second
                // is not sent.
                if (line != last_tilt_) {
                    last_tilt_ = line;
                    send(line);
                }
            }
            return true;
        default:
            return false;
    }
}

}  // namespace haul::frontend

/*
 * Holds key, pointer, tilt and screen state in the current world. A press is first marked pending,
 * BeginFrame moves it to down, and EndFrame clears it, so components must read keys between those
 * two calls. Held keys, the pointer and tilt skip that path and change at once.
 */
#include "engine/input.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "engine/world.h"

namespace haul {
namespace {

constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);

struct InputState {
    // Presses wait here so that one arriving mid-frame is not seen by only some components.
    std::array<bool, kKeys> pending{};
    std::array<bool, kKeys> down{};
    std::array<bool, kKeys> held{};
    Vec2 pointer{};
    bool pointer_held = false;
    bool has_tilt = false;
    float tilt = 0.f;
    int width = 1280;
    int height = 720;
};

InputState& S() {
    return World::Current().Part<InputState>();
}

std::size_t Index(Key k) {
    return static_cast<std::size_t>(k);
}

}  // namespace

bool Input::GetKeyDown(Key key) {
    return S().down[Index(key)];
}
bool Input::GetKey(Key key) {
    // A tap that was never set as held still counts for its one frame.
    return S().held[Index(key)] || S().down[Index(key)];
}
void Input::PressKey(Key key) {
    S().pending[Index(key)] = true;
}
void Input::SetKeyHeld(Key key, bool held) {
    S().held[Index(key)] = held;
}
Vec2 Input::PointerPosition() {
    return S().pointer;
}
void Input::SetPointerPosition(Vec2 position) {
    S().pointer = position;
}
bool Input::PointerHeld() {
    return S().pointer_held;
}
void Input::SetPointerHeld(bool held) {
    S().pointer_held = held;
}

bool Input::HasTilt() {
    return S().has_tilt;
}
float Input::Tilt() {
    return S().tilt;
}
void Input::SetTilt(float tilt) {
    S().has_tilt = true;
    S().tilt = std::clamp(tilt, -1.f, 1.f);
}

void Input::BeginFrame() {
    // Two presses of one key before this point merge into one.
    S().down = S().pending;
    S().pending = {};
}

void Input::EndFrame() {
    S().down = {};
}

int Screen::width() {
    return S().width;
}
int Screen::height() {
    return S().height;
}
void Screen::SetSize(int width, int height) {
    S().width = width;
    S().height = height;
}

}  // namespace haul

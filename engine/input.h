// Keys and the pointer. A key press is seen by every component during one frame.
#pragma once

#include "engine/math.h"

namespace haul {

enum class Key { Back, Up, Down, Left, Right, Brake, Camera, Horn, Reverse, Count };

class Input {
  public:
    // True during the frame in which the key went down.
    static bool GetKeyDown(Key key);
    // True while the key is held (frontend keyboard driving).
    static bool GetKey(Key key);
    // The key goes down during the next frame.
    static void PressKey(Key key);
    static void SetKeyHeld(Key key, bool held);

    // The engine's single current pointer position, in screen pixels, origin bottom left.
    static Vec2 PointerPosition();
    static void SetPointerPosition(Vec2 position);
    static bool PointerHeld();
    static void SetPointerHeld(bool held);

    // How far the device leans to the side, -1 (left) .. 1 (right), on a device with an
    // accelerometer; HasTilt() is false where there is none.
    static bool HasTilt();
    static float Tilt();
    static void SetTilt(float tilt);

    // Engine bookkeeping.
    static void BeginFrame();
    static void EndFrame();
};

class Screen {
  public:
    static int width();
    static int height();
    static void SetSize(int width, int height);
};

}  // namespace haul

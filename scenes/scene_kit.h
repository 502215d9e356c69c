// Small helpers for building scene content in code: panels, labels and buttons on the
// 1280 x 720 canvas.
#pragma once

#include <functional>
#include <string>

#include "engine/audio.h"
#include "ui/ui.h"

namespace haul::kit {

// A root object with a canvas of the given drawing order.
GameObject& CanvasRoot(Scene& scene, std::string name, int sorting_order = 0);
// A child rectangle with an image (flat colour unless a picture is named).
GameObject& Panel(GameObject& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size,
                  Color color);
GameObject& FullPanel(GameObject& parent, std::string name, Color color);
// A child rectangle with a text label.
Text& Label(GameObject& parent, std::string name, std::string text, Vec2 anchor, Vec2 position,
            Vec2 size, int font_size = 28);
// A child button with a caption; `on_click` is its click list's first entry.
Button& MakeButton(GameObject& parent, std::string name, std::string caption, Vec2 anchor,
                   Vec2 position, Vec2 size, std::function<void()> on_click = {});

// A click-list entry that runs an operation of a component, and nothing once the component
// is gone.
template <class T, class Fn>
std::function<void()> Bind(T& target, Fn fn) {
    Ref<T> ref(&target);
    return [ref, fn] {
        if (ref) (ref.get()->*fn)();
    };
}
template <class T, class Fn, class Arg>
std::function<void()> Bind(T& target, Fn fn, Arg arg) {
    Ref<T> ref(&target);
    return [ref, fn, arg] {
        if (ref) (ref.get()->*fn)(arg);
    };
}

inline constexpr Vec2 kCenter{0.5f, 0.5f};
inline constexpr Vec2 kTop{0.5f, 1.f};
inline constexpr Vec2 kBottom{0.5f, 0.f};
inline constexpr Vec2 kTopLeft{0.f, 1.f};
inline constexpr Vec2 kTopRight{1.f, 1.f};
inline constexpr Vec2 kBottomLeft{0.f, 0.f};
inline constexpr Vec2 kBottomRight{1.f, 0.f};
inline constexpr Vec2 kLeft{0.f, 0.5f};
inline constexpr Vec2 kRight{1.f, 0.5f};

inline constexpr Color kDim{0.f, 0.f, 0.f, 0.6f};
// Opaque, so a dialog's frame hides what lies behind it.
inline constexpr Color kPanel{0.12f, 0.16f, 0.22f, 1.f};
inline constexpr Color kButton{0.95f, 0.62f, 0.12f, 1.f};

}  // namespace haul::kit

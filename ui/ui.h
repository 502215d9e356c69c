// User-interface elements on a 1280 x 720 landscape canvas (origin bottom left, y up).
// Rectangles are anchored to their parent's rectangle; the frontend draws them in canvas
// order and routes the pointer to the topmost control under it.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/math.h"

namespace haul {

// The canvas of a 16:9 screen, the shape the UI is designed on.
inline constexpr float kCanvasWidth = 1280.f;
inline constexpr float kCanvasHeight = 720.f;

// The canvas the UI is laid out on for a screen of that shape: 720 units high and 1280 wide at
// 16:9, wider on a wider screen and taller on a narrower one, so what is anchored to an edge or
// a corner stays there and nothing is letterboxed.
Vec2 CanvasFor(float width, float height);
// The canvas of the current screen (`Screen::width()` by `Screen::height()`).
Vec2 CanvasSize();

struct Rect {
    float x = 0.f;  // left
    float y = 0.f;  // bottom
    float w = 0.f;
    float h = 0.f;
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

// The smallest rectangle holding both.
inline Rect Union(const Rect& a, const Rect& b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.x + a.w, b.x + b.w) - x0, std::max(a.y + a.h, b.y + b.h) - y0};
}

class RectTransform : public NamedComponent<RectTransform> {
  public:
    static constexpr const char* kTypeName = "RectTransform";
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100.f, 100.f};

    // The rectangle on the canvas, from the parents' rectangles (the canvas for a root).
    Rect CanvasRect() const;
    // Helpers for scene building.
    RectTransform& Stretch();  // fills the parent
    RectTransform& At(Vec2 anchor, Vec2 position, Vec2 size);
};

// A top-level drawing layer; higher orders draw over lower ones.
class Canvas : public NamedComponent<Canvas> {
  public:
    static constexpr const char* kTypeName = "Canvas";
    int sortingOrder = 0;
    // Layout is computed on demand, so a forced update has nothing to flush; kept so callers
    // can say where the engine would rebuild layouts.
    static void ForceUpdateCanvases() {}
};

enum class TextAlign { Left, Center, Right };

class Text : public NamedComponent<Text> {
  public:
    static constexpr const char* kTypeName = "Text";
    std::string text;
    int fontSize = 28;
    Color color{1.f, 1.f, 1.f, 1.f};
    TextAlign alignment = TextAlign::Center;
    void SetText(std::string value) { text = std::move(value); }
};

class Image : public NamedComponent<Image> {
  public:
    static constexpr const char* kTypeName = "Image";
    Color color{1.f, 1.f, 1.f, 1.f};
    float fillAmount = 1.f;  // 0..1, drawn from the left
    std::string sprite;      // picture name; empty draws a flat colour
    bool raycastTarget = true;
    bool filled = false;   // whether fillAmount cuts the picture
    float rotation = 0.f;  // degrees clockwise, for pictures that turn (pointers, wheels)
};

// The image's fill amount animated linearly to `to` on scaled time (a TweenSystem tween).
void TweenFillAmount(Image& image, float to, float duration,
                     std::function<void()> on_complete = {});

// Receives the pointer going down and up on its rectangle.
class PointerHandler {
  public:
    struct Event {
        int pointerId = 0;
        Vec2 position;
    };
    virtual ~PointerHandler() = default;
    virtual void OnPointerDown(const Event& /*e*/) {}
    virtual void OnPointerUp(const Event& /*e*/) {}
};

class Button : public NamedComponent<Button> {
  public:
    static constexpr const char* kTypeName = "Button";
    bool interactable = true;
    std::vector<std::function<void()>> onClick;
    void AddListener(std::function<void()> fn) { onClick.push_back(std::move(fn)); }
    // A click as the player makes it: nothing when not interactable or not active.
    bool Click();
};

// On a button that its screen disables to mark the current choice (a quality preset): it
// reads as chosen, not as unusable.
class ChosenMark : public NamedComponent<ChosenMark> {
  public:
    static constexpr const char* kTypeName = "ChosenMark";
};

class Toggle : public NamedComponent<Toggle> {
  public:
    static constexpr const char* kTypeName = "Toggle";
    bool interactable = true;
    std::vector<std::function<void(bool)>> onValueChanged;
    bool isOn() const { return is_on_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { is_on_ = on; }

  private:
    bool is_on_ = false;
};

class Slider : public NamedComponent<Slider> {
  public:
    static constexpr const char* kTypeName = "Slider";
    bool interactable = true;
    float minValue = 0.f;
    float maxValue = 1.f;
    bool wholeNumbers = false;
    std::vector<std::function<void(float)>> onValueChanged;
    float value() const { return value_; }
    void SetValue(float v);
    void SetValueWithoutNotify(float v);

    // The knob's radius on a slider drawn in `r`. Its centre travels the track inset by that
    // much at both ends, so the whole knob stays inside the slider's own rectangle: a press on
    // it at either end reaches the slider, not whatever lies behind.
    static float KnobRadius(const Rect& r);
    // The knob's centre along x for the current value, and the value under a pointer at x.
    float KnobX(const Rect& r) const;
    float ValueAt(const Rect& r, float x) const;

  private:
    float Clamp(float v) const;
    float value_ = 0.f;
};

class Dropdown : public NamedComponent<Dropdown> {
  public:
    static constexpr const char* kTypeName = "Dropdown";
    bool interactable = true;
    std::vector<std::string> options;
    std::vector<std::function<void(int)>> onValueChanged;
    int value() const { return value_; }
    void SetValue(int v);
    void SetValueWithoutNotify(int v) { value_ = v; }

  private:
    int value_ = 0;
};

class ScrollView : public NamedComponent<ScrollView> {
  public:
    static constexpr const char* kTypeName = "ScrollView";
    Ref<GameObject> content;
    float horizontalNormalizedPosition = 0.f;
    float verticalNormalizedPosition = 1.f;
};

// Adds the rectangle every UI element needs, and the element.
RectTransform& AddRect(GameObject& obj);

// Every active UI object in drawing order: canvases by sorting order (stable), each depth
// first. Objects without a RectTransform are passed over with their subtrees.
void CollectUiDrawOrder(std::vector<GameObject*>& out);

// The pointer as the player uses it: down on the topmost control under it (a pointer
// handler, a button, a toggle, a slider), up on the same control, a click when the pointer
// goes up over the button it went down on. Positions are canvas units.
//
// Several pointers (fingers) can be down at once, each with its own id and its own control:
// the gas held by one finger while another steers. Move and Up without an id mean the pointer
// that went down last.
class UiPointer {
  public:
    static void Down(Vec2 position, int pointer_id = 0);
    static void Move(Vec2 position);
    static void Move(Vec2 position, int pointer_id);
    static void Up(Vec2 position);
    static void Up(Vec2 position, int pointer_id);
    // The mouse wheel over a scroll view moves its content by that many notches (up > 0),
    // kept inside the view.
    static void Wheel(Vec2 position, float notches);
    // The topmost object that takes the pointer at that position, or nullptr.
    static GameObject* HitTest(Vec2 position);
    // Whether some pointer that is down went down on this object.
    static bool IsHeld(const GameObject& o);
    // Whether that pointer is down, and where it is.
    static bool IsDown(int pointer_id);
    static Vec2 PositionOf(int pointer_id);
    // The pointer that went down last (0 before any).
    static int LastPointer();
    static void Reset();
};

}  // namespace haul

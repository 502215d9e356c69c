/*
 * Builds UI objects in code: each helper creates an object, gives it a rectangle, adds what it
 * draws and returns a reference for further changes. CanvasRoot starts a tree in the scene, and
 * the others hang children under the parent they are given.
 */
#include "scenes/scene_kit.h"

namespace haul::kit {

GameObject& CanvasRoot(Scene& scene, std::string name, int sorting_order) {
    GameObject& root = scene.CreateObject(std::move(name));
    root.AddComponent<Canvas>().sortingOrder = sorting_order;
    AddRect(root).Stretch();
    return root;
}

GameObject& Panel(GameObject& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size,
                  Color color) {
    GameObject& o = parent.AddChild(std::move(name));
    AddRect(o).At(anchor, position, size);
    o.AddComponent<Image>().color = color;
    return o;
}

GameObject& FullPanel(GameObject& parent, std::string name, Color color) {
    GameObject& o = parent.AddChild(std::move(name));
    AddRect(o).Stretch();
    o.AddComponent<Image>().color = color;
    return o;
}

Text& Label(GameObject& parent, std::string name, std::string text, Vec2 anchor, Vec2 position,
            Vec2 size, int font_size) {
    GameObject& o = parent.AddChild(std::move(name));
    AddRect(o).At(anchor, position, size);
    Text& t = o.AddComponent<Text>();
    t.text = std::move(text);
    t.fontSize = font_size;
    // The component is returned, not its object; callers reach the object through gameObject(), as
    // MakeButton does.
    return t;
}

Button& MakeButton(GameObject& parent, std::string name, std::string caption, Vec2 anchor,
                   Vec2 position, Vec2 size, std::function<void()> on_click) {
    GameObject& o = parent.AddChild(std::move(name));
    AddRect(o).At(anchor, position, size);
    o.AddComponent<Image>().color = kButton;
    Button& b = o.AddComponent<Button>();
    // An empty function is left out, since calling one throws std::bad_function_call.
    if (on_click) b.AddListener(std::move(on_click));
    // With an empty caption the button gets no Text child at all.
    if (!caption.empty()) {
        Text& t = Label(o, "Text", std::move(caption), kCenter, {}, size, 26);
        t.color = {0.1f, 0.08f, 0.05f, 1.f};
        // Stretching replaces the fixed centre placement Label has just made.
        t.gameObject().GetComponent<RectTransform>()->Stretch();
    }
    return b;
}

}  // namespace haul::kit

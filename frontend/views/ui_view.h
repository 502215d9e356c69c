// Drawing the UI elements of the loaded scenes: every active element in canvas order, with the
// look of controls that the player is pressing or cannot use.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/object.h"
#include "frontend/paint/painter.h"
#include "frontend/render/world_scene.h"

namespace haul::frontend {

struct UiLook {
    Ref<GameObject> pressed;  // the control the pointer went down on, while it is held
    Ref<GameObject> hovered;  // the control under the pointer
};

class UiView {
  public:
    void Draw(Painter& painter, const UiLook& look);
    // With a list to fill, the showroom's truck pictures are left to the 3D view: each one's
    // place is listed and what follows it goes onto the painter's overlay layer.
    void SetModelSlots(std::vector<ModelSlot>* slots) { slots_ = slots; }
    // The 3D view under the UI this frame: the minimap keeps out of the way of the beams of
    // light over the pickup and the drop-off.
    void SetWorld(const WorldFrame* world) { world_ = world; }

    // Everything Draw would read, as one number: the same number means the same picture, so a
    // still screen need not be painted again to find that it did not change. Nullopt while
    // something on screen moves by itself (a minimap, a shine sweeping, a turning truck).
    std::optional<std::uint64_t> Fingerprint(Painter& painter, const UiLook& look);
    // The same per element, in the order Draw paints them, with where each may paint: what
    // changed is all a frame need paint again.
    struct ElementPrint {
        GameObject* object = nullptr;
        std::uint64_t print = 0;
        Rect bounds;            // canvas units
        bool moves = false;     // changes by itself: painted again every frame
        bool anywhere = false;  // may paint outside its bounds (an open list)
    };
    void Elements(Painter& painter, const UiLook& look, std::vector<ElementPrint>& out);
    // What the last Fingerprint or Elements call found.
    const std::vector<ElementPrint>& elements() const { return elements_; }

  private:
    void DrawObject(Painter& painter, GameObject& o, const UiLook& look);
    Rect MapDock(const Rect& placed);
    static Rect MapOtherCorner(const Rect& placed);
    std::vector<ElementPrint> elements_;
    std::vector<GameObject*> order_;
    std::optional<Rect> clip_;
    std::vector<ModelSlot>* slots_ = nullptr;
    const WorldFrame* world_ = nullptr;
    bool map_moved_ = false;  // the minimap sits in its other corner
};

// A named picture drawn in code (the game ships no image files); false for an unknown name,
// which is drawn as its flat colour.
// `rotation` turns the pictures that turn (the way arrow, the steering wheel), degrees clockwise.
bool DrawSprite(Painter& painter, const std::string& sprite, const Rect& r, Color tint,
                float rotation = 0.f);

}  // namespace haul::frontend

// The minimap: a map view that follows one object, and icons that mark targets on it.
#pragma once

#include <vector>

#include "engine/engine.h"

namespace haul {

// An icon on the map. It shows while the component is enabled and has a target.
class MapIcon : public NamedComponent<MapIcon> {
  public:
    static constexpr const char* kTypeName = "MapIcon";
    Ref<GameObject> targetTransform;
    Color color{1.f, 0.8f, 0.1f, 1.f};
    bool Shows() const { return isActiveAndEnabled() && targetTransform; }
};

class Minimap : public NamedComponent<Minimap> {
  public:
    static constexpr const char* kTypeName = "Minimap";
    float range = 120.f;  // metres from the centre to the map's edge
    void SetFollowed(GameObject* target) { followed_ = target; }
    GameObject* followed() const { return followed_.get(); }
    // A world point on the map, from -1 to 1 across, with the followed object at the centre
    // and its heading up.
    Vec2 MapPoint(Vec3 world) const;

  private:
    Ref<GameObject> followed_;
};

}  // namespace haul

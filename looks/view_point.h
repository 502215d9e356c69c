// The cameras the player looks through: a view point on an object says how it looks at its
// subject, and the drawing shows the world through the first live one it finds.
#pragma once

#include "engine/engine.h"

namespace haul {

class ViewPoint : public NamedComponent<ViewPoint> {
  public:
    static constexpr const char* kTypeName = "ViewPoint";
    enum class Kind {
        Chase,     // behind the subject, looking at it; its eye stands where a ChaseEye says
        Overhead,  // straight down from its object, the subject's heading up the screen
        Ahead,     // from its object along its heading, a little down the road
    };
    Kind kind = Kind::Chase;
    Ref<GameObject> subject;
    float fovY = 55.f;
    float nearPlane = 0.3f;
};

// What steers a chase camera: where its eye stands at this moment and what it looks at. A
// component on the view point's object that offers it places the eye; without one the object's
// own position does, looking at a point a little above the subject.
class ChaseEye {
  public:
    virtual Vec3 EyePosition() const = 0;
    virtual Vec3 LookTarget() const = 0;
    // Whether what stands between the eye and its target (trees) is left undrawn.
    virtual bool ClearsTheView() const { return false; }

  protected:
    ~ChaseEye() = default;
};

}  // namespace haul

// Physics contacts on the ground plane: colliders (boxes and circles, triggers or solid) on
// objects, a contact step that tells the components of both objects when two colliders start
// to touch, blocking queries for moving bodies, and free bodies that fall onto the ground.
//
// The world is flat: x and z span the ground, y is height. A collider also has a height range
// above its object, so a load riding on a truck bed does not touch the ground below it, while
// the same load lying on the ground does.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/engine.h"

namespace haul {

enum class ColliderShape { Box, Circle };

class Collider : public NamedComponent<Collider> {
  public:
    static constexpr const char* kTypeName = "Collider";

    ColliderShape shape = ColliderShape::Box;
    Vec2 center{};        // offset (x, z) in the object's own frame
    Vec2 size{1.f, 1.f};  // box extents along the object's x and z
    float radius = 0.5f;  // circle
    float bottom = 0.f;   // height range above the object's y
    float top = 2.f;
    bool isTrigger = false;
    // Moving colliders are tested against every other one; two resting ones never meet, which
    // keeps the step linear in the number of movers.
    bool dynamic = false;

    void OnEnabled() override;
    void OnDisabled() override;

    // Whether this collider, with its object placed at (position, yaw), overlaps `other`.
    bool OverlapsAt(Vec3 position, float yaw, const Collider& other) const;
    bool Overlaps(const Collider& other) const;
};

// A body without wheels: gravity pulls it down to the ground plane, where it stops.
class FreeBody : public NamedComponent<FreeBody> {
  public:
    static constexpr const char* kTypeName = "FreeBody";
    Vec3 velocity{};
    float gravity = 9.81f;
    bool resting = false;

    void OnFrame() override;
};

// Steps the contacts of the active scene. One exists in every scene with colliders; it steps
// once a frame after every component's frame work, so movers have moved.
class PhysicsWorld : public NamedComponent<PhysicsWorld> {
  public:
    static constexpr const char* kTypeName = "PhysicsWorld";
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

  private:
    int hook_ = -1;
};

class Physics {
  public:
    // Finds new contacts between enabled colliders on active objects and sends the enter calls.
    static void Step();
    // The first solid, non-dynamic collider that `mover` would overlap at the given pose and
    // does not overlap where it stands now; nullptr when the way is free.
    static Collider* Blocker(const Collider& mover, Vec3 position, float yaw);
    // A contact that a mover met but did not enter (it was stopped short): counts as a
    // collision of the two, sent once until they part.
    static void ReportBlocked(Collider& mover, Collider& obstacle);

    // The enter calls on the components of both objects, as the contact step makes them.
    static void SendTrigger(GameObject& a, GameObject& b);
    static void SendCollision(GameObject& a, GameObject& b);

    static std::size_t ColliderCount();
    static void Reset();
};

}  // namespace haul

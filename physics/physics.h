// The physics world: colliders (boxes and upright cylinders, triggers or solid) on objects,
// bodies that fall, tumble and land, and the contact step that tells the components of both
// objects when two colliders start to touch.
//
// x and z span the ground, y is height; the ground itself is a plane at y = 0 that every body
// rests on. A collider covers a height range above its object, so a load riding on a truck bed
// does not touch the ground below it, while the same load lying on the ground does.
//
// The world steps at a fixed 1/60 s of scaled game time, once per frame after every
// component's frame work (more often in a long frame, never while time stands still), and
// reports contacts after each step on the game thread, in a stable order.
#pragma once

#include <cstddef>
#include <functional>

#include "engine/engine.h"

namespace haul {

enum class ColliderShape { Box, Circle };

class Collider : public NamedComponent<Collider> {
  public:
    static constexpr const char* kTypeName = "Collider";

    ColliderShape shape = ColliderShape::Box;
    Vec2 center{};        // offset (x, z) in the object's own frame
    Vec2 size{1.f, 1.f};  // box extents along the object's x and z
    float radius = 0.5f;  // circle: an upright cylinder
    float bottom = 0.f;   // height range above the object's y
    float top = 2.f;
    bool isTrigger = false;
    // Moved by its object every step (a mover without a RigidBody); static colliders are
    // placed when they are switched on and follow their object only if it is moved.
    bool dynamic = false;
    float friction = 0.8f;
    float restitution = 0.2f;

    void OnEnabled() override;
    void OnDisabled() override;
};

// Makes the collider on the same object a body that physics moves: gravity pulls it, it
// collides, tumbles and comes to rest, and its pose is written back to the object.
class RigidBody : public NamedComponent<RigidBody> {
  public:
    static constexpr const char* kTypeName = "RigidBody";

    float mass = 500.f;  // kg
    // Height of the centre of mass above the object's origin; below zero: the middle of the
    // collider's height range.
    float centerOfMassHeight = -1.f;
    float linearDamping = 0.05f;
    float angularDamping = 0.1f;
    // A parked body keeps its object's pose exactly and is moved by nothing; physics writes
    // nothing back to it until it is released.
    bool parked = false;

    void OnEnabled() override;
    void OnDisabled() override;

    Vec3 velocity() const;
    void SetVelocity(Vec3 v);
    Vec3 angularVelocity() const;  // radians per second about the world axes
    // Settled and no longer simulated until something wakes it.
    bool resting() const;
};

// What the ground is like under a wheel: the share of the tyres' grip it gives and how hard
// it holds a moving truck back. A road gives all of the grip and no drag; grass and ploughed
// fields give less grip and drag, so the truck is slower and slides sooner there.
struct Surface {
    float grip = 1.f;  // times the tyres' own grip
    float drag = 0.f;  // m/s² of deceleration while rolling on it
};

// A stretch of ground with its own surface, over the box of the collider on the same object
// (its x and z extent; the height does not matter). Where patches overlap the first one
// switched on counts; outside every patch the open ground's surface holds.
class GroundPatch : public NamedComponent<GroundPatch> {
  public:
    static constexpr const char* kTypeName = "GroundPatch";
    Surface surface;
    void OnEnabled() override;
    void OnDisabled() override;
};

// Steps the physics of the active scene. One exists in every scene with colliders.
class PhysicsWorld : public NamedComponent<PhysicsWorld> {
  public:
    static constexpr const char* kTypeName = "PhysicsWorld";
    // The ground outside every patch.
    Surface openGround;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

  private:
    int hook_ = -1;
};

class Physics {
  public:
    static constexpr float kStep = 1.f / 60.f;
    // Steps a frame's worth of scaled time: as many fixed steps as are due, at most a few.
    static void Advance(float scaled_dt);
    // One fixed step: bodies move, then the enter calls of the contacts that began.
    static void Step();

    // The enter calls on the components of both objects, as the contact step makes them.
    static void SendTrigger(GameObject& a, GameObject& b);
    static void SendCollision(GameObject& a, GameObject& b);

    // The surface under a point of the ground.
    static Surface SurfaceAt(float x, float z);
    // How far along the way from `from` to `to` a ball of `radius` gets before it meets a solid
    // static shape (rock, wall, barrier, field): 0 to 1, and 1 when the way is clear. The ground,
    // triggers and whatever moves (trucks, loads) are not in the way; nor is a shape switched on
    // since the last step, which builds it.
    static float SweepStatic(Vec3 from, Vec3 to, float radius);

    static std::size_t ColliderCount();
    // Every body physics moves (those with a RigidBody), in the order they were switched on.
    static void ForEachBody(const std::function<void(GameObject&)>& fn);
    // Steps taken since the last reset.
    static std::uint64_t StepCount();
    static void Reset();
};

}  // namespace haul

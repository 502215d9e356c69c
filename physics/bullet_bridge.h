// The platform layer's own view of the physics world on Bullet, shared by the truck and its
// load carrier. Nothing outside platform/ includes this.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "physics/physics.h"

namespace haul::bullet {

btDiscreteDynamicsWorld& World();

// The Bullet body of a collider's object, made now if the collider is on and its object has a
// RigidBody; nullptr otherwise.
btRigidBody* BodyOf(Collider& c);
// The collider a Bullet object stands for, or nullptr (the ground).
Collider* ColliderOf(const btCollisionObject* o);
// The collider's object was moved in the tree without moving in the world (a load leaving the
// truck): its body carries on as it is instead of being placed anew.
void Placed(Collider& c);

// Told around every step, outside it (bodies may be added and removed here), and when a body
// is about to go away, so constraints and actions on it can be taken down first.
class StepListener {
  public:
    virtual void BeforeStep() {}
    virtual void AfterStep() {}
    virtual void BodyRemoved(btRigidBody* /*body*/) {}

  protected:
    ~StepListener() = default;
};
void AddListener(StepListener* l);
void RemoveListener(StepListener* l);

inline btVector3 ToBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat FromBt(const btQuaternion& q) {
    return {q.w(), q.x(), q.y(), q.z()};
}

}  // namespace haul::bullet

/*
 * Finds pairs of flat, rotated shapes that overlap and tells the components of both objects once
 * per meeting. Colliders register in one shared world when enabled and leave it when disabled; a
 * step turns the usable ones into world-space shapes, compares them and updates a list of
 * contacts. That list is the memory between steps: a pair in it is not announced again until it
 * has been dropped. A blocked move is reported into the same list, so the report and the step do
 * not both announce it.
 */
#include "platform/physics.h"

#include <algorithm>
#include <cmath>

namespace haul {
namespace {

// Heights are compared with a little slack so a load resting exactly on the ground plane
// touches a ground collider whose top is that plane.
constexpr float kHeightSlack = 1e-3f;

struct Shape {
    ColliderShape kind = ColliderShape::Box;
    float cx = 0.f, cz = 0.f;    // world centre
    float ux = 1.f, uz = 0.f;    // the object's x axis in the world
    float vx = 0.f, vz = 1.f;    // its z axis
    float hx = 0.5f, hz = 0.5f;  // half extents (box) or radius in hx (circle)
    float y0 = 0.f, y1 = 0.f;
    float minx = 0.f, maxx = 0.f, minz = 0.f, maxz = 0.f;  // bounds for a quick reject
};

// Taking the pose as arguments lets a caller test a place the object has not moved to. At yaw 90
// the object's z axis points along world +x, so a centre offset of (0, 2) lands 2 units along x.
Shape MakeShape(const Collider& c, Vec3 pos, float yaw) {
    Shape s;
    float a = DegToRad(yaw);
    float ca = std::cos(a), sa = std::sin(a);
    s.kind = c.shape;
    s.ux = ca;
    s.uz = -sa;
    s.vx = sa;
    s.vz = ca;
    s.cx = pos.x + c.center.x * s.ux + c.center.y * s.vx;
    s.cz = pos.z + c.center.x * s.uz + c.center.y * s.vz;
    s.y0 = pos.y + c.bottom;
    s.y1 = pos.y + c.top;
    float ex, ez;
    if (c.shape == ColliderShape::Box) {
        s.hx = c.size.x * 0.5f;
        s.hz = c.size.y * 0.5f;
        // World-aligned bounds of the turned box: a 2 by 4 box at yaw 90 has hx 1 and hz 2, which
        // gives ex 2 and ez 1.
        ex = s.hx * std::fabs(s.ux) + s.hz * std::fabs(s.vx);
        ez = s.hx * std::fabs(s.uz) + s.hz * std::fabs(s.vz);
    } else {
        s.hx = s.hz = c.radius;
        ex = ez = c.radius;
    }
    s.minx = s.cx - ex;
    s.maxx = s.cx + ex;
    s.minz = s.cz - ez;
    s.maxz = s.cz + ez;
    return s;
}

Shape ShapeOf(const Collider& c) {
    const GameObject& o = c.gameObject();
    return MakeShape(c, o.position(), o.yaw());
}

// Half the length of the box's shadow on the axis (nx, nz), which must be a unit vector for the
// result to compare with distances.
float Radius(const Shape& b, float nx, float nz) {
    return b.hx * std::fabs(b.ux * nx + b.uz * nz) + b.hz * std::fabs(b.vx * nx + b.vz * nz);
}

// Separating axis test: two rectangles are apart exactly when their shadows are apart along one of
// their four side directions. Shadows that just touch count as overlap.
bool BoxBox(const Shape& a, const Shape& b) {
    const float axes[4][2] = {{a.ux, a.uz}, {a.vx, a.vz}, {b.ux, b.uz}, {b.vx, b.vz}};
    float dx = b.cx - a.cx, dz = b.cz - a.cz;
    for (const auto& n : axes) {
        float dist = std::fabs(dx * n[0] + dz * n[1]);
        if (dist > Radius(a, n[0], n[1]) + Radius(b, n[0], n[1])) return false;
    }
    return true;
}

bool BoxCircle(const Shape& box, const Shape& circle) {
    float dx = circle.cx - box.cx, dz = circle.cz - box.cz;
    float lx = dx * box.ux + dz * box.uz;  // circle centre in the box's own frame
    float lz = dx * box.vx + dz * box.vz;
    // The clamp gives the point of the box nearest the circle's centre. A centre inside the box is
    // its own nearest point, so the distance is 0 and the shapes overlap.
    float px = std::clamp(lx, -box.hx, box.hx);
    float pz = std::clamp(lz, -box.hz, box.hz);
    float ex = lx - px, ez = lz - pz;
    return ex * ex + ez * ez <= circle.hx * circle.hx;
}

bool Meet(const Shape& a, const Shape& b) {
    if (a.y0 > b.y1 + kHeightSlack || b.y0 > a.y1 + kHeightSlack) return false;
    if (a.maxx < b.minx || b.maxx < a.minx || a.maxz < b.minz || b.maxz < a.minz) return false;
    bool abox = a.kind == ColliderShape::Box, bbox = b.kind == ColliderShape::Box;
    if (abox && bbox) return BoxBox(a, b);
    if (abox) return BoxCircle(a, b);
    if (bbox) return BoxCircle(b, a);
    float dx = a.cx - b.cx, dz = a.cz - b.cz, r = a.hx + b.hx;
    return dx * dx + dz * dz <= r * r;
}

// One ongoing meeting of two colliders. The step clears `touching`, sets it again if the pair
// still meets, and drops the contact otherwise.
struct Contact {
    Ref<Collider> a;
    Ref<Collider> b;
    bool touching = false;
};

struct World {
    std::vector<Ref<Collider>> colliders;
    std::vector<Contact> contacts;
    // Scratch kept between steps so a step allocates nothing once warm.
    std::vector<Collider*> live;
    // Runs parallel to `live`: shapes[i] was made from live[i], so both are filled and cleared
    // together.
    std::vector<Shape> shapes;
};

World& W() {
    static World w;
    return w;
}

bool Usable(const Collider* c) {
    return c && c->Alive() && c->enabled() && c->owner() && c->gameObject().activeInHierarchy();
}

// Matches the pair in either order. The pointer leads into the contacts vector, so it must not be
// used after a contact is added or erased.
Contact* FindContact(const Collider* a, const Collider* b) {
    for (auto& k : W().contacts) {
        Collider* ka = k.a.get();
        Collider* kb = k.b.get();
        if ((ka == a && kb == b) || (ka == b && kb == a)) return &k;
    }
    return nullptr;
}

// Calls `fn` on each live component of `obj`, over a snapshot, since the calls may add,
// remove or destroy components and objects.
template <class Fn>
void ForComponents(GameObject& obj, Fn fn) {
    std::vector<Ref<Component>> list;
    list.reserve(obj.components().size());
    for (auto& c : obj.components())
        list.emplace_back(c.get());
    for (auto& ref : list)
        if (Component* c = ref.get(); c && c->isActiveAndEnabled()) fn(*c);
}

void Enter(Collider& a, Collider& b) {
    Ref<GameObject> oa(&a.gameObject());
    Ref<GameObject> ob(&b.gameObject());
    if (a.isTrigger || b.isTrigger) {
        Physics::SendTrigger(*oa, *ob);
    } else {
        Physics::SendCollision(*oa, *ob);
    }
}

}  // namespace

void Collider::OnEnabled() {
    auto& list = W().colliders;
    // A second entry for the same collider would be counted twice by ColliderCount.
    for (auto& r : list)
        if (r.get() == this) return;
    list.emplace_back(this);
}

void Collider::OnDisabled() {
    std::erase_if(W().colliders, [this](const Ref<Collider>& r) { return r.Is(this) || !r; });
}

bool Collider::OverlapsAt(Vec3 position, float yaw, const Collider& other) const {
    return Meet(MakeShape(*this, position, yaw), ShapeOf(other));
}

bool Collider::Overlaps(const Collider& other) const {
    return Meet(ShapeOf(*this), ShapeOf(other));
}

void FreeBody::OnFrame() {
    if (resting) return;
    float dt = Time::deltaTime();
    if (dt <= 0.f) return;
    GameObject& o = gameObject();
    // Speed changes before position: from rest at height 0.05 with dt 0.1, velocity.y becomes
    // -0.981 and the height -0.048, which is then set to 0. Landing also ends sideways motion, and
    // the body stays put until `resting` is cleared.
    velocity.y -= gravity * dt;
    Vec3 p = o.position() + velocity * dt;
    if (p.y <= 0.f) {
        p.y = 0.f;
        velocity = {};
        resting = true;
    }
    o.SetPosition(p);
}

void PhysicsWorld::OnEnabled() {
    if (hook_ < 0) hook_ = Engine::AddFrameHook([] { Physics::Step(); });
}

void PhysicsWorld::OnDisabled() {
    // Resetting hook_ to -1 makes a second call harmless, as when OnDestroyed follows OnDisabled.
    if (hook_ >= 0) Engine::RemoveFrameHook(hook_);
    hook_ = -1;
}

void PhysicsWorld::OnDestroyed() {
    OnDisabled();
}

void Physics::Step() {
    World& w = W();
    w.live.clear();
    w.shapes.clear();
    std::erase_if(w.colliders, [](const Ref<Collider>& r) { return !r; });
    for (auto& r : w.colliders) {
        Collider* c = r.get();
        if (!Usable(c)) continue;
        w.live.push_back(c);
        w.shapes.push_back(ShapeOf(*c));
    }
    for (auto& k : w.contacts)
        k.touching = false;

    // Enter calls are put off until the loops are done, since a handler may enable colliders or
    // report contacts and so change the lists being walked. Refs are kept because an earlier
    // handler may destroy a later pair's collider.
    std::vector<std::pair<Ref<Collider>, Ref<Collider>>> entered;
    const std::size_t n = w.live.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!w.live[i]->dynamic) continue;
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j) continue;
            // A pair of movers is looked at once, from its first member.
            if (w.live[j]->dynamic && j < i) continue;
            if (w.live[i]->owner() == w.live[j]->owner()) continue;
            if (!Meet(w.shapes[i], w.shapes[j])) continue;
            if (Contact* k = FindContact(w.live[i], w.live[j])) {
                k->touching = true;
                continue;
            }
            w.contacts.push_back({w.live[i], w.live[j], true});
            entered.emplace_back(w.live[i], w.live[j]);
        }
    }
    // Blocked contacts stay while the mover still leans on the obstacle.
    for (auto& k : w.contacts) {
        // A contact with an unusable collider keeps `touching` false and is dropped, so the pair
        // is announced afresh if it meets again later.
        if (k.touching || !Usable(k.a.get()) || !Usable(k.b.get())) continue;
        Shape sa = ShapeOf(*k.a), sb = ShapeOf(*k.b);
        // Only side `a` grows, and its bounds must grow too or the quick reject would undo the
        // margin. A known pair 0.03 apart stays in contact, while one 0.08 apart is dropped.
        sa.hx += 0.05f;
        sa.hz += 0.05f;
        sa.minx -= 0.05f;
        sa.maxx += 0.05f;
        sa.minz -= 0.05f;
        sa.maxz += 0.05f;
        k.touching = Meet(sa, sb);
    }
    std::erase_if(w.contacts, [](const Contact& k) { return !k.touching || !k.a || !k.b; });
    for (auto& [a, b] : entered)
        if (a && b) Enter(*a, *b);
}

// Call this before moving the object, as `now` is read from its current pose. Obstacles already
// overlapped are passed over, so a mover inside one can still get out. The result is the first
// match in registration order, not the nearest.
Collider* Physics::Blocker(const Collider& mover, Vec3 position, float yaw) {
    Shape next = MakeShape(mover, position, yaw);
    Shape now = ShapeOf(mover);
    for (auto& r : W().colliders) {
        Collider* c = r.get();
        if (c == &mover || !Usable(c) || c->isTrigger || c->dynamic) continue;
        if (c->owner() == mover.owner()) continue;
        Shape s = ShapeOf(*c);
        if (Meet(next, s) && !Meet(now, s)) return c;
    }
    return nullptr;
}

void Physics::ReportBlocked(Collider& mover, Collider& obstacle) {
    if (Contact* k = FindContact(&mover, &obstacle)) {
        k->touching = true;
        return;
    }
    // Recorded before the handlers run, so a repeated report from inside one finds the contact and
    // sends nothing.
    W().contacts.push_back({&mover, &obstacle, true});
    Enter(mover, obstacle);
}

void Physics::SendTrigger(GameObject& a, GameObject& b) {
    Ref<GameObject> ra(&a), rb(&b);
    ForComponents(a, [&](Component& c) {
        if (rb) c.OnTriggerEnter(*rb);
    });
    // Handlers on `a` may have destroyed either object, so both are checked before `b` is used.
    if (!ra || !rb) return;
    ForComponents(b, [&](Component& c) {
        if (ra) c.OnTriggerEnter(*ra);
    });
}

void Physics::SendCollision(GameObject& a, GameObject& b) {
    Ref<GameObject> ra(&a), rb(&b);
    ForComponents(a, [&](Component& c) {
        if (rb) c.OnCollisionEnter(*rb);
    });
    if (!ra || !rb) return;
    ForComponents(b, [&](Component& c) {
        if (ra) c.OnCollisionEnter(*ra);
    });
}

std::size_t Physics::ColliderCount() {
    std::size_t n = 0;
    for (auto& r : W().colliders)
        if (Usable(r.get())) ++n;
    return n;
}

// Forgetting contacts means pairs that still overlap would be announced again. Colliders that stay
// enabled take no part until their OnEnabled runs again.
void Physics::Reset() {
    W().colliders.clear();
    W().contacts.clear();
}

}  // namespace haul

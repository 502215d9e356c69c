#include "physics/physics.h"
#include "engine/world.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/log.h"
#include "physics/bullet_bridge.h"
#include "physics/spread_order.h"

namespace haul {
namespace {

using bullet::FromBt;
using bullet::ToBt;

enum class Kind { Static, Trigger, Mover, Body };

// Who meets whom in the broadphase. Static shapes and triggers never meet each other; movers
// (placed by their objects) and bodies meet everything.
constexpr int kGroupBody = btBroadphaseProxy::DefaultFilter;
constexpr int kGroupStatic = btBroadphaseProxy::StaticFilter;
constexpr int kGroupMover = btBroadphaseProxy::KinematicFilter;
constexpr int kGroupSensor = btBroadphaseProxy::SensorTrigger;
constexpr int kMaskMoving = kGroupBody | kGroupStatic | kGroupMover | kGroupSensor;
constexpr int kMaskFixed = kGroupBody | kGroupMover;

// Two shapes closer than this touch: a load lying on the ground touches a field whose top is
// the ground plane.
constexpr float kTouchSlack = 0.02f;
// A long frame is caught up in at most this many steps; the rest of it is dropped, so a stall
// does not make the world race to catch up.
constexpr int kMaxSubSteps = 5;
// Below this a body has fallen through the world.
constexpr float kFallLimit = -20.f;

struct Entry {
    Ref<Collider> collider;
    Ref<GameObject> object;
    Ref<RigidBody> rigidBody;  // a body's own settings, read every step
    Kind kind = Kind::Static;
    std::uint64_t seq = 0;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionObject> body;
    btTransform offset = btTransform::getIdentity();  // the body's origin in its object's frame
    // The object's pose as physics last saw or wrote it: anything else means it was placed.
    Vec3 seenPosition{};
    Quat seenRotation{};
    float mass = 0.f;
    btVector3 inertia{0.f, 0.f, 0.f};
    bool parked = false;
    bool fellLogged = false;

    btRigidBody* rigid() const {
        return kind == Kind::Body || kind == Kind::Mover ? static_cast<btRigidBody*>(body.get())
                                                         : nullptr;
    }
};

struct Key {
    std::uint64_t a = 0, b = 0;  // a < b
    friend bool operator<(Key x, Key y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
    friend bool operator==(Key x, Key y) = default;
};

struct PhysicsState {
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<btStaticPlaneShape> groundShape;
    std::unique_ptr<btRigidBody> ground;

    // Switched-on colliders by the order they were switched on; the entry is made at the next
    // step (or when a body is asked for), once every component of the object is in place.
    std::map<std::uint64_t, std::unique_ptr<Entry>> entries;
    std::unordered_map<const Collider*, std::uint64_t> seqOf;
    // Built entries in the same order, for the walks every step, remade after a change:
    // everything that moves or senses, looked at every step, and the static shapes, looked at
    // a slice per step (they are placed once; one moved by its object follows a little later).
    std::vector<Entry*> order;
    std::vector<Entry*> statics;
    std::size_t staticCursor = 0;
    bool orderStale = true;
    std::vector<std::uint64_t> pending;
    std::uint64_t nextSeq = 1;

    std::vector<bullet::StepListener*> listeners;
    std::vector<bullet::StepListener*> listenersScratch;
    std::vector<Key> touching, previous, began;
    std::vector<std::pair<Ref<Collider>, Ref<Collider>>> entered;
    float accumulator = 0.f;
    std::uint64_t steps = 0;
    std::vector<Ref<GroundPatch>> patches;
    Surface openGround;

    ~PhysicsState();
};

void TearDown();

// The physics share of the current world; it goes after the world's objects, so a component
// torn down with them still finds what it has to undo.
PhysicsState& W() {
    return haul::World::Current().Part<PhysicsState>();
}

void EnsureWorld() {
    PhysicsState& w = W();
    if (w.world) return;
    w.config = std::make_unique<btDefaultCollisionConfiguration>();
    w.dispatcher = std::make_unique<btCollisionDispatcher>(w.config.get());
    // The box-box routine reports overlap only; the general convex one also reports boxes that
    // just touch, as a load lying on the ground does with a field whose top is the ground.
    w.dispatcher->registerCollisionCreateFunc(
        BOX_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE,
        w.config->getCollisionAlgorithmCreateFunc(CONVEX_SHAPE_PROXYTYPE, CONVEX_SHAPE_PROXYTYPE));
    w.broadphase = std::make_unique<btDbvtBroadphase>();
    // Keep re-balancing the tree of moving shapes a little every step: one built by insertion
    // alone makes finding the pairs of many movers degrade well past n log n.
    w.broadphase->m_dupdates = 10;
    w.solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    w.world = std::make_unique<btDiscreteDynamicsWorld>(w.dispatcher.get(), w.broadphase.get(),
                                                        w.solver.get(), w.config.get());
    w.world->setGravity({0.f, -9.81f, 0.f});
    // Static shapes are placed once; only moving things need their bounds refreshed each step.
    w.world->setForceUpdateAllAabbs(false);
    w.groundShape = std::make_unique<btStaticPlaneShape>(btVector3{0.f, 1.f, 0.f}, 0.f);
    btRigidBody::btRigidBodyConstructionInfo info(0.f, nullptr, w.groundShape.get());
    info.m_friction = 0.9f;
    info.m_restitution = 0.1f;
    w.ground = std::make_unique<btRigidBody>(info);
    w.world->addRigidBody(w.ground.get(), kGroupStatic, kMaskFixed);
}

bool Usable(const Collider* c) {
    return c && c->Alive() && c->enabled() && c->owner() && c->gameObject().activeInHierarchy();
}

btTransform PoseOf(const GameObject& o) {
    return btTransform(ToBt(o.rotation()), ToBt(o.position()));
}

void Notice(Entry& e) {
    e.seenPosition = e.object->position();
    e.seenRotation = e.object->rotation();
}

bool MovedSinceSeen(const Entry& e) {
    return e.object->position() != e.seenPosition || !(e.object->rotation() == e.seenRotation);
}

void AddToWorld(Entry& e) {
    btDiscreteDynamicsWorld& world = *W().world;
    if (btRigidBody* rb = e.rigid()) {
        bool fixed = e.kind == Kind::Mover || e.parked;
        world.addRigidBody(rb, fixed ? kGroupMover : kGroupBody, kMaskMoving);
    } else {
        world.addCollisionObject(e.body.get(),
                                 e.kind == Kind::Trigger ? kGroupSensor : kGroupStatic, kMaskFixed);
    }
}

void RemoveFromWorld(Entry& e) {
    if (btRigidBody* rb = e.rigid()) {
        W().world->removeRigidBody(rb);
    } else {
        W().world->removeCollisionObject(e.body.get());
    }
}

// Parked: moved by nothing but its object. Free: mass, gravity and contacts.
void ApplyParked(Entry& e) {
    btRigidBody* rb = e.rigid();
    if (e.parked) {
        rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb->setMassProps(0.f, {0.f, 0.f, 0.f});
        rb->setActivationState(DISABLE_DEACTIVATION);
    } else {
        rb->setCollisionFlags(rb->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        rb->setMassProps(e.mass, e.inertia);
        rb->forceActivationState(ACTIVE_TAG);
        rb->activate(true);
    }
    rb->setLinearVelocity({0.f, 0.f, 0.f});
    rb->setAngularVelocity({0.f, 0.f, 0.f});
    rb->clearForces();
    rb->updateInertiaTensor();
}

// `add`: whether it goes into the world now, or is put there by the caller.
void Build(Entry& e, bool add = true) {
    Collider& c = *e.collider;
    GameObject& o = *e.object;
    RigidBody* rbc = o.GetComponent<RigidBody>();
    if (rbc && !rbc->enabled()) rbc = nullptr;
    e.rigidBody = rbc;
    if (c.isTrigger) {
        e.kind = Kind::Trigger;
    } else if (rbc) {
        e.kind = Kind::Body;
    } else if (c.dynamic) {
        e.kind = Kind::Mover;
    } else {
        e.kind = Kind::Static;
    }
    const float height = std::max(c.top - c.bottom, 0.02f);
    const float mid = (c.top + c.bottom) * 0.5f;
    if (c.shape == ColliderShape::Box) {
        e.shape = std::make_unique<btBoxShape>(btVector3{
            std::max(c.size.x * 0.5f, 0.01f), height * 0.5f, std::max(c.size.y * 0.5f, 0.01f)});
    } else {
        const float r = std::max(c.radius, 0.01f);
        e.shape = std::make_unique<btCylinderShape>(btVector3{r, height * 0.5f, r});
    }
    float origin_y = mid;
    if (e.kind == Kind::Body && rbc->centerOfMassHeight >= 0.f) origin_y = rbc->centerOfMassHeight;
    btCollisionShape* used = e.shape.get();
    if (std::fabs(origin_y - mid) > 1e-4f) {
        // A low centre of mass: the shape sits above the body's origin.
        e.compound = std::make_unique<btCompoundShape>(false, 1);
        btTransform child = btTransform::getIdentity();
        child.setOrigin({0.f, mid - origin_y, 0.f});
        e.compound->addChildShape(child, e.shape.get());
        used = e.compound.get();
    }
    e.offset = btTransform::getIdentity();
    e.offset.setOrigin({c.center.x, origin_y, c.center.y});
    const btTransform at = PoseOf(o) * e.offset;

    if (e.kind == Kind::Body || e.kind == Kind::Mover) {
        e.mass = e.kind == Kind::Body ? std::max(rbc->mass, 0.01f) : 0.f;
        e.inertia = {0.f, 0.f, 0.f};
        if (e.kind == Kind::Body) used->calculateLocalInertia(e.mass, e.inertia);
        btRigidBody::btRigidBodyConstructionInfo info(e.mass, nullptr, used, e.inertia);
        info.m_startWorldTransform = at;
        info.m_friction = c.friction;
        info.m_restitution = c.restitution;
        if (rbc) {
            info.m_linearDamping = rbc->linearDamping;
            info.m_angularDamping = rbc->angularDamping;
        }
        auto rb = std::make_unique<btRigidBody>(info);
        e.body = std::move(rb);
        if (e.kind == Kind::Mover) {
            btRigidBody* r = e.rigid();
            r->setCollisionFlags(r->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            r->setActivationState(DISABLE_DEACTIVATION);
        } else {
            e.parked = rbc->parked;
            if (e.parked) ApplyParked(e);
        }
    } else {
        e.body = std::make_unique<btCollisionObject>();
        e.body->setCollisionShape(used);
        e.body->setWorldTransform(at);
        e.body->setFriction(c.friction);
        e.body->setRestitution(c.restitution);
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (e.kind == Kind::Trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        e.body->setCollisionFlags(flags);
        e.body->setActivationState(ISLAND_SLEEPING);
    }
    e.body->setUserPointer(&e);
    e.fellLogged = false;
    W().orderStale = true;
    if (add) AddToWorld(e);
    Notice(e);
}

Entry* Find(const Collider* c) {
    PhysicsState& w = W();
    auto it = w.seqOf.find(c);
    if (it == w.seqOf.end()) return nullptr;
    auto e = w.entries.find(it->second);
    return e == w.entries.end() ? nullptr : e->second.get();
}

// Takes the Bullet side of an entry down; the entry stays, to be built again.
void Unbuild(Entry& e) {
    if (!e.body) return;
    if (btRigidBody* rb = e.rigid()) {
        PhysicsState& w = W();
        w.listenersScratch = w.listeners;
        for (auto* l : w.listenersScratch)
            l->BodyRemoved(rb);
    }
    RemoveFromWorld(e);
    e.body.reset();
    e.compound.reset();
    e.shape.reset();
    W().orderStale = true;
}

Entry* Ready(const Collider& c) {
    Entry* e = Find(&c);
    if (!e) return nullptr;
    if (!e->body && Usable(&c)) {
        EnsureWorld();
        Build(*e);
    }
    return e->body ? e : nullptr;
}

void Rebuild(GameObject& o) {
    for (auto& comp : o.components()) {
        if (auto* c = dynamic_cast<Collider*>(comp.get())) {
            if (Entry* e = Find(c)) {
                Unbuild(*e);
                W().pending.push_back(e->seq);
            }
        }
    }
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

constexpr std::size_t kStaticSlice = 64;
// Below this many new shapes in a step they go into the broadphase in the order they were
// switched on, as they always have.
constexpr std::size_t kSpreadBatch = 1024;

const std::vector<Entry*>& Order() {
    PhysicsState& w = W();
    if (w.orderStale) {
        w.order.clear();
        w.statics.clear();
        for (auto& [seq, ptr] : w.entries) {
            if (!ptr->body) continue;
            (ptr->kind == Kind::Static ? w.statics : w.order).push_back(ptr.get());
        }
        w.orderStale = false;
    }
    return w.order;
}

// The static shapes to look at this step.
template <class Fn>
void ForStaticSlice(Fn fn) {
    PhysicsState& w = W();
    Order();
    const std::size_t n = w.statics.size();
    if (n == 0) return;
    const std::size_t count = std::min(n, kStaticSlice);
    for (std::size_t k = 0; k < count; ++k) {
        w.staticCursor = (w.staticCursor + 1) % n;
        fn(*w.statics[w.staticCursor]);
    }
}

// Before a step: new entries built, objects that were placed since the last step move their
// bodies there, parked bodies follow their objects.
void SyncIn() {
    PhysicsState& w = W();
    if (!w.pending.empty()) {
        std::sort(w.pending.begin(), w.pending.end());
        // New entries are mostly the newest, side by side at the map's end: each is looked
        // for next to the one before, so a level's worth costs one walk, not a search each.
        std::vector<Entry*> batch;
        batch.reserve(w.pending.size());
        auto it = w.entries.end();
        for (std::uint64_t seq : w.pending) {
            if (it == w.entries.end() || it->first != seq) it = w.entries.find(seq);
            if (it == w.entries.end()) continue;
            batch.push_back(it->second.get());
            ++it;
        }
        w.pending.clear();
        if (batch.size() < kSpreadBatch) {
            for (Entry* e : batch)
                if (!e->body && Usable(e->collider.get())) Build(*e);
        } else {
            // The broadphase grows its trees one shape at a time, each going down beside its
            // nearest: shapes laid out in rows, taken in their order, make a tree as deep as
            // the rows are long and the loading quadratic. A large batch goes in spread over
            // the level (see SpreadOrder), which keeps the trees shallow. The bodies are made
            // in the entries' own order first: made in the spread order, each would be a
            // fresh walk to a far part of memory.
            std::vector<Vec3> where(batch.size());
            std::vector<char> made(batch.size(), 0);
            for (std::size_t i = 0; i < batch.size(); ++i) {
                Entry& e = *batch[i];
                if (e.object) where[i] = e.object->position();
                if (e.body || !Usable(e.collider.get())) continue;
                Build(e, /*add=*/false);
                made[i] = 1;
            }
            for (std::uint32_t i : SpreadOrder(where))
                if (made[i]) AddToWorld(*batch[i]);
        }
    }
    // Colliders destroyed without being switched off first (a world torn down at once).
    bool dead = false;
    for (Entry* e : Order())
        dead = dead || !e->collider;
    ForStaticSlice([&dead](Entry& e) { dead = dead || !e.collider; });
    if (dead) {
        for (auto it = w.entries.begin(); it != w.entries.end();) {
            if (it->second->collider) {
                ++it;
                continue;
            }
            Unbuild(*it->second);
            std::erase_if(w.seqOf, [&](const auto& kv) { return kv.second == it->first; });
            it = w.entries.erase(it);
        }
        w.orderStale = true;
    }
    auto sync = [&w](Entry& e) {
        if (!e.body || !e.object) return;
        if (e.kind == Kind::Body) {
            RigidBody* rbc = e.rigidBody.get();
            bool want = rbc && rbc->parked;
            if (want != e.parked) {
                RemoveFromWorld(e);
                e.parked = want;
                ApplyParked(e);
                AddToWorld(e);
            }
        }
        if (!MovedSinceSeen(e)) return;
        const btTransform at = PoseOf(*e.object) * e.offset;
        e.body->setWorldTransform(at);
        if (btRigidBody* rb = e.rigid()) {
            rb->setInterpolationWorldTransform(at);
            if (e.kind == Kind::Body && !e.parked) {
                rb->setLinearVelocity({0.f, 0.f, 0.f});
                rb->setAngularVelocity({0.f, 0.f, 0.f});
                rb->activate(true);
            }
        }
        // Awake bodies have their bounds refreshed by the step itself.
        if (!e.body->isActive() || e.kind == Kind::Static || e.kind == Kind::Trigger)
            w.world->updateSingleAabb(e.body.get());
        Notice(e);
    };
    for (Entry* e : Order())
        sync(*e);
    ForStaticSlice(sync);
}

// After a step: free bodies write their poses to their objects. Parents first would be
// tidier, but a child written before its parent is only a frame behind, and the pose each
// object reads back is what the next step compares against.
void SyncOut() {
    PhysicsState& w = W();
    for (Entry* ptr : Order()) {
        Entry& e = *ptr;
        btRigidBody* rb = e.rigid();
        if (!rb || e.kind != Kind::Body || e.parked || !e.object || !rb->isActive()) continue;
        btTransform t = rb->getWorldTransform();
        if (t.getOrigin().y() < kFallLimit || !std::isfinite(t.getOrigin().y())) {
            if (!e.fellLogged) {
                Log::Warning("physics: " + e.object->name() +
                             " fell below the ground and was put back");
                e.fellLogged = true;
            }
            btVector3 back = std::isfinite(t.getOrigin().x()) ? t.getOrigin() : btVector3{};
            back.setY(e.offset.getOrigin().y() + 0.5f);
            btTransform placed = btTransform(btQuaternion::getIdentity(), back);
            rb->setWorldTransform(placed);
            rb->setInterpolationWorldTransform(placed);
            rb->setLinearVelocity({0.f, 0.f, 0.f});
            rb->setAngularVelocity({0.f, 0.f, 0.f});
            w.world->updateSingleAabb(rb);
            t = placed;
        }
        const btTransform pose = t * e.offset.inverse();
        e.object->SetPose(FromBt(pose.getOrigin()), FromBt(pose.getRotation()).Normalized());
    }
    for (Entry* ptr : Order()) {
        Entry& e = *ptr;
        if (e.body && e.kind == Kind::Body && !e.parked && e.object && e.rigid()->isActive())
            Notice(e);
    }
}

void GatherContacts() {
    PhysicsState& w = W();
    w.touching.clear();
    btDispatcher& d = *w.dispatcher;
    const int n = d.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
        const int points = m->getNumContacts();
        bool touch = false;
        for (int j = 0; j < points && !touch; ++j)
            touch = m->getContactPoint(j).getDistance() <= kTouchSlack;
        if (!touch) continue;
        const auto* a = static_cast<const Entry*>(m->getBody0()->getUserPointer());
        const auto* b = static_cast<const Entry*>(m->getBody1()->getUserPointer());
        if (!a || !b || a->object.get() == b->object.get()) continue;
        w.touching.push_back({std::min(a->seq, b->seq), std::max(a->seq, b->seq)});
    }
    std::sort(w.touching.begin(), w.touching.end());
    w.touching.erase(std::unique(w.touching.begin(), w.touching.end()), w.touching.end());
    w.began.clear();
    std::set_difference(w.touching.begin(), w.touching.end(), w.previous.begin(), w.previous.end(),
                        std::back_inserter(w.began));
    std::swap(w.touching, w.previous);

    w.entered.clear();
    for (const Key& k : w.began) {
        auto ia = w.entries.find(k.a);
        auto ib = w.entries.find(k.b);
        if (ia == w.entries.end() || ib == w.entries.end()) continue;
        Entry* a = ia->second.get();
        Entry* b = ib->second.get();
        // The one that moves speaks first.
        bool a_moves = a->kind == Kind::Body || a->kind == Kind::Mover;
        bool b_moves = b->kind == Kind::Body || b->kind == Kind::Mover;
        if (b_moves && !a_moves) std::swap(a, b);
        w.entered.emplace_back(a->collider, b->collider);
    }
}

void SendEntered() {
    PhysicsState& w = W();
    if (w.entered.empty()) return;
    auto list = w.entered;  // the calls may switch colliders off and step nothing else
    for (auto& [ra, rb] : list) {
        Collider* a = ra.get();
        Collider* b = rb.get();
        if (!Usable(a) || !Usable(b)) continue;
        if (a->isTrigger || b->isTrigger) {
            Physics::SendTrigger(a->gameObject(), b->gameObject());
        } else {
            Physics::SendCollision(a->gameObject(), b->gameObject());
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- bridge

namespace bullet {

btDiscreteDynamicsWorld& World() {
    EnsureWorld();
    return *W().world;
}

btRigidBody* BodyOf(Collider& c) {
    Entry* e = Ready(c);
    return e && e->kind == Kind::Body ? e->rigid() : nullptr;
}

Collider* ColliderOf(const btCollisionObject* o) {
    const auto* e = o ? static_cast<const Entry*>(o->getUserPointer()) : nullptr;
    return e ? e->collider.get() : nullptr;
}

void Placed(Collider& c) {
    if (Entry* e = Find(&c); e && e->body) Notice(*e);
}

void AddListener(StepListener* l) {
    auto& v = W().listeners;
    if (std::find(v.begin(), v.end(), l) == v.end()) v.push_back(l);
}

void RemoveListener(StepListener* l) {
    std::erase(W().listeners, l);
}

}  // namespace bullet

// ---------------------------------------------------------------- components

void Collider::OnEnabled() {
    PhysicsState& w = W();
    if (w.seqOf.count(this)) return;
    const std::uint64_t seq = w.nextSeq++;
    auto e = std::make_unique<Entry>();
    e->collider = this;
    e->object = &gameObject();
    e->seq = seq;
    w.seqOf[this] = seq;
    w.entries.emplace(seq, std::move(e));
    w.orderStale = true;
    w.pending.push_back(seq);
}

void Collider::OnDisabled() {
    PhysicsState& w = W();
    auto it = w.seqOf.find(this);
    if (it == w.seqOf.end()) return;
    auto e = w.entries.find(it->second);
    if (e != w.entries.end()) {
        Unbuild(*e->second);
        w.entries.erase(e);
        w.orderStale = true;
    }
    w.seqOf.erase(it);
}

void RigidBody::OnEnabled() {
    Rebuild(gameObject());
}

void RigidBody::OnDisabled() {
    Rebuild(gameObject());
}

namespace {
btRigidBody* RigidOf(const RigidBody& r) {
    if (!r.owner()) return nullptr;
    Collider* c = r.gameObject().GetComponent<Collider>();
    if (!c) return nullptr;
    Entry* e = Ready(*c);
    return e && e->kind == Kind::Body ? e->rigid() : nullptr;
}
}  // namespace

Vec3 RigidBody::velocity() const {
    btRigidBody* rb = RigidOf(*this);
    return rb ? FromBt(rb->getLinearVelocity()) : Vec3{};
}

void RigidBody::SetVelocity(Vec3 v) {
    if (btRigidBody* rb = RigidOf(*this)) {
        rb->setLinearVelocity(ToBt(v));
        rb->activate(true);
    }
}

Vec3 RigidBody::angularVelocity() const {
    btRigidBody* rb = RigidOf(*this);
    return rb ? FromBt(rb->getAngularVelocity()) : Vec3{};
}

bool RigidBody::resting() const {
    btRigidBody* rb = RigidOf(*this);
    return rb && !parked && !rb->isActive();
}

void GroundPatch::OnEnabled() {
    auto& list = W().patches;
    if (std::none_of(list.begin(), list.end(),
                     [this](const Ref<GroundPatch>& p) { return p.Is(this); }))
        list.emplace_back(this);
}

void GroundPatch::OnDisabled() {
    std::erase_if(W().patches, [this](const Ref<GroundPatch>& p) { return !p || p.Is(this); });
}

Surface Physics::SurfaceAt(float x, float z) {
    PhysicsState& w = W();
    for (const Ref<GroundPatch>& ref : w.patches) {
        const GroundPatch* p = ref.get();
        if (!p || !p->isActiveAndEnabled()) continue;
        const Collider* c = p->gameObject().GetComponent<Collider>();
        if (!c) continue;
        const GameObject& o = p->gameObject();
        const float a = DegToRad(o.yaw());
        const float dx = x - o.position().x, dz = z - o.position().z;
        // Into the patch's own frame: x to its right, z along it.
        const float lx = dx * std::cos(a) - dz * std::sin(a) - c->center.x;
        const float lz = dx * std::sin(a) + dz * std::cos(a) - c->center.y;
        const bool inside =
            c->shape == ColliderShape::Box
                ? std::fabs(lx) <= c->size.x * 0.5f && std::fabs(lz) <= c->size.y * 0.5f
                : lx * lx + lz * lz <= c->radius * c->radius;
        if (inside) return p->surface;
    }
    return w.openGround;
}

void PhysicsWorld::OnEnabled() {
    W().openGround = openGround;
    if (hook_ < 0) hook_ = Engine::AddFrameHook([] { Physics::Advance(Time::deltaTime()); });
}

void PhysicsWorld::OnDisabled() {
    if (hook_ >= 0) Engine::RemoveFrameHook(hook_);
    hook_ = -1;
}

void PhysicsWorld::OnDestroyed() {
    OnDisabled();
}

// ---------------------------------------------------------------- stepping

void Physics::Advance(float scaled_dt) {
    PhysicsState& w = W();
    if (!(scaled_dt > 0.f)) return;
    w.accumulator += scaled_dt;
    // A frame of exactly one step in float time is one step, not sometimes none.
    const float due = kStep * (1.f - 1e-3f);
    int n = 0;
    while (w.accumulator >= due && n < kMaxSubSteps) {
        Step();
        w.accumulator -= kStep;
        ++n;
    }
    if (n == kMaxSubSteps) w.accumulator = 0.f;
    w.accumulator = std::max(w.accumulator, 0.f);
}

void Physics::Step() {
    EnsureWorld();
    PhysicsState& w = W();
    SyncIn();
    w.listenersScratch = w.listeners;
    for (auto* l : w.listenersScratch)
        l->BeforeStep();
    SyncIn();  // what the listeners added or placed
    w.world->stepSimulation(kStep, 0, kStep);
    ++w.steps;
    SyncOut();
    w.listenersScratch = w.listeners;
    for (auto* l : w.listenersScratch)
        l->AfterStep();
    GatherContacts();
    SendEntered();
}

void Physics::SendTrigger(GameObject& a, GameObject& b) {
    Ref<GameObject> ra(&a), rb(&b);
    ForComponents(a, [&](Component& c) {
        if (rb) c.OnTriggerEnter(*rb);
    });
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

namespace {

// Where along the segment from `o` by `d` (t from 0 to 1) it first enters the box from -h to h,
// or a value above 1 when it misses; 0 when it starts inside.
float EnterBox(const btVector3& o, const btVector3& d, const btVector3& h) {
    float t0 = 0.f;
    float t1 = 1.f;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-9f) {
            if (o[i] < -h[i] || o[i] > h[i]) return 2.f;
            continue;
        }
        float a = (-h[i] - o[i]) / d[i];
        float b = (h[i] - o[i]) / d[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return 2.f;
    }
    return t0;
}

// The same for an upright cylinder of radius `r` from -hy to hy.
float EnterCylinder(const btVector3& o, const btVector3& d, float r, float hy) {
    float t0 = 0.f;
    float t1 = 1.f;
    if (std::fabs(d.y()) < 1e-9f) {
        if (o.y() < -hy || o.y() > hy) return 2.f;
    } else {
        float a = (-hy - o.y()) / d.y();
        float b = (hy - o.y()) / d.y();
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    // |o + d t| in the ground plane against r.
    const float qa = d.x() * d.x() + d.z() * d.z();
    const float qb = 2.f * (o.x() * d.x() + o.z() * d.z());
    const float qc = o.x() * o.x() + o.z() * o.z() - r * r;
    if (qa < 1e-12f) {
        if (qc > 0.f) return 2.f;
    } else {
        const float disc = qb * qb - 4.f * qa * qc;
        if (disc < 0.f) return 2.f;
        const float root = std::sqrt(disc);
        t0 = std::max(t0, (-qb - root) / (2.f * qa));
        t1 = std::min(t1, (-qb + root) / (2.f * qa));
    }
    return t0 <= t1 ? t0 : 2.f;
}

}  // namespace

// Worked out on the shapes' own boxes and cylinders, grown by the ball's radius (a box's edges
// grow square rather than round, which only errs towards caution): Bullet's general convex
// sweep lets a ball slip through a shape hundreds of metres long at some slopes.
float Physics::SweepStatic(Vec3 from, Vec3 to, float radius) {
    PhysicsState& w = W();
    if (!w.world) return 1.f;
    const float r = std::max(radius, 0.f);
    // Only the shapes whose bounds meet the ball's path are looked at: the broadphase knows them.
    struct Near : btBroadphaseAabbCallback {
        std::vector<const Entry*> found;
        bool process(const btBroadphaseProxy* proxy) override {
            const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const auto* e = o ? static_cast<const Entry*>(o->getUserPointer()) : nullptr;
            if (e && e->kind == Kind::Static && e->collider && e->shape) found.push_back(e);
            return true;
        }
    } near;
    const btVector3 a = ToBt(from);
    const btVector3 b = ToBt(to);
    const btVector3 grow{r, r, r};
    btVector3 lo = a;
    lo.setMin(b);
    btVector3 hi = a;
    hi.setMax(b);
    w.world->getBroadphase()->aabbTest(lo - grow, hi + grow, near);
    float best = 1.f;
    for (const Entry* e : near.found) {
        const btTransform inv = e->body->getWorldTransform().inverse();
        const btVector3 o = inv * a;
        const btVector3 d = (inv * b) - o;
        float t = 2.f;
        if (auto* box = dynamic_cast<const btBoxShape*>(e->shape.get())) {
            t = EnterBox(o, d, box->getHalfExtentsWithMargin() + grow);
        } else if (auto* cyl = dynamic_cast<const btCylinderShape*>(e->shape.get())) {
            const btVector3 h = cyl->getHalfExtentsWithMargin();
            t = EnterCylinder(o, d, h.x() + r, h.y() + r);
        }
        best = std::min(best, t);
    }
    return std::clamp(best, 0.f, 1.f);
}

std::size_t Physics::ColliderCount() {
    std::size_t n = 0;
    for (auto& [seq, e] : W().entries)
        if (Usable(e->collider.get())) ++n;
    return n;
}

void Physics::ForEachBody(const std::function<void(GameObject&)>& fn) {
    for (auto& [seq, e] : W().entries)
        if (e->body && e->kind == Kind::Body && e->object) fn(*e->object);
}

std::uint64_t Physics::StepCount() {
    return W().steps;
}

void Physics::Reset() {
    TearDown();
}

namespace {

void TearDown() {
    PhysicsState& w = W();
    std::vector<btBroadphaseProxy*> proxies;
    if (w.world) {
        // Taken down whole: removing objects one by one costs Bullet a walk over every pair
        // for each of them. Constraints and actions go first, as their owners are told.
        w.listenersScratch = w.listeners;
        for (auto& [seq, e] : w.entries)
            if (btRigidBody* rb = e->rigid(); rb && e->body)
                for (auto* l : w.listenersScratch)
                    l->BodyRemoved(rb);
        for (int i = w.world->getNumConstraints() - 1; i >= 0; --i)
            w.world->removeConstraint(w.world->getConstraint(i));
        // Each pair's contact state is freed once, then no object needs taking out of the
        // broadphase, which goes as a whole.
        struct Cleaner : btOverlapCallback {
            btOverlappingPairCache* cache = nullptr;
            btDispatcher* dispatcher = nullptr;
            bool processOverlap(btBroadphasePair& pair) override {
                cache->cleanOverlappingPair(pair, dispatcher);
                return false;
            }
        } cleaner;
        cleaner.cache = w.broadphase->getOverlappingPairCache();
        cleaner.dispatcher = w.dispatcher.get();
        cleaner.cache->processAllOverlappingPairs(&cleaner, w.dispatcher.get());
        btCollisionObjectArray& objects = w.world->getCollisionObjectArray();
        for (int i = 0; i < objects.size(); ++i) {
            if (btBroadphaseProxy* proxy = objects[i]->getBroadphaseHandle())
                proxies.push_back(proxy);
            objects[i]->setBroadphaseHandle(nullptr);
        }
    }
    // The world before what it points at: it still lists the bodies it is given.
    w.world.reset();
    w.solver.reset();
    w.broadphase.reset();
    // The broadphase frees its tree but not the handles it gave out.
    for (btBroadphaseProxy* proxy : proxies)
        btAlignedFree(proxy);
    w.dispatcher.reset();
    w.listeners.clear();
    w.entries.clear();
    w.order.clear();
    w.statics.clear();
    w.staticCursor = 0;
    w.orderStale = true;
    w.seqOf.clear();
    w.pending.clear();
    w.touching.clear();
    w.previous.clear();
    w.began.clear();
    w.entered.clear();
    w.accumulator = 0.f;
    w.steps = 0;
    w.patches.clear();
    w.openGround = Surface{};
    w.nextSeq = 1;
    w.ground.reset();
    w.groundShape.reset();
    w.config.reset();
}

PhysicsState::~PhysicsState() {
    TearDown();
}

}  // namespace

}  // namespace haul

#include "physics/vehicle.h"
#include "engine/world.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "engine/input.h"
#include "physics/bullet_bridge.h"

namespace haul {
namespace {

// The run's driving choices: the control scheme, what the controls ask of the truck, and
// which truck is the player's.
struct DrivingState {
    MobileController scheme = MobileController::TouchScreen;
    DrivingInput script;  // the `drive` line's share
    struct Held {
        Ref<Component> control;
        DrivingInput share;
    };
    std::vector<Held> held;  // the controls' shares, in the order they took hold
    Ref<Vehicle> player;
};

DrivingState& Driving() {
    return World::Current().Part<DrivingState>();
}

float Toward(float value, float target, float step) {
    if (value < target) return std::min(target, value + step);
    return std::max(target, value - step);
}

float WrapDegrees(float d) {
    d = std::fmod(d, 360.f);
    return d < 0.f ? d + 360.f : d;
}

}  // namespace

MobileController VehicleSettings::mobileController() {
    return Driving().scheme;
}
void VehicleSettings::SetMobileController(MobileController scheme) {
    Driving().scheme = scheme;
}
void VehicleSettings::Reset() {
    Driving().scheme = MobileController::TouchScreen;
}

DrivingInput DrivingInput::Current() {
    const DrivingState& d = Driving();
    DrivingInput out = d.script;
    auto add = [&out](const DrivingInput& share) {
        out.throttle = std::max(out.throttle, share.throttle);
        out.brake = std::max(out.brake, share.brake);
        out.steer += share.steer;
    };
    DrivingInput keys;
    keys.throttle = Input::GetKey(Key::Up) ? 1.f : 0.f;
    keys.brake = Input::GetKey(Key::Down) || Input::GetKey(Key::Brake) ? 1.f : 0.f;
    keys.steer = (Input::GetKey(Key::Right) ? 1.f : 0.f) - (Input::GetKey(Key::Left) ? 1.f : 0.f);
    add(keys);
    for (const auto& h : d.held)
        if (h.control) add(h.share);
    out.throttle = std::clamp(out.throttle, 0.f, 1.f);
    out.steer = std::clamp(out.steer, -1.f, 1.f);
    out.brake = std::clamp(out.brake, 0.f, 1.f);
    return out;
}
void DrivingInput::Set(float throttle, float steer, float brake) {
    DrivingInput& s = Driving().script;
    s.throttle = std::clamp(throttle, 0.f, 1.f);
    s.steer = std::clamp(steer, -1.f, 1.f);
    s.brake = std::clamp(brake, 0.f, 1.f);
}
void DrivingInput::Hold(const Component& control, DrivingInput share) {
    auto& held = Driving().held;
    std::erase_if(held, [](const DrivingState::Held& h) { return !h.control; });
    for (auto& h : held) {
        if (h.control.Is(&control)) {
            h.share = share;
            return;
        }
    }
    held.push_back({const_cast<Component*>(&control), share});
}
void DrivingInput::Release(const Component& control) {
    std::erase_if(Driving().held, [&control](const DrivingState::Held& h) {
        return !h.control || h.control.Is(&control);
    });
}
void DrivingInput::Reset() {
    Driving().script = DrivingInput{};
    Driving().held.clear();
}

// ---------------------------------------------------------------- Vehicle

namespace {

// The wheels' rays see solid ground and obstacles, never the truck itself, its loads or a
// trigger.
class WheelRays : public btVehicleRaycaster {
  public:
    WheelRays(btDynamicsWorld& world, const btRigidBody& chassis)
        : world_(world), chassis_(chassis) {}

    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& a, const btVector3& b, const btRigidBody& c)
                : ClosestRayResultCallback(a, b), chassis(c) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (o == &chassis || !o->hasContactResponse()) return false;
                // Bodies (loads) are not ground to stand on.
                if (const btRigidBody* rb = btRigidBody::upcast(o); rb && rb->getInvMass() > 0.f)
                    return false;
                return ClosestRayResultCallback::needsCollision(proxy);
            }
            const btRigidBody& chassis;
        } cb(from, to, chassis_);
        world_.rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        // A static shape stands still like the ground: the wheel pushes on a fixed body.
        const btRigidBody* body = btRigidBody::upcast(cb.m_collisionObject);
        if (!body) body = &btTypedConstraint::getFixedBody();
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btRigidBody*>(body);
    }

  private:
    btDynamicsWorld& world_;
    const btRigidBody& chassis_;
};

}  // namespace

// The Bullet side of a truck: its raycast vehicle on the chassis body, stepped as an action of
// the world so the driving runs at the world's fixed step.
struct Vehicle::Rig : btActionInterface, bullet::StepListener {
    explicit Rig(Vehicle& v) : owner(v) {}
    ~Rig() override { Stop(); }

    Vehicle& owner;
    btRigidBody* chassis = nullptr;
    std::unique_ptr<WheelRays> rays;
    std::unique_ptr<btRaycastVehicle> car;
    btRaycastVehicle::btVehicleTuning tuning;
    float restLength = 0.5f;
    float restCompression = 0.f;
    Vec3 seenPosition{};
    Quat seenRotation{};
    btVector3 lastVelocity{0.f, 0.f, 0.f};
    bool listening = false;

    void Listen() {
        if (!listening) bullet::AddListener(this);
        listening = true;
    }
    void TakeDown() {
        if (car) bullet::World().removeAction(this);
        car.reset();
        rays.reset();
        chassis = nullptr;
    }
    void Stop() {
        TakeDown();
        if (listening) bullet::RemoveListener(this);
        listening = false;
    }

    RigidBody* Body() {
        GameObject& o = owner.gameObject();
        RigidBody* rb = o.GetComponent<RigidBody>();
        if (!rb) {
            rb = &o.AddComponent<RigidBody>();
            rb->parked = true;  // placed by the level until the driver pulls away
        }
        rb->mass = owner.mass;
        rb->centerOfMassHeight = owner.centerOfMassHeight;
        rb->linearDamping = 0.f;  // the drag is the rolling resistance on the wheels
        rb->angularDamping = 0.2f;
        return rb;
    }

    void Build(btRigidBody* body) {
        TakeDown();
        chassis = body;
        Vehicle& v = owner;
        const float stiffness = v.SuspensionStiffness();
        tuning.m_suspensionStiffness = stiffness;
        tuning.m_suspensionCompression = v.suspensionCompression;
        tuning.m_suspensionDamping = v.suspensionRelaxation;
        tuning.m_maxSuspensionTravelCm = v.suspensionTravel * 100.f;
        tuning.m_frictionSlip = v.tyreGrip;
        tuning.m_maxSuspensionForce = v.mass * 9.81f * 4.f;
        rays = std::make_unique<WheelRays>(bullet::World(), *body);
        car = std::make_unique<btRaycastVehicle>(tuning, body, rays.get());
        car->setCoordinateSystem(0, 1, 2);
        // At rest each wheel carries a quarter of the chassis: the springs sit that much in,
        // and the hubs are placed so the wheels then stand on the ground.
        restCompression = 9.81f / (4.f * stiffness);
        const float com = v.centerOfMassHeight;
        const float half_track = v.trackWidth * 0.5f;
        const float front = v.wheelBase * 0.5f;
        Vec2 c = v.body ? v.body->center : Vec2{};
        int i = 0;
        for (float z : {front, -front}) {
            for (float x : {-half_track, half_track}) {
                const float hub = v.wheelRadius;
                btVector3 at{x - c.x, hub + restLength - restCompression - com, z - c.y};
                btWheelInfo& w = car->addWheel(at, {0.f, -1.f, 0.f}, {-1.f, 0.f, 0.f}, restLength,
                                               v.wheelRadius, tuning, z > 0.f);
                w.m_rollInfluence = v.rollInfluence;
                ++i;
            }
        }
        car->resetSuspension();
        bullet::World().addAction(this);
        lastVelocity = body->getLinearVelocity();
    }

    bool Parked() const {
        const RigidBody* rb = owner.gameObject().GetComponent<RigidBody>();
        return !rb || rb->parked;
    }

    void BeforeStep() override {
        Vehicle& v = owner;
        if (!v.isActiveAndEnabled() || !v.body) return;
        RigidBody* rb = Body();
        GameObject& o = v.gameObject();
        // Put somewhere else by the game (a level start): it stands parked there.
        if (car && (o.position() != seenPosition || !(o.rotation() == seenRotation)))
            rb->parked = true;
        const bool engaged = !v.NGear && !v.changingGear;
        if (rb->parked && v.throttle_ > 0.f && engaged && v.brake_ <= 0.f) rb->parked = false;
        btRigidBody* body = bullet::BodyOf(*v.body);
        if (body != chassis) {
            if (body) {
                Build(body);
            } else {
                TakeDown();
            }
        }
        if (chassis && !rb->parked && (v.throttle_ > 0.f || std::fabs(v.speed_) > 0.05f))
            chassis->activate();
    }

    void AfterStep() override {
        Vehicle& v = owner;
        if (!car) return;
        GameObject& o = v.gameObject();
        seenPosition = o.position();
        seenRotation = o.rotation();
        const btVector3 vel = chassis->getLinearVelocity();
        const float lost = (vel - lastVelocity).length();
        const btMatrix3x3& basis = chassis->getWorldTransform().getBasis();
        const btVector3 forward = basis.getColumn(2);
        const btVector3 accel = (vel - lastVelocity) / Physics::kStep;
        lastVelocity = vel;
        v.speed_ = Parked() ? 0.f : vel.dot(forward);
        Readouts(accel, basis);
        v.shake_ = std::max(0.f, v.shake_ - Physics::kStep / 0.6f);
        if (lost >= v.hardImpactSpeed) {
            v.last_impact_ = lost;
            v.shake_ = 1.f;
            auto handlers = v.onImpact;
            for (auto& h : handlers)
                h(lost);
        }
        for (int i = 0; i < car->getNumWheels() && static_cast<std::size_t>(i) < v.wheels_.size();
             ++i) {
            const btWheelInfo& w = car->getWheelInfo(i);
            WheelState& ws = v.wheels_[static_cast<std::size_t>(i)];
            ws.steerDegrees = RadToDeg(w.m_steering);
            const float len =
                w.m_raycastInfo.m_isInContact ? w.m_raycastInfo.m_suspensionLength : restLength;
            ws.suspension = Parked() ? 0.f : (restLength - restCompression) - len;
            ws.spinDegrees =
                WrapDegrees(ws.spinDegrees + v.speed_ * Physics::kStep / ws.radius * 180.f / kPi);
        }
    }

    // What the driver feels of the truck: the tyres letting go, the weight moving across, the
    // pull of the turn and the brakes, and the ground under the wheels.
    void Readouts(const btVector3& accel, const btMatrix3x3& basis) {
        Vehicle& v = owner;
        if (Parked()) {
            v.slide_ = v.tip_risk_ = v.lateral_accel_ = v.forward_accel_ = 0.f;
            return;
        }
        float slide = 0.f, left = 0.f, right = 0.f, carried = 0.f;
        int on_ground = 0;
        Surface under{0.f, 0.f};
        for (int i = 0; i < car->getNumWheels(); ++i) {
            const btWheelInfo& w = car->getWheelInfo(i);
            if (!w.m_raycastInfo.m_isInContact) continue;
            ++on_ground;
            // Weighed by what each wheel carries: a lifting inner wheel that spins free is
            // not the truck sliding.
            slide += w.m_wheelsSuspensionForce * (1.f - std::clamp(w.m_skidInfo, 0.f, 1.f));
            carried += w.m_wheelsSuspensionForce;
            (w.m_chassisConnectionPointCS.x() < 0.f ? left : right) += w.m_wheelsSuspensionForce;
            const Surface s = SurfaceUnder(w);
            under.grip += s.grip;
            under.drag += s.drag;
        }
        // Over a tenth of a second: one step's jolt is not a turn.
        slide = carried > 0.f ? slide / carried : 0.f;
        const float blend = Physics::kStep / 0.1f;
        v.slide_ += (slide - v.slide_) * std::min(1.f, blend * 2.f);
        const float load = left + right;
        const float tip = load > 0.f ? std::fabs(left - right) / load : 1.f;
        v.tip_risk_ = basis.getColumn(1).y() < 0.5f ? 1.f : std::min(tip, 1.f);
        v.lateral_accel_ += (accel.dot(basis.getColumn(0)) - v.lateral_accel_) * blend;
        v.forward_accel_ += (accel.dot(basis.getColumn(2)) - v.forward_accel_) * blend;
        if (on_ground > 0) {
            v.surface_ = {under.grip / static_cast<float>(on_ground),
                          under.drag / static_cast<float>(on_ground)};
        }
    }

    static Surface SurfaceUnder(const btWheelInfo& w) {
        const btVector3& at = w.m_raycastInfo.m_isInContact ? w.m_raycastInfo.m_contactPointWS
                                                            : w.m_raycastInfo.m_hardPointWS;
        return Physics::SurfaceAt(at.x(), at.z());
    }

    void BodyRemoved(btRigidBody* body) override {
        if (body == chassis) TakeDown();
    }

    // Each tyre grips as its ground lets it; soft ground drags the truck back as it rolls.
    void GroundStep(btScalar dt) {
        Vehicle& v = owner;
        float drag = 0.f;
        int on_ground = 0;
        for (int i = 0; i < car->getNumWheels(); ++i) {
            btWheelInfo& w = car->getWheelInfo(i);
            const Surface s = SurfaceUnder(w);
            w.m_frictionSlip = v.tyreGrip * s.grip;
            if (w.m_raycastInfo.m_isInContact) {
                drag += s.drag;
                ++on_ground;
            }
        }
        if (on_ground == 0 || drag <= 0.f) return;
        btVector3 vel = chassis->getLinearVelocity();
        vel.setY(0.f);
        const float speed = vel.length();
        if (speed < 1e-3f) return;
        // Fading in over the first half metre per second, so a standing truck does not creep.
        const float share = static_cast<float>(on_ground) / static_cast<float>(car->getNumWheels());
        const float dv = std::min(
            speed, drag / static_cast<float>(on_ground) * share * dt * std::min(1.f, speed / 0.5f));
        chassis->applyCentralImpulse(-vel / speed * dv * v.mass);
    }

    void updateAction(btCollisionWorld* world, btScalar dt) override {
        owner.ControlStep(dt);
        // A parked or sleeping chassis is not moved by its wheels.
        if (Parked() || !chassis->isActive()) {
            for (int i = 0; i < car->getNumWheels(); ++i)
                car->updateWheelTransform(i, false);
            return;
        }
        GroundStep(dt);
        car->updateAction(world, dt);
    }
    void debugDraw(btIDebugDraw*) override {}
};

Vehicle::Vehicle() = default;
Vehicle::~Vehicle() = default;

void Vehicle::OnEnabled() {
    Driving().player = this;
    if (wheels_.empty()) {
        const float half_track = trackWidth * 0.5f;
        const float front = wheelBase * 0.5f;
        for (float z : {front, -front})
            for (float x : {-half_track, half_track})
                wheels_.push_back({{x, wheelRadius, z}, wheelRadius});
    }
    if (!rig_) rig_ = std::make_unique<Rig>(*this);
    rig_->Listen();
}

void Vehicle::OnDisabled() {
    if (Driving().player.Is(this)) Driving().player.reset();
    if (rig_) rig_->Stop();
    speed_ = 0.f;
}

void Vehicle::OnDestroyed() {
    if (rig_) rig_->Stop();
}

Vehicle* Vehicle::ActivePlayer() {
    if (Vehicle* v = Driving().player.get(); v && v->isActiveAndEnabled()) return v;
    Vehicle* found = Engine::FindFirst<Vehicle>();
    if (found && found->enabled()) {
        Driving().player = found;
        return found;
    }
    return nullptr;
}

void Vehicle::SetControls(float throttle, float steer, float brake) {
    own_throttle_ = std::clamp(throttle, 0.f, 1.f);
    own_steer_ = std::clamp(steer, -1.f, 1.f);
    own_brake_ = std::clamp(brake, 0.f, 1.f);
}

void Vehicle::OnFrame() {
    if (Driving().player.Is(this)) {
        const DrivingInput in = DrivingInput::Current();  // the one merge of this frame
        throttle_ = in.throttle;
        brake_ = in.brake;
        steer_ = in.steer;
    } else {
        throttle_ = own_throttle_;
        steer_ = own_steer_;
        brake_ = own_brake_;
    }
    throttle_ = std::clamp(throttle_, 0.f, 1.f);
    steer_ = std::clamp(steer_, -1.f, 1.f);
    brake_ = std::clamp(brake_, 0.f, 1.f);
}

float Vehicle::SuspensionStiffness() const {
    // Each side's springs hold the body up half a track from its middle: k·t² per radian.
    const float per_radian = rollStiffness * 180.f / kPi;
    return std::max(per_radian / (trackWidth * trackWidth * std::max(mass, 1.f)), 1.f);
}

void Vehicle::StartGearChange(int gear) {
    changingGear = true;
    shift_to_ = std::clamp(gear, -1, forwardGears - 1);
    shift_left_ = gearShiftSeconds;
}

bool Vehicle::parked() const {
    const RigidBody* rb = owner() ? gameObject().GetComponent<RigidBody>() : nullptr;
    return !rb || rb->parked;
}

void Vehicle::Teleport(Vec3 position, float yaw) {
    gameObject().SetPosition(position);
    gameObject().SetYaw(yaw);
    if (auto* rb = gameObject().GetComponent<RigidBody>()) rb->parked = true;
    speed_ = 0.f;
    steer_angle_ = 0.f;
}

void Vehicle::AutoShift() {
    if (!semiAutomaticGear || changingGear || NGear || currentGear < 0) return;
    float band = maxForwardSpeed / static_cast<float>(forwardGears);
    // Up only while the truck is still gathering speed: on heavy ground a change would lose
    // more than the next gear gains, and the box would hunt between the two.
    if (currentGear < forwardGears - 1 &&
        speed_ > band * (static_cast<float>(currentGear) + 0.9f) && forward_accel_ > 0.3f) {
        StartGearChange(currentGear + 1);
    } else if (currentGear > 0 && speed_ < band * (static_cast<float>(currentGear) - 0.6f)) {
        StartGearChange(currentGear - 1);
    }
}

// One fixed step of the driver's controls on the wheels: engine force by gear, brakes and the
// rolling drag, and steering that turns at a bounded rate and narrows with speed.
void Vehicle::ControlStep(float dt) {
    btRaycastVehicle* car = rig_ ? rig_->car.get() : nullptr;
    if (!car || dt <= 0.f) return;
    if (changingGear) {
        shift_left_ -= dt;
        if (shift_left_ <= 0.f) {
            currentGear = shift_to_;
            changingGear = false;
        }
    }
    const btVector3 forward = rig_->chassis->getWorldTransform().getBasis().getColumn(2);
    const float v = rig_->Parked() ? 0.f : rig_->chassis->getLinearVelocity().dot(forward);

    // Drive force: none in neutral, while the clutch is out for a gear change, or on the brake.
    const bool engaged = !NGear && !changingGear;
    float force = 0.f;
    if (engaged && throttle_ > 0.f && brake_ <= 0.f) {
        const float full = mass * acceleration * throttle_;
        if (currentGear < 0) {
            // Fading out over the last metre per second to the reverse cap.
            force = -full * 0.7f * std::clamp(maxReverseSpeed + v, 0.f, 1.f);
        } else {
            float band = maxForwardSpeed / static_cast<float>(forwardGears);
            float top =
                semiAutomaticGear ? maxForwardSpeed : band * static_cast<float>(currentGear + 1);
            float pull = 1.f - 0.1f * static_cast<float>(currentGear);
            const float by_power = enginePower * throttle_ / std::max(std::fabs(v), 2.f);
            force = std::min(full * pull, by_power) * std::clamp((top - v) / 0.5f, 0.f, 1.f);
        }
    }
    // Brakes, rolling drag and the engine holding back when the foot is off: a stopping
    // impulse per wheel for this step.
    float decel = brake_ * brakeDeceleration;
    if (force == 0.f) decel += rollingDeceleration + (engaged && throttle_ == 0.f ? 0.5f : 0.f);
    const int n = car->getNumWheels();
    const float stop = mass * decel * dt / static_cast<float>(n);

    const float limit = maxSteerAngle / (1.f + std::fabs(v) / steerNarrowSpeed);
    const float target = steer_ * limit;
    const bool returning =
        std::fabs(target) < std::fabs(steer_angle_) && target * steer_angle_ >= 0.f;
    const float seconds = std::max(returning ? steerReturnSeconds : steerSeconds, 0.01f);
    steer_angle_ = Toward(steer_angle_, target, limit / seconds * dt);
    for (int i = 0; i < n; ++i) {
        const bool front = i < 2;
        car->setSteeringValue(front ? DegToRad(steer_angle_) : 0.f, i);
        // The rear pair drives; a wheel that drives has no brake on it.
        const float drive = front ? 0.f : force * 0.5f;
        car->applyEngineForce(drive, i);
        car->setBrake(drive != 0.f ? 0.f : stop, i);
    }
    speed_ = v;
    AutoShift();
}

// ---------------------------------------------------------------- LoadCarrier

struct LoadCarrier::Holds : bullet::StepListener {
    explicit Holds(LoadCarrier& c) : owner(c) {}
    virtual ~Holds() { Stop(); }

    struct Hold {
        Ref<GameObject> load;
        btRigidBody* body = nullptr;
        std::unique_ptr<btGeneric6DofSpring2Constraint> joint;
        float strain = 0.f;  // how far the sides or the tailgate have given, 0..1
        float shift = 0.f;   // how far it has slid from where it was loaded, share of the room
        bool sliding = false;
        float lastX = 0.f, lastZ = 0.f;
    };
    LoadCarrier& owner;
    std::vector<Hold> holds;
    // Torn-off loads still inside the truck's box: they pass through it until they are clear,
    // instead of being squeezed out on top of it.
    std::vector<btRigidBody*> leaving;
    // Torn-off loads that have not come down on anything yet.
    struct Falling {
        Ref<GameObject> load;
        btRigidBody* body = nullptr;
    };
    std::vector<Falling> falling;
    btRigidBody* chassis = nullptr;
    bool listening = false;
    // The truck as the loads last felt it, a step ago: what a loss is put down to.
    float lastSpeed = 0.f;
    btVector3 lastVelocity{0.f, 0.f, 0.f};
    btVector3 pull{0.f, 0.f, 0.f};  // the bed's change of velocity over the last step, m/s²

    void Listen() {
        if (!listening) bullet::AddListener(this);
        listening = true;
    }

    // What the truck is touching, as a player names it: "a rock" for "Rock3".
    std::string HitThing() const {
        btDispatcher& d = *bullet::World().getDispatcher();
        for (int i = 0; i < d.getNumManifolds(); ++i) {
            const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
            const btCollisionObject* other = nullptr;
            if (m->getBody0() == chassis) other = m->getBody1();
            if (m->getBody1() == chassis) other = m->getBody0();
            if (!other || m->getNumContacts() == 0) continue;
            const Collider* c = bullet::ColliderOf(other);
            if (!c || c->isTrigger || !c->owner() || Held(&c->gameObject())) continue;
            std::string name;
            for (char ch : c->gameObject().name())
                name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            while (!name.empty() &&
                   (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == ' '))
                name.pop_back();
            if (name.empty()) break;
            const bool vowel = std::string_view("aeiou").find(name.front()) != std::string::npos;
            return (vowel ? "an " : "a ") + name;
        }
        return "something";
    }

    std::string Cause(bool over) const {
        const std::string at =
            " at " + std::to_string(std::lround(std::fabs(lastSpeed) * 3.6f)) + " km/h";
        if (over) return "rolled" + at;
        const Vehicle* v = owner.vehicle.get();
        // A crash shakes the truck for a moment; the joint may give a step after the blow.
        if (v && v->shake() > 0.6f) return "hit " + HitThing() + at;
        if (!chassis) return "lost the load" + at;
        const btMatrix3x3& basis = chassis->getWorldTransform().getBasis();
        const float along = pull.dot(basis.getColumn(2));
        const float side = pull.dot(basis.getColumn(0));
        if (along < 0.f && std::fabs(along) >= std::fabs(side)) return "braked hard" + at;
        return "took a turn too fast" + at;
    }
    void NoteLoss(bool over) {
        if (owner.loss_cause_.empty()) owner.loss_cause_ = Cause(over);
    }

    void Stop() {
        while (!holds.empty())
            Drop(holds.size() - 1);
        falling.clear();
        for (btRigidBody* b : leaving)
            if (chassis) b->setIgnoreCollisionCheck(chassis, false);
        leaving.clear();
        if (listening) bullet::RemoveListener(this);
        listening = false;
    }
    void Drop(std::size_t i) {
        if (holds[i].joint) bullet::World().removeConstraint(holds[i].joint.get());
        holds.erase(holds.begin() + static_cast<std::ptrdiff_t>(i));
    }
    bool Held(const GameObject* load) const {
        for (const Hold& h : holds)
            if (h.load.get() == load) return true;
        return false;
    }

    // The load leaves the truck: the joint goes, the object becomes a root where it is.
    void Release(std::size_t i, btVector3 kick) {
        Hold h = std::move(holds[i]);
        holds.erase(holds.begin() + static_cast<std::ptrdiff_t>(i));
        if (h.joint) bullet::World().removeConstraint(h.joint.get());
        if (h.body && chassis) {
            h.body->setIgnoreCollisionCheck(chassis, true);
            leaving.push_back(h.body);
        }
        if (h.body) falling.push_back({h.load, h.body});
        GameObject* load = h.load.get();
        if (!load) return;
        const Vec3 at = load->position();
        const Quat rot = load->rotation();
        load->SetParent(nullptr);
        load->SetPose(at, rot);
        if (h.body) {
            h.body->setLinearVelocity(h.body->getLinearVelocity() + kick);
            h.body->activate(true);
        }
        if (auto* c = load->GetComponent<Collider>()) bullet::Placed(*c);
    }

    void BeforeStep() override {
        LoadCarrier& c = owner;
        Vehicle* v = c.vehicle.get();
        if (!c.isActiveAndEnabled() || !v || !v->isActiveAndEnabled() || !v->body) return;
        chassis = bullet::BodyOf(*v->body);
        if (!chassis) return;
        if (holds.empty()) lastVelocity = chassis->getLinearVelocity();
        GameObject& holder = c.gameObject();
        for (std::size_t k = 0; k < holder.childCount(); ++k) {
            GameObject* load = holder.GetChild(k);
            if (!load->activeSelf() || Held(load)) continue;
            Collider* col = load->GetComponent<Collider>();
            if (!col) continue;
            col->dynamic = true;
            if (!load->GetComponent<RigidBody>()) load->AddComponent<RigidBody>().mass = c.loadMass;
            col->SetEnabled(true);
            btRigidBody* body = bullet::BodyOf(*col);
            if (!body) continue;
            // Riding along: it starts at the bed's speed, and the joint holds it where it lies.
            const btVector3 rel =
                body->getWorldTransform().getOrigin() - chassis->getWorldTransform().getOrigin();
            body->setLinearVelocity(chassis->getVelocityInLocalPoint(rel));
            body->setAngularVelocity(chassis->getAngularVelocity());
            const btTransform frame_a =
                chassis->getWorldTransform().inverse() * body->getWorldTransform();
            Hold h;
            h.load = load;
            h.body = body;
            // It lies on the bed: it may slide across it, against the bed's friction, as far as
            // the sides, the cab wall and the tailgate leave room; it does not lift or turn.
            h.joint = std::make_unique<btGeneric6DofSpring2Constraint>(*chassis, *body, frame_a,
                                                                       btTransform::getIdentity());
            h.joint->setLinearLowerLimit({-c.sideRoom, 0.f, -c.backRoom});
            h.joint->setLinearUpperLimit({c.sideRoom, 0.f, c.frontRoom});
            h.joint->setAngularLowerLimit({0.f, 0.f, 0.f});
            h.joint->setAngularUpperLimit({0.f, 0.f, 0.f});
            const float friction = c.bedFriction * c.loadMass * 9.81f;
            for (int axis : {0, 2}) {
                h.joint->enableMotor(axis, true);
                h.joint->setTargetVelocity(axis, 0.f);
                h.joint->setMaxMotorForce(axis, friction);
            }
            h.joint->setBreakingImpulseThreshold(c.loadMass * c.holdSpeedChange);
            bullet::World().addConstraint(h.joint.get(), true);
            holds.push_back(std::move(h));
        }
    }

    // What a falling load has come down on: true once it touches anything but the truck (and
    // its fellow loads still riding), with `on` the object, or nullptr for the bare ground.
    bool Landed(const btRigidBody* body, GameObject*& on) const {
        btDispatcher& d = *bullet::World().getDispatcher();
        for (int i = 0; i < d.getNumManifolds(); ++i) {
            const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
            const btCollisionObject* other = nullptr;
            if (m->getBody0() == body) other = m->getBody1();
            if (m->getBody1() == body) other = m->getBody0();
            if (!other || other == chassis) continue;
            bool touch = false;
            for (int j = 0; j < m->getNumContacts() && !touch; ++j)
                touch = m->getContactPoint(j).getDistance() <= 0.02f;
            if (!touch) continue;
            Collider* c = bullet::ColliderOf(other);
            if (c && (c->isTrigger || !c->owner() || Held(&c->gameObject()))) continue;
            on = c ? &c->gameObject() : nullptr;
            return true;
        }
        return false;
    }

    void Landings() {
        for (std::size_t i = 0; i < falling.size();) {
            GameObject* on = nullptr;
            Ref<GameObject> load = falling[i].load;
            if (!load) {
                falling.erase(falling.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (!Landed(falling[i].body, on)) {
                ++i;
                continue;
            }
            falling.erase(falling.begin() + static_cast<std::ptrdiff_t>(i));
            Ref<GameObject> where(on);
            auto handlers = owner.onLoadLanded;
            for (auto& h : handlers)
                if (load) h(*load, where.get());
        }
    }

    // Where each load has slid to, and how hard it presses on what stops it. The bed pushes
    // it along with the truck; what the truck's turning, braking and lean ask beyond the bed's
    // friction slides it, up to a side, the cab wall or the tailgate. Pressed on a side or the
    // tailgate harder than they hold, they give by and by; the cab wall does not.
    void Shifts(const btMatrix3x3& basis) {
        const LoadCarrier& c = owner;
        const Vehicle* v = c.vehicle.get();
        const btVector3 right = basis.getColumn(0), forward = basis.getColumn(2);
        // The push on a load in the bed's own frame, in g: the truck's acceleration left
        // behind, and the share of its weight that a lean or a slope turns along the bed.
        const float side = v ? (-v->lateralAcceleration() - 9.81f * right.y()) / 9.81f : 0.f;
        const float along = v ? (-v->forwardAcceleration() - 9.81f * forward.y()) / 9.81f : 0.f;
        for (Hold& h : holds) {
            h.joint->calculateTransforms();
            const float x = h.joint->getRelativePivotPosition(0);
            const float z = h.joint->getRelativePivotPosition(2);
            const float room_x = std::max(c.sideRoom, 1e-3f);
            const float room_z =
                z >= 0.f ? std::max(c.frontRoom, 1e-3f) : std::max(c.backRoom, 1e-3f);
            h.shift = std::min(1.f, std::max(std::fabs(x) / room_x, std::fabs(z) / room_z));
            // Sliding: moving over the bed, as its place on it changes step by step.
            const float moved = std::hypot(x - h.lastX, z - h.lastZ);
            h.lastX = x;
            h.lastZ = z;
            h.sliding = moved / Physics::kStep > 0.05f;
            // At a stop, give or take the joint's own give.
            const float slack = 0.2f * std::min(c.sideRoom, c.backRoom);
            float excess = 0.f;
            if (x >= c.sideRoom - slack && side > 0.f)
                excess = std::max(excess, side / c.holdG - 1.f);
            if (x <= -c.sideRoom + slack && side < 0.f)
                excess = std::max(excess, -side / c.holdG - 1.f);
            if (z <= -c.backRoom + slack && along < 0.f)
                excess = std::max(excess, -along / c.holdG - 1.f);
            if (excess > 0.f) {
                h.strain += excess * c.strainRate * Physics::kStep;
            } else {
                h.strain = std::max(0.f, h.strain - c.strainRecovery * Physics::kStep);
            }
        }
    }

    void Readouts() {
        LoadCarrier& c = owner;
        float worst = 0.f;
        bool sliding = false;
        for (const Hold& h : holds) {
            // A load that has slid is less secure, but only straining sides bring it near
            // coming off.
            worst = std::max({worst, h.strain, 0.3f * h.shift});
            sliding = sliding || h.sliding;
        }
        c.security_ = holds.empty() ? 1.f : std::clamp(1.f - worst, 0.f, 1.f);
        if (sliding && !c.sliding_) ++c.shifts_;
        c.sliding_ = sliding;
    }

    void AfterStep() override {
        Landings();
        if (!chassis) return;
        btVector3 lo, hi;
        chassis->getAabb(lo, hi);
        std::erase_if(leaving, [&](btRigidBody* b) {
            btVector3 blo, bhi;
            b->getAabb(blo, bhi);
            if (TestAabbAgainstAabb2(lo, hi, blo, bhi)) return false;
            b->setIgnoreCollisionCheck(chassis, false);
            return true;
        });
        // On its side or over: nothing stays on the bed.
        const bool over = chassis->getWorldTransform().getBasis().getColumn(1).y() < 0.3f;
        // A torn-off load rides up over the bed's edge as it goes: it leaves up and to the side.
        const btMatrix3x3& basis = chassis->getWorldTransform().getBasis();
        const btVector3 right = basis.getColumn(0);
        const btVector3 kick = btVector3{0.f, owner.throwUp, 0.f} +
                               btVector3{right.x(), 0.f, right.z()} * owner.throwSide;
        const btVector3 vel = chassis->getLinearVelocity();
        pull = (vel - lastVelocity) / Physics::kStep;
        Shifts(basis);
        for (std::size_t i = holds.size(); i-- > 0;) {
            if (!holds[i].joint->isEnabled() || over || holds[i].strain >= 1.f) {
                NoteLoss(over);
                // Over whichever side it was pressed against.
                const bool left = holds[i].joint->getRelativePivotPosition(0) < 0.f;
                const btVector3 flat{right.x(), 0.f, right.z()};
                Release(i, left ? kick - flat * (2.f * owner.throwSide) : kick);
            }
        }
        Readouts();
        lastVelocity = vel;
        if (const Vehicle* v = owner.vehicle.get()) lastSpeed = v->speed();
    }

    void BodyRemoved(btRigidBody* body) override {
        for (std::size_t i = holds.size(); i-- > 0;)
            if (holds[i].body == body || body == chassis) Drop(i);
        std::erase(leaving, body);
        std::erase_if(falling, [body](const Falling& f) { return f.body == body; });
        if (body == chassis) {
            for (btRigidBody* b : leaving)
                b->setIgnoreCollisionCheck(chassis, false);
            leaving.clear();
            chassis = nullptr;
        }
    }
};

LoadCarrier::LoadCarrier() = default;
LoadCarrier::~LoadCarrier() = default;

void LoadCarrier::OnEnabled() {
    if (!holds_) holds_ = std::make_unique<Holds>(*this);
    holds_->Listen();
}

void LoadCarrier::OnDisabled() {
    if (holds_) holds_->Stop();
}

void LoadCarrier::OnDestroyed() {
    if (holds_) holds_->Stop();
}

int LoadCarrier::loadCount() const {
    int n = 0;
    for (auto& child : gameObject().children())
        if (child->activeSelf()) ++n;
    return n;
}

int LoadCarrier::ThrowLoads(float impact_speed) {
    if (!holds_) return 0;
    holds_->BeforeStep();  // a load shown this frame is on the bed too
    const float a = DegToRad(gameObject().yaw());
    const btVector3 forward{std::sin(a), 0.f, std::cos(a)};
    const btVector3 right{std::cos(a), 0.f, -std::sin(a)};
    const btVector3 kick = forward * (throwSpeed + impact_speed * 0.3f) + right * throwSide +
                           btVector3{0.f, throwUp, 0.f};
    int thrown = 0;
    if (!holds_->holds.empty() && loss_cause_.empty())
        loss_cause_ =
            "crashed at " + std::to_string(std::lround(std::fabs(impact_speed) * 3.6f)) + " km/h";
    while (!holds_->holds.empty()) {
        holds_->Release(holds_->holds.size() - 1, kick);
        ++thrown;
    }
    return thrown;
}

// ---------------------------------------------------------------- GearLever

void GearLever::OnCreated() {
    if (hooked_ || !scrollbar) return;
    hooked_ = true;
    Ref<GearLever> self(this);
    scrollbar->onValueChanged.push_back([self](float v) {
        if (self) self->OnLeverMoved(v);
    });
}

void GearLever::OnLeverMoved(float value) {
    // The nearest notch: each of D, N and R holds a third of the track, and the knob settles on
    // its notch, so R is as easy to reach as D.
    const int p = static_cast<int>(std::lround(std::clamp(value, 0.f, 1.f) * 2.f));
    if (scrollbar) scrollbar->SetValueWithoutNotify(static_cast<float>(p) * 0.5f);
    Vehicle* v = Vehicle::ActivePlayer();
    if (!v) return;
    if (p == position_) return;
    position_ = p;
    v->semiAutomaticGear = true;
    if (p == Reverse) {
        v->StartGearChange(-1);
        v->NGear = false;
    } else if (p == Neutral) {
        v->NGear = true;
    } else if (p == Drive) {
        v->StartGearChange(0);
        v->NGear = false;
    }
    if (report) report(static_cast<Position>(p));
}

void GearLever::ToggleReverse() {
    if (scrollbar) scrollbar->SetValue(position_ == Reverse ? 0.f : 1.f);
}

// ---------------------------------------------------------------- HoldButton

void HoldButton::OnPointerDown(const Event& /*e*/) {
    Apply(true);
}
void HoldButton::OnPointerUp(const Event& /*e*/) {
    Apply(false);
}
void HoldButton::OnDisabled() {
    if (held_) Apply(false);
}

void HoldButton::Apply(bool down) {
    held_ = down;
    if (!down) {
        DrivingInput::Release(*this);
        return;
    }
    DrivingInput share;
    switch (axis) {
        case Axis::Throttle:
            share.throttle = 1.f;
            break;
        case Axis::Brake:
            share.brake = 1.f;
            break;
        case Axis::SteerLeft:
            share.steer = -1.f;
            break;
        case Axis::SteerRight:
            share.steer = 1.f;
            break;
    }
    DrivingInput::Hold(*this, share);
}

}  // namespace haul

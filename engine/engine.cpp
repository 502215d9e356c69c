// The world and its frame loop, and the object and component operations that need the world.
#include "engine/engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/audio.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace haul {
namespace {

struct InvokeEntry {
    std::string name;
    Component* owner;
    std::shared_ptr<LifeToken> token;
    double due;
    std::function<void()> call;
    bool done = false;
};

struct RoutineEntry {
    std::uint64_t id;
    Component* owner;
    std::shared_ptr<LifeToken> owner_token;
    Routine::Handle handle;
    bool done = false;
};

struct WalkEntry {
    Component* component;
    bool live;
};

struct FrameHook {
    int id;
    std::function<void()> fn;
};

}  // namespace

// The engine's share of a world: the scene tree and everything the frame loop walks.
struct EngineState {
    std::vector<SceneDef> build_list;
    std::unique_ptr<Scene> active;
    std::unique_ptr<Scene> run_long;

    // Every attached component not yet freed, in attach order, each with whether it takes its
    // frame now (started, enabled, on an active object, not destroyed). The frame's walk reads
    // the flag beside the pointer, so a component that sits out costs one load in a dense run.
    std::vector<WalkEntry> components;
    // Attached components that have not had their first frame yet, in attach order.
    std::vector<Component*> unstarted;
    std::vector<std::unique_ptr<GameObject>> dead_objects;
    std::vector<std::unique_ptr<Component>> dead_components;
    std::vector<std::unique_ptr<Scene>> dead_scenes;  // kept while their dead roots are
    std::vector<Ref<GameObject>> destroy_at_end;
    std::vector<InvokeEntry> invokes;
    std::vector<RoutineEntry> routines;
    std::uint64_t next_routine_id = 1;
    std::vector<FrameHook> hooks;
    int next_hook_id = 1;

    std::shared_ptr<SceneLoad> pending_load;
    std::string pending_immediate;
    bool has_pending_immediate = false;

    int building = 0;  // while > 0, lifecycle hooks wait until the built tree is complete
    bool has_dead = false;

    double unscaled = 0.0;
    double scaled = 0.0;
    float delta = 0.f;
    float unscaled_delta = 0.f;
    float time_scale = 1.f;
    std::uint64_t frame = 0;

    std::vector<std::function<void(const Scene&)>> scene_hooks;

    EngineState();
    // Drops the whole tree without running any hook: a world going away is not a game event.
    void DropAll();
};

namespace {

// Clocks are sums of frame steps and waits are float seconds, so a wait that ends "now" can
// differ from the clock in the last bits; within a microsecond counts as the same moment.
constexpr double kSameMoment = 1e-6;

EngineState& W() {
    return World::Current().engine();
}

}  // namespace

struct EngineInternals {
    static std::unique_ptr<Scene> NewScene(std::string name, int index) {
        auto s = std::make_unique<Scene>();
        s->name_ = std::move(name);
        s->build_index_ = index;
        s->world_ = &World::Current();
        return s;
    }
    static void ActivateScene(const std::string& name);
    static void FreeDead();
    static void DestroyAtEnd(const std::vector<Ref<GameObject>>& list);
    static void DropAll(EngineState& w);
};

namespace {}  // namespace

EngineState::EngineState() {
    run_long = EngineInternals::NewScene("DontDestroyOnLoad", -1);
}

namespace {

const SceneDef* FindDef(std::string_view name, int* index) {
    auto& list = W().build_list;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) {
            *index = static_cast<int>(i);
            return &list[i];
        }
    }
    return nullptr;
}

// "Created" then "enabled" for each component of each active object in the tree, parents
// first. Hooks may change the tree, so every step re-checks what it relies on.
void CreateAndEnable(GameObject& obj) {
    if (!obj.Alive() || !obj.activeInHierarchy()) return;
    for (std::size_t i = 0; i < obj.components().size(); ++i) {
        Component* c = obj.components()[i].get();
        // Re-applying the flag delivers whatever "created"/"enabled" the component is owed.
        if (c->Alive() && obj.activeInHierarchy()) c->SetEnabled(c->enabled());
    }
    // Hooks may move or destroy siblings, so walk a snapshot of handles.
    std::vector<Ref<GameObject>> children;
    children.reserve(obj.children().size());
    for (auto& c : obj.children())
        children.emplace_back(c.get());
    for (auto& child : children)
        if (child) CreateAndEnable(*child);
}

}  // namespace

// ---------------------------------------------------------------- Time

float Time::deltaTime() {
    return W().delta;
}
double Time::time() {
    return W().scaled;
}
float Time::unscaledDeltaTime() {
    return W().unscaled_delta;
}
double Time::realtimeSinceStartup() {
    return W().unscaled;
}
float Time::timeScale() {
    return W().time_scale;
}
void Time::SetTimeScale(float scale) {
    W().time_scale = scale < 0.f ? 0.f : scale;
}
std::uint64_t Time::frameCount() {
    return W().frame;
}

// ---------------------------------------------------------------- waits

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
    h.promise().clock = WaitClock::Scaled;
    h.promise().due = W().scaled + static_cast<double>(seconds);
}
void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
    h.promise().clock = WaitClock::Unscaled;
    h.promise().due = W().unscaled + static_cast<double>(seconds);
}
void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    h.promise().clock = WaitClock::Frames;
    h.promise().due = static_cast<double>(W().frame + 1);
}

// ---------------------------------------------------------------- Component

Component::~Component() = default;

void Component::UpdateWalkFlag() {
    auto& list = W().components;
    if (walk_slot_ < list.size() && list[walk_slot_].component == this)
        list[walk_slot_].live = started_ && isActiveAndEnabled();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && owner_ && owner_->activeInHierarchy();
}

// Also the single place where "created" and "enabled" are delivered: CreateAndEnable calls it
// with the current flag to run whatever the component is still owed.
void Component::SetEnabled(bool on) {
    enabled_ = on;
    UpdateWalkFlag();
    if (destroyed_ || !owner_ || W().building > 0) return;
    if (!owner_->activeInHierarchy()) return;
    if (!created_) {
        created_ = true;
        OnCreated();
        if (destroyed_ || !owner_->activeInHierarchy()) return;
    }
    if (enabled_ && !enable_called_) {
        enable_called_ = true;
        OnEnabled();
    } else if (!enabled_ && enable_called_) {
        enable_called_ = false;
        OnDisabled();
    }
}

void Component::Invoke(std::string name, float delay_seconds, std::function<void()> call) {
    W().invokes.push_back(InvokeEntry{std::move(name), this, Token(),
                                      W().scaled + static_cast<double>(delay_seconds),
                                      std::move(call)});
}

bool Component::IsInvoking(std::string_view name) const {
    for (auto& e : W().invokes)
        if (!e.done && e.owner == this && e.token->alive && e.name == name) return true;
    return false;
}

void Component::CancelInvoke(std::string_view name) {
    for (auto& e : W().invokes)
        if (e.owner == this && e.name == name) e.done = true;
}

void Component::CancelInvoke() {
    for (auto& e : W().invokes)
        if (e.owner == this) e.done = true;
}

std::uint64_t Component::StartRoutine(Routine routine) {
    auto& w = W();
    Routine::Handle h = routine.Release();
    if (!h) return 0;
    if (destroyed_ || !owner_ || !owner_->activeInHierarchy()) {
        // An inactive object cannot run routines.
        h.destroy();
        return 0;
    }
    std::uint64_t id = w.next_routine_id++;
    w.routines.push_back(RoutineEntry{id, this, Token(), h});
    std::size_t index = w.routines.size() - 1;
    h.resume();
    if (h.done()) w.routines[index].done = true;
    return id;
}

void Component::StopRoutine(std::uint64_t id) {
    for (auto& r : W().routines)
        if (r.id == id && r.owner == this) r.done = true;
}

void Component::StopAllRoutines() {
    for (auto& r : W().routines)
        if (r.owner == this) r.done = true;
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string name) : name_(std::move(name)) {}
GameObject::~GameObject() = default;

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->owner_ = this;
    components_.push_back(std::move(c));
    raw->walk_slot_ = W().components.size();
    W().components.push_back(WalkEntry{raw, false});
    W().unstarted.push_back(raw);
    if (W().building == 0 && active_in_hierarchy_) raw->SetEnabled(raw->enabled());
}

GameObject& GameObject::AddChild(std::string name) {
    auto child = std::make_unique<GameObject>(std::move(name));
    GameObject& ref = *child;
    ref.parent_ = this;
    ref.active_in_hierarchy_ = active_in_hierarchy_ && ref.active_self_;
    children_.push_back(std::move(child));
    return ref;
}

GameObject* GameObject::GetChild(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

GameObject* GameObject::Find(std::string_view child_name) const {
    for (auto& c : children_)
        if (!c->destroyed_ && c->name_ == child_name) return c.get();
    return nullptr;
}

std::string GameObject::Path() const {
    if (!parent_) return name_;
    return parent_->Path() + "/" + name_;
}

Scene* GameObject::scene() const {
    const GameObject* o = this;
    while (o->parent_)
        o = o->parent_;
    return o->scene_;
}

World& GameObject::world() const {
    Scene* s = scene();
    return s ? s->world() : World::Current();
}

World& Component::world() const {
    return owner_ ? owner_->world() : World::Current();
}

bool GameObject::persistent() const {
    return scene() == W().run_long.get();
}

void GameObject::SetActive(bool on) {
    if (active_self_ == on) return;
    active_self_ = on;
    RefreshHierarchy(parent_ ? parent_->active_in_hierarchy_ : true);
}

void GameObject::RefreshHierarchy(bool parent_active) {
    bool now = parent_active && active_self_;
    if (now == active_in_hierarchy_) return;
    active_in_hierarchy_ = now;
    for (auto& c : components_)
        c->UpdateWalkFlag();
    if (W().building == 0 && !destroyed_) {
        if (now) {
            for (std::size_t i = 0; i < components_.size(); ++i) {
                Component* c = components_[i].get();
                if (c->Alive() && active_in_hierarchy_) c->SetEnabled(c->enabled());
            }
        } else {
            for (std::size_t i = 0; i < components_.size(); ++i) {
                Component* c = components_[i].get();
                c->StopAllRoutines();
                if (c->enable_called_) {
                    c->enable_called_ = false;
                    c->OnDisabled();
                }
            }
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->RefreshHierarchy(active_in_hierarchy_);
}

void GameObject::SetParent(GameObject* new_parent) {
    if (new_parent == parent_) return;
    std::unique_ptr<GameObject> self;
    auto take = [&](std::vector<std::unique_ptr<GameObject>>& list) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->get() == this) {
                self = std::move(*it);
                list.erase(it);
                return;
            }
        }
    };
    if (parent_) {
        take(parent_->children_);
    } else if (scene_) {
        take(scene_->roots_);
    }
    assert(self && "object not found under its parent");
    if (new_parent) {
        parent_ = new_parent;
        scene_ = nullptr;
        MarkMoved();
        new_parent->children_.push_back(std::move(self));
        RefreshHierarchy(new_parent->active_in_hierarchy_);
    } else {
        Scene* s = SceneManager::HasActiveScene() ? &SceneManager::GetActiveScene() : nullptr;
        if (!s) s = W().run_long.get();
        parent_ = nullptr;
        MarkMoved();
        scene_ = s;
        s->roots_.push_back(std::move(self));
        RefreshHierarchy(true);
    }
}

void GameObject::DontDestroyOnLoad() {
    GameObject* root = this;
    while (root->parent_)
        root = root->parent_;
    if (root->scene_ == W().run_long.get() || !root->scene_) return;
    auto& roots = root->scene_->roots_;
    for (auto it = roots.begin(); it != roots.end(); ++it) {
        if (it->get() == root) {
            std::unique_ptr<GameObject> moved = std::move(*it);
            roots.erase(it);
            moved->scene_ = W().run_long.get();
            W().run_long->roots_.push_back(std::move(moved));
            return;
        }
    }
}

void GameObject::Tear() {
    if (destroyed_) return;
    destroyed_ = true;
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        c->StopAllRoutines();
        if (c->enable_called_) {
            c->enable_called_ = false;
            c->OnDisabled();
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i)
        children_[i]->Tear();
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed_) continue;
        c->destroyed_ = true;
        c->UpdateWalkFlag();
        if (c->created_) c->OnDestroyed();
        c->MarkDead();
    }
    active_in_hierarchy_ = false;
    MarkDead();
    W().has_dead = true;
}

void GameObject::DestroyNow(GameObject* object) {
    if (!object || object->destroyed_) return;
    object->Tear();
    std::unique_ptr<GameObject> self;
    auto take = [&](std::vector<std::unique_ptr<GameObject>>& list) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->get() == object) {
                self = std::move(*it);
                list.erase(it);
                return;
            }
        }
    };
    if (object->parent_) {
        take(object->parent_->children_);
    } else if (object->scene_) {
        take(object->scene_->roots_);
    }
    if (self) W().dead_objects.push_back(std::move(self));
}

void GameObject::Destroy(GameObject* object) {
    if (!object || object->destroyed_) return;
    W().destroy_at_end.emplace_back(object);
}

void GameObject::DestroyComponentNow(Component* c) {
    if (!c || c->destroyed_) return;
    c->StopAllRoutines();
    if (c->enable_called_) {
        c->enable_called_ = false;
        c->OnDisabled();
    }
    c->destroyed_ = true;
    c->UpdateWalkFlag();
    if (c->created_) c->OnDestroyed();
    c->MarkDead();
    GameObject* o = c->owner_;
    auto& list = o->components_;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() == c) {
            W().dead_components.push_back(std::move(*it));
            list.erase(it);
            break;
        }
    }
    W().has_dead = true;
}

GameObject* GameObject::Instantiate(const Prefab& prefab, GameObject* parent) {
    if (!prefab.build) return nullptr;
    auto& w = W();
    ++w.building;
    GameObject* made = prefab.build(parent);
    --w.building;
    if (made && w.building == 0) {
        made->RefreshHierarchy(made->parent_ ? made->parent_->active_in_hierarchy_ : true);
        CreateAndEnable(*made);
    }
    return made;
}

// While every rotation up the chain is about the vertical axis, placement uses the heading's
// sine and cosine directly: exact for placed objects, and what stored runs were made with.
namespace {
Vec3 RotateByYaw(Vec3 l, float yaw_degrees) {
    const float a = DegToRad(yaw_degrees);
    return {l.x * std::cos(a) + l.z * std::sin(a), l.y, -l.x * std::sin(a) + l.z * std::cos(a)};
}
}  // namespace

void GameObject::MarkMoved() {
    // A dirty object's descendants are dirty too, so the walk stops there.
    if (world_.dirty) return;
    world_.dirty = true;
    for (auto& ch : children_)
        ch->MarkMoved();
}

const GameObject::WorldCache& GameObject::Placement() const {
    if (!world_.dirty) return world_;
    const Transform& t = transform_;
    if (!parent_) {
        world_.position = t.localPosition;
        world_.rotation = t.localRotation;
        world_.yaw = t.localYaw;
        world_.yawOnly = t.localRotation.IsYawOnly();
    } else {
        const WorldCache& p = parent_->Placement();
        world_.rotation = p.rotation * t.localRotation;
        world_.yawOnly = p.yawOnly && t.localRotation.IsYawOnly();
        if (p.yawOnly) {
            world_.position = p.position + RotateByYaw(t.localPosition, p.yaw);
        } else {
            world_.position = p.position + p.rotation.Rotate(t.localPosition);
        }
        world_.yaw = world_.yawOnly ? p.yaw + t.localYaw
                                    : UnwrapDegrees(YawOf(world_.rotation), p.yaw + t.localYaw);
    }
    world_.dirty = false;
    return world_;
}

void GameObject::SetLocalPosition(Vec3 local) {
    transform_.localPosition = local;
    MarkMoved();
}

void GameObject::SetLocalRotation(Quat local) {
    transform_.localRotation = local.Normalized();
    transform_.localYaw = UnwrapDegrees(YawOf(transform_.localRotation), transform_.localYaw);
    MarkMoved();
}

void GameObject::SetLocalYaw(float degrees) {
    transform_.localYaw = degrees;
    transform_.localRotation = Quat::FromYaw(degrees);
    MarkMoved();
}

Vec3 GameObject::position() const {
    return Placement().position;
}

float GameObject::yaw() const {
    return Placement().yaw;
}

Quat GameObject::rotation() const {
    return Placement().rotation;
}

Vec3 GameObject::TransformPoint(Vec3 local) const {
    const WorldCache& w = Placement();
    return w.position + (w.yawOnly ? RotateByYaw(local, w.yaw) : w.rotation.Rotate(local));
}

void GameObject::SetPosition(Vec3 world) {
    if (!parent_) {
        SetLocalPosition(world);
        return;
    }
    const WorldCache& p = parent_->Placement();
    const Vec3 d = world - p.position;
    SetLocalPosition(p.yawOnly ? RotateByYaw(d, -p.yaw) : p.rotation.Conjugate().Rotate(d));
}

void GameObject::SetYaw(float world_yaw) {
    if (!parent_ || parent_->Placement().yawOnly) {
        SetLocalYaw(world_yaw - (parent_ ? parent_->Placement().yaw : 0.f));
        return;
    }
    const WorldCache& p = parent_->Placement();
    transform_.localRotation = (p.rotation.Conjugate() * Quat::FromYaw(world_yaw)).Normalized();
    transform_.localYaw = world_yaw - p.yaw;
    MarkMoved();
}

void GameObject::SetRotation(Quat world) {
    world = world.Normalized();
    if (!parent_) {
        SetLocalRotation(world);
        return;
    }
    SetLocalRotation(parent_->Placement().rotation.Conjugate() * world);
}

void GameObject::SetPose(Vec3 world_position, Quat world_rotation) {
    SetPosition(world_position);
    SetRotation(world_rotation);
}

// ---------------------------------------------------------------- Scene

GameObject& Scene::CreateObject(std::string name) {
    auto obj = std::make_unique<GameObject>(std::move(name));
    GameObject& ref = *obj;
    ref.scene_ = this;
    roots_.push_back(std::move(obj));
    return ref;
}

GameObject* Scene::FindRoot(std::string_view name) const {
    for (auto& r : roots_)
        if (!r->destroyed_ && r->name() == name) return r.get();
    return nullptr;
}

// ---------------------------------------------------------------- SceneManager

void SceneManager::SetBuildList(std::vector<SceneDef> scenes) {
    W().build_list = std::move(scenes);
}
std::vector<SceneDef>& SceneManager::BuildList() {
    return W().build_list;
}

void SceneManager::AddBuilder(std::string_view scene, std::function<void(Scene&)> builder) {
    for (auto& def : W().build_list) {
        if (def.name == scene) {
            def.builders.push_back(std::move(builder));
            return;
        }
    }
    assert(false && "AddBuilder: scene not in the build list");
}

void SceneManager::LoadScene(std::string_view name) {
    W().pending_immediate = std::string(name);
    W().has_pending_immediate = true;
}

std::shared_ptr<SceneLoad> SceneManager::LoadSceneAsync(std::string_view name) {
    auto load = std::make_shared<SceneLoad>();
    load->name_ = std::string(name);
    load->ready_frame_ = W().frame + 1;
    W().pending_load = load;
    return load;
}

Scene& SceneManager::GetActiveScene() {
    assert(W().active && "no active scene");
    return *W().active;
}

bool SceneManager::HasActiveScene() {
    return W().active != nullptr;
}

// ---------------------------------------------------------------- Engine

void EngineInternals::ActivateScene(const std::string& name) {
    auto& w = W();
    int index = -1;
    const SceneDef* def = FindDef(name, &index);
    if (!def) {
        Log::Error("Scene '" + name + "' is not in the build list");
        return;
    }
    if (w.active) {
        auto& roots = w.active->roots_;
        for (std::size_t i = 0; i < roots.size(); ++i)
            roots[i]->Tear();
        for (auto& r : roots)
            w.dead_objects.push_back(std::move(r));
        roots.clear();
        w.dead_scenes.push_back(std::move(w.active));
        w.has_dead = true;
    }
    w.active = NewScene(name, index);
    ++w.building;
    for (auto& builder : def->builders)
        builder(*w.active);
    --w.building;
    for (std::size_t i = 0; i < w.scene_hooks.size(); ++i)
        w.scene_hooks[i](*w.active);
    // Creation hooks move run-long roots out of the scene; walk a snapshot of handles.
    std::vector<Ref<GameObject>> roots;
    for (auto& r : w.active->roots_)
        roots.emplace_back(r.get());
    for (auto& r : roots)
        if (r) CreateAndEnable(*r);
}

// The end of frame's destructions: each object's hooks run in the order of the Destroy calls, as
// DestroyNow would run them; taking the objects out of their lists waits until all hooks have
// run, so that each list is compacted once instead of searched and shifted once per object.
// Until then a destroyed object still counts in its parent's children, as absent (not Alive),
// which is how every walk of the tree already treats it.
void EngineInternals::DestroyAtEnd(const std::vector<Ref<GameObject>>& list) {
    auto& w = W();
    std::vector<std::vector<std::unique_ptr<GameObject>>*> lists;
    for (const auto& ref : list) {
        GameObject* o = ref.get();
        if (!o || o->destroyed_) continue;
        o->Tear();
        // Hooks may have moved it meanwhile; where it is now is where it is taken from.
        auto* from = o->parent_ ? &o->parent_->children_ : o->scene_ ? &o->scene_->roots_ : nullptr;
        if (from && (lists.empty() || lists.back() != from)) lists.push_back(from);
    }
    std::sort(lists.begin(), lists.end(), std::less<>{});
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    for (auto* from : lists) {
        for (auto& child : *from)
            if (child->destroyed_) w.dead_objects.push_back(std::move(child));
        std::erase_if(*from, [](const std::unique_ptr<GameObject>& c) { return c == nullptr; });
    }
}

void EngineInternals::FreeDead() {
    auto& w = W();
    if (!w.has_dead) return;
    w.has_dead = false;
    std::erase_if(w.components, [](const WalkEntry& e) { return !e.component->Alive(); });
    for (std::size_t i = 0; i < w.components.size(); ++i)
        w.components[i].component->walk_slot_ = i;
    std::erase_if(w.unstarted, [](Component* c) { return !c->Alive(); });
    for (auto& o : w.dead_objects)
        o.reset();
    w.dead_objects.clear();
    w.dead_components.clear();
    w.dead_scenes.clear();
}

namespace {

void StepInvokes() {
    auto& w = W();
    std::size_t n = w.invokes.size();
    for (std::size_t i = 0; i < n; ++i) {
        InvokeEntry& e = w.invokes[i];
        if (e.done) continue;
        if (!e.token->alive) {
            e.done = true;
            continue;
        }
        if (w.scaled + kSameMoment >= e.due) {
            e.done = true;
            auto call = std::move(e.call);  // the list may grow while it runs
            call();
        }
    }
    std::erase_if(w.invokes, [](const InvokeEntry& e) { return e.done; });
}

void StepRoutines() {
    auto& w = W();
    std::size_t n = w.routines.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (w.routines[i].done) continue;
        if (!w.routines[i].owner_token->alive) {
            w.routines[i].done = true;
            continue;
        }
        Routine::Handle h = w.routines[i].handle;
        auto& p = h.promise();
        bool ready = false;
        switch (p.clock) {
            case WaitClock::Scaled:
                ready = w.scaled + kSameMoment >= p.due;
                break;
            case WaitClock::Unscaled:
                ready = w.unscaled + kSameMoment >= p.due;
                break;
            case WaitClock::Frames:
                ready = static_cast<double>(w.frame) >= p.due;
                break;
            case WaitClock::None:
                ready = true;
                break;
        }
        if (!ready) continue;
        h.resume();
        if (h.done()) w.routines[i].done = true;
    }
    bool any_done = false;
    for (auto& r : w.routines) {
        if (r.done && r.handle) {
            r.handle.destroy();
            r.handle = {};
            any_done = true;
        }
    }
    if (any_done) std::erase_if(w.routines, [](const RoutineEntry& r) { return r.done; });
}

}  // namespace

void EngineState::DropAll() {
    EngineInternals::DropAll(*this);
}

void EngineInternals::DropAll(EngineState& w) {
    auto tear_all = [&](Scene* s) {
        if (!s) return;
        // Destruction without hooks: handles just go absent.
        std::function<void(GameObject&)> mark = [&](GameObject& o) {
            for (auto& c : o.components_) {
                c->destroyed_ = true;
                c->MarkDead();
            }
            for (auto& ch : o.children_)
                mark(*ch);
            o.destroyed_ = true;
            o.MarkDead();
        };
        for (auto& r : s->roots_)
            mark(*r);
    };
    tear_all(w.active.get());
    tear_all(w.run_long.get());
    for (auto& r : w.routines)
        if (r.handle) r.handle.destroy();
    w.routines.clear();
    w.invokes.clear();
    w.components.clear();
    w.unstarted.clear();
    w.destroy_at_end.clear();
    w.hooks.clear();
    w.scene_hooks.clear();
    w.pending_load.reset();
    w.active.reset();
    w.run_long.reset();
    w.dead_objects.clear();
    w.dead_components.clear();
    w.dead_scenes.clear();
}

// ---------------------------------------------------------------- World

World::World() : previous_(current_) {
    current_ = this;  // first: what the engine's state makes already belongs to this world
    queues_ = std::make_unique<MainThreadQueues>();
    engine_ = std::make_unique<EngineState>();
}

World::~World() {
    // The tree goes first, while every share it may reach in its destructors still stands;
    // then the shares, newest first; the engine's own state last.
    engine_->DropAll();
    // A share's destructor may still look up those made before it (they stay listed while it
    // goes) or even make one: that one goes too, before the older ones.
    for (;;) {
        std::size_t i = parts_.size();
        while (i > 0 && parts_[i - 1].ptr == nullptr)
            --i;
        if (i == 0) break;
        parts_[i - 1].destroy(parts_[i - 1].ptr);
        parts_[i - 1].ptr = nullptr;
    }
    parts_.clear();
    engine_.reset();
    current_ = previous_;
}

void Engine::Boot() {
    assert(!W().build_list.empty() && "empty build list");
    BootScene(W().build_list.front().name);
}

void Engine::BootScene(std::string_view name) {
    EngineInternals::ActivateScene(std::string(name));
}

void Engine::Frame(double unscaled_dt) {
    auto& w = W();
    ++w.frame;
    w.unscaled += unscaled_dt;
    w.unscaled_delta = static_cast<float>(unscaled_dt);
    // Scaled time is summed in double from the double step: summing the float deltas would
    // drift (0.01f is 0.0099999998) and make waits end a frame late.
    const double scaled_dt = unscaled_dt * static_cast<double>(w.time_scale);
    w.delta = static_cast<float>(scaled_dt);
    w.scaled += scaled_dt;
    Input::BeginFrame();

    // 2. scene change
    if (w.has_pending_immediate) {
        w.has_pending_immediate = false;
        w.pending_load.reset();
        EngineInternals::ActivateScene(w.pending_immediate);
    } else if (w.pending_load) {
        auto load = w.pending_load;
        if (w.frame >= load->ready_frame_) load->ready_ = true;
        if (load->ready_ && load->allowSceneActivation) {
            w.pending_load.reset();
            load->done_ = true;
            EngineInternals::ActivateScene(load->name_);
        }
    }

    // 3. before first frame: only those still waiting for it are looked at. The ones that have
    // had it leave the list after the walk (hooks may add to it meanwhile).
    std::size_t n = w.unstarted.size();
    bool any_started = false;
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = w.unstarted[i];
        if (c->started_ || !c->created_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        any_started = true;
        c->UpdateWalkFlag();
        c->OnBeforeFirstFrame();
    }
    if (any_started) std::erase_if(w.unstarted, [](Component* c) { return c->started_; });
    // 4. every frame, in attach order; the flag is kept current by every change it depends on
    // Components live wherever the heap put them; in a large world the call is what misses the
    // cache, so the walk asks for the memory of those a few places ahead while this one runs.
    n = w.components.size();
    constexpr std::size_t kAhead = 32;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n && w.components[i + kAhead].live) {
            // A component's first line and the one its own fields may spill into.
            const char* ahead = reinterpret_cast<const char*>(w.components[i + kAhead].component);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 63);
        }
        const WalkEntry& e = w.components[i];
        if (e.live) e.component->OnFrame();
    }
    // 5. scheduled calls, routines, tweens
    StepInvokes();
    StepRoutines();
    TweenSystem::Step(scaled_dt);
    // 6. outside services and posted actions
    BackgroundServices::SettleUntil(w.unscaled);
    MainThreadDispatcher::RunPending();
    for (std::size_t i = 0; i < w.hooks.size(); ++i)
        w.hooks[i].fn();
    // 7. end of frame
    if (!w.destroy_at_end.empty()) {
        auto list = std::move(w.destroy_at_end);
        w.destroy_at_end.clear();
        EngineInternals::DestroyAtEnd(list);
    }
    EngineInternals::FreeDead();
    Input::EndFrame();
}

int Engine::AddFrameHook(std::function<void()> hook) {
    int id = W().next_hook_id++;
    W().hooks.push_back(FrameHook{id, std::move(hook)});
    return id;
}

void Engine::RemoveFrameHook(int id) {
    std::erase_if(W().hooks, [id](const FrameHook& h) { return h.id == id; });
}

void Engine::ForEachObject(const std::function<void(GameObject&)>& fn) {
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        if (!o.Alive()) return;
        fn(o);
        for (std::size_t i = 0; i < o.children().size(); ++i)
            walk(*o.children()[i]);
    };
    auto& w = W();
    if (w.active)
        for (std::size_t i = 0; i < w.active->roots_.size(); ++i)
            walk(*w.active->roots_[i]);
    for (std::size_t i = 0; i < w.run_long->roots_.size(); ++i)
        walk(*w.run_long->roots_[i]);
}

void Engine::FindFirstImpl(const std::function<bool(Component&)>& match) {
    bool found = false;
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        if (found || !o.Alive() || !o.activeInHierarchy()) return;
        for (auto& c : o.components()) {
            if (c->Alive() && match(*c)) {
                found = true;
                return;
            }
        }
        for (std::size_t i = 0; i < o.children().size() && !found; ++i)
            walk(*o.children()[i]);
    };
    auto& w = W();
    if (w.active)
        for (std::size_t i = 0; i < w.active->roots_.size() && !found; ++i)
            walk(*w.active->roots_[i]);
    for (std::size_t i = 0; i < w.run_long->roots_.size() && !found; ++i)
        walk(*w.run_long->roots_[i]);
}

void Engine::SendApplicationPause(bool paused) {
    auto& w = W();
    std::size_t n = w.components.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = w.components[i].component;
        if (c->isActiveAndEnabled()) c->OnApplicationPause(paused);
    }
}

Scene& Engine::RunLongRoot() {
    return *W().run_long;
}
std::size_t Engine::LiveComponentCount() {
    std::size_t n = 0;
    for (const auto& e : W().components)
        if (e.component->Alive()) ++n;
    return n;
}

void SceneManager::AddActivatedHook(std::function<void(const Scene&)> hook) {
    W().scene_hooks.push_back(std::move(hook));
}

}  // namespace haul

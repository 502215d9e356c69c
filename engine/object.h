// Objects, components and the handles that refer to them.
//
// A GameObject owns its children and components. References between them are Ref<T> handles:
// a handle shares a small life token with its target, so a destroyed target reads as absent
// instead of dangling. Memory of a destroyed object is kept until the end of the frame, so a
// walk over the frame's lists never touches freed memory.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/math.h"

namespace haul {

class GameObject;
class Component;
class Scene;
class Routine;
class World;

struct LifeToken {
    bool alive = true;
};

// Base of everything a handle can point at.
class Object {
  public:
    Object() : token_(std::make_shared<LifeToken>()) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    bool Alive() const { return token_->alive; }
    const std::shared_ptr<LifeToken>& Token() const { return token_; }

  protected:
    void MarkDead() { token_->alive = false; }

  private:
    std::shared_ptr<LifeToken> token_;
};

// A handle that knows when its target has been destroyed. An empty or dead handle is absent.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {  // NOLINT: implicit on purpose, handles are assigned from plain targets
        if (target) {
            token_ = target->Token();
            ptr_ = target;
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const { return token_ && token_->alive ? ptr_ : nullptr; }
    T* operator->() const {
        T* p = get();
        assert(p && "use of a destroyed or unset object");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        token_.reset();
        ptr_ = nullptr;
    }
    // Identity, dead or alive: "is this the same object that registered?"
    bool Is(const T* other) const { return ptr_ == other && token_ != nullptr; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

  private:
    std::shared_ptr<LifeToken> token_;
    T* ptr_ = nullptr;
};

// Placement relative to the parent. The rotation is the truth; the yaw beside it is the heading
// as it was set or last read back, kept unwrapped so a placed yaw of 270 reads 270, not -90.
struct Transform {
    Vec3 localPosition;
    Quat localRotation;
    float localYaw = 0.f;  // degrees about the vertical axis
};

class Component : public Object {
  public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    GameObject* owner() const { return owner_; }
    // The world the component's object belongs to: a run's store, physics, input and clocks.
    World& world() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;

    // The type name used by scripted runs and logs; components registered for `call` set it.
    virtual std::string_view TypeName() const { return "Component"; }

    // Lifecycle, called by the engine.
    virtual void OnCreated() {}
    virtual void OnEnabled() {}
    virtual void OnBeforeFirstFrame() {}
    virtual void OnFrame() {}
    virtual void OnDisabled() {}
    virtual void OnDestroyed() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    // Physics contacts: `other` is the object whose collider met this one's.
    virtual void OnTriggerEnter(GameObject& /*other*/) {}
    virtual void OnCollisionEnter(GameObject& /*other*/) {}

    // Scheduled calls by name, on scaled game time. They run also while the component is
    // disabled, and are dropped when it is destroyed.
    void Invoke(std::string name, float delay_seconds, std::function<void()> call);
    bool IsInvoking(std::string_view name) const;
    void CancelInvoke(std::string_view name);
    void CancelInvoke();

    // Timed routines. The body runs at once up to its first wait. They stop when the object is
    // deactivated or destroyed, or when stopped here.
    std::uint64_t StartRoutine(Routine routine);
    void StopRoutine(std::uint64_t id);
    void StopAllRoutines();

    // Engine bookkeeping.
    bool created() const { return created_; }
    bool started() const { return started_; }

  private:
    friend class GameObject;
    friend class Engine;
    friend struct EngineInternals;
    // Keeps the frame walk's flag for this component in step with the fields it is made of.
    void UpdateWalkFlag();
    GameObject* owner_ = nullptr;
    std::size_t walk_slot_ = 0;  // index in the engine's walk list
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enable_called_ = false;  // OnEnabled seen without a matching OnDisabled
    bool destroyed_ = false;
};

// Convenience base that gives a component its type name for logs and scripted runs.
template <class Derived>
class NamedComponent : public Component {
  public:
    std::string_view TypeName() const override { return Derived::kTypeName; }
};

// A template object: a builder that makes a fresh copy of the object tree under a parent.
struct Prefab {
    std::function<GameObject*(GameObject* parent)> build;
};

class GameObject : public Object {
  public:
    explicit GameObject(std::string name);
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    bool activeSelf() const { return active_self_; }
    bool activeInHierarchy() const { return active_in_hierarchy_; }
    void SetActive(bool on);

    // Local placement. Writes go through the setters so the cached world placement of this
    // object and everything under it is recomputed when next read.
    const Transform& transform() const { return transform_; }
    void SetLocalPosition(Vec3 local);
    void SetLocalRotation(Quat local);
    void SetLocalYaw(float degrees);  // a rotation about the vertical axis alone

    // World placement, cached; recomputed only after this object or a parent moved.
    Vec3 position() const;
    void SetPosition(Vec3 world);
    float yaw() const;                     // world heading in degrees
    void SetYaw(float world_yaw_degrees);  // also clears any pitch and roll
    Quat rotation() const;
    void SetRotation(Quat world);
    // Position and rotation together, as a physics body reports them.
    void SetPose(Vec3 world_position, Quat world_rotation);
    // A point given in this object's own frame, in world coordinates.
    Vec3 TransformPoint(Vec3 local) const;

    GameObject* parent() const { return parent_; }
    std::size_t childCount() const { return children_.size(); }
    GameObject* GetChild(std::size_t index) const;
    GameObject* Find(std::string_view child_name) const;  // direct child by name
    // Path of names from the root, joined by '/'.
    std::string Path() const;
    Scene* scene() const;
    // The world this object belongs to (the one whose scene holds it).
    World& world() const;

    GameObject& AddChild(std::string name);
    // Moves this object under another parent (nullptr: becomes a root of its scene).
    void SetParent(GameObject* new_parent);

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    // First component of type T on this object or its descendants, depth first; inactive
    // objects are skipped unless asked for.
    template <class T>
    T* GetComponentInChildren(bool include_inactive = false) const {
        if (!include_inactive && !active_in_hierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->GetComponentInChildren<T>(include_inactive)) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }

    // Survive scene changes: moves this root object to the run-long root.
    void DontDestroyOnLoad();
    bool persistent() const;

    // Destruction at once: hooks run now, the object counts as absent from now on.
    static void DestroyNow(GameObject* object);
    // Destruction at the end of the frame.
    static void Destroy(GameObject* object);
    static void DestroyComponentNow(Component* component);
    // A fresh copy of a template object under `parent` (nullptr: a root of the active scene).
    static GameObject* Instantiate(const Prefab& prefab, GameObject* parent = nullptr);

    int layer = 0;

  private:
    friend class Engine;
    friend class Scene;
    friend class Component;
    friend struct EngineInternals;
    void Attach(std::unique_ptr<Component> c);
    void RefreshHierarchy(bool parent_active);
    void Tear();  // recursive destruction hooks and marking
    struct WorldCache {
        Vec3 position;
        Quat rotation;
        float yaw = 0.f;
        bool yawOnly = true;  // no pitch or roll anywhere up the chain
        bool dirty = true;
    };
    void MarkMoved();
    const WorldCache& Placement() const;
    mutable WorldCache world_;
    Scene* scene_ = nullptr;
    GameObject* parent_ = nullptr;
    std::string name_;
    std::string tag_ = "Untagged";
    bool active_self_ = true;
    bool active_in_hierarchy_ = true;
    bool destroyed_ = false;
    Transform transform_;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace haul

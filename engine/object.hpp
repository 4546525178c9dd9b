#pragma once

#include "engine/math.hpp"

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace engine {

class GameObject;
class Scene;

// Something attached to an object: a widget, an animation, a renderer's sprite.
// One address per component type, the same in every translation unit: a component added as a
// T is known as one without comparing type names (typeid's == compares them as strings).
template <typename T> inline constexpr char component_tag = 0;

class Component {
public:
    virtual ~Component() = default;
    GameObject& object() const { return *owner_; }

private:
    friend class GameObject;
    GameObject* owner_ = nullptr;
    const char* tag_ = nullptr; // set by GameObject::add: the exact type it was made as
};

class Transform {
public:
    Vec3 local_position() const { return position_; }
    void set_local_position(const Vec3& p) { position_ = p; }
    Vec3 position() const; // world
    void set_position(const Vec3& world);

    Quat local_rotation() const { return rotation_; }
    void set_local_rotation(const Quat& q) {
        rotation_ = q;
        euler_valid_ = false;
    }
    // Euler angles in degrees. Set as angles, they read back exactly as set.
    Vec3 local_euler() const { return euler_valid_ ? euler_ : rotation_.to_euler(); }
    void set_local_euler(const Vec3& deg) {
        // An object is mostly set to the angles it already has: while the angles are valid, the
        // quaternion made from them is in place already.
        if (euler_valid_ && same_bits(euler_, deg)) return;
        euler_ = deg;
        euler_valid_ = true;
        rotation_ = Quat::from_euler(deg);
    }
    Quat rotation() const; // world
    Vec3 euler() const;    // world, degrees
    void set_euler(const Vec3& world_deg);

    Vec3 local_scale() const { return scale_; }
    void set_local_scale(const Vec3& s) { scale_ = s; }

    Transform* parent() const { return parent_; }
    void set_parent(Transform* parent) { parent_ = parent; }

private:
    Vec3 position_{};
    Quat rotation_ = Quat::identity();
    Vec3 euler_{};
    bool euler_valid_ = true;
    Vec3 scale_{1, 1, 1};
    Transform* parent_ = nullptr;
};

// A scene object: name, tag, active flag, transform and its components. Owned by its scene.
class GameObject {
public:
    explicit GameObject(std::string name, Scene* scene = nullptr)
        : name_(std::move(name)), scene_(scene) {}
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void set_tag(std::string t) { tag_ = std::move(t); }
    bool active_self() const { return active_; }
    bool active() const; // also every parent active
    // Active and drawn at a size: neither it nor a parent is scaled to nothing, as hidden
    // panels are.
    bool shown() const;
    void set_active(bool on) { active_ = on; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene* scene() const { return scene_; }

    void set_parent(GameObject* parent);
    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }

    template <typename T, typename... Args> T& add(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        c->tag_ = &component_tag<T>;
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    template <typename T> T* get() const {
        for (const auto& c : components_) {
            // The exact type first: a cheap test that finds what is asked for nearly always.
            if (c->tag_ == &component_tag<T>) return static_cast<T*>(c.get());
            if constexpr (!std::is_final_v<T>) {
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
            }
        }
        return nullptr;
    }
    // Destroys the component at once (the engine's "destroy" is immediate here).
    void remove(Component* c);
    template <typename T> void remove_all() {
        while (auto* c = get<T>())
            remove(c);
    }

private:
    void attach(std::unique_ptr<Component> c);

    std::string name_;
    std::string tag_;
    bool active_ = true;
    Transform transform_;
    Scene* scene_;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

} // namespace engine

/*
 * Places objects in a parent tree and manages the components they own. World position and rotation
 * are not stored: each read walks the parent links, so a moved parent shows at once in everything
 * below it. The world setters work the other way, converting into the parent's space and storing a
 * local value. Objects and transforms keep separate parent links, which GameObject::set_parent
 * changes together.
 */
#include "engine/object.hpp"

#include "engine/scene.hpp"

#include <algorithm>
#include <vector>

namespace engine {

Vec3 Transform::position() const {
    // Through every parent up to the root: each one's scale, rotation and position in turn.
    Vec3 p = position_;
    for (const Transform* t = parent_; t; t = t->parent_) {
        const Vec3 s = t->scale_;
        p = t->position_ + t->rotation_.rotate({p.x * s.x, p.y * s.y, p.z * s.z});
    }
    return p;
}

void Transform::set_position(const Vec3& world) {
    std::vector<const Transform*> chain;
    for (const Transform* t = parent_; t; t = t->parent_)
        chain.push_back(t);
    // Undo the parents from the root down.
    Vec3 p = world;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Transform& t = **it;
        const Quat q = t.rotation_.normalized();
        // Negating x, y and z inverts a rotation only at unit length, hence the normalizing above.
        const Quat inv{-q.x, -q.y, -q.z, q.w};
        p = inv.rotate(p - t.position_);
        const Vec3 s = t.scale_;
        // A parent at x = 10 with scale 2 turns world 14 into (14 - 10) / 2 = 2. An axis scaled to
        // zero cannot be inverted and gets 0.
        p = {s.x != 0 ? p.x / s.x : 0, s.y != 0 ? p.y / s.y : 0, s.z != 0 ? p.z / s.z : 0};
    }
    position_ = p;
}

Quat Transform::rotation() const {
    if (!parent_) return rotation_;
    return parent_->rotation().normalized() * rotation_.normalized();
}

Vec3 Transform::euler() const {
    if (!parent_) return local_euler();
    return rotation().to_euler();
}

void Transform::set_euler(const Vec3& world_deg) {
    if (!parent_) {
        set_local_euler(world_deg);
        return;
    }
    const Quat pr = parent_->rotation().normalized();
    const Quat inv{-pr.x, -pr.y, -pr.z, pr.w};
    // This drops the stored angles, so under a parent local_euler() computes them from the
    // quaternion.
    set_local_rotation(inv * Quat::from_euler(world_deg));
}

GameObject::~GameObject() {
    // Components first: an animation unregisters itself from the scene on destruction.
    while (!components_.empty())
        components_.pop_back();
    // Children are not owned here: they become roots and keep their local values.
    for (auto* c : children_)
        c->parent_ = nullptr, c->transform_.set_parent(nullptr);
    if (parent_) set_parent(nullptr);
}

bool GameObject::active() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

bool GameObject::shown() const {
    for (const GameObject* o = this; o; o = o->parent_) {
        const Vec3 s = o->transform_.local_scale();
        if (!o->active_ || s.x == 0 || s.y == 0) return false;
    }
    return true;
}

// Local values stay as they are, so the object can shift in the world. The new parent must not be
// this object or one below it, because the upward walks end only at a null link.
void GameObject::set_parent(GameObject* parent) {
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    transform_.set_parent(parent ? &parent->transform_ : nullptr);
    if (parent) parent->children_.push_back(this);
}

void GameObject::attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    components_.push_back(std::move(c));
}

void GameObject::remove(Component* c) {
    auto it = std::find_if(components_.begin(), components_.end(),
                           [c](const auto& p) { return p.get() == c; });
    if (it == components_.end()) return;
    // Held until return, so the component's destructor runs when the list no longer contains it.
    auto keep = std::move(*it);
    components_.erase(it);
}

} // namespace engine

#include "engine/object.hpp"

#include "engine/scene.hpp"

#include <algorithm>

namespace engine {

Vec3 Transform::position() const {
    if (!parent_) return position_;
    const Vec3 s = parent_->scale_;
    const Vec3 scaled{position_.x * s.x, position_.y * s.y, position_.z * s.z};
    return parent_->position() + parent_->rotation().rotate(scaled);
}

void Transform::set_position(const Vec3& world) {
    if (!parent_) {
        position_ = world;
        return;
    }
    const Quat pr = parent_->rotation();
    const Quat inv{-pr.x, -pr.y, -pr.z, pr.w};
    Vec3 local = inv.rotate(world - parent_->position());
    const Vec3 s = parent_->scale_;
    position_ = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0,
                 s.z != 0 ? local.z / s.z : 0};
}

Quat Transform::rotation() const {
    if (!parent_) return rotation_;
    return parent_->rotation() * rotation_;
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
    set_local_rotation(inv * Quat::from_euler(world_deg));
}

GameObject::~GameObject() {
    // Components first: an animation unregisters itself from the scene on destruction.
    while (!components_.empty()) components_.pop_back();
    for (auto* c : children_) c->parent_ = nullptr, c->transform_.set_parent(nullptr);
    if (parent_) set_parent(nullptr);
}

bool GameObject::active() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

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
    auto keep = std::move(*it);
    components_.erase(it);
}

} // namespace engine

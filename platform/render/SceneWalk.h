#pragma once

#include "platform/scene/Handle.h"

#include <cstdint>
#include <memory>
#include <vector>

/// The world gather's walk of the scene: the figures (objects with a live
/// Animator) and the loose shapes (live ShapeRenderers under no live Animator)
/// in the order of a walk of the scene's roots, parents before children and
/// components in their order. What was found at and below each object is
/// kept with the object's StructureRevision: a subtree whose count is the
/// same, reached with the same shadow group from above, is taken whole
/// without looking at anything inside it, so a walk reads the objects on the
/// way down to what changed and their children. The list is the same as a
/// walk from scratch.

namespace engine {
class Component;
class Scene;
class SceneObject;
} // namespace engine

namespace engine::render {

/// What an object carries that the walk looks for: its first live Animator
/// (or nullptr) and whether it has a live RigidBody.
struct Carried {
    const Component* animator = nullptr;
    bool body = false;
};
Carried CarriedBy(const SceneObject& object);
/// Whether the component is a live ShapeRenderer (of exactly that type, as the scene's finding counts).
bool IsLiveShape(const Component& component);

struct WalkItem {
    /// A figure: the Animator's object; a loose shape: the shape's object.
    ObjectId object;
    /// The Animator (the first live one on the object), or the ShapeRenderer.
    ComponentId component;
    /// Loose shapes: the object index of their shadow group (the nearest
    /// object at or above them with a live RigidBody, else their own).
    uint32_t group = 0;
    bool figure = false;
};

class SceneWalk {
public:
    /// Walks the scene; the list holds until the next walk.
    const std::vector<WalkItem>& Walk(const Scene& scene);
    /// Objects looked at by the last walk (the roots and below them whatever was not taken whole).
    size_t Visited() const { return visited_; }
    /// Whether the last walk started afresh: the first one, or one of
    /// another scene than the walk before (or of a new one in its place).
    bool Restarted() const { return restarted_; }

private:
    /// What the walk found at and below one object.
    struct Node {
        ObjectId object;
        uint32_t structure = 0;
        uint32_t context = 0; // the group from above, or kInFigure
        std::vector<WalkItem> items;
    };
    static constexpr uint32_t kNoGroup = 0xffffffffU;
    static constexpr uint32_t kInFigure = 0xfffffffeU;

    /// The node of `object`, found again unless it holds. The reference
    /// holds until the next Visit.
    const std::vector<WalkItem>& Visit(const SceneObject& object, uint32_t context);
    void Find(const SceneObject& object, uint32_t context, std::vector<WalkItem>& items);

    const Scene* scene_ = nullptr;
    std::weak_ptr<const void> lifetime_; // of scene_
    size_t visited_ = 0;
    bool restarted_ = false;
    std::vector<Node> nodes_; // by object index
    std::vector<WalkItem> items_;
};

} // namespace engine::render

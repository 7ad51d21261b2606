#pragma once

#include "platform/scene/Component.h"
#include "platform/scene/Handle.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Position, rotation and scale of a scene object, local to its parent.
/// World values are derived through the parent chain and cached: a change of
/// the local values, or a new parent, marks the object and everything below
/// it stale, and the next read of a world value works it out again from the
/// parent's (cached) ones. Every local change also counts in the object's
/// Revision. Axes: y up, z forward, x right.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(&owner) {}

    glm::vec3 LocalPosition() const { return localPosition_; }
    glm::quat LocalRotation() const { return localRotation_; }
    glm::vec3 LocalScale() const { return localScale_; }
    void SetLocalPosition(glm::vec3 p);
    void SetLocalRotation(glm::quat r);
    void SetLocalScale(glm::vec3 s);

    /// World position, rotation and (approximate, ignoring skew) scale.
    glm::vec3 Position() const;
    glm::quat Rotation() const;
    glm::vec3 LossyScale() const;
    /// The same values with the same bits, worked out where stale without
    /// storing anything in this transform's or any parent's cache: safe to call
    /// from several threads at once while no thread changes a transform or
    /// reads one through the caching calls (which refresh caches and mark the
    /// parent's children as read). The physics step's passes over its bodies
    /// read them on the world's worker threads.
    glm::vec3 PeekPosition() const;
    glm::quat PeekRotation() const;
    glm::vec3 PeekLossyScale() const;
    /// True at the root, or when the parent's world values are all fresh and
    /// it already knows a child was read. Then this transform's setters and
    /// reads write this transform and the ones below it only, and only read
    /// those above it: transforms of disjoint subtrees, none below another
    /// that changes, may then be set and read from several threads at once.
    bool ParentSettled() const;
    /// Sets world values; under a parent the local values are solved for them.
    void SetPosition(glm::vec3 p);
    void SetRotation(glm::quat r);

    glm::mat4 LocalMatrix() const;
    glm::mat4 WorldMatrix() const;
    glm::vec3 Forward() const;
    glm::vec3 Right() const;
    glm::vec3 Up() const;
    glm::vec3 TransformPoint(glm::vec3 local) const;
    glm::vec3 InverseTransformPoint(glm::vec3 world) const;

    SceneObject& Object() const { return *owner_; }
    /// The parent's transform, or nullptr at the root.
    Transform* Parent() const;

private:
    friend class Scene;
    /// Marks `parts` of this transform's world values stale (all of them by
    /// default; Transform.cpp names the parts) and everything below it wholly
    /// stale, visiting children only when one was read since the last visit.
    void MarkStale(uint8_t parts = 7u);
    /// The world values, worked out again where stale (Transform.cpp): all of
    /// them, the rotation and scale only, or the matrix's last column only.
    void Refresh() const;
    void RefreshRotation() const;
    void RefreshPosition() const;
    /// WorldMatrix() as Refresh would leave it, and its last column as
    /// RefreshPosition would, without storing them.
    glm::mat4 PeekMatrix() const;
    glm::vec4 PeekColumn() const;
    /// Sets childRead_ (a read of a child), writing only when it was clear.
    void MarkChildRead() const;

    // Laid out by use, in three cache lines once the object starts on one
    // (SceneObject is aligned so): the owner, the flags and the local values
    // that every read or write looks at; the world matrix; the world rotation,
    // followed in SceneObject by what finds the parent.
    SceneObject* owner_;
    // Which world values are stale: kRotationStale (rotation and scale),
    // kPositionStale (the matrix's last column), kColumnsStale (the others).
    mutable uint8_t stale_ = 7u;
    // False while every child is wholly stale (none read since this one last
    // marked them), so that marking this one again need not visit them.
    mutable bool childRead_ = false;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    // The world values: the parent's world matrix times the local one, the
    // parent's rotation times the local one (normalised), the parent's lossy
    // scale times the local one.
    mutable glm::vec3 worldScale_{1.0f};
    mutable glm::mat4 world_{1.0f};
    mutable glm::quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

/// A node of the scene. Objects are made and owned by a Scene; keep an
/// ObjectRef, never a raw pointer, across frames.
/// Made in the shared block pool, like components: the scene's objects lie
/// together, each on whole cache lines.
class alignas(64) SceneObject : public memory::PoolAllocated {
public:
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    const std::string& Name() const { return name_; }
    void SetName(std::string name)
    {
        name_ = std::move(name);
        ++revision_;
    }
    const std::string& Tag() const { return tag_; }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    /// Changes the tag and the tag index.
    void SetTag(std::string tag);

    /// The object's own flag.
    bool ActiveSelf() const { return activeSelf_; }
    /// True when it and all its parents are active and it belongs to the running scene.
    bool ActiveInScene() const { return activeInScene_; }
    /// Fires Activated/Deactivated (and Created the first time) on this
    /// object and the children whose state changes, parents first.
    void SetActive(bool active);

    Transform& GetTransform() { return transform_; }
    const Transform& GetTransform() const { return transform_; }

    SceneObject* Parent() const;
    size_t ChildCount() const { return children_.size(); }
    /// The i-th child (nullptr when out of range).
    SceneObject* Child(size_t i) const;
    /// The first direct child with that name, or nullptr.
    SceneObject* FindChild(std::string_view name) const;
    /// Moves the object under `parent` (nullptr: to the root). With keepWorld
    /// the world position, rotation and scale stay as they were; the placement
    /// is final before any Activated or Deactivated event the move causes.
    /// Under an object of a stored template it leaves the scene; out of a
    /// template under an object of the scene it joins it. Under an object that
    /// is being destroyed it is destroyed with it. An object cannot become its
    /// own descendant (a broken contract; nothing changes).
    void SetParent(SceneObject* parent, bool keepWorld = true);
    /// True if `other` is this object or one of its ancestors.
    bool IsDescendantOf(const SceneObject& other) const;

    /// Counts the changes of the object's own local placement, name and
    /// parent: it goes up by one at each setter of its transform's local (or
    /// world) values, each SetName and each SetParent that moves it. Whatever
    /// is worked out from those alone (a shape's placement in the frame of an
    /// ancestor, say) holds while every object on the way keeps its count.
    /// Components, children and the active flag are not counted. It may wrap.
    uint32_t Revision() const { return revision_; }
    /// Counts the changes of what hangs in the object's subtree: it goes up by
    /// one on the object and on every ancestor whenever a component at or
    /// below it goes live or stops being live (added to an active object,
    /// enabled, disabled, its object switched on or off, removed with its
    /// object), and whenever an object is moved into or out of the subtree
    /// (SetParent, Attach). So the live components of a subtree, which objects
    /// they sit on and how those hang together stay as they were while the
    /// count stays the same (placements, names and component fields are not
    /// counted: see Revision). It may wrap.
    uint32_t StructureRevision() const { return structure_; }

    /// Adds a component, fires its events if the object is active, and returns it.
    template <class T, class... Args>
    T& AddComponent(Args&&... args);
    /// Adds a component made elsewhere (the loader, the cloner).
    Component& AddComponent(std::unique_ptr<Component> component, const TypeInfo& type);
    /// The first component of type T (or derived from T), or nullptr.
    template <class T>
    T* GetComponent() const;
    /// Every component of type T (or derived from T).
    template <class T>
    std::vector<T*> GetComponents() const;
    /// The first of type T on this object or, depth first, on its active children.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    ObjectId Id() const { return id_; }
    ObjectRef Ref() const { return ObjectRef(scene_, id_); }
    Scene& GetScene() const { return *scene_; }
    /// Marked by Destroy; still live until the end of the frame.
    bool IsDestroyPending() const { return destroyPending_; }
    /// False for objects of stored templates and for objects still being built.
    bool IsAttached() const { return attached_; }
    /// The path from the root, "/A/B".
    std::string Path() const;

private:
    friend class Scene;
    friend class Transform;
    SceneObject(Scene& scene, ObjectId id, std::string name);

    // First: the transform and, right after it, what a transform reads of
    // its object on every world read or write (the scene, to find the
    // parent; the revision it counts up).
    Transform transform_;
    Scene* scene_;
    ObjectId parent_;
    uint32_t revision_ = 0;
    ObjectId id_;
    uint64_t sequence_ = 0;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInScene_ = false;
    bool attached_ = false;
    bool destroyPending_ = false;
    bool removedFromScene_ = false;
    /// In the find index of its tag (kept while active in the scene, dropped lazily after).
    bool tagIndexed_ = false;
    /// Routines owned by its components; lets deactivation skip the search.
    uint32_t routineCount_ = 0;
    std::vector<ObjectId> children_;
    std::vector<std::unique_ptr<Component>> components_;
    /// See StructureRevision (and Revision, revision_ above).
    uint32_t structure_ = 0;
};

} // namespace engine

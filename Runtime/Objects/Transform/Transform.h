#pragma once
// The transform component as game objects see it: a parent link and an ordered child list.
// Positions, rotations and the packed hierarchy are added by the transform code proper.

#include <iterator>  // used by DynamicArray.h

#include "Foundation/Containers/DynamicArray.h"
#include "Objects/GameObjects/GameObject.h"

class Transform : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(Transform, Qorva::Component)
public:
    Transform(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Transform() override;

    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return (int)m_Children.size(); }
    Transform& GetChild(int i) const { return *m_Children[i]; }
    // Position of the child in the child list, or the count when it is not a child.
    int Find(const Transform* child) const;

    // Moves this transform to the end of parent's children (null: a root), without notifying the
    // game objects; callers propagate activation with GameObject::TransformParentHasChanged.
    void SetParentInternal(Transform* parent);
    // Replaces the child at index (used when a merged transform takes over a slot).
    void SetChildInternal(int index, Transform* child) { m_Children[index] = child; }
    void RemoveChildAtIndexInternal(int index) { m_Children.erase(m_Children.begin() + index); }
    void AppendChildInternal(Transform* child) { m_Children.push_back(child); }
    void SetParentLinkInternal(Transform* parent) { m_Father = parent; }
    void ClearChildrenInternal() { m_Children.clear(); }

private:
    Transform* m_Father;
    dynamic_array<Transform*> m_Children;
};

class RectTransform : public Transform
{
    DECLARE_OBJECT_CLASS(RectTransform, Transform)
public:
    RectTransform(MemLabelIdentifier label, ObjectCreationMode mode) : Transform(label, mode) {}
};

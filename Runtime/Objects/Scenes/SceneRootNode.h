#pragma once
// A link of a scene's circular list of root transforms. A scene holds the head (linked to itself
// when the list is empty); every transform holds one node, linked only while it is a root of a scene.

class Transform;

struct SceneRootNode
{
    SceneRootNode* prev;
    SceneRootNode* next;
    Transform* transform;

    explicit SceneRootNode(Transform* t = nullptr) : prev(nullptr), next(nullptr), transform(t) {}
    SceneRootNode(const SceneRootNode&) = delete;
    SceneRootNode& operator=(const SceneRootNode&) = delete;

    bool IsInList() const { return next != nullptr; }

    // Makes this node an empty list head.
    void InitializeHead()
    {
        prev = this;
        next = this;
    }
    bool IsEmptyHead() const { return next == this; }

    // Appends `node` at the end of the list whose head this is.
    void PushBack(SceneRootNode& node)
    {
        node.prev = prev;
        node.next = this;
        prev->next = &node;
        prev = &node;
    }

    void RemoveFromList()
    {
        if (!IsInList())
            return;
        prev->next = next;
        next->prev = prev;
        prev = nullptr;
        next = nullptr;
    }
};

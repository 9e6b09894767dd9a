#pragma once
// What the test games' scene writers share: a game object with its transform at a position, and the
// stored fields of the demo's spinner script, which takes their screenshots without turning anything.

#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferBase.h"

#include <cstdint>

namespace demonodes
{
struct Node
{
    GameObject* gameObject;
    Transform* transform;
};

// An active game object named `name` with a transform of class T (Transform or a subclass) at
// `position`.
template<class T = Transform>
Node MakeNode(const char* name, const Vector3f& position)
{
    Node node;
    node.gameObject = NewObject<GameObject>();
    node.gameObject->SetName(name);
    node.gameObject->SetActiveBitInternal(true);
    node.transform = NewObject<T>();
    GameObject::AddComponentInternal(*node.gameObject, node.transform);
    node.transform->SetLocalPosition(position);
    return node;
}

// The spinner's serialized fields: no turning, the capture frame rate.
struct SpinnerFields
{
    static const char* GetTypeString() { return "DemoSpinner"; }
    float degreesPerSecond = 0;
    int32_t captureFramerate = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(degreesPerSecond);
        TRANSFER(captureFramerate);
    }
};
}  // namespace demonodes

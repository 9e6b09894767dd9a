/*
 * Builds a small throwaway hierarchy, has AvatarBuilder make a generic avatar from it, then
 * destroys the hierarchy and returns the avatar alone as a raw pointer.
 */
#include "DemoAvatar.h"

#include "Animation/AvatarBuilder.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

namespace
{
GameObject* MakeNode(const char* name, GameObject* parent)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    Transform* transform = NewObject<Transform>();
    go->AddComponentInternal(transform);
    if (parent != nullptr)
        transform->SetParent(parent->QueryComponentTransform());
    return go;
}
}  // namespace

Avatar* MakeDemoAvatar()
{
    GameObject* crate = MakeNode("Crate", nullptr);
    GameObject* body = MakeNode("Body", crate);
    GameObject* pelvis = MakeNode("Pelvis", body);
    body->QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 0.25f, 0.0f));
    pelvis->QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
    Avatar* avatar = AvatarBuilder::BuildGenericAvatar(*crate, "Pelvis");
    avatar->SetName("DemoAvatar");
    // The nodes serve as the builder's input and no more. Body and Pelvis hang below the crate, so
    // destroying the hierarchy from the root takes them along.
    DestroyGameObjectHierarchy(*crate);
    return avatar;
}

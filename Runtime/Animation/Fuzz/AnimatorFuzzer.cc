// libFuzzer target over the stored Animator component: the input is read into a new Animator by one
// of its readers (FuzzReadObject), its modes are set again, it is bound on a game object with a
// child and given one explicit update, then it is written back and destroyed.
#include "Animation/AnimationClasses.h"
#include "Animation/Animator.h"
#include "Animation/Director/DirectorManager.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Thread.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/Fuzz/FuzzObjectStartUp.h"
#include "Serialization/Fuzz/FuzzObjectTransfer.h"
#include "Serialization/TransferRedirects.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Runs once per process, through the function-local static in LLVMFuzzerTestOneInput, and what it
// starts stays up for every later input.
bool StartUp()
{
    StartObjectFuzzing({.foundation = {.jobWorkers = 1},
                        .classes = {&RegisterAnimationClasses},
                        .messages = true,
                        .beforeClassInitialize = {&StartAnimationServices}});
    DirectorManager::Create();
    return true;
}

// Every node gets a transform, since DestroyNode and the caller dereference it without a check.
// The new object is the caller's to destroy, directly or through its parent.
GameObject* MakeNode(const char* name, Transform* parent)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*go, transform);
    if (parent != nullptr)
        transform->SetParent(parent);
    return go;
}
// Takes a subtree down depth first: children, then this object's components, then the object, so a
// parent's transform outlives those below it.
void DestroyNode(GameObject* go)
{
    Transform& transform = *go->QueryComponentTransform();
    // The count is read again on each pass; the loop ends because a destroyed child leaves this
    // list.
    while (transform.GetChildrenCount() > 0)
        DestroyNode(transform.GetChild(transform.GetChildrenCount() - 1).GetGameObjectPtr());
    go->Deactivate(kWillDestroyGameObjectDeactivate);
    go->WillDestroyGameObject();
    while (go->GetComponentCount() > 0)
    {
        // Detached before it is destroyed, so the game object does not keep a pointer to a dead
        // component.
        Qorva::Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        GameObject::RemoveComponentFromGameObjectInternal(*c);
        DestroySingleObject(c);
    }
    DestroySingleObject(go);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static const bool started = StartUp();
    (void)started;
    // Read while it belongs to no game object. Once added to one below, it is destroyed by
    // DestroyNode with the other components.
    Animator* animator = NewObject<Animator>();
    FuzzReadObject(*animator, bytes, size);
    const int culling = animator->GetCullingMode(), update = animator->GetUpdateMode();
    // Steps to a different mode so that the next call is a real change: a stored 2 goes to 0, then
    // back to 2.
    animator->SetCullingMode((culling + 1) % 3);
    animator->SetCullingMode(culling);
    animator->SetUpdateMode(update);
    GameObject* go = MakeNode("Mover", nullptr);
    MakeNode("Cube", go->QueryComponentTransform());
    GameObject::AddComponentInternal(*go, animator);
    go->Activate();
    animator->Rebind();
    animator->Update(0.1f);
    FuzzWriteObject(*animator);
    DestroyNode(go);
    // Comes after the animator is destroyed, so playables that died with it are freed before the
    // next input.
    GetDirectorManager().FreeDeadPlayables();
    return 0;
}

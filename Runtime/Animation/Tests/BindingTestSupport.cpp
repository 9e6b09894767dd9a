/*
 * Builds and takes down the small hierarchies of the binding tests and registers their three
 * component classes. RegisterBindingTestClasses only hands over callbacks; the classes and their
 * transfer redirects are registered when those run. The base class also gets a handler that
 * appends the mask of a transform-changed message to the receiving component, where a test can
 * read it. MakeNode gives each game object a transform, and TransformOf and DestroyNode rely on
 * it.
 */
#include "BindingTestSupport.h"

#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Serialization/TransferRedirects.h"

namespace
{
void RecordTransformChange(void* receiver, int, MessageData& data)
{
    // The cast relies on the handler being registered under this component's class id.
    static_cast<AnimatedTestComponent*>(receiver)->transformChanges.push_back(data.intValue);
}

void InitializeAnimatedTestComponent()
{
    GameObject::RegisterMessageHandler(kClassIDAnimatedTestComponent, kTransformChanged, &RecordTransformChange, kMessageParameterInt);
}
}  // namespace

IMPLEMENT_OBJECT_CLASS(AnimatedTestComponent, "AnimatedTestComponent", false, false)
IMPLEMENT_OBJECT_CLASS(DerivedTestComponentA, "DerivedTestComponentA", false, false)
IMPLEMENT_OBJECT_CLASS(DerivedTestComponentB, "DerivedTestComponentB", false, false)

void RegisterBindingTestClasses()
{
    RegisterInitializeClassCallback(
        kClassIDAnimatedTestComponent,
        [] {
            AnimatedTestComponent::RegisterClassA();
            RegisterTransferRedirects<AnimatedTestComponent>();
        },
        InitializeAnimatedTestComponent, nullptr, nullptr);
    RegisterInitializeClassCallback(
        kClassIDDerivedTestComponentA,
        [] {
            DerivedTestComponentA::RegisterClassA();
            RegisterTransferRedirects<DerivedTestComponentA>();
        },
        nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(
        kClassIDDerivedTestComponentB,
        [] {
            DerivedTestComponentB::RegisterClassA();
            RegisterTransferRedirects<DerivedTestComponentB>();
        },
        nullptr, nullptr, nullptr);
}

GameObject* MakeNode(const char* name, GameObject* parent)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    Transform* transform = NewObject<Transform>();
    go->AddComponentInternal(transform);
    if (parent != nullptr)
        transform->SetParent(&TransformOf(*parent));
    return go;
}

Transform& TransformOf(GameObject& go) { return *static_cast<Transform*>(go.QueryComponentImplementation(kClassIDTransform)); }

void DestroyNode(GameObject* go)
{
    Transform& transform = TransformOf(*go);
    // Destroying a child must take it out of this list, or the loop would not end.
    while (transform.GetChildrenCount() > 0)
        DestroyNode(transform.GetChild(transform.GetChildrenCount() - 1).GetGameObjectPtr());
    go->Deactivate(kWillDestroyGameObjectDeactivate);
    go->WillDestroyGameObject();
    // Components go from last to first, so the transform, which MakeNode adds first, goes last.
    // Each is detached before it is destroyed, so the game object keeps no pointer to it.
    while (go->GetComponentCount() > 0)
    {
        Qorva::Component* c = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
        GameObject::RemoveComponentFromGameObjectInternal(*c);
        DestroySingleObject(c);
    }
    DestroySingleObject(go);
}

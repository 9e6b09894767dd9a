// Internal calls of QorvaEngine.Component and QorvaEngine.GameObject served here.

#include "BindingRegistration.h"
#include "BindingSupport.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "ScriptSerialization/ComponentLookup.h"

namespace
{
MonoObject* Component_get_transform(MonoObject* self)
{
    Qorva::Component& component = ReceiverOf<Qorva::Component>(self);
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
        Scripting::RaiseEngineException("The component is not attached to any game object!");
    return WrapperOf(gameObject->QueryComponentTransform());
}

MonoObject* GameObject_get_transform(MonoObject* self)
{
    return WrapperOf(ReceiverOf<GameObject>(self).QueryComponentTransform());
}

const char* const kComponentNames[] = {"QorvaEngine.Component::get_transform",
                                       "QorvaEngine.Component::GetComponentsForListInternal", nullptr};
const void* const kComponentFunctions[] = {reinterpret_cast<const void*>(&Component_get_transform),
                                           reinterpret_cast<const void*>(&Component_GetComponentsForListInternal)};
const char* const kGameObjectNames[] = {"QorvaEngine.GameObject::get_transform",
                                        "QorvaEngine.GameObject::GetComponent",
                                        "QorvaEngine.GameObject::GetComponentInChildren",
                                        "QorvaEngine.GameObject::GetComponentInParent",
                                        "QorvaEngine.GameObject::GetComponentsInternal",
                                        "QorvaEngine.GameObject::GetComponentFastPath",
                                        nullptr};
const void* const kGameObjectFunctions[] = {reinterpret_cast<const void*>(&GameObject_get_transform),
                                            reinterpret_cast<const void*>(&GameObject_GetComponent),
                                            reinterpret_cast<const void*>(&GameObject_GetComponentInChildren),
                                            reinterpret_cast<const void*>(&GameObject_GetComponentInParent),
                                            reinterpret_cast<const void*>(&GameObject_GetComponentsInternal),
                                            reinterpret_cast<const void*>(&GameObject_GetComponentFastPath)};
}  // namespace

void InstallObjectBindings()
{
    InstallCoreBindingGroup("Component", kComponentNames, kComponentFunctions);
    InstallCoreBindingGroup("GameObject", kGameObjectNames, kGameObjectFunctions);
}

// Internal calls of QorvaEngine.Component and QorvaEngine.GameObject served here.

#include "BindingRegistration.h"
#include "BindingSupport.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"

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

const char* const kComponentNames[] = {"QorvaEngine.Component::get_transform", nullptr};
const void* const kComponentFunctions[] = {reinterpret_cast<const void*>(&Component_get_transform)};
const char* const kGameObjectNames[] = {"QorvaEngine.GameObject::get_transform", nullptr};
const void* const kGameObjectFunctions[] = {reinterpret_cast<const void*>(&GameObject_get_transform)};
}  // namespace

void InstallObjectBindings()
{
    InstallCoreBindingGroup("Component", kComponentNames, kComponentFunctions);
    InstallCoreBindingGroup("GameObject", kGameObjectNames, kGameObjectFunctions);
}

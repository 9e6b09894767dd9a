// Internal calls of QorvaEngine.Resources and QorvaEngine.TextAsset served here: the game's assets
// that scripts load by path, the engine's built-in assets, and a text asset's text.

#include "BindingRegistration.h"
#include "BindingSupport.h"

#include "GameManagers/Loading/ResourceManager.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingStrings.h"
#include "Mono/TextAsset.h"
#include "Objects/GameObjects/GameObject.h"
#include "ScriptSerialization/ComponentLookup.h"
#include "ScriptSerialization/UnloadUnusedAssets.h"

#include <algorithm>
#include <cstring>

namespace
{
// The managed class a Type argument names; a null type raises NullReferenceException "(null)".
MonoClass* ClassOfTypeOrRaise(MonoObject* type)
{
    MonoClass* klass = type != nullptr ? scripting_class_from_system_type(type) : nullptr;
    if (klass == nullptr)
        Scripting::RaiseNullException("(null)");
    return klass;
}

bool WrapperIsOfClass(MonoObject* wrapper, MonoClass* klass)
{
    if (wrapper == nullptr)
        return false;
    MonoClass* actual = scripting_object_get_class(wrapper);
    return actual == klass || scripting_class_is_subclass_of(actual, klass);
}

// The native class id a managed engine class stands for (its own or, for a class the engine does
// not have natively, none: -1).
int NativeClassIDOf(MonoClass* klass)
{
    const intptr_t word = reinterpret_cast<intptr_t>(mono_class_get_userdata(klass));
    const int classID = static_cast<int>(word >> 2);
    return word != 0 && Object::IsValidClassID(classID) ? classID : -1;
}

// The first asset listed under the path (ASCII case ignored) whose wrapper is of the type, or
// whose game object has a component of the type.
MonoObject* Resources_Load(MonoString* path, MonoObject* type)
{
    MonoClass* klass = ClassOfTypeOrRaise(type);
    QorvaStr key = scripting_cpp_string_for(path);
    std::replace(key.begin(), key.end(), '\\', '/');
    ResourceManager* manager = GetResourceManagerPtr();
    if (manager == nullptr)
        return nullptr;
    ResourceManager::range found = manager->GetPathRange(key);
    for (ResourceManager::iterator it = found.first; it != found.second; ++it)
    {
        const int instanceID = it->second.GetInstanceID();
        Object* object = it->second;
        if (object == nullptr)
            continue;
        manager->PreloadDependencies(instanceID);
        MonoObject* wrapper = WrapperOf(object);
        if (WrapperIsOfClass(wrapper, klass))
            return wrapper;
        if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
        {
            ComponentLookupRequest request;
            request.gameObject = gameObject;
            request.type = type;
            request.single = 1;
            request.includeInactive = 1;
            request.typedResult = 1;
            if (MonoObject* component = GetComponentsImplementation(request))
                return component;
        }
    }
    return nullptr;
}

// One of the engine's built-in assets by class and name; null unless its wrapper is of the type.
MonoObject* Resources_GetBuiltinResource(MonoObject* type, MonoString* path)
{
    MonoClass* klass = ClassOfTypeOrRaise(type);
    const QorvaStr name = scripting_cpp_string_for(path);
    if (name.empty())
        Scripting::RaiseArgumentException("Invalid path");
    const int classID = NativeClassIDOf(klass);
    if (classID < 0)
        return nullptr;
    MonoObject* wrapper = WrapperOf(GetBuiltinResourceManager().GetResource(classID, name.c_str()));
    return WrapperIsOfClass(wrapper, klass) ? wrapper : nullptr;
}

// The text up to its first NUL byte.
MonoString* TextAsset_get_text(MonoObject* self)
{
    const QorvaStr& script = ReceiverOf<TextAsset>(self).GetScript();
    return scripting_string_new_len(script.c_str(), static_cast<uint32_t>(strnlen(script.c_str(), script.size())));
}

// A wrapper whose object is already gone names nothing: then nothing happens.
void Resources_UnloadAsset(MonoObject* asset) { UnloadAssetFromScripting(NativeObjectOf(asset)); }

const char* const kResourcesNames[] = {"QorvaEngine.Resources::Load", "QorvaEngine.Resources::GetBuiltinResource",
                                       "QorvaEngine.Resources::UnloadUnusedAssets", "QorvaEngine.Resources::UnloadAsset",
                                       nullptr};
const void* const kResourcesFunctions[] = {reinterpret_cast<const void*>(&Resources_Load),
                                           reinterpret_cast<const void*>(&Resources_GetBuiltinResource),
                                           reinterpret_cast<const void*>(&Resources_UnloadUnusedAssets),
                                           reinterpret_cast<const void*>(&Resources_UnloadAsset)};
const char* const kTextAssetNames[] = {"QorvaEngine.TextAsset::get_text", nullptr};
const void* const kTextAssetFunctions[] = {reinterpret_cast<const void*>(&TextAsset_get_text)};
}  // namespace

void InstallResourcesBindings()
{
    InstallCoreBindingGroup("Resources", kResourcesNames, kResourcesFunctions);
    InstallCoreBindingGroup("TextAsset", kTextAssetNames, kTextAssetFunctions);
}

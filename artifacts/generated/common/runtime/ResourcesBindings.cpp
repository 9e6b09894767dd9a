// Internal calls of QorvaEngine.Resources and QorvaEngine.TextAsset: the game's assets that scripts
// load by path, the engine's built-in assets, and a text asset's text and bytes.

#include "ResourcesBindings.h"
#include "BindingSupport.h"

#include "GameManagers/Loading/LoadObjectsOperation.h"
#include "GameManagers/Loading/PreloadManager.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "Mono/AsyncOperationWrapper.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingObjectUtilities.h"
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

QorvaStr ResourcePathOf(MonoString* path)
{
    QorvaStr key = Utf8Of(path);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

// What one resource entry gives for the type: its wrapper when of the type, else the first
// component of the type on it when it is a game object; null otherwise.
MonoObject* MatchEntry(ResourceManager& manager, const PPtr<Object>& entry, MonoObject* type, MonoClass* klass)
{
    const int instanceID = entry.GetInstanceID();
    Object* object = entry;
    if (object == nullptr)
        return nullptr;
    manager.PreloadDependencies(instanceID);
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
        return GetComponentsImplementation(request);
    }
    return nullptr;
}

bool AsciiEqualIgnoringCase(char a, char b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
}
}  // namespace

bool ResourcePathMatches(const QorvaStr& entry, const QorvaStr& requested)
{
    if (entry.size() < requested.size())
        return false;
    for (size_t i = 0; i < requested.size(); ++i)
        if (!AsciiEqualIgnoringCase(entry[i], requested[i]))
            return false;
    return requested.empty() || requested.size() == entry.size() || entry[requested.size()] == '/' || requested.back() == '/';
}

extern "C" {
MonoArray* Resources_FindObjectsOfTypeAll(MonoObject* type) { return FindAllObjectsOfType(type, 2); }

// The first asset listed under the path (ASCII case ignored) whose wrapper is of the type, or
// whose game object has a component of the type.
MonoObject* Resources_Load(MonoString* path, MonoObject* type)
{
    MonoClass* klass = ClassOfTypeOrRaise(type);
    ResourceManager* manager = GetResourceManagerPtr();
    if (manager == nullptr)
        return nullptr;
    ResourceManager::range found = manager->GetPathRange(ResourcePathOf(path));
    MonoObject* result = nullptr;
    for (ResourceManager::iterator it = found.first; it != found.second && result == nullptr; ++it)
        result = MatchEntry(*manager, it->second, type, klass);
    // Procedural materials loaded here have their textures generated before the script goes on.
    WaitForProceduralWork();
    return result;
}

// Every asset whose path lies under the requested one (see ResourcePathMatches), as Object[].
MonoArray* Resources_LoadAll(MonoString* path, MonoObject* type)
{
    if (path == nullptr)
        Scripting::RaiseArgumentException("Input path is null.");
    MonoClass* klass = ClassOfTypeOrRaise(type);
    dynamic_array<void*> matches(kMemTempAlloc);
    if (ResourceManager* manager = GetResourceManagerPtr())
    {
        const QorvaStr requested = ResourcePathOf(path);
        ResourceManager::range all = manager->GetAll();
        for (ResourceManager::iterator it = all.first; it != all.second; ++it)
            if (ResourcePathMatches(it->first, requested))
                if (MonoObject* match = MatchEntry(*manager, it->second, type, klass))
                    matches.push_back(match);
    }
    WaitForProceduralWork();
    return scripting_array_from_pointers(matches.data(), matches.size(), FindEngineScriptingClass("Object"));
}

// A ResourceRequest whose operation loads the path's entries in the background; its asset is
// looked up when a script asks for it.
MonoObject* Resources_LoadAsync(MonoString* path, MonoObject* type)
{
    MonoClass* requestClass = GetCommonScriptingClasses().resourceRequest;
    MonoObject* managed = nullptr;
    {
        const QorvaStr key = ResourcePathOf(path);
        AsyncOperation* operation = CreateResourcesLoadAsyncRequest(key.c_str());
        managed = NewManagedAsyncOperationOfClass(operation, requestClass);
    }
    if (managed == nullptr)
        return nullptr;
    MonoClassField* pathField = scripting_class_get_field_from_name(requestClass, "m_Path");
    MonoClassField* typeField = scripting_class_get_field_from_name(requestClass, "m_Type");
    if (pathField != nullptr)
        mono_field_set_value(managed, pathField, path);
    if (typeField != nullptr)
        mono_field_set_value(managed, typeField, type);
    return managed;
}

// One of the engine's built-in assets by class and name; null unless its wrapper is of the type.
MonoObject* Resources_GetBuiltinResource(MonoObject* type, MonoString* path)
{
    MonoClass* klass = ClassOfTypeOrRaise(type);
    if (path == nullptr || scripting_string_length(path) == 0)
        Scripting::RaiseArgumentException("Invalid path");
    const int classID = NativeClassIDOf(klass);
    if (classID < 0)
        return nullptr;
    MonoObject* wrapper = WrapperOf(GetBuiltinResourceManager().GetResource(classID, Utf8Of(path).c_str()));
    return WrapperIsOfClass(wrapper, klass) ? wrapper : nullptr;
}

// A wrapper whose object is already gone names nothing: then nothing happens.
void Resources_UnloadAsset(MonoObject* asset) { UnloadAssetFromScripting(NativeObjectOf(asset)); }

// The text up to its first NUL byte.
MonoString* TextAsset_get_text(MonoObject* self)
{
    const QorvaStr& script = ReceiverOf<TextAsset>(self).GetScript();
    return scripting_string_new_len(script.c_str(), static_cast<uint32_t>(strnlen(script.c_str(), script.size())));
}

// Every byte, NULs included.
MonoArray* TextAsset_get_bytes(MonoObject* self)
{
    const QorvaStr& script = ReceiverOf<TextAsset>(self).GetScript();
    MonoArray* bytes = scripting_array_new(GetScriptingManager().GetCommonClasses().byteClass, 1, script.size());
    if (!script.empty())
        std::memcpy(scripting_array_element_address(bytes, 0, 1), script.data(), script.size());
    return bytes;
}
}

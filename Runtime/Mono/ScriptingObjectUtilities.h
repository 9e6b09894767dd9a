#pragma once
// Native engine objects and their managed wrappers: identity, binding, the native class id of a
// managed class, script objects created from scripts, finding, destroying and unloading objects
// from scripts, and named messages to the script components of game objects.

#include "Foundation/Strings/QorvaString.h"
#include "Mono/MonoTypes.h"
#include "Mono/ScriptingAPI.h"
#include "Serialization/TransferBase.h"

#include <cstddef>
#include <cstring>

class Object;
class GameObject;
class MonoScript;

namespace Scripting
{
int GetInstanceIDFor(MonoObject* object);
// The object's cached wrapper, or a new wrapper of the nearest mapped managed class; null for a
// script object (class 114) without an instance.
MonoObject* ScriptingWrapperFor(Object* object);
// Binds the wrapper to the object unless it already has one; returns the bound wrapper.
MonoObject* AttachWrapperToObject(MonoObject* wrapper, Object* object);
void SetCachedPtrOnScriptingWrapper(MonoObject* wrapper, Object* native);
// Where a wrapper of an engine object keeps its native pointer (after the object header).
const size_t kCachedPtrOffset = 16;
// The native object a wrapper points at (null when unbound or destroyed). Inline: the per-frame
// script calls check it for every behaviour.
inline Object* GetCachedPtrFromScriptingWrapper(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    Object* native;
    std::memcpy(&native, reinterpret_cast<char*>(wrapper) + kCachedPtrOffset, sizeof(native));
    return native;
}
}

// Connects the object system's managed-wrapper link to the runtime (GC handles, cached pointer).
void InstallScriptingObjectFunctions();

MonoObject* GetScriptingWrapperForInstanceID(int instanceID);
MonoObject* GetScriptingWrapperForInstanceIDFlags(int instanceID, int flags);
MonoClass* GetScriptingClassForClassID(int classID);

// A native record that keeps its managed twin alive through a strong handle.
struct ScriptingObjectHandleHolder
{
    ScriptingGCHandle handle = 0;
};
// The holder's managed object while it lives; otherwise a new object of the class, held by a new
// strong handle, whose first field is given the holder's address. Null for a null holder.
MonoObject* GetOrCreateScriptingObjectForHandle(ScriptingObjectHandleHolder* holder, MonoClass* klass);
// Frees the holder's handle (its managed object may then be collected).
void ReleaseScriptingObjectHandle(ScriptingObjectHandleHolder& holder);

// A managed object as the script-field transfer meets it.
typedef MonoObject GeneralMonoObject;
// A writing pass that hands each managed object it is shown to a callback; it writes no object
// references.
class ReportScriptingObjectsTransfer : public TransferBase
{
public:
    typedef void ReportFunction(GeneralMonoObject* object);
    explicit ReportScriptingObjectsTransfer(ReportFunction* report) : m_Report(report) {}
    void ReportScriptingObject(GeneralMonoObject* object) { m_Report(object); }
    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return false; }

private:
    ReportFunction* m_Report;
};
MonoClass* FindNearestScriptingClassForClassID(int classID);
int GetNativeClassIDForScriptingClass(MonoClass* klass);
MonoObject* CreateManagedObjectLogged(MonoClass* klass);
MonoScript* CastToMonoScript(Object* object);

// Script objects from scripts.
MonoObject* CreateScriptableObjectFromType(MonoObject* systemType, bool resetAndAwake);
MonoObject* CreateScriptableObjectByName(const char* className);
void BindScriptableObjectCreatedWithNew(MonoObject* object);
MonoScript* FindScriptForCreatableClass(MonoClass* klass);

// Objects from scripts (find mode 0: all but hidden, 1: active for finding, 2: every object).
MonoArray* FindAllObjectsOfType(MonoObject* systemType, int findMode);
bool IsObjectActiveForFind(Object* object);
void DisableBehavioursBeforeDestroy(GameObject& go);
bool CanUnloadAsset(Object* object);

// The high-level destroy used by scripts, installed by the game-object utilities; without it a
// plain destroy of the object (and of a game object's components) stands in.
typedef void (*DestroyObjectDelayedFunction)(Object* object, float delay);
void SetDestroyObjectDelayedFunction(DestroyObjectDelayedFunction function);
// Whether a layer above has installed them (the player connects them at start-up).
bool IsDestroyObjectDelayedFunctionInstalled();
void DestroyObjectFromScripting(int instanceID, float delay);
// Destroys the object now, as the high-level destroy does (game objects with their components and
// children); nothing for null.
void DestroyObjectImmediateFromScripting(Object* object);
// Unloads an asset now (it can be loaded again from its file): refused with an error for objects
// that are not assets and for game objects, components and asset bundles; nothing for null.
void UnloadAssetFromScripting(Object* object);

// The tag of a name from a script: raises the null-reference exception "Tag: tag name is null."
// for null and the engine exception "Tag: <name> is not defined." for an unknown name.
uint32_t TagFromManagedString(MonoString* name);

// Messages by name to script components.
bool SendMessageToScripts(GameObject& go, const char* methodName, MonoObject* value);
bool SendMessageUpwardsToScripts(GameObject& go, const char* methodName, MonoObject* value);
bool BroadcastMessageToScripts(GameObject& go, const char* methodName, MonoObject* value);
MonoObject* GetComponentByTypeName(GameObject& go, const char* name);

#pragma once
// Native engine objects and their managed wrappers: identity, binding, the native class id of a
// managed class, script objects created from scripts, finding, destroying and unloading objects
// from scripts, and named messages to the script components of game objects.

#include "Foundation/Strings/QorvaString.h"
#include "Mono/MonoTypes.h"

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
// The native object a wrapper points at (null when unbound or destroyed).
Object* GetCachedPtrFromScriptingWrapper(MonoObject* wrapper);
}

// Connects the object system's managed-wrapper link to the runtime (GC handles, cached pointer).
void InstallScriptingObjectFunctions();

MonoObject* GetScriptingWrapperForInstanceID(int instanceID);
MonoObject* GetScriptingWrapperForInstanceIDFlags(int instanceID, int flags);
MonoClass* GetScriptingClassForClassID(int classID);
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

// Messages by name to script components.
bool SendMessageToScripts(GameObject& go, const char* methodName, MonoObject* value);
bool SendMessageUpwardsToScripts(GameObject& go, const char* methodName, MonoObject* value);
bool BroadcastMessageToScripts(GameObject& go, const char* methodName, MonoObject* value);
MonoObject* GetComponentByTypeName(GameObject& go, const char* name);

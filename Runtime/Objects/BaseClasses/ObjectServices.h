#pragma once
// What the object system needs of the persistent manager and of the managed runtime, which are
// built after it. Those subsystems install their functions here at start-up; until then the
// defaults answer as a process without serialized files and without a managed runtime would.

#include <cstdint>

class Object;
struct MonoObject;
struct LocalSerializedObjectIdentifier;

struct PersistentManagerFunctions
{
    Object* (*readObject)(int instanceID);
    Object* (*readObjectThreaded)(int instanceID);
    Object* (*findPartiallyLoadedObject)(int instanceID);
    bool (*isObjectAvailable)(int instanceID);
    void (*makeObjectUnpersistent)(int instanceID, int destroying);
    void (*instanceIDToLocalIdentifier)(int instanceID, LocalSerializedObjectIdentifier& out);
    void (*localIdentifierToInstanceID)(const LocalSerializedObjectIdentifier& id, int& instanceID);
};

struct ScriptingGCHandleFunctions
{
    uint64_t (*gchandleNew)(MonoObject* object);       // strong, pinned
    uint64_t (*gchandleWeakNew)(MonoObject* object);   // weak, tracks resurrection
    void (*gchandleFree)(uint64_t handle);
    MonoObject* (*gchandleGetTarget)(uint64_t handle);  // null once collected
    void (*setCachedPtrOnScriptingWrapper)(MonoObject* wrapper, Object* native);
};

// Install (or, with null, restore the defaults of) the functions above.
void SetPersistentManagerFunctions(const PersistentManagerFunctions* functions);
const PersistentManagerFunctions& GetPersistentManagerFunctions();
void SetScriptingGCHandleFunctions(const ScriptingGCHandleFunctions* functions);
const ScriptingGCHandleFunctions& GetScriptingGCHandleFunctions();

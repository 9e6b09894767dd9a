/*
 * Keeps one live table of function pointers for each of the two services, preset with working
 * defaults so callers need no check for a missing service. A setter overwrites the whole table by
 * value, and a getter returns a reference to it, so references already held see later installs. No
 * lock guards the copy: install before other threads call through a table.
 */
#include "Objects/BaseClasses/ObjectServices.h"

#include "Objects/BaseClasses/Object.h"

namespace
{
// Without a persistent manager no instance id has a file entry.
Object* NoRead(int) { return NULL; }
bool NotAvailable(int) { return false; }
void ClearPersistentFlag(int instanceID, int)
{
    // The persistent bit lives in the object itself, so it is cleared even without a manager; an
    // id with no object is skipped.
    if (Object* o = Object::IDToPointerThreadSafe(instanceID))
        o->SetIsPersistent(false);
}
void NoLocalIdentifier(int, LocalSerializedObjectIdentifier& out)
{
    out.localSerializedFileIndex = 0;
    out.localIdentifierInFile = 0;
}
void NoInstanceID(const LocalSerializedObjectIdentifier&, int& instanceID) { instanceID = 0; }

// Entries are matched by position; the first three share a signature, so swapping them would still
// compile.
const PersistentManagerFunctions kNoPersistentManager = {
    NoRead, NoRead, NoRead, NotAvailable, ClearPersistentFlag, NoLocalIdentifier, NoInstanceID};

// Without a managed runtime a handle is the wrapper's address and nothing is ever collected.
uint64_t AddressHandle(MonoObject* o) { return (uint64_t)(uintptr_t)o; }
void NoFree(uint64_t) {}
// Exact inverse of AddressHandle: a null wrapper becomes handle 0 and comes back as null.
MonoObject* AddressTarget(uint64_t handle) { return (MonoObject*)(uintptr_t)handle; }
void NoCachedPtr(MonoObject*, Object*) {}

const ScriptingGCHandleFunctions kNoManagedRuntime = {AddressHandle, AddressHandle, NoFree, AddressTarget,
                                                      NoCachedPtr};

PersistentManagerFunctions gPersistentManagerFunctions = kNoPersistentManager;
ScriptingGCHandleFunctions gScriptingGCHandleFunctions = kNoManagedRuntime;
}

void SetPersistentManagerFunctions(const PersistentManagerFunctions* functions)
{
    // The caller's struct may be discarded afterwards. Null entries are not replaced by defaults,
    // so fill in every one.
    gPersistentManagerFunctions = functions ? *functions : kNoPersistentManager;
}

const PersistentManagerFunctions& GetPersistentManagerFunctions()
{
    return gPersistentManagerFunctions;
}

void SetScriptingGCHandleFunctions(const ScriptingGCHandleFunctions* functions)
{
    gScriptingGCHandleFunctions = functions ? *functions : kNoManagedRuntime;
}

const ScriptingGCHandleFunctions& GetScriptingGCHandleFunctions()
{
    return gScriptingGCHandleFunctions;
}

/*
 * Ties a managed object to a native operation by keeping the raw pointer in the object's first
 * field. Creation consumes the caller's reference whether it succeeds or fails, and release
 * empties the field, after which lookups give null.
 */
#include "Mono/AsyncOperationWrapper.h"

#include "GameManagers/Loading/AsyncOperation.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingAPI.h"

#include <cstring>

namespace
{
// The first instance field of a managed object sits right after the 16-byte object header.
const size_t kFirstFieldOffset = 16;

char* OperationField(MonoObject* managed) { return reinterpret_cast<char*>(managed) + kFirstFieldOffset; }
}  // namespace

AsyncOperation* AsyncOperationFromManaged(MonoObject* managed)
{
    if (managed == nullptr)
        return nullptr;
    AsyncOperation* operation = nullptr;
    std::memcpy(&operation, OperationField(managed), sizeof(operation));
    return operation;
}

MonoObject* NewManagedAsyncOperation(AsyncOperation* operation)
{
    return NewManagedAsyncOperationOfClass(operation, GetCommonScriptingClasses().asyncOperation);
}

MonoObject* NewManagedAsyncOperationOfClass(AsyncOperation* operation, MonoClass* klass)
{
    if (operation == nullptr)
        return nullptr;
    MonoObject* managed = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (managed == nullptr)
    {
        // No managed object exists to hold the reference, so it ends here; after a null result the
        // caller must not use the operation.
        operation->Release();
        return nullptr;
    }
    std::memcpy(OperationField(managed), &operation, sizeof(operation));
    return managed;
}

void ReleaseManagedAsyncOperation(MonoObject* managed)
{
    AsyncOperation* operation = AsyncOperationFromManaged(managed);
    if (operation == nullptr)
        return;
    // Clearing the field before the release makes a second call find null and return, so the
    // reference is dropped once.
    std::memset(OperationField(managed), 0, sizeof(operation));
    operation->Release();
}

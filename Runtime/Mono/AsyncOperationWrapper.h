#pragma once
// The managed QorvaEngine.AsyncOperation and the native operation it stands for: its first field
// holds the operation's address, with one reference that the managed object's finalizer drops.

#include "Mono/MonoTypes.h"

class AsyncOperation;

// The native operation of a managed one; null for a null reference or a released operation.
AsyncOperation* AsyncOperationFromManaged(MonoObject* managed);
// A new managed AsyncOperation that takes over the caller's reference; without the managed class
// the reference is released and null returned.
MonoObject* NewManagedAsyncOperation(AsyncOperation* operation);
// The same with a subclass of the managed AsyncOperation (ResourceRequest, the asset-bundle requests).
MonoObject* NewManagedAsyncOperationOfClass(AsyncOperation* operation, MonoClass* klass);
// Clears the managed object's field and drops its reference (the finalizer's InternalDestroy).
void ReleaseManagedAsyncOperation(MonoObject* managed);

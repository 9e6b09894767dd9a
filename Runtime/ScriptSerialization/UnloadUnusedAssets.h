#pragma once
// The request to unload the assets nothing references any more: one background operation of the
// preload manager, queued behind what is already queued. Its thread part closes the serialized
// files no loaded object comes from; its main-thread part runs the unused-asset collection.

#include "Mono/MonoTypes.h"

#include <cstdint>

class UnloadUnusedAssetsOperation;

// Creates and queues the operation; returned with the caller's reference, which the caller
// releases (the queue holds its own until the operation is integrated).
UnloadUnusedAssetsOperation* UnloadUnusedAssetsAsync(uint8_t flag);

// QorvaEngine.Resources::UnloadUnusedAssets: a managed AsyncOperation holding the request (the
// native operation in its first field), which keeps the caller's reference.
extern "C" MonoObject* Resources_UnloadUnusedAssets();
// QorvaEngine.AsyncOperation::InternalDestroy (the managed finalizer): releases the reference the
// managed object holds and clears its field.
extern "C" void AsyncOperation_InternalDestroy(MonoObject* self);

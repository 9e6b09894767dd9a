/*
 * Forwards each entry point to the operation and managed-wrapper helpers; the managed unload
 * request passes flag 1, while native callers choose their own.
 */
#include "ScriptSerialization/UnloadUnusedAssets.h"

#include "GameManagers/Loading/LoadObjectsOperation.h"
#include "Mono/AsyncOperationWrapper.h"

UnloadUnusedAssetsOperation* UnloadUnusedAssetsAsync(uint8_t flag) { return CreateUnloadUnusedAssetsOperation(flag); }

MonoObject* Resources_UnloadUnusedAssets() { return NewManagedAsyncOperation(UnloadUnusedAssetsAsync(1)); }

void AsyncOperation_InternalDestroy(MonoObject* self) { ReleaseManagedAsyncOperation(self); }

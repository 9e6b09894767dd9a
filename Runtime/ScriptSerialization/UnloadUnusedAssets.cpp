#include "ScriptSerialization/UnloadUnusedAssets.h"

#include "GameManagers/Loading/LoadObjectsOperation.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"

#include <cstring>

namespace
{
// The first instance field of a managed object sits right after the 16-byte object header.
const size_t kFirstFieldOffset = 16;
}

UnloadUnusedAssetsOperation* UnloadUnusedAssetsAsync(uint8_t flag) { return CreateUnloadUnusedAssetsOperation(flag); }

MonoObject* Resources_UnloadUnusedAssets()
{
    UnloadUnusedAssetsOperation* operation = UnloadUnusedAssetsAsync(1);
    MonoClass* klass = GetCommonScriptingClasses().asyncOperation;
    MonoObject* managed = klass != nullptr ? scripting_object_new(klass) : nullptr;
    if (managed == nullptr)
    {
        operation->Release();
        return nullptr;
    }
    AsyncOperation* base = operation;
    std::memcpy(reinterpret_cast<char*>(managed) + kFirstFieldOffset, &base, sizeof(base));
    return managed;
}

void AsyncOperation_InternalDestroy(MonoObject* self)
{
    if (self == nullptr)
        return;
    AsyncOperation* operation = nullptr;
    char* field = reinterpret_cast<char*>(self) + kFirstFieldOffset;
    std::memcpy(&operation, field, sizeof(operation));
    if (operation == nullptr)
        return;
    std::memset(field, 0, sizeof(operation));
    operation->Release();
}

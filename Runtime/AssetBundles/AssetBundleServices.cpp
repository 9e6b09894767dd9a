/*
 * Adapts the asset bundle classes to tables of plain functions, so code that holds only an
 * AsyncOperation or Object pointer can drive bundle loads. A streamed load is created, fed its
 * pieces in order, finished, completed to get the bundle's instance ID, and then read for its
 * result; a cache load starts its own background job at once. Nothing is kept here between calls:
 * the state lives in the operation or in the bundle manager. Installing also connects scene
 * lookup, preload sorting and garbage-collection marking to that manager.
 */
#include "AssetBundles/AssetBundleServices.h"

#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleManager.h"
#include "AssetBundles/AssetBundleStreamLoadOperation.h"
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/AssetCache.h"
#include "GameManagers/GarbageCollector.h"
#include "GameManagers/Downloads/AssetBundleLoadServices.h"
#include "GameManagers/Loading/SceneLoadServices.h"
#include "Objects/Scenes/RuntimeSceneManager.h"

namespace
{
// Version, CRC and priority go in before Start, because Start builds the cache entry name from the
// version and queues a job that may run at once.
AsyncOperation* StartCacheLoad(const QorvaStr& url, const Hash128& version, uint32_t crc, int priority)
{
    AssetBundleCacheLoadOperation* load = QORVA_NEW(AssetBundleCacheLoadOperation, kMemLoadingOperation)(url);
    load->SetVersion(version);
    load->SetExpectedCRC(crc);
    load->SetPriority(priority);
    load->Start();
    return load;
}

// The cast is unchecked, so the handle must come from one of the functions here that create a
// load.
AssetBundleStreamLoadOperation& Stream(AsyncOperation* load) { return *static_cast<AssetBundleStreamLoadOperation*>(load); }

AsyncOperation* CreateStreamLoad(const QorvaStr& url, const Hash128& version, uint32_t crc, bool store, int priority)
{
    AssetBundleStreamLoadOperation* load = QORVA_NEW(AssetBundleStreamLoadOperation, kMemLoadingOperation)(url, true);
    load->SetExpectedCRC(crc);
    // Without an entry name the converted archive goes to a memory folder instead of the disk
    // cache.
    if (store)
        load->SetCacheEntryName(MakeCacheEntryName(GetCachingManager().GetCurrentCache(), url, version));
    load->SetPriority(priority);
    return load;
}

bool FeedStreamLoad(AsyncOperation* load, const void* bytes, size_t count) { return Stream(load).FeedData(bytes, count); }
bool FinishStreamLoad(AsyncOperation* load) { return Stream(load).Finish(); }
uint64_t GetArchiveSize(AsyncOperation* load) { return Stream(load).GetArchiveSize(); }
bool IsStoredInCache(AsyncOperation* load) { return Stream(load).IsDataFolderCached(); }

int32_t CompleteSynchronously(AsyncOperation* load)
{
    Stream(load).CompleteSynchronously();
    return Stream(load).GetBundleInstanceID();
}

void CancelStreamLoad(AsyncOperation* load)
{
    // With this result recorded, FeedData and Finish refuse further work; the creator's reference
    // is dropped last.
    Stream(load).SetResult(kAssetBundleLoadCancelled);
    load->Release();
}

int32_t LoadDownloadedBytes(const QorvaStr& url, uint32_t crc, const void* bytes, size_t count, QorvaStr& error)
{
    AssetBundleStreamLoadOperation* load = QORVA_NEW(AssetBundleStreamLoadOperation, kMemLoadingOperation)(url, true);
    load->SetExpectedCRC(crc);
    AssetBundleLoadFromMemory(*load, bytes, count);
    // The ID and message are read before Release, which may destroy the operation.
    const int32_t id = load->GetBundleInstanceID();
    error = load->GetErrorMessage();
    load->Release();
    return id;
}

// Casts only to the base class, so results can be read from cache loads and stream loads alike.
AssetBundleLoadOperation& Load(AsyncOperation* load) { return *static_cast<AssetBundleLoadOperation*>(load); }
uint32_t GetResult(AsyncOperation* load) { return Load(load).GetResult(); }
QorvaStr GetErrorMessage(AsyncOperation* load) { return Load(load).GetErrorMessage(); }
int32_t GetBundleInstanceID(AsyncOperation* load) { return Load(load).GetBundleInstanceID(); }
void UnloadBundle(Object* bundle, bool unloadAll) { UnloadAssetBundleFiles(dynamic_cast<AssetBundle*>(bundle), unloadAll); }

// Filled by position: the order must follow the members of AssetBundleLoadServices.
const AssetBundleLoadServices kLoadServices = {StartCacheLoad,        CreateStreamLoad, FeedStreamLoad,      FinishStreamLoad,
                                               GetArchiveSize,        IsStoredInCache,  CompleteSynchronously, CancelStreamLoad,
                                               LoadDownloadedBytes,   GetResult,        GetErrorMessage,     GetBundleInstanceID,
                                               UnloadBundle};

// Scene names are matched as scripts' names are: ASCII capitals as small letters.
bool FindSceneInLoadedAssetBundle(const QorvaStr& name, QorvaStr& path)
{
    // Lowers a copy: "Level1" becomes "level1", while bytes outside A to Z, such as UTF-8
    // sequences, stay as they are.
    QorvaStr lower = name;
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    path = GetAssetBundleManager().GetScenePath(lower);
    return !path.empty();
}

// The unused-asset collection keeps what finished asset requests loaded or found.
void MarkRequestedObjects(GarbageCollectorThreadState& state)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    GetAssetBundleManager().CollectRequestedInstanceIDs(ids);
    for (int32_t id : ids)
        MarkInstanceIDAsReachable(id, state);
}

void SortScenePreloadList(dynamic_array<int32_t>& instanceIDs, const std::vector<ConstantString>& dependencies)
{
    const AssetBundleManager::DependencyNames names(dependencies.begin(), dependencies.end());
    GetAssetBundleManager().SortPreloadList(nullptr, names, false, instanceIDs);
}
}  // namespace

void InstallAssetBundleServices()
{
    SetAssetBundleLoadServices(&kLoadServices);
    SceneManagerServices services = {};
    services.findSceneInLoadedAssetBundle = FindSceneInLoadedAssetBundle;
    SetSceneManagerServices(&services);
    GetSceneLoadEngineFunctions().sortPreloadList = SortScenePreloadList;
    // Registering only when absent keeps a repeated install from marking the same objects twice
    // per collection.
    if (!GlobalCallbacks::Get().unusedAssetsMarkCallbacks.IsRegistered(MarkRequestedObjects))
        GlobalCallbacks::Get().unusedAssetsMarkCallbacks.Register(MarkRequestedObjects);
}

void UninstallAssetBundleServices()
{
    SetAssetBundleLoadServices(nullptr);
    GlobalCallbacks::Get().unusedAssetsMarkCallbacks.Unregister(MarkRequestedObjects);
}

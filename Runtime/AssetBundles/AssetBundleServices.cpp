#include "AssetBundles/AssetBundleServices.h"

#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleManager.h"
#include "AssetBundles/AssetBundleStreamLoadOperation.h"
#include "GameManagers/AssetCache.h"
#include "GameManagers/Downloads/AssetBundleLoadServices.h"
#include "GameManagers/Loading/SceneLoadServices.h"
#include "Objects/Scenes/RuntimeSceneManager.h"

namespace
{
AsyncOperation* StartCacheLoad(const QorvaStr& url, const Hash128& version, uint32_t crc, int priority)
{
    AssetBundleCacheLoadOperation* load = QORVA_NEW(AssetBundleCacheLoadOperation, kMemLoadingOperation)(url);
    load->SetVersion(version);
    load->SetExpectedCRC(crc);
    load->SetPriority(priority);
    load->Start();
    return load;
}

AsyncOperation* StartStore(const QorvaStr& url, const Hash128& version, uint32_t crc, const void* bytes, size_t count, int priority)
{
    AssetBundleStreamLoadOperation* load = QORVA_NEW(AssetBundleStreamLoadOperation, kMemLoadingOperation)(url, true);
    load->SetExpectedCRC(crc);
    load->SetCacheEntryName(MakeCacheEntryName(GetCachingManager().GetCurrentCache(), url, version));
    load->SetPriority(priority);
    AssetBundleLoadFromMemoryAsync(*load, bytes, count);
    return load;
}

AssetBundleLoadOperation& Load(AsyncOperation* load) { return *static_cast<AssetBundleLoadOperation*>(load); }
uint32_t GetResult(AsyncOperation* load) { return Load(load).GetResult(); }
QorvaStr GetErrorMessage(AsyncOperation* load) { return Load(load).GetErrorMessage(); }
int32_t GetBundleInstanceID(AsyncOperation* load) { return Load(load).GetBundleInstanceID(); }
void UnloadBundle(Object* bundle, bool unloadAll) { UnloadAssetBundleFiles(dynamic_cast<AssetBundle*>(bundle), unloadAll); }

const AssetBundleLoadServices kLoadServices = {StartCacheLoad, StartStore, GetResult, GetErrorMessage, GetBundleInstanceID, UnloadBundle};

// Scene names are matched as scripts' names are: ASCII capitals as small letters.
bool FindSceneInLoadedAssetBundle(const QorvaStr& name, QorvaStr& path)
{
    QorvaStr lower = name;
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    path = GetAssetBundleManager().GetScenePath(lower);
    return !path.empty();
}

void SortScenePreloadList(dynamic_array<int32_t>& instanceIDs)
{
    GetAssetBundleManager().SortPreloadList(nullptr, AssetBundleManager::DependencyNames(), false, instanceIDs);
}
}  // namespace

void InstallAssetBundleServices()
{
    SetAssetBundleLoadServices(&kLoadServices);
    SceneManagerServices services = {};
    services.findSceneInLoadedAssetBundle = FindSceneInLoadedAssetBundle;
    SetSceneManagerServices(&services);
    GetSceneLoadEngineFunctions().sortPreloadList = SortScenePreloadList;
}

void UninstallAssetBundleServices() { SetAssetBundleLoadServices(nullptr); }

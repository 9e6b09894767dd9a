#pragma once
// The asynchronous asset request of a loaded bundle: the matching container entries are found at
// once on the main thread, the objects of their preload ranges (widened through the bundle's
// dependencies, scripts first, then in file order) are loaded on the preload thread and awoken on
// the main thread. A request that needs no loading is done at once and never queued.

#include "AssetBundles/AssetBundle.h"
#include "AssetBundles/AssetBundleManager.h"
#include "GameManagers/Loading/LoadObjectsOperation.h"
#include "Mono/ScriptingAPI.h"

#include <vector>

class AssetBundleLoadAssetOperation : public LoadObjectsOperation, public AssetBundleRequestedObjects
{
public:
    // The type's class is taken at once (a class lives as long as its domain, so no handle on the
    // type object is kept, nothing to free from a finalizer). Registers with the bundle manager,
    // collects the entries and queues itself (or completes at once); the caller's reference is the
    // one it starts with.
    AssetBundleLoadAssetOperation(AssetBundle& bundle, const QorvaStr& name, MonoObject* type, bool all);
    ~AssetBundleLoadAssetOperation() override;

    void Perform() override;

    // Main thread. Before the request is done they load on the spot, from copies of the id lists.
    Object* GetAsset();
    void GetAllAssets(std::vector<Object*>& objects);

    bool IsRequestDone() const override { return IsDone(); }
    void CollectRequestedIDs(std::set<int32_t>& ids) const override;

    const AssetBundle::AssetMap& GetMatchedEntries() const { return m_Matched; }
    const dynamic_array<int32_t>& GetMissingIDs() const { return m_MissingIDs; }
    const dynamic_array<int32_t>& GetResidentIDs() const { return m_ResidentIDs; }

private:
    void CollectEntries(bool all);
    // Widens copies of the missing and resident ids; the target gets the widened missing ones.
    void ExpandLoadList(dynamic_array<int32_t>& missing, dynamic_array<int32_t>& resident, dynamic_array<int32_t>& target);
    void LoadSynchronously();

    AssetBundle* m_Bundle;
    QorvaStr m_Name;
    MonoClass* m_Class;
    AssetBundle::AssetMap m_Matched;
    dynamic_array<int32_t> m_MissingIDs;
    dynamic_array<int32_t> m_ResidentIDs;
    // The thread part's widened ids (missing and resident), written before it reports done.
    std::vector<int32_t> m_WidenedIDs;
};

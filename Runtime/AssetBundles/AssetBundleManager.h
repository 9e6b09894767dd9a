#pragma once
// The registry of loaded bundles: by registered name (a sorted table, one bundle per name) and by
// scene name (the first bundle that registers a scene keeps it), guarded by a read-write lock.

#include "AssetBundles/AssetBundle.h"
#include "Foundation/Threads/ReadWriteLock.h"

#include <atomic>
#include <map>
#include <set>
#include <vector>

// What a running asset request keeps alive through unused-asset collections once it reports done:
// the ids it loaded and the ids it found resident. The requests themselves come with the asset
// loading of bundles; the registry only holds them.
class AssetBundleRequestedObjects
{
public:
    virtual ~AssetBundleRequestedObjects() {}
    virtual bool IsRequestDone() const = 0;
    virtual void CollectRequestedIDs(std::set<int32_t>& ids) const = 0;
};

class AssetBundleManager
{
public:
    void RegisterBundle(AssetBundle* bundle);
    void UnregisterBundle(AssetBundle* bundle);
    // The archive path of the scene's serialized file, empty when no loaded bundle holds it.
    QorvaStr GetScenePath(const QorvaStr& sceneName);
    // The bundle, or the first named dependency, that lists the object as an asset; its preload
    // range is appended to the list. Null when none does.
    AssetBundle* FindBundleForObject(int32_t instanceID, AssetBundle* bundle,
                                     const std::vector<ConstantString, stl_allocator<ConstantString, kMemBaseObject> >& dependencies,
                                     dynamic_array<int32_t>& out);
    typedef std::vector<ConstantString, stl_allocator<ConstantString, kMemBaseObject> > DependencyNames;
    // Adds to the visited set every id of the list and, for ids not in memory, the preload ranges
    // of the bundles that list them, recursively through those bundles' dependencies.
    void CollectDependencyClosure(AssetBundle* bundle, const DependencyNames& dependencies, const dynamic_array<int32_t>& ids,
                                  std::set<int32_t>& visited);
    // Widens the list through the dependencies (when there are any) and orders it for loading:
    // scripts first, then by serialized file and local id; only scripts when scriptsOnly.
    void SortPreloadList(AssetBundle* bundle, const DependencyNames& dependencies, bool scriptsOnly, dynamic_array<int32_t>& list);
    // The bundle registered under the name, or null.
    AssetBundle* FindBundleByName(const char* name);

    // The live asset requests (write lock); null is ignored.
    void RegisterLoadAssetOperation(AssetBundleRequestedObjects* operation);
    void UnregisterLoadAssetOperation(AssetBundleRequestedObjects* operation);
    // Appends, in ascending order and once each, the ids of every registered request that is done;
    // without registered requests it returns at once without locking.
    void CollectRequestedInstanceIDs(dynamic_array<int32_t>& out);

    ReadWriteLock& GetLock() { return m_Lock; }

private:
    typedef std::pair<ConstantString, AssetBundle*> NameEntry;

    // The caller holds the write lock.
    size_t AddBundleName(const char* name);
    bool RemoveBundleName(const char* name);
    size_t LowerBound(const char* name) const;

    std::vector<NameEntry, stl_allocator<NameEntry, kMemBaseObject> > m_BundleNames;
    std::map<QorvaStr, AssetBundle*, std::less<QorvaStr>, stl_allocator<std::pair<const QorvaStr, AssetBundle*>, kMemBaseObject> > m_Scenes;
    std::set<AssetBundleRequestedObjects*> m_LoadAssetOperations;
    std::atomic<size_t> m_LoadAssetOperationCount{0};
    ReadWriteLock m_Lock;
};

AssetBundleManager& GetAssetBundleManager();

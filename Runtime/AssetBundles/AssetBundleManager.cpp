/*
 * Maps registered names and scene names to loaded bundles, and uses the name table to widen and
 * order preload lists. RegisterBundle and UnregisterBundle change the tables under the write lock;
 * lookups hold the read lock for one search. SortPreloadList starts the dependency walk, in which
 * CollectDependencyClosure asks FindBundleForObject for the owner of an id and recurses with that
 * owner, holding no lock of its own between searches. Live asset requests sit in a separate set
 * whose atomic count lets the collector return without locking.
 */
#include "AssetBundles/AssetBundleManager.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Paths/PathNameUtility.h"
#include "Foundation/Startup/StartupTable.h"
#include "Foundation/Strings/StringFormat.h"
#include "Serialization/PersistentManager.h"

#include <algorithm>

#include <cstring>
#include <new>

namespace
{
// The one manager: made by its start-up table entry and destroyed when the table is torn down.
alignas(AssetBundleManager) unsigned char gManagerStorage[sizeof(AssetBundleManager)];
AssetBundleManager* gManager = nullptr;

void CreateAssetBundleManager(void*)
{
    // A second call does nothing, so the start-up entry and a first use through
    // GetAssetBundleManager can come in either order.
    if (gManager == nullptr)
        gManager = new (gManagerStorage) AssetBundleManager();
}

void DestroyAssetBundleManager(void*)
{
    // The object was built by placement new in static storage, so its destructor is called
    // directly and no memory is freed. Clearing the pointer afterwards lets a later
    // GetAssetBundleManager build it again.
    if (gManager != nullptr)
        gManager->~AssetBundleManager();
    gManager = nullptr;
}

StartupTableRegistration gManagerEntry(CreateAssetBundleManager, DestroyAssetBundleManager);
}  // namespace

AssetBundleManager& GetAssetBundleManager()
{
    // Programs that do not run the start-up table (tools, tests) get it at first use.
    if (gManager == nullptr)
        CreateAssetBundleManager(nullptr);
    return *gManager;
}

// Bisects to the first slot whose name is not less than the wanted one, which is the table size
// when every name is less; callers must still compare for equality. With "a", "c", "e" and "d"
// wanted, middle 1 moves low to 2, then middle 2 moves high to 2, giving slot 2.
size_t AssetBundleManager::LowerBound(const char* name) const
{
    size_t low = 0, high = m_BundleNames.size();
    while (low < high)
    {
        const size_t middle = (low + high) / 2;
        if (std::strcmp(m_BundleNames[middle].first.c_str(), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Returns the existing slot or inserts at the lower bound, which keeps the table sorted for
// bisection. A new entry holds a null bundle until RegisterBundle fills it. Later inserts and
// erases shift slots, so the result is good only under the same lock.
size_t AssetBundleManager::AddBundleName(const char* name)
{
    const size_t slot = LowerBound(name);
    if (slot < m_BundleNames.size() && std::strcmp(m_BundleNames[slot].first.c_str(), name) == 0)
        return slot;
    ConstantString key;
    key.Assign(name, kMemString);
    m_BundleNames.insert(m_BundleNames.begin() + static_cast<std::ptrdiff_t>(slot), NameEntry(key, nullptr));
    return slot;
}

bool AssetBundleManager::RemoveBundleName(const char* name)
{
    const size_t slot = LowerBound(name);
    if (slot >= m_BundleNames.size() || std::strcmp(m_BundleNames[slot].first.c_str(), name) != 0)
        return false;
    m_BundleNames.erase(m_BundleNames.begin() + static_cast<std::ptrdiff_t>(slot));
    return true;
}

void AssetBundleManager::RegisterBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    std::vector<QorvaStr> scenes;
    bundle->GetSceneNames(scenes);
    WriteLockGuard guard(m_Lock);
    // A bundle with an empty name is registered by its scenes alone. For a name already present,
    // the newer bundle replaces the pointer, unlike scenes, where emplace leaves the first owner
    // in place.
    if (bundle->m_AssetBundleName.c_str()[0] != '\0')
        m_BundleNames[AddBundleName(bundle->m_AssetBundleName.c_str())].second = bundle;
    for (const QorvaStr& scene : scenes)
    {
        if (!m_Scenes.emplace(scene, bundle).second)
            WarningString(Format("Level '%s' is already registered with another AssetBundle", scene.c_str()));
    }
}

void AssetBundleManager::UnregisterBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    std::vector<QorvaStr> scenes;
    bundle->GetSceneNames(scenes);
    WriteLockGuard guard(m_Lock);
    if (bundle->m_AssetBundleName.c_str()[0] != '\0')
        RemoveBundleName(bundle->m_AssetBundleName.c_str());
    for (const QorvaStr& scene : scenes)
    {
        // The scene may belong to another bundle that registered it first, so the entry is erased
        // only when it points to this one.
        auto found = m_Scenes.find(scene);
        if (found != m_Scenes.end() && found->second == bundle)
            m_Scenes.erase(found);
    }
}

QorvaStr AssetBundleManager::GetScenePath(const QorvaStr& sceneName)
{
    QorvaStr first;
    {
        ReadLockGuard guard(m_Lock);
        auto found = m_Scenes.find(sceneName);
        if (found == m_Scenes.end())
            return QorvaStr();
        ArchiveStorageReader* archive = found->second->GetArchive();
        if (archive == nullptr || !archive->IsDirectoryLoaded() || archive->GetNodes().empty())
            return QorvaStr();
        // The node path is copied while the lock still keeps the scene entry in place; the result
        // is built from the copy after unlocking. Scene "Level1" ends in "BuildPlayer-Level1".
        first = archive->GetNodes()[0].path;
    }
    return AppendPathName(GetAssetBundleArchivePath(first), "BuildPlayer-" + sceneName);
}

AssetBundle* AssetBundleManager::FindBundleByName(const char* name)
{
    ReadLockGuard guard(m_Lock);
    const size_t slot = LowerBound(name);
    if (slot < m_BundleNames.size() && std::strcmp(m_BundleNames[slot].first.c_str(), name) == 0)
        return m_BundleNames[slot].second;
    return nullptr;
}

AssetBundle* AssetBundleManager::FindBundleForObject(
    int32_t instanceID, AssetBundle* bundle, const std::vector<ConstantString, stl_allocator<ConstantString, kMemBaseObject> >& dependencies,
    dynamic_array<int32_t>& out)
{
    ReadLockGuard guard(m_Lock);
    if (bundle != nullptr && bundle->CollectPreloadDataForInstanceID(instanceID, out))
        return bundle;
    // Dependencies are tried in their listed order, and names with no registered bundle are
    // skipped.
    for (const ConstantString& name : dependencies)
    {
        const size_t slot = LowerBound(name.c_str());
        if (slot >= m_BundleNames.size() || std::strcmp(m_BundleNames[slot].first.c_str(), name.c_str()) != 0)
            continue;
        AssetBundle* dependency = m_BundleNames[slot].second;
        if (dependency != nullptr && dependency->CollectPreloadDataForInstanceID(instanceID, out))
            return dependency;
    }
    return nullptr;
}

// An id enters the visited set before its range is followed, so shared and circular dependencies
// end the recursion. If 10 is not in memory and its range is 10, 11, the nested call skips 10 and
// goes on with 11. Names are then resolved through the owner's dependencies, not those of the
// starting bundle.
void AssetBundleManager::CollectDependencyClosure(AssetBundle* bundle, const DependencyNames& dependencies, const dynamic_array<int32_t>& ids,
                                                  std::set<int32_t>& visited)
{
    dynamic_array<int32_t> found(kMemTempAlloc);
    for (int32_t id : ids)
    {
        if (!visited.insert(id).second)
            continue;
        // An object already in memory stays in the result, but its preload range is not pulled in.
        if (Object::IDToPointerThreadSafe(id) != nullptr)
            continue;
        // FindBundleForObject appends, so ids left from the previous turn must go first.
        found.clear();
        if (AssetBundle* owner = FindBundleForObject(id, bundle, dependencies, found))
        {
            const dynamic_array<int32_t> range(found);
            CollectDependencyClosure(owner, owner->m_Dependencies, range, visited);
        }
    }
}

void AssetBundleManager::SortPreloadList(AssetBundle* bundle, const DependencyNames& dependencies, bool scriptsOnly,
                                         dynamic_array<int32_t>& list)
{
    if (list.empty())
        return;
    PersistentManager& manager = GetPersistentManager();
    if (dependencies.empty() && list.size() == 1)
    {
        // One object and nothing to widen into (a single asset's own range, the common case):
        // there is no order to find, only the scripts-only filter.
        if (scriptsOnly && manager.GetSerializedClassID(list[0]) != kClassIDMonoScript)
            list.clear();
        return;
    }
    std::vector<int32_t> ids;
    if (!dependencies.empty())
    {
        std::set<int32_t> visited;
        CollectDependencyClosure(bundle, dependencies, list, visited);
        ids.assign(visited.begin(), visited.end());
    }
    else
        ids.assign(list.begin(), list.end());

    struct Record
    {
        int32_t id;
        int32_t scriptKey;
        int32_t fileIndex;
        int64_t localID;
    };
    std::vector<Record> records;
    records.reserve(ids.size());
    for (int32_t id : ids)
    {
        const bool script = manager.GetSerializedClassID(id) == kClassIDMonoScript;
        if (scriptsOnly && !script)
            continue;
        GlobalObjectKey key;
        // Ids without a global key share the default one, so the stable sort keeps their incoming
        // order within scripts and within non-scripts.
        if (!manager.InstanceIDToGlobalKey(id, key))
            key = GlobalObjectKey();
        records.push_back(Record{id, script ? -1 : 0, key.serializedFileIndex, key.localIdentifierInFile});
    }
    // Script key -1 sorts before 0, whatever the file. A script in file 5 comes first, followed by
    // objects of file 2 with local ids 3 and 7.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.scriptKey != b.scriptKey)
            return a.scriptKey < b.scriptKey;
        if (a.fileIndex != b.fileIndex)
            return a.fileIndex < b.fileIndex;
        return a.localID < b.localID;
    });
    list.resize_uninitialized(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        list[i] = records[i].id;
}

void AssetBundleManager::RegisterLoadAssetOperation(AssetBundleRequestedObjects* operation)
{
    if (operation == nullptr)
        return;
    WriteLockGuard guard(m_Lock);
    m_LoadAssetOperations.insert(operation);
    // Taken from the set's size rather than incremented, so registering the same request twice
    // does not inflate the count. The set holds raw pointers, so a request must be unregistered
    // before it is destroyed.
    m_LoadAssetOperationCount.store(m_LoadAssetOperations.size());
}

void AssetBundleManager::UnregisterLoadAssetOperation(AssetBundleRequestedObjects* operation)
{
    if (operation == nullptr)
        return;
    WriteLockGuard guard(m_Lock);
    m_LoadAssetOperations.erase(operation);
    m_LoadAssetOperationCount.store(m_LoadAssetOperations.size());
}

void AssetBundleManager::CollectRequestedInstanceIDs(dynamic_array<int32_t>& out)
{
    if (m_LoadAssetOperationCount.load() == 0)
        return;
    // The set merges ids shared by several requests and gives the ascending order; the output list
    // is filled after the lock is released.
    std::set<int32_t> ids;
    {
        ReadLockGuard guard(m_Lock);
        for (const AssetBundleRequestedObjects* operation : m_LoadAssetOperations)
        {
            if (operation->IsRequestDone())
                operation->CollectRequestedIDs(ids);
        }
    }
    for (int32_t id : ids)
        out.push_back(id);
}

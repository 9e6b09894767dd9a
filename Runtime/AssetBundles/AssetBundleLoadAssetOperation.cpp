/*
 * Finds the container entries that match a name and a class and loads their objects, at once or
 * through a queued request. The bundle's own methods load entry by entry on the caller's thread
 * and filter by the class of the loaded object. The request matches entries by serialized class ID
 * in its constructor, then completes at once or queues itself for Perform. Results asked for early
 * are loaded on the spot, from the same two id lists. Those lists are fixed after construction,
 * and both paths work on copies.
 */
#include "AssetBundles/AssetBundleLoadAssetOperation.h"

#include "GameManagers/Loading/PreloadManager.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Serialization/PersistentManager.h"

#include <algorithm>

namespace
{
constexpr int kClassIDScriptComponent = 114;

// The class comes from the object's wrapper, so a script component is judged by its script's
// class, which its class ID can't tell. A null class matches nothing.
bool PassesFilter(Object* object, MonoClass* klass)
{
    if (object == nullptr || klass == nullptr)
        return false;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(object);
    return wrapper != nullptr && scripting_class_is_subclass_of(scripting_object_get_class(wrapper), klass);
}

// Only looks the object up and never loads it, unlike the Dereference calls used for loading.
bool IsResident(int32_t instanceID) { return Object::IDToPointer(instanceID) != nullptr; }
}  // namespace

// The scripting calls' operations on the bundle.

Object* AssetBundle::GetMainAsset()
{
    // An asset already in memory is returned without touching the preload data. Otherwise the
    // objects it depends on are loaded before the asset itself.
    const int32_t id = m_MainAsset.asset.GetInstanceID();
    if (Object* resident = Object::IDToPointer(id))
        return resident;
    PreloadAssetInfo(m_MainAsset, true);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    if (CollectMainAssetPreloadData(ids) == 0)
        return nullptr;
    // Dereferenced only to load them; the pointers are not kept.
    for (int32_t preload : ids)
        PPtr<Object>::FromInstanceID(preload).Dereference();
    return m_MainAsset.asset.Dereference();
}

void AssetBundle::LoadRangeOfType(Range range, MonoClass* klass, std::vector<Object*>& objects, bool firstOnly)
{
    for (auto it = range.first; it != range.second; ++it)
    {
        PreloadAssetInfo(it->second, true);
        // The object must be loaded before its class can be tested, so entries the filter rejects
        // are loaded too. The second preload call is made only for those that pass.
        Object* object = it->second.asset.Dereference();
        if (!PassesFilter(object, klass))
            continue;
        PreloadAssetInfo(it->second, false);
        objects.push_back(object);
        if (firstOnly)
            return;
    }
}

Object* AssetBundle::LoadAsset(std::string_view name, MonoClass* klass)
{
    std::vector<Object*> objects;
    LoadRangeOfType(LookupContainer(name), klass, objects, true);
    return objects.empty() ? nullptr : objects[0];
}

void AssetBundle::LoadAssetWithSubAssets(std::string_view name, MonoClass* klass, std::vector<Object*>& objects)
{
    // An empty name stands for the whole container.
    const Range range = name.empty() ? Range(m_Container.begin(), m_Container.end()) : LookupContainer(name);
    LoadRangeOfType(range, klass, objects, false);
}

void AssetBundle::GetAllAssetNames(std::vector<QorvaStr>& names) const
{
    if (m_IsStreamedSceneAssetBundle)
        return;
    const QorvaStr* previous = nullptr;
    for (const auto& entry : m_Container)
    {
        // Equal names lie next to each other in the container, so comparing with the previous one
        // is enough: a, a, b gives a, b. The pointer refers to a key in the container, which does
        // not change during the loop.
        if (previous == nullptr || *previous != entry.first)
            names.push_back(entry.first);
        previous = &entry.first;
    }
}

void AssetBundle::GetAllScenePaths(std::vector<QorvaStr>& names) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const auto& entry : m_Container)
        names.push_back(entry.first);
}

// The request.

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(AssetBundle& bundle, const QorvaStr& name, MonoObject* type, bool all)
    : m_Bundle(&bundle), m_Name(name), m_Class(type != nullptr ? scripting_class_from_system_type(type) : nullptr),
      m_MissingIDs(kMemLoadingOperation), m_ResidentIDs(kMemLoadingOperation)
{
    // Registered before it can be queued or completed; the destructor takes it out again.
    GetAssetBundleManager().RegisterLoadAssetOperation(this);
    CollectEntries(all);
    if (!m_MissingIDs.empty())
        GetPreloadManager().AddToQueue(this);
    else
        CompleteImmediately(*this);
}

AssetBundleLoadAssetOperation::~AssetBundleLoadAssetOperation()
{
    GetAssetBundleManager().UnregisterLoadAssetOperation(this);
}

void AssetBundleLoadAssetOperation::CollectEntries(bool all)
{
    MonoClass* klass = m_Class;
    if (klass == nullptr)
        return;  // a null type matches nothing
    const AssetBundle::Range range =
        m_Name.empty() ? AssetBundle::Range(m_Bundle->m_Container.begin(), m_Bundle->m_Container.end()) : m_Bundle->LookupContainer(m_Name);
    PersistentManager& manager = GetPersistentManager();
    for (auto it = range.first; it != range.second; ++it)
    {
        const int32_t id = it->second.asset.GetInstanceID();
        // The class is read from the serialized data without loading the object; an id with no
        // known class is skipped.
        const int classID = manager.GetSerializedClassID(id);
        if (classID == -1)
            continue;
        MonoClass* entryClass = GetScriptingClassForClassID(classID);
        const bool matched = entryClass != nullptr && scripting_class_is_subclass_of(entryClass, klass);
        // A script component's class is known only once it is loaded: loaded, filtered in the results.
        if (!matched && classID != kClassIDScriptComponent)
            continue;
        m_Matched.emplace(it->first, it->second);
        // The whole preload range follows its asset: if the asset is in memory, all its ids go to
        // the resident list, and that list alone never causes the request to be queued.
        m_Bundle->CollectPreloadRange(it->second.preloadIndex, it->second.preloadSize, IsResident(id) ? m_ResidentIDs : m_MissingIDs);
        // Only a certain match ends the search. If a script component comes first and a matching
        // texture second, both are kept, and the result filter decides between them.
        if (matched && !all)
            break;
    }
    // Ranges of different entries can overlap, so repeated ids are dropped: 7, 3, 7 becomes 3, 7.
    std::sort(m_MissingIDs.begin(), m_MissingIDs.end());
    m_MissingIDs.erase(std::unique(m_MissingIDs.begin(), m_MissingIDs.end()), m_MissingIDs.end());
}

void AssetBundleLoadAssetOperation::ExpandLoadList(dynamic_array<int32_t>& missing, dynamic_array<int32_t>& resident,
                                                   dynamic_array<int32_t>& target)
{
    AssetBundleManager& manager = GetAssetBundleManager();
    manager.SortPreloadList(m_Bundle, m_Bundle->m_Dependencies, false, missing);
    manager.SortPreloadList(m_Bundle, m_Bundle->m_Dependencies, false, resident);
    // Both lists are widened in place, but only the missing one becomes the list to load.
    target = missing;
}

void AssetBundleLoadAssetOperation::Perform()
{
    // Copies, as the main thread's early results take theirs: the collected lists never change
    // after construction, so neither side changes a list under the other.
    dynamic_array<int32_t> missing(kMemTempAlloc);
    dynamic_array<int32_t> resident(kMemTempAlloc);
    missing.assign(m_MissingIDs.begin(), m_MissingIDs.end());
    resident.assign(m_ResidentIDs.begin(), m_ResidentIDs.end());
    // The list has to be filled before the base class's Perform at the end, which does the
    // loading.
    ExpandLoadList(missing, resident, m_InstanceIDs);
    m_WidenedIDs.assign(missing.begin(), missing.end());
    m_WidenedIDs.insert(m_WidenedIDs.end(), resident.begin(), resident.end());
    LoadObjectsOperation::Perform();
}

void AssetBundleLoadAssetOperation::LoadSynchronously()
{
    dynamic_array<int32_t> missing(kMemTempAlloc);
    dynamic_array<int32_t> resident(kMemTempAlloc);
    missing.assign(m_MissingIDs.begin(), m_MissingIDs.end());
    resident.assign(m_ResidentIDs.begin(), m_ResidentIDs.end());
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // Uses a local target, because m_InstanceIDs is written by Perform on the preload thread.
    ExpandLoadList(missing, resident, ids);
    // What is loaded here is resident when the preload thread gets to it.
    for (int32_t id : ids)
        PPtr<Object>::FromInstanceID(id).Dereference();
}

void AssetBundleLoadAssetOperation::GetAllAssets(std::vector<Object*>& objects)
{
    objects.clear();
    if (!IsDone())
        LoadSynchronously();
    MonoClass* klass = m_Class;
    // The matched entries may include script components of other classes, so each object is tested
    // again once loaded.
    for (const auto& entry : m_Matched)
    {
        Object* object = entry.second.asset.Dereference();
        if (PassesFilter(object, klass))
            objects.push_back(object);
    }
}

Object* AssetBundleLoadAssetOperation::GetAsset()
{
    std::vector<Object*> objects;
    GetAllAssets(objects);
    return objects.empty() ? nullptr : objects[0];
}

// Overlap between the lists does no harm, as the set keeps each id once.
void AssetBundleLoadAssetOperation::CollectRequestedIDs(std::set<int32_t>& ids) const
{
    // Asked only once the request is done, when the thread part has written the widened ids.
    ids.insert(m_MissingIDs.begin(), m_MissingIDs.end());
    ids.insert(m_ResidentIDs.begin(), m_ResidentIDs.end());
    ids.insert(m_WidenedIDs.begin(), m_WidenedIDs.end());
}

/*
 * Maps native class ids to managed classes and back, keeps the registry of shared script caches
 * and finds run-time scripts by class or name. RebuildClassIDToScriptingClass fills the id-indexed
 * table and the reverse list together; the list has to be sorted before ClassIDForScriptingClass
 * can search it. The common classes must be filled in before a rebuild, because null ones are left
 * out. The registry methods share one lock.
 */
#include "Mono/ScriptingManager.h"

#include "Objects/BaseClasses/ImmediatePtr.h"

#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/MonoScript.h"
#include "Mono/MonoScriptCache.h"

#include <algorithm>
#include <cstring>

ScriptingManager* GetScriptingManagerPtr() { return static_cast<ScriptingManager*>(GetManagerFromContext(kMonoManager)); }
ScriptingManager& GetScriptingManager() { return *GetScriptingManagerPtr(); }

void MonoScriptManager::RegisterRuntimeScript(MonoScript* script)
{
    m_RuntimeScripts.insert(script ? script->GetInstanceID() : 0);
}

namespace
{
// erase returns the following iterator, so the walk never steps from a removed node. Ids after the
// match are not visited, so dead ones there stay until a later search.
template<class Match>
MonoScript* FindScript(MonoScriptManager::ScriptSet& scripts, Match match)
{
    for (MonoScriptManager::ScriptSet::iterator it = scripts.begin(); it != scripts.end();)
    {
        MonoScript* script = static_cast<MonoScript*>(PPtr<MonoScript>::FromInstanceID(*it).Dereference());
        if (script == nullptr)
        {
            it = scripts.erase(it);
            continue;
        }
        if (match(*script))
            return script;
        ++it;
    }
    return nullptr;
}
} // namespace

MonoScript* MonoScriptManager::FindRuntimeScript(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    return FindScript(m_RuntimeScripts, [klass](MonoScript& s) { return s.GetClass() == klass; });
}

MonoScript* MonoScriptManager::FindRuntimeScript(const char* className)
{
    return FindScript(m_RuntimeScripts, [className](MonoScript& s) { return s.GetScriptClassName() == className; });
}

ScriptingManager::ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    std::memset(static_cast<void*>(&m_CommonClasses), 0, sizeof(m_CommonClasses));
    SetManagerInContext(kMonoManager, this);
}

ScriptingManager::~ScriptingManager()
{
    // Another manager may hold the slot by now; clearing it then would unregister that one.
    if (GetManagerFromContext(kMonoManager) == this)
        SetManagerInContext(kMonoManager, nullptr);
}

void ScriptingManager::ClearClassMaps()
{
    m_ClassIDToScriptingClass.clear();
    m_ScriptingClassToClassID.clear();
}

void ScriptingManager::RebuildClassIDToScriptingClass()
{
    dynamic_array<int> classIDs(kMemTempAlloc);
    Object::FindAllDerivedClasses(0, classIDs, false);
    int highest = 0;
    for (int id : classIDs)
        highest = std::max(highest, id);
    // Indexed by id, so it needs highest + 1 slots: ids 0, 1 and 4 give five, with 2 and 3 left
    // null.
    m_ClassIDToScriptingClass.assign(highest + 1, nullptr);
    m_ScriptingClassToClassID.clear();

    MonoClass* engineObject = FindScriptingClassInAssembly("QorvaEngine.dll", "QorvaEngine", "Object");
    for (int classID : classIDs)
    {
        MonoClass* exact = FindEngineScriptingClass(Object::ClassIDToString(classID));
        // A managed class that merely shares a native class's name does not count. The id then
        // falls back to a class found from its base id upwards; id 0 has no base and stays null.
        bool derivesFromObject = exact != nullptr && engineObject != nullptr &&
                                 (exact == engineObject || scripting_class_is_subclass_of(exact, engineObject));
        MonoClass* mapped = exact;
        if (!derivesFromObject)
            mapped = classID == 0 ? nullptr : FindNearestEngineScriptingClass(Object::GetSuperClassID(classID), engineObject);
        if (engineObject == nullptr)
            mapped = nullptr;
        m_ClassIDToScriptingClass[classID] = mapped;
        // Fallback mappings stay out of the reverse list, or one managed class would stand for
        // several ids.
        if (derivesFromObject)
        {
            m_ScriptingClassToClassID.push_back(std::make_pair(exact, classID));
            scripting_class_set_native_class_id(exact, classID, Object::IsClassIDSealed(classID));
        }
    }

    // These ids enter the reverse list only, and must be added before the sort below.
    AddOutOfHierarchyClassIDToScriptingClass(kClassIDOutOfHierarchyCollision, FindEngineScriptingClass("Collision"));
    AddOutOfHierarchyClassIDToScriptingClass(kClassIDOutOfHierarchyCollision2D, FindEngineScriptingClass("Collision2D"));
    AddOutOfHierarchyClassIDToScriptingClass(kClassIDOutOfHierarchyBool, m_CommonClasses.boolean);
    AddOutOfHierarchyClassIDToScriptingClass(kClassIDOutOfHierarchyInt, m_CommonClasses.int32);
    AddOutOfHierarchyClassIDToScriptingClass(kClassIDOutOfHierarchyFloat, m_CommonClasses.single);

    // The stable sort keeps equal classes in insertion order and unique keeps the first, so a
    // native id wins: (C, 5) and (C, 100004) leave (C, 5).
    std::stable_sort(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(),
                     [](const std::pair<MonoClass*, int>& a, const std::pair<MonoClass*, int>& b) { return a.first < b.first; });
    m_ScriptingClassToClassID.erase(
        std::unique(m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(),
                    [](const std::pair<MonoClass*, int>& a, const std::pair<MonoClass*, int>& b) { return a.first == b.first; }),
        m_ScriptingClassToClassID.end());
}

// Matches the exact class; a derived class without its own entry gives -1, not its parent's id.
int ScriptingManager::ClassIDForScriptingClass(MonoClass* klass) const
{
    std::vector<std::pair<MonoClass*, int> >::const_iterator it = std::lower_bound(
        m_ScriptingClassToClassID.begin(), m_ScriptingClassToClassID.end(), klass,
        [](const std::pair<MonoClass*, int>& entry, MonoClass* value) { return entry.first < value; });
    if (it == m_ScriptingClassToClassID.end() || it->first != klass)
        return -1;
    return it->second;
}

void ScriptingManager::AddOutOfHierarchyClassIDToScriptingClass(int classID, MonoClass* klass)
{
    if (klass != nullptr)
        m_ScriptingClassToClassID.push_back(std::make_pair(klass, classID));
}

MonoObject* ScriptingManager::CreateInstance(MonoClass* klass) { return scripting_object_new(klass); }

void ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    std::lock_guard<std::recursive_mutex> lock(m_ScriptCacheLock);
    ScriptCacheMap::iterator it = m_ScriptCaches.find(cache->m_ClassKey);
    // The first cache registered under a key keeps it; a later one is ignored without notice.
    if (it != m_ScriptCaches.end() && it->second != nullptr)
        return;
    m_ScriptCaches[cache->m_ClassKey] = cache;
}

MonoScriptCache* ScriptingManager::GetMonoScriptCache(int64_t key)
{
    std::lock_guard<std::recursive_mutex> lock(m_ScriptCacheLock);
    ScriptCacheMap::iterator it = m_ScriptCaches.find(key);
    return it == m_ScriptCaches.end() ? nullptr : it->second;
}

void ScriptingManager::NotifyScriptCacheRelease(int64_t key)
{
    MonoScriptCache* toRelease = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_ScriptCacheLock);
        ScriptCacheMap::iterator it = m_ScriptCaches.find(key);
        if (it == m_ScriptCaches.end() || it->second == nullptr)
            return;
        // With two references left the entry stays and nothing is released here. With one, the
        // entry is erased under the lock, so no later lookup returns the cache, and Release runs
        // after the lock is dropped.
        if (it->second->GetRefCount() <= 1)
        {
            toRelease = it->second;
            m_ScriptCaches.erase(it);
        }
    }
    if (toRelease != nullptr)
        toRelease->Release();
}

// Appends to what the list already holds and adds no references.
void ScriptingManager::GetAllMonoScriptCaches(dynamic_array<MonoScriptCache*>& caches)
{
    std::lock_guard<std::recursive_mutex> lock(m_ScriptCacheLock);
    for (ScriptCacheMap::value_type& entry : m_ScriptCaches)
        caches.push_back(entry.second);
}

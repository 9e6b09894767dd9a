#pragma once
// The global game manager that ties native engine classes to their managed counterparts: the
// class-id table and its reverse map, the registry of shared script caches, the set of script
// assets made at run time and the record of core runtime classes. Base of MonoManager.

#include "Foundation/Containers/DynamicArray.h"
#include "Mono/CommonScriptingClasses.h"
#include "Objects/BaseClasses/GameManager.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

struct MonoScriptCache;
class MonoScript;

// Out-of-hierarchy class ids: message parameter types without a native class.
enum
{
    kClassIDOutOfHierarchyInt = 100000,
    kClassIDOutOfHierarchyBool = 100001,
    kClassIDOutOfHierarchyFloat = 100002,
    kClassIDOutOfHierarchyAny = 100003,
    kClassIDOutOfHierarchyCollision = 100004,
    kClassIDOutOfHierarchyCollision2D = 100007
};

// The script assets made at run time, by instance id. Holds no references.
class MonoScriptManager
{
public:
    typedef std::set<int, std::less<int>, stl_allocator<int, kMemScriptManager> > ScriptSet;
    void RegisterRuntimeScript(MonoScript* script);
    ScriptSet& GetRuntimeScripts() { return m_RuntimeScripts; }
    // The first live script whose class is the given one; dead ids met on the way are erased.
    MonoScript* FindRuntimeScript(MonoClass* klass);
    MonoScript* FindRuntimeScript(const char* className);

private:
    ScriptSet m_RuntimeScripts;
};

class ScriptingManager : public GlobalGameManager
{
public:
    // Registered through MonoManager; the class itself has no class id of its own.
    typedef GlobalGameManager Super;
    static int GetClassIDStatic() { return GlobalGameManager::GetClassIDStatic(); }
    static RTTI* GetRTTIStatic() { return GlobalGameManager::GetRTTIStatic(); }
    static void RegisterClassA() { GlobalGameManager::RegisterClassA(); }

    ScriptingManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ScriptingManager() override;

    virtual void RebuildClassIDToScriptingClass();
    virtual bool IsTrustedToken(const QorvaStr&) { return false; }

    MonoClass* ClassIDToScriptingClass(int classID) const { return m_ClassIDToScriptingClass[classID]; }
    int GetClassTableSize() const { return (int)m_ClassIDToScriptingClass.size(); }
    int ClassIDForScriptingClass(MonoClass* klass) const;
    void AddOutOfHierarchyClassIDToScriptingClass(int classID, MonoClass* klass);
    MonoObject* CreateInstance(MonoClass* klass);

    void RegisterScriptCache(MonoScriptCache* cache);
    MonoScriptCache* GetMonoScriptCache(int64_t key);
    void NotifyScriptCacheRelease(int64_t key);
    void GetAllMonoScriptCaches(dynamic_array<MonoScriptCache*>& caches);

    MonoScriptManager& GetMonoScriptManager() { return m_MonoScriptManager; }
    CommonScriptingClasses& GetCommonClasses() { return m_CommonClasses; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

protected:
    void ClearClassMaps();

    MonoScriptManager m_MonoScriptManager;
    CommonScriptingClasses m_CommonClasses;
    std::vector<MonoClass*> m_ClassIDToScriptingClass;
    typedef std::map<int64_t, MonoScriptCache*, std::less<int64_t>, stl_allocator<std::pair<const int64_t, MonoScriptCache*>, kMemScriptManager> > ScriptCacheMap;
    ScriptCacheMap m_ScriptCaches;
    std::vector<std::pair<MonoClass*, int> > m_ScriptingClassToClassID;
    // Guards the cache registry: script assets loaded in the background rebuild their binding on
    // the loading thread while the main thread looks caches up and releases them.
    std::recursive_mutex m_ScriptCacheLock;
};

ScriptingManager* GetScriptingManagerPtr();
ScriptingManager& GetScriptingManager();
inline MonoClass* ScriptingClassForClassID(int classID) { return GetScriptingManager().ClassIDToScriptingClass(classID); }

#pragma once
// MonoManager: the global game manager of the managed runtime. It holds the game's assembly list,
// loads the engine and script assemblies from the data folder's "Managed" folder, finds managed
// classes by name and keeps the per-class-id runtime data built after each load.

#include "Foundation/Containers/DynamicArray.h"
#include "Mono/ScriptingManager.h"

#include <set>
#include <vector>

typedef std::vector<bool> dynamic_bitset;

struct DomainReloadingData
{
    dynamic_array<int> behaviours{kMemMono};
    uint64_t startTime = 0;
};

class MonoManager : public ScriptingManager
{
    DECLARE_OBJECT_CLASS(MonoManager, ScriptingManager)
public:
    enum AssemblyLoadFailure
    {
        kEverythingLoaded = 0,
        kFailedLoadingScriptAssemblies = 1,
        kFailedLoadingEngineOrEditorAssemblies = 2
    };
    enum { kEngineAssembly = 0, kReservedSystemAssembly = 1, kScriptAssemblies = 2 };

    MonoManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoManager() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // --- assembly list ---
    int GetAssemblyCount() const { return (int)m_AssemblyNames.size(); }
    MonoImage* GetEngineImage() const { return m_ScriptImages[0]; }
    MonoAssembly* GetAssembly(int index) const;
    int GetAssemblyIndexFromImage(MonoImage* image) const;
    int GetAssemblyIndexFromAssemblyName(const QorvaStr& name) const;
    QorvaStr GetAssemblyName(int index) const;
    QorvaStr GetAssemblyIdentifierFromImage(MonoImage* image) const;
    QorvaStr GetAssemblyPath(int index) const;
    dynamic_bitset GetSystemAssemblyMask(bool load) const;
    dynamic_bitset GetAvailableDllAssemblyMask() const;
    bool IsThisFileAnAssemblyThatCouldChange(const QorvaStr& path) const;
    std::vector<QorvaStr>& GetAssemblyNames() { return m_AssemblyNames; }
    int GetImageCount() const { return (int)m_ScriptImages.size(); }

    // --- loading ---
    bool LoadAssemblies(dynamic_bitset mask);
    void UnloadScriptAssemblies();
    void UnloadSystemAssemblies();
    AssemblyLoadFailure BeginReloadAssembly(DomainReloadingData& data);
    AssemblyLoadFailure EndReloadAssembly(DomainReloadingData& data, dynamic_bitset mask);
    AssemblyLoadFailure ReloadAssembly();
    static void RemoveBehavioursFromManager(const dynamic_array<int>& instanceIDs);

    // --- class look-up ---
    MonoClass* GetMonoClass(const char* className, const char* nameSpace = "") const;
    MonoClass* GetMonoClassCaseInsensitive(const char* className, const char* nameSpace = "") const;
    std::vector<MonoClass*> GetMonoClassesCaseInsensitive(const char* className) const;
    MonoClass* GetBuiltinMonoClass(const char* className, const char* nameSpace, bool optional) const;
    MonoClass* GetBuiltinMonoClass(const char* className, bool optional = false) const
    {
        return GetBuiltinMonoClass(className, "QorvaEngine", optional);
    }
    MonoClass* GetMonoClassWithAssemblyName(const char* className, const char* nameSpace, const char* assemblyName) const;

    // --- class-id maps ---
    void CleanupClassIDMaps();
    void RebuildClassIDToScriptingClass() override;
    virtual void RebuildCommonMonoClasses();
    MonoVTable* GetClassVTable(int classID) const { return m_ClassIDToVTable[classID]; }
    void PostprocessStackTrace(const char* stackTrace, QorvaStr& result);

    // "m_Scripts" (set of PPtr<MonoScript>), "m_AssemblyNames"; version 2. Version-1 data also
    // holds "m_CustomDlls", appended to the names.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    std::vector<MonoImage*> m_ScriptImages;
    std::vector<QorvaStr> m_AssemblyNames;
    std::vector<MonoVTable*> m_ClassIDToVTable;
};

MonoManager* GetMonoManagerPtr();
MonoManager& GetMonoManager();

// Runs before the assemblies change so that no load operation is in flight (the player shell
// installs the preload manager's wait for all operations; nothing without it).
typedef void (*WaitForAsyncOperationsFunction)();
void SetMonoManagerWaitForAsyncOperations(WaitForAsyncOperationsFunction function);
WaitForAsyncOperationsFunction GetMonoManagerWaitForAsyncOperations();

// Registration of the runtime host's classes and their transfer entry points.
void RegisterMonoClasses();
void RegisterMonoTransferRedirects();

#include "Mono/MonoManagerTransfer.h"

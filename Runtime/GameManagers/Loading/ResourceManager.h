#pragma once
// ResourceManager (manager slot 12, class 147): the assets that scripts load by path, as a
// multimap from lower-case path to object, and the assets each of them depends on.
// BuiltinResourceManager: the engine's own assets in the built-in resources file, found by name
// and class.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/TransferPPtr.h"

#include <map>
#include <utility>
#include <vector>

struct ResourceManager_Dependency
{
    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    PPtr<Object> m_Object;
    std::vector<PPtr<Object> > m_Dependencies;

    bool operator<(const ResourceManager_Dependency& other) const
    {
        return m_Object.GetInstanceID() < other.m_Object.GetInstanceID();
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)
public:
    typedef std::multimap<QorvaStr, PPtr<Object> > Container;
    typedef Container::iterator iterator;
    typedef std::pair<iterator, iterator> range;

    ResourceManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // The entries whose key is the path with ASCII upper case turned into lower case.
    range GetPathRange(const QorvaStr& path);
    range GetAll() { return range(m_Container.begin(), m_Container.end()); }
    // Appends the id and, depth first, its dependencies; ids already listed are not followed.
    void CollectDependencies(int instanceID, dynamic_array<int32_t>& ids) const;
    // Loads an asset's dependencies: its scripts first, then everything.
    void PreloadDependencies(int instanceID);

    // Sorted by the instance id of m_Object after every read.
    void SortDependentAssets();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    Container m_Container;
    std::vector<ResourceManager_Dependency> m_DependentAssets;

private:
    const ResourceManager_Dependency* FindDependency(int instanceID) const;
};

template<class TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_DependentAssets, "m_DependentAssets");
    if (transfer.IsReading())
        SortDependentAssets();
}

ResourceManager* GetResourceManagerPtr();

class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;
        int32_t classID;
        int64_t localFileID;
        int32_t instanceID;
    };

    // Registers the engine's table of built-in resources and allows access.
    void InitializeResources();
    void RegisterResource(int64_t localFileID, const char* name, int classID);
    // The instance id of (name, class), or 0.
    int GetResourceInstanceID(int classID, const char* name) const;
    // The loaded object, or null (with an error when it is registered but cannot be had).
    Object* GetResource(int classID, const char* name);
    // Destroys every loaded resource and empties the table.
    void DestroyResources();

    const dynamic_array<Resource>& GetResources() const { return m_Resources; }
    bool IsAccessAllowed() const { return m_AllowAccess; }

private:
    void SortResources();

    dynamic_array<Resource> m_Resources{kMemManager};
    bool m_AllowAccess = false;
};

// The path the built-in resources are registered under; start-up maps it into the data folder.
extern const char* const kBuiltinResourcesPath;

BuiltinResourceManager& GetBuiltinResourceManager();
void InitializeBuiltinResources();
void DestroyBuiltinResources();

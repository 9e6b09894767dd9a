#include "GameManagers/Loading/ResourceManager.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "Serialization/PersistentManager.h"

#include <algorithm>
#include <cstring>
#include <set>

IMPLEMENT_OBJECT_CLASS(ResourceManager, "ResourceManager", false, false)

ResourceManager* GetResourceManagerPtr() { return static_cast<ResourceManager*>(GetManagerFromContext(kResourceManager)); }

ResourceManager::range ResourceManager::GetPathRange(const QorvaStr& path)
{
    QorvaStr key(path);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return m_Container.equal_range(key);
}

void ResourceManager::SortDependentAssets() { std::sort(m_DependentAssets.begin(), m_DependentAssets.end()); }

const ResourceManager_Dependency* ResourceManager::FindDependency(int instanceID) const
{
    ResourceManager_Dependency probe;
    probe.m_Object.SetInstanceID(instanceID);
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), probe);
    if (it == m_DependentAssets.end() || it->m_Object.GetInstanceID() != instanceID)
        return nullptr;
    return &*it;
}

void ResourceManager::CollectDependencies(int instanceID, dynamic_array<int32_t>& ids) const
{
    if (std::find(ids.begin(), ids.end(), instanceID) != ids.end())
        return;
    ids.push_back(instanceID);
    if (const ResourceManager_Dependency* dependency = FindDependency(instanceID))
        for (const PPtr<Object>& next : dependency->m_Dependencies)
            CollectDependencies(next.GetInstanceID(), ids);
}

namespace
{
bool IsScript(int instanceID)
{
    if (Object* object = Object::IDToPointer(instanceID))
        return object->GetClassID() == kClassIDMonoScript;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->GetSerializedClassID(instanceID) == kClassIDMonoScript;
}

void PreloadWalk(const ResourceManager& resources, const std::vector<ResourceManager_Dependency>& assets,
                 int instanceID, bool scriptsOnly, std::set<int>& visited)
{
    if (visited.count(instanceID) != 0)
        return;
    ResourceManager_Dependency probe;
    probe.m_Object.SetInstanceID(instanceID);
    auto it = std::lower_bound(assets.begin(), assets.end(), probe);
    if (it == assets.end() || it->m_Object.GetInstanceID() != instanceID)
        return;
    visited.insert(instanceID);
    for (const PPtr<Object>& dependency : it->m_Dependencies)
    {
        if (!scriptsOnly || IsScript(dependency.GetInstanceID()))
            dependency.Dereference();
        PreloadWalk(resources, assets, dependency.GetInstanceID(), scriptsOnly, visited);
    }
}
}  // namespace

void ResourceManager::PreloadDependencies(int instanceID)
{
    for (bool scriptsOnly : {true, false})
    {
        std::set<int> visited;
        PreloadWalk(*this, m_DependentAssets, instanceID, scriptsOnly, visited);
    }
}

// ---------------------------------------------------------------------------------------------
// Built-in resources

const char* const kBuiltinResourcesPath = "Library/qorva default resources";

namespace
{
BuiltinResourceManager* gBuiltinResourceManager = nullptr;

void CreateBuiltinResourceManager(void*)
{
    if (gBuiltinResourceManager == nullptr)
        gBuiltinResourceManager = QORVA_NEW(BuiltinResourceManager, kMemManager)();
}

void FreeBuiltinResourceManager(void*)
{
    QORVA_DELETE(gBuiltinResourceManager, kMemManager);
    gBuiltinResourceManager = nullptr;
}

StartupTableRegistration gBuiltinResourceManagerEntry(CreateBuiltinResourceManager, FreeBuiltinResourceManager);

bool ResourceLess(const BuiltinResourceManager::Resource& a, const char* name, int classID)
{
    const int order = std::strcmp(a.name, name);
    return order < 0 || (order == 0 && a.classID < classID);
}

struct BuiltinEntry
{
    int64_t localFileID;
    const char* name;
    int classID;
};

const BuiltinEntry kBuiltinResources[] = {
    {17, "Internal-ErrorShader.shader", kClassIDShader},
    {68, "Internal-Clear.shader", kClassIDShader},
    {69, "Internal-Colored.shader", kClassIDShader},
    {10001, "Soft.psd", kClassIDTexture2D},
    {10100, "Arial.ttf", kClassIDMaterial},
    {10101, "Font.shader", kClassIDShader},
    {10102, "Arial.ttf", kClassIDFont},
    {10103, "Arial.ttf", kClassIDTexture2D},
    {10202, "Cube.fbx", kClassIDMesh},
    {10206, "New-Cylinder.fbx", kClassIDMesh},
    {10207, "New-Sphere.fbx", kClassIDMesh},
    {10208, "New-Capsule.fbx", kClassIDMesh},
    {10209, "New-Plane.fbx", kClassIDMesh},
    {10210, "Quad.fbx", kClassIDMesh},
    {10211, "icosphere.fbx", kClassIDMesh},
    {10212, "icosahedron.fbx", kClassIDMesh},
    {10213, "pyramid.fbx", kClassIDMesh},
    {10200, "Sphere.fbx", kClassIDMesh},
    {10203, "Cylinder.fbx", kClassIDMesh},
    {10204, "Plane.fbx", kClassIDMesh},
    {10205, "Capsule.fbx", kClassIDMesh},
    {10401, "EscToExit_back.png", kClassIDTexture2D},
    {10402, "EscToExit_text.png", kClassIDTexture2D},
    {10411, "WarningSign.psd", kClassIDTexture2D},
    // The start-up splash screen's logo and the development build's watermark.
    {10501, "QorvaSplash-cube.png", kClassIDTexture2D},
    {10502, "QorvaWaterMark-dev.png", kClassIDTexture2D},
    {11000, "GameSkin/GameSkin.guiskin", kClassIDMonoBehaviour},
    {11001, "GameSkin/box.png", kClassIDTexture2D},
    {11002, "GameSkin/button active.png", kClassIDTexture2D},
    {11003, "GameSkin/button hover.png", kClassIDTexture2D},
    {11004, "GameSkin/button on hover.png", kClassIDTexture2D},
    {11005, "GameSkin/button on.png", kClassIDTexture2D},
    {11006, "GameSkin/button.png", kClassIDTexture2D},
    {11007, "GameSkin/horizontal scrollbar thumb.png", kClassIDTexture2D},
    {11008, "GameSkin/horizontal scrollbar.png", kClassIDTexture2D},
    {11009, "GameSkin/horizontalslider.png", kClassIDTexture2D},
    {11010, "GameSkin/slider thumb active.png", kClassIDTexture2D},
    {11011, "GameSkin/slider thumb.png", kClassIDTexture2D},
    {11012, "GameSkin/slidert humb hover.png", kClassIDTexture2D},
    {11013, "GameSkin/toggle active.png", kClassIDTexture2D},
    {11014, "GameSkin/toggle hover.png", kClassIDTexture2D},
    {11015, "GameSkin/toggle on hover.png", kClassIDTexture2D},
    {11016, "GameSkin/toggle on.png", kClassIDTexture2D},
    {11017, "GameSkin/toggle on active.png", kClassIDTexture2D},
    {11018, "GameSkin/toggle.png", kClassIDTexture2D},
    {11019, "GameSkin/vertical scrollbar thumb.png", kClassIDTexture2D},
    {11020, "GameSkin/vertical scrollbar.png", kClassIDTexture2D},
    {11021, "GameSkin/verticalslider.png", kClassIDTexture2D},
    {11022, "GameSkin/window on.png", kClassIDTexture2D},
    {11023, "GameSkin/window.png", kClassIDTexture2D},
    {11024, "GameSkin/textfield.png", kClassIDTexture2D},
    {11025, "GameSkin/textfield on.png", kClassIDTexture2D},
    {11026, "GameSkin/textfield hover.png", kClassIDTexture2D},
    {11998, "DeveloperConsole", kClassIDMonoScript},
    {11999, "UserAuthorizationDialog", kClassIDMonoScript},
    {12001, "GUISkin", kClassIDMonoScript},
};
}  // namespace

BuiltinResourceManager& GetBuiltinResourceManager()
{
    CreateBuiltinResourceManager(nullptr);
    return *gBuiltinResourceManager;
}

void BuiltinResourceManager::RegisterResource(int64_t localFileID, const char* name, int classID)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    Resource resource;
    resource.name = name;
    resource.classID = classID;
    resource.localFileID = localFileID;
    resource.instanceID = manager != nullptr ? manager->GetInstanceIDFromPathAndFileID(kBuiltinResourcesPath, localFileID) : 0;
    m_Resources.push_back(resource);
}

void BuiltinResourceManager::SortResources()
{
    std::sort(m_Resources.begin(), m_Resources.end(), [](const Resource& a, const Resource& b) {
        return ResourceLess(a, b.name, b.classID);
    });
}

void BuiltinResourceManager::InitializeResources()
{
    for (const BuiltinEntry& entry : kBuiltinResources)
        RegisterResource(entry.localFileID, entry.name, entry.classID);
    SortResources();
    m_AllowAccess = true;
}

int BuiltinResourceManager::GetResourceInstanceID(int classID, const char* name) const
{
    const Resource* it = std::lower_bound(m_Resources.begin(), m_Resources.end(), name,
                                          [classID](const Resource& r, const char* n) { return ResourceLess(r, n, classID); });
    if (it == m_Resources.end() || std::strcmp(it->name, name) != 0 || it->classID != classID)
        return 0;
    return it->instanceID;
}

Object* BuiltinResourceManager::GetResource(int classID, const char* name)
{
    if (!m_AllowAccess && std::strcmp(name, "Soft.psd") != 0)
        return nullptr;
    Object* object = PPtr<Object>::FromInstanceID(GetResourceInstanceID(classID, name)).Dereference();
    if (object != nullptr && Object::IsDerivedFromClassID(object->GetClassID(), classID))
        return object;
    ErrorString(QorvaStr("The resource ") + name + " could not be loaded from the resource file!");
    return nullptr;
}

void BuiltinResourceManager::DestroyResources()
{
    for (const Resource& resource : m_Resources)
        if (Object* object = Object::IDToPointer(resource.instanceID))
            DestroySingleObject(object);
    m_Resources.clear_dealloc();
}

void InitializeBuiltinResources() { GetBuiltinResourceManager().InitializeResources(); }

void DestroyBuiltinResources()
{
    if (gBuiltinResourceManager != nullptr)
        gBuiltinResourceManager->DestroyResources();
}

/*
 * Keeps the list of registered terrains and runs the per-camera terrain work on it: culling,
 * level-of-detail matching between neighbours, tree preparation, lightmap index shifts and release
 * of patch GPU resources. For trees, renderers are first collected into the culling arrays, and a
 * culling-finished callback then prepares those found visible, with one processed flag per node
 * shared between the two steps. Other calls take a plain Object and answer height field queries if
 * it proves to be terrain data. A static record at the end hooks setup, cleanup and class
 * registration into the module system.
 */
#include "Terrain/TerrainManager.h"

#include "Terrain/TerrainBindings.h"

#include "Terrain/TreeRenderer.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GameManagers/GameObjectUtility.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Objects/Modules/ModuleManager.h"
#include "Rendering/Camera.h"
#include "Terrain/Terrain.h"
#include "Terrain/TerrainPatchRenderer.h"
#include "Terrain/Tree.h"
#include "Terrain/SpeedTreeWind.h"
#include "Terrain/WindZone.h"

#include <algorithm>

TerrainManager* GetTerrainManager() { return static_cast<TerrainManager*>(GetITerrainManager()); }

namespace
{
// Registered as a plain function, so it looks the manager up on each call. Both arrays are indexed
// by renderer category, and only the tree entry is used here.
void OnCullingFinished(const IndexList* visible, const RendererCullData* arrays)
{
    if (TerrainManager* manager = GetTerrainManager(); manager != nullptr && visible != nullptr && arrays != nullptr)
        manager->PrepareVisibleTrees(visible[kTreeRenderers], arrays[kTreeRenderers]);
}
}  // namespace

// The destructor unregisters the same function, so the two must stay paired.
TerrainManager::TerrainManager() : m_Processed(kMemTerrain) { GlobalCallbacks::Get().cullingFinishedCallbacks.Register(OnCullingFinished); }

TerrainManager::~TerrainManager() { GlobalCallbacks::Get().cullingFinishedCallbacks.Unregister(OnCullingFinished); }

void TerrainManager::PrepareVisibleTrees(const IndexList& visible, const RendererCullData& trees)
{
    // The flags were sized by AddTreeRenderersForCulling. If the culled set holds more nodes than
    // there are flags, the two steps don't match, and going on would index past the end of
    // m_Processed.
    if (trees.nodes == nullptr || visible.indices == nullptr || m_Processed.size() < trees.count)
        return;
    TreeRenderer::PrepareVisibleRenderers(visible.indices, visible.size, trees.nodes, m_Processed.data());
}

// Fills sources so that each LOD group manager sits at its tree renderer's own source index.
// Terrains that draw no trees, or have no tree record for this camera, add nothing.
void TerrainManager::CollectTreeLODGroups(const Camera& camera, dynamic_array<LODGroupManager*>& sources)
{
    for (Terrain* terrain : m_Terrains)
    {
        if (!terrain->DrawsTrees())
            continue;
        Terrain::CameraRenderers* record = terrain->FindRenderersForCamera(const_cast<Camera&>(camera));
        if (record == nullptr || record->trees == nullptr || record->trees->GetLODGroups() == nullptr)
            continue;
        const int index = record->trees->GetLODSourceIndex();
        // Only positive indices are written, so this method never fills slot 0.
        if (index <= 0)
            continue;
        // Grows the array just far enough and fills the gap with null. With an empty array and
        // index 3, the size becomes 4 and slots 0 to 2 stay null, so readers must expect null
        // entries.
        if (sources.size() <= size_t(index))
            sources.resize_initialized(size_t(index) + 1, nullptr);
        sources[size_t(index)] = record->trees->GetLODGroups();
    }
}

namespace
{
// The class check is what makes the static_cast valid. Null and objects of other classes both give
// null, which the callers turn into a null, zero or false result.
TerrainData* AsTerrainData(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(kClassIDTerrainData) ? static_cast<TerrainData*>(object) : nullptr;
}
}  // namespace

void* TerrainManager::GetPhysicsHeightfield(Object* data)
{
    TerrainData* terrainData = AsTerrainData(data);
    return terrainData != nullptr ? terrainData->GetHeightmap().GetPhysicsShape() : nullptr;
}

Vector3f TerrainManager::GetTerrainSize(Object* data)
{
    TerrainData* terrainData = AsTerrainData(data);
    return terrainData != nullptr ? terrainData->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
}

// Turns a world point into fractions of the terrain's width and depth, then samples the height
// field there. On a false return, height is left untouched.
bool TerrainManager::GetInterpolatedHeight(Object* data, const Vector3f& position, const Vector3f& point, float& height)
{
    TerrainData* terrainData = AsTerrainData(data);
    if (terrainData == nullptr)
        return false;
    const Heightmap& heightmap = terrainData->GetHeightmap();
    const Vector3f size = heightmap.GetSize();
    // With position.x 100, size.x 200 and point.x 150, nx is 50 / 200 = 0.25. Both edges, 0 and 1,
    // count as inside.
    const float nx = (point.x - position.x) * (1.0f / size.x), nz = (point.z - position.z) * (1.0f / size.z);
    // A size of 0 gives an infinite or NaN fraction: outside.
    if (!(nx >= 0.0f && nx <= 1.0f && nz >= 0.0f && nz <= 1.0f))
        return false;
    // The sampled height is relative to the terrain, so its base height is added to get a world
    // height.
    height = heightmap.GetInterpolatedHeight(nx, nz) + position.y;
    return true;
}

// The result tells whether data was terrain data, not whether any mesh was added.
bool TerrainManager::CreatePatchMeshes(Object* data, const Vector3f&, dynamic_array<Mesh*>& meshes)
{
    TerrainData* terrainData = AsTerrainData(data);
    if (terrainData == nullptr)
        return false;
    CreateTerrainPatchMeshes(terrainData->GetHeightmap(), terrainData->GetName(), meshes);
    return true;
}

bool TerrainManager::CollectPatchGeometry(Object* data, const Vector3f& position, dynamic_array<SharedMeshData*>& geometry, const AABB& bounds)
{
    TerrainData* terrainData = AsTerrainData(data);
    if (terrainData == nullptr)
        return false;
    CollectTerrainPatchGeometry(terrainData->GetHeightmap(), position, bounds, geometry);
    return true;
}

// Searches all Terrain objects rather than m_Terrains, so terrains that aren't registered with the
// manager are reset too. Persistent objects are skipped and keep their values.
void TerrainManager::ResetLightmaps()
{
    dynamic_array<Object*> terrains(kMemTempAlloc);
    Object::FindObjectsOfType(kClassIDTerrain, terrains, false);
    for (Object* object : terrains)
    {
        if (object->IsPersistent())
            continue;
        Terrain& terrain = *static_cast<Terrain*>(object);
        // Sets both 16-bit halves, baked and realtime, to 0xFFFF, a value that the offset methods
        // below leave alone.
        terrain.SetLightmapIndices(0xFFFFFFFFu);
        terrain.SetLightmapScaleOffset(Vector4f(1, 1, 0, 0), 0);
        terrain.SetLightmapScaleOffset(Vector4f(1, 1, 0, 0), 1);
    }
}

// Only the GPU side of the patch renderers is released; the camera records and the renderers
// themselves stay in place.
void TerrainManager::ReleaseDeviceResources()
{
    for (Terrain* terrain : m_Terrains)
        for (const Terrain::CameraRenderers& record : terrain->GetCameraRenderers())
            if (record.patches != nullptr)
                record.patches->ReleaseGPUResources();
}

Material* TerrainManager::GetBaseMapMaterial(Terrain& terrain) { return terrain.GetBaseMapMaterial(); }

int TerrainManager::GetMainTexPropertyName() { return Tinctor::FastPropertyName("_MainTex").index; }

AABB TerrainManager::GetWorldBounds(Terrain& terrain) { return terrain.GetWorldBounds(); }

TerrainData* TerrainManager::GetTerrainData(Terrain& terrain) { return terrain.GetTerrainData(); }

Vector3f TerrainManager::GetTerrainPosition(Terrain& terrain) { return terrain.GetPosition(); }

Mesh* TerrainManager::GetQuadMesh(Terrain& terrain) { return terrain.GetQuadMesh(); }

// Shifts the indices at or above each first value. The baked index is kept in the low 16 bits and
// the realtime one in the high 16 bits. With baked 5, bakedFirst 4 and bakedOffset 10, baked
// becomes 15; a realtime 2 with realtimeFirst 4 stays 2, and the packed result is 0x0002000F.
void TerrainManager::OffsetLightmapIndices(uint32_t bakedFirst, uint32_t bakedOffset, uint32_t realtimeFirst, uint32_t realtimeOffset)
{
    for (Terrain* terrain : m_Terrains)
    {
        uint32_t baked = terrain->GetLightmapIndex(0), realtime = terrain->GetLightmapIndex(1);
        // 0xFFFE and 0xFFFF are never shifted. The mask wraps the sum to 16 bits, so an offset of
        // 0xFFFF moves an index down by one: 5 becomes 4.
        if (baked >= bakedFirst && baked < 0xFFFE)
            baked = (baked + bakedOffset) & 0xFFFF;
        if (realtime >= realtimeFirst && realtime < 0xFFFE)
            realtime = (realtime + realtimeOffset) & 0xFFFF;
        terrain->SetLightmapIndices(baked | (realtime << 16));
    }
}

// Same shift for a chosen set of objects, with no lower limit on the index. IDs that resolve to
// nothing or to another class are skipped, so the list may be mixed. An ID listed twice is shifted
// twice.
void TerrainManager::OffsetRendererLightmapIndices(const int32_t* objectIDs, size_t count, uint32_t bakedOffset, uint32_t realtimeOffset)
{
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = Object::IDToPointer(objectIDs[i]);
        if (object == nullptr || !object->IsDerivedFrom(kClassIDTerrain))
            continue;
        Terrain* terrain = static_cast<Terrain*>(object);
        uint32_t baked = terrain->GetLightmapIndex(0), realtime = terrain->GetLightmapIndex(1);
        if (baked < 0xFFFE)
            baked = (baked + bakedOffset) & 0xFFFF;
        if (realtime < 0xFFFE)
            realtime = (realtime + realtimeOffset) & 0xFFFF;
        terrain->SetLightmapIndices(baked | (realtime << 16));
    }
}

GameObject* TerrainManager::CreateTerrainGameObject(Object* data)
{
    GameObject& object = CreateGameObject("Terrain", "Transform", "Terrain", nullptr);
    // Without data the terrain gets instance ID 0.
    if (Terrain* terrain = static_cast<Terrain*>(object.QueryComponentImplementation(kClassIDTerrain)))
        terrain->SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
    // The terrain collider comes with the terrain physics module, when it is there.
    if (ITerrainPhysics* physics = GetITerrainPhysics())
        physics->CreateTerrainCollider(object, data);
    return &object;
}

void TerrainManager::ReregisterTerrainUsers()
{
    // Iterates over a copy, because removing and re-adding a terrain may change m_Terrains and
    // invalidate iterators into it.
    const std::vector<Terrain*> terrains = m_Terrains;
    for (Terrain* terrain : terrains)
    {
        TerrainData* data = terrain->GetTerrainData();
        // Terrains already listed as users of their data are left alone; only the missing links
        // are rebuilt.
        if (data == nullptr || data->HasUser(terrain->GetGameObjectPtr()))
            continue;
        terrain->RemoveFromManager();
        terrain->AddToManager();
    }
}

// Adding a terrain twice has no effect, so each one is visited once per pass. The list holds plain
// pointers and doesn't own them, so a terrain must be removed before it is destroyed.
void TerrainManager::AddTerrain(Terrain& terrain)
{
    if (std::find(m_Terrains.begin(), m_Terrains.end(), &terrain) == m_Terrains.end())
        m_Terrains.push_back(&terrain);
}

void TerrainManager::RemoveTerrain(Terrain& terrain)
{
    m_Terrains.erase(std::remove(m_Terrains.begin(), m_Terrains.end(), &terrain), m_Terrains.end());
}

// Must run before culling finishes for the camera, since it sets up the flags that
// PrepareVisibleTrees checks and passes on.
void TerrainManager::AddTreeRenderersForCulling(Camera& camera, dynamic_array<SceneNode, 16>& nodes, dynamic_array<AABB>& bounds)
{
    for (Terrain* terrain : m_Terrains)
    {
        if (!terrain->DrawsTrees())
            continue;
        Terrain::CameraRenderers* record = terrain->FindRenderersForCamera(camera);
        if (record != nullptr && record->trees != nullptr)
            record->trees->CollectRenderers(nodes, bounds);
    }
    m_Processed.resize_initialized(nodes.size(), 0);
    // Clears flags left over from an earlier call as well, so every node starts unprocessed.
    std::fill(m_Processed.begin(), m_Processed.end(), uint8_t(0));
}

// Works in separate passes because neighbours depend on each other: all terrains are prepared
// first, then linked, then their levels are matched, and only then drawn. Merging the passes would
// let a terrain be drawn before its neighbours' levels were known.
void TerrainManager::CullAllTerrains(Camera& camera, uint32_t cullingMask)
{
    struct Culled
    {
        Terrain* terrain;
        Terrain::CameraRenderers* renderers;
    };
    std::vector<Culled> culled;
    for (Terrain* terrain : m_Terrains)
    {
        // The mask has one bit per layer: a terrain on layer 3 is kept only if bit value 8 is set.
        if ((cullingMask & (1u << terrain->GetLayer())) == 0)
            continue;
        if (Terrain::CameraRenderers* renderers = terrain->PrepareForCamera(camera))
            culled.push_back(Culled{terrain, renderers});
    }
    // Neighbours are linked only when they draw their height field for this camera too.
    for (const Culled& c : culled)
    {
        if (!c.terrain->DrawsHeightmap())
            continue;
        // Sides without a usable neighbour stay null. SetNeighbors is called even then, which
        // replaces links from an earlier call.
        TerrainPatchRenderer* sides[4] = {};
        for (int side = 0; side < 4; ++side)
        {
            Terrain* neighbor = c.terrain->GetNeighbor(side);
            if (neighbor == nullptr || !neighbor->DrawsHeightmap())
                continue;
            if (Terrain::CameraRenderers* other = neighbor->GetRenderersForCamera(camera, false))
                sides[side] = other->patches;
        }
        c.renderers->patches->SetNeighbors(sides[0], sides[1], sides[2], sides[3]);
    }
    for (const Culled& c : culled)
        if (c.terrain->DrawsHeightmap())
            c.renderers->patches->EnforceNeighbourLevels();
    for (const Culled& c : culled)
        c.terrain->RenderForCamera(camera, *c.renderers);
}

namespace
{
void InitializeTerrainModule() { SetITerrainManager(QORVA_NEW(TerrainManager, kMemTerrain)()); }

void CleanupTerrainModule()
{
    if (ITerrainManager* manager = GetITerrainManager())
    {
        // The destructor removes the culling callback, and the global pointer is cleared
        // afterwards so later lookups find no manager.
        QORVA_DELETE(manager, kMemTerrain);
        SetITerrainManager(nullptr);
    }
}

void RegisterModuleClasses(ClassRegistrationContext&)
{
    RegisterTerrainDataClass();
    RegisterTerrainClasses();
    RegisterTreeClass();
    RegisterWindZoneClass();
    RegisterSpeedTreeWindAssetClass();
}

// Its constructor runs during static initialisation and only stores function pointers. The manager
// itself isn't created until the module system calls setup.
struct TerrainModuleRecord
{
    TerrainModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterModuleClasses;
        callbacks.registerICalls = RegisterTerrainBindings;
        callbacks.setup = InitializeTerrainModule;
        callbacks.cleanup = CleanupTerrainModule;
        SetModuleCallbacks(kModuleTerrain, callbacks);
    }
} gTerrainModuleRecord;
}  // namespace

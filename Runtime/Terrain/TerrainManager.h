#pragma once
// The terrain module's manager: the active terrains in the order they became enabled, and the
// per-camera work that runs while a camera culls.

#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/Culling/CullingTypes.h"

#include <vector>

class Terrain;

class TerrainManager : public ITerrainManager
{
public:
    void* GetPhysicsHeightfield(Object* data) override;
    Vector3f GetTerrainSize(Object* data) override;
    bool GetInterpolatedHeight(Object* data, const Vector3f& terrainPosition, const Vector3f& point, float& height) override;
    bool CreatePatchMeshes(Object* data, const Vector3f& position, dynamic_array<Mesh*>& meshes) override;
    bool CollectPatchGeometry(Object* data, const Vector3f& position, dynamic_array<SharedMeshData*>& geometry, const AABB& bounds) override;
    void ResetLightmaps() override;
    Terrain* GetActiveTerrain() override { return m_Terrains.empty() ? nullptr : m_Terrains.front(); }
    size_t GetActiveTerrainCount() override { return m_Terrains.size(); }
    Terrain* GetActiveTerrainAt(size_t index) override { return index < m_Terrains.size() ? m_Terrains[index] : nullptr; }
    void ReleaseDeviceResources() override;
    void RestoreDeviceResources() override {}
    Material* GetBaseMapMaterial(Terrain& terrain) override;
    int GetMainTexPropertyName() override;
    AABB GetWorldBounds(Terrain& terrain) override;
    TerrainData* GetTerrainData(Terrain& terrain) override;
    Vector3f GetTerrainPosition(Terrain& terrain) override;
    Mesh* GetQuadMesh(Terrain& terrain) override;
    void OffsetLightmapIndices(uint32_t bakedFirst, uint32_t bakedOffset, uint32_t realtimeFirst, uint32_t realtimeOffset) override;
    void OffsetRendererLightmapIndices(const int32_t* objectIDs, size_t count, uint32_t bakedOffset, uint32_t realtimeOffset) override;
    GameObject* CreateTerrainGameObject(Object* data) override;
    void ReregisterTerrainUsers() override;
    void CullAllTerrains(Camera& camera, uint32_t cullingMask) override;
    void AddTreeRenderersForCulling(Camera& camera, dynamic_array<SceneNode, 16>& nodes, dynamic_array<AABB>& bounds) override;
    void CollectTreeLODGroups(const Camera& camera, dynamic_array<LODGroupManager*>& sources) override;

    TerrainManager();
    ~TerrainManager() override;
    // After a camera's scene culling: the visible tree renderers get their wind, each once.
    void PrepareVisibleTrees(const IndexList& visible, const RendererCullData& trees);

    void AddTerrain(Terrain& terrain) override;
    void RemoveTerrain(Terrain& terrain) override;
    const std::vector<Terrain*>& GetActiveTerrains() const { return m_Terrains; }

private:
    std::vector<Terrain*> m_Terrains;
    dynamic_array<uint8_t> m_Processed;  // per renderer of the last tree array: already prepared
};

// The manager of the running module (null before its setup and after its clean-up).
TerrainManager* GetTerrainManager();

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
    void CullAllTerrains(Camera& camera, uint32_t cullingMask) override;
    void AddTreeRenderersForCulling(Camera& camera, dynamic_array<SceneNode, 16>& nodes, dynamic_array<AABB>& bounds) override;
    void CollectTreeLODGroups(const Camera& camera, dynamic_array<LODGroupManager*>& sources) override;

    TerrainManager();
    ~TerrainManager() override;
    // After a camera's scene culling: the visible tree renderers get their wind, each once.
    void PrepareVisibleTrees(const IndexList& visible, const RendererCullData& trees);

    void AddTerrain(Terrain& terrain);
    void RemoveTerrain(Terrain& terrain);
    Terrain* GetActiveTerrain() const { return m_Terrains.empty() ? nullptr : m_Terrains.front(); }
    const std::vector<Terrain*>& GetActiveTerrains() const { return m_Terrains; }

private:
    std::vector<Terrain*> m_Terrains;
    dynamic_array<uint8_t> m_Processed;  // per renderer of the last tree array: already prepared
};

// The manager of the running module (null before its setup and after its clean-up).
TerrainManager* GetTerrainManager();

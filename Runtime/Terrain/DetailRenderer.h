#pragma once
// Draws the detail objects (grass, flowers, small meshes) of one terrain for one camera: three
// materials, one per render mode, a cache of patch meshes per mode, and each frame the cached
// patches near enough and inside the view queued as the camera's draws.

#include "Foundation/Memory/StlAllocator.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"

#include <cstdint>
#include <functional>
#include <map>

class Camera;
class Material;
class Mesh;
class TerrainData;

struct DetailPatchRenderData
{
    Mesh* mesh = nullptr;  // owned: destroyed when the entry goes
    bool visible = false;
    bool empty = false;
    bool built = false;
    int lastUsedFrame = 0;
    int px = 0, py = 0;
};

class DetailRenderer
{
public:
    enum
    {
        kModeCount = 3
    };
    DetailRenderer(int terrainDataInstanceID, const Vector3f& terrainPosition);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void Render(Camera& camera, float viewDistance, int layer, float density, bool collectPatches);
    // The culling and building half of Render: the cache entries' visibility for a camera at
    // cameraPosition with that world-to-clip matrix.
    void Cull(const Vector3f& cameraPosition, const Matrix4x4f& worldToClip, float viewDistance, float density, bool collectPatches);

    DetailPatchRenderData& GetOrCreatePatch(int px, int py, int renderMode, float density);
    void ReloadDirtyDetails();
    void ReloadAllDetails();
    void Cleanup();

    void SetLightmapIndices(uint32_t packed)
    {
        m_LightmapIndices[0] = uint16_t(packed & 0xFFFF);
        m_LightmapIndices[1] = uint16_t(packed >> 16);
    }
    void SetLightmapScaleOffset(int type, const Vector4f& scaleOffset) { m_LightmapScaleOffsets[type & 1] = scaleOffset; }

    typedef std::map<int, DetailPatchRenderData, std::less<int>, stl_allocator<std::pair<const int, DetailPatchRenderData>, kMemTerrain> >
        PatchCache;
    const PatchCache& GetPatches(int renderMode) const { return m_Patches[renderMode]; }
    Material* GetMaterial(int renderMode) const { return m_Materials[renderMode]; }
    float GetWaveTime() const { return m_WaveTime; }
    int GetFrameCounter() const { return m_FrameCounter; }

private:
    TerrainData* GetTerrainData() const;
    void Erase(PatchCache& cache, PatchCache::iterator at);

    Material* m_Materials[kModeCount];
    int m_TerrainData;
    Vector3f m_TerrainSize;
    uint16_t m_LightmapIndices[2];
    Vector4f m_LightmapScaleOffsets[2];
    PatchCache m_Patches[kModeCount];
    Vector3f m_TerrainPosition;
    int m_FrameCounter;
    float m_WaveTime;
};

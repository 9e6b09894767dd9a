// Ground heights under a point from the baked height meshes and the terrains of each loaded
// navigation asset. The query borrows the asset's lists; terrains are sampled through a sampler the
// navigation manager installs (the terrain module is reached there, not here).
#pragma once

#include "Navigation/Mesh/NavMeshTypes.h"

#include <map>
#include <vector>

struct HeightMeshBVNode
{
    float min[3];
    float max[3];
    int32_t i;  // first triangle; negative in inner nodes: -i nodes in the subtree, itself included
    uint32_t n; // triangle count
};

struct HeightMeshData
{
    std::vector<float> vertices;   // x y z each
    std::vector<int32_t> indices;  // three per triangle
    std::vector<HeightMeshBVNode> nodes;
    float boundsCenter[3];
    float boundsExtent[3];
};

struct HeightmapData
{
    float position[3];
    int32_t terrainData; // instance id of the terrain's data
};

// Samples the terrain whose data has the given instance id, placed at position, at (x, z); false
// when it is not loaded, not terrain data, or does not cover the point.
using HeightmapSampler = bool (*)(int32_t terrainData, const float* position, float x, float z, float& outHeight);

class HeightMeshQuery
{
public:
    void SetSampling(float verticalOffset, float halfSize);
    float VerticalOffset() const { return m_VerticalOffset; }
    float HalfSize() const { return m_HalfSize; }
    void SetHeightmapSampler(HeightmapSampler sampler) { m_Sampler = sampler; }
    void AddSurface(int32_t surfaceId, const std::vector<HeightMeshData>* heightMeshes,
                    const std::vector<HeightmapData>* heightmaps);
    void RemoveSurface(int32_t surfaceId) { m_Surfaces.erase(surfaceId); }
    size_t SurfaceCount() const { return m_Surfaces.size(); }
    // Replaces y by the ground height and returns true, or leaves it and returns false.
    bool SampleHeight(float* inOutPosition) const;

private:
    struct Entry
    {
        const std::vector<HeightMeshData>* heightMeshes;
        const std::vector<HeightmapData>* heightmaps;
    };
    bool HighestBelow(const float* probe, float& best) const;
    std::map<int32_t, Entry> m_Surfaces;
    float m_VerticalOffset = 0.0f;
    float m_HalfSize = 0.001f;
    HeightmapSampler m_Sampler = nullptr;
};

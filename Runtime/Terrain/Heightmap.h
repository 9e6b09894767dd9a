#pragma once
// The height field of a terrain asset: 16-bit samples on a (2^levels x 16 + 1)^2 grid, a quadtree of
// 17x17-sample patches with a geometric error and a height range per patch, height and normal
// queries, and the physics height field built from the samples.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/ListElement.h"
#include "Math/Geometry/AABB.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Terrain/TerrainServices.h"

#include <cstddef>
#include <cstdint>

class Heightmap
{
public:
    static constexpr int kMaxHeight = 32766;
    static constexpr int kPatchSamples = 17;
    // Deepest quadtree accepted from a stored asset or a resolution request (16385 samples a side).
    static constexpr int kMaxLevels = 10;

    Heightmap();
    explicit Heightmap(TerrainDataUsers* terrainData);
    ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    void SetTerrainData(TerrainDataUsers* terrainData) { m_TerrainData = terrainData; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetLevels() const { return m_Levels; }
    float GetThickness() const { return m_Thickness; }
    const Vector3f& GetScale() const { return m_Scale; }
    const dynamic_array<int16_t>& GetRawHeights() const { return m_Heights; }
    int GetTotalPatchCount() const { return GetPatchIndex(0, 0, m_Levels) + 1; }

    int GetPatchIndex(int x, int y, int level) const;
    Vector3f GetSize() const;
    void SetSize(const Vector3f& size);
    void SetThickness(float thickness);

    float GetHeight(int x, int y) const;
    void GetHeights(int xBase, int yBase, int width, int height, float* heights) const;
    void SetHeights(int xBase, int yBase, int width, int height, const float* heights, bool delayLOD);
    float GetInterpolatedHeight(float u, float v) const;
    Vector3f GetInterpolatedNormal(float u, float v) const;
    float GetSteepness(float u, float v) const;

    static int GetAdjustedSize(int size);
    void SetResolution(int resolution);

    float GetPrecomputedError(int x, int y, int level) const;
    AABB GetPatchBounds(int x, int y, int level) const;
    AABB GetBounds() const { return GetPatchBounds(0, 0, m_Levels); }

    // Positions (and normals and UVs) of a patch's 17x17 samples, x the outer loop: entry i x 17 + j.
    void FillPatchVertices(void* positions, size_t positionStride, int x, int y, int level) const;
    void FillPatchVerticesNormalsAndUVs(void* positions, size_t positionStride, void* normals, size_t normalStride,
                                        void* uvs, size_t uvStride, int x, int y, int level,
                                        const TerrainNeighborLinks* neighbors) const;

    // Recomputes the patches left pending by delayed updates and lists their indices, finest first.
    void RecomputeInvalidPatches(dynamic_array<int32_t>& recomputed);

    void* GetPhysicsShape();
    void AwakeFromLoad();
    void CheckConsistency();

    // The collider list the terrain colliders link into.
    void AddTerrainCollider(TerrainColliderLink& collider) { collider.InsertInList(&m_TerrainColliders); }

    // World height of a stored sample, no clamping.
    float GetStoredHeight(int x, int y) const { return m_Heights[y + x * m_Height] * m_Scale.y * (1.0f / kMaxHeight); }
    // The Sobel normal at a sample, neighbours clamped into the grid.
    Vector3f CalculateNormalSobel(int x, int y) const;

    static const char* GetTypeString() { return "Heightmap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    static int ChooseLevels(int resolution);
    float GetClampedHeight(int x, int y) const;
    float GetHeightRespectingNeighbors(int x, int y, const TerrainNeighborLinks* neighbors) const;
    Vector3f CalculateNormalSobelRespectingNeighbors(int x, int y, const TerrainNeighborLinks* neighbors) const;
    void FillPatchGrid(int x, int y, int level, float* grid) const;
    void RecalculateMinMaxHeight(int x, int y, int level);
    float ComputeMaximumHeightError(int x, int y, int level) const;
    void PrecomputeError(int xBase, int yBase, int width, int height, bool delayLOD);
    void ResizePatchData();
    bool BuildPhysicsDescription(TerrainHeightFieldDescription& description, uint32_t*& samples) const;
    void CreatePhysicsShape();
    void RecreatePhysicsShape();
    void ReleasePhysicsShape();
    void NotifyColliders();
    void NotifyUsers(TerrainChangedFlags flags);

    TerrainDataUsers* m_TerrainData;
    dynamic_array<int16_t> m_Heights;
    dynamic_array<float> m_PrecomputedError;
    dynamic_array<float> m_MinMaxPatchHeights;
    ListElement m_TerrainColliders;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Levels;
    float m_Thickness;
    Vector3f m_Scale;
    void* m_PhysicsHeightField;
};

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
}

#pragma once
// A terrain's scattered details (grass, flowers, rocks): the detail prototypes and, on a square grid
// of patches, the count of each prototype's instances in every detail cell.

#include "Foundation/Memory/StlAllocator.h"
#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Terrain/TerrainServices.h"

#include <cstdint>
#include <vector>

enum DetailRenderMode
{
    kDetailBillboard = 0,
    kDetailMeshLit = 1,
    kDetailMeshGrass = 2,
};

struct DetailPrototype
{
    int prototype = 0;         // instance id of the prefab game object (0: none)
    int prototypeTexture = 0;  // instance id of the quad's texture (0: none)
    float minWidth = 1.0f, maxWidth = 2.0f;
    float minHeight = 1.0f, maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBAf healthyColor = ColorRGBAf(67 / 255.0f, 249 / 255.0f, 42 / 255.0f, 1.0f);
    ColorRGBAf dryColor = ColorRGBAf(205 / 255.0f, 188 / 255.0f, 26 / 255.0f, 1.0f);
    float lightmapFactor = 1.0f;
    int renderMode = kDetailMeshGrass;
    int usePrototypeMesh = 0;
};

template<class T>
using TerrainVector = std::vector<T, stl_allocator<T, kMemTerrain> >;

struct DetailPatch
{
    AABB bounds = AABB(Vector3f(), Vector3f());
    bool dirty = false;
    TerrainVector<uint8_t> layerIndices;
    // Slot k's counts: cell (x, y) at (k x S + y) x S + x, S the samples per patch side.
    TerrainVector<uint8_t> numberOfObjects;
};

class DetailDatabase
{
public:
    explicit DetailDatabase(TerrainDataUsers* terrainData = nullptr);

    void SetDetailResolution(int patchCount, int patchSamples);
    int GetPatchCount() const { return m_PatchCount; }
    int GetPatchSamples() const { return m_PatchSamples; }
    int GetResolution() const { return m_PatchCount * m_PatchSamples; }

    int GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight, int* buffer) const;
    void GetLayer(int xBase, int yBase, int width, int height, int layer, int* out) const;
    void SetLayer(int xBase, int yBase, int width, int height, int layer, const int* in);

    void ResetDirtyDetails();
    bool IsPatchEmpty(int x, int y) const { return GetPatch(x, y).layerIndices.empty(); }
    bool IsPatchDirty(int x, int y) const { return GetPatch(x, y).dirty; }
    const DetailPatch& GetPatch(int x, int y) const { return m_Patches[static_cast<size_t>(x + y * m_PatchCount)]; }

    const TerrainVector<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    void SetDetailPrototypes(const TerrainVector<DetailPrototype>& prototypes);
    void RemoveDetailPrototype(int index);
    bool ArePrototypesDirty() const { return m_PrototypesDirty; }

    // Load-time repairs: patches that do not match the resolution, and slots naming missing layers.
    void CheckConsistency();
    void RemoveInvalidLayers();

    // Test and loading access to the stored patches.
    TerrainVector<DetailPatch>& GetPatches() { return m_Patches; }

private:
    struct Window
    {
        int px0, px1, py0, py1;
    };
    Window GetPatchWindow(int xBase, int yBase, int width, int height) const;
    bool GetLocalWindow(int px, int py, int xBase, int yBase, int width, int height, int& lx0, int& lx1, int& ly0,
                        int& ly1) const;

    bool m_PrototypesDirty;
    TerrainVector<DetailPatch> m_Patches;
    TerrainVector<DetailPrototype> m_DetailPrototypes;
    TerrainDataUsers* m_TerrainData;
    int m_PatchCount;
    int m_PatchSamples;
    ColorRGBAf m_WavingGrassTint;
    float m_WavingGrassStrength;
    float m_WavingGrassAmount;
    float m_WavingGrassSpeed;
};

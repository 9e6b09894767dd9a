#pragma once
// A terrain's scattered details (grass, flowers, rocks): the detail prototypes and, on a square grid
// of patches, the count of each prototype's instances in every detail cell.

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Random/Rand.h"
#include "Math/Color.h"
#include "Math/Geometry/AABB.h"
#include "Math/Rect.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Objects/GameObjects/GameObject.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/TransferPPtr.h"
#include "Terrain/TerrainServices.h"
#include "Terrain/TreeDatabase.h"
#include "Textures/Texture2D.h"

#include <cstdint>
#include <vector>

class Heightmap;
class Mesh;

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

    // Render data (not stored): the prefab's mesh or the textured quad, UVs in atlas space.
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> triangles;

    static const char* GetTypeString() { return "DetailPrototype"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A prototype as scripts see it (the managed DetailPrototype's fields in their order), its object
// references as instance ids (0: none). It has no lightmap factor: reading leaves it out, and a
// prototype made from this form keeps the default 1.
struct DetailPrototypeScriptingForm
{
    int prototype = 0;
    int prototypeTexture = 0;
    ColorRGBAf healthyColor;
    ColorRGBAf dryColor;
    float minWidth = 0.0f, maxWidth = 0.0f;
    float minHeight = 0.0f, maxHeight = 0.0f;
    float noiseSpread = 0.0f;
    float bendFactor = 0.0f;
    int renderMode = 0;
    int usePrototypeMesh = 0;
};
void DetailPrototypeToManaged(const DetailPrototype& native, DetailPrototypeScriptingForm& managed);
// The native record becomes a fresh prototype (default lightmap factor, no render data) with the form's fields.
void DetailPrototypeFromManaged(const DetailPrototypeScriptingForm& managed, DetailPrototype& native);

template<class T>
using TerrainVector = std::vector<T, stl_allocator<T, kMemTerrain> >;

// The detail grid's bounds as scripts see them (TerrainData's detail-resolution limits).
enum
{
    kMinimumDetailResolutionPerPatch = 8,
    kMaximumDetailResolutionPerPatch = 1000,
    kMaximumDetailPatchCount = 10000
};

struct DetailPatch
{
    AABB bounds = AABB(Vector3f(), Vector3f());
    bool dirty = false;
    TerrainVector<uint8_t> layerIndices;
    // Slot k's counts: cell (x, y) at (k x S + y) x S + x, S the samples per patch side.
    TerrainVector<uint8_t> numberOfObjects;

    static const char* GetTypeString() { return "DetailPatch"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(layerIndices, "layerIndices");
        transfer.Align();
        transfer.Transfer(numberOfObjects, "numberOfObjects");
        transfer.Align();
    }
};

class DetailDatabase
{
public:
    // The tree database is the owner's; its records are stored inside this one. Without one, stored
    // tree records are read and dropped, and none are written.
    explicit DetailDatabase(TerrainDataUsers* terrainData = nullptr, TreeDatabase* trees = nullptr, Heightmap* heightmap = nullptr);
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    static const char* GetTypeString() { return "DetailDatabase"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Negative values count as 0; a patch count above kMaximumDetailPatchCount, samples above
    // kMaximumDetailResolutionPerPatch or a grid the memory cannot hold are logged and change nothing (false).
    bool SetDetailResolution(int patchCount, int patchSamples);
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

    // Render data and the detail atlas. SetupPrototypes writes one texture (or null) per prototype.
    void SetupPrototypes(Texture2D** textures);
    void RefreshPrototypes();
    void RefreshPrototypesIfDirty()
    {
        if (m_PrototypesDirty)
            RefreshPrototypes();
    }
    void AwakeFromLoadThreaded();
    void AwakeFromLoad() { RefreshPrototypes(); }
    void BuildAtlasFromPreloadData();
    void PackAtlas(Texture2D** textures, int count, RectT<float>* rects, bool upload);
    void RemapPrototypeUVs(const RectT<float>* rects);
    Texture2D* GetAtlasTexture() const { return m_AtlasTexture; }
    void Cleanup();

    // Patch meshes: one mesh of patch (px, py) for a render mode, null when it would be empty. The
    // caller owns the mesh.
    Mesh* BuildMesh(int px, int py, const Vector3f& terrainSize, int renderMode, float density);
    void ComputeVertexAndIndexCount(const DetailPatch& patch, int renderMode, float density, int& vertexCount, int& indexCount) const;
    void GenerateMesh(Mesh& mesh, int px, int py, const Vector3f& terrainSize, int renderMode, float density, int vertexCount,
                      int indexCount);
    // Test access to the render data.
    TerrainVector<DetailPrototype>& GetWritableDetailPrototypes() { return m_DetailPrototypes; }

    // Load-time repairs: patches that do not match the resolution, and slots naming missing layers.
    void CheckConsistency();
    void RemoveInvalidLayers();

    // Test and loading access to the stored patches.
    TerrainVector<DetailPatch>& GetPatches() { return m_Patches; }
    TerrainVector<int>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }
    const ColorRGBAf& GetWavingGrassTint() const { return m_WavingGrassTint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }
    void SetWavingGrass(const ColorRGBAf& tint, float strength, float amount, float speed);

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
    TreeDatabase* m_TreeDatabase;
    int m_PatchCount;
    int m_PatchSamples;
    TerrainVector<Vector3f> m_RandomRotations;
    ColorRGBAf m_WavingGrassTint;
    float m_WavingGrassStrength;
    float m_WavingGrassAmount;
    float m_WavingGrassSpeed;
    TerrainVector<int> m_PreloadTextureAtlasData;  // instance ids of the atlas textures, in atlas order

    Heightmap* m_Heightmap;
    Texture2D* m_AtlasTexture;
    // The rectangles of an atlas packed while loading, until the first refresh adopts it.
    TerrainVector<RectT<float> > m_PreloadRects;
    Rand m_Random;
};

template<class TransferFunction>
void DetailPrototype::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    PPtr<GameObject> prefab = PPtr<GameObject>::FromInstanceID(prototype);
    PPtr<Texture2D> texture = PPtr<Texture2D>::FromInstanceID(prototypeTexture);
    transfer.Transfer(prefab, "prototype");
    transfer.Transfer(texture, "prototypeTexture");
    prototype = prefab.GetInstanceID();
    prototypeTexture = texture.GetInstanceID();
    transfer.Transfer(minWidth, "minWidth");
    transfer.Transfer(maxWidth, "maxWidth");
    transfer.Transfer(minHeight, "minHeight");
    transfer.Transfer(maxHeight, "maxHeight");
    transfer.Transfer(noiseSpread, "noiseSpread");
    transfer.Transfer(bendFactor, "bendFactor");
    transfer.Transfer(healthyColor, "healthyColor");
    transfer.Transfer(dryColor, "dryColor");
    transfer.Transfer(lightmapFactor, "lightmapFactor");
    transfer.Transfer(renderMode, "renderMode");
    transfer.Transfer(usePrototypeMesh, "usePrototypeMesh");
    // Layers stored before the flag existed draw their prefab's mesh when the prefab is there.
    if (transfer.IsOldVersion(1))
        usePrototypeMesh = prefab.Dereference() != nullptr ? 1 : 0;
}

template<class TransferFunction>
void DetailDatabase::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Patches, "m_Patches");
    transfer.Transfer(m_DetailPrototypes, "m_DetailPrototypes");
    transfer.Transfer(m_PatchCount, "m_PatchCount");
    transfer.Transfer(m_PatchSamples, "m_PatchSamples");
    transfer.Transfer(m_RandomRotations, "m_RandomRotations");
    transfer.Transfer(m_WavingGrassTint, "WavingGrassTint");
    transfer.Transfer(m_WavingGrassStrength, "m_WavingGrassStrength");
    transfer.Transfer(m_WavingGrassAmount, "m_WavingGrassAmount");
    transfer.Transfer(m_WavingGrassSpeed, "m_WavingGrassSpeed");
    TreeDatabase dropped;
    TreeDatabase& trees = m_TreeDatabase != nullptr ? *m_TreeDatabase : dropped;
    trees.Transfer(transfer);
    if (transfer.IsVersionSmallerOrEqual(1))
        trees.SetNeedUpgradeScaledTreePrototypes(true);
    TerrainVector<PPtr<Texture2D> > preload;
    preload.reserve(m_PreloadTextureAtlasData.size());
    for (int id : m_PreloadTextureAtlasData)
        preload.push_back(PPtr<Texture2D>::FromInstanceID(id));
    transfer.Transfer(preload, "m_PreloadTextureAtlasData");
    m_PreloadTextureAtlasData.clear();
    for (const PPtr<Texture2D>& texture : preload)
        m_PreloadTextureAtlasData.push_back(texture.GetInstanceID());
    if (transfer.IsReading())
        m_PrototypesDirty = true;
}

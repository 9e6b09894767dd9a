// The terrain manager's queries and the terrain's lightmap, bounds, quad mesh and tree editing:
// active terrains in enabling order, heights on the terrain's edges, lightmap index offsets that
// leave the "none" values alone (also for the lighting data's renderer entries), the stand-alone
// patch meshes and patch geometry, a new terrain game object, and trees added, removed and
// re-seated after delayed height changes.
#include "Terrain/Terrain.h"
#include "Terrain/TerrainData.h"
#include "Terrain/TerrainManager.h"
#include "Terrain/TerrainPatchGeometry.h"
#include "Terrain/TerrainPatchRenderer.h"
#include "Terrain/Tests/TerrainTestSupport.h"
#include "Terrain/TreeRenderer.h"

#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/NullGfxDevice.h"
#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace terraintest;

namespace
{
struct ScopedNullDevice
{
    struct Device : NullGfxDevice
    {
        Device() { m_Renderer = kGfxRendererNull; }
    };
    ScopedNullDevice()
    {
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
    }
    ~ScopedNullDevice()
    {
        SetGfxDeviceForCurrentThread(nullptr);
        SetMainGfxDevice(nullptr);
    }
    Device device;
};

TerrainData* MakeSlopedData(const char* name)
{
    TerrainData* data = NewObject<TerrainData>();
    data->SetName(name);
    Heightmap& heights = data->GetHeightmap();
    heights.SetResolution(33);
    std::vector<float> values(33 * 33);
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            values[size_t(z) * 33 + x] = 0.25f + 0.5f * float(x + z) / 64.0f;
    heights.SetHeights(0, 0, 33, 33, values.data(), false);
    heights.SetSize(Vector3f(64, 8, 64));
    return data;
}

Terrain* MakeTerrain(TerrainData* data, const Vector3f& position)
{
    GameObject* object = NewObject<GameObject>();
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*object, transform);
    transform->SetLocalPosition(position);
    Terrain* terrain = NewObject<Terrain>();
    terrain->Reset();
    GameObject::AddComponentInternal(*object, terrain);
    terrain->SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
    return terrain;
}

TEST(TerrainManager, ActiveTerrainsHeightsLightmapsAndMeshes)
{
    TerrainManager manager;
    EXPECT_EQ(manager.GetActiveTerrain(), nullptr);
    TerrainData* data = MakeSlopedData("Hills");
    Terrain* a = MakeTerrain(data, Vector3f(10, 2, 20));
    Terrain* b = MakeTerrain(nullptr, Vector3f(-5, 0, 0));
    manager.AddTerrain(*a);
    manager.AddTerrain(*b);
    manager.AddTerrain(*a);
    ASSERT_EQ(manager.GetActiveTerrainCount(), 2u);
    EXPECT_EQ(manager.GetActiveTerrain(), a);
    EXPECT_EQ(manager.GetActiveTerrainAt(1), b);

    // Heights: the far edge (nx = 1) is on the terrain, a little beyond it is not; only terrain data answers.
    const Heightmap& heights = data->GetHeightmap();
    struct HeightCase
    {
        const char* name;
        Object* object;
        Vector3f point;
        bool inside;
        float expected;
    };
    Mesh* notTerrain = NewObject<Mesh>();
    const HeightCase heightCases[] = {
        {"middle", data, Vector3f(42, 0, 52), true, heights.GetInterpolatedHeight(0.5f, 0.5f) + 2.0f},
        {"far edge", data, Vector3f(74, 0, 52), true, heights.GetInterpolatedHeight(1.0f, 0.5f) + 2.0f},
        {"origin corner", data, Vector3f(10, 0, 20), true, heights.GetInterpolatedHeight(0.0f, 0.0f) + 2.0f},
        {"just beyond", data, Vector3f(74.01f, 0, 52), false, 0.0f},
        {"before the origin", data, Vector3f(42, 0, 19.99f), false, 0.0f},
        {"not terrain data", notTerrain, Vector3f(42, 0, 52), false, 0.0f},
        {"nothing", nullptr, Vector3f(42, 0, 52), false, 0.0f},
    };
    for (const HeightCase& c : heightCases)
    {
        SCOPED_TRACE(c.name);
        float height = -1.0f;
        EXPECT_EQ(manager.GetInterpolatedHeight(c.object, Vector3f(10, 2, 20), c.point, height), c.inside);
        if (c.inside)
        {
            EXPECT_FLOAT_EQ(height, c.expected);
        }
    }
    EXPECT_EQ(manager.GetTerrainSize(data), Vector3f(64, 8, 64));
    EXPECT_EQ(manager.GetTerrainSize(notTerrain), Vector3f(0, 0, 0));

    // Lightmap indices: the renderers' rule for one index, then offsets from a first value on that
    // never touch 0xFFFE and 0xFFFF.
    StartLog();
    a->SetLightmapIndex(70000, 0);
    EXPECT_EQ(CountLogLines("Lightmap index must be less than 65535"), 1);
    EXPECT_EQ(a->GetLightmapIndex(0), 0xFFFF);
    a->SetLightmapIndex(-1, 1);
    EXPECT_EQ(a->GetLightmapIndex(1), 0xFFFF);
    struct OffsetCase
    {
        int baked, realtime;
        int bakedAfter, realtimeAfter;
    };
    const OffsetCase offsets[] = {{3, 0xFFFE, 13, 0xFFFE}, {0xFFFF, 5, 0xFFFF, 105}};
    Terrain* terrains[2] = {a, b};
    for (int i = 0; i < 2; ++i)
    {
        terrains[i]->SetLightmapIndex(offsets[i].baked, 0);
        terrains[i]->SetLightmapIndex(offsets[i].realtime, 1);
    }
    manager.OffsetLightmapIndices(2, 10, 4, 100);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(terrains[i]->GetLightmapIndex(0), offsets[i].bakedAfter) << i;
        EXPECT_EQ(terrains[i]->GetLightmapIndex(1), offsets[i].realtimeAfter) << i;
    }
    b->SetLightmapIndex(1, 0);
    manager.OffsetLightmapIndices(2, 10, 4, 100);
    EXPECT_EQ(b->GetLightmapIndex(0), 1);  // below the first value
    // The real-time scale-offset reaches the renderers combined with the dynamic UV scale-offset.
    a->SetLightmapScaleOffset(Vector4f(2, 3, 0.5f, 0.25f), 1);
    EXPECT_EQ(a->GetEffectiveLightmapScaleOffset(1), Vector4f(2, 3, 0.5f, 0.25f));
    // Reset: every terrain not kept across loads loses its lightmaps.
    b->SetIsPersistent(true);
    manager.ResetLightmaps();
    EXPECT_EQ(a->GetLightmapIndices(), 0xFFFFFFFFu);
    EXPECT_EQ(a->GetLightmapScaleOffset(1), Vector4f(1, 1, 0, 0));
    EXPECT_EQ(b->GetLightmapIndex(0), 1);
    b->SetIsPersistent(false);

    // Bounds: the root patch moved by the position; without data, a zero box at the position.
    const AABB bounds = manager.GetWorldBounds(*a);
    EXPECT_EQ(bounds.GetCenter(), heights.GetBounds().GetCenter() + Vector3f(10, 2, 20));
    EXPECT_EQ(bounds.GetExtent(), heights.GetBounds().GetExtent());
    EXPECT_EQ(manager.GetWorldBounds(*b).GetCenter(), Vector3f(-5, 0, 0));
    EXPECT_EQ(manager.GetTerrainPosition(*a), Vector3f(10, 2, 20));
    EXPECT_EQ(manager.GetTerrainData(*a), data);

    // The quad mesh: made once, four vertices on the unit square, two triangles.
    Mesh* quad = manager.GetQuadMesh(*a);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(manager.GetQuadMesh(*a), quad);
    EXPECT_EQ(quad->GetHideFlags(), 61);
    ASSERT_EQ(quad->GetVertexCount(), 4u);
    Vector3f corners[4];
    quad->ExtractVertexArray(corners);
    EXPECT_EQ(corners[1], Vector3f(1, 0, 0));
    EXPECT_EQ(corners[2], Vector3f(0, 0, 1));
    EXPECT_EQ(corners[3], Vector3f(1, 0, 1));
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    quad->GetTriangles(triangles, 0);
    EXPECT_EQ(std::vector<uint32_t>(triangles.begin(), triangles.end()), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));

    // The stand-alone patch meshes: the four finest patches, z outer, x inner, with the patch's vertices.
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    EXPECT_FALSE(manager.CreatePatchMeshes(notTerrain, Vector3f(0, 0, 0), meshes));
    ASSERT_TRUE(manager.CreatePatchMeshes(data, Vector3f(0, 0, 0), meshes));
    ASSERT_EQ(meshes.size(), 4u);
    const char* names[4] = {"Hills[0][0]", "Hills[1][0]", "Hills[0][1]", "Hills[1][1]"};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(meshes[i]->GetName(), names[i]);
        ASSERT_EQ(meshes[i]->GetVertexCount(), size_t(kPatchVertexCount));
        Vector3f expected[kPatchVertexCount], got[kPatchVertexCount];
        heights.FillPatchVertices(expected, sizeof(Vector3f), int(i % 2), int(i / 2), 0);
        meshes[i]->ExtractVertexArray(got);
        for (int v : {0, 16, 144, 288})
            EXPECT_EQ(got[v], expected[v]) << v;
        EXPECT_EQ(meshes[i]->GetSubMesh(0).topology, kPrimitiveTriangleStrip);
        DestroySingleObject(meshes[i]);
    }

    // A new terrain game object: a transform and a terrain on the data; no collider without the
    // terrain physics module.
    GameObject* made = manager.CreateTerrainGameObject(data);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "Terrain");
    EXPECT_EQ(made->GetComponentCount(), 2);
    Terrain* madeTerrain = static_cast<Terrain*>(made->QueryComponentImplementation(kClassIDTerrain));
    ASSERT_NE(madeTerrain, nullptr);
    EXPECT_EQ(madeTerrain->GetTerrainData(), data);
    EXPECT_EQ(made->QueryComponentImplementation(kClassIDTerrainCollider), nullptr);
    DestroyObjectHighLevel(made);

    manager.RemoveTerrain(*a);
    manager.RemoveTerrain(*a);
    EXPECT_EQ(manager.GetActiveTerrain(), b);
    manager.RemoveTerrain(*b);
    DestroyObjectHighLevel(&a->GetGameObject());
    DestroyObjectHighLevel(&b->GetGameObject());
    DestroySingleObject(notTerrain);
    DestroySingleObject(data);
}

TEST(Terrain, TreesAreAddedRemovedAndReseatedAfterDelayedHeights)
{
    ScopedNullDevice device;
    TerrainData* data = MakeSlopedData("Trees");
    TreeDatabase& trees = data->GetTreeDatabase();
    TreePrototype prototypes[1];
    trees.SetTreePrototypes(prototypes, 1);
    Terrain* terrain = MakeTerrain(data, Vector3f(0, 0, 0));
    GameObject* view = NewObject<GameObject>();
    GameObject::AddComponentInternal(*view, NewObject<Transform>());
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    GameObject::AddComponentInternal(*view, camera);
    ASSERT_NE(terrain->GetRenderersForCamera(*camera, true), nullptr);

    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0.0f, 0.5f);
    terrain->AddTreeInstance(tree);
    ASSERT_EQ(trees.GetInstances().size(), 1u);
    EXPECT_NEAR(trees.GetInstances()[0].position.y, 0.25f + 0.5f * 32.0f / 64.0f, 1e-3f);
    TreeRenderer* first = terrain->GetCameraRenderers()[0].trees;
    ASSERT_NE(first, nullptr);
    TreeInstance refused;
    refused.index = 4;
    terrain->AddTreeInstance(refused);
    EXPECT_EQ(trees.GetInstances().size(), 1u);
    tree.position = Vector3f(0.25f, 0.0f, 0.25f);
    terrain->AddTreeInstance(tree);
    EXPECT_EQ(trees.GetInstances().size(), 2u);
    EXPECT_EQ(terrain->GetCameraRenderers()[0].trees, first);  // the existing renderer took the new tree

    // Delayed heights: the patches wait with an unknown error until the modification is applied;
    // then the trees stand on the new heights.
    std::vector<float> flat(33 * 33, 0.75f);
    data->GetHeightmap().SetHeights(0, 0, 33, 33, flat.data(), true);
    EXPECT_TRUE(std::isinf(data->GetHeightmap().GetPrecomputedError(0, 0, 0)));
    terrain->ApplyDelayedHeightmapModification();
    EXPECT_FALSE(std::isinf(data->GetHeightmap().GetPrecomputedError(0, 0, 0)));
    for (const TreeInstance& placed : trees.GetInstances())
        EXPECT_NEAR(placed.position.y, 0.75f, 1e-3f);

    terrain->RemoveTrees(Vector2f(0.25f, 0.25f), 0.01f, -1);
    ASSERT_EQ(trees.GetInstances().size(), 1u);
    EXPECT_FLOAT_EQ(trees.GetInstances()[0].position.x, 0.5f);
    terrain->RemoveTrees(Vector2f(0.9f, 0.9f), 0.01f, -1);
    EXPECT_EQ(trees.GetInstances().size(), 1u);

    terrain->Flush();
    DestroyObjectHighLevel(view);
    DestroyObjectHighLevel(&terrain->GetGameObject());
    DestroySingleObject(data);
}
// The stand-alone patch geometry the lighting code asks for: the finest patches whose world box
// overlaps a box (strictly on every axis), z outer, x inner, each with the 289 positions of its
// samples (relative to the terrain), the full strip and one sub-mesh with the patch's world box.
TEST(TerrainManager, PatchGeometryOfThePatchesOverlappingABox)
{
    TerrainManager manager;
    TerrainData* data = MakeSlopedData("Hills");  // 33 x 33 samples 2 apart: 2 x 2 finest patches 32 wide
    const Heightmap& heights = data->GetHeightmap();
    const Vector3f position(10, 2, 20);
    dynamic_array<SharedMeshData*> geometry(kMemTempAlloc);
    GameObject* notTerrain = NewObject<GameObject>();
    EXPECT_FALSE(manager.CollectPatchGeometry(notTerrain, position, geometry, AABB(Vector3f(0, 0, 0), Vector3f(100, 100, 100))));
    EXPECT_TRUE(geometry.empty());
    DestroySingleObject(notTerrain);

    // The terrain spans x 10..74, z 20..84, y 4..8 (heights 0.25..0.75 of 8, raised by 2).
    struct Case
    {
        const char* what;
        Vector3f center, extent;
        std::vector<int> patches;  // x + 2 z
    } cases[] = {
        {"the whole terrain", Vector3f(42, 6, 52), Vector3f(40, 10, 40), {0, 1, 2, 3}},
        {"inside patch (1, 0)", Vector3f(60, 6, 30), Vector3f(1, 10, 1), {1}},
        {"touching patch (0, 0) at x 42", Vector3f(46, 6, 30), Vector3f(4, 10, 1), {1}},
        {"across the middle", Vector3f(42, 6, 52), Vector3f(1, 10, 1), {0, 1, 2, 3}},
        {"below the lowest height", Vector3f(42, 1, 52), Vector3f(40, 1, 40), {}},
        {"beside the terrain", Vector3f(200, 6, 52), Vector3f(10, 10, 10), {}},
    };
    const dynamic_array<uint16_t>& strip = GetPatchIndexStrip(15);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        geometry.resize_uninitialized(0);
        ASSERT_TRUE(manager.CollectPatchGeometry(data, position, geometry, AABB(c.center, c.extent)));
        ASSERT_EQ(geometry.size(), c.patches.size());
        for (size_t k = 0; k < geometry.size(); ++k)
        {
            const int px = c.patches[k] % 2, pz = c.patches[k] / 2;
            SharedMeshData& patch = *geometry[k];
            const VertexData& vertices = patch.m_VertexData;
            ASSERT_EQ(vertices.GetVertexCount(), uint32_t(kPatchVertexCount));
            EXPECT_EQ(vertices.GetChannelMask(), 1u << kShaderChannelVertex) << "positions only";
            // Every sample of the patch once, at its place and stored height.
            std::vector<int> seen(kPatchVertexCount, 0);
            for (int v = 0; v < kPatchVertexCount; ++v)
            {
                Vector3f p;
                std::memcpy(&p, vertices.GetChannelPointer(kShaderChannelVertex) + size_t(v) * vertices.GetChannelStride(kShaderChannelVertex),
                            sizeof(p));
                const int ix = int(std::lround(p.x / 2.0f)) - px * 16, iz = int(std::lround(p.z / 2.0f)) - pz * 16;
                ASSERT_TRUE(ix >= 0 && ix <= 16 && iz >= 0 && iz <= 16) << v;
                ++seen[size_t(iz * 17 + ix)];
                const int x = px * 16 + ix, z = pz * 16 + iz;
                const double sample = std::floor((0.25 + 0.5 * double(x + z) / 64.0) * 32766.0 + 0.5);
                EXPECT_NEAR(p.y, sample * 8.0 / 32766.0, 1e-4) << v;
            }
            EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kPatchVertexCount);
            ASSERT_EQ(patch.GetIndexCount(), uint32_t(strip.size()));
            EXPECT_TRUE(std::equal(strip.begin(), strip.end(), patch.GetIndices()));
            ASSERT_EQ(patch.m_SubMeshes.size(), 1u);
            const SubMesh& sub = patch.m_SubMeshes[0];
            EXPECT_EQ(sub.topology, kPrimitiveTriangleStrip);
            EXPECT_EQ(sub.indexCount, uint32_t(strip.size()));
            EXPECT_EQ(sub.firstByte, 0u);
            EXPECT_EQ(sub.firstVertex, 0u);
            EXPECT_EQ(sub.vertexCount, uint32_t(kPatchVertexCount));
            EXPECT_EQ(sub.localAABB.GetCenter(), heights.GetPatchBounds(px, pz, 0).GetCenter() + position);
            EXPECT_EQ(sub.localAABB.GetExtent(), heights.GetPatchBounds(px, pz, 0).GetExtent());
            patch.Release();
        }
    }
    DestroySingleObject(data);
}

// The lighting data's renderer entries by object id: only live terrains move, and only their
// indices below 0xFFFE; a terrain need not be active.
TEST(TerrainManager, RendererEntriesOffsetTheLightmapIndicesOfLiveTerrains)
{
    TerrainManager manager;
    Terrain* a = MakeTerrain(nullptr, Vector3f(0, 0, 0));
    Terrain* b = MakeTerrain(nullptr, Vector3f(0, 0, 0));
    Terrain* c = MakeTerrain(nullptr, Vector3f(0, 0, 0));
    Terrain* untouched = MakeTerrain(nullptr, Vector3f(0, 0, 0));
    a->SetLightmapIndices(3u | (7u << 16));
    b->SetLightmapIndices(0xFFFEu | (2u << 16));
    c->SetLightmapIndices(5u | (0xFFFFu << 16));
    untouched->SetLightmapIndices(1u | (1u << 16));
    GameObject* other = NewObject<GameObject>();
    GameObject* gone = NewObject<GameObject>();
    const int32_t goneID = gone->GetInstanceID();
    DestroySingleObject(gone);
    const int32_t ids[] = {a->GetInstanceID(), other->GetInstanceID(), b->GetInstanceID(), goneID, 0, c->GetInstanceID()};
    manager.OffsetRendererLightmapIndices(ids, sizeof(ids) / sizeof(ids[0]), 10, 100);
    const struct
    {
        Terrain* terrain;
        uint16_t baked, realtime;
    } expected[] = {{a, 13, 107}, {b, 0xFFFE, 102}, {c, 15, 0xFFFF}, {untouched, 1, 1}};
    for (const auto& e : expected)
    {
        EXPECT_EQ(e.terrain->GetLightmapIndex(0), e.baked);
        EXPECT_EQ(e.terrain->GetLightmapIndex(1), e.realtime);
    }
    // The offset wraps in 16 bits.
    const int32_t one[] = {a->GetInstanceID()};
    manager.OffsetRendererLightmapIndices(one, 1, 0xFFF5, 0);
    EXPECT_EQ(a->GetLightmapIndex(0), 2);  // 13 + 0xFFF5 = 0x10002
    DestroySingleObject(other);
    for (Terrain* t : {a, b, c, untouched})
        DestroyObjectHighLevel(&t->GetGameObject());
}

}  // namespace

// LOD-group trees and the Tree component: a prefab's mesh renderers become one renderer per
// instance with the levels that list them, registered with the tree renderer's own LOD groups; the
// wind asset comes from the prefab's Tree components, and the visible renderers get their
// instance's wind sheet once a frame; a billboard last level draws the prefab's billboard asset
// with the billboard form of that wind. A Tree in the scene fills its renderer's wind properties.
#include "Terrain/Terrain.h"
#include "Terrain/TerrainData.h"
#include "Terrain/TerrainManager.h"
#include "Terrain/Tests/TerrainTestSupport.h"
#include "Terrain/Tree.h"
#include "Terrain/TreeRenderer.h"
#include "Terrain/WindZone.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/NullGfxDevice.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Math/Quaternion.h"
#include "Meshes/Mesh.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Renderers/BillboardAsset.h"
#include "Renderers/BillboardRenderer.h"
#include "Renderers/LODGroup.h"
#include "Renderers/LODGroupManager.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace terraintest;

namespace
{
struct ScopedDevice
{
    struct Device : NullGfxDevice
    {
        Device() { m_Renderer = kGfxRendererNull; }
    };
    ScopedDevice() : previous(GetGraphicsCapabilities().hasRenderToTexture)
    {
        GetGraphicsCapabilities().hasRenderToTexture = false;
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
    }
    ~ScopedDevice()
    {
        SetGfxDeviceForCurrentThread(nullptr);
        SetMainGfxDevice(nullptr);
        GetGraphicsCapabilities().hasRenderToTexture = previous;
    }
    bool previous;
    Device device;
};

// Destroys what a test made, last first; by instance id, since a game object takes its children along.
struct Objects
{
    std::vector<int> made;
    template<class T>
    T* Make()
    {
        T* object = NewObject<T>();
        made.push_back(object->GetInstanceID());
        return object;
    }
    ~Objects()
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
            {
                if (GameObject* go = dynamic_cast<GameObject*>(object))
                    DestroyObjectHighLevel(go);
                else if (dynamic_cast<Qorva::Component*>(object) == nullptr)
                    DestroySingleObject(object);
            }
    }
};

// A directional wind zone (blowing along +z) in the wind manager, with the given main strength
// (its default when negative).
WindZone* AddWindZone(Objects& objects, float main = -1.0f)
{
    GameObject* zoneObject = objects.Make<GameObject>();
    GameObject::AddComponentInternal(*zoneObject, NewObject<Transform>());
    WindZone* zone = NewObject<WindZone>();
    GameObject::AddComponentInternal(*zoneObject, zone);
    if (main >= 0.0f)
        zone->SetWindMain(main);
    zone->AddToManager();
    return zone;
}

Vector4f SheetVector(const ShaderPropertySheet* sheet, const char* name)
{
    const int at = sheet != nullptr ? sheet->FindProperty(Tinctor::FastPropertyName(name), kShaderPropVector) : -1;
    if (at < 0)
        return Vector4f(-9, -9, -9, -9);
    const ColorRGBAf v = sheet->GetVector(at);
    return Vector4f(v.r, v.g, v.b, v.a);
}

struct TreeParts
{
    GameObject* go;
    Transform* transform;
    MeshRenderer* renderer;
    Tree* tree;
};

// A game object with a mesh filter, a mesh renderer with one material and (optionally) a Tree.
TreeParts MakeTreePart(Objects& objects, const char* name, Mesh* mesh, Material* material, SpeedTreeWindAsset* asset, bool withTree)
{
    TreeParts parts;
    parts.go = objects.Make<GameObject>();
    parts.go->SetName(name);
    parts.transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*parts.go, parts.transform);
    MeshFilter* filter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*parts.go, filter);
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    parts.renderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*parts.go, parts.renderer);
    parts.renderer->SetMaterialCount(1);
    parts.renderer->SetMaterial(PPtr<Material>(material), 0);
    parts.tree = nullptr;
    if (withTree)
    {
        parts.tree = NewObject<Tree>();
        GameObject::AddComponentInternal(*parts.go, parts.tree);
        parts.tree->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(asset));
    }
    return parts;
}

Mesh* MakeMesh(Objects& objects, float height)
{
    Mesh* mesh = objects.Make<Mesh>();
    const Vector3f vertices[3] = {Vector3f(-1, 0, -1), Vector3f(1, height, 1), Vector3f(-1, height, 1)};
    mesh->SetVertices(vertices, 3);
    const uint32_t indices[3] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

Material* MakeWindMaterial(Objects& objects, Shader& shader, float windQuality)
{
    Material* material = objects.Make<Material>();
    material->SetShader(&shader);
    material->GetSavedProperties().m_Floats[Tinctor::FastPropertyName("_WindQuality")] = windQuality;
    return material;
}

Shader* MakePlainShader(Objects& objects)
{
    Shader* shader = objects.Make<Shader>();
    shader->SetName("Test/SpeedTree");
    EXPECT_TRUE(shader->SetScript(QorvaStr(
        "Shader \"Test/SpeedTree\" { SubShader { Pass { Program \"vp\" { SubProgram \"glcore \" { \"v\" } } Program \"fp\" { "
        "SubProgram \"glcore \" { \"f\" } } } } }")));
    return shader;
}

// A LOD-group prefab "Spruce": part A (wind quality 1) in levels 0 and 1, part B (wind quality 0,
// scaled by 2, raised by 1) in level 2; both carry a Tree naming the asset.
struct LODPrefab
{
    GameObject* root;
    LODGroup* group;
    TreeParts a, b;
};

LODPrefab MakeLODPrefab(Objects& objects, Shader& shader, SpeedTreeWindAsset* asset, bool trees = true)
{
    LODPrefab prefab;
    Mesh* meshA = MakeMesh(objects, 6.0f);
    Mesh* meshB = MakeMesh(objects, 3.0f);
    prefab.a = MakeTreePart(objects, "A", meshA, MakeWindMaterial(objects, shader, 1.0f), asset, trees);
    prefab.b = MakeTreePart(objects, "B", meshB, MakeWindMaterial(objects, shader, 0.0f), asset, trees);
    prefab.root = objects.Make<GameObject>();
    prefab.root->SetName("Spruce");
    Transform* root = NewObject<Transform>();
    GameObject::AddComponentInternal(*prefab.root, root);
    prefab.a.transform->SetParent(root);
    prefab.b.transform->SetParent(root);
    prefab.b.transform->SetLocalPosition(Vector3f(0, 1, 0));
    prefab.b.transform->SetLocalScale(Vector3f(2, 2, 2));
    prefab.group = NewObject<LODGroup>();
    GameObject::AddComponentInternal(*prefab.root, prefab.group);
    std::vector<LOD> lods(3);
    lods[0].renderers.push_back(LODRenderer{PPtr<Renderer>(prefab.a.renderer)});
    lods[1].renderers.push_back(LODRenderer{PPtr<Renderer>(prefab.a.renderer)});
    lods[2].renderers.push_back(LODRenderer{PPtr<Renderer>(prefab.b.renderer)});
    lods[0].screenRelativeHeight = 0.5f;
    lods[1].screenRelativeHeight = 0.2f;
    lods[2].screenRelativeHeight = 0.05f;
    prefab.group->SetLODs(lods);
    prefab.group->SetSize(4.0f);
    return prefab;
}

TerrainData* MakeLODForest(Objects& objects, GameObject& prefab)
{
    TerrainData* data = objects.Make<TerrainData>();
    data->GetHeightmap().SetResolution(33);
    data->GetHeightmap().SetSize(Vector3f(100, 10, 100));
    TreeDatabase& trees = data->GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(&prefab);
    trees.SetTreePrototypes(&prototype, 1);
    TreeInstance first;
    first.position = Vector3f(0.2f, 0.1f, 0.3f);
    first.widthScale = 1.5f;
    first.heightScale = 2.0f;
    first.rotation = 0.5f;
    trees.GetInstances().push_back(first);
    TreeInstance hidden = first;
    hidden.position = Vector3f(0.6f, 0.0f, 0.6f);
    hidden.widthScale = 0.0f;  // disabled: never reaches the culling
    trees.GetInstances().push_back(hidden);
    return data;
}

void RenderOnce(TreeRenderer& renderer)
{
    Matrix4x4f projection, view, clip;
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 1000.0f);
    view.SetTranslate(-Vector3f(0, 10, 0));
    MultiplyMatrices4x4(projection, view, clip);
    renderer.Render(Vector3f(0, 10, 0), Vector3f(0, 0, 1), clip, 500.0f, 80.0f, 5.0f, 2);
}

void ExpectMatrixNear(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.GetPtr()[i], b.GetPtr()[i], 1e-5f) << "element " << i;
}

TEST(LODTrees, PrefabRenderersBecomeInstanceRenderersWithTheirLevels)
{
    ScopedDevice device;
    Objects objects;
    Shader* shader = MakePlainShader(objects);
    SpeedTreeWindAsset* asset = objects.Make<SpeedTreeWindAsset>();
    LODPrefab prefab = MakeLODPrefab(objects, *shader, asset);
    prefab.a.renderer->SetLightProbeUsage(2);
    prefab.a.renderer->SetReflectionProbeUsage(3);
    prefab.b.renderer->SetLightProbeUsage(0);
    TerrainData* data = MakeLODForest(objects, *prefab.root);
    TreeDatabase& trees = data->GetTreeDatabase();
    ASSERT_EQ(trees.GetPrototypes()[0].kind, kTreeKindLODGroup);
    const Vector3f terrainPosition(10, 0, 20);
    TreeRenderer renderer(trees, terrainPosition);
    RenderOnce(renderer);

    // One record per prefab renderer: A listed by levels 0 and 1 (mask 3), B by level 2 (mask 4).
    ASSERT_EQ(renderer.GetPrototypeRenderData().size(), 1u);
    const TreePrototypeRenderData& data0 = renderer.GetPrototypeRenderData()[0];
    ASSERT_EQ(data0.lodRenderers.size(), 2u);
    EXPECT_EQ(data0.lodRenderers[0].renderer, prefab.a.renderer->GetInstanceID());
    EXPECT_EQ(data0.lodRenderers[0].lodMask, 3u);
    EXPECT_EQ(data0.lodRenderers[1].lodMask, 4u);
    Matrix4x4f localB;
    localB.SetTRS(Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    ExpectMatrixNear(data0.lodRenderers[1].localMatrix, localB);
    EXPECT_EQ(data0.windAsset, asset->GetInstanceID());
    EXPECT_EQ(data0.windAssetObject, asset);

    // Two renderers per instance; the disabled instance's do not reach the culling.
    ASSERT_EQ(renderer.GetLODEntryCount(), 4u);
    EXPECT_FALSE(renderer.IsLODEntryDisabled(0));
    EXPECT_TRUE(renderer.IsLODEntryDisabled(2));
    dynamic_array<SceneNode, 16> nodes(kMemTempAlloc);
    dynamic_array<AABB> boxes(kMemTempAlloc);
    renderer.CollectRenderers(nodes, boxes);
    ASSERT_EQ(nodes.size(), 2u);
    const int source = renderer.GetLODSourceIndex();
    ASSERT_GE(source, 1);
    dynamic_array<LODGroupManager*> sources(kMemTempAlloc);
    sources.resize_initialized(1, nullptr);
    EXPECT_GT(CollectTreeLODSources(sources), source);
    EXPECT_EQ(sources[size_t(source)], renderer.GetLODGroups());
    EXPECT_EQ(nodes[0].lodDataIndex, source);
    EXPECT_EQ(nodes[0].lodIndexMask, 3u);
    EXPECT_EQ(nodes[1].lodIndexMask, 4u);
    EXPECT_EQ(nodes[0].lodGroupIndex, nodes[1].lodGroupIndex);
    EXPECT_EQ(nodes[0].layer, 2);

    // The instance's LOD group: at its foot, sized by the group's size and the larger scale.
    const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
    const TreeInstance& tree = trees.GetInstances()[0];
    const Vector3f foot = Vector3f(tree.position.x * 100.0f, tree.position.y * 10.0f, tree.position.z * 100.0f) + terrainPosition;
    const LODGroupData& record = renderer.GetLODGroups()->GetGroup(nodes[0].lodGroupIndex);
    EXPECT_NEAR(record.worldReferencePoint.x, foot.x, 1e-4f);
    EXPECT_NEAR(record.worldReferencePoint.z, foot.z, 1e-4f);
    EXPECT_FLOAT_EQ(record.worldSize, 4.0f * std::max(p.scale.y * 2.0f, std::max(p.scale.x, p.scale.z) * 1.5f));
    EXPECT_EQ(record.levelCount, 3);

    // Each renderer draws at the instance matrix (foot, turn about y, scale) times its local matrix.
    Matrix4x4f instance, expected;
    instance.SetTRS(foot, Quaternionf(0, std::sin(0.25f), 0, std::cos(0.25f)), Vector3f(1.5f, 2.0f, 1.5f));
    MultiplyMatrices4x4(instance, localB, expected);
    auto* b = static_cast<TreeIntermediateRenderer*>(nodes[1].renderer);
    ExpectMatrixNear(b->GetTransformInfoDoNotUpdate().worldMatrix, expected);
    EXPECT_EQ(b->GetKind(), TreeIntermediateRenderer::kTreeRendererLODMesh);
    EXPECT_EQ(b->GetMaterial(0), prefab.b.renderer->GetMaterial(0));
    // B's material turns the wind off; A's keeps it (both name the instance's wind entry).
    EXPECT_TRUE(b->IsWindDisabled());
    EXPECT_FALSE(static_cast<TreeIntermediateRenderer*>(nodes[0].renderer)->IsWindDisabled());
    // Probes: A's reflection-probe usage; blended light probes for A (its source's usage is 2), none for B.
    EXPECT_EQ(nodes[0].renderer->GetReflectionProbeUsage(), 3);
    EXPECT_EQ(nodes[0].renderer->GetLightProbeUsage(), 1);
    EXPECT_EQ(b->GetLightProbeUsage(), 0);
    ASSERT_EQ(renderer.GetWindEntries().size(), 2u);
    EXPECT_EQ(b->GetWindIndex(), 0);
    const AABB& windBounds = renderer.GetWindEntries()[0].bounds;
    EXPECT_NEAR(windBounds.GetCenter().y, foot.y + p.center.y * 2.0f, 1e-4f);
    EXPECT_NEAR(windBounds.GetExtent().x, p.extents.x * 1.5f, 1e-4f);

    // A new width scale: the group's size, the matrices and the wind bounds follow.
    TreeInstance changed = tree;
    changed.widthScale = 3.0f;
    trees.SetTreeInstance(0, changed);
    renderer.InvalidateTree(0);
    EXPECT_FLOAT_EQ(renderer.GetLODGroups()->GetGroup(nodes[0].lodGroupIndex).worldSize,
                    4.0f * std::max(p.scale.y * 2.0f, std::max(p.scale.x, p.scale.z) * 3.0f));
    instance.SetTRS(foot, Quaternionf(0, std::sin(0.25f), 0, std::cos(0.25f)), Vector3f(3.0f, 2.0f, 3.0f));
    MultiplyMatrices4x4(instance, localB, expected);
    ExpectMatrixNear(b->GetTransformInfoDoNotUpdate().worldMatrix, expected);
    EXPECT_NEAR(renderer.GetWindEntries()[0].bounds.GetExtent().x, p.extents.x * 3.0f, 1e-4f);
    nodes.resize_uninitialized(0);
    boxes.resize_uninitialized(0);
    renderer.CollectRenderers(nodes, boxes);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(boxes[1].GetCenter().x, b->GetTransformInfoDoNotUpdate().worldAABB.GetCenter().x, 1e-5f);
}

// A quad billboard asset 2 wide, 4 high, 1 above the foot, drawn with the material.
BillboardAsset* MakeQuadBillboard(Objects& objects, Material* material)
{
    BillboardAsset* asset = objects.Make<BillboardAsset>();
    asset->Reset();
    asset->SetWidth(2.0f);
    asset->SetHeight(4.0f);
    asset->SetBottom(1.0f);
    const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const Vector4f image(0, 0, 1, 1);
    EXPECT_TRUE(asset->SetGeometry(corners, 4, indices, 6, &image, 1));
    asset->SetMaterial(PPtr<Material>(material));
    return asset;
}

// The prefab of MakeLODPrefab with a billboard renderer ("C", showing the asset) as its level 2
// instead of part B.
LODPrefab MakeBillboardPrefab(Objects& objects, Shader& shader, SpeedTreeWindAsset* wind, BillboardAsset* billboard,
                              BillboardRenderer*& billboardRenderer)
{
    LODPrefab prefab = MakeLODPrefab(objects, shader, wind);
    GameObject* c = objects.Make<GameObject>();
    c->SetName("C");
    Transform* transform = NewObject<Transform>();
    GameObject::AddComponentInternal(*c, transform);
    billboardRenderer = NewObject<BillboardRenderer>();
    GameObject::AddComponentInternal(*c, billboardRenderer);
    billboardRenderer->SetBillboard(PPtr<BillboardAsset>(billboard));
    transform->SetParent(prefab.root->QueryComponentTransform());
    std::vector<LOD> lods = prefab.group->GetLODs();
    lods[2].renderers.assign(1, LODRenderer{PPtr<Renderer>(billboardRenderer)});
    prefab.group->SetLODs(lods);
    return prefab;
}

TEST(LODTrees, ABillboardLastLevelDrawsTheAssetWithTheBillboardFormOfItsInstancesWind)
{
    ScopedDevice device;
    Objects objects;
    SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
    ASSERT_NE(manager, nullptr);
    Shader* shader = MakePlainShader(objects);
    SpeedTreeWindAsset* wind = objects.Make<SpeedTreeWindAsset>();
    for (int r = 0; r < 10; ++r)  // clocks that move
        for (int i = 0; i < 10; ++i)
            wind->GetWind().m_sParams.m_afOscillation[r][i] = 0.5f + 0.1f * float(r + i);
    manager->RegisterWind(wind->GetWind());
    Material* billboardMaterial = MakeWindMaterial(objects, *shader, 1.0f);
    BillboardAsset* billboard = MakeQuadBillboard(objects, billboardMaterial);
    BillboardRenderer* source = nullptr;
    LODPrefab prefab = MakeBillboardPrefab(objects, *shader, wind, billboard, source);
    TerrainData* data = MakeLODForest(objects, *prefab.root);
    TreeDatabase& trees = data->GetTreeDatabase();
    ASSERT_EQ(trees.GetPrototypes()[0].kind, kTreeKindLODGroup);
    ASSERT_EQ(trees.GetPrototypes()[0].billboardRenderer, source->GetInstanceID());
    WindZone* zone = AddWindZone(objects, 0.75f);
    {
        const Vector3f terrainPosition(10, 0, 20);
        TreeRenderer renderer(trees, terrainPosition);
        RenderOnce(renderer);
        const TreePrototypeRenderData& record = renderer.GetPrototypeRenderData()[0];
        EXPECT_EQ(record.billboardAsset, billboard->GetInstanceID());
        EXPECT_EQ(record.billboardAssetObject, billboard);
        ASSERT_EQ(record.lodRenderers.size(), 1u) << "the billboard is not a mesh renderer record";
        EXPECT_EQ(record.lodRenderers[0].lodMask, 3u);

        // Per instance: A (levels 0, 1) and the billboard (level 2 of 3: mask 4).
        ASSERT_EQ(renderer.GetLODEntryCount(), 4u);
        dynamic_array<SceneNode, 16> nodes(kMemTempAlloc);
        dynamic_array<AABB> boxes(kMemTempAlloc);
        renderer.CollectRenderers(nodes, boxes);
        ASSERT_EQ(nodes.size(), 2u);
        EXPECT_EQ(nodes[1].lodIndexMask, 4u);
        EXPECT_EQ(nodes[1].lodGroupIndex, nodes[0].lodGroupIndex);
        auto* c = static_cast<TreeIntermediateRenderer*>(nodes[1].renderer);
        ASSERT_EQ(c->GetKind(), TreeIntermediateRenderer::kTreeRendererLODBillboard);
        const TreeDatabase::Prototype& p = trees.GetPrototypes()[0];
        const TreeInstance& tree = trees.GetInstances()[0];
        EXPECT_FLOAT_EQ(c->GetBillboardWidth(), p.scale.x * 1.5f);
        EXPECT_FLOAT_EQ(c->GetBillboardHeight(), p.scale.y * 2.0f);
        EXPECT_FLOAT_EQ(c->GetBillboardRotation(), 0.5f);
        EXPECT_EQ(c->GetMaterial(0), PPtr<Material>(billboardMaterial));
        // At the foot, unturned, scaled; its box is the tree's box at the foot.
        const Vector3f foot = Vector3f(tree.position.x * 100.0f, tree.position.y * 10.0f, tree.position.z * 100.0f) + terrainPosition;
        Matrix4x4f expected;
        expected.SetTRS(foot, Quaternionf(0, 0, 0, 1), Vector3f(1.5f * p.scale.x, 2.0f * p.scale.y, 1.5f * p.scale.z));
        ExpectMatrixNear(c->GetTransformInfoDoNotUpdate().worldMatrix, expected);
        const Vector3f s(1.5f, 2.0f, 1.5f);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(boxes[1].GetCenter()[k], foot[k] + p.center[k] * s[k], 1e-4f) << k;
            EXPECT_NEAR(boxes[1].GetExtent()[k], p.extents[k] * s[k], 1e-4f) << k;
        }
        // The wind entry has both sheets.
        ASSERT_EQ(renderer.GetWindEntries().size(), 2u);
        ASSERT_NE(renderer.GetWindEntries()[0].meshSheet, nullptr);
        ASSERT_NE(renderer.GetWindEntries()[0].billboardSheet, nullptr);

        // Visible after a frame of wind: the billboard takes the billboard form (four properties,
        // no global clock) and carries the instance's global clock as its wind value.
        for (int frame = 0; frame < 2; ++frame)
        {
            manager->Update(manager->GetTime() + 1.0f);
            renderer.CollectRenderers(nodes, boxes);
            const int visible[2] = {0, 1};
            uint8_t processed[2] = {0, 0};
            TreeRenderer::PrepareVisibleRenderers(visible, 2, nodes.data(), processed);
        }
        const ShaderPropertySheet* sheet = c->GetCustomProperties();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet, renderer.GetWindEntries()[0].billboardSheet);
        EXPECT_EQ(sheet->GetPropertyCount(), 4);
        EXPECT_EQ(GetWindEnabledValue(*sheet), 1.0f);
        const Vector4f* table = wind->GetWind().GetShaderTable();
        EXPECT_EQ(SheetVector(sheet, "_ST_WindVector"), table[0]);
        EXPECT_EQ(SheetVector(sheet, "_ST_WindGlobal").x, 0.0f);
        EXPECT_EQ(SheetVector(sheet, "_ST_WindBranchAdherences"), table[6]);
        const float clock = renderer.GetWindEntries()[0].instance.clocks[0];
        EXPECT_GT(clock, 0.0f) << "two frames of wind";
        EXPECT_EQ(c->GetWindValue(), clock);
        // The mesh level still gets the full form.
        EXPECT_EQ(nodes[0].renderer->GetCustomProperties()->GetPropertyCount(), 16);

        // Its node: the billboard renderers' drawing, the asset's data and this tree's values.
        RenderNodeQueue queue(kMemTempJobAlloc);
        queue.Resize(1);
        PerThreadPageAllocator allocator(queue.GetPageAllocator());
        DeprecatedSourceData sourceData{c, 0.0f, 0, &allocator};
        ASSERT_EQ(c->AddAsRenderNode(queue, sourceData), 0u);
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(node.drawSingle, &BillboardRenderer::DrawBillboardNode);
        EXPECT_EQ(node.drawMultiple, &BillboardRenderer::DrawBillboardNodes);
        const auto* payload = static_cast<const BillboardRenderNodeData*>(node.drawData);
        ASSERT_NE(payload, nullptr);
        EXPECT_EQ(payload->data, &billboard->GetData());
        EXPECT_EQ(billboard->GetData().GetRefCount(), 2);
        EXPECT_FLOAT_EQ(payload->scaleX, c->GetBillboardWidth());
        EXPECT_FLOAT_EQ(payload->scaleY, c->GetBillboardHeight());
        EXPECT_FLOAT_EQ(payload->angle, 0.5f);
        EXPECT_EQ(payload->fourth, clock);
        EXPECT_EQ(node.customPropertiesHash, sheet->GetHash());
        queue.ReleaseNodes();
        EXPECT_EQ(billboard->GetData().GetRefCount(), 1);

        // A wider tree: the billboard keeps its matrix and size, its box follows.
        TreeInstance changed = tree;
        changed.widthScale = 3.0f;
        trees.SetTreeInstance(0, changed);
        renderer.InvalidateTree(0);
        ExpectMatrixNear(c->GetTransformInfoDoNotUpdate().worldMatrix, expected);
        EXPECT_FLOAT_EQ(c->GetBillboardWidth(), p.scale.x * 1.5f);
        EXPECT_NEAR(renderer.GetLODEntryBounds(1).GetExtent().x, p.extents.x * 3.0f, 1e-4f);
        EXPECT_FALSE(renderer.IsLODEntryDisabled(1));

        // A billboard material without the wind quality: no sheet, wind value 0.
        billboardMaterial->GetSavedProperties().m_Floats[Tinctor::FastPropertyName("_WindQuality")] = 0.0f;
        renderer.CollectRenderers(nodes, boxes);
        const int visible[1] = {1};
        uint8_t processed[2] = {0, 0};
        TreeRenderer::PrepareVisibleRenderers(visible, 1, nodes.data(), processed);
        EXPECT_EQ(c->GetCustomProperties(), nullptr);
        EXPECT_EQ(c->GetWindValue(), 0.0f);
    }

    // The same billboard in the scene with a Tree: its own master, billboard form, its clock as
    // its wind value.
    GameObject* standing = objects.Make<GameObject>();
    GameObject::AddComponentInternal(*standing, NewObject<Transform>());
    BillboardRenderer* scene = NewObject<BillboardRenderer>();
    GameObject::AddComponentInternal(*standing, scene);
    scene->SetBillboard(PPtr<BillboardAsset>(billboard));
    Tree* tree = NewObject<Tree>();
    GameObject::AddComponentInternal(*standing, tree);
    tree->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(wind));
    billboardMaterial->GetSavedProperties().m_Floats[Tinctor::FastPropertyName("_WindQuality")] = 1.0f;
    tree->OnWillRenderObject();
    manager->Update(manager->GetTime() + 1.0f);
    tree->OnWillRenderObject();
    ASSERT_NE(scene->GetCustomProperties(), nullptr);
    EXPECT_EQ(scene->GetCustomProperties()->GetPropertyCount(), 4);
    EXPECT_GT(tree->GetWindInstance().clocks[0], 0.0f);
    EXPECT_EQ(scene->GetWindValue(), tree->GetWindInstance().clocks[0]);

    zone->RemoveFromManager();
    manager->UnregisterWind(wind->GetWind());
}

TEST(LODTrees, VisibleRenderersGetTheirInstancesWindOnceAFrame)
{
    ScopedDevice device;
    Objects objects;
    SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
    ASSERT_NE(manager, nullptr);
    Shader* shader = MakePlainShader(objects);
    SpeedTreeWindAsset* asset = objects.Make<SpeedTreeWindAsset>();
    manager->RegisterWind(asset->GetWind());
    LODPrefab prefab = MakeLODPrefab(objects, *shader, asset);
    TerrainData* data = MakeLODForest(objects, *prefab.root);
    // One directional zone blows along its forward (+z).
    WindZone* zone = AddWindZone(objects, 0.75f);

    {
        TreeRenderer renderer(data->GetTreeDatabase(), Vector3f(0, 0, 0));
        RenderOnce(renderer);
        dynamic_array<SceneNode, 16> nodes(kMemTempAlloc);
        dynamic_array<AABB> boxes(kMemTempAlloc);
        renderer.CollectRenderers(nodes, boxes);
        ASSERT_EQ(nodes.size(), 2u);
        const int visible[2] = {0, 1};
        uint8_t processed[2] = {0, 0};
        TreeRenderer::PrepareVisibleRenderers(visible, 2, nodes.data(), processed);
        EXPECT_EQ(processed[0], 1);
        auto* a = static_cast<TreeIntermediateRenderer*>(nodes[0].renderer);
        auto* b = static_cast<TreeIntermediateRenderer*>(nodes[1].renderer);
        // A draws with its instance's wind sheet; B's material has the wind off: no sheet.
        ASSERT_NE(a->GetCustomProperties(), nullptr);
        EXPECT_TRUE(a->IsWindActive());
        EXPECT_EQ(b->GetCustomProperties(), nullptr);
        EXPECT_FALSE(b->IsWindActive());
        EXPECT_EQ(GetWindEnabledValue(*a->GetCustomProperties()), 1.0f);
        // The next frame's update turns the shared wind to the zone; the sheet carries its table.
        manager->Update(manager->GetTime() + 1.0f);
        nodes.resize_uninitialized(0);
        boxes.resize_uninitialized(0);
        renderer.CollectRenderers(nodes, boxes);
        processed[0] = processed[1] = 0;
        TreeRenderer::PrepareVisibleRenderers(visible, 2, nodes.data(), processed);
        ShaderPropertySheet* sheet = a->GetCustomProperties();
        const Vector4f table0 = asset->GetWind().GetShaderTable()[0];
        EXPECT_EQ(SheetVector(sheet, "_ST_WindVector"), table0);
        EXPECT_GT(table0.z, 0.5f);  // turning from the calm +x towards the zone's +z

        // A second camera in the same frame (its own processed flags) does not write it again;
        // the next frame does.
        sheet->SetFloat(Tinctor::FastPropertyName("_WindEnabled"), 5.0f);
        uint8_t second[2] = {0, 0};
        TreeRenderer::PrepareVisibleRenderers(visible, 2, nodes.data(), second);
        EXPECT_EQ(GetWindEnabledValue(*a->GetCustomProperties()), 5.0f);
        renderer.CollectRenderers(nodes, boxes);
        uint8_t third[4] = {0, 0, 0, 0};
        TreeRenderer::PrepareVisibleRenderers(visible, 2, nodes.data(), third);
        EXPECT_EQ(GetWindEnabledValue(*a->GetCustomProperties()), 1.0f);
    }

    // Trees without a wind asset get no wind entries and no sheets.
    LODPrefab calm = MakeLODPrefab(objects, *shader, nullptr, false);
    TerrainData* calmData = MakeLODForest(objects, *calm.root);
    {
        TreeRenderer renderer(calmData->GetTreeDatabase(), Vector3f(0, 0, 0));
        RenderOnce(renderer);
        EXPECT_TRUE(renderer.GetWindEntries().empty());
        EXPECT_EQ(renderer.GetPrototypeRenderData()[0].windAsset, 0);
        dynamic_array<SceneNode, 16> nodes(kMemTempAlloc);
        dynamic_array<AABB> boxes(kMemTempAlloc);
        renderer.CollectRenderers(nodes, boxes);
        const int visible[2] = {0, 1};
        uint8_t processed[2] = {0, 0};
        TreeRenderer::PrepareVisibleRenderers(visible, 2, nodes.data(), processed);
        EXPECT_EQ(nodes[0].renderer->GetCustomProperties(), nullptr);
    }
    zone->RemoveFromManager();
    manager->UnregisterWind(asset->GetWind());
}

TEST(TreeComponent, SceneTreesFillTheirRenderersWindProperties)
{
    ScopedDevice device;
    Objects objects;
    SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
    ASSERT_NE(manager, nullptr);
    Shader* shader = MakePlainShader(objects);
    Mesh* mesh = MakeMesh(objects, 4.0f);

    // A tree without wind asset: "_Wind" is the zones' force in the tree's own space, zero without zones.
    TreeParts plain = MakeTreePart(objects, "Plain", mesh, MakeWindMaterial(objects, *shader, 1.0f), nullptr, true);
    plain.transform->SetLocalRotation(Quaternionf(0, std::sin(0.25f * 3.14159265f), 0, std::cos(0.25f * 3.14159265f)));  // 90 about y
    plain.tree->OnWillRenderObject();
    EXPECT_EQ(SheetVector(plain.renderer->GetCustomProperties(), "_Wind"), Vector4f(0, 0, 0, 0));
    EXPECT_FALSE(plain.renderer->IsTreeRenderer());
    WindZone* zone = AddWindZone(objects);
    const Vector4f world = GetWindManager().ComputeWindForce(plain.renderer->GetWorldAABB());
    ASSERT_GT(std::fabs(world.z), 0.0f);
    plain.tree->OnWillRenderObject();
    // The zone blows along +z; turned 90 degrees about y, that is the tree's -x.
    const Vector4f local = SheetVector(plain.renderer->GetCustomProperties(), "_Wind");
    EXPECT_NEAR(local.x, -world.z, 1e-5f);
    EXPECT_NEAR(local.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(local.w, world.w);

    // A wind asset with the wind quality 0: no custom properties, not a wind tree.
    SpeedTreeWindAsset* asset = objects.Make<SpeedTreeWindAsset>();
    manager->RegisterWind(asset->GetWind());
    TreeParts off = MakeTreePart(objects, "Off", mesh, MakeWindMaterial(objects, *shader, 0.0f), asset, true);
    off.tree->OnWillRenderObject();
    EXPECT_EQ(off.renderer->GetCustomProperties(), nullptr);
    EXPECT_FALSE(off.renderer->IsTreeRenderer());
    EXPECT_EQ(off.tree->GetLastWindUpdateTime(), -1.0f);

    // Three LOD renderers of one prefab instance share the first mesh renderer's wind: it is
    // updated once, the others copy its sheet.
    TreeParts parts[3];
    LODGroup* group = nullptr;
    {
        GameObject* root = objects.Make<GameObject>();
        Transform* rootTransform = NewObject<Transform>();
        GameObject::AddComponentInternal(*root, rootTransform);
        group = NewObject<LODGroup>();
        GameObject::AddComponentInternal(*root, group);
        std::vector<LOD> lods(3);
        for (int i = 0; i < 3; ++i)
        {
            parts[i] = MakeTreePart(objects, "Level", mesh, MakeWindMaterial(objects, *shader, 1.0f), asset, true);
            parts[i].transform->SetParent(rootTransform);
            lods[size_t(i)].renderers.push_back(LODRenderer{PPtr<Renderer>(parts[i].renderer)});
            lods[size_t(i)].screenRelativeHeight = 0.5f / float(i + 1);
        }
        group->SetLODs(lods);
        for (TreeParts& part : parts)
            part.renderer->SetLODGroup(group);
    }
    manager->Update(manager->GetTime() + 1.0f);
    const Vector4f table0 = asset->GetWind().GetShaderTable()[0];
    for (int i = 2; i >= 0; --i)
        parts[i].tree->OnWillRenderObject();
    const ShaderPropertySheet* master = parts[0].renderer->GetCustomProperties();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(GetWindEnabledValue(*master), 1.0f);
    EXPECT_EQ(SheetVector(master, "_ST_WindVector"), table0);
    for (int i = 1; i < 3; ++i)
    {
        ASSERT_NE(parts[i].renderer->GetCustomProperties(), nullptr);
        EXPECT_EQ(parts[i].renderer->GetCustomProperties()->GetHash(), master->GetHash());
        EXPECT_EQ(parts[i].tree->GetLastWindUpdateTime(), -1.0f);  // only the master keeps the time
        EXPECT_TRUE(parts[i].renderer->IsTreeRenderer());
    }
    EXPECT_NE(parts[0].tree->GetLastWindUpdateTime(), -1.0f);
    // The master's clocks stepped once, though three renderers asked.
    const float* increments = asset->GetWind().GetFrameIncrements();
    EXPECT_EQ(parts[0].tree->GetWindInstance().clocks[0], increments[0]);
    // At the same game time nothing is written again, even after the wind moved on.
    manager->Update(manager->GetTime() + 1.0f);
    const uint32_t hash = master->GetHash();
    for (int i = 2; i >= 0; --i)
        parts[i].tree->OnWillRenderObject();
    EXPECT_EQ(parts[0].renderer->GetCustomProperties()->GetHash(), hash);

    // Destroying the component clears the renderer's wind.
    parts[0].tree->WillDestroyComponent();
    EXPECT_EQ(parts[0].renderer->GetCustomProperties(), nullptr);
    EXPECT_FALSE(parts[0].renderer->IsTreeRenderer());

    // A Tree without a renderer does nothing.
    GameObject* bare = objects.Make<GameObject>();
    GameObject::AddComponentInternal(*bare, NewObject<Transform>());
    Tree* lonely = NewObject<Tree>();
    GameObject::AddComponentInternal(*bare, lonely);
    lonely->SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset>(asset));
    lonely->OnWillRenderObject();
    EXPECT_EQ(lonely->GetLastWindUpdateTime(), -1.0f);
    EXPECT_TRUE(lonely->HasSpeedTreeWind());

    for (TreeParts& part : parts)
        part.renderer->SetLODGroup(nullptr);
    zone->RemoveFromManager();
    manager->UnregisterWind(asset->GetWind());
}
// A light's shadow-caster culling hands its visible casters to the same culling-finished list as
// the camera's culling; the terrain manager's hook there prepares the tree renderers among them
// that the camera did not see, each once per camera culling whatever the number of lights.
TEST(LODTrees, ShadowCasterCullingPreparesTheTreesALightSeesOncePerCulling)
{
    ScopedDevice device;
    Objects objects;
    SpeedTreeWindManager* wind = GetSpeedTreeWindManager();
    ASSERT_NE(wind, nullptr);
    Shader* shader = MakePlainShader(objects);
    SpeedTreeWindAsset* asset = objects.Make<SpeedTreeWindAsset>();
    wind->RegisterWind(asset->GetWind());
    LODPrefab prefab = MakeLODPrefab(objects, *shader, asset);
    TerrainData* data = MakeLODForest(objects, *prefab.root);
    WindZone* zone = AddWindZone(objects);
    GameObject* terrainObject = objects.Make<GameObject>();
    GameObject::AddComponentInternal(*terrainObject, NewObject<Transform>());
    Terrain* terrain = NewObject<Terrain>();
    terrain->Reset();
    GameObject::AddComponentInternal(*terrainObject, terrain);
    terrain->SetTerrainData(data->GetInstanceID());
    GameObject* view = objects.Make<GameObject>();
    GameObject::AddComponentInternal(*view, NewObject<Transform>());
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    GameObject::AddComponentInternal(*view, camera);
    ASSERT_NE(terrain->GetRenderersForCamera(*camera, true), nullptr);

    ITerrainManager* previous = GetITerrainManager();
    {
        TerrainManager manager;
        SetITerrainManager(&manager);
        manager.AddTerrain(*terrain);
        dynamic_array<SceneNode, 16> nodes(kMemTempAlloc);
        dynamic_array<AABB> boxes(kMemTempAlloc);
        RendererCullData arrays[kRendererArrayCount];
        auto startCulling = [&] {
            nodes.resize_uninitialized(0);
            boxes.resize_uninitialized(0);
            manager.AddTreeRenderersForCulling(*camera, nodes, boxes);
            arrays[kTreeRenderers] = RendererCullData{boxes.data(), nodes.data(), nodes.size()};
        };
        // What a culling (the camera's or a light's) reports as visible in the tree array.
        auto finish = [&](std::vector<int> indices) {
            IndexList visible[kRendererArrayCount];
            visible[kTreeRenderers] = IndexList(indices.data(), int(indices.size()), int(indices.size()));
            GlobalCallbacks::Get().cullingFinishedCallbacks.Invoke(visible, arrays);
        };
        startCulling();
        ASSERT_EQ(nodes.size(), 2u);
        auto* a = static_cast<TreeIntermediateRenderer*>(nodes[0].renderer);
        finish({});  // the camera sees no tree
        EXPECT_EQ(a->GetCustomProperties(), nullptr);
        finish({0});  // a light sees A
        ASSERT_NE(a->GetCustomProperties(), nullptr);
        EXPECT_EQ(GetWindEnabledValue(*a->GetCustomProperties()), 1.0f);
        // A second light of the same culling sees both: A is not prepared again.
        a->GetCustomProperties()->SetFloat(Tinctor::FastPropertyName("_WindEnabled"), 5.0f);
        finish({0, 1});
        EXPECT_EQ(GetWindEnabledValue(*a->GetCustomProperties()), 5.0f);
        // The next camera culling (a new frame) starts over.
        startCulling();
        finish({0});
        EXPECT_EQ(GetWindEnabledValue(*a->GetCustomProperties()), 1.0f);
        manager.RemoveTerrain(*terrain);
        SetITerrainManager(previous);
    }
    zone->RemoveFromManager();
    wind->UnregisterWind(asset->GetWind());
}

}  // namespace

// Mesh renderers as render nodes: the node builders on the main thread and on jobs (a mesh whose
// device buffers are not made, or a transform cache that is dirty, waits for the main thread),
// the node's materials taken from Material through the render-node connection, the mesh payload
// and its callbacks, the shadow-caster and no-mesh skips, the release of every reference, and the
// draws of a node and of a batch on the recording device.
#include "Renderers/DrawUtil.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/MeshRenderingData.h"
#include "Renderers/RenderNodeMaterials.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/GameObjectUtility.h"
#include "Meshes/Mesh.h"
#include "Meshes/Tests/MeshTestSupport.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/ShaderPropertySheet.h"
#include "Shaders/Tinctor/Tests/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
struct NodeTestJobs
{
    explicit NodeTestJobs(int workers)
    {
        if (workers > 0)
            CreateJobSystem("Mesh Node Jobs", "Mesh Node Worker", workers);
    }
    ~NodeTestJobs()
    {
        if (JobSystemExists())
            DestroyJobSystem();
    }
};

// One visible list (the dynamic renderers) over the given renderers.
struct NodeTestVisible
{
    std::vector<SceneNode> nodes;
    std::vector<int> indices;
    IndexList visible[kRendererArrayCount];
    RendererCullData arrays[kRendererArrayCount];

    explicit NodeTestVisible(const std::vector<BaseRenderer*>& renderers)
    {
        for (BaseRenderer* renderer : renderers)
        {
            SceneNode node = {};
            node.renderer = renderer;
            indices.push_back((int)nodes.size());
            nodes.push_back(node);
        }
        for (int a = 0; a < kRendererArrayCount; ++a)
        {
            visible[a] = IndexList();
            arrays[a] = RendererCullData();
        }
        visible[kDynamicRenderers] = IndexList(indices.data(), (int)indices.size(), (int)indices.size());
        arrays[kDynamicRenderers].nodes = nodes.data();
        arrays[kDynamicRenderers].count = nodes.size();
    }
    bool Prepare(RenderNodeQueue& queue, uint32_t flags) { return PrepareRenderNodes(queue, visible, arrays, nullptr, flags); }
};

struct NodeTestObject
{
    GameObject* go;
    MeshRenderer* renderer;
};

NodeTestObject NewNodeTestObject(Mesh* mesh, Material* material)
{
    GameObject& go = CreateGameObject("NodeRenderer", "MeshFilter", "MeshRenderer", nullptr);
    NodeTestObject o{&go, static_cast<MeshRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDMeshRenderer))};
    static_cast<MeshFilter*>(go.QueryComponentExactTypeImplementation(kClassIDMeshFilter))->SetSharedMesh(PPtr<Mesh>(mesh));
    o.renderer->SetMaterialCount(1);
    o.renderer->SetMaterial(PPtr<Material>(material), 0);
    return o;
}

// Two triangles in two sub-meshes.
Mesh* NewNodeTestMesh()
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    const Vector3f positions[6] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
                                   Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(0, 1, 1)};
    mesh->SetVertices(positions, 6);
    mesh->SetSubMeshCount(2);
    for (uint32_t s = 0; s < 2; ++s)
    {
        const uint16_t indices[3] = {uint16_t(3 * s), uint16_t(3 * s + 1), uint16_t(3 * s + 2)};
        EXPECT_TRUE(mesh->SetIndices(indices, 3, s, kPrimitiveTriangles));
    }
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    return mesh;
}

int CountRecorded(const RecordingGfxDevice& device, const char* name)
{
    int n = 0;
    for (const RecordedGfxCall& call : device.Calls())
        n += call.text.rfind(std::string(name) + "(", 0) == 0;
    return n;
}

// The recording device, an error shader, a usable shader and a material built with it; materials
// reach the nodes through the render-node connection.
class MeshRenderNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateRendererScene();
        SetTestScript(*shader, kUsableShaderText("Test/NodeShader"));
        material = Material::CreateMaterial(*shader.get(), 0);
        material->SetCustomRenderQueue(2100);
        mesh = NewNodeTestMesh();
        ConnectMaterialsToRenderNodes();
    }
    void TearDown() override
    {
        DisconnectMaterialsFromRenderNodes();
        for (NodeTestObject& o : objects)
            DestroyObjectHighLevel(o.go);
        DestroySingleObject(mesh);
        DestroySingleObject(material);
        DestroyRendererScene();
    }
    NodeTestObject& Add(Mesh* m, Material* mat)
    {
        objects.push_back(NewNodeTestObject(m, mat));
        return objects.back();
    }

    MeshRecordingDevice device;
    ScopedDefaultShader errorShader;
    ScopedObject<Shader> shader;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    std::vector<NodeTestObject> objects;
};
}  // namespace

TEST_F(MeshRenderNodeTest, NodesCarryTheMaterialBlockTheMeshPayloadAndTheMeshCallbacksOnTheMainThreadAndOnJobs)
{
    for (int workers : {0, 2})
    {
        SCOPED_TRACE("workers " + std::to_string(workers));
        NodeTestJobs jobs(workers);
        objects.clear();
        NodeTestObject drawn = Add(mesh, material);
        NodeTestObject noMesh = Add(nullptr, material);
        NodeTestObject noMaterial = Add(mesh, nullptr);
        noMaterial.renderer->SetShadowCastingMode(kShadowCastingOff);
        // The mesh's device buffers are out of date and the transform caches are dirty: on jobs
        // every renderer waits for the main thread, which makes them.
        mesh->SetChannelsDirty(1, true);
        ASSERT_FALSE(mesh->IsMeshPrepared());
        const SharedMaterialData* block = material->AcquireSharedMaterialData();
        const int blockRefs = block->GetRefCount();

        RenderNodeQueue queue(kMemTempJobAlloc);
        NodeTestVisible visible({drawn.renderer, noMesh.renderer, noMaterial.renderer});
        visible.Prepare(queue, kPrepareAddProjectorNodes | kPrepareFillProbeData);
        EXPECT_TRUE(mesh->IsMeshPrepared());
        ASSERT_EQ(2u, queue.GetRendererNodeCount());  // the renderer without a mesh adds none

        const RenderNode* node = nullptr;
        const RenderNode* defaulted = nullptr;
        for (uint32_t i = 0; i < queue.GetRendererNodeCount(); ++i)
            (queue.GetNode(i).renderer == drawn.renderer ? node : defaulted) = &queue.GetNode(i);
        ASSERT_NE(nullptr, node);
        ASSERT_NE(nullptr, defaulted);
        EXPECT_EQ(defaulted->renderer, noMaterial.renderer);

        ASSERT_EQ(1, node->materialCount);
        EXPECT_EQ(block, node->materials[0].sharedMaterialData);
        EXPECT_EQ(2100, node->materials[0].customRenderQueue);
        EXPECT_EQ(material->GetInstanceID(), GetRenderMaterialFunctions().getInstanceID(*node->materials[0].sharedMaterialData));
        EXPECT_EQ(shader.get(), GetRenderMaterialFunctions().getShader(*node->materials[0].sharedMaterialData));
        EXPECT_EQ(blockRefs + 1, block->GetRefCount());
        EXPECT_EQ(0, node->subsets[0]);
        EXPECT_EQ(drawn.renderer->GetInstanceID(), node->instanceID);
        EXPECT_EQ(mesh->GetInternalMeshID(), node->meshID);
        EXPECT_EQ(3u, node->batchFlags);
        ASSERT_NE(nullptr, node->drawData);
        const MeshRenderingData& payload = *static_cast<const MeshRenderingData*>(node->drawData);
        EXPECT_EQ(drawn.renderer->GetInstanceID(), payload.ownerInstanceID);
        EXPECT_EQ(nullptr, payload.additionalSharedMeshData);
        EXPECT_TRUE(node->drawSingle == DrawUtil::DrawMeshRawFromNodeQueue);
        EXPECT_TRUE(node->drawMultiple == DrawUtil::DrawMeshMultipleFromNodeQueue);
        EXPECT_TRUE(node->cleanup == DrawUtil::CleanupDrawMeshRawFromNodeQueue);
        // A slot without a material holds no default here (the connection has none: no default
        // material was made).
        ASSERT_EQ(1, defaulted->materialCount);
        EXPECT_EQ(nullptr, defaulted->materials[0].sharedMaterialData);

        // A shadow-caster preparation leaves out the renderer that casts no shadows.
        visible.Prepare(queue, kPrepareShadowCastersOnly);
        ASSERT_EQ(1u, queue.GetRendererNodeCount());
        EXPECT_EQ(drawn.renderer, queue.GetNode(0).renderer);

        // Releasing the nodes gives back the material and the mesh references.
        queue.ReleaseNodes();
        EXPECT_EQ(blockRefs, block->GetRefCount());
        block->Release();
        for (NodeTestObject& o : objects)
            DestroyObjectHighLevel(o.go);
        objects.clear();
    }
}

TEST_F(MeshRenderNodeTest, JobsBuildNodesOfPreparedRenderersWithoutTheMainThread)
{
    NodeTestJobs jobs(2);
    NodeTestObject o = Add(mesh, material);
    mesh->CreateMeshIfNeeded();
    o.renderer->GetTransformInfo();
    // A material whose shared block is not built: not ready on a job, built on the main thread.
    Material* unbuilt = NewObject<Material>();
    ASSERT_EQ(nullptr, unbuilt->GetSharedMaterialData());
    NodeTestObject waiting = Add(mesh, unbuilt);
    waiting.renderer->GetTransformInfo();

    RenderNodeQueue queue(kMemTempJobAlloc);
    NodeTestVisible visible({o.renderer, waiting.renderer});
    visible.Prepare(queue, kPrepareFillProbeData);
    ASSERT_EQ(2u, queue.GetRendererNodeCount());
    for (uint32_t i = 0; i < 2; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        ASSERT_EQ(1, node.materialCount);
        const Material* expected = node.renderer == o.renderer ? material : unbuilt;
        EXPECT_EQ(expected->GetInstanceID(), GetRenderMaterialFunctions().getInstanceID(*node.materials[0].sharedMaterialData));
        EXPECT_NE(nullptr, node.drawData);
    }
    ASSERT_NE(nullptr, unbuilt->GetSharedMaterialData());
    EXPECT_TRUE(unbuilt->GetSharedMaterialData()->IsBuilt());
    queue.ReleaseNodes();
    DestroySingleObject(unbuilt);
}

TEST_F(MeshRenderNodeTest, AddAsRenderNodeMakesOneMeshNodeAndNoneWithoutAMesh)
{
    NodeTestObject o = Add(mesh, material);
    NodeTestObject empty = Add(nullptr, material);
    mesh->SetChannelsDirty(1, false);
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.Resize(2);
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    DeprecatedSourceData source{o.renderer, 0.0f, 0, &allocator};
    ASSERT_EQ(0u, o.renderer->AddAsRenderNode(queue, source));
    EXPECT_TRUE(mesh->IsMeshPrepared());
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(mesh->GetInternalMeshID(), node.meshID);
    ASSERT_NE(nullptr, node.drawData);
    EXPECT_EQ(o.renderer->GetInstanceID(), static_cast<const MeshRenderingData*>(node.drawData)->ownerInstanceID);
    ASSERT_EQ(1, node.materialCount);
    EXPECT_EQ(material->GetSharedMaterialData(), node.materials[0].sharedMaterialData);
    DeprecatedSourceData none{empty.renderer, 0.0f, 1, &allocator};
    EXPECT_EQ(0xFFFFFFFFu, empty.renderer->AddAsRenderNode(queue, none));
    queue.Resize(1);
    queue.ReleaseNodes();
}

TEST_F(MeshRenderNodeTest, NodeDrawsHandTheRendererPropertiesToTheDeviceAndPlaceEachNodeOfABatch)
{
    NodeTestObject a = Add(mesh, material);
    NodeTestObject b = Add(mesh, material);
    b.go->QueryComponentTransform()->SetPosition(Vector3f(5, 0, 0));
    ShaderPropertySheet& sheet = b.renderer->GetCustomPropertiesRememberToUpdateHash();
    sheet.SetFloat(Tinctor::FastPropertyName("_NodeTint"), 0.5f);
    sheet.ComputeHash();
    RenderNodeQueue queue(kMemTempJobAlloc);
    NodeTestVisible visible({a.renderer, b.renderer});
    visible.Prepare(queue, kPrepareFillProbeData);
    ASSERT_EQ(2u, queue.GetRendererNodeCount());
    uint32_t indexA = queue.GetNode(0).renderer == a.renderer ? 0 : 1;
    uint32_t indexB = 1 - indexA;

    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    device.ClearCalls();
    // Sub-mesh 1 of the first node; no properties of its own.
    queue.GetNode(indexA).drawSingle(queue, indexA, &channels, 1);
    EXPECT_EQ(1, CountRecorded(device, "DrawBuffers"));
    EXPECT_EQ(0, CountRecorded(device, "SetShaderPropertiesShared"));
    // The second node's own properties go to the device before its draw.
    queue.GetNode(indexB).drawSingle(queue, indexB, &channels, 0);
    std::vector<std::string> names;
    for (const RecordedGfxCall& call : device.Calls())
        names.push_back(call.text.substr(0, call.text.find('(')));
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ("DrawBuffers", names.back());
    EXPECT_EQ("SetShaderPropertiesShared", names[names.size() - 2]);

    // A batch of both: each node placed by its own world matrix before its draw.
    device.ClearCalls();
    const BatchInstanceData instances[2] = {{indexA, 0}, {indexB, 1}};
    const RenderMultipleData batch{instances, 2, 1, nullptr};
    queue.GetNode(indexA).drawMultiple(queue, batch, &channels);
    EXPECT_EQ(2, CountRecorded(device, "DrawBuffers"));
    EXPECT_EQ(2, CountRecorded(device, "SetWorldMatrixAndType"));
    std::vector<std::string> placements;
    for (const RecordedGfxCall& call : device.Calls())
        if (call.text.rfind("SetWorldMatrixAndType(", 0) == 0)
            placements.push_back(call.text);
    ASSERT_EQ(2u, placements.size());
    EXPECT_EQ("SetWorldMatrixAndType([1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1], 0)", placements[0]);
    EXPECT_EQ("SetWorldMatrixAndType([1 0 0 0 0 1 0 0 0 0 1 0 5 0 0 1], 0)", placements[1]);
    queue.ReleaseNodes();
}

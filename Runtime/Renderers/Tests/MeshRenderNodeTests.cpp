// Mesh renderers as render nodes: the node builders on the main thread and on jobs (a mesh whose
// device buffers are not made, or a transform cache that is dirty, waits for the main thread),
// the node's materials taken from Material through the render-node connection, the mesh payload
// and its callbacks, the shadow-caster and no-mesh skips, the release of every reference, and the
// draws of a node and of a batch on the recording device.
#include "Renderers/DrawUtil.h"
#include "Renderers/LineRenderer.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/MeshRenderingData.h"
#include "Renderers/RenderNodeMaterials.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GfxDevice/DynamicBatching.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/Instancing.h"
#include "GameManagers/GameObjectUtility.h"
#include "Meshes/Mesh.h"
#include "Meshes/Tests/MeshTestSupport.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/Culling/CullingParameters.h"
#include "Rendering/RenderLoops/RenderNodeBatcher.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Materials/SharedMaterialData.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/Tests/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A job system for one scope. With 0 workers none is created, which gives the run without jobs.
// The destructor also runs when a failed ASSERT leaves the test early, so no workers carry over
// into the next test. Declared before the queue, it outlives the queue.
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
    // visible and arrays hold raw pointers into nodes and indices. Adding an entry later could
    // move that storage, and a copy of this struct would still point into the first one. Changing
    // fields of existing nodes is fine and is seen by the next preparation.
    std::vector<SceneNode> nodes;
    std::vector<int> indices;
    IndexList visible[kRendererArrayCount];
    RendererCullData arrays[kRendererArrayCount];

    explicit NodeTestVisible(const std::vector<BaseRenderer*>& renderers)
    {
        // nodes[i] belongs to renderers[i]. The LOD tests rely on this order when they write to
        // nodes[0] and nodes[1].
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
        // The pointers are taken only now, because push_back in the loop above may have moved the
        // vectors' storage.
        visible[kDynamicRenderers] = IndexList(indices.data(), (int)indices.size(), (int)indices.size());
        arrays[kDynamicRenderers].nodes = nodes.data();
        arrays[kDynamicRenderers].count = nodes.size();
    }
    // Passes null for the LOD data; a test that needs fades calls PrepareRenderNodes itself with
    // the same arrays.
    bool Prepare(RenderNodeQueue& queue, uint32_t flags) { return PrepareRenderNodes(queue, visible, arrays, nullptr, flags); }
};

struct NodeTestObject
{
    GameObject* go;
    MeshRenderer* renderer;
};

// Makes a game object whose renderer has one material slot. Either argument may be null, for a
// renderer with nothing to draw or with an empty slot. The caller destroys the game object; mesh
// and material stay with whoever made them.
NodeTestObject NewNodeTestObject(Mesh* mesh, Material* material)
{
    GameObject& go = CreateGameObject("NodeRenderer", "MeshFilter", "MeshRenderer", nullptr);
    NodeTestObject o{&go, static_cast<MeshRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDMeshRenderer))};
    static_cast<MeshFilter*>(go.QueryComponentExactTypeImplementation(kClassIDMeshFilter))->SetSharedMesh(PPtr<Mesh>(mesh));
    // The slot count is set first, so that slot 0 exists when the material is put into it.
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
    // Both sub-meshes have to exist before SetIndices addresses them by number.
    mesh->SetSubMeshCount(2);
    for (uint32_t s = 0; s < 2; ++s)
    {
        // Sub-mesh s takes vertices 3s to 3s + 2, so 0, 1, 2 for the first and 3, 4, 5 for the
        // second. No vertex is shared.
        const uint16_t indices[3] = {uint16_t(3 * s), uint16_t(3 * s + 1), uint16_t(3 * s + 2)};
        EXPECT_TRUE(mesh->SetIndices(indices, 3, s, kPrimitiveTriangles));
    }
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    return mesh;
}

int CountRecorded(const RecordingGfxDevice& device, const char* name)
{
    int n = 0;
    // rfind with position 0 matches just at the start of the text. The added "(" keeps longer
    // names out: counting "SetWorldMatrix" does not count "SetWorldMatrixAndType(...)". The
    // comparison adds 1 or 0.
    for (const RecordedGfxCall& call : device.Calls())
        n += call.text.rfind(std::string(name) + "(", 0) == 0;
    return n;
}

// The mesh recording device that also runs the base device's dynamic batching (recording each
// call) and keeps what every batch wrote into its chunk.
class BatchingMeshDevice : public MeshRecordingDevice
{
public:
    // Holds copies of the bytes, because the chunk they were written to belongs to the device and
    // can't be relied on after the batch has ended.
    struct Batch
    {
        uint32_t stride;
        uint32_t channelMask;
        uint32_t meshes;
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };
    void BeginDynamicBatching(const ChannelAssigns& c, uint32_t m, uint32_t s, VertexDeclaration* d, uint32_t v, uint32_t i,
                              GfxPrimitiveType t) override
    {
        // Both bases are called by their qualified names: the recorder notes the call, and
        // GfxDevice does the real batching. Without the second call there would be no batch state
        // for EndDynamicBatching to read.
        RecordingGfxDevice::BeginDynamicBatching(c, m, s, d, v, i, t);
        GfxDevice::BeginDynamicBatching(c, m, s, d, v, i, t);
    }
    void DynamicBatchMesh(const Matrix4x4f& m, const VertexBufferData& v, uint32_t f, uint32_t n, const uint16_t* i, uint32_t ic,
                          uint32_t flags) override
    {
        RecordingGfxDevice::DynamicBatchMesh(m, v, f, n, i, ic, flags);
        GfxDevice::DynamicBatchMesh(m, v, f, n, i, ic, flags);
    }
    void EndDynamicBatching(uint32_t t) override
    {
        RecordingGfxDevice::EndDynamicBatching(t);
        // The state is read between the two base calls, while the batch is still open. After
        // GfxDevice::EndDynamicBatching the write pointers may no longer be used.
        const GfxDynamicBatchState& b = GetDynamicBatchState();
        if (b.open)
        {
            Batch batch{b.stride, b.channelMask, b.meshes, {}, {}};
            // vertexWrite is taken as the start of the batch's vertices, not as a moving cursor.
            // With a stride of 32 and 16 vertices written, 512 bytes are copied from it.
            // indexWrite may be null, and then indices stays empty.
            batch.vertices.assign(b.vertexWrite, b.vertexWrite + size_t(b.stride) * b.verticesWritten);
            if (b.indexWrite != nullptr)
                batch.indices.assign(b.indexWrite, b.indexWrite + b.indicesWritten);
            m_Batches.push_back(batch);
        }
        GfxDevice::EndDynamicBatching(t);
    }
    // Grows with each batch that was open when it ended. This class never empties it, so a test
    // with several cases clears it between them.
    std::vector<Batch> m_Batches;
};

// The recording device, an error shader, a usable shader and a material built with it; materials
// reach the nodes through the render-node connection.
class MeshRenderNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateRendererScene();
        // The shader gets its text before the material is created from it. The queue number 2100
        // set on the material is the value the first test expects to find again in the node.
        SetTestScript(*shader, kUsableShaderText("Test/NodeShader"));
        material = Material::CreateMaterial(*shader.get(), 0);
        material->SetCustomRenderQueue(2100);
        mesh = NewNodeTestMesh();
        ConnectMaterialsToRenderNodes();
    }
    // Runs after a failed ASSERT as well, so objects may still hold whatever the test made. The
    // renderers go before the mesh and the material they use, and the scene goes last. A test that
    // destroys its objects itself must clear the vector, or they would be destroyed twice here.
    void TearDown() override
    {
        DisconnectMaterialsFromRenderNodes();
        for (NodeTestObject& o : objects)
            DestroyObjectHighLevel(o.go);
        DestroySingleObject(mesh);
        DestroySingleObject(material);
        DestroyRendererScene();
    }
    // The reference points into the vector, and a later Add may move the elements. Callers that
    // add more than one object copy the result.
    NodeTestObject& Add(Mesh* m, Material* mat)
    {
        objects.push_back(NewNodeTestObject(m, mat));
        return objects.back();
    }

    // Members are built in this order and destroyed in reverse, so the device is there before the
    // shaders and outlives them.
    BatchingMeshDevice device;
    ScopedDefaultShader errorShader;
    ScopedObject<Shader> shader;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    std::vector<NodeTestObject> objects;
};
}  // namespace

TEST_F(MeshRenderNodeTest, NodesCarryTheMaterialBlockTheMeshPayloadAndTheMeshCallbacksOnTheMainThreadAndOnJobs)
{
    // The same expectations hold with no workers and with two, so a node must not depend on the
    // thread that built it.
    for (int workers : {0, 2})
    {
        SCOPED_TRACE("workers " + std::to_string(workers));
        NodeTestJobs jobs(workers);
        objects.clear();
        NodeTestObject drawn = Add(mesh, material);
        NodeTestObject noMesh = Add(nullptr, material);
        NodeTestObject noMaterial = Add(mesh, nullptr);
        // This renderer is the one the shadow-caster preparation further down has to leave out.
        noMaterial.renderer->SetShadowCastingMode(kShadowCastingOff);
        // The mesh's device buffers are out of date and the transform caches are dirty: on jobs
        // every renderer waits for the main thread, which makes them.
        mesh->SetChannelsDirty(1, true);
        ASSERT_FALSE(mesh->IsMeshPrepared());
        // The reference taken here is given back by Release at the end of the round. blockRefs
        // already includes it, so later counts show just what the nodes add.
        const SharedMaterialData* block = material->AcquireSharedMaterialData();
        const int blockRefs = block->GetRefCount();

        RenderNodeQueue queue(kMemTempJobAlloc);
        NodeTestVisible visible({drawn.renderer, noMesh.renderer, noMaterial.renderer});
        visible.Prepare(queue, kPrepareAddProjectorNodes | kPrepareFillProbeData);
        EXPECT_TRUE(mesh->IsMeshPrepared());
        ASSERT_EQ(2u, queue.GetRendererNodeCount());  // the renderer without a mesh adds none

        const RenderNode* node = nullptr;
        const RenderNode* defaulted = nullptr;
        // Nodes are told apart by their renderer, so the test does not depend on their order in
        // the queue. The conditional names one of the two pointers, and the assignment goes to
        // that one.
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
        // Two renderers use this material but the count rises by one: the renderer without a mesh
        // made no node and must not have kept a reference.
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
        // The queue was prepared twice with no ReleaseNodes between, so a count back at blockRefs
        // means that the first preparation's reference is gone too, not just the second's.
        EXPECT_EQ(blockRefs, block->GetRefCount());
        block->Release();
        // The objects go at the end of the round while mesh and material stay for the next one.
        // Clearing the vector keeps TearDown from destroying the objects again.
        for (NodeTestObject& o : objects)
            DestroyObjectHighLevel(o.go);
        objects.clear();
    }
}

TEST_F(MeshRenderNodeTest, JobsBuildNodesOfPreparedRenderersWithoutTheMainThread)
{
    NodeTestJobs jobs(2);
    NodeTestObject o = Add(mesh, material);
    // Makes the device buffers and fills the transform cache ahead of time. These are the two
    // things that would otherwise make this renderer wait for the main thread.
    mesh->CreateMeshIfNeeded();
    o.renderer->GetTransformInfo();
    // A material whose shared block is not built: not ready on a job, built on the main thread.
    Material* unbuilt = NewObject<Material>();
    // The block must not exist yet, or the second renderer would be ready at once and the fallback
    // to the main thread would go untested.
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
        // Each node is matched with the material of its own renderer, so a mix-up between the
        // renderer built on a job and the one that waited would show.
        const Material* expected = node.renderer == o.renderer ? material : unbuilt;
        EXPECT_EQ(expected->GetInstanceID(), GetRenderMaterialFunctions().getInstanceID(*node.materials[0].sharedMaterialData));
        EXPECT_NE(nullptr, node.drawData);
    }
    ASSERT_NE(nullptr, unbuilt->GetSharedMaterialData());
    EXPECT_TRUE(unbuilt->GetSharedMaterialData()->IsBuilt());
    // The nodes hold references to the material's block, so they are released before the material
    // is destroyed.
    queue.ReleaseNodes();
    DestroySingleObject(unbuilt);
}

TEST_F(MeshRenderNodeTest, AddAsRenderNodeMakesOneMeshNodeAndNoneWithoutAMesh)
{
    NodeTestObject o = Add(mesh, material);
    NodeTestObject empty = Add(nullptr, material);
    // Puts the device buffers out of date, so that the call below has to make them itself.
    mesh->SetChannelsDirty(1, false);
    RenderNodeQueue queue(kMemTempJobAlloc);
    // AddAsRenderNode fills a slot that is already there, so the queue gets its two slots first.
    // The third value of the source data, 0 here and 1 in the second call, is the slot to fill,
    // and the return value repeats it when a node was made.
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
    // All bits set is the answer for "no node", which can't be mistaken for slot 0.
    EXPECT_EQ(0xFFFFFFFFu, empty.renderer->AddAsRenderNode(queue, none));
    // Slot 1 was never filled. Cutting the queue to one slot keeps ReleaseNodes to the node that
    // was really made.
    queue.Resize(1);
    queue.ReleaseNodes();
}

TEST_F(MeshRenderNodeTest, NodeDrawsHandTheRendererPropertiesToTheDeviceAndPlaceEachNodeOfABatch)
{
    NodeTestObject a = Add(mesh, material);
    NodeTestObject b = Add(mesh, material);
    // Moves the second node so that its world matrix differs from the first one's; the 5 turns up
    // again in the recorded placement below.
    b.go->QueryComponentTransform()->SetPosition(Vector3f(5, 0, 0));
    ShaderPropertySheet& sheet = b.renderer->GetCustomPropertiesRememberToUpdateHash();
    sheet.SetFloat(Tinctor::FastPropertyName("_NodeTint"), 0.5f);
    // The hash is computed after the last change to the sheet, since it has to match the contents
    // when the nodes are built.
    sheet.ComputeHash();
    RenderNodeQueue queue(kMemTempJobAlloc);
    NodeTestVisible visible({a.renderer, b.renderer});
    visible.Prepare(queue, kPrepareFillProbeData);
    ASSERT_EQ(2u, queue.GetRendererNodeCount());
    // The queue's order is looked up, not assumed. With two nodes the other index is 1 minus this
    // one.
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
    // The record was not cleared after the first draw, so it still holds that draw's calls. For
    // this reason only the last two names are compared.
    std::vector<std::string> names;
    for (const RecordedGfxCall& call : device.Calls())
        names.push_back(call.text.substr(0, call.text.find('(')));
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ("DrawBuffers", names.back());
    EXPECT_EQ("SetShaderPropertiesShared", names[names.size() - 2]);

    // A batch of both with dynamic batching off for the pass: each node placed by its own world
    // matrix before its draw.
    device.ClearCalls();
    // Each entry is a node index and the sub-mesh to draw from it. The third value of the batch is
    // 0, which forbids dynamic batching, so two separate draws are expected.
    const BatchInstanceData instances[2] = {{indexA, 0}, {indexB, 1}};
    const RenderMultipleData batch{instances, 2, 0, nullptr};
    // The callback of one node draws the whole list; it is reached here through the first node.
    queue.GetNode(indexA).drawMultiple(queue, batch, &channels);
    EXPECT_EQ(2, CountRecorded(device, "DrawBuffers"));
    EXPECT_EQ(2, CountRecorded(device, "SetWorldMatrixAndType"));
    std::vector<std::string> placements;
    for (const RecordedGfxCall& call : device.Calls())
        if (call.text.rfind("SetWorldMatrixAndType(", 0) == 0)
            placements.push_back(call.text);
    ASSERT_EQ(2u, placements.size());
    // The matrix is recorded column by column, so the translation takes the thirteenth to
    // fifteenth numbers: 0 0 0 for the first node and 5 0 0 for the second.
    EXPECT_EQ("SetWorldMatrixAndType([1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1], 0)", placements[0]);
    EXPECT_EQ("SetWorldMatrixAndType([1 0 0 0 0 1 0 0 0 0 1 0 5 0 0 1], 0)", placements[1]);
    queue.ReleaseNodes();
}

namespace
{
// A readable mesh of n vertices with normals and texture coordinates: triangles (i, i+1, i+2).
Mesh* NewBatchTestMesh(uint32_t n)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    std::vector<Vector3f> positions, normals;
    std::vector<float> uvs;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The growing z keeps all positions different, so a swapped or missing vertex shows. The
        // normal has 1 as its y before the division, so its length is never 0.
        positions.push_back(Vector3f(float(i % 7), float(i % 3) * 0.5f, float(i) * 0.25f));
        Vector3f normal(float(i % 2), 1.0f, float(i % 5) * 0.1f);
        normals.push_back(normal / Magnitude(normal));
        uvs.push_back(float(i) / float(n));
        uvs.push_back(1.0f - float(i) / float(n));
    }
    std::vector<uint16_t> indices;
    // Written as i + 2 < n because n - 2 would wrap around for an unsigned n below 2. For n = 4
    // the triangles are (0, 1, 2) and (1, 2, 3), six indices.
    for (uint32_t i = 0; i + 2 < n; ++i)
        indices.insert(indices.end(), {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    mesh->SetVertices(positions.data(), n);
    mesh->SetNormals(normals.data(), n);
    mesh->SetUv(0, uvs.data(), 2, n);
    EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    return mesh;
}

// Returns instances in the order the objects were made, not in the order of the queue, so instance
// n belongs to order[n]. All of them name sub-mesh 0. A renderer without a node is left out
// without a word, which is why callers check the size.
std::vector<BatchInstanceData> AllNodes(const RenderNodeQueue& queue, const std::vector<NodeTestObject>& order)
{
    std::vector<BatchInstanceData> instances;
    for (const NodeTestObject& o : order)
        for (uint32_t i = 0; i < queue.GetRendererNodeCount(); ++i)
            if (queue.GetNode(i).renderer == o.renderer)
                instances.push_back({i, 0});
    return instances;
}
}  // namespace

TEST_F(MeshRenderNodeTest, SmallMeshNodesOfOnePassAreOneDynamicBatchWhoseVerticesAreEachNodePlacedAlone)
{
    Mesh* quads = NewBatchTestMesh(4);
    // Moved, turned, scaled alike and scaled unevenly (normals through the inverse transpose, renormalised).
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(5, 1, -2), Vector3f(-3, 2, 7), Vector3f(1, -4, 2)};
    // Nodes 0 to 2 have the same factor on the three axes. Node 3, with 1, 3 and 0.5, is the
    // uneven one that the reference below treats separately.
    const Vector3f scales[4] = {Vector3f(1, 1, 1), Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(1, 3, 0.5f)};
    std::vector<NodeTestObject> order;
    for (int i = 0; i < 4; ++i)
    {
        NodeTestObject o = Add(quads, material);
        Transform& t = *o.go->QueryComponentTransform();
        t.SetPosition(positions[i]);
        // For node 0 the sine is 0 and the quaternion is (0, 0, 0, 1), no turn at all. The axis
        // (0.3, 1, 0.2) is not of unit length, so the quaternion needs Normalize before it is a
        // pure rotation.
        const float half = 0.35f * float(i);
        t.SetRotation(Normalize(Quaternionf(0.3f * std::sin(half), std::sin(half), 0.2f * std::sin(half), std::cos(half))));
        t.SetLocalScale(scales[i]);
        order.push_back(o);
    }
    RenderNodeQueue queue(kMemTempJobAlloc);
    std::vector<BaseRenderer*> renderers;
    for (const NodeTestObject& o : order)
        renderers.push_back(o.renderer);
    NodeTestVisible visible(renderers);
    visible.Prepare(queue, kPrepareFillProbeData);
    ASSERT_EQ(4u, queue.GetRendererNodeCount());
    const std::vector<BatchInstanceData> instances = AllNodes(queue, order);
    ASSERT_EQ(4u, instances.size());

    ChannelAssigns channels;
    // These three bindings decide the layout of a batched vertex: three floats of position, three
    // of normal and two of texture coordinates are 8 floats, the stride of 32 checked below.
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelNormal, 1);
    channels.Bind(kShaderChannelTexCoord0, 2);
    device.ClearCalls();
    // The third value is 1, which allows dynamic batching for the pass.
    const RenderMultipleData data{instances.data(), 4, 1, nullptr};
    queue.GetNode(instances[0].nodeIndex).drawMultiple(queue, data, &channels);

    // A dynamic batch is drawn from the chunk it was written to, so no node may reach DrawBuffers.
    EXPECT_EQ(0, CountRecorded(device, "DrawBuffers"));
    EXPECT_EQ(1, CountRecorded(device, "BeginDynamicBatching"));
    EXPECT_EQ(4, CountRecorded(device, "DynamicBatchMesh"));
    ASSERT_EQ(1u, device.m_Batches.size());
    const BatchingMeshDevice::Batch& batch = device.m_Batches[0];
    EXPECT_EQ(4u, batch.meshes);
    ASSERT_EQ(32u, batch.stride) << "position, normal, uv";
    // 0x0B has bits 0, 1 and 3 set, one for each bound channel.
    EXPECT_EQ(0x0Bu, batch.channelMask);
    // Four nodes of four vertices make 16 vertices, and four times six indices make 24.
    ASSERT_EQ(16u * 32u, batch.vertices.size());
    ASSERT_EQ(24u, batch.indices.size());

    // The reference: each node's vertices placed by its transform, its indices after the vertices of
    // the nodes before it.
    const SharedMeshData& shared = quads->GetSharedMeshDataForTests();
    const VertexData& source = shared.m_VertexData;
    for (uint32_t n = 0; n < 4; ++n)
    {
        SCOPED_TRACE("node " + std::to_string(n));
        const Matrix4x4f world = order[n].go->QueryComponentTransform()->GetLocalToWorldMatrix();
        const bool uneven = n == 3;
        for (uint32_t v = 0; v < 4; ++v)
        {
            // Nodes follow one another in the chunk: vertex 1 of node 2 starts at (2 * 4 + 1) * 32
            // = 288 bytes.
            const float* out = reinterpret_cast<const float*>(batch.vertices.data() + (n * 4 + v) * 32);
            // Reads the mesh's own copy through the pointer and stride of each channel, so the
            // reference does not depend on how the mesh lays out its streams.
            auto channel = [&](int c) {
                return reinterpret_cast<const float*>(source.GetChannelPointer(c) + v * source.GetChannelStride(c));
            };
            const float* inP = channel(kShaderChannelVertex);
            const float* inN = channel(kShaderChannelNormal);
            const float* uv = channel(kShaderChannelTexCoord0);
            const Vector3f p = world.MultiplyPoint3(Vector3f(inP[0], inP[1], inP[2]));
            Vector3f normal;
            // For nodes 0 to 2 this is the expected result as it stands, with no renormalising:
            // the scale of 2 on node 2 leaves normals of about length 2 in the batch.
            world.MultiplyVector3(Vector3f(inN[0], inN[1], inN[2]), normal);
            if (uneven)
            {
                // An uneven scale takes normals through the inverse transpose, renormalised.
                Matrix3x3f inverseTranspose(world);
                inverseTranspose.InvertTranspose();
                normal = inverseTranspose.MultiplyVector3(Vector3f(inN[0], inN[1], inN[2]));
                normal = normal / Magnitude(normal);
            }
            const float expected[8] = {p.x, p.y, p.z, normal.x, normal.y, normal.z, uv[0], uv[1]};
            for (int c = 0; c < 8; ++c)
                EXPECT_NEAR(expected[c], out[c], 1e-4f) << "vertex " << v << " component " << c;
        }
        // Indices are moved by the number of vertices written before the node: index 2 of the mesh
        // becomes 2 + 3 * 4 = 14 for node 3.
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(shared.GetIndices()[i] + n * 4, batch.indices[n * 6 + i]);
    }
    const std::vector<std::string> draws = device.CallTexts();
    EXPECT_EQ(1, std::count_if(draws.begin(), draws.end(), [](const std::string& t) { return t.rfind("DynamicVBO.DrawChunk(", 0) == 0; }));
    queue.ReleaseNodes();
    // The renderers go before the mesh they share, and the cleared vector leaves nothing for
    // TearDown to destroy twice.
    for (NodeTestObject& o : objects)
        DestroyObjectHighLevel(o.go);
    objects.clear();
    DestroySingleObject(quads);
}

TEST_F(MeshRenderNodeTest, WhatABatchedMeshDrawSendsAsOneDrawAndWhatItDrawsNodeByNode)
{
    // Four nodes of one pass; each case changes one thing and counts what reaches the device.
    struct Case
    {
        const char* name;
        int meshVertices;      // 0: the two-sub-mesh mesh, statically batched
        bool dynamicBatching;  // of the pass
        bool readable;
        int mirrored;          // node with a negative scale, -1 none
        int drawBuffers;
        int dynamicBatches;
        int batchedMeshes;
    };
    // The last three numbers are draws through DrawBuffers, dynamic batches, and meshes in the
    // first batch. 300 and 301 vertices lie on either side of the size limit. With node 2
    // mirrored, nodes 0 and 1 form a batch of two, node 2 breaks the run, and node 3 is left as a
    // run of one, so nodes 2 and 3 each take a draw of their own.
    const Case cases[] = {
        {"small readable meshes batch", 4, true, true, -1, 0, 1, 4},
        {"the pass forbids dynamic batching", 4, false, true, -1, 4, 0, 0},
        {"a mesh without its CPU copy draws alone", 4, true, false, -1, 4, 0, 0},
        {"301 vertices never batch", 301, true, true, -1, 4, 0, 0},
        {"300 vertices with three channels batch", 300, true, true, -1, 0, 1, 4},
        {"a mirrored node ends the run and draws alone", 4, true, true, 2, 2, 1, 2},
        {"one static batch is one draw over four ranges", 0, true, true, -1, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Mesh* used = c.meshVertices == 0 ? NewNodeTestMesh() : NewBatchTestMesh(uint32_t(c.meshVertices));
        if (!c.readable)
        {
            // The mesh is marked as not readable and then uploaded, after which the CPU copy is
            // gone; the ASSERT makes sure of it. Batching copies vertices on the CPU, so such a
            // mesh can't take part.
            used->SetIsReadable(false);
            used->UploadMeshData(true);
            ASSERT_EQ(nullptr, used->GetSharedMeshDataForTests().m_VertexData.GetDataPtr());
        }
        std::vector<NodeTestObject> order;
        std::vector<BaseRenderer*> renderers;
        for (int i = 0; i < 4; ++i)
        {
            NodeTestObject o = Add(used, material);
            o.go->QueryComponentTransform()->SetPosition(Vector3f(float(i), 0, 0));
            if (i == c.mirrored)
                o.go->QueryComponentTransform()->SetLocalScale(Vector3f(-1, 1, 1));
            // Gives the renderers parts 0, 1, 0, 1 of the mesh. This makes their nodes carry the
            // mesh's instance ID as staticBatchIndex, where nodes of the other cases have 0.
            if (c.meshVertices == 0)
                o.renderer->SetSubsetIndex(0, i % 2);  // parts of one combined mesh
            order.push_back(o);
            renderers.push_back(o.renderer);
        }
        RenderNodeQueue queue(kMemTempJobAlloc);
        NodeTestVisible visible(renderers);
        visible.Prepare(queue, kPrepareFillProbeData);
        std::vector<BatchInstanceData> instances = AllNodes(queue, order);
        ASSERT_EQ(4u, instances.size());
        if (c.meshVertices == 0)
            for (uint32_t i = 0; i < 4; ++i)
            {
                EXPECT_EQ(uint32_t(used->GetInstanceID()), queue.GetNode(instances[i].nodeIndex).staticBatchIndex);
                // AllNodes filled in sub-mesh 0 throughout, so the part each renderer was given is
                // set here.
                instances[i].subMeshIndex = i % 2;
            }
        else
            EXPECT_EQ(0u, queue.GetNode(instances[0].nodeIndex).staticBatchIndex);

        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 0);
        // The two-sub-mesh mesh has positions only, so normals and texture coordinates are bound
        // just for the generated meshes.
        if (c.meshVertices != 0)
        {
            channels.Bind(kShaderChannelNormal, 1);
            channels.Bind(kShaderChannelTexCoord0, 2);
        }
        device.ClearCalls();
        // The kept batches are separate from the recorded calls and would otherwise carry over
        // from the case before.
        device.m_Batches.clear();
        const RenderMultipleData data{instances.data(), 4, uint8_t(c.dynamicBatching), nullptr};
        queue.GetNode(instances[0].nodeIndex).drawMultiple(queue, data, &channels);
        EXPECT_EQ(c.drawBuffers, CountRecorded(device, "DrawBuffers"));
        EXPECT_EQ(c.dynamicBatches, int(device.m_Batches.size()));
        // Without the empty check, m_Batches[0] would read past the end in the cases that form no
        // batch.
        EXPECT_EQ(c.batchedMeshes, device.m_Batches.empty() ? 0 : int(device.m_Batches[0].meshes));
        if (c.meshVertices == 0)
        {
            // Placed once by the first node's matrix with transform type 0; four ranges, sub-meshes 0, 1, 0, 1.
            const std::vector<std::string> draws = device.CallsOf(kGfxOp_DrawBuffers);
            ASSERT_EQ(1u, draws.size());
            // The size of the recorded data gives the number of ranges. Using sizeof keeps the
            // check right if the range struct changes.
            EXPECT_NE(std::string::npos, draws[0].find("data[" + std::to_string(4 * sizeof(DrawBuffersRange)) + ":")) << "four ranges: " << draws[0];
            std::vector<std::string> placements;
            for (const RecordedGfxCall& call : device.Calls())
                if (call.text.rfind("SetWorldMatrixAndType(", 0) == 0)
                    placements.push_back(call.text);
            ASSERT_EQ(1u, placements.size());
            EXPECT_EQ("SetWorldMatrixAndType([1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1], 0)", placements[0]);
        }
        if (c.mirrored >= 0)
        {
            // Batched vertices are already in world space, so the batch is drawn with the identity
            // matrix. Nodes 2 and 3 then set their own, which makes three.
            EXPECT_EQ(3, CountRecorded(device, "SetWorldMatrixAndType")) << "the batch's identity, then each lone node";
        }
        queue.ReleaseNodes();
        for (NodeTestObject& o : objects)
            DestroyObjectHighLevel(o.go);
        objects.clear();
        DestroySingleObject(used);
    }
}

TEST_F(MeshRenderNodeTest, NodesCarryTheLODFadeOfTheirCulledEntry)
{
    NodeTestObject a = Add(mesh, material);
    NodeTestObject b = Add(mesh, material);
    RenderNodeQueue queue(kMemTempJobAlloc);
    NodeTestVisible visible({a.renderer, b.renderer});
    // Group record 1 shows levels 0 and 1 with fade 0.25: the level-0 renderer gets 0.25, the
    // level-1 renderer 0.75; record 2 shows one level fading by percentage (0.4 gives -0.4).
    const uint8_t masks[3] = {0, 3, 1};
    const float fades[3] = {0.0f, 0.25f, 0.4f};
    const LODDataArray lod{masks, fades, 3};
    // In the first case a has mask 1, the first level shown, and takes the fade of 0.25 itself,
    // while b has mask 2 and takes the rest, 1 - 0.25 = 0.75.
    const struct
    {
        uint16_t groupA, groupB;
        uint32_t maskA, maskB;
        float fadeA, fadeB;
    } cases[] = {{1, 1, 1, 2, 0.25f, 0.75f}, {2, 0, 1, 0, -0.4f, 0.0f}};
    for (const auto& c : cases)
    {
        // nodes[0] is the entry of a and nodes[1] that of b. The culling arrays point at this
        // storage, so new values are seen without building the lists again.
        visible.nodes[0].lodGroupIndex = c.groupA;
        visible.nodes[0].lodIndexMask = c.maskA;
        visible.nodes[1].lodGroupIndex = c.groupB;
        visible.nodes[1].lodIndexMask = c.maskB;
        PrepareRenderNodes(queue, visible.visible, visible.arrays, &lod, kPrepareFillProbeData);
        ASSERT_EQ(2u, queue.GetRendererNodeCount());
        for (uint32_t i = 0; i < 2; ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            EXPECT_FLOAT_EQ(node.renderer == a.renderer ? c.fadeA : c.fadeB, node.lodFade);
        }
        queue.ReleaseNodes();
    }
}

TEST_F(MeshRenderNodeTest, LinesCarryTheLODFadeOfTheirCulledEntryToo)
{
    // A line renderer builds its node through its own AddAsRenderNode; the LOD fade of its entry
    // still reaches the node (group record 1 shows levels 0 and 1 with fade 0.25).
    GameObject& go = CreateGameObject("NodeLine", "LineRenderer", nullptr);
    LineRenderer* line = static_cast<LineRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDLineRenderer));
    line->SetMaterialCount(1);
    line->SetMaterial(PPtr<Material>(material), 0);
    const Vector3f points[2] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    line->SetPositions(points, 2);
    // A mesh renderer in the same list has its node built by the mesh path, so both ways are
    // checked within one preparation.
    NodeTestObject meshObject = Add(mesh, material);
    RenderNodeQueue queue(kMemTempJobAlloc);
    NodeTestVisible visible({line, meshObject.renderer});
    const uint8_t masks[2] = {0, 3};
    const float fades[2] = {0.0f, 0.25f};
    const LODDataArray lod{masks, fades, 2};
    // Mask 1 gives 0.25 and mask 2 gives 0.75. Mask 0, in a group but at no level, gives 0; as it
    // comes last, it also shows that no fade from an earlier round stays in the reused queue.
    for (uint32_t lineMask : {1u, 2u, 0u})
    {
        SCOPED_TRACE(lineMask);
        visible.nodes[0].lodGroupIndex = 1;
        visible.nodes[0].lodIndexMask = lineMask;
        visible.nodes[1].lodGroupIndex = 1;
        // The mesh renderer stays at level 1 in each round, so its fade has to remain 0.75
        // whatever the line does.
        visible.nodes[1].lodIndexMask = 2;
        PrepareRenderNodes(queue, visible.visible, visible.arrays, &lod, kPrepareFillProbeData);
        ASSERT_EQ(2u, queue.GetRendererNodeCount());
        for (uint32_t i = 0; i < 2; ++i)
        {
            const RenderNode& node = queue.GetNode(i);
            const float expected = node.renderer == line ? (lineMask == 1 ? 0.25f : lineMask == 2 ? 0.75f : 0.0f) : 0.75f;
            EXPECT_FLOAT_EQ(expected, node.lodFade);
        }
        queue.ReleaseNodes();
    }
    // This object was not made with Add, so TearDown does not know of it. It goes before the
    // material it uses.
    DestroyObjectHighLevel(&go);
}

TEST_F(MeshRenderNodeTest, AnInstancedPassApplicationReportsThePerInstanceLayoutOfItsPrograms)
{
    const SharedMaterialData* block = material->AcquireSharedMaterialData();
    Tinctor::Pass* pass = shader->GetRuntimeShader()->subShaders[0]->passes[0];
    ShaderPassContext context;
    PassProgramRecord record;
    // Setting the pass once fills record with the program variants in use, and the test needs the
    // vertex variant to add parameters to it.
    ASSERT_NE(nullptr, block->SetPass(context, shader.get(), pass, 0, false, nullptr, &record));
    GpuProgramVariant* vertex = record.variants[kShaderVertex];
    ASSERT_NE(nullptr, vertex);
    ASSERT_NE(nullptr, vertex->parameters);

    // Without "INSTANCING_ON" the application reports no layout.
    bool batching = false;
    // Starts out as zeros, and an application without instancing must leave words[0] at 0.
    InstancingLayout layout = {};
    EXPECT_NE(nullptr, GetRenderMaterialFunctions().applyPass(*block, context, shader.get(), pass, 0, nullptr, &batching, &layout));
    EXPECT_EQ(0u, layout.words[0]);

    // The vertex program reads an array of tints and the object matrices from a per-draw instancing buffer.
    const uint8_t perDraw = 1;
    const int buffer = vertex->parameters->AddConstantBuffer(Tinctor::FastPropertyName("QorvaInstancingProps").index, 4096, &perDraw);
    // Both arrays have 40 elements, the number expected below as maxInstances. The matrices alone
    // take 40 * 64 = 2560 bytes of the 4096.
    vertex->parameters->AddMatrixParam("qorva_ObjectToWorldArray", Tinctor::FastPropertyName("qorva_ObjectToWorldArray").index, 0, 40, 0, 4, 4,
                                       buffer, 1, nullptr);
    vertex->parameters->AddValueParam(Tinctor::FastPropertyName("_InstanceTint").index, 0, 40, 0, 4, buffer, nullptr);
    // The keyword is enabled after the parameters are in place. The instancing info is made at the
    // first application that needs it and then kept, so parameters added later would not be in it.
    context.keywords.Enable(GetOrCreateShaderKeyword("INSTANCING_ON"));
    EXPECT_NE(nullptr, GetRenderMaterialFunctions().applyPass(*block, context, shader.get(), pass, 0, nullptr, &batching, &layout));
    // words[0] carries the address of the info as an integer. The program owns the info, as the
    // last check of this block shows, so the test does not free it.
    const InstancingInfo* info = reinterpret_cast<const InstancingInfo*>(static_cast<uintptr_t>(layout.words[0]));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(40u, info->maxInstances);
    EXPECT_TRUE(info->hasObjectToWorld);
    // The object matrices are reported by the hasObjectToWorld flag and not listed as a property,
    // which leaves the tint alone in the list.
    ASSERT_EQ(1u, info->properties.size());
    EXPECT_EQ(Tinctor::FastPropertyName("_InstanceTint").index, info->properties[0].nameId);
    EXPECT_EQ(info, vertex->instancing) << "made once, kept with the program";

    // The batcher builds its instanced set from it.
    InstancedPropertySet set;
    set.Build(layout);
    // The two entries are the object matrices and the tint.
    EXPECT_EQ(2u, set.entryCount);
    // Gives back the reference taken at the start of the test.
    block->Release();
}

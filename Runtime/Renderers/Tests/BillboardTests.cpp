// Billboards: asset bounds and the renderer's placement (scale without rotation, the angle about
// Y), nodes and their data reference, an asset that goes away, merged draws grouped by asset
// (one chunk per group, indices counted per group, zero scale skipped), the camera vectors, and
// a polygon whose indices name missing vertices.
#include "Renderers/BillboardRenderer.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GeometryJobs.h"
#include "Meshes/Tests/MeshTestSupport.h"
#include "Math/Rotations.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Runs billboard rendering against a fake dynamic vertex buffer that keeps every chunk in memory,
// so that the tests can read back vertices, indices and draw ranges. The fixture owns a material
// and a quad asset and places renderers on game objects; DrawMerged then puts one node per
// renderer in a queue and hands them all to the first node's merged draw. The device notes how
// many geometry jobs each scheduling has and passes them on to the real implementation, which
// fills the chunks. Tests of merged draws start a job system only if none exists, and stop only
// one they started.
const float kBillboardPi = 3.14159265358979f;

// Keeps every chunk's bytes and the ranges of every draw.
class BillboardCapturingVBO : public DynamicVBO
{
public:
    // Held through unique_ptr, so a reference to a chunk and the pointers given out by GetChunk
    // stay valid while later chunks are added to the list.
    struct Chunk
    {
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
    };
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType, DynamicVBOChunkHandle* out) override
    {
        // Each request gets a new chunk of exactly the size asked for, filled with zeros. Its
        // number is its position in the list, which is how a test gets from a recorded draw to the
        // bytes.
        chunks.push_back(std::make_unique<Chunk>());
        chunks.back()->vertices.assign(size_t(stride) * vertexCount, 0);
        chunks.back()->indices.assign(indexCount, 0);
        out->vertexPointer = chunks.back()->vertices.data();
        // A request without indices gets a null index pointer rather than the data pointer of an
        // empty vector.
        out->indexPointer = indexCount ? chunks.back()->indices.data() : nullptr;
        out->chunkNumber = (uint32_t)chunks.size() - 1;
        return true;
    }
    // Nothing is freed here, so the written bytes can still be read after the draw has ended.
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns&, uint32_t, VertexDeclaration*, const DrawBuffersRange* ranges,
                   int count) override
    {
        // Only the first range is kept, so the vertex counts in the tests cover a whole draw only
        // while a merged group is drawn as one range. A draw without ranges is recorded with 0
        // vertices.
        draws.push_back({chunk.chunkNumber, ranges != nullptr && count > 0 ? ranges[0].vertexCount : 0u});
    }
protected:
    // The overrides from here to FinishChunk are empty because the three above supply, keep and
    // record the chunks without calling them.
    void* AllocateVertexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void* AllocateIndexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkRecord&, const ChannelAssigns&, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                         uint32_t) override
    {
    }
    void FinishChunk(DynamicVBOChunkRecord&, uint32_t, uint32_t) override {}

public:
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<std::pair<uint32_t, uint32_t>> draws;  // chunk, vertices of the first range
};

class BillboardRecordingDevice : public MeshRecordingDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return QORVA_NEW(BillboardCapturingVBO, kMemGfxDevice)(); }
    // The call goes to GfxDevice by name, past any override in MeshRecordingDevice, so the job
    // function really runs and the chunks hold real vertices. EndGeometryJob does the same, so
    // that a fence is ended by the class that scheduled the jobs.
    void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc f, const GeometryJobInstruction* in, uint32_t n, GfxPrimitiveType t,
                                       DynamicVBOChunkHandle* c) override
    {
        scheduledJobs.push_back(n);
        GfxDevice::ScheduleDynamicVBOGeometryJobs(f, in, n, t, c);
    }
    void EndGeometryJob(uint32_t fence) override { GfxDevice::EndGeometryJob(fence); }
    // The cast relies on CreateDynamicVBO above being what makes the device's buffer.
    BillboardCapturingVBO& VBO() { return static_cast<BillboardCapturingVBO&>(GetDynamicVBO()); }
    std::vector<uint32_t> scheduledJobs;  // jobs per scheduling
};

// Makes a quad that fills the image, as two triangles sharing the diagonal from corner 0 to corner
// 2. The caller owns the asset and has to destroy it; the material stays the caller's too.
BillboardAsset* NewQuadAsset(float width, float height, float bottom, Material* material)
{
    BillboardAsset* asset = NewObject<BillboardAsset>();
    asset->Reset();
    asset->SetWidth(width);
    asset->SetHeight(height);
    asset->SetBottom(bottom);
    // Corners are given in the unit square of the image; width, height and bottom turn them into a
    // size.
    const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const Vector4f images[2] = {Vector4f(0, 0, 0.5f, 1), Vector4f(0.5f, 0, 0.5f, 1)};
    EXPECT_TRUE(asset->SetGeometry(corners, 4, indices, 6, images, 2));
    asset->SetMaterial(PPtr<Material>(material));
    return asset;
}

class BillboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        material = NewObject<Material>();
        // Width 2, height 4, bottom 1: the quad stands between y = 1 and y = 5.
        asset = NewQuadAsset(2, 4, 1, material);
    }
    void TearDown() override
    {
        // Users go before what they use: the renderers, then the asset, then the material. A test
        // that destroys game objects itself must clear the list, and one that destroys the asset
        // must set the pointer to null, or they would be destroyed twice here.
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
        if (asset != nullptr)
            DestroySingleObject(asset);
        DestroySingleObject(material);
    }
    BillboardRenderer* Add(BillboardAsset* a, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& go = CreateGameObject("Billboard", "BillboardRenderer", nullptr);
        objects.push_back(&go);
        go.QueryComponentTransform()->SetPosition(position);
        // The lookup by exact class id is what makes the static_cast valid.
        BillboardRenderer* renderer = static_cast<BillboardRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDBillboardRenderer));
        renderer->SetBillboard(PPtr<BillboardAsset>(a));
        return renderer;
    }
    // Every renderer's node in one queue, drawn by the first node's merged draw.
    static void DrawMerged(const std::vector<BillboardRenderer*>& renderers)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        queue.Resize((uint32_t)renderers.size());
        PerThreadPageAllocator allocator(queue.GetPageAllocator());
        std::vector<BatchInstanceData> instances;
        for (uint32_t i = 0; i < renderers.size(); ++i)
        {
            // The returned value is dropped: the call is made for its effect on the renderer,
            // before the node is built from it.
            renderers[i]->GetTransformInfo();
            // The third value is the node's slot in the queue, and AddAsRenderNode returns it when
            // a node was added. A renderer without an asset to draw would fail the check below.
            DeprecatedSourceData source{renderers[i], 0.0f, i, &allocator};
            EXPECT_EQ(i, renderers[i]->AddAsRenderNode(queue, source));
            instances.push_back({i, 0});
        }
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 0);
        // Node 0 supplies the draw function, so the list must not be empty. The instances keep the
        // order of the renderers, and the order of the resulting draws follows from it.
        queue.GetNode(0).drawMultiple(queue, RenderMultipleData{instances.data(), (uint32_t)instances.size(), 1, nullptr}, &channels);
        // Gives back the reference that each node holds on its asset's data; without it the blocks
        // would outlive their assets.
        queue.ReleaseNodes();
    }
    Material* material = nullptr;
    BillboardAsset* asset = nullptr;
    std::vector<GameObject*> objects;
};
}  // namespace

TEST_F(BillboardTest, BoundsScaleWithoutRotationAndTheAngleIsAboutY)
{
    // With y from 1 to 5 the centre is 3 and the half height 2. The half depth equals the half
    // width, so the box holds the quad at any angle about Y.
    EXPECT_EQ(Vector3f(0, 3, 0), asset->GetBounds().GetCenter());
    EXPECT_EQ(Vector3f(1, 2, 1), asset->GetBounds().GetExtent());
    BillboardRenderer* renderer = Add(asset, Vector3f(10, 0, 0));
    Transform& transform = *renderer->GetGameObject().QueryComponentTransform();
    transform.SetLocalScale(Vector3f(2, 3, 5));
    transform.SetRotation(EulerToQuaternion(Vector3f(0, -kBillboardPi / 2, 0)));
    renderer->GetTransformInfo();
    // The quarter turn of -π/2 comes back as 3π/2, one full turn higher.
    EXPECT_NEAR(3 * kBillboardPi / 2, renderer->GetAngle(), 1e-5f);
    const AABB& world = renderer->GetWorldAABB();
    EXPECT_NEAR(10.0f, world.GetCenter().x, 1e-5f);
    // 3 * 3: the asset's centre times the y scale, with the transform at height 0.
    EXPECT_NEAR(9.0f, world.GetCenter().y, 1e-5f);
    EXPECT_NEAR(2.0f, world.GetExtent().x, 1e-5f);
    EXPECT_NEAR(6.0f, world.GetExtent().y, 1e-5f);
    // The depth follows the x scale (1 * 2), not the z scale of 5, and the quarter turn leaves the
    // box unchanged.
    EXPECT_NEAR(2.0f, world.GetExtent().z, 1e-5f);
    EXPECT_NEAR(2.0f, renderer->GetScaleX(), 1e-5f);
    EXPECT_NEAR(3.0f, renderer->GetScaleY(), 1e-5f);
    // The asset's size reaches its renderers.
    asset->SetHeight(8);
    // Height 8 puts the quad between y = 1 and y = 9, so its centre is 5, times the y scale of 3.
    // The renderer itself was not touched.
    EXPECT_NEAR(15.0f, renderer->GetWorldAABB().GetCenter().y, 1e-5f);
}

// A billboard's material count comes from its asset, so its own slot list may be empty: a slot set
// through the renderer (a script's per-renderer copy of the material) is added, not written past the end.
TEST_F(BillboardTest, ASlotSetBeyondTheRenderersOwnSlotsIsAdded)
{
    BillboardRenderer* renderer = Add(asset);
    renderer->SetMaterialCount(0);  // as a loaded billboard renderer has it
    ASSERT_EQ(1, renderer->GetMaterialCount());
    ASSERT_TRUE(renderer->GetMaterialArray().empty());
    Material* copy = NewObject<Material>();
    renderer->SetMaterial(PPtr<Material>(copy), 0);
    ASSERT_EQ(1u, renderer->GetMaterialArray().size());
    EXPECT_EQ(copy->GetInstanceID(), renderer->GetMaterialArray()[0].GetInstanceID());
    // Slot 2 of a list with one entry grows the list to three; the slot skipped over, 1, holds no
    // material and reads as instance id 0.
    renderer->SetMaterial(PPtr<Material>(copy), 2);
    ASSERT_EQ(3u, renderer->GetMaterialArray().size());
    EXPECT_EQ(0, renderer->GetMaterialArray()[1].GetInstanceID());
    EXPECT_EQ(copy->GetInstanceID(), renderer->GetMaterialArray()[2].GetInstanceID());
    // A negative slot is ignored and the list keeps its size.
    renderer->SetMaterial(PPtr<Material>(copy), -1);
    EXPECT_EQ(3u, renderer->GetMaterialArray().size());
    // What the renderer draws with is still the asset's material.
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0).GetInstanceID());
    DestroySingleObject(copy);
}

TEST_F(BillboardTest, NodesHoldTheAssetDataAndADeletedAssetDrawsNothing)
{
    BillboardRenderer* renderer = Add(asset);
    EXPECT_EQ(1, renderer->GetMaterialCount());
    EXPECT_EQ(material->GetInstanceID(), renderer->GetMaterial(0).GetInstanceID());
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.Resize(1);
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    DeprecatedSourceData source{renderer, 0.0f, 0, &allocator};
    ASSERT_EQ(0u, renderer->AddAsRenderNode(queue, source));
    // A bare pointer that holds no reference: it may be read only while the asset or the node
    // keeps the block, so not after ReleaseNodes.
    const BillboardData* data = &asset->GetData();
    // One reference is the asset's own, the other the node's.
    EXPECT_EQ(2, data->GetRefCount());
    // A size change gives the asset its own copy; the node keeps the old block.
    asset->SetWidth(3);
    EXPECT_NE(data, &asset->GetData());
    EXPECT_EQ(1, data->GetRefCount());
    queue.ReleaseNodes();  // the last reference: freed

    DestroySingleObject(asset);
    asset = nullptr;
    // The renderer's cached pointer is cleared when the asset is destroyed, and the material
    // count, which comes from the asset, drops to 0 with it.
    EXPECT_EQ(nullptr, renderer->GetCachedAsset());
    EXPECT_EQ(0, renderer->GetMaterialCount());
    RenderNodeQueue second(kMemTempJobAlloc);
    second.Resize(1);
    PerThreadPageAllocator secondAllocator(second.GetPageAllocator());
    DeprecatedSourceData again{renderer, 0.0f, 0, &secondAllocator};
    // 0xFFFFFFFF is the answer when no node was added.
    EXPECT_EQ(0xFFFFFFFFu, renderer->AddAsRenderNode(second, again));
    // Slot 0 was never filled in, so the queue is emptied instead of having its nodes released.
    second.Resize(0);
}

TEST_F(BillboardTest, MergedDrawsGroupNodesByAssetAndSkipZeroScale)
{
    BillboardRecordingDevice device;
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Billboard Jobs", "Billboard Worker", 2);
    BillboardAsset* other = NewQuadAsset(1, 1, 0, material);

    // A, B, A with a zero-scale A between: A's two drawn instances, then B's one.
    BillboardRenderer* a0 = Add(asset, Vector3f(1, 0, 0));
    BillboardRenderer* b0 = Add(other, Vector3f(2, 0, 0));
    BillboardRenderer* flat = Add(asset, Vector3f(3, 0, 0));
    // A zero in x alone is enough for the node to be skipped.
    flat->GetGameObject().QueryComponentTransform()->SetLocalScale(Vector3f(0, 1, 1));
    BillboardRenderer* a1 = Add(asset, Vector3f(4, 0, 0));
    DrawMerged({a0, b0, flat, a1});
    BillboardCapturingVBO& vbo = device.VBO();
    ASSERT_EQ(2u, vbo.draws.size());
    // Two instances of 4 vertices: a1 joins a0's group although b0 lies between them in the list.
    EXPECT_EQ(8u, vbo.draws[0].second);
    EXPECT_EQ(4u, vbo.draws[1].second);
    const BillboardCapturingVBO::Chunk& groupA = *vbo.chunks[vbo.draws[0].first];
    ASSERT_EQ(12u, groupA.indices.size());
    // The second instance's indices are the quad's own plus 4, the number of vertices written
    // before it.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), groupA.indices);
    float firstVertex[9];
    // Skips the four vertices of the first instance, so this is the first vertex of a1.
    std::memcpy(firstVertex, groupA.vertices.data() + 4 * kBillboardVertexStride, sizeof(firstVertex));
    EXPECT_EQ(4.0f, firstVertex[0]);  // the second instance's position
    EXPECT_EQ(1.0f, firstVertex[5]);  // scale x

    // 1100 nodes of one asset: one draw written by two jobs; 400 by one.
    for (int count : {1100, 400})
    {
        std::vector<BillboardRenderer*> many;
        for (int i = 0; i < count; ++i)
            many.push_back(Add(asset, Vector3f(float(i), 0, 0)));
        // Draws and job counts start again for each round but the chunks do not: chunk numbers
        // keep counting up, and a draw's number must still lead to its own chunk.
        vbo.draws.clear();
        device.scheduledJobs.clear();
        DrawMerged(many);
        ASSERT_EQ(1u, vbo.draws.size());
        EXPECT_EQ(uint32_t(count) * 4u, vbo.draws[0].second);
        // A list of one entry also shows that the jobs were scheduled in a single call.
        EXPECT_EQ(std::vector<uint32_t>{count == 1100 ? 2u : 1u}, device.scheduledJobs);
        const BillboardCapturingVBO::Chunk& chunk = *vbo.chunks[vbo.draws[0].first];
        // For 1100 quads the last index is 4 * 1099 + 3 = 4399, for 400 it is 1599; it comes out
        // right only if the second job continues the first one's vertex count.
        EXPECT_EQ(uint16_t(4 * (count - 1) + 3), chunk.indices.back());
    }
    DestroySingleObject(other);
    if (ownJobs)
        DestroyJobSystem();
}

// A merged group stays addressable by 16-bit indices: with a 64-vertex asset, 1,025 instances are
// drawn as a group of 1,024 (65,536 vertices, the last index 65,535) and a group of one.
TEST_F(BillboardTest, AMergedGroupEndsBeforeItsVerticesPassSixteenBitIndices)
{
    BillboardRecordingDevice device;
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Billboard Jobs", "Billboard Worker", 2);
    // A fan of 64 vertices around the middle of the image.
    const int kFanVertices = 64;
    std::vector<Vector2f> corners;
    std::vector<uint16_t> fan;
    for (int i = 0; i < kFanVertices; ++i)
    {
        const float angle = 2.0f * kBillboardPi * float(i) / float(kFanVertices);
        corners.push_back(Vector2f(0.5f + 0.5f * std::cos(angle), 0.5f + 0.5f * std::sin(angle)));
        // All triangles share vertex 0, so the fan starts with the third vertex and gives 62
        // triangles, 186 indices.
        if (i >= 2)
            fan.insert(fan.end(), {0, uint16_t(i - 1), uint16_t(i)});
    }
    BillboardAsset* round = NewObject<BillboardAsset>();
    round->Reset();
    round->SetWidth(1);
    round->SetHeight(1);
    const Vector4f image(0, 0, 1, 1);
    ASSERT_TRUE(round->SetGeometry(corners.data(), kFanVertices, fan.data(), int(fan.size()), &image, 1));
    round->SetMaterial(PPtr<Material>(material));

    const uint32_t count = 1025;
    std::vector<BillboardRenderer*> renderers;
    for (uint32_t i = 0; i < count; ++i)
        renderers.push_back(Add(round, Vector3f(float(i), 0, 0)));
    DrawMerged(renderers);

    BillboardCapturingVBO& vbo = device.VBO();
    ASSERT_EQ(2u, vbo.draws.size());
    EXPECT_EQ(65536u, vbo.draws[0].second);
    // The one instance left over is a group with its own chunk, and its indices count from 0
    // again, up to 63.
    EXPECT_EQ(64u, vbo.draws[1].second);
    const BillboardCapturingVBO::Chunk& first = *vbo.chunks[vbo.draws[0].first];
    EXPECT_EQ(65535u, *std::max_element(first.indices.begin(), first.indices.end()));
    const BillboardCapturingVBO::Chunk& second = *vbo.chunks[vbo.draws[1].first];
    EXPECT_EQ(63u, *std::max_element(second.indices.begin(), second.indices.end()));
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    // The renderers had to go before their asset; the list is cleared so that TearDown does not
    // destroy them again.
    objects.clear();
    DestroySingleObject(round);
    if (ownJobs)
        DestroyJobSystem();
}

// An asset past the 16-bit range (70,000 vertices) still draws: every group takes its lead, so
// two nodes of it are two draws of one instance each rather than a merge that never ends.
TEST_F(BillboardTest, AnAssetPastSixteenBitVerticesIsDrawnOneInstanceAtATime)
{
    BillboardRecordingDevice device;
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Billboard Jobs", "Billboard Worker", 2);
    const int kVertices = 70000;
    // Only the first three vertices are used by the triangle, so its indices fit 16 bits although
    // the vertex count does not. Corners 1 and 2 are moved away from the shared point to give it
    // an area.
    std::vector<Vector2f> corners((size_t)kVertices, Vector2f(0.5f, 0.5f));
    corners[1] = Vector2f(1, 0);
    corners[2] = Vector2f(1, 1);
    const uint16_t triangle[3] = {0, 1, 2};
    const Vector4f image(0, 0, 1, 1);
    BillboardAsset* big = NewObject<BillboardAsset>();
    big->Reset();
    big->SetWidth(1);
    big->SetHeight(1);
    ASSERT_TRUE(big->SetGeometry(corners.data(), kVertices, triangle, 3, &image, 1));
    big->SetMaterial(PPtr<Material>(material));
    BillboardAsset* small = NewQuadAsset(1, 1, 0, material);

    // The small asset sits between the two big nodes, so the draws also show the order: first big
    // node, small one, second big node.
    DrawMerged({Add(big, Vector3f(1, 0, 0)), Add(small, Vector3f(2, 0, 0)), Add(big, Vector3f(3, 0, 0))});
    BillboardCapturingVBO& vbo = device.VBO();
    ASSERT_EQ(3u, vbo.draws.size());
    EXPECT_EQ(uint32_t(kVertices), vbo.draws[0].second);
    EXPECT_EQ(4u, vbo.draws[1].second) << "the other asset's group follows the first big one";
    EXPECT_EQ(uint32_t(kVertices), vbo.draws[2].second);
    for (int draw : {0, 2})
    {
        const BillboardCapturingVBO::Chunk& chunk = *vbo.chunks[vbo.draws[(size_t)draw].first];
        // Neither draw has an index offset, since each holds a single instance in its own chunk.
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), chunk.indices);
        float vertex[9];
        std::memcpy(vertex, chunk.vertices.data(), sizeof(vertex));
        EXPECT_EQ(draw == 0 ? 1.0f : 3.0f, vertex[0]) << "each draw carries its own node's position";
    }
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    objects.clear();
    DestroySingleObject(big);
    DestroySingleObject(small);
    if (ownJobs)
        DestroyJobSystem();
}

TEST(BillboardCamera, VectorsForTheViewDirectionAndLookingStraightDown)
{
    // A camera looking along +Z (its Z axis in world space is -Z): tangent (1, 0, 0), normal
    // (0, 0, -1), angle 3π/2.
    Matrix4x4f view(Matrix4x4f::kIdentity);
    // Negating both X and Z keeps the matrix a rotation, a half turn about Y. The camera's own X
    // axis is then (-1, 0, 0), so the tangent expected below is not that axis but follows from the
    // view direction.
    view.Get(0, 0) = -1;
    view.Get(2, 2) = -1;
    Vector3f tangent, normal;
    float angle;
    ComputeBillboardCameraVectors(view, tangent, normal, angle);
    EXPECT_EQ(Vector3f(1, 0, 0), tangent);
    EXPECT_EQ(Vector3f(0, 0, -1), normal);
    EXPECT_NEAR(3 * kBillboardPi / 2, angle, 1e-6f);
    // Straight down: the camera's X axis.
    Matrix4x4f down(Matrix4x4f::kIdentity);
    // The camera's Z axis becomes world +Y, so it looks along -Y. That direction has no horizontal
    // part to take a tangent from, which is why the X axis stands in; normal and angle are not
    // checked for this case.
    down.Get(1, 1) = 0;
    down.Get(1, 2) = -1;
    down.Get(2, 1) = 1;
    down.Get(2, 2) = 0;
    ComputeBillboardCameraVectors(down, tangent, normal, angle);
    EXPECT_EQ(Vector3f(1, 0, 0), tangent);
}

TEST_F(BillboardTest, APolygonWhoseIndicesNameMissingVerticesIsRefused)
{
    const Vector2f corners[3] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1)};
    // Three vertices allow indices 0 to 2, so 3 is the first one out of range.
    const uint16_t bad[3] = {0, 1, 3};
    EXPECT_FALSE(asset->SetGeometry(corners, 3, bad, 3, nullptr, 0));
    // A refused call leaves the earlier geometry in place: these are still the counts of the
    // fixture's quad.
    EXPECT_EQ(4, asset->GetVertexCount());
    EXPECT_EQ(6, asset->GetIndexCount());
}

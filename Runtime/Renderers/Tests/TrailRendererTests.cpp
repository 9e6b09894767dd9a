// Trails on a scripted clock: expiry, the minimum distance, the ring's growth and order, bounds that
// only grow, the default fade, autodestruct, Clear, and the strip a camera builds from the
// object's position through the points from newest to oldest.
#include "Renderers/LineRenderer.h"
#include "Renderers/TrailRenderer.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GeometryJobs.h"
#include "Meshes/Tests/MeshTestSupport.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Misc/DelayedCallManager.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
double gTrailTestNow = 0.0;
double TrailTestClock() { return gTrailTestNow; }

// The chunk's bytes stay readable after the strip is built.
class TrailCapturingVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType, DynamicVBOChunkHandle* out) override
    {
        vertices.assign(size_t(stride) * vertexCount, 0);
        indices.assign(indexCount, 0);
        out->vertexPointer = vertices.data();
        out->indexPointer = indexCount ? indices.data() : nullptr;
        out->chunkNumber = ++chunks;
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*, const DrawBuffersRange*, int) override {}
protected:
    void* AllocateVertexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void* AllocateIndexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkRecord&, const ChannelAssigns&, uint32_t, VertexDeclaration*, DrawBuffersRange*, int,
                         uint32_t) override
    {
    }
    void FinishChunk(DynamicVBOChunkRecord&, uint32_t, uint32_t) override {}

public:
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t chunks = 0;
};

class TrailRecordingDevice : public MeshRecordingDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return QORVA_NEW(TrailCapturingVBO, kMemGfxDevice)(); }
    void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc f, const GeometryJobInstruction* in, uint32_t n, GfxPrimitiveType t,
                                       DynamicVBOChunkHandle* c) override
    {
        GfxDevice::ScheduleDynamicVBOGeometryJobs(f, in, n, t, c);
    }
    void EndGeometryJob(uint32_t fence) override { GfxDevice::EndGeometryJob(fence); }
};

class TrailRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gTrailTestNow = 0.0;
        SetTrailClock(TrailTestClock);
        go = &CreateGameObject("Trail", "TrailRenderer", nullptr);
        trail = static_cast<TrailRenderer*>(go->QueryComponentExactTypeImplementation(kClassIDTrailRenderer));
        transform = go->QueryComponentTransform();
    }
    void TearDown() override
    {
        if (go != nullptr)
            DestroyObjectHighLevel(go);
        SetTrailClock(nullptr);
    }
    // Moves the object (when `to` differs) and runs one update at time `now`.
    void Step(double now, const Vector3f& to)
    {
        gTrailTestNow = now;
        transform->SetPosition(to);
        trail->UpdateRenderer();
    }
    std::vector<Vector3f> Points() const
    {
        std::vector<Vector3f> out;
        for (int i = 0; i < trail->GetPointCount(); ++i)
            out.push_back(trail->GetPointFromNewest(i).position);
        return out;
    }

    GameObject* go = nullptr;
    TrailRenderer* trail = nullptr;
    Transform* transform = nullptr;
};
}  // namespace

TEST_F(TrailRendererTest, PointsAreTakenAfterTheMinimumDistanceAndExpireAfterTheirTime)
{
    // Reset: five seconds, 0.1 apart, fading white keys.
    EXPECT_EQ(5.0f, trail->GetTime());
    EXPECT_FLOAT_EQ(0.1f, trail->GetMinVertexDistance());
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 0), trail->GetColors()[4]);

    Step(0.0, Vector3f(0, 0, 0));
    ASSERT_EQ(1, trail->GetPointCount());
    Step(1.0, Vector3f(0.1f, 0, 0));  // exactly the minimum distance (in float): no point
    EXPECT_EQ(1, trail->GetPointCount());
    Step(2.0, Vector3f(0.11f, 0, 0));
    EXPECT_EQ(2, trail->GetPointCount());
    EXPECT_TRUE(trail->IsArmed());
    gTrailTestNow = 6.0;  // past 0 + 5: the first point expires
    trail->UpdateRenderer();
    EXPECT_EQ(std::vector<Vector3f>{Vector3f(0.11f, 0, 0)}, Points());
    // Expiry comes before the new point: at 10 the point of time 2 is gone when the new one is taken.
    Step(10.0, Vector3f(5, 0, 0));
    EXPECT_EQ(std::vector<Vector3f>{Vector3f(5, 0, 0)}, Points());
    // The point of time 10 stays at 15 and is gone at the first update after it.
    gTrailTestNow = 15.0;
    trail->UpdateRenderer();
    EXPECT_EQ(std::vector<Vector3f>{Vector3f(5, 0, 0)}, Points());
    gTrailTestNow = 15.001;
    trail->UpdateRenderer();
    EXPECT_EQ(0, trail->GetPointCount());
    // Not moved: nothing is taken although the trail is empty.
    EXPECT_EQ(0, trail->GetPointCount());
    Step(16.0, Vector3f(6, 0, 0));
    EXPECT_EQ(1, trail->GetPointCount());
}

TEST_F(TrailRendererTest, TheRingGrowsWhenFullAndKeepsItsOrderAcrossTheWrap)
{
    for (int i = 0; i < 4; ++i)
        Step(double(i), Vector3f(float(i), 0, 0));
    // The two oldest expire, two more wrap around the ring of four, then a fifth point grows it.
    gTrailTestNow = 6.5;
    trail->UpdateRenderer();
    ASSERT_EQ(2, trail->GetPointCount());
    Step(6.5, Vector3f(10, 0, 0));
    Step(7.0, Vector3f(11, 0, 0));
    Step(7.5, Vector3f(12, 0, 0));
    Step(8.0, Vector3f(13, 0, 0));
    EXPECT_EQ((std::vector<Vector3f>{Vector3f(13, 0, 0), Vector3f(12, 0, 0), Vector3f(11, 0, 0), Vector3f(10, 0, 0), Vector3f(3, 0, 0)}),
              Points());
}

TEST_F(TrailRendererTest, BoundsOnlyGrowFromTheOriginByHalfTheLargerWidth)
{
    trail->SetStartWidth(1.0f);
    trail->SetEndWidth(3.0f);
    Step(0.0, Vector3f(100, 0, 0));
    Step(1.0, Vector3f(101, 0, 0));
    EXPECT_EQ(Vector3f(0, -1.5f, -1.5f), trail->GetBounds().m_Min);
    EXPECT_EQ(Vector3f(102.5f, 1.5f, 1.5f), trail->GetBounds().m_Max);
    EXPECT_EQ(Vector3f(51.25f, 0, 0), trail->GetWorldAABB().GetCenter());
    trail->Clear();
    gTrailTestNow = 100.0;
    trail->UpdateRenderer();
    EXPECT_EQ(Vector3f(102.5f, 1.5f, 1.5f), trail->GetBounds().m_Max);
    // After Clear the next move starts a new trail at the current position.
    Step(101.0, Vector3f(50, 0, 0));
    EXPECT_EQ(std::vector<Vector3f>{Vector3f(50, 0, 0)}, Points());
}

TEST_F(TrailRendererTest, TheDefaultKeysFadeFromOpaqueToTransparentWhite)
{
    LineParameters p;
    p.gradientMode = true;
    std::copy(trail->GetColors(), trail->GetColors() + 5, p.gradient);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), LineColorAt(p, 0.0f));
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), LineColorAt(p, 0.5f));
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 0), LineColorAt(p, 1.0f));
}

TEST_F(TrailRendererTest, AnArmedAutodestructTrailDestroysItsObjectWhenFewerThanTwoPointsRemain)
{
    ASSERT_TRUE(IsWorldPlaying());
    DelayedCallManager* calls = NewObject<DelayedCallManager>();
    SetManagerInContext(kDelayedCallManager, calls);
    trail->SetAutodestruct(true);
    Step(0.0, Vector3f(0, 0, 0));
    gTrailTestNow = 0.5;
    trail->UpdateRenderer();
    EXPECT_EQ(0u, calls->GetQueuedCallCount());  // never armed: one point only
    Step(1.0, Vector3f(1, 0, 0));
    EXPECT_TRUE(trail->IsArmed());
    gTrailTestNow = 5.5;  // the first point expires
    trail->UpdateRenderer();
    EXPECT_EQ(1u, calls->GetQueuedCallCount());
    // The manager's next run destroys the game object.
    const int goID = go->GetInstanceID();
    calls->ClearAll();
    EXPECT_EQ(nullptr, Object::IDToPointer(goID));
    go = nullptr;

    // Without autodestruct the trail just disappears.
    go = &CreateGameObject("Trail", "TrailRenderer", nullptr);
    trail = static_cast<TrailRenderer*>(go->QueryComponentExactTypeImplementation(kClassIDTrailRenderer));
    transform = go->QueryComponentTransform();
    Step(10.0, Vector3f(0, 0, 0));
    Step(11.0, Vector3f(1, 0, 0));
    gTrailTestNow = 15.5;
    trail->UpdateRenderer();
    EXPECT_EQ(1, trail->GetPointCount());
    EXPECT_EQ(0u, calls->GetQueuedCallCount());
    SetManagerInContext(kDelayedCallManager, nullptr);
    DestroySingleObject(calls);
}

TEST_F(TrailRendererTest, TheStripRunsFromTheObjectThroughThePointsFromNewestToOldest)
{
    TrailRecordingDevice device;
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Trail Jobs", "Trail Worker", 2);
    Step(0.0, Vector3f(0, 0, 0));
    Step(1.0, Vector3f(0, 0, 2));
    transform->SetPosition(Vector3f(0, 0, 3));  // the object moved on, not far enough for a new point yet
    ASSERT_EQ(2, trail->GetPointCount());

    // One point draws 4 vertices; two points 6.
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.Resize(1);
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    DeprecatedSourceData source{trail, 0.0f, 0, &allocator};
    ASSERT_EQ(0u, trail->AddAsRenderNode(queue, source));
    EXPECT_EQ(6u, static_cast<const LineNodeData*>(queue.GetNode(0).drawData)->vertexCount);
    queue.ReleaseNodes();

    // Seen from the side (camera on +X looking along -X): the path runs along Z.
    Matrix4x4f view;
    const float rows[16] = {0, 0, -1, 0.5f, 0, 1, 0, 0, 1, 0, 0, -10, 0, 0, 0, 1};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            view.Get(r, c) = rows[r * 4 + c];
    BaseRenderer* visible[1] = {trail};
    TrailRenderer::PrepareTrailGeometry(visible, 1, nullptr, view);
    const TrailCapturingVBO& vbo = static_cast<const TrailCapturingVBO&>(device.GetDynamicVBO());
    ASSERT_EQ(6u * sizeof(LineVertex), vbo.vertices.size());
    const LineVertex* v = reinterpret_cast<const LineVertex*>(vbo.vertices.data());
    const float z[3] = {3, 2, 0};  // the object, the newest point, the oldest point
    const float u[3] = {0, 0.5f, 1};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(z[i], v[2 * i].position.z, 1e-5f);
        EXPECT_NEAR(z[i], v[2 * i + 1].position.z, 1e-5f);
        EXPECT_FLOAT_EQ(u[i], v[2 * i].uv.x);
        // Width 1 at every point: half a unit either side along Y.
        EXPECT_NEAR(1.0f, std::fabs(v[2 * i].position.y - v[2 * i + 1].position.y), 1e-5f);
    }
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), v[0].color);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 0), v[4].color);
    if (ownJobs)
        DestroyJobSystem();
}

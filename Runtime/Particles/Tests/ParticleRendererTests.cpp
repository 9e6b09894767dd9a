// The particle renderer on the recording device: preparation of a camera's visible renderers into
// one chunk of geometry jobs (offsets, the shared quad index job, the view cache), the render
// nodes' draw ranges, sorting, the stored form and consistency rules, bounds, and the culling of
// an unseen system with its catch-up.
#include "Particles/Rendering/ParticleSystemRenderer.h"
#include "Particles/Tests/ParticleTestSupport.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/DynamicVBO.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GraphicsCaps.h"
#include "MeshTestSupport.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Transform/Transform.h"
#include "Particles/ParticleSystem.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Serialization/TransferRedirects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct ScheduledCall
{
    GfxPrimitiveType topology;
    std::vector<GeometryJobInstruction> instructions;
};

// Runs the device layer's own geometry-job scheduling and notes every call.
class ParticleRecordingDevice : public MeshRecordingDevice
{
public:
    void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc f, const GeometryJobInstruction* in, uint32_t n, GfxPrimitiveType t,
                                       DynamicVBOChunkHandle* c) override
    {
        scheduled.push_back(ScheduledCall{t, std::vector<GeometryJobInstruction>(in, in + n)});
        GfxDevice::ScheduleDynamicVBOGeometryJobs(f, in, n, t, c);
    }
    void EndGeometryJob(uint32_t fence) override
    {
        ++ended;
        GfxDevice::EndGeometryJob(fence);
    }
    uint32_t AllocateGeometryJobFenceCounted()
    {
        return AllocateGeometryJobFence();
    }
    std::vector<ScheduledCall> scheduled;
    int ended = 0;
};

struct NativeQuads
{
    bool saved;
    explicit NativeQuads(bool native) : saved(GetGraphicsCapabilities().hasNativeQuads) { GetGraphicsCapabilities().hasNativeQuads = native; }
    ~NativeQuads() { GetGraphicsCapabilities().hasNativeQuads = saved; }
};

// The recording device's text of a block of ranges: size and FNV-1a checksum.
std::string RangesText(const std::vector<DrawBuffersRange>& ranges)
{
    uint32_t hash = 2166136261u;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(ranges.data());
    for (size_t i = 0; i < ranges.size() * sizeof(DrawBuffersRange); ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    char text[48];
    std::snprintf(text, sizeof(text), "data[%zu:%08x]", ranges.size() * sizeof(DrawBuffersRange), hash);
    return text;
}

DrawBuffersRange TriangleRange(uint32_t firstVertex, uint32_t particles)
{
    DrawBuffersRange r = {};
    r.topology = kPrimitiveTriangles;
    r.indexCount = 6 * particles;
    r.baseVertex = firstVertex;
    r.vertexCount = 4 * particles;
    return r;
}

std::vector<std::string> DrawTexts(const RecordingGfxDevice& device)
{
    std::vector<std::string> out;
    for (const RecordedGfxCall& call : device.Calls())
        if (call.text.rfind("DynamicVBO.DrawChunk(", 0) == 0)
            out.push_back(call.text);
    return out;
}

Matrix4x4f View(float x)
{
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(0, 3) = x;
    view.Get(2, 2) = -1.0f;
    view.Get(2, 3) = -10.0f;
    return view;
}

class ParticleRendererTest : public ::testing::Test
{
protected:
    ~ParticleRendererTest() override { DestroyParticleSystemObjects(); }

    // A system with `n` particles in a row along x, and its renderer.
    ParticleSystemRenderer& Renderer(int n, float age = 10.0f)
    {
        ParticleSystem& system = CreateParticleSystemObject("Particles");
        std::vector<Particle> records(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            Particle& p = records[size_t(i)];
            std::memset(static_cast<void*>(&p), 0, sizeof(p));
            p.position = Vector3f(float(i) * 0.1f, 0, 0);
            p.size = Vector3f(0.5f, 0.5f, 0.5f);
            p.color = 0xFF8040C0u;
            p.startLifetime = 10.0f;
            p.remainingLifetime = 10.0f - age * 0.1f;
            p.randomSeed = uint32_t(i * 7919);
        }
        system.SetParticles(records.data(), n);
        ParticleSystemRenderer* renderer = system.FindRenderer();
        EXPECT_NE(nullptr, renderer);
        return *renderer;
    }
};
}  // namespace

TEST_F(ParticleRendererTest, ASystemGetsItsRendererAndTheRendererItsBounds)
{
    ParticleSystemRenderer& renderer = Renderer(3);
    ParticleSystem& system = *static_cast<ParticleSystem*>(renderer.GetGameObject().QueryComponentImplementation(kClassIDParticleSystem));
    // SetParticles published the bounds: the three positions widened by the size margin 0.71 × 1
    // (the default start size 1; the scripted size 0.5 is below it).
    const AABB& box = renderer.GetWorldParticleAABB();
    EXPECT_NEAR(0.1f, box.GetCenter().x, 1e-6f);
    EXPECT_NEAR(0.1f + 0.71f, box.GetExtent().x, 1e-6f);
    EXPECT_NEAR(0.71f, box.GetExtent().y, 1e-6f);
    // A pivot widens by its largest component.
    renderer.GetSettings().pivot = Vector3f(0.1f, -0.4f, 0.2f);
    system.UpdateBounds();
    EXPECT_NEAR(-0.71f - 0.4f, system.GetState().bounds.m_Min.y, 1e-6f);
    // Stretched: the tail p - unit(v) × size × lengthScale - v × velocityScale joins the box; the
    // margin is now the scripted size 1, larger than 0.71.
    renderer.GetSettings().pivot = Vector3f(0, 0, 0);
    renderer.GetSettings().renderMode = kParticleRenderModeStretch;
    renderer.GetSettings().velocityScale = 0.1f;
    Particle p;
    std::memset(static_cast<void*>(&p), 0, sizeof(p));
    p.velocity = Vector3f(0, 0, 10);
    p.size = Vector3f(1, 1, 1);
    p.startLifetime = p.remainingLifetime = 5.0f;
    system.SetParticles(&p, 1);
    EXPECT_NEAR(-3.0f - 1.0f, system.GetState().bounds.m_Min.z, 1e-5f);
    EXPECT_NEAR(1.0f, system.GetState().bounds.m_Max.z, 1e-5f);
}

TEST_F(ParticleRendererTest, StoredFormAndConsistency)
{
    ParticleSystemRenderer& renderer = Renderer(1);
    ParticleRendererSettings& s = renderer.GetSettings();
    s.minParticleSize = 0.3f;
    s.maxParticleSize = 0.1f;
    s.normalDirection = 1.5f;
    renderer.CheckConsistency();
    EXPECT_EQ(0.3f, s.maxParticleSize);
    EXPECT_EQ(1.0f, s.normalDirection);
    s.normalDirection = -0.2f;
    s.minParticleSize = std::nanf("");
    renderer.CheckConsistency();
    EXPECT_EQ(0.0f, s.normalDirection);
    EXPECT_EQ(0.0f, s.minParticleSize);
    // The fields after the renderer's, in order, and their bytes.
    TypeTree tree;
    GenerateTypeTree(renderer, tree, 0);
    std::vector<std::string> names;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        if (tree.GetNode(i).m_Level == 1)
            names.push_back(tree.GetString(tree.GetNode(i).m_NameStrOffset));
    const char* const expected[] = {"m_RenderMode", "m_SortMode", "m_MinParticleSize", "m_MaxParticleSize", "m_CameraVelocityScale",
                                    "m_VelocityScale", "m_LengthScale", "m_SortingFudge", "m_NormalDirection", "m_RenderAlignment",
                                    "m_Pivot", "m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3"};
    auto at = std::find(names.begin(), names.end(), "m_RenderMode");
    ASSERT_NE(names.end(), at);
    ASSERT_EQ(size_t(15), size_t(names.end() - at));
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(expected[i], *(at + i));
    s.renderMode = 3;
    s.sortMode = 2;
    s.lengthScale = 4.5f;
    s.pivot = Vector3f(1, 2, 3);
    const dynamic_array<uint8_t> bytes = WriteValueBytes(renderer);
    ParticleSystemRenderer& other = Renderer(1);
    ReadValueBytes(other, bytes);
    EXPECT_EQ(3, other.GetSettings().renderMode);
    EXPECT_EQ(2, other.GetSettings().sortMode);
    EXPECT_EQ(4.5f, other.GetSettings().lengthScale);
    EXPECT_EQ(Vector3f(1, 2, 3), other.GetSettings().pivot);
    EXPECT_EQ(0, other.GetMeshCount());
}

TEST_F(ParticleRendererTest, UsableMeshesArePackedToTheFront)
{
    ParticleRecordingDevice device;
    // A triangle of extent (1, 2, 0), one of (3, 0, 4), and one with two sub-meshes.
    auto triangle = [](const Vector3f& corner, size_t subMeshes) {
        Mesh* mesh = NewMesh();
        const Vector3f vertices[3] = {Vector3f(0, 0, 0), corner, -corner};
        mesh->SetVertices(vertices, 3);
        mesh->SetSubMeshCount(subMeshes);
        const uint16_t indices[3] = {0, 1, 2};
        for (size_t i = 0; i < subMeshes; ++i)
            mesh->SetIndices(indices, 3, uint32_t(i), kPrimitiveTriangles);
        return mesh;
    };
    Mesh* a = triangle(Vector3f(1, 2, 0), 1);
    Mesh* b = triangle(Vector3f(3, 0, 4), 1);
    Mesh* two = triangle(Vector3f(1, 1, 1), 2);
    ParticleSystemRenderer& renderer = Renderer(1);
    // Slots 0 and 2: packed into entries 0 and 1; the largest extent is b's (5).
    auto setMeshes = [&](Mesh* m0, Mesh* m1, Mesh* m2, Mesh* m3) {
        Mesh* const meshes[4] = {m0, m1, m2, m3};
        for (int i = 0; i < 4; ++i)
            renderer.SetMesh(i, PPtr<Mesh>(meshes[i]));
    };
    setMeshes(a, nullptr, b, nullptr);
    renderer.UpdateCachedMeshes();
    EXPECT_EQ(2, renderer.GetMeshCount());
    EXPECT_EQ(a, renderer.GetSettings().cachedMeshes[0]);
    EXPECT_EQ(b, renderer.GetSettings().cachedMeshes[1]);
    EXPECT_EQ(nullptr, renderer.GetSettings().cachedMeshes[2]);
    EXPECT_NEAR(5.0f, renderer.GetSettings().maxMeshExtent, 1e-5f);
    // A mesh with two sub-meshes is skipped; the good one after it comes first.
    setMeshes(two, a, nullptr, nullptr);
    renderer.UpdateCachedMeshes();
    EXPECT_EQ(2, renderer.GetMeshCount());
    EXPECT_EQ(a, renderer.GetSettings().cachedMeshes[0]);
    EXPECT_EQ(nullptr, renderer.GetSettings().cachedMeshes[1]);
    EXPECT_NEAR(Magnitude(Vector3f(1, 2, 0)), renderer.GetSettings().maxMeshExtent, 1e-5f);
    setMeshes(nullptr, nullptr, nullptr, nullptr);
    renderer.UpdateCachedMeshes();
    for (Mesh* m : {a, b, two})
        DestroyMesh(m);
}

TEST_F(ParticleRendererTest, RenderersOfACameraShareOneChunkAndTheQuadIndexJob)
{
    ParticleRecordingDevice device;
    NativeQuads quads(false);
    ParticleSystemRenderer& a = Renderer(10);
    ParticleSystemRenderer& b = Renderer(30);
    ParticleSystemRenderer& empty = Renderer(0);
    BaseRenderer* visible[3] = {&a, &empty, &b};
    device.ClearCalls();
    GlobalCallbacks::Get().rendererTypeCullingCallbacks[kRendererParticleSystem].Invoke(visible, 3, nullptr, View(0));
    ASSERT_EQ(1u, device.scheduled.size());
    const ScheduledCall& call = device.scheduled[0];
    EXPECT_EQ(kPrimitiveTriangles, call.topology);
    ASSERT_EQ(3u, call.instructions.size());
    EXPECT_EQ(52u, call.instructions[0].stride);
    EXPECT_EQ(40u, call.instructions[0].vertexCount);
    EXPECT_EQ(120u, call.instructions[1].vertexCount);
    EXPECT_EQ(0u, call.instructions[1].indexCount);
    // The index job: stride 1, no vertices, the quad list of the largest renderer.
    EXPECT_EQ(1u, call.instructions[2].stride);
    EXPECT_EQ(0u, call.instructions[2].vertexCount);
    EXPECT_EQ(180u, call.instructions[2].indexCount);
    EXPECT_EQ(call.instructions[0].fence, call.instructions[2].fence);
    EXPECT_EQ(1, device.ended);
    EXPECT_EQ(0u, a.GetDrawData().vertexByteOffset);
    EXPECT_EQ(2080u, b.GetDrawData().vertexByteOffset);
    EXPECT_EQ(0u, empty.GetDrawData().particleCount);
    EXPECT_EQ(a.GetDrawData().geometryChunk.chunkNumber, b.GetDrawData().geometryChunk.chunkNumber);
    // One chunk for all: 160 vertices of 52 bytes and the 180 indices; the index list was written.
    const std::vector<std::string> texts = device.CallTexts();
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "DynamicVBO.GetChunk(52, 160, 180, 0)"));
    const uint16_t* indices = static_cast<const uint16_t*>(b.GetDrawData().geometryChunk.indexPointer);
    ASSERT_NE(nullptr, indices);
    EXPECT_EQ(116, indices[174]);
    EXPECT_EQ(119, indices[179]);
    // b's vertices start 2080 bytes in: its first particle (x = 0) centres its quad on the origin.
    const BillboardVertex* vertices = static_cast<const BillboardVertex*>(b.GetDrawData().geometryChunk.vertexPointer);
    const BillboardVertex* first = reinterpret_cast<const BillboardVertex*>(reinterpret_cast<const uint8_t*>(vertices) + 2080);
    EXPECT_NEAR(0.0f, (first[0].position.x + first[2].position.x) * 0.5f, 1e-6f);
    EXPECT_NEAR(0.5f, std::fabs(first[1].position.x - first[0].position.x), 1e-6f);
    EXPECT_EQ(0xFF8040C0u, first[0].color);

    // A second camera with the same view, clip matrix and mask schedules nothing.
    device.scheduled.clear();
    PrepareParticleSystemRenderers(visible, 3, nullptr, View(0));
    EXPECT_TRUE(device.scheduled.empty());
    // Another view prepares again; so does the same view in a new frame.
    PrepareParticleSystemRenderers(visible, 3, nullptr, View(1));
    EXPECT_EQ(1u, device.scheduled.size());
    DynamicVBO::AdvanceFrame();
    PrepareParticleSystemRenderers(visible, 3, nullptr, View(1));
    EXPECT_EQ(2u, device.scheduled.size());
}

TEST_F(ParticleRendererTest, TheJobSortsBeforeItEvaluatesAndWrites)
{
    ParticleRecordingDevice device;
    NativeQuads quads(false);
    ParticleSystemRenderer& r = Renderer(4);
    ParticleSystem& system = *static_cast<ParticleSystem*>(r.GetGameObject().QueryComponentImplementation(kClassIDParticleSystem));
    // Depths along the view (the camera at z = -10 looks along +z): 2, 12, 7, 4 in front of it;
    // each particle's colour names it.
    ParticleBuffer& b = system.GetParticleBuffer();
    const float z[4] = {-8.0f, 2.0f, -3.0f, -6.0f};
    for (int i = 0; i < 4; ++i)
    {
        b.Channel(kParticlePositionZ)[i] = z[i];
        b.Colors()[i] = 0xFF000000u | uint32_t(i + 1);
    }
    r.GetSettings().sortMode = kParticleSortModeDistance;
    BaseRenderer* visible[1] = {&r};
    PrepareParticleSystemRenderers(visible, 1, nullptr, View(0));
    ASSERT_EQ(1u, device.scheduled.size());
    // Farthest first in the buffer and in the vertices, colours following their particles.
    const uint32_t expected[4] = {2, 3, 4, 1};
    const BillboardVertex* v = static_cast<const BillboardVertex*>(r.GetDrawData().geometryChunk.vertexPointer);
    ASSERT_NE(nullptr, v);
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(0xFF000000u | expected[k], b.Colors()[k]) << k;
        EXPECT_EQ(0xFF000000u | expected[k], v[4 * k].color) << k;
        EXPECT_EQ(z[expected[k] - 1], b.Channel(kParticlePositionZ)[k]) << k;
    }
}

TEST_F(ParticleRendererTest, NativeQuadsTakeAQuadsChunkWithoutIndices)
{
    ParticleRecordingDevice device;
    NativeQuads quads(true);
    ParticleSystemRenderer& a = Renderer(10);
    BaseRenderer* visible[1] = {&a};
    PrepareParticleSystemRenderers(visible, 1, nullptr, View(0));
    ASSERT_EQ(1u, device.scheduled.size());
    EXPECT_EQ(kPrimitiveQuads, device.scheduled[0].topology);
    ASSERT_EQ(1u, device.scheduled[0].instructions.size());
    EXPECT_EQ(0u, device.scheduled[0].instructions[0].indexCount);
    // The node draws its 40 vertices as quads.
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.Resize(1);
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    DeprecatedSourceData source{&a, 0.0f, 0, &allocator};
    ASSERT_EQ(0u, a.AddAsRenderNode(queue, source));
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    device.ClearCalls();
    queue.GetNode(0).drawSingle(queue, 0, &channels, 0);
    DrawBuffersRange range = {};
    range.topology = kPrimitiveQuads;
    range.vertexCount = 40;
    const std::vector<std::string> draws = DrawTexts(device);
    ASSERT_EQ(1u, draws.size());
    EXPECT_NE(std::string::npos, draws[0].find(", 143, ")) << draws[0];
    EXPECT_NE(std::string::npos, draws[0].find(RangesText({range}))) << draws[0];
    queue.ReleaseNodes();
}

TEST_F(ParticleRendererTest, NodesDrawTheirRangesOneChunkAtATime)
{
    ParticleRecordingDevice device;
    NativeQuads quads(false);
    ParticleSystemRenderer& big = Renderer(20000);
    ParticleSystemRenderer& a = Renderer(10);
    ParticleSystemRenderer& b = Renderer(30);
    BaseRenderer* pair[2] = {&a, &b};
    BaseRenderer* alone[1] = {&big};
    PrepareParticleSystemRenderers(alone, 1, nullptr, View(0));
    ASSERT_EQ(1u, device.scheduled.size());
    EXPECT_EQ(80000u, device.scheduled[0].instructions[0].vertexCount);
    EXPECT_EQ(16384u * 6, device.scheduled[0].instructions[1].indexCount);
    PrepareParticleSystemRenderers(pair, 2, nullptr, View(0));

    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.Resize(3);
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    ParticleSystemRenderer* renderers[3] = {&big, &a, &b};
    for (uint32_t i = 0; i < 3; ++i)
    {
        DeprecatedSourceData source{renderers[i], 0.0f, i, &allocator};
        ASSERT_EQ(i, renderers[i]->AddAsRenderNode(queue, source));
    }
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    device.ClearCalls();
    // 20000 particles: ranges of 16384 and 3616 particles, the second 3407872 bytes in.
    queue.GetNode(0).drawSingle(queue, 0, &channels, 0);
    // 10 and 30 prepared together: one draw, ranges at bytes 0 and 2080.
    const BatchInstanceData both[2] = {{1, 0}, {2, 0}};
    queue.GetNode(1).drawMultiple(queue, RenderMultipleData{both, 2, 1, nullptr}, &channels);
    // The big node lies in an earlier chunk than the pair: a batch of all three draws twice.
    const BatchInstanceData all[3] = {{0, 0}, {1, 0}, {2, 0}};
    queue.GetNode(0).drawMultiple(queue, RenderMultipleData{all, 3, 1, nullptr}, &channels);
    const std::vector<std::string> draws = DrawTexts(device);
    ASSERT_EQ(4u, draws.size());
    const std::string bigRanges = RangesText({TriangleRange(0, 16384), TriangleRange(65536, 3616)});
    EXPECT_NE(std::string::npos, draws[0].find(bigRanges)) << draws[0];
    const std::string pairRanges = RangesText({TriangleRange(0, 10), TriangleRange(40, 30)});
    EXPECT_NE(std::string::npos, draws[1].find(pairRanges)) << draws[1];
    EXPECT_NE(std::string::npos, draws[2].find(bigRanges)) << draws[2];
    EXPECT_NE(std::string::npos, draws[3].find(pairRanges)) << draws[3];
    EXPECT_EQ(14464u, TriangleRange(65536, 3616).vertexCount);
    EXPECT_EQ(21696u, TriangleRange(65536, 3616).indexCount);
    queue.ReleaseNodes();
}

TEST_F(ParticleRendererTest, SortOrders)
{
    struct Row
    {
        int mode;
        std::vector<float> depths;  // view-space z of each particle (camera looks down -z)
        std::vector<float> ages;
        std::vector<int> order;     // the original indices after sorting
    };
    const Row rows[] = {
        {kParticleSortModeDistance, {-2, -10, 3}, {0, 0, 0}, {1, 0, 2}},  // farthest first, behind the camera last
        {kParticleSortModeOldestInFront, {-1, -1, -1}, {10, 90, 50}, {0, 2, 1}},
        {kParticleSortModeOldestInFront, {-1, -1, -1}, {10, 120, 50}, {1, 0, 2}},  // over 100 %: a negative key first
        {kParticleSortModeYoungestInFront, {-1, -1, -1}, {10, 90, 50}, {1, 2, 0}},
        {kParticleSortModeNone, {-1, -3, -2}, {1, 2, 3}, {0, 1, 2}},
    };
    const Matrix4x4f view = View(0);  // z_view = -(z_world) - 10 ... the camera at z = -10 looking along +z
    Matrix4x4f inverse;
    Matrix4x4f::Invert_General3D(view, inverse);
    for (const Row& row : rows)
    {
        ParticleBuffer b;
        b.Reserve(64);
        b.SetUsesInsideTrigger(true);
        b.Resize(row.depths.size());
        for (size_t i = 0; i < row.depths.size(); ++i)
        {
            b.Channel(kParticlePositionX)[i] = float(i);
            b.Channel(kParticlePositionY)[i] = 0.0f;
            b.Channel(kParticlePositionZ)[i] = -(row.depths[i] + 10.0f);
            b.Channel(kParticleAgePercent)[i] = row.ages[i];
            b.RandomSeeds()[i] = uint32_t(100 + i);
            b.SetInsideTriggerBit(i, i == 1);
        }
        SortParticlesForRendering(view, inverse, b, row.mode);
        for (size_t k = 0; k < row.order.size(); ++k)
        {
            EXPECT_EQ(float(row.order[k]), b.Channel(kParticlePositionX)[k]) << "mode " << row.mode << " position " << k;
            EXPECT_EQ(uint32_t(100 + row.order[k]), b.RandomSeeds()[k]);
            EXPECT_EQ(row.order[k] == 1, b.GetInsideTriggerBit(k));
        }
    }
}

TEST_F(ParticleRendererTest, AnUnseenLoopingSystemCatchesUpTheWrappedTime)
{
    ScopedParticleClock clock;
    CreateRendererScene();
    ParticleSystem& system = CreateParticleSystemObject("Culled");
    ParticleSystemParameters& main = system.GetParameters();
    main.lengthInSec = 3.0f;
    main.looping = true;
    main.moveWithTransform = true;
    main.autoRandomSeed = false;
    system.GetEmissionModule().rate.SetConstant(10.0f);
    system.Play();
    for (int i = 0; i < 5; ++i)
        clock.Frame(0.02f);
    ParticleSystemRenderer* renderer = system.FindRenderer();
    ASSERT_NE(nullptr, renderer);
    Renderer::UpdateAllRenderersInternal(true);
    ASSERT_TRUE(renderer->IsInScene());
    ASSERT_TRUE(system.MayBeCulled());
    const float cycleAtCull = system.GetState().cycleTime;
    renderer->RendererBecameInvisible();
    EXPECT_TRUE(system.GetState().culled);
    EXPECT_EQ(-1, system.GetManagerIndex());
    // 100 s unseen: nothing is stepped meanwhile.
    for (int i = 0; i < 10; ++i)
        clock.Frame(10.0f);
    EXPECT_EQ(cycleAtCull, system.GetState().cycleTime);
    renderer->RendererBecameVisible();
    EXPECT_FALSE(system.GetState().culled);
    EXPECT_NE(-1, system.GetManagerIndex());
    // Only fmod(100, 3) = 1 s was simulated on top of the cycle time at the cull.
    EXPECT_NEAR(std::fmod(cycleAtCull + 1.0f, 3.0f), system.GetState().cycleTime, 0.02f);
    EXPECT_GT(system.GetParticleCount(), 0);
    // Stretched renderers are never culled.
    renderer->GetSettings().renderMode = kParticleRenderModeStretch;
    EXPECT_FALSE(system.MayBeCulled());
    renderer->RendererBecameInvisible();
    EXPECT_FALSE(system.GetState().culled);
}

namespace
{
// A unit cube of 24 vertices (four a face, normals, UV0) and twelve triangles; with `strip` a
// four-vertex square drawn as a strip and no normals instead.
Mesh* ParticleMesh(bool strip)
{
    Mesh* mesh = NewMesh();
    if (strip)
    {
        const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
        mesh->SetVertices(square, 4);
        const uint16_t indices[4] = {0, 1, 2, 3};
        mesh->SetIndices(indices, 4, 0, kPrimitiveTriangleStrip);
        return mesh;
    }
    std::vector<Vector3f> positions, normals;
    std::vector<float> uvs;
    std::vector<uint16_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f})
        {
            Vector3f n(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
            n[axis] = side;
            u[(axis + 1) % 3] = 0.5f;
            v[(axis + 2) % 3] = 0.5f;
            const uint16_t first = uint16_t(positions.size());
            const Vector3f c = n * 0.5f;
            for (const Vector3f& corner : {c - u - v, c + u - v, c + u + v, c - u + v})
            {
                positions.push_back(corner);
                normals.push_back(n);
            }
            uvs.insert(uvs.end(), {0, 0, 1, 0, 1, 1, 0, 1});
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(first + i));
        }
    mesh->SetVertices(positions.data(), positions.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetUv(0, uvs.data(), 2, positions.size());
    mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
    return mesh;
}

DrawBuffersRange MeshRange(uint32_t baseVertex, uint32_t vertices, uint32_t firstIndexByte, uint32_t indices)
{
    DrawBuffersRange r = {};
    r.topology = kPrimitiveTriangles;
    r.baseVertex = baseVertex;
    r.vertexCount = vertices;
    r.firstIndexByte = firstIndexByte;
    r.indexCount = indices;
    return r;
}
}  // namespace

// Mesh renderers: one chunk per vertex stride before the billboards' chunk; offsets rounded to the
// stride; 3000 cubes split after 2730 with the second batch's indices from 0 again; a strip mesh
// drawn from its converted list; each mesh node drawn with its world matrix, one draw a batch.
TEST_F(ParticleRendererTest, MeshRenderersGetTheirBatchesDrawnFromTheirOwnChunks)
{
    ParticleRecordingDevice device;
    NativeQuads quads(false);
    Mesh* cube = ParticleMesh(false);
    Mesh* square = ParticleMesh(true);
    ParticleSystemRenderer& few = Renderer(10);
    ParticleSystemRenderer& many = Renderer(3000);
    ParticleSystemRenderer& strip = Renderer(2);
    ParticleSystemRenderer& billboards = Renderer(5);
    ParticleSystemRenderer& meshless = Renderer(4);
    for (ParticleSystemRenderer* r : {&few, &many, &strip, &meshless})
        r->GetSettings().renderMode = kParticleRenderModeMesh;
    few.SetMesh(0, PPtr<Mesh>(cube));
    many.SetMesh(0, PPtr<Mesh>(cube));
    strip.SetMesh(0, PPtr<Mesh>(square));
    // A pivot of (0, 0, 1) (reordered to (0, -1, 0)) moves the square along -y.
    strip.GetSettings().pivot = Vector3f(0, 0, 1);
    for (ParticleSystemRenderer* r : {&few, &many, &strip, &meshless})
        r->UpdateCachedMeshes();
    // The strip's converted list: (0 1 2), (2 1 3).
    ASSERT_EQ(6u, strip.GetMeshTriangleIndices(0).size());
    EXPECT_EQ(3, strip.GetMeshTriangleIndices(0)[5]);

    BaseRenderer* visible[5] = {&few, &billboards, &many, &meshless, &strip};
    device.ClearCalls();
    PrepareParticleSystemRenderers(visible, 5, nullptr, View(0));
    // The cubes' layout: position, normal, colour, UV0 of two floats = 36 bytes; the square's:
    // position, colour = 16 bytes (its UV-less layout); then the billboards with the index job.
    ASSERT_EQ(3u, device.scheduled.size());
    EXPECT_EQ(3, device.ended);
    const ScheduledCall& cubes = device.scheduled[0];
    ASSERT_EQ(2u, cubes.instructions.size());
    EXPECT_EQ(kPrimitiveTriangles, cubes.topology);
    EXPECT_EQ(36u, cubes.instructions[0].stride);
    EXPECT_EQ(240u, cubes.instructions[0].vertexCount);
    EXPECT_EQ(360u, cubes.instructions[0].indexCount);
    EXPECT_EQ(72000u, cubes.instructions[1].vertexCount);
    EXPECT_EQ(108000u, cubes.instructions[1].indexCount);
    ASSERT_EQ(1u, device.scheduled[1].instructions.size());
    EXPECT_EQ(16u, device.scheduled[1].instructions[0].stride);
    EXPECT_EQ(8u, device.scheduled[1].instructions[0].vertexCount);
    EXPECT_EQ(12u, device.scheduled[1].instructions[0].indexCount);
    EXPECT_EQ(2u, device.scheduled[2].instructions.size());
    EXPECT_EQ(52u, device.scheduled[2].instructions[0].stride);

    const ParticleDrawData& a = few.GetDrawData();
    const ParticleDrawData& b = many.GetDrawData();
    EXPECT_EQ(0u, a.vertexByteOffset);
    EXPECT_EQ(8640u, b.vertexByteOffset);
    EXPECT_EQ(720u, b.indexByteOffset);
    EXPECT_EQ(a.geometryChunk.chunkNumber, b.geometryChunk.chunkNumber);
    ASSERT_EQ(2, b.meshBatchInfo.batchCount);
    EXPECT_EQ(65520u, b.meshBatchInfo.batchVertexEnd[0]);
    EXPECT_EQ(72000u, b.meshBatchInfo.batchVertexEnd[1]);
    EXPECT_EQ(0x0Fu, b.meshBatchInfo.channelMask);
    EXPECT_EQ(0, meshless.GetDrawData().meshBatchInfo.batchCount);
    EXPECT_EQ(nullptr, b.meshBatchInfo.meshes[0].meshData);
    // The nodes: mesh nodes first (their batches), then one billboard draw.
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.Resize(5);
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    ParticleSystemRenderer* order[5] = {&billboards, &few, &many, &meshless, &strip};
    for (uint32_t i = 0; i < 5; ++i)
    {
        DeprecatedSourceData source{order[i], 0.0f, i, &allocator};
        ASSERT_EQ(i, order[i]->AddAsRenderNode(queue, source));
    }
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    device.ClearCalls();
    const BatchInstanceData all[5] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    queue.GetNode(0).drawMultiple(queue, RenderMultipleData{all, 5, 1, nullptr}, &channels);
    const std::vector<std::string> draws = DrawTexts(device);
    ASSERT_EQ(5u, draws.size());
    EXPECT_NE(std::string::npos, draws[0].find(RangesText({MeshRange(0, 240, 0, 360)}))) << draws[0];
    EXPECT_NE(std::string::npos, draws[1].find(RangesText({MeshRange(240, 65520, 720, 98280)}))) << draws[1];
    EXPECT_NE(std::string::npos, draws[2].find(RangesText({MeshRange(240 + 65520, 6480, 720 + 2 * 98280, 9720)}))) << draws[2];
    EXPECT_NE(std::string::npos, draws[1].find(", 15, ")) << draws[1];
    EXPECT_NE(std::string::npos, draws[3].find(RangesText({MeshRange(0, 8, 0, 12)}))) << draws[3];
    EXPECT_NE(std::string::npos, draws[3].find(", 5, ")) << draws[3];
    EXPECT_NE(std::string::npos, draws[4].find(RangesText({TriangleRange(0, 5)}))) << draws[4];
    queue.ReleaseNodes();
    // The job wrote each cube at its particle, half a unit on a side (size 0.5): particle i of
    // `many` at x = 0.1 i, its first corner (-0.5, -0.5, -0.5) × 0.5 from there.
    // The chunks' contents, each renderer prepared alone in a frame of its own (the device's
    // chunks of one frame share their memory).
    DynamicVBO::AdvanceFrame();
    PrepareParticleSystemRenderers(visible + 2, 1, nullptr, View(0));
    const uint8_t* chunk = static_cast<const uint8_t*>(b.geometryChunk.vertexPointer);
    ASSERT_NE(nullptr, chunk);
    for (int i : {0, 2729, 2730, 2999})
    {
        const float* v = reinterpret_cast<const float*>(chunk + b.vertexByteOffset + size_t(i) * 24 * 36);
        EXPECT_NEAR(0.1f * float(i) - 0.25f, v[0], 1e-4f) << i;
        EXPECT_NEAR(-0.25f, v[1], 1e-6f) << i;
        EXPECT_NEAR(-1.0f, v[3], 1e-6f) << i;  // the first face's normal (-1, 0, 0)
        EXPECT_EQ(0xFF8040C0u, *reinterpret_cast<const uint32_t*>(v + 6)) << i;
    }
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(b.geometryChunk.indexPointer) + b.indexByteOffset);
    EXPECT_EQ(2729 * 24, indices[2729 * 36]);
    EXPECT_EQ(0, indices[2730 * 36]);
    EXPECT_EQ(2 + 24 * 269, indices[2999 * 36 + 2]);
    // The strip: the second particle's list (0 1 2) (2 1 3) rebased by 4, its corner at the
    // particle's x = 0.1 and, from the pivot, y = -1 x 0.5 x 0.5 (the offset is scaled with the mesh).
    DynamicVBO::AdvanceFrame();
    PrepareParticleSystemRenderers(visible + 4, 1, nullptr, View(0));
    const ParticleDrawData& s = strip.GetDrawData();
    const uint16_t* stripIndices = static_cast<const uint16_t*>(s.geometryChunk.indexPointer);
    const uint16_t expected[6] = {4, 5, 6, 6, 5, 7};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(expected[k], stripIndices[6 + k]) << k;
    const float* corner = reinterpret_cast<const float*>(static_cast<const uint8_t*>(s.geometryChunk.vertexPointer) + 4 * 16);
    EXPECT_NEAR(0.1f, corner[0], 1e-6f);
    EXPECT_NEAR(-0.25f, corner[1], 1e-6f);

    for (ParticleSystemRenderer* r : {&few, &many, &strip})
        r->SetMesh(0, PPtr<Mesh>());
    DestroyMesh(cube);
    DestroyMesh(square);
}

// The renderer is a user of the meshes it names: a mesh's destruction takes it out of the cached
// list (the others move up) before the next preparation reads it, an edit of a mesh rebuilds the
// converted strip and the extent, and the same mesh named twice holds one user node.
TEST_F(ParticleRendererTest, RendererHearsTheEditsAndTheDestructionOfItsMeshes)
{
    ParticleRecordingDevice device;
    NativeQuads quads(false);
    Mesh* strip = ParticleMesh(true);
    Mesh* cube = ParticleMesh(false);
    ParticleSystemRenderer& r = Renderer(6);
    r.GetSettings().renderMode = kParticleRenderModeMesh;
    auto usersOf = [&r](Mesh& mesh) {
        int n = 0;
        List<Object>& users = mesh.GetObjectUserList();
        for (ListNode<Object>* node = users.First(); node != users.End(); node = node->GetNext())
            n += node->GetData() == &r ? 1 : 0;
        return n;
    };
    // Named twice, set twice: one node in each mesh's list.
    for (int pass = 0; pass < 2; ++pass)
    {
        r.SetMesh(0, PPtr<Mesh>(strip));
        r.SetMesh(1, PPtr<Mesh>(cube));
        r.SetMesh(2, PPtr<Mesh>(strip));
        r.UpdateCachedMeshes();
    }
    EXPECT_EQ(1, usersOf(*strip));
    EXPECT_EQ(1, usersOf(*cube));
    EXPECT_EQ(strip, r.GetMeshUserListOf(0));
    EXPECT_EQ(nullptr, r.GetMeshUserListOf(2));
    ASSERT_EQ(6u, r.GetMeshTriangleIndices(0).size());

    // An edit: the strip's indices become a list of one triangle and its bounds grow to an extent
    // of (3, 4, 0): the converted list is gone (the mesh's own indices draw) and the extent follows.
    const uint16_t list[3] = {0, 1, 2};
    strip->SetIndices(list, 3, 0, kPrimitiveTriangles);
    EXPECT_TRUE(r.GetMeshTriangleIndices(0).empty());
    const Vector3f wide[4] = {Vector3f(0, 0, 0), Vector3f(6, 0, 0), Vector3f(0, 8, 0), Vector3f(6, 8, 0)};
    strip->SetVertices(wide, 4);
    strip->RecalculateBounds();
    EXPECT_NEAR(5.0f, r.GetSettings().maxMeshExtent, 1e-5f);
    // Destroyed: the cube alone is drawn, by the same frame's preparation.
    DestroyMesh(strip);
    EXPECT_EQ(cube, r.GetSettings().cachedMeshes[0]);
    EXPECT_EQ(nullptr, r.GetSettings().cachedMeshes[1]);
    EXPECT_EQ(nullptr, r.GetMeshUserListOf(0));
    EXPECT_EQ(1, r.GetMeshCount());
    BaseRenderer* visible[1] = {&r};
    PrepareParticleSystemRenderers(visible, 1, nullptr, View(0));
    EXPECT_EQ(1, r.GetDrawData().meshBatchInfo.meshCount);
    EXPECT_EQ(24u, r.GetDrawData().meshBatchInfo.meshes[0].vertexCount);
    EXPECT_EQ(6u, r.GetDrawData().particleCount);
    // The last mesh destroyed: nothing is drawn and nothing is read.
    DestroyMesh(cube);
    EXPECT_EQ(nullptr, r.GetSettings().cachedMeshes[0]);
    EXPECT_EQ(0, r.GetMeshCount());
    PrepareParticleSystemRenderers(visible, 1, nullptr, View(1));
    EXPECT_EQ(0, r.GetDrawData().meshBatchInfo.meshCount);
}

// Sorted particles with two meshes: every particle takes the larger mesh's counts, so that the
// plan made before the job's sort holds in the sorted order; the unused indices are degenerate.
TEST_F(ParticleRendererTest, SortedParticlesOfSeveralMeshesTakeEqualSlots)
{
    ParticleRecordingDevice device;
    Mesh* cube = ParticleMesh(false);
    Mesh* square = ParticleMesh(true);
    ParticleSystemRenderer& r = Renderer(40);
    r.GetSettings().renderMode = kParticleRenderModeMesh;
    r.GetSettings().sortMode = kParticleSortModeDistance;
    r.SetMesh(0, PPtr<Mesh>(square));
    r.SetMesh(1, PPtr<Mesh>(cube));
    r.UpdateCachedMeshes();
    BaseRenderer* visible[1] = {&r};
    PrepareParticleSystemRenderers(visible, 1, nullptr, View(0));
    ASSERT_EQ(1u, device.scheduled.size());
    const MeshParticleBatchInfo& info = r.GetDrawData().meshBatchInfo;
    EXPECT_EQ(2, info.meshCount);
    EXPECT_EQ(24u, info.slotVertices);
    EXPECT_EQ(36u, info.slotIndices);
    EXPECT_EQ(40u * 24, device.scheduled[0].instructions[0].vertexCount);
    EXPECT_EQ(40u * 36, device.scheduled[0].instructions[0].indexCount);
    // Every particle's indices stay inside its own slot of 24 vertices.
    const uint16_t* indices = static_cast<const uint16_t*>(r.GetDrawData().geometryChunk.indexPointer);
    int squares = 0;
    for (int i = 0; i < 40; ++i)
    {
        for (int k = 0; k < 36; ++k)
        {
            EXPECT_GE(indices[i * 36 + k], i * 24) << i;
            EXPECT_LT(indices[i * 36 + k], i * 24 + 24) << i;
        }
        squares += indices[i * 36 + 6] == i * 24 ? 1 : 0;  // a square's seventh index is degenerate
    }
    EXPECT_GT(squares, 0);
    EXPECT_LT(squares, 40);
    r.SetMesh(0, PPtr<Mesh>());
    r.SetMesh(1, PPtr<Mesh>());
    r.UpdateCachedMeshes();
    DestroyMesh(cube);
    DestroyMesh(square);
}

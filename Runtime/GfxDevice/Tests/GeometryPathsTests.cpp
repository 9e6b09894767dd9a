// The geometry paths every device inherits: immediate mode, dynamic batching and its limits,
// static batches, instancing splits and geometry jobs.
#include <gtest/gtest.h>

#include "Foundation/Jobs/JobQueue.h"
#include "GfxDevice/BatchRenderer.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDeviceImmediate.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "RecordingGfxDevice.h"
#include "TestDevices.h"
#include "ThreadedDeviceTestSupport.h"

#include <algorithm>
#include <cstring>

namespace
{
// A recording device that runs the base class's immediate mode, dynamic batching and geometry
// jobs, keeping what each draw was given.
class GeometryDevice : public RecordingGfxDevice
{
public:
    // What one DrawBuffers call was given. Ranges and vertices are copies, because the caller's
    // arrays and the buffer's memory may change after the call returns.
    struct Draw
    {
        GfxBuffer* indexBuffer;
        std::vector<DrawBuffersRange> ranges;
        // Stays empty when the device holds no memory for the buffer of stream 0, so a test that
        // indexes it relies on the draw having come from a written buffer.
        std::vector<ImmediateVertexData> vertices;
    };

    // These forwards name GfxDevice explicitly, which skips the overrides of RecordingGfxDevice
    // and runs the shared base implementation. Without them the tests would exercise the recorder
    // and not the immediate-mode code.
    void ImmediateBegin(GfxPrimitiveType t, const ChannelAssigns* c) override { GfxDevice::ImmediateBegin(t, c); }
    void ImmediateVertex(float x, float y, float z) override { GfxDevice::ImmediateVertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { GfxDevice::ImmediateNormal(x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { GfxDevice::ImmediateColor(r, g, b, a); }
    void ImmediateTexCoord(float x, float y, float z) override { GfxDevice::ImmediateTexCoord(x, y, z); }
    void ImmediateTexCoordForUnit(int u, float x, float y, float z) override { GfxDevice::ImmediateTexCoordForUnit(u, x, y, z); }
    void ImmediateEnd() override { GfxDevice::ImmediateEnd(); }
    void ImmediateShape(float x, float y, float z, float s, int shape) override { GfxDevice::ImmediateShape(x, y, z, s, shape); }
    void BeginDynamicBatching(const ChannelAssigns& c, uint32_t m, uint32_t s, VertexDeclaration* d, uint32_t v, uint32_t i,
                              GfxPrimitiveType t) override
    {
        GfxDevice::BeginDynamicBatching(c, m, s, d, v, i, t);
    }
    void DynamicBatchMesh(const Matrix4x4f& m, const VertexBufferData& v, uint32_t f, uint32_t n, const uint16_t* i,
                          uint32_t ic, uint32_t flags) override
    {
        GfxDevice::DynamicBatchMesh(m, v, f, n, i, ic, flags);
    }
    void EndDynamicBatching(uint32_t t) override
    {
        // What the open batch wrote, before the base class hands the chunk back.
        const GfxDynamicBatchState& batch = GetDynamicBatchState();
        // The batch's bytes run from vertexWrite for verticesWritten x stride, so two meshes of 4
        // vertices at stride 24 give 192 bytes. If no batch is open, or its chunk has no memory,
        // m_BatchVertices keeps what an earlier batch left there; a test that runs several batches
        // has to clear it in between.
        if (batch.open && batch.vertexWrite != nullptr)
            m_BatchVertices.assign(batch.vertexWrite, batch.vertexWrite + size_t(batch.verticesWritten) * batch.stride);
        GfxDevice::EndDynamicBatching(t);
    }
    // The geometry job calls go to the base class as well, so jobs are really scheduled and their
    // chunk really is released when the fence ends.
    void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc f, const GeometryJobInstruction* in, uint32_t n, GfxPrimitiveType t,
                                       DynamicVBOChunkHandle* c) override
    {
        GfxDevice::ScheduleDynamicVBOGeometryJobs(f, in, n, t, c);
    }
    void ScheduleGeometryJobs(GeometryJobFunc f, const GeometryJobInstruction* in, uint32_t n) override
    {
        GfxDevice::ScheduleGeometryJobs(f, in, n);
    }
    void EndGeometryJob(uint32_t fence) override { GfxDevice::EndGeometryJob(fence); }
    void EndGeometryJobFrame() override { GfxDevice::EndGeometryJobFrame(); }

    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override
    {
        // A test lowers m_MapsLeft to make a later map fail. The refused call returns null before
        // reaching the recorder, so it leaves no trace among the recorded calls; the starting
        // value of 1 << 30 amounts to no limit.
        if (m_MapsLeft == 0)
            return nullptr;
        --m_MapsLeft;
        return RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override
    {
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        Draw draw{indexBuffer, std::vector<DrawBuffersRange>(ranges, ranges + rangeCount), {}};
        // The vertices are copied at the time of the draw, since a later write to the same buffer
        // would replace them. They are read from the start of the buffer, whatever the range's
        // first vertex, and as ImmediateVertexData, so the copy has meaning just for
        // immediate-mode draws.
        auto memory = m_BufferMemory.find(streams[0].buffer);
        if (memory != m_BufferMemory.end())
        {
            const ImmediateVertexData* v = reinterpret_cast<const ImmediateVertexData*>(memory->second.data());
            // The count is the smaller of what the range asks for and what the buffer can hold, so
            // a range larger than the memory does not read past its end.
            draw.vertices.assign(v, v + std::min<size_t>(ranges[0].vertexCount, memory->second.size() / sizeof(*v)));
        }
        m_Draws.push_back(draw);
    }

    std::vector<Draw> m_Draws;
    std::vector<uint8_t> m_BatchVertices;  // the last dynamic batch's vertices
    int m_MapsLeft = 1 << 30;
};

// Every test here starts from the capabilities of a device without native quads.
class GeometryPaths : public ::testing::Test
{
protected:
    // Declared ahead of the device so that it is constructed first and destroyed last: the device
    // lives entirely within this capabilities scope. Swapping the two members would build the
    // device under whatever capabilities were in force before.
    CapsScope m_Caps;
    GeometryDevice m_Device;
};
}  // namespace

// A fill holds 768 vertices. When it is full the strip is drawn and its last two vertices, 766 and
// 767, open the next fill, because the next triangle needs them. With 768 and 769 added, the
// second draw has 4 vertices, and 766 + 2 triangles equal the 768 that a single strip of 770
// vertices has.
TEST_F(GeometryPaths, A770VertexStripIsTwoDrawsThatKeepTheStripGoing)
{
    m_Device.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
    for (int i = 0; i < 770; ++i)
        m_Device.ImmediateVertex(float(i), 0, 0);
    m_Device.ImmediateEnd();
    ASSERT_EQ(2u, m_Device.m_Draws.size());
    EXPECT_EQ(768u, m_Device.m_Draws[0].ranges[0].vertexCount);  // 766 triangles
    EXPECT_EQ(4u, m_Device.m_Draws[1].ranges[0].vertexCount);    // 2 triangles
    const std::vector<ImmediateVertexData>& second = m_Device.m_Draws[1].vertices;
    // The size is asserted before the loop below indexes the four vertices.
    ASSERT_EQ(4u, second.size());
    const float expected[4] = {766, 767, 768, 769};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], second[i].position[0]) << "the carried two, then the last two";
    EXPECT_EQ(nullptr, m_Device.m_Draws[0].indexBuffer);
}

// 768 is a multiple of 3, so a full fill ends on a whole triangle and nothing has to be carried
// over, unlike a strip. The 769th vertex is alone in the next fill, and ending there must not
// produce a second draw.
TEST_F(GeometryPaths, TrianglesFlushWithoutCarryingAndAStrayVertexDrawsNothing)
{
    m_Device.ImmediateBegin(kPrimitiveTriangles, nullptr);
    for (int i = 0; i < 769; ++i)
        m_Device.ImmediateVertex(float(i), 0, 0);
    m_Device.ImmediateEnd();
    ASSERT_EQ(1u, m_Device.m_Draws.size());
    EXPECT_EQ(768u, m_Device.m_Draws[0].ranges[0].vertexCount);  // 256 triangles; the 769th forms none
}

// Each quad of 4 vertices becomes two triangles, so 8 vertices are drawn with 2 x 6 = 12 indices.
TEST_F(GeometryPaths, QuadsBecomeIndexedTrianglesThroughTheSharedIndexBuffer)
{
    m_Device.ImmediateBegin(kPrimitiveQuads, nullptr);
    for (int i = 0; i < 8; ++i)
        m_Device.ImmediateVertex(float(i), 0, 0);
    m_Device.ImmediateEnd();
    ASSERT_EQ(1u, m_Device.m_Draws.size());
    const GeometryDevice::Draw& draw = m_Device.m_Draws[0];
    ASSERT_NE(nullptr, draw.indexBuffer);
    EXPECT_EQ(kPrimitiveTriangles, draw.ranges[0].topology);
    EXPECT_EQ(12u, draw.ranges[0].indexCount);
    const std::vector<std::string> uploads = m_Device.CallsOf(kGfxOp_UpdateBuffer);
    ASSERT_EQ(2u, uploads.size());
    // The index data covers a full fill of 768 vertices: 768 / 4 = 192 quads, times 6 indices is
    // 1152, at 2 bytes each 2304. It does not depend on how many quads are drawn, which is why 8
    // vertices still upload all of it.
    EXPECT_NE(std::string::npos, uploads[1].find(", 2304, data[2304:")) << "1152 indices, filled once";
}

// The order of calls matters. The colour set ahead of the begin is lost, and ImmediateTexCoord
// writes every unit, so the value for unit 2 has to come after it to survive. Units 0 and 3
// therefore read 1 while unit 2 reads 5, and unit 4 is out of range and changes none of them.
TEST_F(GeometryPaths, CurrentVertexStateFollowsTheRules)
{
    m_Device.ImmediateColor(0, 0, 0, 0);
    m_Device.ImmediateBegin(kPrimitivePoints, nullptr);
    m_Device.ImmediateTexCoordForUnit(4, 9, 9, 9);  // ignored
    m_Device.ImmediateTexCoord(1, 2, 3);
    m_Device.ImmediateTexCoordForUnit(2, 5, 6, 7);
    m_Device.ImmediateVertex(0, 0, 0);
    m_Device.ImmediateEnd();
    ASSERT_EQ(1u, m_Device.m_Draws.size());
    const ImmediateVertexData& v = m_Device.m_Draws[0].vertices[0];
    EXPECT_EQ(1.0f, v.color[0]) << "begin resets the colour to white";
    EXPECT_EQ(1.0f, v.texCoords[0][0]);
    EXPECT_EQ(1.0f, v.texCoords[3][0]);
    EXPECT_EQ(5.0f, v.texCoords[2][0]);
    // The collector is made just before the bad call, so the count of one message covers that call
    // and nothing earlier in the test.
    LogCollector log;
    m_Device.ImmediateShape(0, 0, 0, 1, 2);
    ASSERT_EQ(1u, log.Get().size());
    EXPECT_EQ("Unknown ImmediateShape", log.Get()[0]);
}

// The cube is 6 faces of 4 vertices, 24 in all, drawn with 6 x 6 = 36 indices. The dodecahedron is
// 12 pentagons of 3 triangles each, 12 x 3 x 3 = 108 vertices without sharing.
TEST_F(GeometryPaths, ShapesDrawACubeOfQuadsAndADodecahedronOf108Vertices)
{
    m_Device.ImmediateShape(0, 0, 0, 0.5f, kImmediateShapeCube);
    m_Device.ImmediateShape(1, 2, 3, 2.0f, kImmediateShapeDodecahedron);
    ASSERT_EQ(2u, m_Device.m_Draws.size());
    EXPECT_EQ(24u, m_Device.m_Draws[0].ranges[0].vertexCount);
    EXPECT_EQ(36u, m_Device.m_Draws[0].ranges[0].indexCount);
    ASSERT_EQ(108u, m_Device.m_Draws[1].vertices.size());
    for (const ImmediateVertexData& v : m_Device.m_Draws[1].vertices)
    {
        // The shape was placed at (1, 2, 3), so that centre is taken off before measuring. At size
        // 2 the corners lie 1.258408 x 2 = 2.516816 from it.
        const float dx = v.position[0] - 1, dy = v.position[1] - 2, dz = v.position[2] - 3;
        EXPECT_NEAR(1.258408 * 2.0, std::sqrt(dx * dx + dy * dy + dz * dz), 0.01) << "every corner on the sphere";
    }
}

// The one permitted map serves the first 768 vertices. When they are drawn the strip asks for
// memory again to carry two vertices over and gets null, so the immediate batch has to close
// there. Vertices 768 to 799 and the final ImmediateEnd then find it closed, which leaves one draw
// and no write through a null pointer.
TEST_F(GeometryPaths, AFailedRemapClosesTheBatchInsteadOfWritingCarriedVertices)
{
    m_Device.m_MapsLeft = 1;
    m_Device.ImmediateBegin(kPrimitiveTriangleStrip, nullptr);
    for (int i = 0; i < 800; ++i)
        m_Device.ImmediateVertex(float(i), 0, 0);
    m_Device.ImmediateEnd();
    EXPECT_EQ(1u, m_Device.m_Draws.size());
    EXPECT_FALSE(m_Device.GetImmediateState().IsOpen());
}

// Strips are joined by repeating indices, which makes triangles of no area. The second strip lands
// as 9, 10, then 10 to 20 in out[12] to out[22], then 20 again. The padding keeps the total even
// (10 + 14 = 24), so a strip appended later starts on the same winding.
TEST(DynamicBatching, IndicesAreCopiedWithOffsetsAndStripJoins)
{
    const uint16_t first[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint16_t second[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint16_t out[40] = {};
    const uint32_t a = CopyIndicesWithOffset(out, first, 10, 0, 0, true);
    // The destination has to follow directly after the first strip, because the join repeats the
    // index that was written last, here out[9].
    const uint32_t b = CopyIndicesWithOffset(out + a, second, 11, 0, 10, true);
    EXPECT_EQ(10u, a);
    EXPECT_EQ(24u, a + b) << "10 + (2 + 11 + 1)";
    EXPECT_EQ(9, out[10]) << "the previous last index again";
    EXPECT_EQ(10, out[11]) << "then the first new one";
    EXPECT_EQ(20, out[22]);
    EXPECT_EQ(20, out[23]) << "odd length: last index once more";
    EXPECT_EQ(12u, CopyIndicesWithOffset(out, second, 11, 0, 0, true)) << "a first strip of 11 writes 12";
}

// Widening fills the gap between colour and the highest texture coordinate: 0x45 has bits 0, 2 and
// 6, and 0x7d adds bits 3, 4 and 5. Bit 1, the normal, lies below colour and stays out. A mask
// with neither colour nor texture coordinates, such as 0x03, is returned as it was.
TEST(DynamicBatching, ChannelsAreWidenedAndFormatsChecked)
{
    EXPECT_EQ(0x7du, WidenDynamicBatchChannels(0x45u));  // colour and uv3: everything between
    EXPECT_EQ(0x03u, WidenDynamicBatchChannels(0x03u));
    VertexChannelsLayout layout = {};
    // The last two values are the format and the number of components, with format 0 for floats
    // and 1 for halves. This is three floats, 12 bytes, which is why the next channel starts at
    // offset 12.
    layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
    layout.channels[kShaderChannelTexCoord0] = {0, 12, 1, 2};  // two halves: 4 bytes
    EXPECT_TRUE(IsVertexFormatDynamicBatchable(layout, 0x09u));
    // A single half is 2 bytes, which is refused, while the two halves above make 4 and pass.
    layout.channels[kShaderChannelTexCoord0] = {0, 12, 1, 1};
    EXPECT_FALSE(IsVertexFormatDynamicBatchable(layout, 0x09u)) << "2 bytes of texture coordinates";
    layout.channels[kShaderChannelVertex] = {0, 0, 1, 4};
    EXPECT_FALSE(IsVertexFormatDynamicBatchable(layout, 0x01u)) << "positions must be floats";
}

namespace
{
// A mesh of the requested size that has positions and nothing else. The mesh points into the
// fixture's own vectors, so the fixture must outlive its use, and neither vector may be resized
// after construction. A copied fixture would still point at the vectors of the one it was copied
// from.
struct MeshFixture
{
    MeshFixture(uint32_t vertices, uint32_t indexCount, GfxPrimitiveType topology)
    {
        positions.assign(size_t(vertices) * 3, 1.0f);
        mesh.vertices.layout = {};
        mesh.vertices.layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        mesh.vertices.channelMask = 1;
        mesh.vertices.stride = 12;
        mesh.vertices.vertexCount = vertices;
        mesh.vertices.data = reinterpret_cast<const uint8_t*>(positions.data());
        mesh.vertexDataReadable = true;
        mesh.availableChannels = 1;
        indices.resize(indexCount);
        // Indices wrap around the vertex count, so any index count is valid for any mesh: with 100
        // vertices, index 3000 - 1 reads vertex 99. A mesh without vertices divides by 1 so the
        // remainder stays defined.
        for (uint32_t i = 0; i < indexCount; ++i)
            indices[i] = uint16_t(i % (vertices ? vertices : 1));
        mesh.indices = indices.data();
        mesh.subMeshes.push_back({0, indexCount, topology, 0, vertices, 0, indexCount});
    }
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    BatchMesh mesh;
};

// Reduces the runs to their kinds, so a test can compare the number, order and kind of all runs in
// one expectation.
std::vector<BatchRun::Kind> Kinds(const std::vector<BatchRun>& runs)
{
    std::vector<BatchRun::Kind> kinds;
    for (const BatchRun& run : runs)
        kinds.push_back(run.kind);
    return kinds;
}
}  // namespace

// The cases fit two limits: at most 300 vertices, and at most 900 vertices times channels. 300 x 3
// = 900 passes, 300 x 4 = 1200 fails, 225 x 4 = 900 passes, and 301 fails with a single channel.
// The fixture has just positions, so the channels counted are those of the mask passed in, not
// those the mesh holds.
TEST(DynamicBatching, MeshSizeLimitsDecideWhatBatches)
{
    const struct
    {
        uint32_t vertices;
        uint32_t channels;
        bool batches;
    } cases[] = {{300, 0x7, true}, {300, 0xf, false}, {301, 0x1, false}, {225, 0xf, true}};
    for (const auto& c : cases)
    {
        MeshFixture fixture(c.vertices, 6, kPrimitiveTriangles);
        EXPECT_EQ(c.batches, CanDynamicBatchMesh(fixture.mesh, c.channels, c.vertices)) << c.vertices << " " << c.channels;
    }
    // The mesh is small enough by either limit, so unreadable vertex data alone causes the
    // refusal: batching copies vertices on the CPU.
    MeshFixture unreadable(10, 6, kPrimitiveTriangles);
    unreadable.mesh.vertexDataReadable = false;
    EXPECT_FALSE(CanDynamicBatchMesh(unreadable.mesh, 1, 10));
}

// Ten meshes give 30000 indices and an eleventh would give 33000, over the dynamic limit of 32000.
// In the static part two meshes of 30000 give 60000 and a third would give 90000, over 64000, so
// five nodes of batch 1 split as 2, 2 and 1.
TEST(DynamicBatching, RunsStopAtTheIndexLimitsAndStaticBatchChanges)
{
    // 11 meshes of 3000 indices: ten fit under 32000, the eleventh starts the next run.
    MeshFixture small(100, 3000, kPrimitiveTriangles);
    std::vector<BatchRenderNode> nodes(11);
    std::vector<BatchEntry> entries;
    for (uint32_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].mesh = &small.mesh;
        entries.push_back({i, 0});
    }
    BatchList list;
    list.entries = entries.data();
    list.count = uint32_t(entries.size());
    std::vector<BatchRun> runs = BuildBatchRuns(nodes.data(), list, 0x1);
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(BatchRun::kDynamic, runs[0].kind);
    EXPECT_EQ(10u, runs[0].count);
    EXPECT_EQ(30000u, runs[0].indices);
    EXPECT_EQ(BatchRun::kSingle, runs[1].kind) << "a single batchable node is drawn alone";

    // Static batches: 64000 indices per draw and one static batch index per run.
    MeshFixture big(100, 30000, kPrimitiveTriangles);
    for (uint32_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].mesh = &big.mesh;
        nodes[i].staticBatchIndex = i < 5 ? 1 : 2;
    }
    // The list is cut to its first six entries: nodes 0 to 4 belong to static batch 1 and node 5
    // to batch 2.
    list.count = 6;
    runs = BuildBatchRuns(nodes.data(), list, 0x1);
    // A static run stays static even with one node in it, as the last two runs show, whereas a
    // lone dynamic node becomes a single draw.
    EXPECT_EQ((std::vector<BatchRun::Kind>{BatchRun::kStatic, BatchRun::kStatic, BatchRun::kStatic, BatchRun::kStatic}),
              Kinds(runs));
    EXPECT_EQ(2u, runs[0].count);
    EXPECT_EQ(60000u, runs[0].indices);
    EXPECT_EQ(1u, runs[2].count) << "the fifth node of batch 1 alone";
    EXPECT_EQ(5u, runs[3].first) << "batch 2 starts its own run";
}

// The mirrored node 1 can join neither neighbour, so nodes 0 and 2 are each left in a run of one,
// and node 3 is a line strip. Once node 1 has a plain transform and the line strip is cut from the
// list, the same three nodes form one dynamic run.
TEST(DynamicBatching, MirroredNodesAndLineStripsAreDrawnAlone)
{
    MeshFixture mesh(10, 6, kPrimitiveTriangles);
    MeshFixture lines(10, 6, kPrimitiveLineStrip);
    std::vector<BatchRenderNode> nodes(4);
    for (BatchRenderNode& node : nodes)
        node.mesh = &mesh.mesh;
    nodes[1].transformType = kTransformTypeOddNegativeScale;
    nodes[3].mesh = &lines.mesh;
    const BatchEntry entries[4] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    BatchList list;
    list.entries = entries;
    list.count = 4;
    EXPECT_EQ((std::vector<BatchRun::Kind>{BatchRun::kSingle, BatchRun::kSingle, BatchRun::kSingle, BatchRun::kSingle}),
              Kinds(BuildBatchRuns(nodes.data(), list, 0x1)));
    list.count = 3;
    nodes[1].transformType = 0;
    EXPECT_EQ((std::vector<BatchRun::Kind>{BatchRun::kDynamic}), Kinds(BuildBatchRuns(nodes.data(), list, 0x1)));
}

TEST(DynamicBatching, MeshesWhoseColoursAreStoredApartDoNotShareABatch)
{
    // Colours are copied as stored: a byte colour next to a float colour would shift every vertex
    // after it, so the run ends there (texture coordinates follow the same rule).
    MeshFixture bytes(10, 6, kPrimitiveTriangles);
    MeshFixture floats(10, 6, kPrimitiveTriangles);
    // The byte colour takes 4 bytes and the float colour below takes 16, so a batch laid out for
    // the first could not hold the second.
    bytes.mesh.vertices.layout.channels[kShaderChannelColor] = {0, 12, 2, 4};
    floats.mesh.vertices.layout.channels[kShaderChannelColor] = {0, 12, 0, 4};
    for (MeshFixture* f : {&bytes, &floats})
    {
        f->mesh.availableChannels |= 1u << kShaderChannelColor;
        f->mesh.vertices.channelMask |= 1u << kShaderChannelColor;
    }
    std::vector<BatchRenderNode> nodes(3);
    nodes[0].mesh = &bytes.mesh;
    nodes[1].mesh = &bytes.mesh;
    nodes[2].mesh = &floats.mesh;
    const BatchEntry entries[3] = {{0, 0}, {1, 0}, {2, 0}};
    BatchList list;
    list.entries = entries;
    list.count = 3;
    // With 0x5 the pass reads position and colour, so the float mesh is split off and, being
    // alone, is drawn singly. With 0x1 the colour is not read and its format no longer matters.
    EXPECT_EQ((std::vector<BatchRun::Kind>{BatchRun::kDynamic, BatchRun::kSingle}), Kinds(BuildBatchRuns(nodes.data(), list, 0x5)));
    EXPECT_EQ((std::vector<BatchRun::Kind>{BatchRun::kDynamic}), Kinds(BuildBatchRuns(nodes.data(), list, 0x1)))
        << "a pass that reads no colour batches them all";
}

TEST_F(GeometryPaths, ADynamicBatchTransformsVerticesAndTurnsQuadsIntoTriangles)
{
    MeshFixture quads(4, 4, kPrimitiveQuads);
    const float corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // The copy overwrites the fixture's positions in place. The vector keeps its storage, so the
    // mesh's data pointer remains valid.
    std::memcpy(quads.positions.data(), corners, sizeof(corners));
    std::vector<BatchRenderNode> nodes(2);
    for (int i = 0; i < 2; ++i)
    {
        nodes[i].mesh = &quads.mesh;
        nodes[i].worldMatrix = Matrix4x4f::identity;
        nodes[i].worldMatrix[12] = 10.0f * i;
    }
    const BatchEntry entries[2] = {{0, 0}, {1, 0}};
    BatchList list;
    list.entries = entries;
    list.count = 2;
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    BatchRenderer::RenderNodes(m_Device, nodes.data(), list, channels, 0x1);
    const std::vector<std::string> calls = m_Device.CallTexts();
    // rfind with position 0 can match just at the start of the text, so this tests for a prefix
    // and leaves the later arguments of the recorded call open.
    auto release = std::find_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("DynamicVBO.ReleaseChunk", 0) == 0; });
    ASSERT_NE(calls.end(), release);
    // Each mesh has 4 indices as a quad and 6 as triangles. The chunk is released with the counts
    // after conversion, 12 indices and not 8.
    EXPECT_EQ(0u, release->rfind("DynamicVBO.ReleaseChunk(8, 12, ", 0)) << "two quads: 8 vertices, 12 indices";
}

TEST_F(GeometryPaths, ChannelsThePassReadsAndTheMeshesLackAreBatchedWithTheirDefaults)
{
    // Each case: the device's vertex-channel mask, the channels the pass reads and the mesh has; the
    // batch's channels and, per vertex, what the default of each filled channel reads (as the default
    // streams of a single draw give it: colour opaque white, normal (0, 0, 1) and tangent (1, 0, 0)
    // through the node's matrix, texture coordinate 0 zero).
    struct Case
    {
        const char* name;
        uint32_t deviceMask, pass, mesh;
        uint32_t batch, stride;
        int colourAt, normalAt, uvAt, tangentAt;  // byte offsets in the batch vertex; -1 absent
    };
    const uint32_t P = kShaderChannelMaskVertex, N = kShaderChannelMaskNormal, C = kShaderChannelMaskColor,
                   U = kShaderChannelMaskTexCoord0, T = kShaderChannelMaskTangent;
    // The batch holds the channels the pass reads that the mesh has or the device mask fills. In
    // the fourth case the pass wants position, colour and uv, the mesh has positions, and 0x86
    // supplies colour but not uv: 12 + 4 = 16 bytes. In the first case the uv is the mesh's own,
    // so it adds 8 bytes but uvAt is -1, because just the filled defaults are checked.
    const Case cases[] = {
        {"sprite pass, GL core mask", 0x86, P | C | U, P | N | U, P | C | U, 24, 12, -1, -1, -1},
        {"colour and normal pass, mesh of positions and uvs", 0x86, P | N | C, P | U, P | N | C, 28, 24, 12, -1, -1},
        {"Direct3D 11 mask fills the first uv too", 0x8E, P | C | U, P, P | C | U, 24, 12, -1, 16, -1},
        {"GL core mask leaves the first uv out", 0x86, P | C | U, P, P | C, 16, 12, -1, -1, -1},
        {"tangent", 0x86, P | T, P, P | T, 28, -1, -1, -1, 12},
        {"a device that fills nothing", 0, P | N | C, P, P, 12, -1, -1, -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the batch is built, since this mask decides which missing channels get a
        // default.
        GetGraphicsCapabilities().vertexChannelMask = c.deviceMask;
        // Four vertices: position, then an 8-byte uv when the mesh has one, then a normal (0, 0, -1).
        struct SourceVertex
        {
            float position[3];
            float uv[2];
            float normal[3];
        };
        std::vector<SourceVertex> source(4);
        for (int v = 0; v < 4; ++v)
            source[size_t(v)] = {{float(v & 1), float(v >> 1), 0.0f}, {0.25f, 0.75f}, {0.0f, 0.0f, -1.0f}};
        BatchMesh mesh;
        mesh.vertices.layout = {};
        mesh.vertices.layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        // A channel is declared in the layout just when the case gives it to the mesh. The source
        // bytes and the stride of 32 are the same in every case, so data that is present but
        // undeclared must not find its way into the batch.
        if (c.mesh & U)
            mesh.vertices.layout.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
        if (c.mesh & N)
            mesh.vertices.layout.channels[kShaderChannelNormal] = {0, 20, 0, 3};
        mesh.vertices.channelMask = c.mesh;
        mesh.vertices.stride = sizeof(SourceVertex);
        mesh.vertices.vertexCount = 4;
        mesh.vertices.data = reinterpret_cast<const uint8_t*>(source.data());
        mesh.vertexDataReadable = true;
        mesh.availableChannels = c.mesh;
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        mesh.indices = indices;
        mesh.subMeshes.push_back({0, 6, kPrimitiveTriangles, 0, 4, 0, 6});
        // Two nodes: the second turned a quarter about x, so a default normal (0, 0, 1) reads (0, -1, 0)
        // and a default tangent stays (1, 0, 0).
        std::vector<BatchRenderNode> nodes(2);
        for (BatchRenderNode& node : nodes)
        {
            node.mesh = &mesh;
            node.worldMatrix = Matrix4x4f::identity;
        }
        Matrix4x4f& turned = nodes[1].worldMatrix;
        // The matrix is stored by columns: elements 4 to 6 send y to z and elements 8 to 10 send z
        // to -y. A corner (x, y, 0) therefore ends at (x + 5, 0, y), which the position checks
        // below expect of vertices 4 to 7.
        turned[5] = 0.0f, turned[6] = 1.0f, turned[9] = -1.0f, turned[10] = 0.0f;
        turned[12] = 5.0f;
        const BatchEntry entries[2] = {{0, 0}, {1, 0}};
        BatchList list;
        list.entries = entries;
        list.count = 2;
        ChannelAssigns channels;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            if (c.pass & (1u << channel))
                channels.Bind(channel, channel);
        // The device is shared by all cases, so the captured vertices are cleared and the number
        // of calls noted. The checks then see this case's batch and not one left by the case
        // before.
        m_Device.m_BatchVertices.clear();
        const size_t callsBefore = m_Device.CallTexts().size();
        BatchRenderer::RenderNodes(m_Device, nodes.data(), list, channels, c.pass);

        // These are read after RenderNodes has returned, so they depend on the batch state keeping
        // its mask, stride and mesh count once the batch has ended.
        EXPECT_EQ(c.batch, m_Device.GetDynamicBatchState().channelMask);
        EXPECT_EQ(c.stride, m_Device.GetDynamicBatchState().stride);
        EXPECT_EQ(2u, m_Device.GetDynamicBatchState().meshes);
        // One draw of the chunk, with the batch's channels.
        const std::vector<std::string> calls = m_Device.CallTexts();
        const std::string drawn = "DynamicVBO.DrawChunk(" + std::to_string(channels.sourceMask) + ", " + std::to_string(c.batch) + ", ";
        // Two counts are needed: the first shows there was one chunk draw of any kind, the second
        // that it carried the expected source and batch masks. The second alone would miss an
        // extra draw with other masks.
        EXPECT_EQ(1, std::count_if(calls.begin() + ptrdiff_t(callsBefore), calls.end(),
                                   [&](const std::string& s) { return s.rfind("DynamicVBO.DrawChunk(", 0) == 0; }));
        EXPECT_EQ(1, std::count_if(calls.begin() + ptrdiff_t(callsBefore), calls.end(),
                                   [&](const std::string& s) { return s.rfind(drawn, 0) == 0; }));
        // Asserted before the loop, which reads 8 vertices of the case's stride straight from this
        // memory.
        ASSERT_EQ(size_t(8) * c.stride, m_Device.m_BatchVertices.size());
        for (int v = 0; v < 8; ++v)
        {
            SCOPED_TRACE(v);
            const uint8_t* vertex = m_Device.m_BatchVertices.data() + size_t(v) * c.stride;
            float position[3];
            std::memcpy(position, vertex, 12);
            const bool second = v >= 4;
            // The source corners repeat for the second node, so the row bit is masked: vertex 6
            // gives x = 0, y = 1, the same corner as vertex 2.
            const float x = float(v & 1), y = float((v >> 1) & 1);
            EXPECT_EQ(second ? x + 5.0f : x, position[0]);
            EXPECT_EQ(second ? 0.0f : y, position[1]);
            EXPECT_EQ(second ? y : 0.0f, position[2]);
            if (c.colourAt >= 0)
            {
                uint32_t colour = 0;
                std::memcpy(&colour, vertex + c.colourAt, 4);
                EXPECT_EQ(0xFFFFFFFFu, colour) << "opaque white";
            }
            if (c.normalAt >= 0)
            {
                float normal[3];
                std::memcpy(normal, vertex + c.normalAt, 12);
                // The default normal has to go through the node's matrix. It stays (0, 0, 1) for
                // the first node and becomes (0, -1, 0) for the turned one; copying it
                // untransformed would fail for vertices 4 to 7.
                const float want[3] = {0.0f, second ? -1.0f : 0.0f, second ? 0.0f : 1.0f};
                for (int k = 0; k < 3; ++k)
                    EXPECT_FLOAT_EQ(want[k], normal[k]) << k;
            }
            if (c.uvAt >= 0)
            {
                float uv[2];
                std::memcpy(uv, vertex + c.uvAt, 8);
                EXPECT_EQ(0.0f, uv[0]);
                EXPECT_EQ(0.0f, uv[1]);
            }
            if (c.tangentAt >= 0)
            {
                float tangent[4];
                std::memcpy(tangent, vertex + c.tangentAt, 16);
                EXPECT_EQ(1.0f, tangent[0]);
                EXPECT_EQ(0.0f, tangent[1]);
                EXPECT_EQ(0.0f, tangent[2]);
            }
        }
    }
}

// 1200 equal nodes with room for 500 per buffer split as 500, 500 and 200. Each part starts a new
// buffer, hence offset 0 and a rising buffer index. The mesh is the same throughout, so just the
// first draw reports changed geometry.
TEST(Instancing, FullBuffersSplitDrawsAtOffsetZero)
{
    std::vector<InstancedNode> nodes(1200, InstancedNode{Matrix4x4f::identity, 0, 7, 0, nullptr, 0, 0});
    std::vector<InstancingFill> fills;
    std::vector<InstancingDraw> draws;
    SplitInstancedRuns(nodes.data(), uint32_t(nodes.size()), 500, fills, draws);
    ASSERT_EQ(3u, fills.size());
    EXPECT_EQ(500u, fills[0].newBufferCount);
    EXPECT_EQ(500u, fills[1].newBufferCount);
    EXPECT_EQ(200u, fills[2].newBufferCount);
    ASSERT_EQ(3u, draws.size());
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0u, draws[i].offset);
        EXPECT_EQ(i, draws[i].bufferIndex);
        EXPECT_EQ(i == 0, draws[i].geometryChanged) << "only the full buffer split the later draws";
    }
    EXPECT_EQ(200u, draws[2].instanceCount);
}

// Layout and geometry split different things. The layout hash alternates, so every node starts a
// fill, but the fills share one buffer: the first asks for room for all 6 and the others ask for
// 0, meaning they continue it. Draws split just where the sub-mesh changes, giving nodes 0 to 3
// and then nodes 4 and 5 from offset 4.
TEST(Instancing, LayoutChangesContinueTheBufferAndSubMeshChangesSplitDraws)
{
    std::vector<InstancedNode> nodes(6, InstancedNode{Matrix4x4f::identity, 0, 7, 0, nullptr, 0, 0});
    for (uint32_t i = 0; i < nodes.size(); ++i)
    {
        nodes[i].layoutHash = i % 2 ? 0xaaaa : 0xbbbb;
        nodes[i].valuesSize = 16;
    }
    nodes[4].subMesh = nodes[5].subMesh = 1;
    std::vector<InstancingFill> fills;
    std::vector<InstancingDraw> draws;
    SplitInstancedRuns(nodes.data(), 6, 500, fills, draws);
    ASSERT_EQ(6u, fills.size()) << "a new fill at every layout change";
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(i, fills[i].offset) << "increasing offsets in the same buffer";
        EXPECT_EQ(i == 0 ? 6u : 0u, fills[i].newBufferCount);
    }
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(4u, draws[0].instanceCount);
    EXPECT_EQ(4u, draws[1].offset);
    EXPECT_TRUE(draws[1].geometryChanged);
}

TEST(Instancing, PropertyBlocksWithTexturesOrArraysAreNotCompatible)
{
    InstancingInfo info;
    info.maxInstances = 10;
    // Property 1 is an instanced float, 2 is used by the pass but outside the instancing buffers,
    // and 3 is an instanced vector. The blocks below each break one rule against this table,
    // except the one setting property 99, which the pass does not read.
    info.properties = {{1, kInstancingFloat}, {2, kInstancingOutside}, {3, kInstancingVector}};
    ShaderPropertySheet texture;
    texture.SetTexture(1, 5, kTexDim2D);
    EXPECT_FALSE(IsPropertyBlockInstancingCompatible(info, &texture));
    ShaderPropertySheet unused;
    unused.SetFloat(99, 1.0f);
    EXPECT_TRUE(IsPropertyBlockInstancingCompatible(info, &unused)) << "a float the pass does not use";
    ShaderPropertySheet outside;
    outside.SetFloat(2, 1.0f);
    EXPECT_FALSE(IsPropertyBlockInstancingCompatible(info, &outside));
    ShaderPropertySheet wrongKind;
    const float v[4] = {};
    wrongKind.SetVector(1, v);
    EXPECT_FALSE(IsPropertyBlockInstancingCompatible(info, &wrongKind));
    ShaderPropertySheet array;
    const float two[2] = {1, 2};
    // The type matches property 1, so it is the array itself that rules the block out.
    array.SetArray(kShaderPropFloat, 1, two, 2);
    EXPECT_FALSE(IsPropertyBlockInstancingCompatible(info, &array));
}

TEST(Instancing, WorldToObjectAloneStillReceivesTheInverses)
{
    InstancingInfo info;
    info.maxInstances = 4;
    info.hasWorldToObject = true;
    InstancedNode node = {Matrix4x4f::identity, 0, 1, 0, nullptr, 0, 0};
    node.worldMatrix[12] = 5.0f;  // a translation by 5 in x
    ShaderPropertySheet buffer;
    // One node is written at slot 2 of a buffer sized for 4 instances, so the array found below
    // has 4 matrices although a single one was filled.
    FillInstancingBuffer(info, &node, 0, 1, 2, 4, nullptr, buffer);
    int count = 0;
    const float* inverses = buffer.FindValues(kShaderPropMatrix, Tinctor::FastPropertyName("qorva_WorldToObjectArray").index, &count);
    ASSERT_NE(nullptr, inverses);
    EXPECT_EQ(4, count);
    // Each matrix is 16 floats with the x translation at element 12, so slot 2 has it at 2 x 16 +
    // 12 = 44. The inverse of a move by 5 is a move by -5.
    EXPECT_FLOAT_EQ(-5.0f, inverses[2 * 16 + 12]) << "slot 2 holds the inverse";
    EXPECT_EQ(nullptr, buffer.FindValues(kShaderPropMatrix, Tinctor::FastPropertyName("qorva_ObjectToWorldArray").index, &count));
}

TEST(Instancing, InfoComesFromThePerDrawInstancingBuffers)
{
    const uint8_t perDraw = 1;
    GpuProgramParameters vertex;
    const int buffer = vertex.AddConstantBuffer(Tinctor::FastPropertyName("QorvaInstancingProps").index, 1024, &perDraw);
    vertex.AddMatrixParam("qorva_ObjectToWorldArray", Tinctor::FastPropertyName("qorva_ObjectToWorldArray").index, 0, 250, 0,
                          4, 4, buffer, 1, nullptr);
    vertex.AddValueParam(Tinctor::FastPropertyName("_Tint").index, 0, 100, 0, 4, buffer, nullptr);
    // This value belongs to no constant buffer (-1), so it counts neither towards the instanced
    // properties nor towards the bytes per instance.
    vertex.AddValueParam(Tinctor::FastPropertyName("_Global").index, 0, 0, 0, 4, -1, nullptr);
    // The stages not listed are null, so gathering the info has to accept programs that lack a
    // stage.
    const GpuProgramParameters* stages[kShaderTypeCount] = {nullptr, &vertex};
    InstancingInfo info;
    BuildInstancingInfo(info, stages);
    // The matrix array has 250 elements and the tint 100, and an instance needs both, so 100 is
    // the limit. Its size is the tint's 4 floats, 16 bytes, plus a 64-byte matrix.
    EXPECT_EQ(100u, info.maxInstances) << "the smallest array";
    EXPECT_TRUE(info.hasObjectToWorld);
    EXPECT_FALSE(info.hasWorldToObject);
    EXPECT_EQ(2u, info.instancedCount);
    EXPECT_EQ(16u + 64u, info.bytesPerInstance);
}

namespace
{
// The job writes through the pointer its instruction carries and skips the write when that is
// null, as it would be for a job that got no vertex memory.
void FillJob(const GeometryJobInstruction& instruction)
{
    GeometryJobOutput& out = *instruction.output;
    if (out.vertexPointer)
        std::memset(out.vertexPointer, 0x5a, out.vertexBytes);
}
}  // namespace

TEST_F(GeometryPaths, DynamicVBOJobsShareOneChunkAtTheirCommonStride)
{
    // The job system is global. The test creates it just when there is none and destroys it just
    // when it made it, so one set up elsewhere is left running.
    const bool ownJobSystem = !JobSystemExists();
    if (ownJobSystem)
        CreateJobSystem();
    GeometryJobOutput outputs[2] = {};
    GeometryJobInstruction instructions[2] = {};
    instructions[0] = {m_Device.AllocateGeometryJobFence(), &outputs[0], {}, 12, 3, 0, nullptr, 0, 0, nullptr, 0, 0};
    // Both instructions carry the same fence, so ending it once finishes both jobs.
    instructions[1] = {instructions[0].fence, &outputs[1], {}, 16, 2, 0, nullptr, 0, 0, nullptr, 0, 0};
    // 48 is the least common multiple of the strides 12 and 16, so the shared chunk can be
    // addressed in whole vertices of either.
    EXPECT_EQ(48u, GeometryJobCommonStride(instructions, 2));
    DynamicVBOChunkHandle chunk;
    // The first job needs 12 x 3 = 36 bytes, the second starts at 48 and needs 16 x 2 = 32, so the
    // chunk must hold 80 bytes. In vertices of the common stride that rounds up to 2, or 96 bytes.
    m_Device.ScheduleDynamicVBOGeometryJobs(FillJob, instructions, 2, kPrimitiveTriangles, &chunk);
    ASSERT_NE(nullptr, outputs[0].vertexPointer);
    EXPECT_EQ(48, static_cast<uint8_t*>(outputs[1].vertexPointer) - static_cast<uint8_t*>(outputs[0].vertexPointer))
        << "36 bytes aligned up to 16";
    // Ending the fence is what releases the chunk, so the release is looked for after this call
    // and not after scheduling.
    m_Device.EndGeometryJob(instructions[0].fence);
    const std::vector<std::string> calls = m_Device.CallTexts();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "DynamicVBO.GetChunk(48, 2, 0, 0)")) << "96 bytes: V = 2";
    EXPECT_NE(calls.end(), std::find_if(calls.begin(), calls.end(),
                                        [](const std::string& s) { return s.rfind("DynamicVBO.ReleaseChunk(2, 0, ", 0) == 0; }));
    m_Device.EndGeometryJob(instructions[0].fence);  // the fence is gone: nothing
    m_Device.EndGeometryJob(0x7700ffffu);           // never issued: nothing
    // The earlier list is a copy taken before the two calls, so equal sizes mean that neither
    // recorded anything, and in particular that the chunk was not released twice.
    EXPECT_EQ(calls.size(), m_Device.CallTexts().size());
    if (ownJobSystem)
        DestroyJobSystem();
}

// A geometry job into the dynamic vertex buffer, directly and through both device clients: the
// fence taken from the device ends the job on the real device (its chunk is released), and the
// chunk handle the caller gets back draws the chunk there.
TEST(GeometryJobsThroughClients, TheFenceEndsTheJobAndTheHandleDrawsTheChunk)
{
    const bool ownJobSystem = !JobSystemExists();
    if (ownJobSystem)
        CreateJobSystem();
    for (DeviceMode mode : {kModeDirect, kModeNonThreaded, kModeThreaded})
    {
        DeviceUnderTest<GeometryDevice> device(mode);
        GeometryJobOutput output = {};
        // The fence comes from the device the caller sees, not from the real one behind it, so a
        // client has to carry it across for the end call to find the job.
        GeometryJobInstruction instruction = {device->AllocateGeometryJobFence(), &output, {}, 12, 3, 0, nullptr, 0, 0, nullptr, 0, 0};
        DynamicVBOChunkHandle chunk;
        device->ScheduleDynamicVBOGeometryJobs(FillJob, &instruction, 1, kPrimitiveTriangles, &chunk);
        // Checked before any Sync: the caller needs a usable handle as soon as scheduling returns,
        // even when a worker carries out the work later.
        EXPECT_NE(0xffffffffu, chunk.chunkNumber) << DeviceModeName(mode);
        device->EndGeometryJob(instruction.fence);
        ChannelAssigns channels;
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        range.vertexCount = 3;
        // The draw comes after the fence has ended, because that is when the job has finished
        // writing and its chunk is released.
        device->GetDynamicVBO().DrawChunk(chunk, channels, 1, nullptr, &range, 1);
        // The recorded calls belong to the real device, which a worker drives in the threaded
        // mode. Reading them before Sync could miss the release or the draw.
        device.Sync();
        const std::vector<std::string> calls = device.Real().CallTexts();
        auto has = [&calls](const char* prefix) {
            return std::find_if(calls.begin(), calls.end(), [prefix](const std::string& s) { return s.rfind(prefix, 0) == 0; }) !=
                   calls.end();
        };
        EXPECT_TRUE(has("DynamicVBO.ReleaseChunk(3, 0, ")) << DeviceModeName(mode) << ": the job's fence did not end it";
        EXPECT_TRUE(has("DynamicVBO.DrawChunk(")) << DeviceModeName(mode) << ": the chunk was not drawn";
        // Nothing is left for the device to wait on when it goes.
        for (const GeometryJobEntry& entry : device.Real().GetGeometryJobTable().m_Entries)
            EXPECT_TRUE(entry.jobGroup.IsEmpty()) << DeviceModeName(mode);
    }
    if (ownJobSystem)
        DestroyJobSystem();
}

// The generic dynamic vertex buffer on the recording device: chunk protocol, quads drawn as
// triangles, packing and buffer sizes per mode, frame-stamped handles, draw ranges, and the
// threaded client's handles reaching the real buffer's records.
#include <gtest/gtest.h>

#include "GfxDevice/GenericDynamicVBO.h"
#include "GfxDevice/GraphicsCaps.h"
#include "RecordingGfxDevice.h"
#include "ThreadedDeviceTestSupport.h"

#include <cstring>
#include <thread>

namespace
{
// A recording device whose buffers keep what is written into them, at the offsets written, so a
// test reads what a draw would read.
class VBOStorageDevice : public RecordingGfxDevice
{
public:
    struct Draw
    {
        GfxBuffer* indexBuffer;
        GfxBuffer* vertexBuffer;
        uint32_t stride;
        int streamCount;
        std::vector<DrawBuffersRange> ranges;
    };
    struct Update
    {
        GfxBuffer* buffer;
        int mode;
        uint64_t size;
    };

    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags) override
    {
        RecordingGfxDevice::UpdateBuffer(buffer, usage, mode, size, data, flags);
        updates.push_back({buffer, mode, size});
        std::vector<uint8_t>& storage = m_Storage[buffer];
        storage.assign(size, 0);
        if (data)
            std::memcpy(storage.data(), data, size);
    }
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override
    {
        RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
        writes.push_back({buffer, int(offset), size});
        std::vector<uint8_t>& storage = m_Storage[buffer];
        if (offset + size > storage.size())
            return nullptr;  // never past the buffer's storage
        return storage.data() + offset;
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override
    {
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        draws.push_back({indexBuffer, streams[0].buffer, streams[0].stride, streamCount,
                         std::vector<DrawBuffersRange>(ranges, ranges + rangeCount)});
    }

    // The 16-bit indices a range of a draw reads.
    std::vector<uint16_t> IndicesOf(const Draw& draw, const DrawBuffersRange& range)
    {
        const std::vector<uint8_t>& storage = m_Storage[draw.indexBuffer];
        std::vector<uint16_t> out(range.indexCount);
        if (range.firstIndexByte + 2u * range.indexCount <= storage.size())
            std::memcpy(out.data(), storage.data() + range.firstIndexByte, 2u * range.indexCount);
        return out;
    }
    // The first float of each vertex a range reads (vertex v at (base + first + v) x stride).
    std::vector<float> FirstFloats(const Draw& draw, const DrawBuffersRange& range)
    {
        const std::vector<uint8_t>& storage = m_Storage[draw.vertexBuffer];
        std::vector<float> out;
        for (uint32_t v = 0; v < range.vertexCount; ++v)
        {
            const uint64_t at = uint64_t(range.baseVertex + range.firstVertex + v) * draw.stride;
            float f = -1.0f;
            if (at + 4 <= storage.size())
                std::memcpy(&f, storage.data() + at, 4);
            out.push_back(f);
        }
        return out;
    }

    std::vector<Update> updates;
    std::vector<Update> writes;  // buffer, offset (in mode), bytes (in size)
    std::vector<Draw> draws;

private:
    std::map<GfxBuffer*, std::vector<uint8_t>> m_Storage;
};

// Both record tables of the frame parities emptied and a fresh frame begun.
void StartCleanFrames(DynamicVBO& vbo)
{
    vbo.NewFrame(static_cast<uint16_t>(DynamicVBO::AdvanceFrame()));
    vbo.NewFrame(static_cast<uint16_t>(DynamicVBO::AdvanceFrame()));
}

struct NativeQuadsScope
{
    explicit NativeQuadsScope(bool native) : saved(GetGraphicsCapabilities().hasNativeQuads)
    {
        GetGraphicsCapabilities().hasNativeQuads = native;
    }
    ~NativeQuadsScope() { GetGraphicsCapabilities().hasNativeQuads = saved; }
    bool saved;
};

// Writes n vertices whose first float is first, first + 1, ...
void FillChunkVertices(const DynamicVBOChunkHandle& chunk, uint32_t stride, uint32_t n, float first)
{
    for (uint32_t v = 0; v < n; ++v)
    {
        const float value = first + float(v);
        std::memcpy(static_cast<uint8_t*>(chunk.vertexPointer) + v * stride, &value, 4);
    }
}

ChannelAssigns ChunkPositionChannels()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    return channels;
}
}  // namespace

TEST(DynamicVBO, QuadsAreDrawnAsTrianglesOnDevicesWithoutQuads)
{
    NativeQuadsScope quads(false);
    struct Case
    {
        uint32_t maxIndices;
        std::vector<uint16_t> written;
        std::vector<uint16_t> drawn;
    };
    const Case cases[] = {
        {8, {3, 2, 1, 0, 7, 6, 5, 4}, {3, 2, 1, 3, 1, 0, 7, 6, 5, 7, 5, 4}},
        {0, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
    };
    for (const Case& c : cases)
    {
        VBOStorageDevice device;
        GenericDynamicVBO vbo(device, 1, 0, 0);
        StartCleanFrames(vbo);
        DynamicVBOChunkHandle chunk;
        ASSERT_TRUE(vbo.GetChunk(12, 8, c.maxIndices, kPrimitiveQuads, &chunk));
        FillChunkVertices(chunk, 12, 8, 0.0f);
        if (c.maxIndices)
            std::memcpy(chunk.indexPointer, c.written.data(), 2 * c.written.size());
        vbo.ReleaseChunk(chunk, 8, c.maxIndices);
        vbo.DrawChunk(chunk, ChunkPositionChannels(), 1, nullptr, nullptr, 0);
        ASSERT_EQ(1u, device.draws.size()) << c.maxIndices;
        const VBOStorageDevice::Draw& draw = device.draws[0];
        ASSERT_NE(nullptr, draw.indexBuffer);
        ASSERT_EQ(1u, draw.ranges.size());
        EXPECT_EQ(kPrimitiveTriangles, draw.ranges[0].topology);
        EXPECT_EQ(12u, draw.ranges[0].indexCount);
        EXPECT_EQ(c.drawn, device.IndicesOf(draw, draw.ranges[0])) << c.maxIndices;

        // A range given in the caller's terms (the second quad) is the second quad's triangles.
        DrawBuffersRange second = {};
        if (c.maxIndices)
            second.firstIndexByte = 8, second.indexCount = 4;
        else
            second.firstVertex = 4, second.vertexCount = 4;
        vbo.DrawChunk(chunk, ChunkPositionChannels(), 1, nullptr, &second, 1);
        ASSERT_EQ(2u, device.draws.size());
        const DrawBuffersRange& r = device.draws[1].ranges[0];
        EXPECT_EQ(6u, r.indexCount);
        EXPECT_EQ(std::vector<uint16_t>(c.drawn.begin() + 6, c.drawn.end()), device.IndicesOf(device.draws[1], r));
    }
}

TEST(DynamicVBO, QuadsStayQuadsOnDevicesThatDrawThem)
{
    NativeQuadsScope quads(true);
    VBOStorageDevice device;
    GenericDynamicVBO vbo(device, 1, 0, 0);
    StartCleanFrames(vbo);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 8, 0, kPrimitiveQuads, &chunk));
    vbo.ReleaseChunk(chunk, 8, 0);
    vbo.DrawChunk(chunk, ChunkPositionChannels(), 1, nullptr, nullptr, 0);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(nullptr, device.draws[0].indexBuffer);
    EXPECT_EQ(kPrimitiveQuads, device.draws[0].ranges[0].topology);
    EXPECT_EQ(8u, device.draws[0].ranges[0].vertexCount);
}

TEST(DynamicVBO, SharedPoolsPackChunksAtTheirStrideAndDrawEachFromItsOwnPlace)
{
    VBOStorageDevice device;
    GenericDynamicVBO vbo(device, 2, 0, 0);
    StartCleanFrames(vbo);
    // Three chunks taken and released one after the other, all drawn afterwards.
    DynamicVBOChunkHandle a, b, c;
    ASSERT_TRUE(vbo.GetChunk(20, 10, 30, kPrimitiveTriangles, &a));
    FillChunkVertices(a, 20, 3, 100.0f);
    const uint16_t aIndices[6] = {0, 1, 2, 2, 1, 0};
    std::memcpy(a.indexPointer, aIndices, sizeof(aIndices));
    vbo.ReleaseChunk(a, 3, 6);  // 60 bytes written of the 200 asked for
    ASSERT_TRUE(vbo.GetChunk(24, 4, 0, kPrimitiveTriangleStrip, &b));
    FillChunkVertices(b, 24, 4, 200.0f);
    vbo.ReleaseChunk(b, 4, 0);
    ASSERT_TRUE(vbo.GetChunk(24, 2, 3, kPrimitiveTriangles, &c));
    FillChunkVertices(c, 24, 2, 300.0f);
    const uint16_t cIndices[3] = {1, 0, 1};
    std::memcpy(c.indexPointer, cIndices, sizeof(cIndices));
    vbo.ReleaseChunk(c, 2, 3);

    EXPECT_NE(a.chunkNumber, b.chunkNumber);
    vbo.DrawChunk(a, ChunkPositionChannels(), 1, nullptr, nullptr, 0);
    vbo.DrawChunk(b, ChunkPositionChannels(), 1, nullptr, nullptr, 0);
    vbo.DrawChunk(c, ChunkPositionChannels(), 1, nullptr, nullptr, 0);
    ASSERT_EQ(3u, device.draws.size());
    ASSERT_EQ(1u, vbo.GetVertexBufferCount()) << "one pool holds the frame";

    // Chunk b starts at byte 72: 60 raised to a multiple of 24, its first vertex 3.
    const DrawBuffersRange& rb = device.draws[1].ranges[0];
    EXPECT_EQ(nullptr, device.draws[1].indexBuffer);
    EXPECT_EQ(kPrimitiveTriangleStrip, rb.topology);
    EXPECT_EQ(3u, rb.firstVertex);
    EXPECT_EQ((std::vector<float>{200, 201, 202, 203}), device.FirstFloats(device.draws[1], rb));
    // Chunk c follows b (72 + 96 = 168 = 7 x 24); its indices follow a's (12 bytes, raised to 24).
    const DrawBuffersRange& rc = device.draws[2].ranges[0];
    EXPECT_EQ(7u, rc.baseVertex);
    EXPECT_EQ(24u, rc.firstIndexByte);
    EXPECT_EQ((std::vector<uint16_t>{1, 0, 1}), device.IndicesOf(device.draws[2], rc));
    EXPECT_EQ((std::vector<float>{300, 301}), device.FirstFloats(device.draws[2], rc));
    // Chunk a still reads its own data.
    const DrawBuffersRange& ra = device.draws[0].ranges[0];
    EXPECT_EQ(0u, ra.baseVertex);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 0}), device.IndicesOf(device.draws[0], ra));
    EXPECT_EQ((std::vector<float>{100, 101, 102}), device.FirstFloats(device.draws[0], ra));
}

TEST(DynamicVBO, SubRangesAreRelativeToTheChunk)
{
    VBOStorageDevice device;
    GenericDynamicVBO vbo(device, 2, 0, 0);
    StartCleanFrames(vbo);
    DynamicVBOChunkHandle first, second;
    ASSERT_TRUE(vbo.GetChunk(16, 40, 0, kPrimitiveTriangles, &first));  // a 1024-byte pool
    vbo.ReleaseChunk(first, 5, 0);  // 80 bytes: the next chunk starts at vertex 5
    ASSERT_TRUE(vbo.GetChunk(16, 12, 12, kPrimitiveTriangles, &second));
    FillChunkVertices(second, 16, 12, 0.0f);
    for (uint16_t i = 0; i < 12; ++i)
        static_cast<uint16_t*>(second.indexPointer)[i] = i;
    vbo.ReleaseChunk(second, 12, 12);
    const DrawBuffersRange ranges[2] = {{kPrimitiveTriangles, 0, 3, 0, 0, 3, 0}, {kPrimitiveTriangles, 6, 6, 4, 0, 8, 0}};
    vbo.DrawChunk(second, ChunkPositionChannels(), 1, nullptr, ranges, 2);
    ASSERT_EQ(1u, device.draws.size());
    const std::vector<DrawBuffersRange>& drawn = device.draws[0].ranges;
    ASSERT_EQ(2u, drawn.size());
    // The chunk's indices follow the first chunk's (none), so the first index byte is as given;
    // base vertices move by the chunk's first vertex.
    EXPECT_EQ(0u, drawn[0].firstIndexByte);
    EXPECT_EQ(5u, drawn[0].baseVertex);
    EXPECT_EQ(6u, drawn[1].firstIndexByte);
    EXPECT_EQ(9u, drawn[1].baseVertex);
    EXPECT_EQ(6u, drawn[1].indexCount);
    EXPECT_EQ((std::vector<uint16_t>{3, 4, 5, 6, 7, 8}), device.IndicesOf(device.draws[0], drawn[1]));
}

TEST(DynamicVBO, BuffersGrowOrAreRemadePerMode)
{
    struct Case
    {
        int mode;
        uint32_t minimum;
        std::vector<uint64_t> sizes;  // sizes given by UpdateBuffer, in order
        size_t buffers;               // vertex buffers made over the three frames
    };
    // Frame 1: chunks of 100 and 40 bytes; frame 2: one of 60; frame 3: one of 300.
    const Case cases[] = {
        {1, 0, {100, 40, 60, 300}, 2},       // a buffer per chunk, remade at the exact size
        {4, 0, {100, 40, 60, 300}, 2},       // likewise
        {2, 0, {128, 64, 512}, 2},           // pools at powers of two; 100 + 40 overflows the first
        {2, 0x100000, {0x100000}, 1},        // the minimum holds everything
    };
    for (const Case& c : cases)
    {
        VBOStorageDevice device;
        GenericDynamicVBO vbo(device, c.mode, c.minimum, 0);
        StartCleanFrames(vbo);
        device.updates.clear();
        for (const std::vector<uint32_t>& frame : {std::vector<uint32_t>{100, 40}, {60}, {300}})
        {
            for (uint32_t bytes : frame)
            {
                DynamicVBOChunkHandle chunk;
                ASSERT_TRUE(vbo.GetChunk(4, bytes / 4, 0, kPrimitiveTriangles, &chunk)) << c.mode;
                vbo.ReleaseChunk(chunk, bytes / 4, 0);
            }
            vbo.NewFrame(static_cast<uint16_t>(DynamicVBO::AdvanceFrame()));
        }
        std::vector<uint64_t> sizes;
        for (const VBOStorageDevice::Update& u : device.updates)
        {
            EXPECT_EQ(c.mode, u.mode);
            sizes.push_back(u.size);
        }
        EXPECT_EQ(c.sizes, sizes) << "mode " << c.mode << " minimum " << c.minimum;
        EXPECT_EQ(c.buffers, vbo.GetVertexBufferCount()) << "mode " << c.mode;
    }
}

TEST(DynamicVBO, MainThreadHandlesAreRenewedEachFrameAndOffThreadOnesPersist)
{
    VBOStorageDevice device;
    {
        GenericDynamicVBO vbo(device, 1, 0, 0);
        StartCleanFrames(vbo);
        DynamicVBOChunkHandle handle;
        ASSERT_TRUE(vbo.GetChunk(4, 3, 0, kPrimitiveTriangles, &handle));
        vbo.ReleaseChunk(handle, 3, 0);
        const DynamicVBOChunkHandle before = handle;
        EXPECT_EQ(DynamicVBO::GetCurrentFrame() & 0x7fffffffu, before.frameNumber);
        EXPECT_TRUE(vbo.IsHandleValid(before));
        // Within the frame the handle keeps its id.
        ASSERT_TRUE(vbo.GetChunk(4, 3, 0, kPrimitiveTriangles, &handle));
        vbo.ReleaseChunk(handle, 3, 0);
        EXPECT_EQ(before.chunkNumber, handle.chunkNumber);

        const uint32_t ended = DynamicVBO::AdvanceFrame();
        vbo.NewFrame(static_cast<uint16_t>(ended));
        EXPECT_FALSE(vbo.IsHandleValid(before));
        device.draws.clear();
        vbo.DrawChunk(before, ChunkPositionChannels(), 1, nullptr, nullptr, 0);
        EXPECT_TRUE(device.draws.empty()) << "a chunk of the ended frame draws nothing";
        ASSERT_TRUE(vbo.GetChunk(4, 3, 0, kPrimitiveTriangles, &handle));
        vbo.ReleaseChunk(handle, 3, 0);
        EXPECT_EQ(0u, handle.chunkNumber) << "the frame's ids start again";
        EXPECT_EQ(ended + 1, handle.frameNumber);
    }

    // A buffer made away from the main thread stamps its handles persistent and keeps them.
    DynamicVBOChunkHandle first, second;
    size_t drawsOfKept = 0;
    std::thread worker([&] {
        GenericDynamicVBO vbo(device, 1, 0, 0);
        DynamicVBOChunkHandle handle;
        vbo.GetChunk(4, 3, 0, kPrimitiveTriangles, &handle);
        vbo.ReleaseChunk(handle, 3, 0);
        first = handle;
        DynamicVBO::AdvanceFrame();
        vbo.GetChunk(4, 3, 0, kPrimitiveTriangles, &handle);
        vbo.ReleaseChunk(handle, 3, 0);
        second = handle;
        const size_t before = device.draws.size();
        vbo.DrawChunk(first, ChunkPositionChannels(), 1, nullptr, nullptr, 0);
        drawsOfKept = device.draws.size() - before;
    });
    worker.join();
    EXPECT_EQ(uint32_t(DynamicVBO::kPersistentStamp), first.frameNumber);
    EXPECT_EQ(first.chunkNumber, second.chunkNumber);
    EXPECT_EQ(second.frameNumber, first.frameNumber);
    EXPECT_EQ(1u, drawsOfKept) << "the persistent handle still draws after the main thread's frame moved";
}

TEST(DynamicVBO, LookupWithoutCreationAnswersNullForIdsNeverIssued)
{
    VBOStorageDevice device;
    GenericDynamicVBO vbo(device, 1, 0, 0);
    StartCleanFrames(vbo);
    DynamicVBOChunkHandle issued;
    ASSERT_TRUE(vbo.GetChunk(4, 3, 0, kPrimitiveTriangles, &issued));
    vbo.ReleaseChunk(issued, 3, 0);
    EXPECT_NE(nullptr, vbo.GetChunkRecord(issued, false));

    DynamicVBOChunkHandle never = issued;
    never.chunkNumber = issued.chunkNumber + 1000;
    EXPECT_EQ(nullptr, vbo.GetChunkRecord(never, false));
    // An id below the table's size that no chunk used is not a record either.
    DynamicVBOChunkHandle high = issued;
    high.chunkNumber = issued.chunkNumber + 5;
    ASSERT_NE(nullptr, vbo.GetChunkRecord(high, true));
    DynamicVBOChunkHandle between = issued;
    between.chunkNumber = issued.chunkNumber + 2;
    EXPECT_EQ(nullptr, vbo.GetChunkRecord(between, false));
    // Drawing or releasing such a handle does nothing.
    device.draws.clear();
    vbo.ReleaseChunk(never, 3, 0);
    vbo.DrawChunk(never, ChunkPositionChannels(), 1, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());
}

TEST(DynamicVBO, ARefusedChunkHasNoMemoryAndDrawsNothing)
{
    VBOStorageDevice device;
    GenericDynamicVBO vbo(device, 1, 0, 0);
    StartCleanFrames(vbo);
    // A chunk whose bytes do not fit 32 bits is refused.
    DynamicVBOChunkHandle chunk;
    EXPECT_FALSE(vbo.GetChunk(0x10000, 0x10000, 0, kPrimitiveTriangles, &chunk));
    EXPECT_EQ(nullptr, chunk.vertexPointer);
    EXPECT_EQ(nullptr, chunk.indexPointer);
    vbo.ReleaseChunk(chunk, 1, 0);
    vbo.DrawChunk(chunk, ChunkPositionChannels(), 1, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());
}

TEST(DynamicVBO, DefaultStreamsAreAddedForChannelsTheChunkLacks)
{
    VBOStorageDevice device;
    GenericDynamicVBO vbo(device, 1, 0, 0);
    StartCleanFrames(vbo);
    const uint32_t saved = GetGraphicsCapabilities().vertexChannelMask;
    GetGraphicsCapabilities().vertexChannelMask = (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 3, 0, kPrimitiveTriangles, &chunk));
    vbo.ReleaseChunk(chunk, 3, 0);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelNormal, 1);
    channels.Bind(kShaderChannelColor, 2);
    vbo.DrawChunk(chunk, channels, 1u << kShaderChannelVertex, nullptr, nullptr, 0);
    GetGraphicsCapabilities().vertexChannelMask = saved;
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(3, device.draws[0].streamCount) << "the chunk, then the normal and the colour defaults";
}

// The threaded client hands out handles from the base state; the worker's real buffer, made on
// the worker, keeps them, so chunks drawn after later chunks were taken draw their own data.
namespace
{
class GenericVBORecordingDevice : public VBOStorageDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return QORVA_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 2, 0, 0); }
};
}  // namespace

TEST(DynamicVBO, ChunksOfTheThreadedClientDrawTheirOwnDataAfterLaterChunks)
{
    for (DeviceMode mode : {kModeDirect, kModeThreaded})
    {
        DeviceUnderTest<GenericVBORecordingDevice> device(mode);
        DynamicVBO& vbo = device->GetDynamicVBO();
        device->BeginDynamicVBOFrame(DynamicVBO::AdvanceFrame());
        device->BeginDynamicVBOFrame(DynamicVBO::AdvanceFrame());
        DynamicVBOChunkHandle chunks[3];
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(vbo.GetChunk(8, 4, 0, kPrimitiveTriangleStrip, &chunks[i]));
            FillChunkVertices(chunks[i], 8, 4, 10.0f * float(i + 1));
            vbo.ReleaseChunk(chunks[i], 4, 0);
        }
        EXPECT_NE(chunks[0].chunkNumber, chunks[2].chunkNumber);
        for (int i = 2; i >= 0; --i)
            vbo.DrawChunk(chunks[i], ChunkPositionChannels(), 1, nullptr, nullptr, 0);
        device->BeginDynamicVBOFrame(DynamicVBO::AdvanceFrame());
        device.Sync();
        GenericVBORecordingDevice& real = device.Real();
        ASSERT_EQ(3u, real.draws.size()) << DeviceModeName(mode);
        for (int i = 0; i < 3; ++i)
        {
            const VBOStorageDevice::Draw& draw = real.draws[2 - i];
            const float f = 10.0f * float(i + 1);
            EXPECT_EQ((std::vector<float>{f, f + 1, f + 2, f + 3}), real.FirstFloats(draw, draw.ranges[0]))
                << DeviceModeName(mode) << " chunk " << i;
        }
    }
}

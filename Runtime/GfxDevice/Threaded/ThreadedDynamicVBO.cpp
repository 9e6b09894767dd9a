/*
 * Gives client code dynamic vertex memory and carries its contents to the real device's buffer.
 * While the client serializes, GetChunk hands out staging memory, ReleaseChunk streams what was
 * written and frees it, and DrawChunk sends a draw that names the chunk by its handle. The worker
 * halves read those commands in the same layout and order and repeat the calls on the real buffer.
 * Calls have to come as get, release, draw, because the later ones use the stride, topology and
 * counts the earlier ones stored.
 */
#include "GfxDevice/Threaded/ThreadedDynamicVBO.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/Threaded/GfxClientRecords.h"
#include "GfxDevice/Threaded/GfxCommandStream.h"
#include "GfxDevice/Threaded/GfxCommands.h"
#include "GfxDevice/Threaded/GfxDeviceClient.h"

#include <mutex>

namespace
{
// Copied through the stream as raw bytes, so writer and reader share this one layout. The four
// 32-bit fields take 16 of the 40 bytes, the handle the other 24.
struct ReleaseChunkBlock
{
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t topology;
    DynamicVBOChunkHandle chunk;
};
static_assert(sizeof(ReleaseChunkBlock) == 40, "the release block is 40 bytes");

// A rangeCount of 0 means that no ranges follow. The last field fills the tail with a written
// zero.
struct DrawChunkBlock
{
    ChannelAssigns channels;
    uint32_t channelMask;
    VertexDeclaration* declaration;
    DynamicVBOChunkHandle chunk;
    uint32_t rangeCount;
    uint32_t unused;
};
static_assert(sizeof(DrawChunkBlock) == 80, "the draw block is 80 bytes");

// The worker asks the real buffer for a chunk under the client's handle, so that the draw, which
// names the client's handle, finds its record. A real buffer made on the main thread renews a
// handle of an earlier frame: the last such renewal is remembered for the draw that follows.
struct RealChunkMatch
{
    DynamicVBOChunkHandle clientChunk;
    DynamicVBOChunkHandle realChunk;
};
// One match per thread, so the draw has to run on the thread that noted the renewal. A later
// renewal replaces it.
thread_local RealChunkMatch tRenewedChunk;

// Pointers are left out, as they differ between the client's staging and the real buffer for the
// same chunk.
bool SameHandle(const DynamicVBOChunkHandle& a, const DynamicVBOChunkHandle& b)
{
    return a.chunkNumber == b.chunkNumber && a.frameNumber == b.frameNumber;
}
}  // namespace

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : m_Client(client)
    , m_VertexStaging(kMemTempAlloc)
    , m_IndexStaging(kMemTempAlloc)
    , m_LastVertexCount(0)
    , m_LastIndexCount(0)
    , m_Stride(0)
    , m_Topology(kPrimitiveTriangles)
    , m_ChunkValid(false)
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO()
{
    FreeStaging();
}

void ThreadedDynamicVBO::FreeStaging()
{
    m_VertexStaging.clear_dealloc();
    m_IndexStaging.clear_dealloc();
}

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                                  DynamicVBOChunkHandle* outChunk)
{
    if (!m_Client.IsSerializing())
        return m_Client.GetRealDevice()->GetDynamicVBO().GetChunk(stride, vertexCount, indexCount, topology, outChunk);
    // Kept for ReleaseChunk and for a draw without ranges. There is one pair of staging arrays, so
    // a second GetChunk before the release resizes the memory the first handle points into.
    m_Stride = stride;
    m_Topology = topology;
    DynamicVBOChunkHandle handle;
    InitChunkHandle(handle);
    bool ok = true;
    if (vertexCount)
    {
        // Widened before multiplying: a stride of 64 with 0x4000000 vertices is 2^32 bytes, which
        // would wrap to 0 in 32 bits. The contents are undefined until the caller writes them.
        m_VertexStaging.resize_uninitialized(uint64_t(stride) * vertexCount);
        handle.vertexPointer = m_VertexStaging.data();
        ok = ok && handle.vertexPointer != nullptr;
    }
    if (indexCount)
    {
        m_IndexStaging.resize_uninitialized(indexCount);
        handle.indexPointer = m_IndexStaging.data();
        ok = ok && handle.indexPointer != nullptr;
    }
    if (outChunk)
        *outChunk = handle;
    m_ChunkValid = ok;
    return ok;
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten)
{
    if (!m_Client.IsSerializing())
        return m_Client.GetRealDevice()->GetDynamicVBO().ReleaseChunk(chunk, verticesWritten, indicesWritten);
    m_LastVertexCount = verticesWritten;
    m_LastIndexCount = indicesWritten;
    m_ChunkValid = false;
    // Never more than the staging holds.
    const uint64_t vertexBytes = uint64_t(m_Stride) * verticesWritten;
    const bool fits = vertexBytes <= m_VertexStaging.size() && indicesWritten <= m_IndexStaging.size();
    // A non-empty index staging marks an indexed chunk; with vertices but no indices it has
    // nothing to draw and is not sent.
    const bool send = fits && verticesWritten != 0 && (m_IndexStaging.empty() || indicesWritten != 0);
    if (send)
    {
        ThreadedStreamBuffer& stream = m_Client.GetCurrentStream();
        // The counts are those written, not those asked for in GetChunk, so the worker requests a
        // real chunk of just that size.
        ReleaseChunkBlock block = {m_Stride, verticesWritten, indicesWritten, uint32_t(m_Topology), chunk};
        gfxstream::WriteValue<int32_t>(stream, kGfxCmd_DynamicVBOReleaseChunk);
        gfxstream::WriteValue(stream, block);
        stream.WriteStreamingData(m_VertexStaging.data(), static_cast<uint32_t>(vertexBytes), 4, gfxstream::kStreamingChunkSize);
        if (indicesWritten)
            stream.WriteStreamingData(m_IndexStaging.data(), indicesWritten * 2, 4, gfxstream::kStreamingChunkSize);
        stream.SendWriteSignal();
    }
    // Runs whether or not the data was sent; the staging pointers in the caller's handle are
    // invalid from here on.
    FreeStaging();
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, uint32_t channelMask,
                                   VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount)
{
    if (!m_Client.IsSerializing())
    {
        GfxDevice& real = *m_Client.GetRealDevice();
        return real.GetDynamicVBO().DrawChunk(chunk, channels, channelMask, gfxresolve::Resolve(real, declaration), ranges,
                                              rangeCount);
    }
    m_Client.BeforeDrawCall();
    DrawBuffersRange implicit = {};
    const bool hasRanges = ranges != nullptr && rangeCount > 0;
    // The implicit range is not sent. It serves the test for zero vertices below; the worker sees
    // a rangeCount of 0 and passes null ranges to the real buffer.
    if (!hasRanges)
    {
        implicit.topology = m_Topology;
        implicit.vertexCount = m_LastVertexCount;
        implicit.indexCount = m_LastIndexCount;
    }
    const DrawBuffersRange& first = hasRanges ? ranges[0] : implicit;
    if (first.vertexCount == 0)
        return;
    ThreadedStreamBuffer& stream = m_Client.GetCurrentStream();
    DrawChunkBlock block = {channels, channelMask, declaration, chunk, uint32_t(hasRanges ? rangeCount : 0), 0};
    gfxstream::WriteValue<int32_t>(stream, kGfxCmd_DynamicVBODrawChunk);
    gfxstream::WriteValue(stream, block);
    if (hasRanges)
        gfxstream::WriteInline(stream, ranges, rangeCount * sizeof(DrawBuffersRange));
    stream.SendWriteSignal();
}

void ThreadedDynamicVBO::ReleaseChunkOnWorker(GfxDeviceWorker&, GfxDevice& real, ThreadedStreamBuffer& stream)
{
    ReleaseChunkBlock block = gfxstream::ReadValue<ReleaseChunkBlock>(stream);
    DynamicVBOChunkHandle realChunk = block.chunk;
    // The client's staging addresses are of no use here, while the chunk and frame numbers stay,
    // so that the real buffer can work under the client's handle.
    realChunk.vertexPointer = realChunk.indexPointer = nullptr;
    bool got = false;
    if (real.IsValidState())
        got = real.GetDynamicVBO().GetChunk(block.stride, block.vertexCount, block.indexCount,
                                            static_cast<GfxPrimitiveType>(block.topology), &realChunk);
    // The bytes are consumed whether or not a real chunk takes them.
    stream.ReadStreamingData(got ? realChunk.vertexPointer : nullptr, block.stride * block.vertexCount, 4,
                             gfxstream::kStreamingChunkSize);
    if (block.indexCount)
        stream.ReadStreamingData(got ? realChunk.indexPointer : nullptr, block.indexCount * 2, 4, gfxstream::kStreamingChunkSize);
    if (got)
    {
        real.GetDynamicVBO().ReleaseChunk(realChunk, block.vertexCount, block.indexCount);
        if (!SameHandle(realChunk, block.chunk))
        {
            tRenewedChunk.clientChunk = block.chunk;
            tRenewedChunk.realChunk = realChunk;
        }
    }
    stream.SendReadSignal();
}

void ThreadedDynamicVBO::MatchRealChunk(const DynamicVBOChunkHandle& clientChunk, const DynamicVBOChunkHandle& realChunk)
{
    // An older match can stay: DrawChunkOnWorker uses it just for a draw whose handle equals its
    // client handle.
    if (SameHandle(clientChunk, realChunk))
        return;
    tRenewedChunk.clientChunk = clientChunk;
    tRenewedChunk.realChunk = realChunk;
}

void ThreadedDynamicVBO::DrawChunkOnWorker(GfxDevice& real, ThreadedStreamBuffer& stream)
{
    DrawChunkBlock block = gfxstream::ReadValue<DrawChunkBlock>(stream);
    const DrawBuffersRange* ranges =
        static_cast<const DrawBuffersRange*>(gfxstream::ReadInline(stream, block.rangeCount * sizeof(DrawBuffersRange)));
    // Block and ranges are read before this test, so that their bytes are consumed even when the
    // device can't draw.
    if (real.IsValidState())
    {
        const DynamicVBOChunkHandle& chunk =
            SameHandle(tRenewedChunk.clientChunk, block.chunk) ? tRenewedChunk.realChunk : block.chunk;
        real.GetDynamicVBO().DrawChunk(chunk, block.channels, block.channelMask, gfxresolve::Resolve(real, block.declaration),
                                       block.rangeCount ? ranges : nullptr, block.rangeCount);
    }
    stream.SendReadSignal();
}

/*
 * Manages short-lived chunks of vertex and index space: GetChunk reserves room and returns write
 * pointers, ReleaseChunk fixes the counts really used, and DrawChunk draws all or parts of the
 * result. A handle is only an id with a frame stamp; the state lives in the record GetChunkRecord
 * finds for it. Storage and drawing go through AllocateVertexSpace, AllocateIndexSpace,
 * FinishChunk and DrawChunkRanges. Where quads are not native they are turned into indexed
 * triangles at release, and draw ranges are converted to match.
 */
#include "GfxDevice/DynamicVBO.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GraphicsCaps.h"

#include <cstring>

namespace
{
// The frame number and the two id counters are process-wide: the handles of a device client
// (stamped on the main thread) name records of the real device's buffer on the worker.
std::atomic<uint32_t> gCurrentFrame{0};
std::atomic<uint32_t> gFrameIds{0};
std::atomic<uint32_t> gPersistentIds{0};

dynamic_array<DynamicVBOChunkRecord>* gTables[3];
}  // namespace

// The tables are shared by all instances and built on first request; which runs from 0 to 2. The
// constructor requests all three, so they exist before an instance is used.
dynamic_array<DynamicVBOChunkRecord>& DynamicVBO::RecordTable(int which)
{
    if (gTables[which] == nullptr)
    {
        gTables[which] = QORVA_NEW(dynamic_array<DynamicVBOChunkRecord>, kMemRenderer)(kMemRenderer);
        gTables[which]->reserve(64);
    }
    return *gTables[which];
}

void DynamicVBO::ResetPersistentIds() { gPersistentIds.store(0, std::memory_order_relaxed); }

// Returns the number of the frame that just ended. The id counter is reset before the new number
// is published with release order, so a thread that reads the new number through GetCurrentFrame
// also sees the reset. The separate load and store make this a step for one calling thread only.
uint32_t DynamicVBO::AdvanceFrame()
{
    const uint32_t frame = gCurrentFrame.load(std::memory_order_relaxed);
    gFrameIds.store(0, std::memory_order_relaxed);
    gCurrentFrame.store(frame + 1, std::memory_order_release);
    return frame;
}

uint32_t DynamicVBO::GetCurrentFrame() { return gCurrentFrame.load(std::memory_order_acquire); }

DynamicVBO::DynamicVBO()
    : m_QuadScratch(kMemRenderer)
    , m_LastChunkResult(false)
    , m_CreatedOffMainThread(!Thread::CurrentThreadIsMainThread())
    , m_OwnerThread(Thread::GetCurrentThreadID())
{
    for (int i = 0; i < 3; ++i)
        RecordTable(i);
}

DynamicVBO::~DynamicVBO() { m_QuadScratch.clear_dealloc(); }

void DynamicVBO::CheckOwnerThread() const
{
    if (Thread::GetCurrentThreadID() != m_OwnerThread)
        AssertString("The dynamic vertex buffer's records are touched from a thread that does not own the device");
}

// Gives the handle a new identity. Buffers created off the main thread use ids that carry the
// persistent stamp, others use ids that restart each frame and carry the frame number. The stamp
// bit is masked out of the frame number so the two kinds cannot be confused.
DynamicVBOChunkHandle& DynamicVBO::InitChunkHandle(DynamicVBOChunkHandle& handle)
{
    if (m_CreatedOffMainThread)
    {
        handle.chunkNumber = gPersistentIds.fetch_add(1, std::memory_order_relaxed);
        handle.frameNumber = kPersistentStamp;
    }
    else
    {
        handle.chunkNumber = gFrameIds.fetch_add(1, std::memory_order_relaxed);
        handle.frameNumber = GetCurrentFrame() & ~kPersistentStamp;
    }
    handle.vertexPointer = nullptr;
    handle.indexPointer = nullptr;
    return handle;
}

bool DynamicVBO::IsHandleValid(const DynamicVBOChunkHandle& handle) const
{
    if (handle.chunkNumber == kInvalidChunk)
        return false;
    // Persistent handles are not tied to a frame. A frame handle stops being valid once
    // AdvanceFrame has run, which keeps old ids from naming a new frame's chunk.
    if (m_CreatedOffMainThread || (handle.frameNumber & kPersistentStamp))
        return true;
    return handle.frameNumber == (GetCurrentFrame() & ~kPersistentStamp);
}

DynamicVBOChunkRecord* DynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle&, bool)
{
    // With no record GetChunk reports failure, and ReleaseChunk and DrawChunk do nothing.
    return nullptr;
}

void DynamicVBO::NewFrame(uint16_t)
{
    ResetPersistentIds();
}

// Returns true only if all the requested space was obtained; on failure both pointers are null. A
// caller may pass no handle, in which case the result is still kept in m_LastChunk.
bool DynamicVBO::GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType mode,
                          DynamicVBOChunkHandle* outHandle)
{
    DynamicVBOChunkHandle local;
    DynamicVBOChunkHandle& handle = outHandle != nullptr ? *outHandle : local;
    // A handle that is still valid keeps its id, so its existing record is reset and used again.
    if (!IsHandleValid(handle))
        InitChunkHandle(handle);
    handle.vertexPointer = nullptr;
    handle.indexPointer = nullptr;

    bool ok = false;
    DynamicVBOChunkRecord* record = GetChunkRecord(handle, true);
    if (record != nullptr)
    {
        *record = DynamicVBOChunkRecord();
        record->stride = stride;
        record->vertexCount = maxVertices;
        record->indexCount = maxIndices;
        record->renderMode = mode;
        record->hasIndices = maxIndices != 0;

        // Sizes are computed in 64 bits and refused above 32: a stride of 64 with 70,000,000
        // vertices is 4,480,000,000 bytes and fails instead of wrapping to a small allocation.
        const uint64_t vertexBytes = uint64_t(stride) * maxVertices;
        const uint64_t indexBytes = uint64_t(maxIndices) * 2;
        ok = vertexBytes <= 0xffffffffu && indexBytes <= 0xffffffffu;
        const bool emulateQuads = mode == kPrimitiveQuads && !GetGraphicsCapabilities().hasNativeQuads;
        if (ok && emulateQuads)
        {
            // The caller's indices go to scratch memory; device indices are made at release.
            m_QuadScratch.resize_uninitialized(maxIndices);
            // There is one scratch array per buffer, so an emulated quad chunk must be released
            // before the next one is requested, or its indices are overwritten.
            handle.indexPointer = maxIndices ? m_QuadScratch.data() : nullptr;
            ok = maxIndices == 0 || handle.indexPointer != nullptr;
        }
        if (ok && vertexBytes != 0)
        {
            handle.vertexPointer = AllocateVertexSpace(*record, static_cast<uint32_t>(vertexBytes));
            ok = handle.vertexPointer != nullptr;
        }
        if (ok && indexBytes != 0 && !emulateQuads)
        {
            handle.indexPointer = AllocateIndexSpace(*record, static_cast<uint32_t>(indexBytes));
            ok = handle.indexPointer != nullptr;
        }
        if (!ok)
        {
            // Vertex space may already have been taken when the index request fails, so the chunk
            // is still finished, with nothing used. The zero counts make a later DrawChunk return
            // early.
            FinishChunk(*record, 0, 0);
            record->vertexCount = record->indexCount = 0;
        }
    }
    if (!ok)
    {
        handle.vertexPointer = nullptr;
        handle.indexPointer = nullptr;
    }
    m_LastChunk = handle;
    m_LastChunkResult = ok;
    return ok;
}

// Ends writing to the chunk. The write pointers are cleared at the end, so the caller must have
// stored all data before this call.
void DynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices)
{
    if (!IsHandleValid(handle))
        return;
    DynamicVBOChunkRecord* record = GetChunkRecord(handle, false);
    if (record == nullptr)
        return;
    // Never more than the chunk was given room for.
    vertices = vertices < record->vertexCount ? vertices : record->vertexCount;
    indices = indices < record->indexCount ? indices : record->indexCount;
    record->vertexCount = vertices;
    record->indexCount = indices;

    if (record->renderMode == kPrimitiveQuads && !GetGraphicsCapabilities().hasNativeQuads)
    {
        // Read before hasIndices is forced to true below, as it decides whether the quads come
        // from the caller's indices or from the vertex order.
        const bool hadIndices = record->hasIndices;
        const uint32_t n = hadIndices ? indices : vertices;
        // Incomplete quads are dropped: 10 indices make 2 quads, 12 triangle indices and 24 bytes.
        const uint32_t quads = n / 4;
        // DrawChunk needs this to convert ranges: 1 means the caller counts in vertices, 2 in
        // indices.
        record->quadEmulation = hadIndices ? 2 : 1;
        record->renderMode = kPrimitiveTriangles;
        record->hasIndices = true;
        record->indexCount = 6 * quads;
        if (quads != 0)
        {
            uint16_t* out = static_cast<uint16_t*>(AllocateIndexSpace(*record, 12 * quads));
            // With hasIndices set and no indices, DrawChunk skips the chunk rather than drawing it
            // as plain vertices.
            if (out == nullptr)
                record->indexCount = 0;
            else
            {
                const bool fromScratch = hadIndices && m_QuadScratch.size() >= size_t(4) * quads;
                for (uint32_t j = 0; j < quads; ++j)
                {
                    uint16_t a, b, c, d;
                    if (fromScratch)
                        a = m_QuadScratch[4 * j], b = m_QuadScratch[4 * j + 1], c = m_QuadScratch[4 * j + 2], d = m_QuadScratch[4 * j + 3];
                    else
                        a = uint16_t(4 * j), b = uint16_t(4 * j + 1), c = uint16_t(4 * j + 2), d = uint16_t(4 * j + 3);
                    const uint16_t six[6] = {a, b, c, a, c, d};
                    std::memcpy(out + 6 * j, six, sizeof(six));
                }
            }
        }
        m_QuadScratch.clear_dealloc();
    }
    FinishChunk(*record, record->vertexCount, record->indexCount);
    handle.vertexPointer = nullptr;
    handle.indexPointer = nullptr;
}

void DynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t availableChannels,
                           VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount)
{
    if (!IsHandleValid(handle))
        return;
    const DynamicVBOChunkRecord* record = GetChunkRecord(handle, false);
    if (record == nullptr || record->vertexCount == 0 || (record->hasIndices && record->indexCount == 0))
        return;
    DrawBuffersRange whole = {};
    if (ranges == nullptr || rangeCount <= 0)
    {
        whole.vertexCount = record->vertexCount;
        whole.indexCount = record->hasIndices ? record->indexCount : 0;
        ranges = &whole;
        rangeCount = 1;
    }
    const size_t bytes = sizeof(DrawBuffersRange) * size_t(rangeCount);
    // Short range lists stay on the stack; a list that reaches the array's size goes to temporary
    // memory.
    DrawBuffersRange stackRanges[2000 / sizeof(DrawBuffersRange)];
    dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
    DrawBuffersRange* out = stackRanges;
    if (bytes >= sizeof(stackRanges))
    {
        heapRanges.resize_uninitialized(rangeCount);
        out = heapRanges.data();
    }
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange r = {};
        // The topology comes from the record, not the caller's range, because release may have
        // changed quads to triangles.
        r.topology = static_cast<GfxPrimitiveType>(record->renderMode);
        r.vertexCount = ranges[i].vertexCount;
        r.instanceCount = ranges[i].instanceCount;
        // The whole-chunk range already holds converted counts, so converting it again would
        // inflate them. For a caller's range, first vertex 8 with 12 vertices becomes byte 24 with
        // 18 indices.
        if (record->quadEmulation == 1 && ranges != &whole)
        {
            // Quads written as plain vertices: four vertices are six indices.
            r.firstIndexByte = ranges[i].firstVertex / 4 * 12;
            r.indexCount = ranges[i].vertexCount / 4 * 6;
        }
        else if (record->quadEmulation == 2 && ranges != &whole)
        {
            // Four 16-bit indices take 8 bytes and become six in 12 bytes, so byte 16 with 8
            // indices turns into byte 24 with 12.
            r.firstIndexByte = ranges[i].firstIndexByte / 8 * 12;
            r.indexCount = ranges[i].indexCount / 4 * 6;
            r.baseVertex = ranges[i].baseVertex;
        }
        else if (record->hasIndices)
        {
            r.firstIndexByte = ranges[i].firstIndexByte;
            r.indexCount = ranges[i].indexCount;
            r.baseVertex = ranges[i].baseVertex;
        }
        else
            r.firstVertex = ranges[i].firstVertex;
        out[i] = r;
    }
    DrawChunkRanges(*record, channels, availableChannels, declaration, out, rangeCount, record->stride);
}

/*
 * Hands out vertex and index space for chunks from two pools of device buffers and draws what was
 * written. A chunk's record is looked up or created by its handle, the allocation calls store
 * buffer and offset in it, finishing closes the writes, and drawing turns the stored offsets into
 * vertex and index positions. Starting a frame rewinds both pools and empties the record tables
 * that the new frame reuses.
 */
#include "GfxDevice/GenericDynamicVBO.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GraphicsCaps.h"

namespace
{
// Gives the smallest power of two not below v: 5000 becomes 8192, 1024 stays and 0 becomes 1. The
// sizes passed in are sums of 32-bit values, far below 2^63, beyond which the shift would wrap to
// 0 and never end.
uint64_t NextPowerOfTwo(uint64_t v)
{
    uint64_t p = 1;
    while (p < v)
        p <<= 1;
    return p;
}
}  // namespace

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t minVertexBufferSize,
                                     uint32_t minIndexBufferSize)
    : m_Device(device), m_BufferMode(bufferMode), m_Vertices(kMemDefault), m_Indices(kMemDefault)
{
    m_Vertices.minimumSize = minVertexBufferSize;
    m_Indices.minimumSize = minIndexBufferSize;
    // Only room for the pointers is reserved; device buffers are created when a chunk first needs
    // one.
    m_Vertices.buffers.reserve(8);
    m_Indices.buffers.reserve(8);
}

// The buffers go back through m_Device, which is held by reference, so the device must outlive
// this object.
GenericDynamicVBO::~GenericDynamicVBO()
{
    for (Pool* pool : {&m_Vertices, &m_Indices})
    {
        for (GfxBuffer* buffer : pool->buffers)
            m_Device.DeleteBuffer(buffer);
        pool->buffers.clear_dealloc();
        pool->sizes.clear_dealloc();
    }
    for (int i = 0; i < 3; ++i)
        RecordTable(i).clear();
}

DynamicVBOChunkRecord* GenericDynamicVBO::GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create)
{
    CheckOwnerThread();
    if (handle.chunkNumber == kInvalidChunk)
        return nullptr;
    // The persistent bit is tested first and selects table 2; otherwise the frame's parity
    // decides, so frame 7 uses table 1 and frame 8 table 0.
    dynamic_array<DynamicVBOChunkRecord>& table =
        RecordTable((handle.frameNumber & kPersistentStamp) ? 2 : int(handle.frameNumber & 1u));
    const size_t id = handle.chunkNumber;
    if (id >= table.size())
    {
        // An id this table never held: nothing to answer without creating it.
        if (!create)
            return nullptr;
        // Capacity at least doubles, so rising ids do not regrow the table each time: with room
        // for 8, id 8 reserves 16, but id 40 reserves 41. Growth can move the records, so a
        // pointer from an earlier call must not be kept across a creating one.
        if (id + 1 > table.capacity())
            table.reserve(std::max(table.capacity() * 2, id + 1));
        table.resize_initialized(id + 1);
    }
    DynamicVBOChunkRecord& record = table[id];
    if (!create && record.renderMode < 0)
        return nullptr;  // made for a higher id; no chunk used it
    return &record;
}

void GenericDynamicVBO::NewFrame(uint16_t frameNumber)
{
    CheckOwnerThread();
    ResetPersistentIds();
    RecordTable(2).clear();
    // Only the table of the new frame's parity is emptied. Starting frame 8 clears table 0, and
    // the records of frame 7 in table 1 can still be found.
    RecordTable(frameNumber & 1u).clear();
    for (Pool* pool : {&m_Vertices, &m_Indices})
    {
        pool->offset = 0;
        // -1 means that no buffer has been taken yet, and AllocateSpace relies on seeing it, so it
        // is left alone.
        if (pool->current != -1)
            pool->current = 0;
        // A chunk still unfinished from before can no longer pull the rewound offset to its own
        // end.
        pool->reservedBuffer = nullptr;
    }
}

// Reserves bytes in a pool and opens them for writing. Mode 2 packs chunks one after another into
// a buffer; the other modes move to the next buffer for each chunk. Returns null on failure, and
// the two outputs are written only on success.
void* GenericDynamicVBO::AllocateSpace(Pool& pool, bool indices, uint32_t alignment, uint32_t bytes, GfxBuffer*& outBuffer,
                                       uint32_t& outOffset)
{
    uint32_t offset = 0;
    int index;
    if (m_BufferMode == 2)
    {
        if (pool.current < 0)
        {
            index = 0;
            offset = pool.offset;
        }
        else
        {
            index = pool.current;
            // The alignment may be a vertex stride and need not be a power of two, hence the
            // division: offset 100 with alignment 24 becomes 120. Alignment 0 leaves the offset as
            // it is.
            uint64_t aligned = alignment ? (uint64_t(pool.offset) + alignment - 1) / alignment * alignment : pool.offset;
            if (indices)
                aligned = (aligned + 1) & ~uint64_t(1);  // index bytes stay on 16-bit boundaries
            const uint64_t size = size_t(index) < pool.sizes.size() ? pool.sizes[index] : 0;
            // A chunk ending exactly at the buffer's end moves on too: 1000 + 24 in a buffer of
            // 1024 goes to the start of the next one.
            if (aligned + bytes >= size)
            {
                ++index;
                aligned = 0;
            }
            offset = static_cast<uint32_t>(aligned);
        }
    }
    else
    {
        index = pool.current + 1;
        offset = 0;
    }

    if (size_t(index) >= pool.buffers.size())
    {
        GfxBuffer* buffer = indices ? m_Device.CreateIndexBuffer() : m_Device.CreateVertexBuffer();
        if (buffer == nullptr)
            return nullptr;
        pool.buffers.push_back(buffer);
        // sizes runs parallel to buffers. The 0 says that the new buffer has no storage yet, which
        // the size comparison below then provides.
        pool.sizes.push_back(0);
    }
    pool.current = index;
    pool.offset = offset;

    GfxBuffer* buffer = pool.buffers[index];
    const uint64_t wanted = std::max<uint64_t>(uint64_t(offset) + bytes, pool.minimumSize);
    uint64_t& size = pool.sizes[index];
    // In modes 1 and 4 the storage always matches the request, so it is also replaced when the
    // request shrinks. Otherwise it only grows, to a power of two.
    const bool exact = m_BufferMode == 1 || m_BufferMode == 4;
    if (exact ? size != wanted : size < wanted)
    {
        const uint64_t newSize = exact ? wanted : NextPowerOfTwo(wanted);
        m_Device.UpdateBuffer(buffer, 1, m_BufferMode, newSize, nullptr, 0);
        size = newSize;
    }

    void* pointer = m_Device.BeginBufferWrite(buffer, offset, bytes);
    if (pointer == nullptr)
        return nullptr;
    // The space stays taken until the chunk finishes: a chunk asked for before that one is
    // released goes after it.
    pool.offset = offset + bytes;
    // Only the latest reservation is remembered, since it is the only one with nothing placed
    // behind it.
    pool.reservedBuffer = buffer;
    pool.reservedOffset = offset;
    outBuffer = buffer;
    outOffset = offset;
    return pointer;
}

// Aligning to the stride puts the chunk on a whole vertex number, which DrawChunkRanges needs to
// address it.
void* GenericDynamicVBO::AllocateVertexSpace(DynamicVBOChunkRecord& record, uint32_t bytes)
{
    return AllocateSpace(m_Vertices, false, record.stride, bytes, record.vertexBuffer, record.vertexOffset);
}

void* GenericDynamicVBO::AllocateIndexSpace(DynamicVBOChunkRecord& record, uint32_t bytes)
{
    return AllocateSpace(m_Indices, true, record.stride, bytes, record.indexBuffer, record.indexOffset);
}

void GenericDynamicVBO::FinishSpace(Pool& pool, GfxBuffer* buffer, uint32_t offset, uint32_t bytes)
{
    // A chunk that never got this kind of space, such as one without indices, has nothing to
    // close.
    if (buffer == nullptr)
        return;
    // The latest chunk gives back what it did not write.
    if (pool.reservedBuffer == buffer && pool.reservedOffset == offset)
    {
        // With 4096 bytes reserved at 1000 and 300 written, the next chunk can start from 1300. An
        // older chunk must not do this, because it would move the offset back over newer data.
        pool.offset = offset + bytes;
        pool.reservedBuffer = nullptr;
    }
    m_Device.EndBufferWrite(buffer, bytes);
}

void GenericDynamicVBO::FinishChunk(DynamicVBOChunkRecord& record, uint32_t vertices, uint32_t indices)
{
    FinishSpace(m_Vertices, record.vertexBuffer, record.vertexOffset, record.stride * vertices);
    // Indices are 16 bits wide, so 36 of them take 72 bytes.
    FinishSpace(m_Indices, record.indexBuffer, record.indexOffset, 2 * indices);
}

// Moves the ranges from chunk-relative to buffer positions and issues the draw. The caller's array
// is changed in place, so passing it again would add the offsets twice.
void GenericDynamicVBO::DrawChunkRanges(const DynamicVBOChunkRecord& record, const ChannelAssigns& channels,
                                        uint32_t availableChannels, VertexDeclaration* declaration, DrawBuffersRange* ranges,
                                        int rangeCount, uint32_t stride)
{
    if (record.vertexBuffer == nullptr || stride == 0)
        return;
    const bool indexed = record.hasIndices && record.indexBuffer != nullptr;
    // Exact when the chunk was aligned to this stride: byte 120 with stride 24 is vertex 5.
    const uint32_t firstChunkVertex = (record.vertexOffset + stride - 1) / stride;
    uint32_t verticesNeeded = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange& r = ranges[i];
        if (indexed)
        {
            r.firstIndexByte += record.indexOffset;
            // The indices count from the chunk's own first vertex, so the shift goes into
            // baseVertex and the index data stays untouched.
            r.baseVertex += firstChunkVertex;
        }
        else
            r.firstVertex += firstChunkVertex;
        // One past the highest vertex of the ranges, counted from the buffer's start: base 5,
        // first 0 and count 4 need 9.
        verticesNeeded = std::max(verticesNeeded, r.baseVertex + r.firstVertex + r.vertexCount);
    }
    VertexStreamSource streams[kMaxVertexStreamSources];
    streams[0] = VertexStreamSource{record.vertexBuffer, stride};
    int streamCount = 1;
    // Stream 0 is the chunk itself, so the added streams start at slot 1 and the array's size
    // limits them.
    AddDefaultVertexStreams(m_Device, streams, streamCount, kMaxVertexStreamSources, verticesNeeded, channels.sourceMask,
                            availableChannels, GetGraphicsCapabilities().vertexChannelMask);
    m_Device.DrawBuffers(indexed ? record.indexBuffer : nullptr, streams, streamCount, ranges, rangeCount, declaration,
                         channels);
}

#pragma once

// The dynamic vertex buffer over ordinary device buffers. Mode 2 packs the chunks of a frame one
// after another into a few large buffers (each chunk's vertex offset raised to a multiple of its
// stride); other modes give each chunk of a frame a buffer of its own. Buffers are made on demand
// and kept for later frames.

#include "GfxDevice/DynamicVBO.h"

class GfxDevice;

class GenericDynamicVBO : public DynamicVBO
{
public:
    // mode: the buffer mode of every UpdateBuffer (1 dynamic, 2 shared pools, 4 legacy). The
    // minimum sizes apply to every buffer made (0: none).
    GenericDynamicVBO(GfxDevice& device, int bufferMode, uint32_t minVertexBufferSize, uint32_t minIndexBufferSize);
    ~GenericDynamicVBO() override;

    void NewFrame(uint16_t frameNumber) override;
    DynamicVBOChunkRecord* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;

    int GetBufferMode() const { return m_BufferMode; }
    size_t GetVertexBufferCount() const { return m_Vertices.buffers.size(); }
    size_t GetIndexBufferCount() const { return m_Indices.buffers.size(); }

protected:
    void* AllocateVertexSpace(DynamicVBOChunkRecord& record, uint32_t bytes) override;
    void* AllocateIndexSpace(DynamicVBOChunkRecord& record, uint32_t bytes) override;
    void DrawChunkRanges(const DynamicVBOChunkRecord& record, const ChannelAssigns& channels, uint32_t availableChannels,
                         VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount, uint32_t stride) override;
    void FinishChunk(DynamicVBOChunkRecord& record, uint32_t vertices, uint32_t indices) override;

private:
    // One side (vertices or indices) of the buffer pools.
    struct Pool
    {
        explicit Pool(MemLabelIdentifier label) : buffers(label), sizes(label) {}
        dynamic_array<GfxBuffer*> buffers;
        dynamic_array<uint64_t> sizes;  // the size each buffer was last given
        uint32_t offset = 0;            // write offset in the current buffer
        int current = -1;               // the current buffer (-1 before first use)
        uint32_t minimumSize = 0;
        // The open reservation: the bytes taken for a chunk not yet finished.
        GfxBuffer* reservedBuffer = nullptr;
        uint32_t reservedOffset = 0;
    };
    void* AllocateSpace(Pool& pool, bool indices, uint32_t alignment, uint32_t bytes, GfxBuffer*& outBuffer, uint32_t& outOffset);
    void FinishSpace(Pool& pool, GfxBuffer* buffer, uint32_t offset, uint32_t bytes);

    GfxDevice& m_Device;
    int m_BufferMode;
    Pool m_Vertices;
    Pool m_Indices;
};

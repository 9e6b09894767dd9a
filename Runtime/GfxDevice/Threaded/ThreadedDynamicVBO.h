#pragma once

// The dynamic vertex buffer of a device client. While the client serializes, a chunk is plain
// memory on the client's side; releasing and drawing it become two commands that the worker turns
// into the same calls on the real device's own dynamic vertex buffer. Otherwise every call goes to
// the real device's buffer.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDevice.h"

class GfxDeviceClient;
class GfxDeviceWorker;
class ThreadedStreamBuffer;

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle* outChunk) override;
    void ReleaseChunk(DynamicVBOChunkHandle& chunk, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicVBOChunkHandle& chunk, const ChannelAssigns& channels, uint32_t channelMask,
                   VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount) override;
    // The frame's end reaches the real buffer through the command stream; the client's own ids
    // are restarted by DynamicVBO::AdvanceFrame. Resetting the shared persistent ids here, ahead
    // of the worker, would hand out ids of records the worker still draws.
    void NewFrame(uint16_t) override {}

    // The worker's halves of the two commands.
    static void ReleaseChunkOnWorker(GfxDeviceWorker& worker, GfxDevice& real, ThreadedStreamBuffer& stream);
    static void DrawChunkOnWorker(GfxDevice& real, ThreadedStreamBuffer& stream);
    // On the worker: the real chunk taken for a client's handle, when the real buffer renewed it.
    static void MatchRealChunk(const DynamicVBOChunkHandle& clientChunk, const DynamicVBOChunkHandle& realChunk);

protected:
    // The client never takes device space itself: its chunks are staging memory.
    void* AllocateVertexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void* AllocateIndexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkRecord&, const ChannelAssigns&, uint32_t, VertexDeclaration*, DrawBuffersRange*,
                         int, uint32_t) override
    {
    }
    void FinishChunk(DynamicVBOChunkRecord&, uint32_t, uint32_t) override {}

private:
    void FreeStaging();

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_VertexStaging;
    dynamic_array<uint16_t> m_IndexStaging;
    uint32_t m_LastVertexCount;
    uint32_t m_LastIndexCount;
    uint32_t m_Stride;
    GfxPrimitiveType m_Topology;
    bool m_ChunkValid;
};

#pragma once

// The device's buffer for geometry rebuilt every frame. A caller gets a chunk (room for a maximum
// of vertices and indices), writes through the handle's pointers, releases it with the counts it
// wrote and draws it; released chunks stay drawable until the end of the frame, so a frame may
// hold any number of them. Chunk handles carry an id and a frame stamp: each id names a record in
// one of three process-wide tables (persistent, even frames, odd frames). Quads are turned into
// triangles here for devices that cannot draw them.
//
// GenericDynamicVBO (GenericDynamicVBO.h) is the implementation over ordinary device buffers.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Thread.h"
#include "GfxDevice/GfxDeviceTypes.h"

#include <atomic>

struct GfxBuffer;
class VertexDeclaration;

// One chunk's record. Counts are the maxima while the chunk is open and the written counts once
// it is released.
struct DynamicVBOChunkRecord
{
    bool hasIndices = false;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t renderMode = -1;  // a GfxPrimitiveType; -1 in a record no chunk has used
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexOffset = 0;  // bytes into the vertex buffer
    uint32_t indexOffset = 0;   // bytes into the index buffer
    // Quads drawn as triangles: 1 made from the vertices, 2 from the caller's indices. Ranges the
    // caller gives in quad terms are turned into the triangle indices.
    uint8_t quadEmulation = 0;
};

class DynamicVBO
{
public:
    enum : uint32_t
    {
        kInvalidChunk = 0xffffffffu,
        kPersistentStamp = 0x80000000u
    };

    DynamicVBO();
    virtual ~DynamicVBO();

    // Room for stride x maxVertices bytes and maxIndices 16-bit indices behind the handle's
    // pointers. False (null pointers) when the space cannot be had.
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType mode,
                          DynamicVBOChunkHandle* handle);
    // The data is final: the counts written (at most the maxima asked for).
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertices, uint32_t indices);
    // Draws a released chunk: each range is relative to the chunk (first index byte, base vertex and
    // first vertex count from the chunk's start); the chunk's own mode is the topology. Without
    // ranges the whole chunk is one range. Ranges of a quads chunk drawn as triangles are given as
    // the caller wrote the quads (first vertex and vertex count, or 4 indices per quad).
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const ChannelAssigns& channels, uint32_t availableChannels,
                           VertexDeclaration* declaration, const DrawBuffersRange* ranges, int rangeCount);
    // Once per frame with the number of the frame that has just ended (truncated to 16 bits).
    virtual void NewFrame(uint16_t frameNumber);
    // The handle's record in the table its stamp chooses; with create the table grows to hold it.
    // Without create an id the table never held answers null.
    virtual DynamicVBOChunkRecord* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create);

    // Fresh id and stamp for a handle, exactly as a chunk request gives a stale handle; null pointers.
    DynamicVBOChunkHandle& InitChunkHandle(DynamicVBOChunkHandle& handle);
    // Whether a handle still names this frame's (or a persistent) record.
    bool IsHandleValid(const DynamicVBOChunkHandle& handle) const;
    bool IsCreatedOffMainThread() const { return m_CreatedOffMainThread; }

    // The thread that may touch the record tables (the creating thread; a device that moves to
    // another thread hands it on).
    void SetOwnerThread(ThreadId thread) { m_OwnerThread = thread; }
    ThreadId GetOwnerThread() const { return m_OwnerThread; }

    // Called once per frame by the player loop: returns the current frame number, restarts the
    // per-frame ids and advances the frame number.
    static uint32_t AdvanceFrame();
    static uint32_t GetCurrentFrame();

    const DynamicVBOChunkHandle& GetLastChunk() const { return m_LastChunk; }

protected:
    // Device space for a chunk: n bytes at the write pointer returned (null on failure); the record
    // takes the buffer and the offset.
    virtual void* AllocateVertexSpace(DynamicVBOChunkRecord& record, uint32_t bytes) = 0;
    virtual void* AllocateIndexSpace(DynamicVBOChunkRecord& record, uint32_t bytes) = 0;
    // Draws ranges already made absolute to the chunk's first vertex and index (vertex units).
    virtual void DrawChunkRanges(const DynamicVBOChunkRecord& record, const ChannelAssigns& channels,
                                 uint32_t availableChannels, VertexDeclaration* declaration, DrawBuffersRange* ranges,
                                 int rangeCount, uint32_t stride) = 0;
    // Ends the writes of a chunk with the counts written.
    virtual void FinishChunk(DynamicVBOChunkRecord& record, uint32_t vertices, uint32_t indices) = 0;

    // The three process-wide record tables.
    static dynamic_array<DynamicVBOChunkRecord>& RecordTable(int which);  // 0 even, 1 odd, 2 persistent
    static void ResetPersistentIds();
    void CheckOwnerThread() const;

    dynamic_array<uint16_t> m_QuadScratch;
    DynamicVBOChunkHandle m_LastChunk;
    bool m_LastChunkResult;
    bool m_CreatedOffMainThread;
    ThreadId m_OwnerThread;
};

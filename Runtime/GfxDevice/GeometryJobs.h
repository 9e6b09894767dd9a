#pragma once

// Geometry jobs: the device maps the destination memory of each job (ranges of device buffers, or
// one chunk of the dynamic vertex buffer), schedules the caller's job function over its
// instructions, and on request waits for a job and unmaps its memory.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/HandleAllocator.h"
#include "GfxDevice/GfxJobs.h"
#include "GfxDevice/GfxDeviceObjects.h"

// Where a job writes: filled by the device before the job runs.
struct GeometryJobOutput
{
    void* vertexPointer;
    void* indexPointer;
    uint64_t vertexBytes;
    uint32_t indexCount;
};

struct GeometryJobInstruction
{
    uint32_t fence;
    GeometryJobOutput* output;
    GfxJobDependency dependency;
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    GfxBuffer* vertexBuffer;
    uint64_t vertexOffset;
    uint64_t vertexSize;
    GfxBuffer* indexBuffer;
    uint64_t indexOffset;
    uint64_t indexSize;
};

struct GeometryJobEntry
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    uint64_t vertexBytes;
    uint64_t indexBytes;
    GfxJobDependency jobGroup;
    uint32_t chunkVertices;
    uint32_t chunkIndices;
};

class GeometryJobTable
{
public:
    GeometryJobTable() : m_Entries(kMemGfxDevice), m_Fences(kMemGfxDevice) {}

    dynamic_array<GeometryJobEntry> m_Entries;
    HandleAllocator m_Fences;
    DynamicVBOChunkHandle m_SharedChunk;
};

// The least common multiple of the strides (1 for none).
uint32_t GeometryJobCommonStride(const GeometryJobInstruction* instructions, uint32_t count);

// Chunk handles of an earlier frame are stale on a dynamic vertex buffer made on the main thread.
bool IsDynamicVBOHandleValid(const DynamicVBOChunkHandle& handle, bool createdOffMainThread, uint32_t currentFrame);

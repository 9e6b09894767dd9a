/*
 * Carries geometry jobs from scheduling to completion: it maps the destination memory, gives each
 * job a heap copy of its instruction, and records in a table what has to be unmapped or released
 * later. The low bits of a fence index that table, so scheduling and ending meet at the same
 * entry. Memory is either a range of a device buffer per instruction or one dynamic chunk split
 * among a whole batch. Ending a fence, or the frame, waits for the jobs before the memory is given
 * back.
 */
#include "GfxDevice/GeometryJobs.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GfxDevice.h"

#include <numeric>

namespace
{
// Works for alignments that are not powers of two: 60 raised to 16 gives 64, and 128 raised to 48
// gives 144. A zero alignment returns the value unchanged, which avoids a division by zero.
uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

// A job's own copy of its function and instruction, so the caller's array need not outlive the
// scheduling call. The output inside is copied as a pointer, so its target has to stay alive until
// the job ends.
struct ScheduledJob
{
    GeometryJobFunc function;
    GeometryJobInstruction instruction;
};

void RunScheduledJob(void* data)
{
    ScheduledJob* job = static_cast<ScheduledJob*>(data);
    job->function(job->instruction);
    QORVA_DELETE(job, kMemTempJobAlloc);
}
}  // namespace

uint32_t GeometryJobCommonStride(const GeometryJobInstruction* instructions, uint32_t count)
{
    uint64_t common = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint64_t stride = instructions[i].stride;
        if (stride == 0)
            continue;
        // Dividing before multiplying keeps the intermediate value small: strides 12 and 16 share
        // the divisor 4, so 12 / 4 * 16 gives 48.
        common = common == 0 ? stride : common / std::gcd(common, stride) * stride;
    }
    return common ? static_cast<uint32_t>(common) : 1;
}

bool IsDynamicVBOHandleValid(const DynamicVBOChunkHandle& handle, bool createdOffMainThread, uint32_t currentFrame)
{
    if (handle.chunkNumber == 0xffffffffu)
        return false;
    if (createdOffMainThread)
        return true;
    // A frame number with its top bit set passes in every frame. Others must equal the low 31 bits
    // of the current frame, so 5 matches frame 5 and frame 0x80000005.
    return static_cast<int32_t>(handle.frameNumber) < 0 || handle.frameNumber == (currentFrame & 0x7fffffffu);
}

// ---- The base device's geometry jobs -------------------------------------------------------------

GeometryJobTable& GfxDevice::GetGeometryJobTable()
{
    if (m_GeometryJobs == nullptr)
        m_GeometryJobs = QORVA_NEW(GeometryJobTable, kMemGfxDevice)();
    return *m_GeometryJobs;
}

uint32_t GfxDevice::AllocateGeometryJobFence()
{
    return GetGeometryJobTable().m_Fences.Allocate();
}

static GeometryJobEntry& EntryFor(GeometryJobTable& table, uint32_t fence)
{
    // Only the low bits of the fence select the entry. Growing the table may move its entries, so
    // a returned reference must not be kept across another call.
    const uint32_t index = fence & HandleAllocator::kIndexMask;
    if (table.m_Entries.size() <= index)
        table.m_Entries.resize_initialized(index + 1, GeometryJobEntry());
    return table.m_Entries[index];
}

void GfxDevice::ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* instructions, uint32_t count)
{
    GeometryJobTable& table = GetGeometryJobTable();
    table.m_Entries.reserve(128);
    for (uint32_t i = 0; i < count; ++i)
    {
        const GeometryJobInstruction& instruction = instructions[i];
        GeometryJobEntry& entry = EntryFor(table, instruction.fence);
        GeometryJobOutput* output = instruction.output;
        void* vertices = nullptr;
        void* indices = nullptr;
        if (instruction.vertexBuffer)
        {
            vertices = BeginBufferWrite(instruction.vertexBuffer, instruction.vertexOffset, instruction.vertexSize);
            // Only a successful mapping is recorded, so the finishing step never ends a write that
            // was not begun.
            if (vertices)
                entry.vertexBuffer = instruction.vertexBuffer, entry.vertexBytes = instruction.vertexSize;
        }
        if (instruction.indexBuffer)
        {
            indices = BeginBufferWrite(instruction.indexBuffer, instruction.indexOffset, instruction.indexSize);
            if (indices)
                entry.indexBuffer = instruction.indexBuffer, entry.indexBytes = instruction.indexSize;
        }
        if (output)
        {
            output->vertexPointer = vertices;
            output->vertexBytes = vertices ? instruction.vertexSize : 0;
            output->indexPointer = indices;
            output->indexCount = indices ? static_cast<uint32_t>(instruction.indexSize / 2) : 0;
        }
        // The job runs even when its memory could not be mapped: its output says so.
        ScheduledJob* job = QORVA_NEW(ScheduledJob, kMemTempJobAlloc)();
        job->function = function;
        job->instruction = instruction;
        JobFence fence = entry.jobGroup;
        ScheduleJobIntoFenceDepends(fence, RunScheduledJob, job, instruction.dependency);
        entry.jobGroup = fence;
    }
}

void GfxDevice::ScheduleDynamicVBOGeometryJobs(GeometryJobFunc function, const GeometryJobInstruction* instructions,
                                               uint32_t count, GfxPrimitiveType topology, DynamicVBOChunkHandle* outChunk)
{
    if (count == 0)
        return;
    GeometryJobTable& table = GetGeometryJobTable();
    const uint32_t stride = GeometryJobCommonStride(instructions, count);
    dynamic_array<uint64_t> vertexOffsets(kMemTempAlloc);
    dynamic_array<uint64_t> indexOffsets(kMemTempAlloc);
    vertexOffsets.resize_uninitialized(count);
    indexOffsets.resize_uninitialized(count);
    uint64_t bytes = 0, indices = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Each range starts at a multiple of its own stride, counted in bytes from the start of
        // the chunk. With strides 12 and 16 and vertex counts 5 and 4, the ranges start at 0 and
        // 64 and end at 60 and 128.
        bytes = AlignUp(bytes, instructions[i].stride);
        vertexOffsets[i] = bytes;
        bytes += uint64_t(instructions[i].stride) * instructions[i].vertexCount;
        indexOffsets[i] = indices;
        indices += instructions[i].indexCount;
    }
    // The chunk is requested in vertices of the common stride, rounded up: those 128 bytes become
    // 144, which is 3 vertices of 48. A chunk that starts on a multiple of 48 keeps every range
    // aligned to its own stride.
    const uint32_t vertexTotal = static_cast<uint32_t>(AlignUp(bytes, stride) / stride);
    const uint32_t indexTotal = static_cast<uint32_t>(indices);
    // A handle the caller names (a device client's) is kept, so that its later draw finds the chunk.
    DynamicVBOChunkHandle chunk;
    if (outChunk)
        chunk = *outChunk;
    bool granted = false;
    if (vertexTotal || indexTotal)
        granted = GetDynamicVBO().GetChunk(stride, vertexTotal, indexTotal, topology, &chunk);
    if (outChunk)
        *outChunk = chunk;
    table.m_SharedChunk = chunk;
    // The whole batch is filed under the first instruction's fence, so ending that one waits for
    // all its jobs and releases the chunk. The counts are set only for a granted chunk, because
    // nonzero counts are what trigger the release.
    GeometryJobEntry& entry = EntryFor(table, instructions[0].fence);
    if (granted)
        entry.chunkVertices = vertexTotal, entry.chunkIndices = indexTotal;

    dynamic_array<JobArrayEntry> jobs(kMemTempAlloc);
    jobs.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Without chunk memory every instruction gets null pointers and zero counts: no job
        // writes at null plus an offset.
        GeometryJobOutput* output = instructions[i].output;
        if (output)
        {
            const bool hasVertices = granted && chunk.vertexPointer && instructions[i].vertexCount;
            const bool hasIndices = granted && chunk.indexPointer && instructions[i].indexCount;
            output->vertexPointer = hasVertices ? static_cast<uint8_t*>(chunk.vertexPointer) + vertexOffsets[i] : nullptr;
            output->vertexBytes = hasVertices ? uint64_t(instructions[i].stride) * instructions[i].vertexCount : 0;
            output->indexPointer = hasIndices ? static_cast<uint16_t*>(chunk.indexPointer) + indexOffsets[i] : nullptr;
            output->indexCount = hasIndices ? instructions[i].indexCount : 0;
        }
        ScheduledJob* job = QORVA_NEW(ScheduledJob, kMemTempJobAlloc)();
        job->function = function;
        job->instruction = instructions[i];
        jobs[i] = JobArrayEntry{RunScheduledJob, job};
    }
    JobFence fence;
    ScheduleJobArrayIntoFence(fence, jobs.data(), static_cast<int>(count));
    entry.jobGroup = fence;
}

// Finishes one entry by what it holds: mapped buffers, a dynamic chunk, or jobs alone. The wait
// comes first in each case because a running job still writes through its pointers. The entry is
// cleared afterwards, so finishing it again at the end of the frame unmaps and releases nothing
// twice.
void GfxDevice::FinishGeometryJobEntry(uint32_t index)
{
    GeometryJobTable& table = GetGeometryJobTable();
    if (index >= table.m_Entries.size())
        return;
    GeometryJobEntry& entry = table.m_Entries[index];
    if (entry.vertexBuffer || entry.indexBuffer)
    {
        WaitForGfxJobDependency(entry.jobGroup);
        if (entry.vertexBuffer)
            EndBufferWrite(entry.vertexBuffer, entry.vertexBytes);
        if (entry.indexBuffer)
            EndBufferWrite(entry.indexBuffer, entry.indexBytes);
        entry = GeometryJobEntry();
    }
    else if (entry.chunkVertices || entry.chunkIndices)
    {
        WaitForGfxJobDependency(entry.jobGroup);
        if (table.m_SharedChunk.chunkNumber != 0xffffffffu)
        {
            GetDynamicVBO().ReleaseChunk(table.m_SharedChunk, entry.chunkVertices, entry.chunkIndices);
            table.m_SharedChunk = DynamicVBOChunkHandle();
        }
        entry.chunkVertices = entry.chunkIndices = 0;
        entry.jobGroup = GfxJobDependency();
    }
    else
    {
        WaitForGfxJobDependency(entry.jobGroup);
        entry.jobGroup = GfxJobDependency();
    }
}

void GfxDevice::EndGeometryJob(uint32_t fence)
{
    GeometryJobTable& table = GetGeometryJobTable();
    const uint32_t index = fence & HandleAllocator::kIndexMask;
    if (fence == 0)
        return;
    if (index < table.m_Fences.GetSlotCount() && table.m_Fences.IsValid(fence))
        table.m_Fences.Free(fence);
    else if (fence > HandleAllocator::kIndexMask)
        return;  // a handle this device never issued
    // A bare index comes from a device client, whose own allocator issued the fence.
    FinishGeometryJobEntry(index);
}

void GfxDevice::EndGeometryJobFrame()
{
    if (m_GeometryJobs == nullptr)
        return;
    // Entries are finished before the fences are freed, so no index is open for reuse while its
    // jobs still run.
    for (uint32_t i = 0; i < m_GeometryJobs->m_Entries.size(); ++i)
        FinishGeometryJobEntry(i);
    m_GeometryJobs->m_Fences.FreeAll();
}

#include "UI/CanvasGeometryJobs.h"

#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Math/ColorUtility.h"
#include "Meshes/MeshVertexFormat.h"
#include "Renderers/MeshRenderingData.h"

#include <algorithm>
#include <cmath>

namespace
{
// The gather's ranges and the run they fill; freed by the combine step.
struct GatherRecord
{
    GatherRange ranges[kMaxBlockRanges];
    int32_t rangeCount;
    bool cullDegenerate;
    GatheredElements* gathered;
    const CanvasInstruction* instructions;
};

struct SortRecord
{
    GatheredElements* gathered;
    float gridSize;
    int32_t cellSize;
};

struct BatchRecord
{
    ColorRGBA32 canvasColor;
    bool linear;
    GatheredElements* gathered;
    CanvasBatchData* data;
};

// The device fills output before the job runs (the job finds itself through it).
struct UIGeometryJob
{
    GeometryJobOutput output;
    GatheredElements* gathered;
    bool linear;
    bool swizzledColors;
};

void GatherElementsJob(void* userData, unsigned index)
{
    GatherRecord& record = *static_cast<GatherRecord*>(userData);
    GatherElementRange(record.instructions, record.ranges[index], record.cullDegenerate, record.gathered->elements);
}

void CombineGatheredElementsJob(void* userData)
{
    GatherRecord* record = static_cast<GatherRecord*>(userData);
    CombineGatheredElements(record->ranges, record->rangeCount, *record->gathered);
    QORVA_DELETE(record, kMemTempJobAlloc);
}

void SortElementsJob(void* userData)
{
    SortRecord* record = static_cast<SortRecord*>(userData);
    GatheredElements& g = *record->gathered;
    g.order = static_cast<int32_t*>(QORVA_MALLOC(kMemTempJobAlloc, sizeof(int32_t) * size_t(std::max(g.elementCount, 1))));
    const int cellSize = ComputeSortingCellSize(g.bounds, record->gridSize, record->cellSize);
    SortCanvasElementOrder(g.elements, g.elementCount, g.order, cellSize);
    QORVA_DELETE(record, kMemTempJobAlloc);
}

void BuildBatchesJob(void* userData)
{
    BatchRecord* record = static_cast<BatchRecord*>(userData);
    GatheredElements& g = *record->gathered;
    g.items = static_cast<BatchGeometryItem*>(QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(BatchGeometryItem) * size_t(std::max(g.elementCount, 1)),
                                                                   alignof(BatchGeometryItem)));
    const ColorRGBA32 c = record->canvasColor;
    BuildCanvasBatches(*record->data, g.elements, g.items, g.elementCount, ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f),
                       record->linear, g.order);
    QORVA_FREE(kMemTempJobAlloc, g.order);
    g.order = nullptr;
    QORVA_FREE(kMemTempJobAlloc, g.elements);
    g.elements = nullptr;
    QORVA_DELETE(record, kMemTempJobAlloc);
}

// Both buffers must hold what the items address; a mapping smaller than the run writes nothing.
bool MappingHolds(const GeometryJobOutput& out, const GatheredElements& g)
{
    if (out.vertexPointer == nullptr || out.indexPointer == nullptr)
        return false;
    uint64_t vertices = 0, indices = 0;
    for (int32_t i = 0; i < g.elementCount; ++i)
    {
        if (!g.items[i].visible)
            continue;
        vertices += uint64_t(std::max(g.items[i].vertexCount, 0));
        indices += uint64_t(std::max(g.items[i].indexCount, 0));
    }
    return vertices * kUIVertexStride <= out.vertexBytes && indices <= out.indexCount;
}

// One part of the fill: a range of items and where its first visible item writes.
struct FillPart
{
    int32_t begin, end;
    int32_t firstVertex, firstIndex;
};

struct FillRecord
{
    FillPart parts[kMaxBlockRanges];
    const UIGeometryJob* job;
    bool write;
};

void FillPartJob(void* userData, unsigned index)
{
    const FillRecord& record = *static_cast<const FillRecord*>(userData);
    const FillPart& part = record.parts[index];
    const GatheredElements& g = *record.job->gathered;
    if (record.write)
        WriteCanvasGeometryRange(g.items, part.begin, part.end, record.job->linear, record.job->swizzledColors,
                                 static_cast<uint8_t*>(record.job->output.vertexPointer), static_cast<uint16_t*>(record.job->output.indexPointer),
                                 part.firstVertex, part.firstIndex);
    for (int32_t i = part.begin; i < part.end; ++i)
    {
        if (g.items[i].visible)
            ReleaseCanvasMeshData(g.items[i].meshData);
    }
}

// Splits the items into parts for the workers (each part's start is the visible totals before it),
// runs them and waits, helping with its own parts meanwhile.
void FillGeometryJob(const GeometryJobInstruction& instruction)
{
    UIGeometryJob* job = reinterpret_cast<UIGeometryJob*>(instruction.output);
    GatheredElements* g = job->gathered;
    FillRecord record;
    record.job = job;
    record.write = MappingHolds(job->output, *g);
    BlockRange blocks[kMaxBlockRanges];
    const int partCount = ConfigureBlockRanges(blocks, g->elementCount, kCanvasFillMinItems);
    int32_t w = 0, x = 0, at = 0;
    for (int p = 0; p < partCount; ++p)
    {
        FillPart& part = record.parts[p];
        part.begin = int32_t(blocks[p].startIndex);
        part.end = int32_t(blocks[p].startIndex + blocks[p].rangeSize);
        for (; at < part.begin; ++at)
        {
            if (g->items[at].visible)
            {
                w += std::max(g->items[at].vertexCount, 0);
                x += std::max(g->items[at].indexCount, 0);
            }
        }
        part.firstVertex = w;
        part.firstIndex = x;
    }
    if (partCount == 1)
        FillPartJob(&record, 0);
    else if (partCount > 1)
    {
        JobFence fence;
        ScheduleJobForEachIntoFence(fence, FillPartJob, &record, partCount, nullptr);
        SyncFence(fence);
    }
    QORVA_FREE(kMemTempJobAlloc, g->items);
    QORVA_DELETE(g, kMemTempJobAlloc);
    QORVA_DELETE(job, kMemTempJobAlloc);
}

// A fresh buffer when there is none or someone else (a camera's queued draw) still holds it.
void EnsureBuffer(GfxDevice& device, GeometryBuffer*& holder, bool vertices, uint64_t bytes)
{
    if (holder == nullptr || holder->GetRefCount() > 1)
    {
        ReleaseCanvasBuffer(holder);
        GfxBuffer* buffer = vertices ? device.CreateVertexBuffer() : device.CreateIndexBuffer();
        if (buffer == nullptr)
            return;
        holder = QORVA_NEW(GeometryBuffer, kMemGeometry)(buffer);
    }
    if (holder->GetBuffer()->size < bytes)
        device.UpdateBuffer(holder->GetBuffer(), 1, 0, bytes, nullptr, 0);
}
}  // namespace

uint8_t CanvasAlphaByte(float alpha)
{
    const float scaled = alpha * 255.0f + 0.5f;
    if (!(scaled > 0.0f))
        return 0;  // negative (floored) and NaN
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

int ConfigureCanvasGatherRanges(GatherRange* ranges, int instructionCount)
{
    BlockRange blocks[kMaxBlockRanges];
    const int count = ConfigureBlockRanges(blocks, instructionCount, kCanvasGatherMinInstructions);
    for (int i = 0; i < count; ++i)
    {
        ranges[i] = GatherRange();
        ranges[i].firstInstruction = int32_t(blocks[i].startIndex);
        ranges[i].instructionCount = int32_t(blocks[i].rangeSize);
    }
    return count;
}

void EnsureSharedBuffers(CanvasBatchData& data, int vertexCount, int indexCount)
{
    GfxDevice* device = GetMainGfxDevice();
    if (device == nullptr)
        return;
    if (data.vertexStride == 0)
    {
        const VertexChannelsLayout layout = MakeDefaultChannelLayout(kUIVertexChannelMask);
        ChannelFormatDimension formats[kShaderChannelCount];
        for (int c = 0; c < kShaderChannelCount; ++c)
            formats[c] = ChannelFormatDimension{layout.channels[c].format, layout.channels[c].dimension};
        ChannelInfo channels[kShaderChannelCount];
        data.vertexStride = int32_t(CalculateVertexChannelLayout(kUIVertexChannelMask, formats, channels));
        if (MeshVertexFormatManager* formats = GetMeshVertexFormatManagerPtr())
        {
            if (MeshVertexFormat* format = formats->GetVertexFormat(layout))
                data.vertexDeclaration = format->GetVertexDeclaration(kUIVertexChannelMask, nullptr);
        }
    }
    EnsureBuffer(*device, data.vertexBuffer, true, uint64_t(std::max(vertexCount, 0)) * kUIVertexStride);
    EnsureBuffer(*device, data.indexBuffer, false, uint64_t(std::max(indexCount, 0)) * 2u);
}

void SyncCanvasGeometryJobs(CanvasBatchData& data)
{
    SyncFence(data.jobFence);
    if (data.deviceJobHandle != 0)
    {
        if (GfxDevice* device = GetMainGfxDevice())
            device->EndGeometryJob(data.deviceJobHandle);
        data.deviceJobHandle = 0;
    }
}

void ScheduleCanvasGeometryJobs(CanvasBatchData& data, int instructionCount, const CanvasInstruction* instructions, float canvasAlpha,
                                int vertexTotal, int indexTotal, const CanvasBatchSettings& settings)
{
    SyncCanvasGeometryJobs(data);
    ResetCanvasBatches(data);
    data.bounds.Init();
    EnsureSharedBuffers(data, vertexTotal, indexTotal);
    if (instructionCount <= 0 || vertexTotal <= 0 || instructions == nullptr)
        return;
    const uint8_t alpha = CanvasAlphaByte(canvasAlpha);
    if (indexTotal <= 0)
        return;
    GfxDevice* device = GetMainGfxDevice();

    GatherRecord* gather = QORVA_NEW(GatherRecord, kMemTempJobAlloc)();
    gather->rangeCount = ConfigureCanvasGatherRanges(gather->ranges, instructionCount);
    const int slots = AssignGatherElementSlots(gather->ranges, gather->rangeCount, instructions);
    GatheredElements* gathered = QORVA_NEW(GatheredElements, kMemTempJobAlloc)();
    gathered->elements =
        static_cast<BatchElement*>(QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(BatchElement) * size_t(std::max(slots, 1)), alignof(BatchElement)));
    TakeElementReferences(instructions, instructionCount);
    gather->cullDegenerate = settings.cullDegenerate;
    gather->gathered = gathered;
    gather->instructions = instructions;
    JobFence gatherFence;
    ScheduleJobForEachIntoFence(gatherFence, GatherElementsJob, gather, gather->rangeCount, CombineGatheredElementsJob);

    SortRecord* sort = QORVA_NEW(SortRecord, kMemTempJobAlloc)();
    sort->gathered = gathered;
    sort->gridSize = settings.gridSize;
    sort->cellSize = settings.cellSize;
    JobFence sortFence;
    ScheduleJobIntoFenceDepends(sortFence, SortElementsJob, sort, gatherFence);

    // The batch job frees its record, so nothing reads the record once it is scheduled.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    BatchRecord* batch = QORVA_NEW(BatchRecord, kMemTempJobAlloc)();
    batch->canvasColor = ColorRGBA32(255, 255, 255, alpha);
    batch->linear = linear;
    batch->gathered = gathered;
    batch->data = &data;
    ScheduleJobIntoFenceDepends(data.jobFence, BuildBatchesJob, batch, sortFence);

    UIGeometryJob* job = QORVA_NEW(UIGeometryJob, kMemTempJobAlloc)();
    job->output = GeometryJobOutput{};
    job->gathered = gathered;
    job->linear = linear;
    job->swizzledColors = GetGraphicsCapabilities().needsToSwizzleVertexColors;

    GeometryJobInstruction request = {};
    request.output = &job->output;
    // The fill starts once the batch job has written the items.
    request.dependency = data.jobFence;
    request.stride = kUIVertexStride;
    request.vertexCount = uint32_t(vertexTotal);
    request.indexCount = uint32_t(indexTotal);
    request.vertexBuffer = data.vertexBuffer != nullptr ? data.vertexBuffer->GetBuffer() : nullptr;
    request.vertexSize = uint64_t(vertexTotal) * kUIVertexStride;
    request.indexBuffer = data.indexBuffer != nullptr ? data.indexBuffer->GetBuffer() : nullptr;
    request.indexSize = uint64_t(indexTotal) * 2u;
    if (device != nullptr)
    {
        data.deviceJobHandle = device->AllocateGeometryJobFence();
        request.fence = data.deviceJobHandle;
        device->ScheduleGeometryJobs(FillGeometryJob, &request, 1);
    }
    else
    {
        // Without a device nothing is mapped; the job still runs to return the references.
        JobFence fillFence;
        struct Run
        {
            static void Fill(void* userData)
            {
                UIGeometryJob* j = static_cast<UIGeometryJob*>(userData);
                GeometryJobInstruction i = {};
                i.output = &j->output;
                FillGeometryJob(i);
            }
        };
        ScheduleJobIntoFenceDepends(fillFence, Run::Fill, job, data.jobFence);
        data.jobFence = fillFence;
    }
    ClearFenceWithoutSync(gatherFence);
    ClearFenceWithoutSync(sortFence);
}

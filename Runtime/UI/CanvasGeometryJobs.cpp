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
    g.sorted = static_cast<BatchElement*>(QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(BatchElement) * size_t(std::max(g.elementCount, 1)),
                                                               alignof(BatchElement)));
    const int cellSize = ComputeSortingCellSize(g.bounds, record->gridSize, record->cellSize);
    SortCanvasElements(g.elements, g.elementCount, g.sorted, cellSize);
    QORVA_FREE(kMemTempJobAlloc, g.elements);
    g.elements = nullptr;
    QORVA_DELETE(record, kMemTempJobAlloc);
}

void BuildBatchesJob(void* userData)
{
    BatchRecord* record = static_cast<BatchRecord*>(userData);
    GatheredElements& g = *record->gathered;
    g.items = static_cast<BatchGeometryItem*>(QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(BatchGeometryItem) * size_t(std::max(g.elementCount, 1)),
                                                                   alignof(BatchGeometryItem)));
    const ColorRGBA32 c = record->canvasColor;
    BuildCanvasBatches(*record->data, g.sorted, g.items, g.elementCount, ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f),
                       record->linear);
    QORVA_FREE(kMemTempJobAlloc, g.sorted);
    g.sorted = nullptr;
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

void FillGeometryJob(const GeometryJobInstruction& instruction)
{
    UIGeometryJob* job = reinterpret_cast<UIGeometryJob*>(instruction.output);
    GatheredElements* g = job->gathered;
    if (MappingHolds(job->output, *g))
        WriteCanvasGeometry(g->items, g->elementCount, job->linear, job->swizzledColors, static_cast<uint8_t*>(job->output.vertexPointer),
                            static_cast<uint16_t*>(job->output.indexPointer));
    for (int32_t i = 0; i < g->elementCount; ++i)
    {
        if (g->items[i].visible)
            ReleaseCanvasMeshData(g->items[i].meshData);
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

    GatheredElements* gathered = QORVA_NEW(GatheredElements, kMemTempJobAlloc)();
    gathered->elements = static_cast<BatchElement*>(
        QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(BatchElement) * size_t(instructionCount) * kMaxCanvasSubMeshes, alignof(BatchElement)));
    TakeElementReferences(instructions, instructionCount);

    GatherRecord* gather = QORVA_NEW(GatherRecord, kMemTempJobAlloc)();
    gather->rangeCount = ConfigureCanvasGatherRanges(gather->ranges, instructionCount);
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

    BatchRecord* batch = QORVA_NEW(BatchRecord, kMemTempJobAlloc)();
    batch->canvasColor = ColorRGBA32(255, 255, 255, alpha);
    batch->linear = GetActiveColorSpace() == kLinearColorSpace;
    batch->gathered = gathered;
    batch->data = &data;
    ScheduleJobIntoFenceDepends(data.jobFence, BuildBatchesJob, batch, sortFence);

    UIGeometryJob* job = QORVA_NEW(UIGeometryJob, kMemTempJobAlloc)();
    job->output = GeometryJobOutput{};
    job->gathered = gathered;
    job->linear = batch->linear;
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

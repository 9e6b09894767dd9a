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
#include <atomic>
#include <cmath>

namespace
{
// Everything one rebuild's jobs share: made by the schedule, freed by the fill at the end. The
// device fills output before the fill runs (the fill finds the record through it).
struct CanvasRebuild
{
    GeometryJobOutput output;
    GatherRange ranges[kMaxBlockRanges];
    int32_t rangeCount;
    bool cullDegenerate;
    bool linear;
    bool swizzledColors;
    const CanvasInstruction* instructions;
    GatheredElements gathered;
    float gridSize;
    int32_t cellSize;
    ColorRGBAf canvasColor;
    CanvasBatchData* data;
    // One mesh-data reference per run of instructions of one mesh, for the whole rebuild.
    SharedMeshData** heldMeshData;
    int32_t heldCount;
    // The drawn elements' vertices in element order, filled while the elements are sorted; a part
    // that starts after the sort has ended (no second thread was free) is left to the copy.
    uint8_t* scratch;
    int32_t prefillParts;
    std::atomic<bool> sorted;
};

// The ranges of part `part` of `parts` over count items.
void SplitRange(int count, int part, int parts, int& begin, int& end)
{
    begin = int(int64_t(count) * part / parts);
    end = int(int64_t(count) * (part + 1) / parts);
}

void GatherElementsJob(void* userData, unsigned index)
{
    CanvasRebuild& r = *static_cast<CanvasRebuild*>(userData);
    GatheredElements& g = r.gathered;
    GatherElementRange(r.instructions, r.ranges[index], r.cullDegenerate, g.elements, false, g.records, g.vertexStarts);
}

// The combine step; the kept array of the drawn elements' vertices grows to what they need.
void CombineGatheredElementsJob(void* userData)
{
    CanvasRebuild& r = *static_cast<CanvasRebuild*>(userData);
    GatheredElements& g = r.gathered;
    CombineGatheredElements(r.ranges, r.rangeCount, g);
    // The canvas keeps the array between rebuilds: no allocation once it is large enough.
    dynamic_array<uint8_t>& scratch = r.data->vertexScratch;
    if (scratch.size() < size_t(g.drawnVertexTotal) * kUIVertexStride)
        scratch.resize_uninitialized(size_t(g.drawnVertexTotal) * kUIVertexStride);
    r.scratch = scratch.data();
}

// Index 0 sorts; every other index fills the vertices of one part of the elements meanwhile.
void SortOrFillElementsJob(void* userData, unsigned index)
{
    CanvasRebuild& r = *static_cast<CanvasRebuild*>(userData);
    GatheredElements& g = r.gathered;
    if (index == 0)
    {
        SortCanvasRecordOrder(g.records, g.elementCount, g.order, ComputeSortingCellSize(g.bounds, r.gridSize, r.cellSize));
        r.sorted.store(true, std::memory_order_release);
        return;
    }
    int begin = 0, end = 0;
    SplitRange(g.elementCount, int(index) - 1, r.prefillParts, begin, end);
    // Filling ahead pays only beside the sort: after it, the copy fills in place (no second pass).
    if (r.sorted.load(std::memory_order_acquire))
        SkipFillingAhead(g.vertexStarts, begin, end);
    else
        FillElementVertices(g.elements, begin, end, g.vertexStarts, r.canvasColor, r.linear, r.swizzledColors, r.scratch);
}

void BuildBatchesJob(void* userData)
{
    CanvasRebuild& r = *static_cast<CanvasRebuild*>(userData);
    GatheredElements& g = r.gathered;
    BuildCanvasBatches(*r.data, g.elements, g.items, g.elementCount, r.canvasColor, r.linear, g.order, false);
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
    const CanvasRebuild* rebuild;
};

void FillPartJob(void* userData, unsigned index)
{
    const FillRecord& record = *static_cast<const FillRecord*>(userData);
    const FillPart& part = record.parts[index];
    const CanvasRebuild& r = *record.rebuild;
    const GatheredElements& g = r.gathered;
    FilledAheadVertices source;
    source.elements = g.elements;
    source.vertexStarts = g.vertexStarts;
    source.scratch = r.scratch;
    source.canvasColor = r.canvasColor;
    source.linear = r.linear;
    source.swizzledColors = r.swizzledColors;
    CopyCanvasGeometryRange(g.items, part.begin, part.end, g.order, source, static_cast<uint8_t*>(r.output.vertexPointer),
                            static_cast<uint16_t*>(r.output.indexPointer), part.firstVertex, part.firstIndex);
}

// Splits the items into parts for the workers (each part's start is the visible totals before it),
// runs them and waits, helping with its own parts meanwhile; then lets the rebuild go.
void FillGeometryJob(const GeometryJobInstruction& instruction)
{
    CanvasRebuild* r = reinterpret_cast<CanvasRebuild*>(instruction.output);
    GatheredElements* g = &r->gathered;
    if (MappingHolds(r->output, *g))
    {
        FillRecord record;
        record.rebuild = r;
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
    }
    for (int32_t i = 0; i < r->heldCount; ++i)
        ReleaseCanvasMeshData(r->heldMeshData[i]);
    QORVA_DELETE(r, kMemTempJobAlloc);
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

    CanvasRebuild* r = QORVA_NEW(CanvasRebuild, kMemTempJobAlloc)();
    r->output = GeometryJobOutput{};
    r->rangeCount = ConfigureCanvasGatherRanges(r->ranges, instructionCount);
    const int slots = AssignGatherElementSlots(r->ranges, r->rangeCount, instructions);
    // The canvas keeps the jobs' arrays: a rebuild allocates only when its canvas grew.
    const size_t slotCount = size_t(std::max(slots, 1));
    if (data.rebuildElements.size() < slotCount)
    {
        data.rebuildElements.resize_uninitialized(slotCount);
        data.rebuildRecords.resize_uninitialized(slotCount);
        data.rebuildVertexStarts.resize_uninitialized(slotCount);
        data.rebuildOrder.resize_uninitialized(slotCount);
        data.rebuildItems.resize_uninitialized(slotCount);
    }
    if (data.rebuildMeshData.size() < size_t(instructionCount))
        data.rebuildMeshData.resize_uninitialized(size_t(instructionCount));
    r->gathered.elements = data.rebuildElements.data();
    r->gathered.records = data.rebuildRecords.data();
    r->gathered.vertexStarts = data.rebuildVertexStarts.data();
    r->gathered.order = data.rebuildOrder.data();
    r->gathered.items = data.rebuildItems.data();
    r->heldMeshData = data.rebuildMeshData.data();
    r->heldCount = TakeRunReferences(instructions, instructionCount, r->heldMeshData);
    r->cullDegenerate = settings.cullDegenerate;
    r->instructions = instructions;
    r->gridSize = settings.gridSize;
    r->cellSize = settings.cellSize;
    r->linear = GetActiveColorSpace() == kLinearColorSpace;
    r->swizzledColors = GetGraphicsCapabilities().needsToSwizzleVertexColors;
    r->canvasColor = ColorRGBAf(1.0f, 1.0f, 1.0f, alpha / 255.0f);
    r->data = &data;
    r->scratch = nullptr;
    BlockRange parts[kMaxBlockRanges];
    r->prefillParts = std::max(ConfigureBlockRanges(parts, slots, kCanvasFillMinItems), 1);
    JobFence gatherFence;
    ScheduleJobForEachIntoFence(gatherFence, GatherElementsJob, r, r->rangeCount, CombineGatheredElementsJob);
    // The sort beside the vertex fill of the elements, then the batch build: the batch data's fence.
    // Nothing reads the record here once the fill is scheduled (the fill frees it).
    ScheduleJobForEachIntoFenceDepends(data.jobFence, SortOrFillElementsJob, r, 1 + r->prefillParts, gatherFence, BuildBatchesJob);

    GeometryJobInstruction request = {};
    request.output = &r->output;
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
                CanvasRebuild* rebuild = static_cast<CanvasRebuild*>(userData);
                GeometryJobInstruction i = {};
                i.output = &rebuild->output;
                FillGeometryJob(i);
            }
        };
        ScheduleJobIntoFenceDepends(fillFence, Run::Fill, r, data.jobFence);
        data.jobFence = fillFence;
    }
    ClearFenceWithoutSync(gatherFence);
}

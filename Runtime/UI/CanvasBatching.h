#pragma once
// Turns a canvas's sorted elements into its draw list: batches (runs of one material, or the place
// of a nested canvas) made of sub-batches (one draw each: shared textures and clipping, 16-bit
// indices), and one geometry item per element saying where its vertices and indices go.

#include "GfxDevice/ShaderPropertySheet.h"
#include "UI/CanvasSorting.h"

class GeometryBuffer;
struct VertexDeclaration;

enum CanvasBatchKind
{
    kCanvasBatchSubBatches = 0,
    kCanvasBatchNestedCanvas = 1,
};

struct CanvasBatch
{
    int32_t kind;
    int32_t material;
    int32_t firstSubBatch;
    int32_t subBatchCount;
};

// The draw range of one sub-batch; indices count from baseVertex.
struct CanvasDrawRange
{
    int32_t topology = -1;
    int32_t firstIndexByte = 0;
    int32_t indexCount = 0;
    int32_t baseVertex = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t reserved[2] = {0, 0};
};

struct CanvasSubBatch
{
    ShaderPropertySheet* sheet = nullptr;  // one reference while in use
    CanvasDrawRange range;
};

struct BatchGeometryItem
{
    SharedMeshData* meshData;
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t firstIndexByte;
    int32_t indexCount;
    Matrix4x4f matrix;
    ColorRGBAf color;
    int32_t vertexStart;
    bool visible;
};

struct CanvasBatchData
{
    dynamic_array<CanvasBatch> batches = dynamic_array<CanvasBatch>(kMemDynamicArray);
    dynamic_array<CanvasSubBatch> subBatches = dynamic_array<CanvasSubBatch>(kMemDynamicArray);
    dynamic_array<ShaderPropertySheet*> sheetPool = dynamic_array<ShaderPropertySheet*>(kMemDynamicArray);
    int32_t usedSubBatches = 0;
    MinMaxAABB bounds;
    int32_t vertexStride = 0;
    JobFence jobFence = JobFence();
    uint32_t deviceJobHandle = 0;
    // The shared device buffers the geometry job writes (one reference each) and their layout.
    GeometryBuffer* vertexBuffer = nullptr;
    GeometryBuffer* indexBuffer = nullptr;
    VertexDeclaration* vertexDeclaration = nullptr;
    // The rebuild jobs' arrays, kept between rebuilds (written only while the jobs run): the
    // elements and their depth records, vertex starts and drawing order, the items, and the drawn
    // vertices in element order before they go to the vertex buffer in drawing order.
    dynamic_array<BatchElement> rebuildElements = dynamic_array<BatchElement>(kMemRenderer);
    dynamic_array<DepthRecord> rebuildRecords = dynamic_array<DepthRecord>(kMemRenderer);
    dynamic_array<int32_t> rebuildVertexStarts = dynamic_array<int32_t>(kMemRenderer);
    dynamic_array<int32_t> rebuildOrder = dynamic_array<int32_t>(kMemRenderer);
    dynamic_array<BatchGeometryItem> rebuildItems = dynamic_array<BatchGeometryItem>(kMemRenderer);
    dynamic_array<SharedMeshData*> rebuildMeshData = dynamic_array<SharedMeshData*>(kMemRenderer);
    dynamic_array<uint8_t> vertexScratch = dynamic_array<uint8_t>(kMemGeometry);

    CanvasBatchData() = default;
    CanvasBatchData(const CanvasBatchData&) = delete;
    CanvasBatchData& operator=(const CanvasBatchData&) = delete;
    ~CanvasBatchData();
};

// The most vertices one sub-batch of 16-bit indices addresses.
constexpr int kMaxSubBatchVertices = 65535;

// Fills the batches, sub-batches and items (one per element, in order) from sorted elements (or from
// elements taken in the given order); the batch list and the used sub-batches start empty. linear:
// the project draws in linear space. Without itemMatrixAndColor the items' matrix and colour are
// left unwritten (for a fill that has the vertices already).
void BuildCanvasBatches(CanvasBatchData& data, const BatchElement* elements, BatchGeometryItem* items, int count,
                        const ColorRGBAf& canvasColor, bool linear, const int32_t* order = nullptr, bool itemMatrixAndColor = true);
// Drops the sheets of this frame's sub-batches (before batching again) and empties the lists.
void ResetCanvasBatches(CanvasBatchData& data);
// The first pooled sheet held only by the pool, else a new pooled one.
ShaderPropertySheet* AcquireFreePropertySheet(CanvasBatchData& data);
// Waits for the jobs, drops every sheet reference and the buffers, and frees the arrays.
void ReleaseCanvasBatchData(CanvasBatchData& data);
// The vertex colour of an element: the canvas colour through 8 bits, the colour space and the group alpha.
ColorRGBAf ComputeItemColor(const ColorRGBAf& canvasColor, const BatchElement& e, bool linear);
// The canvas colour's part of that, worked out once for a run of elements.
struct ItemColorBase
{
    ColorRGBAf canvas;
    bool linear;
};
ItemColorBase PrepareItemColor(const ColorRGBAf& canvasColor, bool linear);
ColorRGBAf ComputeItemColor(const ItemColorBase& base, const BatchElement& e);
// Drops one reference on a shared canvas buffer; the last one deletes the device buffer too.
void ReleaseCanvasBuffer(GeometryBuffer*& buffer);

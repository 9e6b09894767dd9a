/*
 * Cuts a canvas's elements into draws and owns the life of the sheets and buffers those draws use.
 * BuildCanvasBatches walks the elements once: BuildOneBatch takes a run of one material or a
 * single nested canvas, and BuildOneSubBatch cuts that run into draws. One BatchContext carries
 * the running vertex and index totals through them, so each draw starts where the last ended.
 * Sheets come from a pool in CanvasBatchData, where the reference count tells whether one is free.
 * ResetCanvasBatches has to run before a list is built again, while ReleaseCanvasBatchData gives
 * everything up.
 */
#include "UI/CanvasBatching.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "Renderers/MeshRenderingData.h"
#include "Math/ColorSpaceConversion.h"

#include <cmath>
#include <limits>

namespace
{
struct SheetNames
{
    Tinctor::FastPropertyName mainTex{"_MainTex"};
    Tinctor::FastPropertyName mainTexTexelSize{"_MainTex_TexelSize"};
    Tinctor::FastPropertyName alphaTex{"_AlphaTex"};
    Tinctor::FastPropertyName textureSampleAdd{"_TextureSampleAdd"};
    Tinctor::FastPropertyName useClipRect{"_UseClipRect"};
    Tinctor::FastPropertyName clipRect{"_ClipRect"};
};

// Built on the first call and shared from then on, so filling a sheet looks up no names by string.
const SheetNames& Names()
{
    static const SheetNames names;
    return names;
}

// State of one BuildCanvasBatches pass. The totals count only the vertices and indices of drawn
// items, so they are also the place in the shared buffers where the next drawn item goes.
struct BatchContext
{
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    int32_t itemCount = 0;
    MinMaxAABB bounds;
    ItemColorBase color;
    bool matrixAndColor = true;
    BatchGeometryItem* items = nullptr;
    const BatchElement* elements = nullptr;
    const int32_t* order = nullptr;  // position p draws elements[order[p]]; none: elements in place

    const BatchElement& At(int p) const { return order != nullptr ? elements[order[p]] : elements[p]; }
};

bool ClipRectsDiffer(const BatchElement& a, const BatchElement& b)
{
    for (int i = 0; i < 4; ++i)
    {
        // Written as a negated "within tolerance" test so that a NaN in either rectangle counts as
        // a difference and splits the draw.
        if (!(std::fabs(a.clipRect[i] - b.clipRect[i]) <= 1e-6f))
            return true;
    }
    return false;
}

// Elements that draw nothing still take an item, which keeps items and elements matched by
// position in drawing order.
void WriteHiddenItem(BatchContext& context)
{
    BatchGeometryItem& item = context.items[context.itemCount++];
    item = BatchGeometryItem();
    item.meshData = nullptr;
    item.visible = false;
}

// The first vertex and index byte are where the item's data lies in its source mesh. vertexStart
// is the base vertex of the whole sub-batch, the same for all its items, because indices count
// from that base and not from the item's own first vertex.
void AddGeometryItem(BatchContext& context, const BatchElement& e, int32_t vertexStart)
{
    BatchGeometryItem& item = context.items[context.itemCount++];
    item.meshData = e.meshData;
    item.firstVertex = int32_t(e.subMesh.firstVertex);
    item.vertexCount = int32_t(e.subMesh.vertexCount);
    item.firstIndexByte = int32_t(e.subMesh.firstByte);
    item.indexCount = int32_t(e.subMesh.indexCount);
    if (context.matrixAndColor)
    {
        item.matrix = e.matrix;
        item.color = ComputeItemColor(context.color, e);
    }
    item.vertexStart = vertexStart;
    item.visible = true;
    context.vertexTotal += item.vertexCount;
    context.indexTotal += item.indexCount;
}

void FillSheet(ShaderPropertySheet& sheet, const BatchElement& first)
{
    const SheetNames& names = Names();
    // A pooled sheet may still hold the values of an earlier sub-batch.
    sheet.Clear(true);
    sheet.ReserveProperties(6);
    sheet.SetTextureProperty(names.mainTex, first.textureId, kTexDim2D);
    sheet.SetVector(names.mainTexTexelSize, Vector4f(first.texelSize[0], first.texelSize[1], first.texelSize[2], first.texelSize[3]));
    sheet.SetTextureProperty(names.alphaTex, first.alphaTextureId, kTexDim2D);
    sheet.SetVector(names.textureSampleAdd, first.alphaOnlyTexture ? Vector4f(1, 1, 1, 0) : Vector4f(0, 0, 0, 0));
    sheet.SetFloat(names.useClipRect, first.clipEnabled ? 1.0f : 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float* r = first.clipRect;
    // The element stores x, y, width and height, but the sheet gets the two corners: (10, 20, 100,
    // 50) becomes (10, 20, 110, 70). Without clipping the rectangle is infinite, so it contains
    // every finite point.
    sheet.SetVector(names.clipRect, first.clipEnabled ? Vector4f(r[0], r[1], r[0] + r[2], r[1] + r[3]) : Vector4f(-inf, -inf, inf, inf));
}

// Takes elements from first until one can't share the draw, and returns how many it consumed. That
// is at least one, as the first element skips the state checks and is either hidden or small
// enough to fit; the callers' loops need this to end.
int BuildOneSubBatch(CanvasBatchData& data, BatchContext& context, int first, int count)
{
    // Records past usedSubBatches are left from earlier builds and are used again before the array
    // grows.
    if (size_t(data.usedSubBatches) == data.subBatches.size())
        data.subBatches.emplace_back();
    CanvasSubBatch& sub = data.subBatches[data.usedSubBatches++];
    ShaderPropertySheet* sheet = AcquireFreePropertySheet(data);
    // This second reference marks the sheet as taken; without it the next sub-batch would be given
    // the same sheet and overwrite it.
    sheet->AddRef();
    sub.sheet = sheet;
    const BatchElement& head = context.At(first);
    FillSheet(*sheet, head);

    sub.range = CanvasDrawRange();
    sub.range.topology = 0;
    sub.range.firstVertex = 0;
    // Two bytes per 16-bit index: after 6 indices the range starts at byte 12.
    sub.range.firstIndexByte = 2 * context.indexTotal;
    sub.range.baseVertex = context.vertexTotal;
    int32_t v = 0;
    int p = first;
    for (; p < count; ++p)
    {
        const BatchElement& e = context.At(p);
        if (p != first)
        {
            // Tested before visibility, so a hidden element with another material or texture ends
            // the draw too.
            if (e.isNestedCanvas || e.material != head.material || e.clipEnabled != head.clipEnabled || e.textureId != head.textureId ||
                e.alphaOnlyTexture != head.alphaOnlyTexture)
                break;
            if (e.clipEnabled && ClipRectsDiffer(e, head))
                break;
        }
        if (e.visible)
        {
            const int32_t vertices = int32_t(e.subMesh.vertexCount);
            if (vertices > kMaxSubBatchVertices)
            {
                // No sub-batch of 16-bit indices can hold it: it is consumed and not drawn.
                WriteHiddenItem(context);
                continue;
            }
            // The element that doesn't fit opens the next sub-batch. With 40000 vertices taken,
            // one of 30000 would make 70000, so it starts a new draw whose base vertex lies 40000
            // further on.
            if (v + vertices > kMaxSubBatchVertices)
                break;
            AddGeometryItem(context, e, sub.range.baseVertex);
            if (e.canvasBounds.IsValid())
            {
                context.bounds.Encapsulate(e.canvasBounds.m_Min);
                context.bounds.Encapsulate(e.canvasBounds.m_Max);
            }
            v += vertices;
        }
        else
            WriteHiddenItem(context);
    }
    // Sizes are what the totals gained since the start. If all the elements were hidden both are
    // zero, though the sub-batch and its sheet remain.
    sub.range.vertexCount = context.vertexTotal - sub.range.baseVertex;
    sub.range.indexCount = context.indexTotal - sub.range.firstIndexByte / 2;
    return p - first;
}

int BuildOneBatch(CanvasBatchData& data, BatchContext& context, int first, int count)
{
    data.batches.emplace_back();
    CanvasBatch& batch = data.batches.back();
    batch = CanvasBatch{0, 0, 0, 0};
    const BatchElement& head = context.At(first);
    if (head.isNestedCanvas)
    {
        batch.kind = kCanvasBatchNestedCanvas;
        // The nested canvas draws itself; its batch only marks the place in the order, and has no
        // material or sub-batches.
        WriteHiddenItem(context);
        return 1;
    }
    batch.material = head.material;
    batch.firstSubBatch = data.usedSubBatches;
    int at = first;
    int runs = 0;
    while (at < count)
    {
        if (at != first && (context.At(at).isNestedCanvas || context.At(at).material != head.material))
            break;
        at += BuildOneSubBatch(data, context, at, count);
        ++runs;
    }
    // The batch record may have moved while sub-batches grew other arrays; it is the last one.
    data.batches.back().subBatchCount = runs;
    return at - first;
}
}  // namespace

CanvasBatchData::~CanvasBatchData() { ReleaseCanvasBatchData(*this); }

ItemColorBase PrepareItemColor(const ColorRGBAf& canvasColor, bool linear)
{
    // Rounding to bytes limits each channel to steps of 1/255 before the colour space conversion.
    // Alpha is never converted.
    ColorRGBA32 bytes;
    bytes.FromColorRGBAf(canvasColor);
    ColorRGBAf c(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
    if (linear)
        c = ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
    return ItemColorBase{c, linear};
}

ColorRGBAf ComputeItemColor(const ItemColorBase& base, const BatchElement& e)
{
    const ColorRGBAf& c = base.canvas;
    ColorRGBAf m = e.color;
    if (base.linear)
        m = ColorRGBAf(GammaToLinearSpace(m.r), GammaToLinearSpace(m.g), GammaToLinearSpace(m.b), m.a);
    // Group alpha scales only the alpha: canvas 1, element 0.5 and group 0.5 give 0.25.
    return ColorRGBAf(c.r * m.r, c.g * m.g, c.b * m.b, c.a * m.a * e.groupAlpha);
}

ColorRGBAf ComputeItemColor(const ColorRGBAf& canvasColor, const BatchElement& e, bool linear)
{
    return ComputeItemColor(PrepareItemColor(canvasColor, linear), e);
}

ShaderPropertySheet* AcquireFreePropertySheet(CanvasBatchData& data)
{
    for (ShaderPropertySheet* sheet : data.sheetPool)
    {
        // The pool itself holds one reference. A second belongs to a sub-batch or a queued
        // renderer that has yet to draw with the sheet, so its values must not change.
        if (sheet->GetRefCount() < 2)
            return sheet;
    }
    ShaderPropertySheet* sheet = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemRenderer);
    data.sheetPool.push_back(sheet);
    return sheet;
}

void BuildCanvasBatches(CanvasBatchData& data, const BatchElement* elements, BatchGeometryItem* items, int count,
                        const ColorRGBAf& canvasColor, bool linear, const int32_t* order, bool itemMatrixAndColor)
{
    BatchContext context;
    context.elements = elements;
    context.order = order;
    context.color = PrepareItemColor(canvasColor, linear);
    context.matrixAndColor = itemMatrixAndColor;
    context.items = items;
    int at = 0;
    while (at < count)
        at += BuildOneBatch(data, context, at, count);
    data.bounds = context.bounds;
}

void ResetCanvasBatches(CanvasBatchData& data)
{
    // Only the sub-batches' references go; the sheets stay pooled and the records stay allocated
    // for the next build.
    for (int32_t i = 0; i < data.usedSubBatches; ++i)
    {
        if (data.subBatches[i].sheet != nullptr)
            data.subBatches[i].sheet->Release();
        data.subBatches[i].sheet = nullptr;
    }
    data.usedSubBatches = 0;
    data.batches.clear();
}

void ReleaseCanvasBuffer(GeometryBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    // The count is read before Release, since the buffer object may be gone after it. While a
    // queued renderer still holds a reference, the device buffer is kept for its draw.
    if (buffer->GetRefCount() == 1)
    {
        if (GfxDevice* device = GetMainGfxDevice())
            device->DeleteBuffer(buffer->GetBuffer());
    }
    buffer->Release();
    buffer = nullptr;
}

void ReleaseCanvasBatchData(CanvasBatchData& data)
{
    // The jobs write the arrays and buffers freed below, so they have to finish first. Everything
    // ends empty or null, which lets the destructor run this again after an explicit release.
    SyncFence(data.jobFence);
    if (data.deviceJobHandle != 0)
    {
        if (GfxDevice* device = GetMainGfxDevice())
            device->EndGeometryJob(data.deviceJobHandle);
        data.deviceJobHandle = 0;
    }
    ResetCanvasBatches(data);
    ReleaseCanvasBuffer(data.vertexBuffer);
    ReleaseCanvasBuffer(data.indexBuffer);
    for (ShaderPropertySheet* sheet : data.sheetPool)
        sheet->Release();
    data.sheetPool.clear_dealloc();
    data.subBatches.clear_dealloc();
    data.batches.clear_dealloc();
    data.vertexScratch.clear_dealloc();
    data.rebuildElements.clear_dealloc();
    data.rebuildRecords.clear_dealloc();
    data.rebuildVertexStarts.clear_dealloc();
    data.rebuildOrder.clear_dealloc();
    data.rebuildItems.clear_dealloc();
    data.rebuildMeshData.clear_dealloc();
    data.bounds.Init();
    data.vertexStride = 0;
    data.vertexDeclaration = nullptr;
}

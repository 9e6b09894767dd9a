#include "UI/CanvasGeometry.h"

#include "Math/ColorSpaceConversion.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <emmintrin.h>

namespace
{
struct ChannelReader
{
    const uint8_t* base = nullptr;
    uint32_t stride = 0;

    // A channel counts only in the format the UI reads (floats of the dimension, or 4 colour bytes).
    void Init(const VertexData& data, int channel, int format, int minimumDimension)
    {
        base = nullptr;
        if (!data.HasChannel(channel))
            return;
        const ChannelInfo& info = data.GetChannel(channel);
        if (info.format != format || info.dimension < minimumDimension)
            return;
        base = data.GetChannelPointer(channel);
        stride = data.GetChannelStride(channel);
    }
    const uint8_t* At(uint32_t v) const { return base + size_t(v) * stride; }
};

// The vertex and index range lies inside the mesh's buffers (a range outside is never read).
bool RangeInsideMesh(const SharedMeshData* mesh, int32_t firstVertex, int32_t vertexCount, int32_t firstIndexByte, int32_t indexCount)
{
    if (mesh == nullptr || firstVertex < 0 || vertexCount < 0 || indexCount < 0 || firstIndexByte < 0 || (firstIndexByte & 1) != 0)
        return false;
    if (uint64_t(firstVertex) + uint64_t(vertexCount) > mesh->m_VertexData.GetVertexCount())
        return false;
    return uint64_t(firstIndexByte / 2) + uint64_t(indexCount) <= mesh->GetIndexCount();
}

bool ItemInsideItsMesh(const BatchGeometryItem& item)
{
    return RangeInsideMesh(item.meshData, item.firstVertex, item.vertexCount, item.firstIndexByte, item.indexCount);
}

// Items of vertices the geometry is not read for: zeros, and every index at the item's first vertex.
void WriteDegenerateItem(const BatchGeometryItem& item, uint8_t* vertices, uint16_t* indices, int w, int x)
{
    std::memset(vertices + size_t(w) * kUIVertexStride, 0, size_t(item.vertexCount > 0 ? item.vertexCount : 0) * kUIVertexStride);
    for (int j = 0; j < item.indexCount; ++j)
        indices[x + j] = uint16_t(w - item.vertexStart);
}

// The item's indices, rebased from its mesh range to its place in its sub-batch.
void WriteItemIndices(const BatchGeometryItem& item, uint16_t* indices, int w, int x)
{
    const uint16_t* source = item.meshData->GetIndices() + item.firstIndexByte / 2;
    const int rebase = w - item.vertexStart - item.firstVertex;
    for (int j = 0; j < item.indexCount; ++j)
        indices[x + j] = uint16_t(rebase + source[j]);
}
}  // namespace

namespace
{
// The channels the fill reads from one mesh's vertex data.
struct MeshChannels
{
    const SharedMeshData* mesh = nullptr;
    ChannelReader position, normal, color, uv0, uv1, tangent;

    void Init(const SharedMeshData* source)
    {
        mesh = source;
        const VertexData& data = source->m_VertexData;
        position.Init(data, kShaderChannelVertex, kVertexFormatFloat, 3);
        normal.Init(data, kShaderChannelNormal, kVertexFormatFloat, 3);
        color.Init(data, kShaderChannelColor, kVertexFormatColor, 4);
        uv0.Init(data, kShaderChannelTexCoord0, kVertexFormatFloat, 2);
        uv1.Init(data, kShaderChannelTexCoord1, kVertexFormatFloat, 2);
        tangent.Init(data, kShaderChannelTangent, kVertexFormatFloat, 4);
    }
};

// Lanes 0-2 of ((c0 v0 + c1 v1) + c2 v2) + c3: the rows of a matrix column combination, summed in
// the order the scalar expression m(r,0) v0 + m(r,1) v1 + m(r,2) v2 + m(r,3) sums them, so every
// lane rounds as that expression does.
inline __m128 Combine3(const __m128 c[4], const float v[3])
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c[0], _mm_set1_ps(v[0])), _mm_mul_ps(c[1], _mm_set1_ps(v[1]))), _mm_mul_ps(c[2], _mm_set1_ps(v[2])));
}

// The four colour bytes through /255, the tint and FloatToByteClamped, one lane each (bytes in the
// lane order they are read).
inline uint32_t TintColorBytes(uint32_t bytes, __m128 tint)
{
    const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(bytes)), _mm_setzero_si128()), _mm_setzero_si128());
    __m128 c = _mm_mul_ps(_mm_div_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(255.0f)), tint);
    // Not above 0 (NaN included): 0; above 1: 1.
    c = _mm_min_ps(_mm_and_ps(_mm_cmpgt_ps(c, _mm_setzero_ps()), c), _mm_set1_ps(1.0f));
    const __m128i ints = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(ints, ints), _mm_setzero_si128())));
}

inline uint32_t SwapRedBlue(uint32_t bytes) { return (bytes & 0xff00ff00u) | ((bytes & 0xffu) << 16) | ((bytes >> 16) & 0xffu); }

// Vertex v's colour bytes tinted (gamma space), or the fixed colour when the mesh has none; swizzled
// colours are read swizzled, tinted in red-green-blue order and written swizzled again.
inline uint32_t GammaVertexColor(const ChannelReader& color, uint32_t v, uint32_t fixedColor, __m128 tint, bool swizzledColors)
{
    if (color.base == nullptr)
        return fixedColor;
    uint32_t bytes;
    std::memcpy(&bytes, color.At(v), 4);
    return swizzledColors ? SwapRedBlue(TintColorBytes(SwapRedBlue(bytes), tint)) : TintColorBytes(bytes, tint);
}

// Vertices [firstVertex, firstVertex + vertexCount) of the mesh through the matrix and the tint, at out + w * 60.
void FillVertices(const Matrix4x4f& m, const ColorRGBAf& tint, int32_t firstVertex, int32_t vertexCount, const MeshChannels& channels, bool linear,
                  bool swizzledColors, uint8_t* out, int w)
{
    const ChannelReader &position = channels.position, &normal = channels.normal, &color = channels.color, &uv0 = channels.uv0,
                        &uv1 = channels.uv1, &tangent = channels.tangent;
    const float columnLength = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const float normalScale = columnLength > 1e-6f ? 1.0f / columnLength : 1.0f;
    const __m128 columns[4] = {_mm_loadu_ps(m.GetPtr()), _mm_loadu_ps(m.GetPtr() + 4), _mm_loadu_ps(m.GetPtr() + 8), _mm_loadu_ps(m.GetPtr() + 12)};
    const __m128 scale = _mm_set1_ps(normalScale);
    // Normal and tangent rotated without the translation, then scaled by the inverse first-column length.
    auto rotate = [&](const float v[3], float r[4]) { _mm_storeu_ps(r, _mm_mul_ps(Combine3(columns, v), scale)); };
    const __m128 tintLanes = _mm_setr_ps(tint.r, tint.g, tint.b, tint.a);

    // A channel the mesh lacks gives every vertex the same value: computed once.
    const float defaultNormal[3] = {0, 0, -1};
    const float defaultTangent[4] = {1, 0, 0, -1};
    float fixedNormal[4], fixedTangent[4];
    rotate(defaultNormal, fixedNormal);
    rotate(defaultTangent, fixedTangent);
    fixedTangent[3] = defaultTangent[3];
    uint32_t fixedColor = 0;
    if (color.base == nullptr && !linear)
    {
        fixedColor = TintColorBytes(0xffffffffu, tintLanes);
        if (swizzledColors)
            fixedColor = SwapRedBlue(fixedColor);
    }

    uint8_t* dst = out + size_t(w) * kUIVertexStride;
    if (position.base != nullptr && normal.base == nullptr && tangent.base == nullptr && uv1.base == nullptr && !linear)
    {
        // The UI's own meshes (positions, colours, one uv set): the same values as below, each
        // vertex written in five stores, each later one over the spare lanes of the one before.
        const __m128 normalLanes = _mm_loadu_ps(fixedNormal), tangentLanes = _mm_loadu_ps(fixedTangent);
        for (int i = 0; i < vertexCount; ++i, dst += kUIVertexStride)
        {
            const uint32_t v = uint32_t(firstVertex + i);
            float p[3];
            std::memcpy(p, position.At(v), sizeof(p));
            _mm_storeu_ps(reinterpret_cast<float*>(dst), _mm_add_ps(Combine3(columns, p), columns[3]));
            _mm_storeu_ps(reinterpret_cast<float*>(dst + 12), normalLanes);
            const uint32_t written = GammaVertexColor(color, v, fixedColor, tintLanes, swizzledColors);
            std::memcpy(dst + 24, &written, 4);
            float uvs[4] = {0, 0, 0, 0};
            if (uv0.base != nullptr)
                std::memcpy(uvs, uv0.At(v), 8);
            std::memcpy(dst + 28, uvs, 16);
            _mm_storeu_ps(reinterpret_cast<float*>(dst + 44), tangentLanes);
        }
        return;
    }
    for (int i = 0; i < vertexCount; ++i, dst += kUIVertexStride)
    {
        const uint32_t v = uint32_t(firstVertex + i);
        float p[3] = {0, 0, 0};
        if (position.base != nullptr)
            std::memcpy(p, position.At(v), sizeof(p));
        float outPosition[4];
        _mm_storeu_ps(outPosition, _mm_add_ps(Combine3(columns, p), columns[3]));
        std::memcpy(dst, outPosition, 12);

        if (normal.base != nullptr)
        {
            float n[3];
            std::memcpy(n, normal.At(v), sizeof(n));
            float outNormal[4];
            rotate(n, outNormal);
            std::memcpy(dst + 12, outNormal, 12);
        }
        else
            std::memcpy(dst + 12, fixedNormal, 12);

        if (!linear)
        {
            const uint32_t written = GammaVertexColor(color, v, fixedColor, tintLanes, swizzledColors);
            std::memcpy(dst + 24, &written, 4);
        }
        else
        {
            uint8_t bytes[4] = {255, 255, 255, 255};
            if (color.base != nullptr)
                std::memcpy(bytes, color.At(v), 4);
            if (swizzledColors)
                std::swap(bytes[0], bytes[2]);
            ColorRGBAf c(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f);
            c = ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a);
            ColorRGBA32 written;
            written.FromColorRGBAf(ColorRGBAf(c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a));
            uint8_t outColor[4] = {written.r, written.g, written.b, written.a};
            if (swizzledColors)
                std::swap(outColor[0], outColor[2]);
            std::memcpy(dst + 24, outColor, 4);
        }

        float uvs[4] = {0, 0, 0, 0};
        if (uv0.base != nullptr)
            std::memcpy(uvs, uv0.At(v), 8);
        if (uv1.base != nullptr)
            std::memcpy(uvs + 2, uv1.At(v), 8);
        std::memcpy(dst + 28, uvs, 16);

        if (tangent.base != nullptr)
        {
            float t[4];
            std::memcpy(t, tangent.At(v), sizeof(t));
            float outTangent[4];
            rotate(t, outTangent);
            outTangent[3] = t[3];
            std::memcpy(dst + 44, outTangent, 16);
        }
        else
            std::memcpy(dst + 44, fixedTangent, 16);
    }
}

}  // namespace

void FillItemVertices(const BatchGeometryItem& item, bool linear, bool swizzledColors, uint8_t* out, int w)
{
    MeshChannels channels;
    channels.Init(item.meshData);
    FillVertices(item.matrix, item.color, item.firstVertex, item.vertexCount, channels, linear, swizzledColors, out, w);
}

void WriteCanvasGeometry(const BatchGeometryItem* items, int count, bool linear, bool swizzledColors, uint8_t* vertices, uint16_t* indices)
{
    WriteCanvasGeometryRange(items, 0, count, linear, swizzledColors, vertices, indices, 0, 0);
}

namespace
{
// The visible items of [begin, end) one after the other from vertex firstVertex and index
// firstIndex: those outside their mesh degenerate, the others' vertices by writeVertices(i, item, w)
// and their indices rebased.
template <class WriteVertices>
void WriteItems(const BatchGeometryItem* items, int begin, int end, uint8_t* vertices, uint16_t* indices, int firstVertex, int firstIndex,
                WriteVertices writeVertices)
{
    int w = firstVertex;
    int x = firstIndex;
    for (int i = begin; i < end; ++i)
    {
        const BatchGeometryItem& item = items[i];
        if (!item.visible)
            continue;
        if (!ItemInsideItsMesh(item))
            WriteDegenerateItem(item, vertices, indices, w, x);
        else
        {
            writeVertices(i, item, w);
            WriteItemIndices(item, indices, w, x);
        }
        w += item.vertexCount > 0 ? item.vertexCount : 0;
        x += item.indexCount > 0 ? item.indexCount : 0;
    }
}
}  // namespace

void WriteCanvasGeometryRange(const BatchGeometryItem* items, int begin, int end, bool linear, bool swizzledColors, uint8_t* vertices,
                              uint16_t* indices, int firstVertex, int firstIndex)
{
    MeshChannels channels;
    WriteItems(items, begin, end, vertices, indices, firstVertex, firstIndex, [&](int, const BatchGeometryItem& item, int w) {
        // Neighbouring items mostly come from one mesh: its channels are looked up once.
        if (channels.mesh != item.meshData)
            channels.Init(item.meshData);
        FillVertices(item.matrix, item.color, item.firstVertex, item.vertexCount, channels, linear, swizzledColors, vertices, w);
    });
}

bool IsDrawnCanvasElement(const BatchElement& e)
{
    return e.visible && !e.isNestedCanvas && int32_t(e.subMesh.vertexCount) <= kMaxSubBatchVertices;
}

int32_t AssignElementVertexStarts(const BatchElement* elements, int count, int32_t* vertexStarts)
{
    int32_t at = 0;
    for (int i = 0; i < count; ++i)
    {
        vertexStarts[i] = at;
        if (IsDrawnCanvasElement(elements[i]) && int32_t(elements[i].subMesh.vertexCount) > 0)
            at += int32_t(elements[i].subMesh.vertexCount);
    }
    return at;
}

void FillElementVertices(const BatchElement* elements, int begin, int end, const int32_t* vertexStarts, const ColorRGBAf& canvasColor, bool linear,
                         bool swizzledColors, uint8_t* scratch)
{
    MeshChannels channels;
    const ItemColorBase color = PrepareItemColor(canvasColor, linear);
    for (int i = begin; i < end; ++i)
    {
        const BatchElement& e = elements[i];
        if (!IsDrawnCanvasElement(e) ||
            !RangeInsideMesh(e.meshData, int32_t(e.subMesh.firstVertex), int32_t(e.subMesh.vertexCount), int32_t(e.subMesh.firstByte),
                             int32_t(e.subMesh.indexCount)))
            continue;
        if (channels.mesh != e.meshData)
            channels.Init(e.meshData);
        FillVertices(e.matrix, ComputeItemColor(color, e), int32_t(e.subMesh.firstVertex), int32_t(e.subMesh.vertexCount), channels, linear,
                     swizzledColors, scratch, vertexStarts[i]);
    }
}

void CopyCanvasGeometryRange(const BatchGeometryItem* items, int begin, int end, const int32_t* order, const FilledAheadVertices& source,
                             uint8_t* vertices, uint16_t* indices, int firstVertex, int firstIndex)
{
    MeshChannels channels;
    const ItemColorBase color = PrepareItemColor(source.canvasColor, source.linear);
    WriteItems(items, begin, end, vertices, indices, firstVertex, firstIndex, [&](int i, const BatchGeometryItem& item, int w) {
        const int32_t element = order != nullptr ? order[i] : i;
        const int32_t start = source.vertexStarts[element];
        if (start >= 0)
        {
            std::memcpy(vertices + size_t(w) * kUIVertexStride, source.scratch + size_t(start) * kUIVertexStride,
                        size_t(item.vertexCount) * kUIVertexStride);
            return;
        }
        // The item's matrix and colour are its element's (the batch build may not have written them).
        const BatchElement& e = source.elements[element];
        if (channels.mesh != item.meshData)
            channels.Init(item.meshData);
        FillVertices(e.matrix, ComputeItemColor(color, e), item.firstVertex, item.vertexCount, channels, source.linear, source.swizzledColors,
                     vertices, w);
    });
}

void SkipFillingAhead(int32_t* vertexStarts, int begin, int end)
{
    for (int i = begin; i < end; ++i)
        vertexStarts[i] = -1 - vertexStarts[i];
}

int TakeRunReferences(const CanvasInstruction* instructions, int count, SharedMeshData** held)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        SharedMeshData* mesh = instructions[i].meshData;
        if (mesh == nullptr || (n > 0 && held[n - 1] == mesh))
            continue;
        RetainCanvasMeshData(mesh);
        held[n++] = mesh;
    }
    return n;
}

void TakeElementReferences(const CanvasInstruction* instructions, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (instructions[i].meshData == nullptr)
            continue;
        const int elements = std::max(1, std::min(instructions[i].subMeshCount, kMaxCanvasSubMeshes));
        for (int k = 0; k < elements; ++k)
            RetainCanvasMeshData(instructions[i].meshData);
    }
}

int AssignGatherElementSlots(GatherRange* ranges, int rangeCount, const CanvasInstruction* instructions)
{
    int32_t slots = 0;
    for (int r = 0; r < rangeCount; ++r)
    {
        ranges[r].firstElement = slots;
        const int end = ranges[r].firstInstruction + ranges[r].instructionCount;
        for (int i = ranges[r].firstInstruction; i < end; ++i)
            slots += std::max(1, std::min(instructions[i].subMeshCount, kMaxCanvasSubMeshes));
    }
    return slots;
}

void GatherElementRange(const CanvasInstruction* instructions, GatherRange& range, bool cullDegenerate, BatchElement* elements, bool elementsHoldReferences,
                        DepthRecord* records, int32_t* vertexStarts)
{
    // The sums build up here and reach the range at the end: the ranges of one run share cache
    // lines, and the workers gathering them side by side would take those lines from each other
    // at every element.
    GatherRange sums = range;
    sums.keptCount = 0;
    sums.vertexSum = 0;
    sums.indexSum = 0;
    sums.drawnVertexSum = 0;
    sums.bounds.Init();
    BatchElement* slot = elements + sums.firstElement;
    MaterialLookupCache materials;
    for (int i = sums.firstInstruction; i < sums.firstInstruction + sums.instructionCount; ++i)
    {
        const CanvasInstruction& instruction = instructions[i];
        const int count = std::max(1, std::min(instruction.subMeshCount, kMaxCanvasSubMeshes));
        for (int k = 0; k < count; ++k)
        {
            BatchElement& e = *slot;
            MakeBatchElement(e, instruction, k, cullDegenerate, &materials);
            if (!e.visible)
            {
                if (elementsHoldReferences)
                    ReleaseCanvasMeshData(e.meshData);
                continue;
            }
            // Its place once the ranges are packed, as long as no range before this one dropped any.
            const int32_t at = sums.firstElement + sums.keptCount;
            e.index = at;
            if (records != nullptr)
                MakeDepthRecord(records[at], e);
            if (vertexStarts != nullptr)
            {
                vertexStarts[at] = sums.drawnVertexSum;
                if (IsDrawnCanvasElement(e) && int32_t(e.subMesh.vertexCount) > 0)
                    sums.drawnVertexSum += int32_t(e.subMesh.vertexCount);
            }
            ++slot;
            ++sums.keptCount;
            sums.vertexSum += int32_t(e.subMesh.vertexCount);
            sums.indexSum += int32_t(e.subMesh.indexCount);
            if (e.canvasBounds.IsValid())
            {
                sums.bounds.Encapsulate(e.canvasBounds.m_Min);
                sums.bounds.Encapsulate(e.canvasBounds.m_Max);
            }
        }
    }
    range = sums;
}

void CombineGatheredElements(const GatherRange* ranges, int rangeCount, GatheredElements& out)
{
    int32_t at = 0, drawn = 0;
    out.vertexTotal = 0;
    out.indexTotal = 0;
    out.bounds.Init();
    for (int r = 0; r < rangeCount; ++r)
    {
        const GatherRange& range = ranges[r];
        const int32_t kept = range.keptCount;
        // A range behind one that dropped elements moves down and is numbered again; the others
        // were numbered in place by the gather.
        if (range.firstElement != at && kept > 0)
        {
            std::memmove(static_cast<void*>(out.elements + at), out.elements + range.firstElement, size_t(kept) * sizeof(BatchElement));
            if (out.records != nullptr)
                std::memmove(static_cast<void*>(out.records + at), out.records + range.firstElement, size_t(kept) * sizeof(DepthRecord));
            if (out.vertexStarts != nullptr)
                std::memmove(out.vertexStarts + at, out.vertexStarts + range.firstElement, size_t(kept) * sizeof(int32_t));
            for (int32_t i = at; i < at + kept; ++i)
                out.elements[i].index = i;
        }
        if (out.vertexStarts != nullptr && drawn != 0)
        {
            for (int32_t i = at; i < at + kept; ++i)
                out.vertexStarts[i] += drawn;
        }
        at += kept;
        drawn += range.drawnVertexSum;
        out.vertexTotal += range.vertexSum;
        out.indexTotal += range.indexSum;
        if (range.bounds.IsValid())
        {
            out.bounds.Encapsulate(range.bounds.m_Min);
            out.bounds.Encapsulate(range.bounds.m_Max);
        }
    }
    out.elementCount = at;
    out.drawnVertexTotal = drawn;
}

int ComputeSortingCellSize(const MinMaxAABB& bounds, float normalizedGridSize, int minimumCellSize)
{
    const int minimum = std::max(minimumCellSize, 1);
    if (!bounds.IsValid())
        return minimum;
    const float extent = std::max(bounds.m_Max.x - bounds.m_Min.x, bounds.m_Max.y - bounds.m_Min.y) * normalizedGridSize;
    if (!(extent > float(minimum)))
        return minimum;
    return extent >= 1073741824.0f ? 1073741824 : int(extent);
}

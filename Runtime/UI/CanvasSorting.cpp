#include "UI/CanvasSorting.h"

#include "Foundation/Memory/StlAllocator.h"
#include "Objects/BaseClasses/Object.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace
{
// Cell coordinates are clamped to this magnitude before they become integers.
constexpr float kMaxCellCoordinate = 1073741824.0f;  // 2^30

bool AllFinite(const MinMaxAABB& box)
{
    return std::isfinite(box.m_Min.x) && std::isfinite(box.m_Min.y) && std::isfinite(box.m_Min.z) &&
           std::isfinite(box.m_Max.x) && std::isfinite(box.m_Max.y) && std::isfinite(box.m_Max.z);
}

typedef std::pair<int32_t, int32_t> CellCoordinate;

// Records of one grid cell, a block at a time (the cell's newest block first): rectangle lanes,
// depths and elements side by side, so a cell's scan walks contiguous memory.
struct alignas(16) CellBlock
{
    static constexpr int kSize = 16;
    float lanes[4][kSize];  // rectMin lane l of record k at lanes[l][k]
    int32_t depth[kSize];
    int32_t index[kSize];
    int32_t next;
    int32_t count;
};

// The cells an element covers, as half-open cell-coordinate ranges.
struct CellSpan
{
    int64_t x0, x1, y0, y1;
};

// The floor of each rectMin lane over s as a cell coordinate, four lanes at once: divided, clamped
// to 2^30 so the conversion is defined, truncated and stepped down for negative fractions; false
// when any lane is not finite.
template <class Element>
bool ComputeCellSpan(const Element& e, float s, CellSpan& span)
{
    const __m128 v = _mm_loadu_ps(e.rectMin);
    const __m128i exponent = _mm_set1_epi32(0x7f800000);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent)) != 0)
        return false;
    const __m128 c = _mm_min_ps(_mm_max_ps(_mm_div_ps(v, _mm_set1_ps(s)), _mm_set1_ps(-kMaxCellCoordinate)), _mm_set1_ps(kMaxCellCoordinate));
    __m128i i = _mm_cvttps_epi32(c);
    // Truncated, then stepped down where that went above (negative fractions).
    i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), c)));
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), i);
    span.x0 = lanes[0];
    span.y0 = lanes[1];
    span.x1 = -int64_t(lanes[2]);
    span.y1 = -int64_t(lanes[3]);
    return true;
}

// Cells of the grid: a dense array of chain heads over the covered cell range when that range is
// small, else a map from cell coordinate to chain head. The grid restarts above every barrier run.
class DepthGrid
{
public:
    DepthGrid() : m_Blocks(kMemTempJobAlloc), m_Dense(kMemTempJobAlloc) {}

    // Prepares for elements whose spans lie in [x0, x1) x [y0, y1).
    void Reset(int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t elementCount)
    {
        m_Blocks.clear();
        m_Sparse.clear();
        m_X0 = x0;
        m_Y0 = y0;
        const int64_t w = std::max<int64_t>(x1 - x0, 0), h = std::max<int64_t>(y1 - y0, 0);
        m_UseDense = w > 0 && h > 0 && w <= kMaxDenseCells && h <= kMaxDenseCells && w * h <= std::max<int64_t>(elementCount * 8, 1024);
        if (m_UseDense)
        {
            m_Width = w;
            m_Dense.resize_uninitialized(size_t(w * h));
            std::fill(m_Dense.begin(), m_Dense.end(), -1);
        }
    }

    int32_t& Head(int64_t x, int64_t y)
    {
        if (m_UseDense)
            return m_Dense[size_t((y - m_Y0) * m_Width + (x - m_X0))];
        return m_Sparse.try_emplace(CellCoordinate(int32_t(x), int32_t(y)), -1).first->second;
    }

    const CellBlock& Block(int32_t b) const { return m_Blocks[size_t(b)]; }
    void Add(int32_t& head, const float rectMin[4], int32_t index, int32_t depth)
    {
        if (head < 0 || m_Blocks[size_t(head)].count == CellBlock::kSize)
        {
            const int32_t previous = head;
            head = int32_t(m_Blocks.size());
            // A new block's records are written before they are read: only its chain and count are
            // set (the block is not value-initialised first, nor copied when the array grows).
            if (m_Blocks.size() == m_Blocks.capacity())
                m_Blocks.reserve(std::max<size_t>(64, m_Blocks.capacity() * 2));
            m_Blocks.resize_uninitialized(m_Blocks.size() + 1);
            m_Blocks[size_t(head)].next = previous;
            m_Blocks[size_t(head)].count = 0;
        }
        CellBlock& block = m_Blocks[size_t(head)];
        const int k = block.count++;
        for (int l = 0; l < 4; ++l)
            block.lanes[l][k] = rectMin[l];
        block.depth[k] = depth;
        block.index[k] = index;
    }

private:
    static constexpr int64_t kMaxDenseCells = 1 << 16;
    typedef std::map<CellCoordinate, int32_t, std::less<CellCoordinate>, stl_allocator<std::pair<const CellCoordinate, int32_t>, kMemTempJobAlloc>>
        SparseCells;

    dynamic_array<CellBlock> m_Blocks;
    dynamic_array<int32_t> m_Dense;
    SparseCells m_Sparse;
    int64_t m_X0 = 0, m_Y0 = 0, m_Width = 0;
    bool m_UseDense = false;
};

bool RectsApproximatelyEqual(const float a[4], const float b[4])
{
    for (int i = 0; i < 4; ++i)
    {
        if (!(std::fabs(a[i] - b[i]) <= 1e-6f))
            return false;
    }
    return true;
}

bool AreBatchCompatible(const DepthRecord& a, const DepthRecord& b)
{
    if (a.material != b.material || a.textureId != b.textureId || a.alphaOnlyTexture != b.alphaOnlyTexture || a.clipEnabled != b.clipEnabled)
        return false;
    return !a.clipEnabled || RectsApproximatelyEqual(a.clipRect, b.clipRect);
}

inline bool IsBatchBarrier(const DepthRecord& r) { return r.barrier; }

// Bit k set: record k's rectangle overlaps e's (all four of its min lanes strictly below e's max
// lanes; touching edges do not overlap), four records per step over the steps that hold records;
// slots past the count are masked off.
inline uint32_t OverlapMask(const CellBlock& block, const __m128 eMax[4])
{
    uint32_t mask = 0;
    for (int k = 0; k < block.count; k += 4)
    {
        __m128 m = _mm_cmplt_ps(_mm_load_ps(&block.lanes[0][k]), eMax[0]);
        m = _mm_and_ps(m, _mm_cmplt_ps(_mm_load_ps(&block.lanes[1][k]), eMax[1]));
        m = _mm_and_ps(m, _mm_cmplt_ps(_mm_load_ps(&block.lanes[2][k]), eMax[2]));
        m = _mm_and_ps(m, _mm_cmplt_ps(_mm_load_ps(&block.lanes[3][k]), eMax[3]));
        mask |= uint32_t(_mm_movemask_ps(m)) << k;
    }
    return mask & ((1u << block.count) - 1u);
}

// The deepest overlapping layer under e in every cell it covers, plus one when any element of that
// layer there cannot batch with e; then e joins those cells.
template <class Element>
int32_t ComputeElementDepth(DepthGrid& grid, const Element& e, int32_t eIndex, const Element* elements, const CellSpan& span,
                            dynamic_array<int32_t*>& touched)
{
    const __m128 eMax[4] = {_mm_set1_ps(e.rectMax[0]), _mm_set1_ps(e.rectMax[1]), _mm_set1_ps(e.rectMax[2]), _mm_set1_ps(e.rectMax[3])};
    int32_t best = -1;
    bool raise = false;
    touched.clear();
    for (int64_t x = span.x0; x < span.x1; ++x)
    {
        for (int64_t y = span.y0; y < span.y1; ++y)
        {
            int32_t& head = grid.Head(x, y);
            touched.push_back(&head);
            for (int32_t b = head; b >= 0;)
            {
                const CellBlock& block = grid.Block(b);
                b = block.next;
                for (uint32_t mask = OverlapMask(block, eMax); mask != 0; mask &= mask - 1)
                {
                    const int k = __builtin_ctz(mask);
                    if (block.depth[k] < best)
                        continue;
                    if (block.depth[k] > best)
                    {
                        best = block.depth[k];
                        raise = false;
                    }
                    if (!raise && block.index[k] != eIndex && !AreBatchCompatible(elements[block.index[k]], e))
                        raise = true;
                }
            }
        }
    }
    const int32_t d = best < 0 ? 0 : best + (raise ? 1 : 0);
    for (int32_t* head : touched)
        grid.Add(*head, e.rectMin, eIndex, d);
    return d;
}
}  // namespace

void MakeBatchElement(BatchElement& out, const CanvasInstruction& instruction, int k, bool cullDegenerate, MaterialLookupCache* cache)
{
    const bool hasSubMesh = k >= 0 && k < instruction.subMeshCount && k < kMaxCanvasSubMeshes;
    out.material = hasSubMesh ? instruction.materials[k] : 0;
    out.textureId = instruction.textureId;
    out.alphaTextureId = instruction.alphaTextureId;
    std::memcpy(out.texelSize, instruction.texelSize, sizeof(out.texelSize));
    out.meshData = instruction.meshData;
    out.subMesh = hasSubMesh ? BatchSubMesh(instruction.subMeshes[k]) : BatchSubMesh();
    out.index = instruction.instructionIndex;
    out.matrix = instruction.matrix;
    std::memcpy(out.rectMin, instruction.rectMin, sizeof(out.rectMin));
    std::memcpy(out.rectMax, instruction.rectMax, sizeof(out.rectMax));
    out.canvasBounds = instruction.canvasBounds;
    out.color = instruction.color;
    out.groupAlpha = instruction.groupAlpha;
    std::memcpy(out.clipRect, instruction.clipRect, sizeof(out.clipRect));
    out.alphaOnlyTexture = instruction.alphaOnlyTexture;
    out.clipEnabled = instruction.clipEnabled;
    out.isNestedCanvas = instruction.isNestedCanvas;
    out.flat = instruction.flat;
    out.cull = instruction.cull;

    out.visible = true;
    if (out.isNestedCanvas)
        return;
    // Bounds that are not finite would poison the grid and the buffers: such an element is dropped.
    if (!AllFinite(out.canvasBounds))
    {
        out.visible = false;
        return;
    }
    // Every rectangle lane of some width (a lane that is not a number has none), in one compare.
    if (cullDegenerate)
        out.visible = _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(out.rectMax), _mm_loadu_ps(out.rectMin))) == 0xf;
    out.visible = out.visible && !out.cull && out.meshData != nullptr && out.subMesh.vertexCount > 0 &&
                  out.subMesh.indexCount > 0;
    out.visible = out.visible && out.groupAlpha > 0.0f && out.color.a > 0.0f;
    if (!out.visible || out.material == 0)
    {
        out.visible = false;
        return;
    }
    if (cache == nullptr)
    {
        out.visible = Object::IDToPointerThreadSafe(out.material) != nullptr;
        return;
    }
    if (cache->material != out.material)
    {
        cache->material = out.material;
        cache->loaded = Object::IDToPointerThreadSafe(out.material) != nullptr;
    }
    out.visible = cache->loaded;
}

bool AreBatchCompatible(const BatchElement& a, const BatchElement& b)
{
    if (a.material != b.material || a.textureId != b.textureId || a.alphaOnlyTexture != b.alphaOnlyTexture ||
        a.clipEnabled != b.clipEnabled)
        return false;
    return !a.clipEnabled || RectsApproximatelyEqual(a.clipRect, b.clipRect);
}

namespace
{
template <class Element>
void AssignDepths(const Element* elements, int count, BatchSortKey* keys, int cellSize)
{
    const float s = float(std::max(cellSize, 1));
    DepthGrid grid;
    dynamic_array<int32_t*> touched(kMemTempJobAlloc);
    dynamic_array<CellSpan> spans(kMemTempJobAlloc);
    spans.resize_uninitialized(size_t(std::max(count, 0)));
    dynamic_array<uint8_t> hasSpan(kMemTempJobAlloc);
    hasSpan.resize_initialized(size_t(std::max(count, 0)), 0);
    int32_t maxDepth = 0, base = 0;
    int i = 0;
    while (i < count)
    {
        // The run of elements up to the next barrier shares one grid; its cell range sizes the grid.
        int end = i;
        int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
        for (; end < count && !IsBatchBarrier(elements[end]); ++end)
        {
            CellSpan& span = spans[size_t(end)];
            hasSpan[size_t(end)] = ComputeCellSpan(elements[end], s, span) ? 1 : 0;
            if (hasSpan[size_t(end)] && span.x0 < span.x1 && span.y0 < span.y1)
            {
                x0 = std::min(x0, span.x0);
                x1 = std::max(x1, span.x1);
                y0 = std::min(y0, span.y0);
                y1 = std::max(y1, span.y1);
            }
        }
        grid.Reset(x0, x1, y0, y1, end - i);
        for (; i < end; ++i)
        {
            const Element& e = elements[i];
            // An element of no finite cell range covers no cell and sits at the grid's base.
            const int32_t d = base + (hasSpan[size_t(i)] ? ComputeElementDepth(grid, e, i, elements, spans[size_t(i)], touched) : 0);
            maxDepth = std::max(maxDepth, d);
            keys[i] = {i, d, e.material, e.textureId};
        }
        // A run of barriers: each takes a layer of its own; the grid restarts above the run.
        while (i < count && IsBatchBarrier(elements[i]))
        {
            ++maxDepth;
            keys[i] = {i, maxDepth, 0, 0};
            ++i;
        }
        if (i < count)
        {
            ++maxDepth;
            base = maxDepth;
        }
    }
}
}  // namespace

void AssignElementDepths(const BatchElement* elements, int count, BatchSortKey* keys, int cellSize)
{
    AssignDepths(elements, count, keys, cellSize);
}

void MakeDepthRecord(DepthRecord& out, const BatchElement& e)
{
    std::memcpy(out.rectMin, e.rectMin, sizeof(out.rectMin));
    std::memcpy(out.rectMax, e.rectMax, sizeof(out.rectMax));
    std::memcpy(out.clipRect, e.clipRect, sizeof(out.clipRect));
    out.material = e.material;
    out.textureId = e.textureId;
    out.alphaOnlyTexture = e.alphaOnlyTexture;
    out.clipEnabled = e.clipEnabled;
    out.barrier = IsBatchBarrier(e);
}

namespace
{
// The sort words of a key, least significant first: texture, material and depth as unsigned words
// whose order is the signed fields' order.
inline uint32_t SortWord(const BatchSortKey& key, int word)
{
    return word == 0 ? key.textureId : word == 1 ? uint32_t(key.material) ^ 0x80000000u : uint32_t(key.depth) ^ 0x80000000u;
}

// Element positions ordered by depth, material and texture, ties by position: keys[i] is element i's,
// so a stable radix sort over the words' bytes (those that differ between keys) gives the order of
// the four-field comparison.
void RadixOrderKeys(const BatchSortKey* keys, int count, int32_t* order, int32_t* scratch)
{
    uint32_t varying[3] = {0, 0, 0};
    for (int i = 1; i < count; ++i)
    {
        varying[0] |= keys[i].textureId ^ keys[0].textureId;
        varying[1] |= uint32_t(keys[i].material ^ keys[0].material);
        varying[2] |= uint32_t(keys[i].depth ^ keys[0].depth);
    }
    int passes = 0;
    for (int word = 0; word < 3; ++word)
        for (int shift = 0; shift < 32; shift += 8)
            passes += ((varying[word] >> shift) & 0xffu) != 0;
    // An odd number of passes starts in the order array so that the last one ends there.
    int32_t* from = (passes & 1) != 0 ? scratch : order;
    int32_t* to = (passes & 1) != 0 ? order : scratch;
    for (int i = 0; i < count; ++i)
        from[i] = i;
    for (int word = 0; word < 3; ++word)
    {
        for (int shift = 0; shift < 32; shift += 8)
        {
            if (((varying[word] >> shift) & 0xffu) == 0)
                continue;
            uint32_t start[256] = {};
            for (int i = 0; i < count; ++i)
                ++start[(SortWord(keys[i], word) >> shift) & 0xffu];
            uint32_t at = 0;
            for (uint32_t& bucket : start)
            {
                const uint32_t n = bucket;
                bucket = at;
                at += n;
            }
            for (int i = 0; i < count; ++i)
            {
                const int32_t e = from[i];
                to[start[(SortWord(keys[e], word) >> shift) & 0xffu]++] = e;
            }
            std::swap(from, to);
        }
    }
}
}  // namespace

namespace
{
template <class Element>
void SortOrder(const Element* elements, int count, int32_t* order, int cellSize)
{
    if (count <= 0)
        return;
    dynamic_array<BatchSortKey> keys(kMemTempJobAlloc);
    keys.resize_uninitialized(size_t(count));
    AssignDepths(elements, count, keys.data(), cellSize);
    dynamic_array<int32_t> scratch(kMemTempJobAlloc);
    scratch.resize_uninitialized(size_t(count));
    RadixOrderKeys(keys.data(), count, order, scratch.data());
}
}  // namespace

void SortCanvasElementOrder(const BatchElement* elements, int count, int32_t* order, int cellSize)
{
    SortOrder(elements, count, order, cellSize);
}

void SortCanvasRecordOrder(const DepthRecord* records, int count, int32_t* order, int cellSize)
{
    SortOrder(records, count, order, cellSize);
}

void SortCanvasElements(const BatchElement* elements, int count, BatchElement* out, int cellSize)
{
    if (count <= 0)
        return;
    dynamic_array<int32_t> order(kMemTempJobAlloc);
    order.resize_uninitialized(size_t(count));
    SortCanvasElementOrder(elements, count, order.data(), cellSize);
    for (int i = 0; i < count; ++i)
        out[i] = elements[order[size_t(i)]];
}

#include "UI/CanvasSorting.h"

#include "Foundation/Memory/StlAllocator.h"
#include "Objects/BaseClasses/Object.h"

#include <algorithm>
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

struct ElementRects
{
    float rectMin[4];
    float rectMax[4];
};

struct DepthGridCell
{
    dynamic_array<BatchSortKey> records = dynamic_array<BatchSortKey>(kMemTempJobAlloc);
    dynamic_array<ElementRects> bounds = dynamic_array<ElementRects>(kMemTempJobAlloc);
};

typedef std::pair<int32_t, int32_t> CellCoordinate;
typedef std::map<CellCoordinate, DepthGridCell, std::less<CellCoordinate>,
                 stl_allocator<std::pair<const CellCoordinate, DepthGridCell>, kMemTempJobAlloc>>
    DepthGridCells;

struct DepthGrid
{
    DepthGridCells cells;
    int32_t base = 0;
};

// All four lanes of b's min strictly below e's max: the rectangles overlap (touching edges do not).
bool Overlaps(const ElementRects& b, const BatchElement& e)
{
    return b.rectMin[0] < e.rectMax[0] && b.rectMin[1] < e.rectMax[1] && b.rectMin[2] < e.rectMax[2] &&
           b.rectMin[3] < e.rectMax[3];
}

int32_t GetCellDepth(const DepthGridCell& cell, const BatchElement& e, int32_t eIndex, const BatchElement* elements,
                     dynamic_array<int32_t>& scratch)
{
    int32_t best = -1;
    scratch.clear();
    for (size_t r = 0; r < cell.records.size(); ++r)
    {
        if (!Overlaps(cell.bounds[r], e))
            continue;
        const BatchSortKey& record = cell.records[r];
        if (record.depth < best)
            continue;
        if (record.depth > best)
        {
            scratch.clear();
            best = record.depth;
        }
        scratch.push_back(record.index);
    }
    if (best < 0)
        return 0;
    for (int32_t index : scratch)
    {
        if (index != eIndex && !AreBatchCompatible(elements[index], e))
            return best + 1;
    }
    return best;
}

// Floor of v / s as a cell coordinate, clamped so the conversion is defined; false when v is not finite.
bool CellFloor(float v, float s, int64_t& out)
{
    const float q = std::floor(v / s);
    if (!std::isfinite(v) || std::isnan(q))
        return false;
    out = int64_t(std::clamp(q, -kMaxCellCoordinate, kMaxCellCoordinate));
    return true;
}

int32_t ComputeElementDepth(DepthGrid& grid, const BatchElement& e, int32_t eIndex, const BatchElement* elements,
                            float s, dynamic_array<DepthGridCell*>& touched, dynamic_array<int32_t>& scratch)
{
    int64_t x0, x1, y0, y1;
    if (!CellFloor(e.rectMin[0], s, x0) || !CellFloor(e.rectMin[2], s, x1) || !CellFloor(e.rectMin[1], s, y0) ||
        !CellFloor(e.rectMin[3], s, y1))
        return grid.base;
    x1 = -x1;
    y1 = -y1;

    int32_t d = 0;
    touched.clear();
    for (int64_t x = x0; x < x1; ++x)
    {
        for (int64_t y = y0; y < y1; ++y)
        {
            DepthGridCell& cell = grid.cells[CellCoordinate(int32_t(x), int32_t(y))];
            d = std::max(d, GetCellDepth(cell, e, eIndex, elements, scratch));
            touched.push_back(&cell);
        }
    }
    ElementRects rects;
    std::memcpy(rects.rectMin, e.rectMin, sizeof(rects.rectMin));
    std::memcpy(rects.rectMax, e.rectMax, sizeof(rects.rectMax));
    const BatchSortKey record = {eIndex, d, e.material, e.textureId};
    for (DepthGridCell* cell : touched)
    {
        cell->bounds.push_back(rects);
        cell->records.push_back(record);
    }
    return d + grid.base;
}

bool RectsApproximatelyEqual(const float a[4], const float b[4])
{
    for (int i = 0; i < 4; ++i)
    {
        if (!(std::fabs(a[i] - b[i]) <= 1e-6f))
            return false;
    }
    return true;
}
}  // namespace

void MakeBatchElement(BatchElement& out, const CanvasInstruction& instruction, int k, bool cullDegenerate)
{
    const bool hasSubMesh = k >= 0 && k < instruction.subMeshCount && k < kMaxCanvasSubMeshes;
    out.material = hasSubMesh ? instruction.materials[k] : 0;
    out.textureId = instruction.textureId;
    out.alphaTextureId = instruction.alphaTextureId;
    std::memcpy(out.texelSize, instruction.texelSize, sizeof(out.texelSize));
    out.meshData = instruction.meshData;
    out.subMesh = hasSubMesh ? instruction.subMeshes[k] : SubMesh();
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
    if (cullDegenerate)
    {
        for (int lane = 0; lane < 4; ++lane)
            out.visible = out.visible && out.rectMax[lane] > out.rectMin[lane];
    }
    out.visible = out.visible && !out.cull && out.meshData != nullptr && out.subMesh.vertexCount > 0 &&
                  out.subMesh.indexCount > 0;
    out.visible = out.visible && out.groupAlpha > 0.0f && out.color.a > 0.0f;
    out.visible = out.visible && out.material != 0 && Object::IDToPointerThreadSafe(out.material) != nullptr;
}

bool AreBatchCompatible(const BatchElement& a, const BatchElement& b)
{
    if (a.material != b.material || a.textureId != b.textureId || a.alphaOnlyTexture != b.alphaOnlyTexture ||
        a.clipEnabled != b.clipEnabled)
        return false;
    return !a.clipEnabled || RectsApproximatelyEqual(a.clipRect, b.clipRect);
}

void AssignElementDepths(const BatchElement* elements, int count, BatchSortKey* keys, int cellSize)
{
    const float s = float(std::max(cellSize, 1));
    DepthGrid grid;
    dynamic_array<DepthGridCell*> touched(kMemTempJobAlloc);
    dynamic_array<int32_t> scratch(kMemTempJobAlloc);
    int32_t maxDepth = 0;
    int i = 0;
    while (i < count)
    {
        const BatchElement& e = elements[i];
        if (!IsBatchBarrier(e))
        {
            const int32_t d = ComputeElementDepth(grid, e, i, elements, s, touched, scratch);
            maxDepth = std::max(maxDepth, d);
            keys[i] = {i, d, e.material, e.textureId};
            ++i;
            continue;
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
            grid.cells.clear();
            grid.base = maxDepth;
        }
    }
}

void SortCanvasElements(const BatchElement* elements, int count, BatchElement* out, int cellSize)
{
    if (count <= 0)
        return;
    dynamic_array<BatchSortKey> keys(kMemTempJobAlloc);
    keys.resize_uninitialized(size_t(count));
    AssignElementDepths(elements, count, keys.data(), cellSize);
    std::sort(keys.begin(), keys.end(), [](const BatchSortKey& a, const BatchSortKey& b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        if (a.material != b.material)
            return a.material < b.material;
        if (a.textureId != b.textureId)
            return a.textureId < b.textureId;
        return a.index < b.index;
    });
    for (int i = 0; i < count; ++i)
        out[i] = elements[keys[i].index];
}

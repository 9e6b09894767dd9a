/*
 * Looks primitive types up in one constant table, checks them against a geometry program's
 * declared input, and mirrors rectangles vertically, holding no state.
 */
#include "GfxDevice/d3d12/D3D12Topology.h"

#include "GfxDevice/d3d12/D3D12GpuProgram.h"

namespace
{
// Indexed directly by primitive type, so the row order is fixed; triangles and quads differ only
// in the patch topology, 35 against 36.
const D3D12PrimitiveInfo kPrimitives[6] = {
    {3, 3, 4, 35},  // triangles
    {7, 3, 5, 0},   // triangle strip
    {3, 3, 4, 36},  // quads
    {2, 2, 2, 34},  // lines
    {6, 2, 3, 0},   // line strip
    {1, 1, 1, 33},  // points
};
}  // namespace

const D3D12PrimitiveInfo* GetD3D12PrimitiveInfo(int primitiveType)
{
    return primitiveType >= 0 && primitiveType < 6 ? &kPrimitives[primitiveType] : nullptr;
}

bool IsD3D12TopologyCompatible(int primitiveType, const D3D12GpuProgram* geometryProgram)
{
    if (geometryProgram == nullptr)
        return true;
    const D3D12PrimitiveInfo* info = GetD3D12PrimitiveInfo(primitiveType);
    return info != nullptr && geometryProgram->GetCount(D3D12GpuProgram::kInputPrimitive) == info->geometryInput;
}

D3D12Rect FlipD3D12RectVertically(const D3D12Rect& rect, int targetHeight)
{
    D3D12Rect flipped = rect;
    int top = targetHeight - rect.y - rect.height;
    int bottom = targetHeight - rect.y;
    // On a target 100 high, y 95 with height 10 gives top -5 and bottom 5, clipped to 0 and 5.
    if (top < 0)
        top = 0;
    if (bottom < top)
        bottom = top;
    flipped.y = top;
    flipped.height = bottom - top;
    return flipped;
}

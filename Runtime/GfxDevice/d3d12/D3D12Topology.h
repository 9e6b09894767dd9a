#pragma once
// What a primitive type is on Direct3D 12 (GfxPrimitiveType 0 triangles, 1 triangle strip, 2 quads,
// 3 lines, 4 line strip, 5 points), and the vertical mirroring of rectangles on back buffers.

#include <cstdint>

class D3D12GpuProgram;

struct D3D12PrimitiveInfo
{
    uint8_t geometryInput;     // the input-primitive code a geometry program must declare
    uint8_t topologyType;      // D3D12_PRIMITIVE_TOPOLOGY_TYPE of pipeline states
    uint8_t topology;          // D3D_PRIMITIVE_TOPOLOGY of draws
    uint8_t patchTopology;     // with a hull program (0: undefined)
};
// Null for types outside 0 to 5.
const D3D12PrimitiveInfo* GetD3D12PrimitiveInfo(int primitiveType);
// True without a geometry program, else whether it declares the type's input.
bool IsD3D12TopologyCompatible(int primitiveType, const D3D12GpuProgram* geometryProgram);

struct D3D12Rect
{
    int x, y, width, height;
    bool operator==(const D3D12Rect& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};
// Rows [y, y + h) of a target `targetHeight` high become [H - y - h, H - y), clipped at 0 (back buffers
// are drawn upside down against the engine's rectangles).
D3D12Rect FlipD3D12RectVertically(const D3D12Rect& rect, int targetHeight);

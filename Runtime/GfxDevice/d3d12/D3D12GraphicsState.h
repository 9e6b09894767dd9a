#pragma once
// The graphics state of a draw or clear: the device's requested copy (what the setters recorded) and
// the applied copy each command context keeps (what its list was last told). Applying compares the
// two and records only what differs.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Platform/Direct3D12/D3D12.h"

#include <cstdint>
#include <cstring>

class D3D12DescriptorHeap;

// The leading part of a render-target setup: compared as raw bytes.
struct D3D12RenderTargetBinding
{
    RenderSurfaceBase* color[kMaxSupportedRenderTargets];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t face;
    int32_t slice;
};

enum
{
    kD3D12StateScissor = 1 << 0,
    kD3D12StateSRGBWrite = 1 << 1,
    // Status: render targets must be bound again (the last bind was incomplete, or the back-buffer
    // surfaces were replaced).
    kD3D12StatusBindTargets = 1 << 0,
};

struct D3D12GraphicsState
{
    D3D12RenderTargetBinding targets;
    int32_t viewport[4];
    int32_t scissor[4];
    int32_t stencilRef;
    uint32_t flags;
    d3d12::ID3D12RootSignature* rootSignature;
    d3d12::ID3D12PipelineState* pipelineState;
    D3D12DescriptorHeap* heapPages[2];
    uint32_t status;

    // Nothing bound; the render-target setup kept when asked.
    void Reset(bool keepTargets)
    {
        const D3D12RenderTargetBinding targetsKept = targets;
        std::memset(this, 0, sizeof(*this));
        if (keepTargets)
            targets = targetsKept;
        stencilRef = -1;
    }
};

// The input assembly a list was last given by the draw path: each vertex slot's buffer (resource, size
// and stride; a view of a resource is fixed by them), the index buffer (16-bit indices) and the
// topology. A null resource or kD3D12UnknownTopology means "not known": the next draw sets it.
constexpr int kD3D12InputSlots = 4;
constexpr uint32_t kD3D12UnknownTopology = 0xFFFFFFFFu;

struct D3D12AppliedInputAssembly
{
    const d3d12::ID3D12Resource* vertexBuffers[kD3D12InputSlots];
    uint32_t vertexSizes[kD3D12InputSlots];
    uint32_t vertexStrides[kD3D12InputSlots];
    const d3d12::ID3D12Resource* indexBuffer;
    uint32_t indexSize;
    uint32_t topology;

    void Forget()
    {
        std::memset(this, 0, sizeof(*this));
        topology = kD3D12UnknownTopology;
    }
    static D3D12AppliedInputAssembly Forgotten()
    {
        D3D12AppliedInputAssembly input;
        input.Forget();
        return input;
    }
};

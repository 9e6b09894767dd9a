#pragma once

// The records a device client hands out in place of device objects. The client returns a record at
// once; the side that owns the real device (the worker, or the client itself when it forwards)
// creates the device object and stores it in the record. Resolve turns a record into its device
// object for a call on the real device.

#include "GfxDevice/GfxDevice.h"

// A render surface of the client: the common fields, the real device's surface, a spare value and
// what is known of the surface's contents.
struct ClientDeviceRenderSurface : public RenderSurfaceBase
{
    RenderSurfaceBase* realSurface;
    int32_t value;
    int32_t contentState;  // GfxSurfaceContentState
};
static_assert(sizeof(ClientDeviceRenderSurface) == 48, "client surface records are 48 bytes");

enum GfxSurfaceContentState
{
    kSurfaceContentUnknown = 0,
    kSurfaceContentCleared = 1,
    kSurfaceContentRendered = 2,
    kSurfaceContentSwitchedAway = 3
};

struct ClientDeviceBuffer : public GfxBuffer
{
    explicit ClientDeviceBuffer(GfxBufferKind kind_) : GfxBuffer(kind_) {}
    bool IsDataLost() const override { return lost; }
    void ReleaseData() override { lost = true; }

    GfxBuffer* realBuffer = nullptr;
    int32_t mode = 0;
    void* writeMemory = nullptr;  // the pending block of BeginBufferWrite
    uint64_t writeOffset = 0;
    uint64_t writeSize = 0;
    bool lost = false;
};

template <class DeviceState>
struct ClientDeviceState : public DeviceState
{
    const DeviceState* realState = nullptr;
};
typedef ClientDeviceState<DeviceBlendState> ClientDeviceBlendState;
typedef ClientDeviceState<DeviceDepthState> ClientDeviceDepthState;
typedef ClientDeviceState<DeviceStencilState> ClientDeviceStencilState;
typedef ClientDeviceState<DeviceRasterState> ClientDeviceRasterState;

// Stands for a VertexDeclaration: the channel layout and, once first needed, the real device's
// declaration for it.
struct ClientVertexDeclaration
{
    VertexChannelsLayout layout;
    VertexDeclaration* realDeclaration;
};

struct ClientGPUSkinningInfo
{
    GPUSkinningInfo* realInfo;
    int32_t boneCount;
};

// Compute program cells and constant-buffer records: the real handle (and the buffer's size).
struct ClientComputeProgram
{
    ComputeProgramHandle realHandle;
};
struct ClientConstantBuffer
{
    ConstantBufferHandle realHandle;
    uint32_t size;
};

inline ClientDeviceRenderSurface* AsClientSurface(RenderSurfaceBase* surface)
{
    return static_cast<ClientDeviceRenderSurface*>(surface);
}
inline ClientVertexDeclaration* AsClientDeclaration(VertexDeclaration* declaration)
{
    return reinterpret_cast<ClientVertexDeclaration*>(declaration);
}
inline ClientGPUSkinningInfo* AsClientSkinning(GPUSkinningInfo* info)
{
    return reinterpret_cast<ClientGPUSkinningInfo*>(info);
}

// Record -> device object, for calls on the real device. Everything else passes unchanged.
namespace gfxresolve
{
inline GfxBuffer* Resolve(GfxDevice&, GfxBuffer* buffer)
{
    return buffer ? static_cast<ClientDeviceBuffer*>(buffer)->realBuffer : nullptr;
}
inline RenderSurfaceBase* Resolve(GfxDevice&, RenderSurfaceBase* surface)
{
    return surface ? AsClientSurface(surface)->realSurface : nullptr;
}
inline RenderSurfaceHandle Resolve(GfxDevice&, RenderSurfaceHandle handle)
{
    return RenderSurfaceHandle(handle.object ? AsClientSurface(handle.object)->realSurface : nullptr);
}
template <class DeviceState>
inline const DeviceState* ResolveState(const DeviceState* state)
{
    return state ? static_cast<const ClientDeviceState<DeviceState>*>(state)->realState : nullptr;
}
inline const DeviceBlendState* Resolve(GfxDevice&, const DeviceBlendState* s) { return ResolveState(s); }
inline const DeviceDepthState* Resolve(GfxDevice&, const DeviceDepthState* s) { return ResolveState(s); }
inline const DeviceStencilState* Resolve(GfxDevice&, const DeviceStencilState* s) { return ResolveState(s); }
inline const DeviceRasterState* Resolve(GfxDevice&, const DeviceRasterState* s) { return ResolveState(s); }
// The real declaration is made on first use, by the side that calls the real device.
inline VertexDeclaration* Resolve(GfxDevice& real, VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return nullptr;
    ClientVertexDeclaration* record = AsClientDeclaration(declaration);
    if (record->realDeclaration == nullptr)
        record->realDeclaration = real.GetVertexDeclaration(record->layout);
    return record->realDeclaration;
}
inline GPUSkinningInfo* Resolve(GfxDevice&, GPUSkinningInfo* info)
{
    return info ? AsClientSkinning(info)->realInfo : nullptr;
}
inline ComputeProgramHandle Resolve(GfxDevice&, ComputeProgramHandle handle)
{
    return handle.object ? static_cast<ClientComputeProgram*>(handle.object)->realHandle : ComputeProgramHandle();
}
template <class T>
inline T&& Resolve(GfxDevice&, T&& value)
{
    return std::forward<T>(value);
}
}  // namespace gfxresolve

#pragma once
// The Direct3D 12 device. GfxDeviceD3D12Base holds what one recording context needs: the requested
// graphics state, the render-target and depth-stencil view heaps the targets are bound through, the
// viewport and scissor as the user gave them, and the back-buffer placeholder records. GfxDeviceD3D12,
// the core device the factory makes, also owns the frame machinery (fences, frame slots, command
// contexts, upload heap, submission thread), the main swap chain and the parameter blocks.

#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/d3d12/D3D12ConstantBlocks.h"
#include "GfxDevice/d3d12/D3D12DeviceFrames.h"
#include "GfxDevice/d3d12/D3D12GraphicsState.h"
#include "GfxDevice/d3d12/D3D12RenderSurface.h"
#include "GfxDevice/d3d12/D3D12ScreenResolution.h"

class D3D12CommandContext;
class D3D12SwapChain;

class GfxDeviceD3D12Base : public GfxDeviceNullDefaults
{
public:
    GfxDeviceD3D12Base();
    ~GfxDeviceD3D12Base() override;

    void InvalidateState() override;
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    bool IsValidState() override { return true; }

    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_UserViewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return (m_Requested.flags & kD3D12StateScissor) != 0; }
    RectInt GetScissorRect() override { return m_UserScissor; }
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return (m_Requested.flags & kD3D12StateSRGBWrite) != 0; }

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override { return m_Requested.targets.colorCount; }
    void SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    int RenderSurfaceStructMemorySize(bool colorSurface) override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source) override;

    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;

    // Not built yet: said once in the log ("d3d12: draws are not built yet; ...").
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override;
    void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;

    // The context being recorded (none while a submit is under way).
    virtual D3D12CommandContext* GetCurrentContext() = 0;

    // Binds the requested targets, scissor, viewport and stencil reference on the context where they
    // differ from what it applied; true when anything was recorded.
    bool ApplyGraphicsState(D3D12CommandContext& context);
    // Clears the bound targets within the viewport (nothing for a zero viewport).
    void ClearBoundTargets(D3D12CommandContext& context, uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil);

    const D3D12GraphicsState& GetRequestedState() const { return m_Requested; }
    D3D12GraphicsState& RequestedState() { return m_Requested; }

protected:
    // Binds the requested targets; true when the bind was complete.
    bool BindRenderTargets(D3D12CommandContext& context);
    void MakeRenderTargetView(const D3D12RenderSurface& surface, d3d12::D3D12_RENDER_TARGET_VIEW_DESC& desc) const;
    RectInt FlipForTarget(const RectInt& rect) const;

    D3D12GraphicsState m_Requested;
    RectInt m_UserViewport;
    RectInt m_UserScissor;
    d3d12::ID3D12DescriptorHeap* m_RTVHeap = nullptr;
    d3d12::ID3D12DescriptorHeap* m_DSVHeap = nullptr;
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE m_RTVStart{};
    d3d12::D3D12_CPU_DESCRIPTOR_HANDLE m_DSVStart{};
    uint32_t m_RTVIncrement = 0;
    int m_ColorViewsBound = 0;
    bool m_DepthViewBound = false;
};

class GfxDeviceD3D12 : public GfxDeviceD3D12Base
{
public:
    explicit GfxDeviceD3D12(bool graphicsJobs);
    ~GfxDeviceD3D12() override;

    // False when a step of the construction failed (said by a "d3d12: " line); the factory then
    // destroys the device and moves on.
    bool IsConstructed() const { return m_Constructed; }

    D3D12CommandContext* GetCurrentContext() override;
    D3D12DeviceFrames& GetFrames() { return *m_Frames; }
    D3D12SwapChain* GetMainSwapChain() { return m_MainSwapChain; }
    int GetPresentedFrameCount() const { return m_PresentedFrames; }

    bool UsesGraphicsJobs() const { return m_GraphicsJobs; }
    void PresentFrame() override;
    void Flush() override;
    void FinishRendering() override;
    bool IsThreaded() override { return false; }
    void* GetNativeGfxDevice() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    void* GetParameterBlock(int id, int size, const void* data);
    bool ActivateDisplay(int) override { return false; }
    bool SetActiveDisplay(int displayIndex) override;

    // The end-of-frame step: signal, rotate the frame slots, wait for the frame two back, recycle.
    void AdvanceFrame();

    // Buffers (D3D12DeviceBuffers.cpp). Static buffers written through BeginBufferWrite are written
    // into a CPU copy and uploaded by EndBufferWrite.
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    DynamicVBO* CreateDynamicVBO() override;

private:
    bool m_GraphicsJobs;
    bool m_Constructed = false;
    D3D12DeviceFrames* m_Frames = nullptr;
    D3D12SwapChain* m_MainSwapChain = nullptr;
    D3D12ConstantBlocks m_ParameterBlocks;
    int m_PresentedFrames = 0;
    int m_ActiveDisplay = 0;
    // Static buffers being written by the CPU: the buffer and its bytes until EndBufferWrite.
    struct StaticWrite
    {
        GfxBuffer* buffer;
        uint64_t offset;
        dynamic_array<uint8_t> bytes;
    };
    dynamic_array<StaticWrite*> m_StaticWrites;
};

// The core device while it exists (set by its constructor, cleared by its destructor).
GfxDeviceD3D12* GetD3D12CoreDevice();

#pragma once
// The Direct3D 12 device. GfxDeviceD3D12Base holds what one recording context needs: the binding state
// (requested graphics state, programs and their constant buffers, texture slots, the viewport and
// scissor as the user gave them), the parameter blocks, the render-target and depth-stencil view heaps
// the targets are bound through, and the back-buffer placeholder records; it records draws and clears
// into its command context. GfxDeviceD3D12, the core device the factory makes, also owns the frame
// machinery (fences, frame slots, command contexts, upload heap, submission thread), the caches of
// render states, pipeline states, root signatures and vertex declarations, and the main swap chain.
// Standalone GfxDeviceD3D12Base objects are graphics-jobs devices: each records one render job on a
// worker thread into a context of its own and reaches every shared object through the core device.

#include "Foundation/Containers/AtomicContainers.h"
#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/d3d12/D3D12BindingState.h"
#include "GfxDevice/d3d12/D3D12ConstantBlocks.h"
#include "GfxDevice/d3d12/D3D12DeviceFrames.h"
#include "GfxDevice/d3d12/D3D12GraphicsState.h"
#include "GfxDevice/d3d12/D3D12PipelineStates.h"
#include "GfxDevice/d3d12/D3D12RootSignature.h"
#include "GfxDevice/d3d12/D3D12RenderSurface.h"
#include "GfxDevice/d3d12/D3D12ScreenResolution.h"
#include "GfxDevice/d3d12/D3D12Skinning.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

class D3D12CommandContext;
class D3D12ComputeDevice;
struct D3D12ComputeBufferViews;
class D3D12DescriptorHeap;
class D3D12GpuProgram;
class D3D12SwapChain;
class GfxDeviceD3D12;
struct D3D12ConstantBlock;
struct D3D12ReadbackFormat;
struct D3D12TargetReadback;
class GpuProgramParameters;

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

    // Native access: the ID3D12Device. Textures made outside the engine are not taken in here: both
    // calls say so and do nothing.
    void* GetNativeGfxDevice() override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim) override;
    virtual void UpdateNativeTexture(TextureID texture, intptr_t nativeTexture);

    // Render surfaces: a committed texture of the format's typeless kind (registered in COMMON) and the
    // view description targets are bound with; the previous resource waits for its frame's fence.
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    // Texture bindings by stage (1 vertex to 5 domain) and slot: the texture id read through each of
    // the 32 shader-resource slots and the id whose sampler each of the 32 sampler slots holds (-1 none).
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    // Every slot holding the id becomes empty (and samplers are bound again by the next draw).
    void UnbindTexture(TextureID texture);
    void ResetTextureSlots(int stage);
    int32_t GetBoundTexture(int stage, int slot) const { return m_BoundTextures[stage][slot]; }
    int32_t GetBoundSampler(int stage, int slot) const { return m_BoundSamplers[stage][slot]; }
    // A compute buffer read by a graphics stage (1 vertex to 5 domain) through shader-resource slot
    // `slot`: the buffer's view (the null buffer view for an id without one) instead of a texture.
    void SetStageComputeBuffer(int stage, int slot, ComputeBufferID buffer);
    uint32_t GetBoundComputeBuffer(int stage, int slot) const { return m_Binding.computeBuffers[stage][slot]; }
    // Random-write targets of draws: unordered-access slot `index` (0 to 7) of every stage takes the
    // render texture's or the compute buffer's view; the table is bound beside the render targets.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTargets() override { return m_Binding.hasRandomWriteTargets; }
    uint32_t GetRandomWriteTexture(int index) const { return m_Binding.randomWriteTextures[index]; }
    uint32_t GetRandomWriteBuffer(int index) const { return m_Binding.randomWriteBuffers[index]; }

    // The context being recorded (a job device's own; none while a submit is under way).
    virtual D3D12CommandContext* GetCurrentContext() { return m_Context; }

    // Render states: a job device asks the core device's caches; both store handles in the requested
    // pipeline-state key.
    DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& desc) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetOddNegativeScale(bool odd) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() override { return (m_RequestedKey.flags & 8) != 0; }
    void SetInvertProjectionMatrix(bool invert) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    // Buffers: created, written and deleted by the core device (a job device forwards).
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    DynamicVBO* CreateDynamicVBO() override;

    // Programs and their constant buffers, and draws (D3D12Draw.cpp).
    void CreateConstantBuffer(int id, int size, const void* data) override;
    void* GetParameterBlock(int id, int size, const void* data);
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const ShaderPropertySheet& properties,
                              const ShaderPropertySheet* globals) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              const uint8_t* const* parameterData) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(ShaderType stage) override;
    void DestroyGpuProgramVariant(GpuProgramVariant* variant) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override;
    void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    // True without a geometry program, else whether its input primitive is the topology's.
    bool IsTopologyCompatible(int topology) const;
    // The stages' constant-buffer and built-in matrix targets looked up again in this device's
    // parameter blocks (after the binding state was copied from another device).
    void ResolveConstantBuffers();

    // The pipeline state of the key and the root signature, from the core device's caches (the last
    // lookup of this device is kept and compared first).
    d3d12::ID3D12PipelineState* GetGraphicsPipelineState(const D3D12PipelineStateKey& key);
    D3D12RootSignature* GetRootSignature(const D3D12RootSignatureKey& key);
    const D3D12PipelineStateKey& GetRequestedPipelineKey() const { return m_RequestedKey; }
    const D3D12RootSignatureKey& GetRequestedRootKey() const { return m_RequestedRootKey; }
    D3D12GpuProgram* GetActiveProgram(int stage) const { return stage >= 0 && stage < 6 ? m_Programs[stage] : nullptr; }
    int GetParameterBlockCount() const { return static_cast<int>(m_ParameterBlocks.Size()); }

    // Graphics jobs (D3D12GraphicsJobs.cpp): the core device's state copied into this job device (its
    // context is taken by the job's thread); and the device made empty again for the idle pool.
    void PrepareAsJobDevice(GfxDeviceD3D12& core);
    // On the thread that runs the job: one of that thread's own contexts, reset there; false when
    // none can be made.
    bool TakeOwnJobContext();
    int GetJobContextOwner() const { return m_JobContextOwner; }
    void ReturnFromJob();
    // The frame statistics this job device counted since it was prepared, added to `into` (the core's)
    // and cleared here.
    void MoveJobStatsInto(GfxFrameStats& into);
    bool IsJobDevice() const { return m_IsJobDevice; }
    // Job devices read nothing back.
    bool CaptureScreenshot(int, int, int, int, uint8_t*) override { return false; }
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }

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
    void SetRandomWriteTarget(int index, uint32_t texture, uint32_t buffer);
    // Every texture and sampler slot holding the id becomes empty.
    void ClearTextureSlots(TextureID texture);
    // The view heaps go before the module's device is released.
    void ReleaseViewHeaps();

    void SetShaderPrograms(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* streams);
    void ApplyProgramParameters(int stage, const GpuProgramParameters& parameters, const uint8_t* stream);
    void ResolveStageTargets(int stage);
    void WriteBuiltinMatrices();
    // Everything a draw needs on the context; false when the draw must not be recorded.
    bool PrepareDraw(D3D12CommandContext& context, int topology, const D3D12VertexDeclaration* declaration);
    bool ApplyDescriptorTables(D3D12CommandContext& context, const D3D12RootSignature& signature, bool rootChanged);
    // The table of unordered-access views of the random-write targets (the root key's UAV count).
    void ApplyRandomWriteTable(D3D12CommandContext& context, const D3D12RootSignature& signature, D3D12DescriptorHeap& page);
    // The compute buffers the stream binds after its textures: (parameter index, buffer id) pairs up to
    // an index of 0xFFFFFFFF.
    void BindStreamComputeBuffers(int stage, const GpuProgramParameters& parameters, const uint8_t* cursor);
    D3D12UploadAllocation AllocateUpload(D3D12CommandContext& context, uint32_t size, uint32_t alignment);
    // Forgets the last lookups and the sampler tables the last draw bound.
    void ForgetLastLookups();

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
    int32_t m_BoundTextures[6][32];
    int32_t m_BoundSamplers[6][32];
    uint32_t m_BindingEpoch = 0;  // moves whenever a texture id is unbound everywhere

    // The rest of the binding state: programs, parameter tables, the requested keys, and the blocks
    // each stage's constant buffers and built-in matrices are written into (a trivially copied record).
    D3D12BindingState m_Binding{};
    D3D12PipelineStateKey& m_RequestedKey = m_Binding.pipelineKey;
    D3D12RootSignatureKey& m_RequestedRootKey = m_Binding.rootKey;
    D3D12GpuProgram** const m_Programs = m_Binding.programs;

    // The frames whose resources this device's uploads and descriptor pages come from (the core's),
    // and a job device's own context while it records.
    D3D12DeviceFrames* m_Frames = nullptr;
    D3D12CommandContext* m_Context = nullptr;
    int m_JobContextOwner = -1;   // a job device: the slot of the thread whose context it records into
    bool m_IsJobDevice = false;
    D3D12ConstantBlocks m_ParameterBlocks;
    std::vector<uint8_t> m_ParameterScratch;
    // Camera matrices (bit per built-in matrix index) changed since the bound programs' values
    // were applied: written into their blocks again before the next draw.
    uint32_t m_CameraMatricesDirty = 0;
    // The last lookups, and the sampler tables the last draw bound (list, signature, page, ids).
    D3D12PipelineStateKey m_LastPipelineKey{};
    d3d12::ID3D12PipelineState* m_LastPipelineState = nullptr;
    bool m_LastPipelineValid = false;
    D3D12RootSignatureKey m_LastRootKey{};
    D3D12RootSignature* m_LastRootSignature = nullptr;
    const d3d12::ID3D12GraphicsCommandList* m_SamplerTablesList = nullptr;
    const d3d12::ID3D12RootSignature* m_SamplerTablesSignature = nullptr;
    const D3D12DescriptorHeap* m_SamplerTablesPage = nullptr;
    int32_t m_SamplerTablesIds[6][32] = {};
    uint32_t m_SamplerTablesEpoch = 0;
    D3D12UploadAllocation m_NullConstants{};
    uint64_t m_NullConstantsFrame = ~uint64_t(0);
    // Per stage, the resource table the last draw bound: its list, page and root signature, the
    // source view of each shader-resource slot and the upload of each constant buffer.
    struct ResourceTable
    {
        const d3d12::ID3D12GraphicsCommandList* list = nullptr;
        const D3D12DescriptorHeap* page = nullptr;
        const d3d12::ID3D12RootSignature* signature = nullptr;
        uint32_t srvs = 0;
        uint32_t cbvs = 0;
        size_t views[32];
        uint64_t buffers[16];
        uint32_t sizes[16];
        // The other's counts and the entries they cover (the rest is never read). Tables hold a
        // few entries: plain loops, no library calls.
        void Assign(const ResourceTable& other)
        {
            srvs = other.srvs;
            cbvs = other.cbvs;
            for (uint32_t i = 0; i < srvs; ++i)
                views[i] = other.views[i];
            for (uint32_t i = 0; i < cbvs; ++i)
            {
                buffers[i] = other.buffers[i];
                sizes[i] = other.sizes[i];
            }
        }
        bool Holds(const ResourceTable& other) const
        {
            if (srvs != other.srvs || cbvs != other.cbvs)
                return false;
            for (uint32_t i = 0; i < srvs; ++i)
                if (views[i] != other.views[i])
                    return false;
            for (uint32_t i = 0; i < cbvs; ++i)
                if (buffers[i] != other.buffers[i] || sizes[i] != other.sizes[i])
                    return false;
            return true;
        }
    };
    ResourceTable m_ResourceTables[5];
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
    // Job data is dropped after the work submitted before its release (through the submission thread).
    void ReleaseSharedRendererScene(ThreadSharedObject* scene) override;
    bool IsThreaded() override { return false; }
    // The texture's ID3D12Resource from the texture table (null for an id without one).
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    // Read-back (D3D12ReadBack.cpp): screenshots (8-bit targets), ReadPixels into an image, compute
    // buffers; each waits for the graphics processor.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    // Additional displays (D3D12SwapChain.cpp): a window and swap chain of their own each.
    bool ActivateDisplay(int displayIndex) override;
    bool SetActiveDisplay(int displayIndex) override;
    D3D12SwapChain* GetActiveSwapChain();
    // Resolves the swap chain's back buffer, submits the current context, queues the present and
    // advances the back buffer; the end of the frame follows only with endOfFrame.
    void SubmitAndPresent(D3D12SwapChain& chain, bool endOfFrame);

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
    // Taken around buffer creation, writes and deletion while graphics jobs are on.
    std::recursive_mutex& GetBufferLock() { return m_BufferLock; }

    // Textures (D3D12DeviceTextures.cpp): each first unbinds the id from every slot.
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage,
                         TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height,
                                TextureFormat format, TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, TextureFormat format,
                           int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, TextureFormat format,
                         int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, int dataSize, int elementSize, int width, int height, int depth,
                              TextureFormat format, int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace) override;
    void DeleteTexture(TextureID texture) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, int filter, int wrapU, int wrapV, int anisoLevel, bool hasMipMap,
                          float mipBias, TextureColorSpace colorSpace, int shadowSamplingMode) override;

    // Resolves, copies, mips and grabs (D3D12Copies.cpp).
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, TextureID destination,
                            int destinationElement, int destinationMip, int destinationMipCount) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, int sourceX, int sourceY, int width,
                           int height, TextureID destination, int destinationElement, int destinationMip, int destinationMipCount,
                           int destinationX, int destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination, int x, int y, int width, int height) override;
    // Render textures that make their own mips get them when they stop being targets.
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    // Each level of a mip-mapped colour surface drawn from the one above (face 0 to 5 of a cube).
    void GenerateMipsWithBlit(D3D12RenderSurface& surface, int face);
    int GetBlitDrawCount() const { return m_BlitDraws; }

    // Render states, vertex declarations, pipeline states and root signatures (D3D12Draw.cpp): the
    // caches every device of this core shares; lookups may come from job devices on worker threads.
    DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& desc) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    // The cached object of the key, created on first sight (a failed creation is kept as none).
    d3d12::ID3D12PipelineState* LookupGraphicsPipelineState(const D3D12PipelineStateKey& key);
    D3D12RootSignature* LookupRootSignature(const D3D12RootSignatureKey& key);
    size_t GetPipelineStateCount();
    // The views of a compute buffer, or null (no compute device yet, or no such id).
    D3D12ComputeBufferViews* FindComputeBufferViews(ComputeBufferID id);

    // Graphics jobs (D3D12GraphicsJobs.cpp): with graphics jobs on, render jobs are recorded on job
    // devices by the job system's workers and their lists executed after the core's, in job order.
    void ExecuteAsync(int count, GfxAsyncCommandFunc function, GfxAsyncCommand** commands, ThreadSharedObject* userData,
                      GfxJobDependency dependency) override;
    void CopyContextDataFrom(const GfxDevice& other) override;
    // A job device from the idle pool, or a new one; and back into the pool.
    GfxDeviceD3D12Base* TakeJobDevice();
    void ReturnJobDeviceToPool(GfxDeviceD3D12Base* device);
    int GetIdleJobDeviceCount();
    // Whether the last ExecuteAsync took its job arrays from the temporary allocator (tests).
    bool LastJobArraysWereAllocated() const { return m_LastJobArraysAllocated; }

    // Compute (D3D12Compute.cpp): programs, constant buffers, compute buffers, dispatches and
    // indirect procedural draws, through the device's D3D12ComputeDevice (made on first use).
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint64_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* outHandles) override;
    void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles) override;
    void UpdateComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask, const uint8_t* data,
                                      const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* textureBindPoints, uint32_t samplerCount,
                                const uint32_t* samplers, uint32_t inputBufferCount, const ComputeBufferID* inputBuffers,
                                const int* inputBindPoints, uint32_t outputBufferCount, const ComputeBufferID* outputBuffers,
                                const uint32_t* outputBindPointsAndCounterModes) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    void CreateComputeBuffer(ComputeBufferID id, uint64_t count, uint64_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, uint64_t size) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, uint64_t size) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset) override;
    void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    D3D12ComputeDevice& GetCompute();

    // GPU skinning (D3D12Skinning.cpp): bone buffers, and the pass that writes a mesh's skinned vertices
    // into the renderer's buffer with one of the twelve skinning programs.
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses) override;
    void SkinOnGPU(const VertexStreamSource* sourceStreams, GfxBuffer* destination, GPUSkinningInfo* info, GfxBuffer* boneBuffer,
                   int vertexCount, int bonesPerVertex, int channelMask, bool lastThisFrame) override;
    const D3D12SkinningShaderTable& GetSkinningShaders() const { return m_SkinningShaders; }

private:
    // Records the rectangle of the active colour target 0 into a read-back buffer and waits for it;
    // false when there is no readable target or the rectangle leaves it (said with `reportBounds`).
    bool RecordActiveTargetReadback(int left, int bottom, int width, int height, bool eightBitOnly, bool reportBounds,
                                    D3D12ReadbackFormat& format, D3D12TargetReadback& readback);

    // Compute objects go before the frames that release their resources.
    void DestroyComputeObjects();
    // The skinning program's pipeline state for table entry `index`, made on first use (a failure is
    // said once and kept).
    d3d12::ID3D12PipelineState* GetSkinningPipelineState(int index, d3d12::ID3D12RootSignature* rootSignature);
    void ReleaseSkinningStates();

    bool m_GraphicsJobs;
    bool m_Constructed = false;
    D3D12ComputeDevice* m_Compute = nullptr;
    D3D12SkinningShaderTable m_SkinningShaders;
    d3d12::ID3D12PipelineState* m_SkinningStates[12] = {};
    bool m_SkinningStateFailed[12] = {};
    D3D12SwapChain* m_MainSwapChain = nullptr;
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

    void ReleaseDrawObjects();
    void DestroyJobDevices();

    std::mutex m_StateLock;
    std::shared_mutex m_CacheLock;
    std::recursive_mutex m_BufferLock;
    D3D12StateCopies<GfxBlendState, DeviceBlendState> m_BlendStates;
    D3D12StateCopies<GfxDepthState, DeviceDepthState> m_DepthStates;
    D3D12StateCopies<GfxStencilState, DeviceStencilState> m_StencilStates;
    D3D12StateCopies<GfxRasterState, DeviceRasterState> m_RasterStates;
    D3D12VertexDeclarationCache m_Declarations;
    std::unordered_map<D3D12RootSignatureKey, D3D12RootSignature*, D3D12KeyHash<D3D12RootSignatureKey>, D3D12KeyEqual<D3D12RootSignatureKey>>
        m_RootSignatures;
    std::unordered_map<D3D12PipelineStateKey, d3d12::ID3D12PipelineState*, D3D12KeyHash<D3D12PipelineStateKey>,
                       D3D12KeyEqual<D3D12PipelineStateKey>>
        m_PipelineStates;
    // Idle job devices: a lock-free queue (the core takes, the submission thread returns) whose nodes
    // come from a pool of their own; and every job device made (destroyed with the core).
    AtomicQueue* m_IdleJobDevices = CreateAtomicQueue();
    AtomicStack* m_IdleJobNodes = CreateAtomicStack();
    std::atomic<int> m_IdleJobDeviceCount{0};
    std::mutex m_JobDeviceLock;
    std::vector<GfxDeviceD3D12Base*> m_AllJobDevices;
    bool m_LastJobArraysAllocated = false;
    bool m_JobsAnnounced = false;
    // The blit: a full-target quad of the built-in programs sampling one view (a 2D texture, or one
    // slice of a 2D array) into one target; without a uv rectangle the quad buffers are drawn.
    d3d12::ID3D12PipelineState* GetBlitPipelineState(d3d12::ID3D12RootSignature* root, uint32_t format, bool arraySource);
    bool BlitIntoSurface(D3D12CommandContext& context, d3d12::D3D12_CPU_DESCRIPTOR_HANDLE sourceView, d3d12::ID3D12Resource* target,
                         const d3d12::D3D12_RENDER_TARGET_VIEW_DESC& targetView, int width, int height, const float uv[4],
                         bool arraySource = false);
    void ReleaseBlitter();
    struct D3D12Blitter* m_Blitter = nullptr;
    int m_BlitDraws = 0;
};

// The core device while it exists (set by its constructor, cleared by its destructor).
GfxDeviceD3D12* GetD3D12CoreDevice();
// The submission thread's return of a graphics-jobs device to the core's idle pool.
void ReturnD3D12JobDeviceToCore(void* jobDevice);

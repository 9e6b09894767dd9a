#pragma once
// The Direct3D 11 device: its state caches (blend, depth, stencil, raster descriptions and the
// Direct3D objects made from them at draw time), the current draw state behind redundancy checks,
// render-target binding with the back-buffer proxies, render surfaces, textures (its resource store)
// and presentation through the swap chain.

#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/d3d11/D3D11Buffers.h"
#include "GfxDevice/d3d11/D3D11ConstantBuffers.h"
#include "GfxDevice/d3d11/D3D11Programs.h"
#include "GfxDevice/d3d11/D3D11Skinning.h"
#include "GfxDevice/d3d11/D3D11Surfaces.h"
#include "GfxDevice/d3d11/D3D11Textures.h"
#include "Platform/Direct3D11/D3D11.h"

#include <array>
#include <deque>
#include <map>
#include <vector>

// The two camera blocks ("QorvaStereoGlobals" and "QorvaStereoGlobals_LeftRight"): eight slots of two
// matrices, the eye positions and the texture scale-offsets.
constexpr uint32_t kD3D11CameraBlockSize = 1088;

struct D3D11CachedBlendState
{
    DeviceBlendState state;
    ID3D11BlendState* object;
};

class D3D11GfxDevice : public GfxDeviceNullDefaults
{
public:
    D3D11GfxDevice();
    ~D3D11GfxDevice() override;

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetStereoMatrix(MonoOrStereoscopicEye eye, int kind, const Matrix4x4f& matrix) override;
    void SetStereoConstantBuffers(int leftId, int rightId, int monoId, int size) override;
    void SaveStereoConstants() override;
    void RestoreStereoConstants() override;

    DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() override { return m_Wireframe; }
    void SetOddNegativeScale(bool odd) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorEnabled; }
    RectInt GetScissorRect() override { return m_ScissorRect; }
    void SetStereoViewport(StereoscopicEye eye, const RectInt& rect) override;
    // Both eyes' scissor rectangles (top-left origin, not flipped); the selected eye's is set at once.
    void SetStereoScissorRects(const RectInt* rects) override;
    RectInt GetStereoViewport(StereoscopicEye eye) override;
    void SetStereoActiveEye(int eyeMask) override { m_ActiveEyeMask = eyeMask; }
    // Stereo render mode: 0 none, 1 one draw per eye, 2 instanced.
    void SetSinglePassStereo(SinglePassStereo mode) override;
    int GetEyeSelector() const { return m_EyeSelector; }

    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, int filter, int wrapU, int wrapV, int anisoLevel, bool hasMipMap,
                          float mipBias, TextureColorSpace colorSpace, int shadowSamplingMode) override;
    bool IsShaderActive(ShaderType stage) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const ShaderPropertySheet& properties,
                              const ShaderPropertySheet* globals) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              const uint8_t* const* parameterData) override;
    void DestroyGpuProgramVariant(GpuProgramVariant* variant) override;
    void DestroyGpuProgram(GpuProgram* program) override;

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    DynamicVBO* CreateDynamicVBO() override;
    // The shared buffer of (name id, size) a program declares (D3D11ConstantBuffers::Create).
    void CreateConstantBuffer(int id, int size, const void* data) override;

    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override;
    void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void BeforeDrawCall() override;

    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override;
    void SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    int RenderSurfaceStructMemorySize(bool colorSurface) override;
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle&) override {}
    void SetSurfaceUseResolvedBuffer(RenderSurfaceBase*, uint32_t, uint32_t) override {}

    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim) override;
    void UnregisterNativeTexture(TextureID texture) override;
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
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                                          TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize, int rowPitch) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeGfxDevice() override;

    bool IsThreaded() override { return false; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void Flush() override;
    void FinishRendering() override;

    // Copies, read-back and grabs (D3D11Readback.cpp).
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, TextureID destination,
                            int destinationElement, int destinationMip, int destinationMipCount) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, int sourceX, int sourceY, int width,
                           int height, TextureID destination, int destinationElement, int destinationMip, int destinationMipCount,
                           int destinationX, int destinationY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination, int x, int y, int width, int height) override;
    // The internal blit: the view sampled (point, clamped) over the whole target, texture coordinates
    // (s0, t0) at the bottom left to (s1, t1) at the top right.
    void DrawBlitQuad(float s0, float t0, float s1, float t1, ID3D11ShaderResourceView* view);

    RenderTextureFormat GetDefaultRTFormat() override { return 0; }
    int GetBackBufferCount() override { return 1; }
    // Random-write (unordered-access) targets bound beside the render targets, slots 0 to 7.
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;

    // Compute: programs, the kernels' constant buffers, compute buffers with their views, resources
    // bound for the next dispatch (D3D11Compute.cpp).
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint64_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* outHandles) override;
    void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles) override;
    void UpdateComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask, const uint8_t* data,
                                      const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override;
    void CreateComputeBuffer(ComputeBufferID id, uint64_t count, uint64_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, uint64_t size) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, uint64_t size) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset) override;
    // Textures (low 16 bits slot, high 16 bits sampler slot, 0xFFFF none), built-in samplers (index
    // << 16 | slot), input buffers, and outputs (bind point bit 31: the entry is a texture id).
    void UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* textureBindPoints, uint32_t samplerCount,
                                const uint32_t* samplers, uint32_t inputBufferCount, const ComputeBufferID* inputBuffers,
                                const int* inputBindPoints, uint32_t outputBufferCount, const ComputeBufferID* outputBuffers,
                                const uint32_t* outputBindPointsAndCounterModes) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t argumentsOffset) override;
    bool IsComputeEnabled() const { return m_ComputeEnabled; }

    // GPU skinning through stream output (D3D11Skinning.cpp): stride is the bones a vertex, flags the
    // channel set, and the last call of a batch restores the context's state.
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses) override;
    void SkinOnGPU(const VertexStreamSource* sourceStreams, GfxBuffer* destination, GPUSkinningInfo* info, GfxBuffer* boneBuffer,
                   int vertexCount, int stride, int flags, bool lastThisFrame) override;
    // The programs of a channel set (1, 3, 129, 131) and bone count (1, 2, 4), made once; null for others.
    const D3D11StreamOutSkinningEntry* GetStreamOutSkinningShaders(uint32_t channelSet, int bones);
    bool HasActiveRandomWriteTargets() override { return m_RandomWriteWatermark != -1; }
    bool ActivateDisplay(int displayIndex) override;
    bool SetActiveDisplay(int displayIndex) override;
    void OnDeviceCreated(bool) override {}

    // The draw-time resolution of the depth-stencil and raster objects (depth-stencil first).
    void ApplyDepthStencilState();
    void ApplyRasterState();
    // Takes a texture id off every stage slot it is bound to.
    void UnbindTexture(TextureID texture);
    // Binds surfaces as render targets (the proxies stand for the actual back buffer).
    void SetD3D11RenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mip, CubemapFace face, int slice,
                               bool force);

    // Programs of stages 1 to 5 with their parameter blocks and value streams (index 0 not read): the
    // active constant-buffer list is rebuilt from them.
    void SetShaderPrograms(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const uint8_t* const* streams);
    void SetActiveInputSignature(const D3D11InputSignature* signature) { m_ActiveVSInputSignature = signature; }
    const D3D11InputSignature* GetActiveInputSignature() const { return m_ActiveVSInputSignature; }
    // A compute buffer read by a stage's program at a bind point.
    void SetShaderBuffer(int stage, int bindPoint, ComputeBufferID buffer);
    D3D11InputLayoutCache& GetInputLayoutCache() { return m_InputLayouts; }
    const dynamic_array<D3D11ConstantBuffer*>& GetActiveConstantBuffers() const { return m_ActiveConstantBuffers; }

    D3D11ResourceStore& GetResourceStore() { return m_Textures; }
    D3D11ConstantBuffers& GetConstantBuffers() { return m_ConstantBuffers; }
    int GetGPUCount() const { return m_GPUCount; }
    int GetActiveGPUIndex() const { return m_ActiveGPUIndex; }
    size_t GetQueuedFrameQueryCount() const { return m_FrameQueries.size(); }
    int32_t GetBoundTextureID(int stage, int slot) const { return m_BoundTextureIDs[stage][slot]; }
    D3D11ColorSurface* GetColorProxy() { return m_ColorProxy; }
    D3D11DepthSurface* GetDepthProxy() { return m_DepthProxy; }
    // Records the presented frame's event query and waits for the oldest past the queued-frame limit.
    void QueueFrameQuery();
    // Sets the viewport rectangle on the context (back buffers are flipped within the target height).
    void ApplyViewport();

private:
    void ResetCachedStateD3D11();
    bool CheckCopyTextureFormats(const D3D11TextureRecord* source, const D3D11TextureRecord* destination);
    ID3D11Texture2D* BoundTargetForReading(struct D3D11BoundColor& bound, D3D11_TEXTURE2D_DESC& desc);
    // The texture to read a target from: itself, or its resolve into a cache entry when multisampled.
    D3D11ResolveTexture* ResolveForReading(ID3D11Texture2D* texture, const D3D11_TEXTURE2D_DESC& desc, RenderTextureFormat format, bool sRGB);
    void GrabThroughBlit(RenderSurfaceHandle color, RenderSurfaceHandle depth, ID3D11ShaderResourceView* view, int x, int y, int width,
                         int height, int sourceWidth, int sourceHeight);
    void ApplyPendingSRGB();
    // Stereo mode 1's eye switch: the other eye, its viewport, its scissor rectangle when the test is
    // on, and the active constant buffers that have per-eye alternates bound again for it.
    void SwitchStereoEye();
    // Stereo mode 1 from its start: the left eye selected, its viewport set.
    void EnterSideBySideStereo();

    // Where a stage's program keeps one of the six built-in object matrices: its buffer and offset.
    struct BuiltinMatrixTarget
    {
        D3D11ConstantBuffer* buffer;
        uint32_t offset;
    };
    void WriteBuiltinMatrices();
    // The camera buffers: "QorvaDrawCallInfo", the two stereo blocks, the eye-index buffers and their
    // alternates; a write goes to the block's CPU copy and (when its bytes differ) to its buffer.
    void CreateCameraConstantBuffers();
    void WriteCameraBlock(int block, uint32_t offset, const void* bytes, uint32_t size);

    D3D11ResourceStore m_Textures;
    D3D11ConstantBuffers m_ConstantBuffers;
    D3D11InputLayoutCache m_InputLayouts;
    D3D11ShaderProgram* m_ActivePrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* m_ActiveProgramParams[kShaderTypeCount] = {};
    ID3D11DeviceChild* m_BoundShaders[kShaderTypeCount] = {};
    BuiltinMatrixTarget m_BuiltinTargets[kShaderTypeCount][kShaderInstanceMatrixCount] = {};
    uint32_t m_BuiltinEntriesUsed = 0;  // bit e: some stage uses built-in matrix e
    dynamic_array<D3D11ConstantBuffer*> m_ActiveConstantBuffers{kMemGfxDevice};
    const D3D11InputSignature* m_ActiveVSInputSignature = nullptr;
    std::vector<uint8_t> m_ParameterScratch;
    uint8_t m_StereoConstants[2][kD3D11CameraBlockSize] = {};
    uint8_t m_SavedStereoConstants[kD3D11CameraBlockSize] = {};
    D3D11ConstantBuffer* m_StereoCBs[2] = {};
    D3D11ConstantBuffer* m_DrawCallInfoCB = nullptr;
    bool m_StereoConstantsSaved = false;
    ID3D11InputLayout* m_CurrentInputLayout = nullptr;
    ID3D11Buffer* m_CurrentIndexBuffer = nullptr;
    ID3D11Buffer* m_CurrentVertexBuffers[kMaxVertexStreamSources] = {};
    UINT m_CurrentStrides[kMaxVertexStreamSources] = {};
    std::map<std::array<uint8_t, sizeof(GfxBlendState)>, D3D11CachedBlendState> m_BlendStates;
    std::map<std::array<uint8_t, sizeof(GfxDepthState)>, DeviceDepthState> m_DepthStates;
    std::map<std::array<uint8_t, sizeof(GfxStencilState)>, DeviceStencilState> m_StencilStates;
    std::map<std::array<uint8_t, sizeof(GfxRasterState)>, DeviceRasterState> m_RasterStates;
    std::map<std::array<uint8_t, 16>, ID3D11RasterizerState*> m_D3DRasterizerStates;
    std::map<std::array<uint8_t, 16>, ID3D11DepthStencilState*> m_D3DDepthStencilStates;

    int32_t m_BoundTextureIDs[kShaderTypeCount][32];
    int32_t m_BoundSamplerIDs[kShaderTypeCount][32];
    uint32_t m_CurrentTopology = 0;
    const D3D11CachedBlendState* m_CurrentBlendState = nullptr;
    const DeviceRasterState* m_CurrentRasterState = nullptr;
    const DeviceDepthState* m_CurrentDepthState = nullptr;
    const DeviceStencilState* m_CurrentStencilState = nullptr;
    ID3D11RasterizerState* m_AppliedRasterState = nullptr;
    ID3D11DepthStencilState* m_AppliedDepthStencilState = nullptr;
    int32_t m_StencilRef = 0;
    int32_t m_AppliedStencilRef = -1;
    bool m_TargetCullingFlip = false;
    bool m_Wireframe = false;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_AppliedSRGBWrite = false;
    RectInt m_Viewport{0, 0, 0, 0};
    RectInt m_AppliedViewport{0, 0, 0, 0};
    RectInt m_ScissorRect{0, 0, 0, 0};
    RectInt m_EyeViewports[2] = {};
    RectInt m_EyeScissorRects[2] = {};
    int32_t m_EyeSelector = 2;
    int32_t m_ActiveEyeMask = 3;
    int m_GPUCount = 1;
    int m_ActiveGPUIndex = 0;
    std::deque<ID3D11Query*> m_FrameQueries;
    int m_ActiveDisplay = 0;
    int m_RandomWriteWatermark = -1;
    bool m_ComputeEnabled = true;
    TextureID m_RandomWriteTextures[8] = {};
    ComputeBufferID m_RandomWriteBuffers[8] = {};

    D3D11ResolveTextureCache m_ResolveTextures;
    D3D11StreamOutSkinning m_Skinning;
    ID3D11VertexShader* m_BlitVertexShader = nullptr;
    ID3D11PixelShader* m_BlitPixelShader = nullptr;
    ID3D11InputLayout* m_BlitInputLayout = nullptr;
    ID3D11Buffer* m_BlitVertices = nullptr;
    bool m_BlitFailed = false;

    D3D11ColorSurface* m_ColorProxy = nullptr;
    D3D11DepthSurface* m_DepthProxy = nullptr;
};

// The device factory: loads and creates Direct3D 11, fills the capabilities and makes the device;
// null (with the reason logged) when Direct3D 11 cannot be created.
GfxDevice* D3D11CreateGfxDevice();

// The render-target binding last made: the actual surface of colour target 0 (the back buffer's record
// for its proxy) with its view and face, and the surfaces as engine code gave them.
struct D3D11BoundColor
{
    D3D11ColorSurface* surface;
    ID3D11RenderTargetView* view;
    int face, mip, slice;
    int colorCount;
    RenderSurfaceBase* colors[8];
    RenderSurfaceBase* depth;
};
D3D11BoundColor GetD3D11BoundColor();
D3D11GfxDevice* GetD3D11GfxDevice();

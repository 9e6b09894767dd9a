/*
 * Carries out the engine's rendering calls on one Direct3D 9 device. State objects are made once,
 * kept in maps and bound by pointer, while further setters go through remembered values. Programs
 * fill two constant caches that are flushed before a draw, after the built-in matrices have been
 * written. Bound buffers, textures, targets and shaders are remembered too, so these records have
 * to be cleared whenever the device loses its state or a remembered object is destroyed. Device
 * loss is a flag that the frame cycle consults, and a reset has to follow the release of whatever
 * cannot survive it.
 */
#pragma once
// The Direct3D 9 device: render state behind caches (a Direct3D call only on a change), clears and
// draws from vertex and index buffers with their declarations, vertex and pixel programs with their
// register caches of constants, the frame cycle with its queued-frame limit and device-loss recovery, secondary displays,
// textures and samplers, render surfaces and targets with the back-buffer proxies, resolves and
// read-back.

#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/d3d9/D3D9Buffers.h"
#include "GfxDevice/d3d9/D3D9Context.h"
#include "GfxDevice/d3d9/D3D9Programs.h"
#include "GfxDevice/d3d9/D3D9Textures.h"

#include <array>
#include <deque>
#include <map>
#include <set>
#include <vector>

// Pairs the engine's state with its Direct3D form. CreateBlendState hands out a DeviceBlendState
// pointer while m_CurrentBlend points at this struct, and the two share an address while state is
// the first member. The depth and stencil structs below follow the same layout.
struct D3D9BlendState
{
    DeviceBlendState state;
    // Red is 1, green 2, blue 4 and alpha 8, so writing red and alpha only gives 9.
    DWORD writeMask;  // in D3DRS_COLORWRITEENABLE order
};
struct D3D9DepthState
{
    DeviceDepthState state;
    DWORD function;
};
struct D3D9StencilState
{
    DeviceStencilState state;
    // Direct3D 9 selects between its two stencil sets by winding, clockwise or counter-clockwise,
    // and not by front or back. Which of these groups belongs to which set therefore depends on
    // the winding that currently counts as front.
    DWORD frontFunction, frontPass, frontFail, frontDepthFail;
    DWORD backFunction, backPass, backFail, backDepthFail;
};

// Holds raw handles and has no destructor, so dropping or overwriting an entry releases nothing.
// Call ReleaseDisplaySurfaces or ReleaseDisplaySwapChains first.
struct D3D9DisplaySwapChain
{
    int displayIndex = 0;
    int width = 0;
    int height = 0;
    HWND window = nullptr;
    IDirect3DSwapChain9* swapChain = nullptr;
    // Kept with the entry because an additional swap chain has to be released before a device
    // reset and created again afterwards from the same description.
    D3DPRESENT_PARAMETERS parameters{};
    RenderSurfaceD3D9* color = nullptr;
    RenderSurfaceD3D9* depth = nullptr;
};

// The cached members are right only while state changes go through this class. A Direct3D call
// made elsewhere leaves them stale, and a later setter may then skip a call that was needed.
class GfxDeviceD3D9 : public GfxDeviceNullDefaults
{
public:
    GfxDeviceD3D9();
    ~GfxDeviceD3D9() override;

    // Render state, clears and draws.
    void InvalidateState() override;
    // Direct3D limits a clear to the current viewport, so the viewport has to be in place first.
    // It also fails the whole call when depth or stencil is requested and the bound depth surface
    // lacks it.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    // Returns what the caller asked for. The value last given to Direct3D is tracked apart in
    // m_SRGBWriteState, and the two need not match.
    bool GetSRGBWrite() override { return m_SRGBWriteRequest; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetOddNegativeScale(bool odd) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() override { return m_Wireframe; }
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorEnabled; }
    RectInt GetScissorRect() override { return m_ScissorRect; }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange* ranges,
                     int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels) override;

    // Buffers and vertex declarations.
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags) override;
    // Pair each call with EndBufferWrite and stop using the returned pointer after that. The end
    // call is told how many bytes were really written, which may be fewer than the size requested
    // here.
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    DynamicVBO* CreateDynamicVBO() override;

    // Programs and their constants.
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* source, uint32_t sourceSize, CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void DestroyGpuProgramVariant(GpuProgramVariant* variant) override;
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters, const ShaderPropertySheet& properties,
                              const ShaderPropertySheet* globals) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              const uint8_t* const* parameterData) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(ShaderType stage) override;
    // Computes the built-in matrices the bound programs read into their caches, then flushes the
    // vertex cache and the pixel cache (before every draw).
    void SetBuiltinTransformParams();
    // Values written through this reference wait in the cache until SetBuiltinTransformParams
    // flushes it. The same holds for the pixel cache below.
    D3D9ConstantCache& GetVertexConstantCache() { return m_VertexConstants; }
    D3D9ConstantCache& GetPixelConstantCache() { return m_PixelConstants; }

    // Texture copies (Graphics.CopyTexture).
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, TextureID destination,
                            int destinationElement, int destinationMip, int destinationMipCount) override;
    // Block-compressed levels are copied in 4-pixel blocks, so positions and sizes have to fit the
    // block grid. A level 10 pixels high takes 3 block rows, the last one partly filled.
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, int sourceX, int sourceY, int width,
                           int height, TextureID destination, int destinationElement, int destinationMip, int destinationMipCount,
                           int destinationX, int destinationY) override;

    // Textures and samplers.
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, int filter, int wrapU, int wrapV, int anisoLevel, bool hasMipMap,
                          float mipBias, TextureColorSpace colorSpace, int shadowSamplingMode) override;
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage,
                         TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height,
                                TextureFormat format, TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, TextureFormat format,
                           int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, TextureFormat format,
                         int mipCount, uint32_t uploadFlags) override;
    // Direct3D holds a reference to a texture for as long as it is set on a sampler, so its memory
    // is freed only once it is also off the samplers.
    void DeleteTexture(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim) override;
    void UnregisterNativeTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    void* GetNativeGfxDevice() override;

    // Render surfaces, targets, resolves and read-back.
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override { return m_CurrentColorCount; }
    void SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    // The flag makes no difference, because color and depth surfaces are both RenderSurfaceD3D9
    // here.
    int RenderSurfaceStructMemorySize(bool) override { return static_cast<int>(sizeof(RenderSurfaceD3D9)); }
    void AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source) override;
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle&) override {}
    void SetSurfaceUseResolvedBuffer(RenderSurfaceBase*, uint32_t, uint32_t) override {}
    void GrabIntoRenderTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination, int x, int y, int width, int height) override;
    // The buffer comes without a size, so the caller must provide width * height * 4 bytes; 640 by
    // 480 needs 1,228,800.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    RenderTextureFormat GetDefaultRTFormat() override { return 0; }

    // Frames, loss and displays.
    bool IsThreaded() override { return false; }
    // Direct3D expects draws between BeginScene and EndScene and rejects a present made inside a
    // scene. The order is therefore BeginFrame, draws, EndFrame, PresentFrame, with m_InsideScene
    // recording which side of the pair the device is on.
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    // Reads the flag and does not ask Direct3D, so a loss shows here only after SetD3D9DeviceLost
    // or the frame cycle has recorded it.
    bool IsValidState() override { return !m_DeviceLost; }
    bool HandleInvalidState() override;
    void FinishRendering() override {}
    bool ActivateDisplay(int displayIndex) override;
    bool SetActiveDisplay(int displayIndex) override;
    void OnDeviceCreated(bool) override {}
    // Releases what may not survive a reset (callbacks, dynamic buffer, frame queries).
    void ReleaseResourcesForReset();

    // Back-end entry points of the frame cycle.
    bool HandleD3DDeviceLost();
    // Direct3D refuses a reset while default-pool resources or additional swap chains still exist,
    // so these have to be released first. A successful reset puts render states back to their
    // defaults and drops bindings, which makes the cached values wrong until they are reset too.
    bool ResetD3DDevice();
    void SetD3D9DeviceLost(bool lost) { m_DeviceLost = lost; }
    bool IsD3D9DeviceLost() const { return m_DeviceLost; }
    bool IsInsideScene() const { return m_InsideScene; }
    void SetInsideScene(bool inside) { m_InsideScene = inside; }
    size_t GetFrameQueryCount() const { return m_FrameQueries.size(); }
    // Pass false to keep the windows, as when the chains are only released for a device reset and
    // will be created again on the same windows.
    void ReleaseDisplaySwapChains(bool destroyWindows);
    // The swap chain and surfaces of a display (its window stays).
    void ReleaseDisplaySurfaces(D3D9DisplaySwapChain& entry);
    bool CreateDisplaySwapChain(D3D9DisplaySwapChain& entry);
    // Returns null for an index out of range: with two entries, 1 gives the second and 2 gives
    // null. The pointer goes into a vector, so don't keep it across a change to m_Displays.
    const D3D9DisplaySwapChain* GetDisplaySwapChain(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_Displays.size() ? &m_Displays[static_cast<size_t>(index)] : nullptr;
    }
    void PresentDisplays();
    int GetActiveDisplay() const { return m_ActiveDisplay; }

    // Render-target binding; false when nothing changed.
    bool SetD3D9RenderTargets(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mip, CubemapFace face, bool force);
    RenderSurfaceD3D9* GetColorProxy() { return m_ColorProxy; }
    RenderSurfaceD3D9* GetDepthProxy() { return m_DepthProxy; }
    void SetProxySize(int width, int height);
    int GetBackBufferDepthClass() const { return m_BackBufferDepthClass; }
    // Writes both members so that GetBackBufferDepthClass and the inherited format agree. Setting
    // either one directly would let them drift apart.
    void SetBackBufferDepthClass(int depthClass)
    {
        m_BackBufferDepthClass = depthClass;
        m_BackBufferDepthFormat = depthClass;
    }
    D3D9TextureStore& GetTextureStore() { return m_Textures; }
    // Indexes the table without a check, so unit must be from 0 to 31.
    int32_t GetBoundPixelTexture(int unit) const { return m_PixelTextures[unit]; }
    // Takes a texture id off every sampler it is bound to.
    void UnbindTextureEverywhere(TextureID texture);
    // Direct3D 9 has no front-face setting, only culling of clockwise or counter-clockwise
    // triangles. A flipped winding therefore has to be expressed by exchanging D3DCULL_CW and
    // D3DCULL_CCW, and the choice must be made again when any of its inputs changes.
    void SelectCullMode();
    void ApplyStencilOperations();

private:
    void ResetCachedState();
    // Takes the buffer's Direct3D buffers out of the bound-stream cache.
    void ForgetBoundBuffer(const BufferD3D9* buffer);
    // The cursor carries no length, so the bytes must have been laid out for the parameters of
    // this same stage. Bytes prepared for another program would be read at the wrong places.
    void ApplyStageParameters(int stage, const uint8_t* cursor);
    // Releases every program's Direct3D shader (before the device goes).
    void ReleaseProgramShaders();
    // A rectangle in the engine's bottom-up terms as the target takes it (back buffers are flipped).
    RectInt FlipForBackBuffer(const RectInt& rect) const;
    // Every sampler table entry holding the id forgets it (no Direct3D call).
    void ForgetBoundTexture(TextureID texture);
    // The GPU finishes frames in the order they were submitted, so waiting on the oldest query in
    // m_FrameQueries is enough to bound how many frames are queued.
    void FrameLatencyStep();
    // Step through rows by pitch and not by width times pixel size, since Direct3D may pad a row.
    // Row 3 starts at 3 * pitch. The format is returned because the caller has to convert from
    // whatever the target uses.
    bool ReadPixels(int left, int bottom, int width, int height, std::vector<uint8_t>& rows, UINT& pitch, D3DFORMAT& format);
    bool IsFirstTargetWithoutColor() const;
    // The cached value is taken by reference so that it can be updated along with the device. Pass
    // the member that belongs to this state: with another one, a needed call could be skipped and
    // both records would be wrong.
    void SetRenderStateCached(D3DRENDERSTATETYPE state, DWORD value, DWORD& cached);

    // Map nodes don't move when others are added, so pointers handed out and the m_Current
    // pointers below stay valid as the map grows. A container that relocates its elements would
    // break them.
    std::map<std::array<uint8_t, 12>, D3D9BlendState> m_BlendStates;
    std::map<std::array<uint8_t, 2>, D3D9DepthState> m_DepthStates;
    std::map<std::array<uint8_t, 12>, D3D9StencilState> m_StencilStates;
    std::map<std::array<uint8_t, 12>, DeviceRasterState> m_RasterStates;

    const D3D9BlendState* m_CurrentBlend = nullptr;
    const D3D9DepthState* m_CurrentDepth = nullptr;
    const D3D9StencilState* m_CurrentStencil = nullptr;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    // Starts at -1, which no real reference value equals, so the first one set counts as a change.
    int m_StencilRef = -1;
    // These have no initial values here and must be filled before the first comparison against
    // them.
    DWORD m_ColorWriteMask, m_SrcBlend, m_DstBlend, m_BlendOp, m_SrcBlendAlpha, m_DstBlendAlpha, m_BlendOpAlpha, m_AlphaBlend;
    DWORD m_SeparateAlpha, m_CullMode, m_DepthFunc, m_DepthWrite, m_SRGBWriteState, m_ScissorState, m_FillMode;
    int m_AlphaToMask;
    // Direct3D takes these two as the bits of a float inside a DWORD, not as a converted number:
    // 0.5 is passed as 0x3F000000, where a plain cast would give 0.
    float m_DepthBias, m_SlopeBias;
    bool m_SRGBWriteRequest = false;
    bool m_LinearTarget = false;
    bool m_Wireframe = false;
    bool m_ScissorEnabled = false;
    bool m_FrontFaceFlip = false;
    RectInt m_Viewport{0, 0, 0, 0};
    RectInt m_ScissorRect{0, 0, 0, 0};

    D3D9TextureStore m_Textures;
    int32_t m_PixelTextures[32];
    // Direct3D 9 numbers the four vertex samplers from D3DVERTEXTEXTURESAMPLER0, which is 257, so
    // entry 2 here is sampler 259.
    int32_t m_VertexTextures[4];

    bool m_DeviceLost = false;
    bool m_InsideScene = false;
    std::deque<IDirect3DQuery9*> m_FrameQueries;
    int m_ActiveDisplay = 0;
    std::vector<D3D9DisplaySwapChain> m_Displays;
    int m_BackBufferDepthClass = 0;

    RenderSurfaceD3D9* m_ColorProxy = nullptr;
    RenderSurfaceD3D9* m_DepthProxy = nullptr;
    RenderSurfaceBase* m_CurrentColors[kMaxSupportedRenderTargets] = {};
    int m_CurrentColorCount = 0;
    RenderSurfaceBase* m_CurrentDepthSurface = nullptr;
    // Mip and face are part of the binding. The same texture at another mip or face is a different
    // Direct3D surface, so comparing surface pointers alone would miss the change.
    int m_CurrentMip = 0;
    CubemapFace m_CurrentFace = -1;

    D3D9VertexDeclarationCache m_Declarations;
    IDirect3DVertexDeclaration9* m_CurrentDeclaration = nullptr;
    // Compared by address. A released buffer has to be taken out, because a new one may be created
    // at the same address and be mistaken for one already bound.
    IDirect3DVertexBuffer9* m_CurrentStreams[kMaxVertexStreamSources] = {};
    // Direct3D sets the stride together with the stream's buffer, so the same buffer with another
    // stride still needs a new call.
    uint32_t m_CurrentStrides[kMaxVertexStreamSources] = {};
    IDirect3DIndexBuffer9* m_CurrentIndices = nullptr;

    D3D9ConstantCache m_VertexConstants;
    D3D9ConstantCache m_PixelConstants;
    GpuProgram* m_StagePrograms[kShaderTypeCount] = {};
    // Plain pointers that own nothing; the parameters must outlive their binding.
    const GpuProgramParameters* m_StageParameters[kShaderTypeCount] = {};
    IDirect3DVertexShader9* m_CurrentVertexShader = nullptr;
    IDirect3DPixelShader9* m_CurrentPixelShader = nullptr;
    D3D9BuiltinTable m_VertexBuiltins;
    D3D9BuiltinTable m_PixelBuiltins;
    // Lets ReleaseProgramShaders reach the programs' shaders before the device goes. A destroyed
    // program has to leave the set, or that pass would touch freed memory.
    std::set<D3D9GpuProgram*> m_Programs;
    std::vector<uint8_t> m_ParameterScratch;
    // Camera matrices (bit per built-in matrix index) changed since the bound programs' values
    // were applied: written again before the next draw.
    uint32_t m_CameraMatricesDirty = 0;
};

GfxDeviceD3D9* GetD3D9GfxDevice();
// Rows a copy of a level of the height takes: pixel rows, or 4-pixel block rows of DXT formats.
UINT D3D9CopyRowCount(D3DFORMAT format, UINT height);

#pragma once
// GfxDeviceGLES: the graphics device that draws through OpenGL ES 2.0, ES 3.x or a desktop core
// context (device types 8, 11 and 17). ApiGLES holds the entry points and the bound-state cache;
// this class keeps the engine-side state (interned state objects, targets, programs, buffers,
// textures) and issues GL work through it.

#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/BlitProgramGLES.h"
#include "GfxDevice/opengles/DeviceStateGLES.h"
#include "GfxDevice/opengles/SkinningGLES.h"
#include "GfxDevice/opengles/UniformBuffersGLES.h"
#include "GfxDevice/VertexDeclarationCache.h"
#include "GfxDevice/opengl/GLDisplayWindows.h"
#include "GfxDevice/opengles/GLSLReflectionGLES.h"

#include <map>
#include <vector>

struct GraphicsContext;
class GpuProgramGLES;
class DataBufferGLES;

// A vertex or index buffer of the device: its mode, the pool buffer holding the data, and a CPU
// copy for writes made without buffer mapping.
struct BufferGLES : GfxBuffer
{
    explicit BufferGLES(GfxBufferKind kind_) : GfxBuffer(kind_) {}
    bool IsDataLost() const override { return false; }
    void ReleaseData() override;

    int mode = -1;          // 0 static, 1 dynamic, 2 stream, 3 stream-out
    int elementSize = 0;
    uint64_t usedSize = 0;
    DataBufferGLES* data = nullptr;
    std::vector<uint8_t> cpuCopy;
    bool mapped = false;
    uint64_t writeOffset = 0;
    uint64_t mappedSize = 0;
};

// A vertex declaration: the channel layout it was made for.
struct VertexDeclarationGLES
{
    VertexChannelsLayout layout;
};

// What the texture-id map points at: the GL texture of an engine texture id.
struct TextureGLES
{
    GLuint name = 0;
    TextureDimension dim = kTexDim2D;
    GLenum target = GL_TEXTURE_2D;
    int formatEntry = 3;
    int width = 1, height = 1, depth = 1, mipCount = 1;
    bool ownsName = true;
    uint64_t writeStamp = 0;  // the barrier stamp of the last shader write (bound as an image)
};

// Memory-barrier kinds (indices of the translation table's barrier bits).
enum BarrierKindGLES
{
    kBarrierVertexAttrib = 0,
    kBarrierElementArray,
    kBarrierUniform,
    kBarrierTextureFetch,
    kBarrierShaderImageAccess,
    kBarrierCommand,
    kBarrierPixelBuffer,
    kBarrierTextureUpdate,
    kBarrierBufferUpdate,
    kBarrierFramebuffer,
    kBarrierTransformFeedback,
    kBarrierAtomicCounter,
    kBarrierShaderStorage,
    kBarrierKindCount
};
// The barrier bits a draw and a dispatch need.
const GLbitfield kDrawBarrierMask = 15407;
const GLbitfield kDispatchBarrierMask = 14380;

// A barrier is issued only for a resource written by a shader after the last barrier of the kind
// the next use needs: resources carry the stamp of their last write, kinds the stamp of their last
// barrier.
struct BarrierTrackerGLES
{
    uint64_t stamp = 1;
    uint64_t last[kBarrierKindCount] = {};
    GLbitfield pending = 0;
    GLbitfield mask = kDrawBarrierMask;
};

// A compute buffer: its data, and for append and counter buffers a 4-byte counter that lives in a
// slot of the shared atomic-counter store while a program uses it.
struct ComputeBufferGLES
{
    DataBufferGLES* data = nullptr;
    uint64_t count = 0, stride = 0;
    uint32_t flags = 0;
    uint64_t writeStamp = 0;
    DataBufferGLES* counter = nullptr;
    int counterBinding = -1, counterOffset = 0;
    int atomicSlot = -1;
    uint64_t counterStamp = 0;
};

// A compute program: the GL program and, per storage-buffer binding, where its hidden counter lives
// (atomic-counter binding and byte offset; -1 when the buffer has none).
struct ComputeProgramGLES
{
    GLuint program = 0;
    std::vector<GLSLBufferSlotGLES> bufferSlots;  // storage-buffer table by binding
};
enum
{
    kAtomicStoreSize = 1024,
    kAtomicSlotCount = kAtomicStoreSize / 4,
    kMaxRandomWriteTargets = 8,
};

// A sparse texture: its size, the page (tile) size of its format, how many levels are sparse (the
// levels after them, the mip tail, are committed as a whole) and its format.
struct SparseTextureGLES
{
    int width = 0, height = 0;
    int tileWidth = 1, tileHeight = 1;
    int sparseLevels = 0;
    int formatEntry = 0;
    TextureFormat format = 0;
};

// Flags of a render surface that this device reads.
enum
{
    kSurfaceGLESHasMips = 1 << 1,
    kSurfaceGLESSRGB = 1 << 2,
    kSurfaceGLESDepthCompare = 1 << 3,
    kSurfaceGLESNoStorage = 1 << 6,  // a placeholder: no GL objects, never attached
    kSurfaceGLESAutoMips = 1 << 7,
    kSurfaceGLESVRStorage = 1 << 10,  // an eye texture: the VR device may provide the storage
};

// The device's render-surface record: the common fields, then the GL objects.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    GLuint renderbuffer;         // colour or depth storage of a surface without a texture
    GLuint texture;
    GLuint stencilRenderbuffer;  // separate stencil, only where depth and stencil cannot share
    int formatEntry;
    uint8_t invalidateOnSwitch;  // 1: contents are dropped when the target is switched away
};

// One record per display of the shell's display table; a display drawn by a context of its own
// would name it here (none on this platform: OpenGL core opens no extra displays).
// One record per display of the display table (the OpenGL core device opens no extra display).
using DisplayRecordGLES = GLDisplayRecord;

// Per GL context: what is not shared between contexts (frame buffers, vertex arrays).
struct ContextStateGLES
{
    GLuint defaultFramebuffer = 0;  // 0, or our own frame buffer standing in for the window's
    GLuint defaultVertexArray = 0;
    GLuint backColor = 0;           // render buffers of that frame buffer
    GLuint backDepth = 0;
    int width = 0;
    int height = 0;
    bool initialised = false;
};

// Full screen below the monitor's size: the back buffer is a pair of render buffers of the game's
// size (multisampled with more than one sample), which presenting stretches into the window.
struct DownscaleTargetsGLES
{
    GLuint framebuffer = 0;
    GLuint color = 0;
    GLuint depth = 0;
    GLuint resolveFramebuffer = 0;  // the single-sample copy of a multisampled picture
    GLuint resolveColor = 0;
    int width = 0;
    int height = 0;
    int samples = 1;
};

// Called when a frame is presented while downscaling, before the swap; the player's screen code
// installs it and answers with BlitDownscaledFrame into its letterbox. Without it the picture fills
// the window.
void SetGLESDownscalePresentHook(void (*hook)());

// Whether glCopyTexSubImage2D may copy between two format entries: equal entries always, never
// across the integer flag; on desktop levels anything else, on ES levels only between classified
// non-float entries whose destination has no more colour channels or alpha than the source.
bool IsCopyCompatibleGLES(const TranslateGLES& translate, int sourceEntry, int destinationEntry, bool desktopLevel);
// The image format of the pixels glReadPixels writes for a format and type pair; 0 when no image
// format has that layout.
TextureFormat GetReadbackBufferFormat(GLenum format, GLenum type);

// The level names of logs: " <OpenGL 4.5>", " <OpenGL ES 3.0 (no extensions)>" ...
const char* GetGLContextLevelName(int level);

class GfxDeviceGLES : public GfxDeviceNullDefaults
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;
    virtual bool Init(int level);

    ApiGLES& GetApi() { return m_Api; }
    DeviceStateGLES& GetState() { return m_State; }
    ContextStateGLES& GetContextState() { return *m_ContextState; }

    // Lifetime and contexts
    void InvalidateState() override;
    void SetActiveContext(void* context) override;
    int GetGLLevel() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    bool IsThreaded() override { return false; }
    void OnDeviceCreated(bool) override {}

    // Render state
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() override { return m_Wireframe; }
    void SetInvertProjectionMatrix(bool invert) override;
    void SetOddNegativeScale(bool odd) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;

    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorEnabled; }
    RectInt GetScissorRect() override { return m_Scissor; }

    // Frames
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void Flush() override;
    void FinishRendering() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    // Around a native plug-in's rendering: GL errors are reported on both sides, and what the
    // plug-in changed is forgotten afterwards.
    void BeforePluginRender() override;
    void AfterPluginRender() override;
    // Between draws that read what an advanced blend equation wrote (non-coherent drivers only).
    void RenderTargetBarrier() override;
    RenderTextureFormat GetDefaultHDRRTFormat() override;
    // Debug labels of the GL objects behind engine objects (with KHR_debug or EXT_debug_label).
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void BeforeDrawCall() override {}
    DynamicVBO* CreateDynamicVBO() override;
    RenderTextureFormat GetDefaultRTFormat() override { return 0; }
    int RenderSurfaceStructMemorySize(bool colorSurface) override;

    // Buffers and vertex input
    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, uint64_t size, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     const ChannelAssigns& channels) override;
    void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    // Draw arguments (vertex count, instance count, first vertex, first instance) from a compute buffer.
    void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID arguments, uint32_t argumentsOffset) override;

    // Programs and properties
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* source, uint32_t sourceSize,
                                 CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void DestroyGpuProgramVariant(GpuProgramVariant* variant) override;
    // Makes sure the uniform buffer of the name and size exists; data (when given) fills it.
    void CreateConstantBuffer(int id, int size, const void* data) override;
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              const ShaderPropertySheet& properties, const ShaderPropertySheet* globals) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              const uint8_t* const* parameterData) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(ShaderType stage) override;
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, int filter, int wrapU, int wrapV, int anisoLevel,
                          bool hasMipMap, float mipBias, TextureColorSpace colorSpace, int shadowSamplingMode) override;
    UniformBufferListGLES& GetUniformBuffers() { return m_UniformBuffers; }
    // Changes when cached state is invalidated; programs drop their value shadows on a change.
    int GetStateGeneration() const { return m_StateGeneration; }

    // Textures
    void UploadTexture2D(TextureID texture, TextureDimension dim, const uint8_t* data, int dataSize, int width, int height,
                         TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usage,
                         TextureColorSpace colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                int height, TextureFormat format, TextureColorSpace colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size,
                           TextureFormat format, int mipCount, uint32_t uploadFlags, TextureColorSpace colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth,
                         TextureFormat format, int mipCount, uint32_t uploadFlags) override;
    void UploadTexture2DArray(TextureID texture, const uint8_t* data, int dataSize, int elementSize, int width, int height,
                              int depth, TextureFormat format, int mipCount, uint32_t uploadFlags,
                              TextureColorSpace colorSpace) override;
    void DeleteTexture(TextureID texture) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                                          TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowPitch) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim) override;
    void UnregisterNativeTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    TextureGLES* FindTexture(TextureID texture);

    // Render targets
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& handle) override;
    void SetSurfaceUseResolvedBuffer(RenderSurfaceBase*, uint32_t, uint32_t) override {}
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination, int x, int y, int width,
                               int height) override;

    // Resolves and grabs. A surface's format entry (the back buffer's by the default back-buffer format).
    int GetSurfaceFormatEntry(const RenderSurfaceBase* surface) const;
    bool NeedsResolve(const RenderSurfaceBase* source, const RenderSurfaceBase* destination);
    bool CanResolveDirectly(const RenderSurfaceBase* destination, int x, int y, int width, int height,
                            const RenderSurfaceBase* source) const;
    void ResolveColor(RenderSurfaceBase* destination, RenderSurfaceBase* source);
    // A single-sampled copy of the source in the reference's format, bound for reading; null when the
    // source needs no resolve. The caller destroys it with DestroyTemporarySurface.
    RenderSurfaceBase* ResolveIntoTemporary(RenderSurfaceBase* source, const RenderSurfaceBase* reference);
    void DestroyTemporarySurface(RenderSurfaceBase* surface);
    BlitProgramGLES& GetBlitProgram() { return m_BlitProgram; }

    // Copies, compute and barriers.
    void CopyTexture(TextureID source, TextureID destination) override;
    void CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, TextureID destination,
                            int destinationElement, int destinationMip, int destinationMipCount) override;
    void CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceMipCount, int sourceX, int sourceY,
                           int width, int height, TextureID destination, int destinationElement, int destinationMip,
                           int destinationMipCount, int destinationX, int destinationY) override;
    void CreateComputeBuffer(ComputeBufferID id, uint64_t count, uint64_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void SetComputeBufferData(ComputeBufferID id, const void* data, uint64_t size) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, uint64_t size) override;
    void SetComputeBufferCounterValue(ComputeBufferID id, uint32_t value) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasActiveRandomWriteTargets() override { return m_RandomWriteMax != -1; }
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, uint64_t size) override;
    void DestroyComputeProgram(ComputeProgramHandle& handle) override;
    void ResolveComputeProgramResources(ComputeProgramHandle handle, ComputeShaderKernel& kernel,
                                        ComputeShaderConstantBuffers& constantBuffers, ComputeShaderParameters& parameters,
                                        bool preResolved) override;
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t* sizes, ConstantBufferHandle* outHandles) override;
    void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* handles) override;
    void SetComputeProgramUniform(ComputeProgramHandle handle, const ComputeShaderParameter& parameter, uint64_t size,
                                  const void* data) override;
    void UpdateComputeConstantBuffers(uint32_t count, const ConstantBufferHandle* handles, uint32_t dirtyMask,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int* bindPoints) override;
    void UpdateComputeResources(uint32_t textureCount, const TextureID* textures, const int* textureBindPoints,
                                uint32_t samplerCount, const uint32_t* samplers, uint32_t inputBufferCount,
                                const ComputeBufferID* inputBuffers, const int* inputBindPoints, uint32_t outputBufferCount,
                                const ComputeBufferID* outputBuffers, const uint32_t* outputBindPointsAndCounterModes) override;
    void DispatchComputeProgram(ComputeProgramHandle handle, uint32_t x, uint32_t y, uint32_t z) override;
    void DispatchComputeProgramIndirect(ComputeProgramHandle handle, ComputeBufferID arguments, uint32_t argumentsOffset) override;

    void ImmediateBarrier(uint64_t stamp, int kind);
    void DeferredBarrier(uint64_t stamp, int kind);
    // Before every draw and dispatch: one barrier for the pending kinds the current mask selects.
    void FlushPendingBarriers();
    const BarrierTrackerGLES& GetBarriers() const { return m_Barriers; }
    ComputeBufferGLES* FindComputeBuffer(ComputeBufferID id);
    // Binds a compute buffer as a storage buffer (the largest 32-bit binding binds only its counter),
    // moving its counter into the shared atomic store at the counter offset when it has one.
    void BindPendingComputeOutputs(const ComputeProgramGLES& record);
    void BindComputeBuffer(ComputeBufferID id, uint32_t binding, int counterBinding, int counterOffset, bool recordUse,
                           bool written);
    void BindImageTexture(TextureID texture, int unit);
    ComputeBufferID GetAtomicSlotOwner(int slot) const { return m_AtomicSlots[slot]; }
    DataBufferGLES* GetAtomicStore() const { return m_AtomicStore; }

    // Surfaces whose mip levels are made when the target after them is applied.
    void QueueMipGeneration(RenderSurfaceBase* surface);
    void GeneratePendingMips();
    void RemovePendingMipSurface(RenderSurfaceBase* surface);

    // GPU skinning through transform feedback (null infos where the context has none).
    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses) override;
    // The source streams' first is the mesh's position/normal/tangent buffer; `boneBuffer` holds the
    // bone influences, `stride` the bones per vertex (1, 2 or 4) and `flags` the channel mask.
    void SkinOnGPU(const VertexStreamSource* sourceStreams, GfxBuffer* destination, GPUSkinningInfo* info,
                   GfxBuffer* boneBuffer, int vertexCount, int stride, int flags, bool lastThisFrame) override;
    void RunSkinningJobs();
    SkinningProgramsGLES& GetSkinningPrograms() { return m_Skinning; }

    // Displays
    bool ActivateDisplay(int displayIndex) override;
    bool SetActiveDisplay(int displayIndex) override;
    void SetDisplayRenderTarget(int eye) override;
    std::vector<DisplayRecordGLES>& GetDisplayRecords() { return m_Displays; }

    // The frame buffer the device draws to when no render texture is set.
    // The back buffer: the downscale frame buffer while downscaling, else the window's.
    GLuint GetDefaultFramebuffer() const
    {
        return m_Downscale.framebuffer != 0 ? m_Downscale.framebuffer : GetWindowFramebuffer();
    }
    GLuint GetWindowFramebuffer() const { return m_ContextState ? m_ContextState->defaultFramebuffer : 0; }

    // Full screen below the monitor's size: from now on the back buffer is width x height with the
    // sample count (at least 1); false when the device cannot blit frame buffers.
    bool BeginDownscale(int width, int height, int samples);
    void EndDownscale();
    bool IsDownscaling() const { return m_Downscale.framebuffer != 0; }
    const DownscaleTargetsGLES& GetDownscaleTargets() const { return m_Downscale; }
    // Copies the picture, its samples resolved, into the target rectangle (top-left origin) of the
    // window's frame buffer of the given height, and leaves the window's frame buffer bound.
    void BlitDownscaledFrame(int windowHeight, int targetX, int targetY, int targetWidth, int targetHeight);

    // Whether the frame buffer is complete; when not and asked to, logs the status and its attachments.
    bool CheckFramebufferStatus(GLuint framebuffer, bool report);

protected:
    void SetBuiltinTransformParams();
    void SetupVertexInput(const VertexStreamSource* streams, int streamCount, const VertexDeclarationGLES& declaration,
                          const ChannelAssigns& channels, uint32_t baseVertex);
    TextureGLES& GetOrCreateTexture(TextureID texture, TextureDimension dim);
    int UploadTexture(TextureGLES& record, TextureFormat format, const uint8_t* data, size_t dataSize, int sliceBytes, int width,
                      int height, int depth, int mipCount, TextureColorSpace colorSpace, int usageMode);
    GLuint GetFramebufferFor(const GfxRenderTargetSetup& setup);
    GLuint GetFramebufferForSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    bool CreateSurfaceStorage(RenderSurfaceGLES& surface, bool color);
    void InvalidateSwitchedAttachments();
    void EnsureBufferSize(BufferGLES& buffer, uint64_t size, bool keepContents);
    void ResetDeviceState();
    void SetupDefaultFramebuffer(GraphicsContext* context);
    void ApplyFrontFace();
    void ApplyBlend(const DeviceBlendStateGLES* state);
    void ApplyDepth(const DeviceDepthStateGLES* state);
    void ApplyRaster(const DeviceRasterStateGLES* state);
    void ApplyStencil(const DeviceStencilStateGLES* state, int reference);

    ApiGLES m_Api;
    DeviceStateGLES m_State;
    std::map<void*, ContextStateGLES> m_ContextStates;
    ContextStateGLES* m_ContextState = nullptr;
    DownscaleTargetsGLES m_Downscale;
    int m_Level = 0;

    bool m_Initialised = false;
    bool m_InvertCulling = false;      // odd negative scale xor user back-face mode
    bool m_OddNegativeScale = false;
    bool m_RenderTargetFlip = false;
    bool m_SRGBWrite = false;
    bool m_SRGBWriteApplied = false;
    bool m_Wireframe = false;
    bool m_ScissorEnabled = false;
    RectInt m_Viewport;
    RectInt m_Scissor;
    int m_StencilRef = -1;
    const DeviceRasterStateGLES* m_RequestedRaster = nullptr;
    int m_StateGeneration = 0;

    class DeclarationCache : public VertexDeclarationCache
    {
    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
        void ReleaseVertexDeclaration(VertexDeclaration* declaration) override;
    };
    DeclarationCache m_Declarations;
    UniformBufferListGLES m_UniformBuffers;
    GpuProgramGLES* m_Program = nullptr;
    BlitProgramGLES m_BlitProgram;
    SkinningProgramsGLES m_Skinning;

    void BindRandomWriteTargets();
    void ReleaseComputeResources();
    bool CheckTextureCopy(const TextureGLES* source, const TextureGLES* destination, int line);
    std::map<TextureID, SparseTextureGLES> m_SparseTextures;
    BarrierTrackerGLES m_Barriers;
    std::map<ComputeBufferID, ComputeBufferGLES*> m_ComputeBuffers;
    std::map<uint32_t, DataBufferGLES*> m_ComputeConstantBuffers;
    DataBufferGLES* m_AtomicStore = nullptr;
    ComputeBufferID m_AtomicSlots[kAtomicSlotCount] = {};
    TextureID m_RandomWriteTextures[kMaxRandomWriteTargets] = {};
    ComputeBufferID m_RandomWriteBuffers[kMaxRandomWriteTargets] = {};
    int m_RandomWriteMax = -1;
    // Written buffers of the next dispatch: bound with the counters of the program that runs.
    std::vector<std::pair<ComputeBufferID, uint32_t>> m_PendingComputeOutputs;
    std::vector<uint8_t> m_ParameterScratch;

    RenderSurfaceBase* m_ActiveColor[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 1;
    int m_ActiveMipLevel = 0;
    int m_ActiveFace = -1;
    int m_ActiveSlice = 0;
    std::vector<RenderSurfaceBase*> m_PendingMips;
    std::vector<DisplayRecordGLES> m_Displays;
    // Frame buffers of render-texture combinations, per context: (context, colour names, depth name).
    std::map<std::vector<uintptr_t>, GLuint> m_Framebuffers;
};

// The device's creation for device types 8, 11 and 17: the level by type, a level forced on the
// command line instead; null when no context can be made.
GfxDevice* CreateGfxDeviceGLES(GfxDeviceRenderer renderer);

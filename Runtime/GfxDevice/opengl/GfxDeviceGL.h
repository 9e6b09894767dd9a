#pragma once
// GfxDeviceGL: the graphics device of a legacy desktop OpenGL context (device type 0), a context
// made without attributes so that the fixed-function pipeline is there beside GLSL. Entry points
// beyond OpenGL 1.1 come from GLEW. The device shadows the GL state it sets and calls GL only when
// a value changes; meshes without a program draw through the fixed-function arrays and texture units.

#include "GfxDevice/GfxDeviceNullDefaults.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/VertexDeclarationCache.h"
#include "GfxDevice/opengl/GLDisplayWindows.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

class ImageReference;

// A vertex or index buffer: a GL buffer object, or for usage mode 4 a copy in system memory.
struct BufferGL : GfxBuffer
{
    explicit BufferGL(GfxBufferKind kind_) : GfxBuffer(kind_) {}
    bool IsDataLost() const override { return false; }
    void ReleaseData() override {}

    int mode = -1;
    uint32_t glName = 0;
    std::vector<uint8_t> systemCopy;
    uint64_t mappedOffset = 0, mappedSize = 0;
    bool flushExplicit = false;
};

// A GLSL program holding both stages in one text, compiled once per stage with its stage define.
class GlslGpuProgram : public GpuProgram
{
public:
    GlslGpuProgram(const std::string& source, CreateGpuProgramOutput& output);
    ~GlslGpuProgram() override;
    uint32_t GetProgram() const { return m_Program; }

    // Uploads the values of a packed parameter buffer (comparing each with the last upload first
    // when `compareValues` is set); returns the cursor at its texture part.
    const uint8_t* ApplyValues(const uint8_t* cursor, bool compareValues);
    // Uploads again the camera matrices among `changed` (bits by built-in matrix index) that the
    // program reads, from the device's current values; the program must be bound.
    void ApplyCameraMatrices(const BuiltinShaderParamValues& builtins, uint32_t changed);
    const GpuProgramParameters& GetParameters() const { return m_Parameters; }

    uint32_t m_Vertex = 0, m_Fragment = 0, m_Program = 0;
    GpuProgramParameters m_Parameters;
    // The last words uploaded per value parameter (the per-parameter cache).
    std::vector<std::vector<uint32_t>> m_ValueCache;
    // The value parameters (built-in matrix index, position) that read camera matrices, found on
    // first use.
    std::vector<std::pair<int, size_t>> m_CameraMatrices;
    uint32_t m_CameraMatrixBits = 0;
    bool m_CameraMatricesFound = false;
};

// A render surface of the legacy device: a GL texture (through its texture id) or a render buffer,
// with a reference count that aliases of the surface share.
struct RenderSurfaceGL : RenderSurfaceBase
{
    std::atomic<int>* references;
    uint32_t renderbuffer;
    int32_t format;  // a render-texture format for colour surfaces, a depth format for depth surfaces
};

// Render-surface creation flags this device reads.
enum
{
    kSurfaceGLMipmap = 0x2,
    kSurfaceGLSRGB = 0x4,
    kSurfaceGLShadowmap = 0x8,
    kSurfaceGLAutoMips = 0x80,
    kSurfaceGLVRStorage = 0x400
};

// The GL formats of an upload format (by `TextureFormat`): internal format (linear and sRGB), pixel
// format and type; zeros for formats the device does not upload.
struct TextureUploadFormatGL
{
    uint32_t linear, srgb, format, type;
};
const TextureUploadFormatGL& GetTextureUploadFormatGL(TextureFormat format);
// The GL formats of a colour render-texture format; zeros for formats without an entry.
struct RenderTextureFormatGL
{
    uint32_t internal, format, type;
};
RenderTextureFormatGL GetRenderTextureFormatGL(RenderTextureFormat format, bool srgb);

// The sparse-texture entry points, replaceable so that the tile logic can run where the driver has
// no sparse textures.
struct SparseTextureApiGL
{
    void (*getInternalformativ)(unsigned target, unsigned internalFormat, unsigned name, int count, int* values);
    void (*texPageCommitment)(unsigned target, int level, int x, int y, int z, int width, int height, int depth,
                              unsigned char commit);
    void (*texStorage2D)(unsigned target, int levels, unsigned internalFormat, int width, int height);
    void (*texParameteri)(unsigned target, unsigned name, int value);
    void (*getTexParameteriv)(unsigned target, unsigned name, int* value);
};
SparseTextureApiGL& GetSparseTextureApiGL();

// The stage text of a two-stage source: the precision words defined away and the stage define put
// right after the first "#version " line (at the start when there is none).
std::string AssembleGLSLStageSource(const std::string& source, const char* stageDefine);
// The line the debug-output callback prints for one message.
std::string FormatGLDebugMessage(unsigned source, unsigned type, unsigned id, unsigned severity, const char* message);

class GfxDeviceGL : public GfxDeviceNullDefaults
{
public:
    GfxDeviceGL();
    ~GfxDeviceGL() override;
    bool Init();

    // Frames and contexts
    bool IsThreaded() override { return false; }
    void OnDeviceCreated(bool) override {}
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void Flush() override;
    void FinishRendering() override;
    void SetActiveContext(void* context) override;
    // Extra displays: a window and context of their own each, presented with the main window.
    bool ActivateDisplay(int displayIndex) override;
    bool SetActiveDisplay(int displayIndex) override;
    std::vector<GLDisplayRecord>& GetDisplayRecords() { return m_Displays; }
    void InvalidateState() override;
    void AcquireThreadOwnership() override {}
    void ReleaseThreadOwnership() override {}
    void BeforeDrawCall() override {}

    // State
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& desc) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& desc) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& desc) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& desc) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int mode) override;
    void SetWireframe(bool enable) override;
    bool GetWireframe() override { return m_Wireframe; }
    void SetOddNegativeScale(bool odd) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void UpdateViewProjectionMatrix() override;
    void SetInvertProjectionMatrix(bool invert) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() override { return m_ScissorEnabled; }
    RectInt GetScissorRect() override { return m_Scissor; }

    // Buffers and draws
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
    void DeleteTexture(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dim) override;
    void UnregisterNativeTexture(TextureID texture) override;
    intptr_t GetNativeTexturePointer(TextureID texture) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int width, int height, TextureFormat format, int mipCount,
                                          TextureColorSpace colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                 int rowPitch) override;
    bool HasSparseTexture(TextureID texture) const { return m_SparseTextures.count(texture) != 0; }
    void SetTextures(ShaderType stage, int count, const GfxTextureParam* textures) override;
    void SetTextureParams(TextureID texture, TextureDimension dim, int filter, int wrapU, int wrapV, int anisoLevel,
                          bool hasMipMap, float mipBias, TextureColorSpace colorSpace, int shadowSamplingMode) override;
    uint32_t GetTextureName(TextureID texture) const;

    // Programs
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* source, uint32_t sourceSize,
                                 CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void DestroyGpuProgramVariant(GpuProgramVariant* variant) override;
    void SetShadersMainThread(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              const ShaderPropertySheet& properties, const ShaderPropertySheet* globals) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              const uint8_t* const* parameterData) override;
    void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(ShaderType stage) override { return stage <= 2 && m_Program != nullptr; }

    // Render targets
    void SetRenderTargets(const GfxRenderTargetSetup& setup) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;
    int GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    int RenderSurfaceStructMemorySize(bool) override { return sizeof(RenderSurfaceGL); }
    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, RenderTextureFormat format) override;
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, DepthBufferFormat format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void AliasRenderSurfacePlatform(RenderSurfaceBase* destination, RenderSurfaceBase* source) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle source, RenderSurfaceHandle destination, int x, int y, int width,
                               int height) override;
    void DiscardContents(RenderSurfaceHandle&) override {}
    void SetSurfaceUseResolvedBuffer(RenderSurfaceBase*, uint32_t, uint32_t) override {}
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    // Reads a rectangle of the bound frame buffer, through a single-sampled copy when it is multisampled.
    bool ReadPixelsGL(int x, int y, int width, int height, unsigned format, unsigned type, void* destination);

private:
    void ResetState();
    void UpdateBackBufferSize(void* context);
    void ApplyFrontFace();
    void ApplyRaster(const DeviceRasterState* state);
    void BindArrayBuffer(uint32_t name);
    void BindElementBuffer(uint32_t name);
    void FinishWrite(BufferGL& buffer);
    void SetupVertexInput(const VertexStreamSource* streams, int streamCount, const VertexChannelsLayout& layout,
                          const ChannelAssigns& channels, uint32_t baseVertex);

    struct TextureGL
    {
        uint32_t name = 0;
        uint32_t target = 0;
        bool ownsName = true;
    };
    // The record of a texture id, made with a new GL name when the id has none.
    TextureGL& RegisterGLTexture(TextureID texture, TextureDimension dim);
    void BindTextureUnit0(const TextureGL& record);
    void UploadTextureImages(TextureGL& record, const uint8_t* data, size_t dataSize, size_t faceBytes, int width,
                             int height, int faces, TextureFormat format, int mipCount, bool fresh, int usage,
                             TextureColorSpace colorSpace);
    void ApplyBuiltinTransformParams();
    void EnsureFramebuffers();
    void AttachColor(uint32_t attachment, const RenderSurfaceGL* surface, int mipLevel, CubemapFace face);
    void SwitchToBackBuffer();

    struct SparseTextureGL
    {
        int tileWidth, tileHeight, width, height, sparseLevels;
        uint32_t format, type;
    };

    void* m_Context = nullptr;
    std::vector<GLDisplayRecord> m_Displays;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_ScissorEnabled = false;
    bool m_UserBackface = false, m_OddNegativeScale = false;
    int m_ForceCull = -1;
    int m_CullInEffect = -1;
    RectInt m_Viewport, m_Scissor;
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    int m_StencilRef = -1;
    std::map<std::vector<uint8_t>, DeviceBlendState*> m_BlendStates;
    std::map<std::vector<uint8_t>, DeviceDepthState*> m_DepthStates;
    std::map<std::vector<uint8_t>, DeviceStencilState*> m_StencilStates;
    std::map<std::vector<uint8_t>, DeviceRasterState*> m_RasterStates;
    Matrix4x4f m_World, m_View, m_Projection;
    uint32_t m_ArrayBuffer = ~0u, m_ElementBuffer = ~0u;
    uint32_t m_EnabledArrays = 0;  // bit per vertex input slot
    std::map<TextureID, TextureGL> m_Textures;
    int m_ActiveUnit = -1;
    uint32_t m_UnitTextures[32];
    uint32_t m_BoundProgram = 0;
    GlslGpuProgram* m_Program = nullptr;
    bool m_BuiltinMatricesDirty = true;  // the bound program's built-in matrices need uploading
    // Camera matrices (bit per built-in matrix index) changed since the bound program's values
    // were applied: uploaded again before the next draw.
    uint32_t m_CameraMatricesDirty = 0;
    std::vector<uint8_t> m_ParameterScratch;
    std::map<TextureID, SparseTextureGL> m_SparseTextures;

    // Render targets: the frame buffer for targets and the one for resolves and grabs.
    uint32_t m_TargetFramebuffer = 0, m_ResolveFramebuffer = 0;
    RenderSurfaceBase* m_ActiveColor[kMaxSupportedRenderTargets] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int m_ActiveColorCount = 1;
    int m_ActiveMipLevel = 0;
    CubemapFace m_ActiveFace = -1;
    int m_AttachedColorCount = 0;
    bool m_TargetAttachmentsStale = false;

    class DeclarationCache : public VertexDeclarationCache
    {
    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) override;
        void ReleaseVertexDeclaration(VertexDeclaration* declaration) override;
    };
    DeclarationCache m_Declarations;
};

// The factory entry of device type 0: null when no legacy context can be made.
GfxDevice* CreateGfxDeviceGL();

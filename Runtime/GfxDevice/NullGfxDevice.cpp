/*
 * Implements a graphics device that accepts calls without drawing anything. State objects are
 * shared static records, buffers and programs are empty heap objects, and image reads yield zeros.
 * What it does track is the current render targets, with the back-buffer records standing in for
 * slots that are not set. CreateNullGfxDevice is the entry: it fills the global capabilities,
 * constructs the device, logs it and then tells the plug-ins.
 */
#include "GfxDevice/NullGfxDevice.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/PluginDeviceEvents.h"

#include <cstring>

namespace
{
const char* const kNullVendor = "Qorva";

// Back-buffer records shared by every null device, reset by each construction.
RenderSurfaceBase gNullBackBufferColor;
RenderSurfaceBase gNullBackBufferDepth;

// One record per state kind serves all descriptions, so different states compare equal by pointer.
// The records are static and must not be freed by whoever receives them.
DeviceBlendState gNullBlendState;
DeviceDepthState gNullDepthState;
DeviceStencilState gNullStencilState;
DeviceRasterState gNullRasterState;

void ResetBackBufferRecord(RenderSurfaceBase& rs, bool color)
{
    // Clearing first keeps values from an earlier device out of the fields that are not set below.
    std::memset(&rs, 0, sizeof(rs));
    rs.samples = 1;
    rs.dim = kTexDim2D;
    rs.backBuffer = true;
    rs.colorSurface = color;
}

struct NullGfxBuffer : public GfxBuffer
{
    explicit NullGfxBuffer(GfxBufferKind kind_) : GfxBuffer(kind_) {}
    // Buffers here have no contents to lose, so callers that test this get no reason to refill
    // them.
    bool IsDataLost() const override { return false; }
    void ReleaseData() override {}
};

// A dynamic vertex buffer without storage: no chunk is ever handed out.
class NullDynamicVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t, uint32_t, uint32_t, GfxPrimitiveType, DynamicVBOChunkHandle* outChunk) override
    {
        // The handle is reset as well as returning false, so a caller does not go on with a chunk
        // from an earlier call.
        if (outChunk)
            *outChunk = DynamicVBOChunkHandle();
        return false;
    }
    void ReleaseChunk(DynamicVBOChunkHandle&, uint32_t, uint32_t) override {}
    void DrawChunk(const DynamicVBOChunkHandle&, const ChannelAssigns&, uint32_t, VertexDeclaration*,
                   const DrawBuffersRange*, int) override
    {
    }

protected:
    void* AllocateVertexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void* AllocateIndexSpace(DynamicVBOChunkRecord&, uint32_t) override { return nullptr; }
    void DrawChunkRanges(const DynamicVBOChunkRecord&, const ChannelAssigns&, uint32_t, VertexDeclaration*, DrawBuffersRange*,
                         int, uint32_t) override
    {
    }
    void FinishChunk(DynamicVBOChunkRecord&, uint32_t, uint32_t) override {}
};

// Overwrites the process-wide capabilities with fixed, modest values, so code that chooses paths
// by them behaves the same on each machine.
void FillNullCapabilities()
{
    GraphicsCapabilities& caps = GetGraphicsCapabilities();
    GraphicsCapabilities::SetString(caps.rendererString, "Null Device");
    GraphicsCapabilities::SetString(caps.vendorString, kNullVendor);
    GraphicsCapabilities::SetString(caps.fixedVersionString, "NULL 1.0 [1.0]");
    GraphicsCapabilities::SetString(caps.driverVersionString, "1.0");
    GraphicsCapabilities::SetString(caps.driverLibraryString, "(null)");
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.videoMemoryMB = 128.0f;
    caps.shaderCaps = 30;
    caps.maxTextureSize = 4096;
    caps.maxRenderTextureSize = 4096;
    caps.maxCubeMapSize = 512;
    caps.maxTexUnits = 16;
    caps.maxTexCoords = 8;
    caps.maxTexImageUnits = 8;
    caps.maxAnisoLevel = 0;
    caps.hasAnisoFilter = false;
    caps.hasMipLevelBias = false;
    caps.hasRenderToTexture = true;
    caps.hasRenderToCubemap = false;
    caps.npotTextureSupport = 1;
    caps.npotRenderTextureSupport = 1;
    // Just the first format of the enumeration is reported as supported.
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        caps.supportsRenderTextureFormat[i] = i == 0;
    caps.hasSeparateAlphaBlend = true;
    caps.has3DTextures = false;
    caps.hasMultiSample = false;
    caps.hasS3TCCompression = false;
    caps.hasMipMappedRenderTextures = false;
    caps.hasNativeShadowMap = false;
    caps.hasShadowCollectorPass = false;
    caps.hasComparisonSampler = false;
    caps.hasShadowSampler = false;
    caps.needsToSwizzleVertexColors = false;
}
}  // namespace

NullGfxDevice::NullGfxDevice()
    : m_NullWorld(Matrix4x4f::identity)
    , m_NullView(Matrix4x4f::identity)
    , m_NullProjection(Matrix4x4f::identity)
    , m_NullWorldView(Matrix4x4f::identity)
    , m_ActiveDepthSurface(nullptr)
    , m_ActiveColorCount(1)
{
    // With the slots null and a colour count of 1, the getters report the back buffer until
    // SetRenderTargets is called.
    for (RenderSurfaceBase*& rs : m_ActiveColorSurfaces)
        rs = nullptr;
    m_Renderer = kGfxRendererNull;
    m_GlobalDepthBias = 0.0f;
    m_MaxBufferedFrames = -1;
    InvalidateState();
    // The records are shared, so constructing another null device also resets what an existing one
    // points to.
    ResetBackBufferRecord(gNullBackBufferColor, true);
    ResetBackBufferRecord(gNullBackBufferDepth, false);
    m_BackBufferColor = &gNullBackBufferColor;
    m_BackBufferDepth = &gNullBackBufferDepth;
}

NullGfxDevice::~NullGfxDevice()
{
    // The default vertex streams and the immediate-mode buffers are this device's buffers: they go
    // while its DeleteBuffer can still be reached.
    ReleaseSharedResources();
    DestroyDynamicVBO();
}

DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState&)
{
    return &gNullBlendState;
}

DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState&)
{
    return &gNullDepthState;
}

DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState&)
{
    return &gNullStencilState;
}

DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState&)
{
    return &gNullRasterState;
}

GpuProgram* NullGfxDevice::CreateGpuProgram(int, const uint8_t*, uint32_t, CreateGpuProgramOutput&)
{
    // The program data is ignored and the output argument is left as the caller passed it. The
    // object goes back through DestroyGpuProgram, which uses the same memory label.
    return QORVA_NEW(GpuProgram, kMemGfxDevice)();
}

void NullGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program)
        QORVA_DELETE(program, kMemGfxDevice);
}

void NullGfxDevice::DestroyGpuProgramVariant(GpuProgramVariant* variant)
{
    DestroyGpuProgramVariantShared(*this, variant);
}

GfxBuffer* NullGfxDevice::CreateIndexBuffer()
{
    return QORVA_NEW(NullGfxBuffer, kMemGfxDevice)(kGfxBufferIndex);
}

GfxBuffer* NullGfxDevice::CreateVertexBuffer()
{
    return QORVA_NEW(NullGfxBuffer, kMemGfxDevice)(kGfxBufferVertex);
}

// Takes buffers from both creators, which allocate with this same label; null is accepted.
void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer)
        QORVA_DELETE(buffer, kMemGfxDevice);
}

void NullGfxDevice::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    int count = setup.colorCount;
    // Clamped before use, since the count bounds the reads from setup.color below.
    if (count < 0)
        count = 0;
    if (count > kMaxSupportedRenderTargets)
        count = kMaxSupportedRenderTargets;
    m_ActiveColorCount = count;
    // Visits the slots beyond count too, so surfaces from a previous, larger setup do not stay
    // active.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
        m_ActiveColorSurfaces[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepthSurface = setup.depth;
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderColorSurface(int index)
{
    // An index out of range is treated like an empty slot: both give the back-buffer colour
    // surface.
    if (index >= 0 && index < kMaxSupportedRenderTargets && m_ActiveColorSurfaces[index])
        return RenderSurfaceHandle(m_ActiveColorSurfaces[index]);
    return RenderSurfaceHandle(m_BackBufferColor);
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderDepthSurface()
{
    // A setup without depth therefore reads back as the back-buffer depth, not as a null handle.
    return RenderSurfaceHandle(m_ActiveDepthSurface ? m_ActiveDepthSurface : m_BackBufferDepth);
}

bool NullGfxDevice::CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    // The factors are widened before multiplying, so a large capture does not overflow int. Four
    // zero bytes per pixel give transparent black.
    std::memset(rgba32, 0, size_t(width) * size_t(height) * 4);
    return true;
}

bool NullGfxDevice::ReadbackImage(ImageReference& image, int, int, int width, int height, int destX, int destY)
{
    if (!image.IsValidImage() || image.GetRowBytes() <= 0)
        return false;
    // Clear the destination rectangle, clipped to the image.
    const int bytesPerPixel = GetBytesFromTextureFormat(image.GetFormat());
    // Clipping example: destX -2 and width 5 on an image 10 wide give x0 = 0 and x1 = 3, so three
    // pixels of each row are cleared.
    const int x0 = destX < 0 ? 0 : destX;
    const int y0 = destY < 0 ? 0 : destY;
    const int x1 = destX + width > image.GetWidth() ? image.GetWidth() : destX + width;
    const int y1 = destY + height > image.GetHeight() ? image.GetHeight() : destY + height;
    // The x0 < x1 test matters: a rectangle beside the image makes the difference negative, which
    // as size_t would be a huge length. Such a call clears nothing and still returns true.
    for (int y = y0; y < y1 && x0 < x1; ++y)
        std::memset(image.GetRowPtr(y) + size_t(x0) * bytesPerPixel, 0, size_t(x1 - x0) * bytesPerPixel);
    return true;
}

DynamicVBO* NullGfxDevice::CreateDynamicVBO()
{
    return QORVA_NEW(NullDynamicVBO, kMemGfxDevice)();
}

GfxDevice* CreateNullGfxDevice()
{
    // Runs before the allocation, so the capabilities are changed even when null is returned.
    FillNullCapabilities();
    // The device is built by placement new in aligned raw memory, so it has to be ended by a
    // destructor call and the matching free, not by a plain delete.
    void* memory = QORVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(NullGfxDevice), 32);
    if (memory == nullptr)
        return nullptr;
    NullGfxDevice* device = new (memory) NullGfxDevice();
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    printf_console("NullGfxDevice:\n");
    printf_console("    Version:  %s\n", caps.fixedVersionString);
    printf_console("    Renderer: %s\n", caps.rendererString);
    printf_console("    Vendor:   %s\n", caps.vendorString);
    // Comes last, so callbacks receive a fully constructed device and find the capabilities filled
    // in.
    InvokeGfxDeviceEventCallbacks(device, kGfxRendererNull, kGfxDeviceEventInitialize);
    return device;
}

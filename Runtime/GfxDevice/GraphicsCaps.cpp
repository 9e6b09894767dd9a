/*
 * Keeps the one process-wide capability record and the rules that turn its raw fields into
 * decisions. Construction gives conservative start values, a back end then overwrites fields and
 * stores device texts through SetString, and FinishInitialization derives the deferred flags
 * before notifying listeners. The unsupported-GPU messages are computed from the same fields on
 * request, so they are meaningful only once the back end has filled in its versions.
 */
#include "GfxDevice/GraphicsCaps.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/PlayerGraphics.h"
#include "GfxDevice/GfxDevicePlatform.h"

#include <cstring>

namespace
{
// The process record; its texts are freed at program exit.
struct ProcessCapabilities
{
    GraphicsCapabilities caps;
    // The texts are freed here, not in a GraphicsCapabilities destructor, because copies share the
    // pointers and would free them again.
    ~ProcessCapabilities() { caps.ClearDeviceStrings(); }
};
ProcessCapabilities gGraphicsCaps;

// Nulling the caller's pointer through the reference lets the texts be cleared at device
// destruction and again at program exit without a double free.
void FreeString(const char*& text)
{
    if (text)
        QORVA_FREE(kMemShader, const_cast<char*>(text));
    text = nullptr;
}
}  // namespace

// Zeroing makes the text pointers null, which SetString relies on when it frees the old value. It
// suits plain fields only: a member with its own constructor would be overwritten after being
// built.
GraphicsCapabilities::GraphicsCapabilities()
{
    // Everything else starts off: a back end sets what it has.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    shaderCaps = 20;
    videoMemoryMB = 16.0f;
    maxTextureSize = 256;
    maxMRTs = 1;
    // Formats 22 to 61 stay off until a back end enables them.
    for (int format = 0; format <= 21; ++format)
        supportsTextureFormat[format] = true;
    supportsRenderTextureFormat[7] = true;
    supportsRenderTextureFormat[9] = true;
    hasRenderToTexture = true;
    hasRenderToCubemap = true;
    hasStencil = true;
    hasTwoSidedStencil = true;
    hasHalfFiltering = true;
    hasFloatFiltering = true;
    hasDepthFiltering = true;
    // Limits and flags of the device layer that hold until a back end knows better.
    maxRenderTextureSize = 256;
    maxCubeMapSize = 256;
    maxTexUnits = 1;
    maxTexCoords = 1;
    maxTexImageUnits = 8;
    maxTexturesPerProgram = 16;
    maxAnisoLevel = 1;
    antiAliasingDepthMask[0] = 0xFFFFFFFFu;
    vertexChannelMask = 0xFFFFFFFFu;
}

void GraphicsCapabilities::FinishInitialization()
{
    // Must precede the callbacks, so that listeners read the final flags.
    DeriveDeferredPathSupport(GetGfxPhysicalMemoryMB());
    GlobalCallbacks::Get().gfxCapsChangedCallbacks.Invoke();
}

void GraphicsCapabilities::DeriveDeferredPathSupport(int physicalMemoryMB)
{
    // Unknown memory (0) passes, while 400 MB fails. The start values alone give false, since
    // shaderCaps is 20 and hasRenderTargetStencil is off.
    hasPrePassRenderLoop = shaderCaps >= 30 && hasRenderToTexture && supportsRenderTextureFormat[kRTFormatDepth] &&
                           hasRenderTargetStencil && hasTwoSidedStencil &&
                           (physicalMemoryMB == 0 || physicalMemoryMB >= 450);
    hasDeferredShading = hasPrePassRenderLoop && maxMRTs >= 4;
}

QorvaStr GraphicsCapabilities::GetUnsupportedGPUMessage() const
{
    return GetUnsupportedGPUMessageFor(PlayerGetRenderer());
}

QorvaStr GraphicsCapabilities::GetUnsupportedGPUMessageFor(GfxDeviceRenderer renderer) const
{
    const char* name = rendererString ? rendererString : "";
    // Version 3.1 becomes 31, matching the thresholds below.
    const int v = driverGLMajor * 10 + driverGLMinor;
    switch (renderer)
    {
        case kGfxRendererOpenGL:
            if (legacyGLVersion < 20)
                return Format("OpenGL 2.0 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", name,
                              legacyGLVersion / 10, legacyGLVersion % 10);
            break;
        case kGfxRendererD3D9:
            // A vertex version of 0 is not held against the device, but a pixel version of 0 is.
            // The message splits the bytes: 0x104 prints as 1.4.
            if ((d3d9VertexShaderVersion != 0 && d3d9VertexShaderVersion < 0x200) || d3d9PixelShaderVersion < 0x200)
                return Format("DirectX9 GPU (Shader Model 2.0) is required.\r\nYour GPU (%s)\r\nonly supports Shader Model %i.%i",
                              name, d3d9PixelShaderVersion >> 8, d3d9PixelShaderVersion & 0xFF);
            break;
        case kGfxRendererOpenGLES20:
        case kGfxRendererOpenGLES3x:
            if (glLevel == kGfxLevelES2 && v < 20)
                return Format("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name,
                              driverGLMajor, driverGLMinor);
            // Tested before the below-30 case, which would otherwise catch 0 and print version
            // 0.0.
            if (glLevel == kGfxLevelES3 && v == 0)
                return Format("Your GPU (%s) or driver doesn't support OpenGL ES 3", name);
            if (glLevel == kGfxLevelES3 && v < 30)
                return Format("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name,
                              driverGLMajor, driverGLMinor);
            if ((glLevel == kGfxLevelES31 || glLevel == kGfxLevelES31AEP) && v < 31)
                return Format("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name,
                              driverGLMajor, driverGLMinor);
            break;
        case kGfxRendererOpenGLCore:
            if (v < 32)
                return Format("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", name,
                              driverGLMajor, driverGLMinor);
            break;
        default:
            break;
    }
    return QorvaStr();
}

void GraphicsCapabilities::ClearDeviceStrings()
{
    FreeString(rendererString);
    FreeString(vendorString);
    FreeString(fixedVersionString);
    FreeString(driverVersionString);
    FreeString(driverLibraryString);
}

// The old text is freed before the new one is read, so text must not be the field's current
// string, nor null.
void GraphicsCapabilities::SetString(const char*& field, const char* text)
{
    FreeString(field);
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(QORVA_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, text, length + 1);
    field = copy;
}

GraphicsCapabilities& GetGraphicsCapabilities()
{
    return gGraphicsCaps.caps;
}

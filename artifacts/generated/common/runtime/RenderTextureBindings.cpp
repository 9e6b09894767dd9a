// Internal calls of QorvaEngine.RenderTexture: creation from scripts, the pool of temporary render
// textures, the active target, the settings fixed before the surfaces exist (the native setters
// refuse a change afterwards with their own message), the surfaces and the capability queries.

#include "RenderingBindingSupport.h"
#include "PropertyNameFromManagedString.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Rendering/CameraUtil.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

namespace
{
// Script calls about render textures arrive here as free C functions, and nearly all take one
// path: this helper turns the managed receiver into a native reference, then a single native
// member does the work. The calls that tolerate a missing texture, such as releasing a temporary,
// setting the active target or fetching a surface, resolve a pointer instead and test it or pass
// it on as null. Scripts speak of depth in bits while the native side holds a small format code,
// so two helpers convert at the border. Nothing is stored here; the pool, the active target and
// the pass context belong to the engine.
RenderTexture& RenderTextureSelf(MonoObject* self) { return ReceiverOf<RenderTexture>(self); }

// Depth bits and the depth-buffer format: none, 16-bit, 24-bit with stencil.
DepthBufferFormat RenderTextureDepthFormatFromBits(int bits) { return bits <= 0 ? 0 : (bits <= 16 ? 1 : 2); }
// The round trip through the format code is lossy, because requests are rounded up to a format: 8
// bits read back as 16, 20 as 24, and 32 as 24 as well. A format other than 0 or 1 reports 24.
int RenderTextureBitsFromDepthFormat(DepthBufferFormat format) { return format == 0 ? 0 : (format == 1 ? 16 : 24); }

// A side of 0 counts as a power of two.
bool RenderTextureSideIsPowerOfTwo(int value) { return value >= 0 && (value & (value - 1)) == 0; }
}  // namespace

extern "C" {
void RenderTexture_Internal_CreateRenderTexture(MonoObject* rt)
{
    RenderTexture* texture = NewObject<RenderTexture>(kMemBaseObject, kCreateObjectDefault);
    // The mark is set before AwakeFromLoad, so it is already in place when the texture is
    // awakened.
    texture->SetCreatedFromScript(true);
    texture->Reset();
    // The link to the managed object comes before awakening, so code that runs during
    // AwakeFromLoad already finds rt attached to this texture.
    Scripting::AttachWrapperToObject(rt, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// Surfaces are made on first use; a reused texture has its contents discarded.
MonoObject* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format, int32_t readWrite,
                                       int32_t antiAliasing)
{
    TempBufferPool& pool = GetTempBufferPool();
    // Only the depth argument is converted (24 bits ask for code 2); size, format and sample count
    // go to the pool as the script gave them. The VR usage is not a script parameter and is read
    // from the pool at the moment of the call.
    return WrapperOf(pool.GetTempBuffer(width, height, RenderTextureDepthFormatFromBits(depthBuffer), format, TempBufferPool::kTempBufferCreatedFromScript,
                                        readWrite, pool.GetCurrentVRUsage(), antiAliasing));
}

void RenderTexture_ReleaseTemporary(MonoObject* temp)
{
    // A reference without a native texture is ignored silently, so releasing null neither raises
    // nor reaches the pool.
    if (RenderTexture* texture = NativeArgumentOf<RenderTexture>(temp))
        GetTempBufferPool().ReleaseTempBuffer(texture);
}

int32_t RenderTexture_Internal_GetWidth(MonoObject* mono) { return RenderTextureSelf(mono).GetWidth(); }
void RenderTexture_Internal_SetWidth(MonoObject* mono, int32_t width) { RenderTextureSelf(mono).SetWidth(width); }
int32_t RenderTexture_Internal_GetHeight(MonoObject* mono) { return RenderTextureSelf(mono).GetHeight(); }
void RenderTexture_Internal_SetHeight(MonoObject* mono, int32_t height) { RenderTextureSelf(mono).SetHeight(height); }
// Managed booleans arrive as one byte; comparing with 0 turns a nonzero byte into a plain true
// before the native setter sees it.
void RenderTexture_Internal_SetSRGBReadWrite(MonoObject* mono, uint8_t sRGB) { RenderTextureSelf(mono).SetSRGBReadWrite(sRGB != 0); }

int32_t RenderTexture_get_depth(MonoObject* self) { return RenderTextureBitsFromDepthFormat(RenderTextureSelf(self).GetDepthFormat()); }
void RenderTexture_set_depth(MonoObject* self, int32_t value) { RenderTextureSelf(self).SetDepthFormat(RenderTextureDepthFormatFromBits(value)); }

uint8_t RenderTexture_get_isPowerOfTwo(MonoObject* self)
{
    const RenderTexture& texture = RenderTextureSelf(self);
    // Each side is tested alone, so 256 by 64 passes. 256 by 100 fails, since 100 & 99 is 96 and
    // not 0.
    return RenderTextureSideIsPowerOfTwo(texture.GetWidth()) && RenderTextureSideIsPowerOfTwo(texture.GetHeight());
}

uint8_t RenderTexture_get_sRGB(MonoObject* self) { return RenderTextureSelf(self).GetSRGBReadWrite(); }
int32_t RenderTexture_get_format(MonoObject* self) { return RenderTextureSelf(self).GetColorFormat(); }
void RenderTexture_set_format(MonoObject* self, int32_t value) { RenderTextureSelf(self).SetColorFormat(value); }
uint8_t RenderTexture_get_useMipMap(MonoObject* self) { return RenderTextureSelf(self).GetMipMap(); }
void RenderTexture_set_useMipMap(MonoObject* self, uint8_t value) { RenderTextureSelf(self).SetMipMap(value != 0); }
uint8_t RenderTexture_get_generateMips(MonoObject* self) { return RenderTextureSelf(self).GetGenerateMips(); }
void RenderTexture_set_generateMips(MonoObject* self, uint8_t value) { RenderTextureSelf(self).SetGenerateMips(value != 0); }
int32_t RenderTexture_Internal_GetDimension(MonoObject* rt) { return RenderTextureSelf(rt).GetDimension(); }
void RenderTexture_Internal_SetDimension(MonoObject* rt, int32_t dim) { RenderTextureSelf(rt).SetDimension(dim); }
uint8_t RenderTexture_get_isCubemap(MonoObject* self) { return RenderTextureSelf(self).GetDimension() == kTexDimCUBE; }
// This flag and isVolume are two views of the one dimension value. False therefore means 2D, not
// "leave as it is": clearing isCubemap on a volume texture asks for a 2D texture.
void RenderTexture_set_isCubemap(MonoObject* self, uint8_t value) { RenderTextureSelf(self).SetDimension(value ? kTexDimCUBE : kTexDim2D); }
uint8_t RenderTexture_get_isVolume(MonoObject* self) { return RenderTextureSelf(self).GetDimension() == kTexDim3D; }
// As with isCubemap, false asks for 2D even when the texture is a cubemap at that moment.
void RenderTexture_set_isVolume(MonoObject* self, uint8_t value) { RenderTextureSelf(self).SetDimension(value ? kTexDim3D : kTexDim2D); }
int32_t RenderTexture_get_volumeDepth(MonoObject* self) { return RenderTextureSelf(self).GetVolumeDepth(); }
void RenderTexture_set_volumeDepth(MonoObject* self, int32_t value) { RenderTextureSelf(self).SetVolumeDepth(value); }
int32_t RenderTexture_get_antiAliasing(MonoObject* self) { return RenderTextureSelf(self).GetAntiAliasing(); }
void RenderTexture_set_antiAliasing(MonoObject* self, int32_t value) { RenderTextureSelf(self).SetAntiAliasing(value); }
uint8_t RenderTexture_get_enableRandomWrite(MonoObject* self) { return RenderTextureSelf(self).GetEnableRandomWrite(); }
void RenderTexture_set_enableRandomWrite(MonoObject* self, uint8_t value) { RenderTextureSelf(self).SetEnableRandomWrite(value != 0); }

uint8_t RenderTexture_INTERNAL_CALL_Create(MonoObject* self) { return RenderTextureSelf(self).Create(); }
void RenderTexture_INTERNAL_CALL_Release(MonoObject* self) { RenderTextureSelf(self).Release(); }
uint8_t RenderTexture_INTERNAL_CALL_IsCreated(MonoObject* self) { return RenderTextureSelf(self).IsCreated(); }
void RenderTexture_INTERNAL_CALL_DiscardContents(MonoObject* self) { RenderTextureSelf(self).DiscardContents(); }
void RenderTexture_DiscardContents(MonoObject* self, uint8_t discardColor, uint8_t discardDepth)
{
    RenderTextureSelf(self).DiscardContents(discardColor != 0, discardDepth != 0);
}
void RenderTexture_INTERNAL_CALL_MarkRestoreExpected(MonoObject* self) { RenderTextureSelf(self).MarkRestoreExpected(); }

// A render buffer of the texture: its instance id, then (after the surfaces are made) the surface.
// A texture that is gone gives an empty buffer; one whose surfaces cannot be made an empty surface.
void RenderTexture_GetColorBuffer(MonoObject* self, ScriptingRenderBuffer* res)
{
    // Both fields are cleared first, so the caller's struct holds defined values on every way out,
    // including the one where no texture is found.
    res->renderTextureInstanceID = 0;
    res->surface = nullptr;
    if (RenderTexture* texture = NativeArgumentOf<RenderTexture>(self))
    {
        res->renderTextureInstanceID = texture->GetInstanceID();
        // Create has to run before the handle is read, because a texture that has not been used
        // yet has no surfaces.
        texture->Create();
        res->surface = texture->GetColorSurfaceHandle().object;
    }
}
void RenderTexture_GetDepthBuffer(MonoObject* self, ScriptingRenderBuffer* res)
{
    res->renderTextureInstanceID = 0;
    res->surface = nullptr;
    // The pointer form is used instead of RenderTextureSelf, so a missing texture does not raise
    // here; the cleared struct is the answer.
    if (RenderTexture* texture = NativeArgumentOf<RenderTexture>(self))
    {
        res->renderTextureInstanceID = texture->GetInstanceID();
        texture->Create();
        res->surface = texture->GetDepthSurfaceHandle().object;
    }
}
void RenderTexture_INTERNAL_CALL_GetNativeDepthBufferPtr(MonoObject* self, void** value)
{
    *value = reinterpret_cast<void*>(RenderTextureSelf(self).GetNativeDepthBufferPtr());
}

// The texture as a global shader property of the default pass context; a null name is id -1.
void RenderTexture_SetGlobalShaderProperty(MonoObject* self, MonoString* propertyName)
{
    // The name is resolved to an id on each call; nothing is cached between calls.
    RenderTextureSelf(self).SetGlobalProperty(FastPropertyNameFromManagedString(propertyName), GetDefaultPassContext().properties);
}

MonoObject* RenderTexture_get_active() { return WrapperOf(RenderTexture::GetActive(0)); }
// Null is a legal value here and is handed to SetActive as a null texture, where a receiver check
// would have raised.
void RenderTexture_set_active(MonoObject* value) { RenderTexture::SetActive(NativeArgumentOf<RenderTexture>(value), 0, -1, 0, 0); }
uint8_t RenderTexture_get_enabled() { return GetGraphicsCapabilities().hasRenderToTexture; }

// Half a texel where the device samples texel corners, else nothing (the texture is not looked at).
void RenderTexture_Internal_GetTexelOffset(MonoObject* tex, Vector2f* output)
{
    const GfxDevice* device = GetGfxDevice();
    // The null test must stand first, since the offset query takes the device by reference.
    if (device == nullptr || !DeviceNeedsHalfTexelOffset(*device))
    {
        *output = Vector2f(0.0f, 0.0f);
        // Leaving here also skips the receiver check, so a null tex raises only on devices that
        // need the offset.
        return;
    }
    const RenderTexture& texture = RenderTextureSelf(tex);
    *output = Vector2f(texture.GetTexelSizeX() * 0.5f, texture.GetTexelSizeY() * 0.5f);
}

// The texture is an argument, not a receiver: a missing one is passed on as null and the native
// query decides the answer.
uint8_t RenderTexture_SupportsStencil(MonoObject* rt) { return RenderTexture::SupportsStencil(NativeArgumentOf<RenderTexture>(rt)); }
}

/*
 * Manages a texture that the GPU renders into: its settings, its device surfaces and its binding
 * as the render target. Setters change plain members until Create turns them into a colour
 * surface, a depth surface and sometimes a resolve surface; from then on most settings are locked
 * until Release. A ring of live textures serves ReleaseAll, and a registry from surface to owner
 * lets GetActive and the resolve step find the texture behind what the device has bound. The
 * SetActive overloads form a chain from texture to surface handles to a finished setup.
 */
#include "Textures/RenderTexture.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorUtility.h"
#include "Math/Vector2.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/Formats/Image.h"
#include "GfxDevice/Formats/TextureFormat.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

IMPLEMENT_OBJECT_CLASS(RenderTexture, "RenderTexture", false, false)

namespace
{
// Bytes per pixel of each render-texture format, as the memory estimate counts them.
const int kRenderTextureFormatBytes[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16,
                                                       8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4};

// The sum of m_RegisteredSizeForStats over the created textures: Create adds the amount and
// DestroySurfaces takes the same amount off.
std::atomic<int64_t> gRenderTextureMemory{0};
// Hooks into the camera code. A member may be null, so it is tested before each call.
RenderTextureCameraServices gCameraServices = {};
RenderTexture::CreateListener gCreateListener = nullptr;

// The live list: circular, doubly linked through the textures, with a head that is no texture.
struct LiveListHead
{
    // The newest texture, or null for an empty list; first->m_LivePrev is the oldest.
    RenderTexture* first = nullptr;
    int count = 0;
};
LiveListHead gLive;

// Guards Owners() and gOwnerTable. Lookups that go through gOwnerFind do not take it.
std::mutex gOwnerLock;
// Holds the registrations made while no table with an `add` function is installed. As a
// function-local static it is built on first use, so it does not depend on the order in which
// globals are initialised.
std::unordered_map<const RenderSurfaceBase*, RenderTexture*>& Owners()
{
    static std::unordered_map<const RenderSurfaceBase*, RenderTexture*> owners;
    return owners;
}

GfxDevice* Device() { return GetGfxDevice(); }

bool IsDepthFormat(RenderTextureFormat format) { return format == kRTFormatDepth || format == kRTFormatShadowMap; }

// A depth format counts as depth-only just when the device can render to it natively. Otherwise
// Create gives the main texture id to a colour surface, as it does for a colour format.
bool IsDepthOnly(RenderTextureFormat format)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    return (format == kRTFormatDepth && caps.hasDepthRenderTextures) ||
           (format == kRTFormatShadowMap && caps.hasNativeShadowMap);
}

// 24-bit depth is counted as 4 bytes per pixel.
int DepthBytes(DepthBufferFormat format) { return format == kDepthFormat16 ? 2 : format == kDepthFormat24 ? 4 : 0; }

bool IsBackBuffer(const RenderSurfaceBase* surface) { return surface != nullptr && surface->backBuffer; }

// Rounds the edges and derives the size from them, so rectangles that share an edge still meet
// after rounding. With x = 0.4 and width = 1.2 the edges are 0 and 2, giving a width of 2, where
// rounding the width by itself would give 1.
RectInt RoundRect(float x, float y, float width, float height)
{
    const int left = static_cast<int>(std::floor(x + 0.5f));
    const int bottom = static_cast<int>(std::floor(y + 0.5f));
    const int right = static_cast<int>(std::floor(x + width + 0.5f));
    const int top = static_cast<int>(std::floor(y + height + 0.5f));
    return RectInt(left, bottom, right - left, top - bottom);
}
}  // namespace

int GetRenderTextureFormatBytes(RenderTextureFormat format)
{
    return format >= 0 && format < kRTFormatCount ? kRenderTextureFormatBytes[format] : 0;
}

RenderTextureFormat MapRenderTextureFormat(RenderTextureFormat format)
{
    GfxDevice* device = Device();
    if (format == kRTFormatDefault)
        return device ? device->GetDefaultRTFormat() : kRTFormatRGBA32;
    if (format == kRTFormatDefaultHDR)
        return device ? device->GetDefaultHDRRTFormat() : kRTFormatRGBAHalf;
    return format;
}

// Estimates the bytes for one sample per pixel; GetRuntimeMemorySize multiplies by the sample
// count. At 256 x 256 with a 4-byte colour format, colour takes 262144 bytes, a mip chain adds a
// third of that (87381), and 24-bit depth adds another 262144.
int EstimateRenderTextureSize(int width, int height, int volumeDepth, RenderTextureFormat colorFormat,
                              DepthBufferFormat depthFormat, TextureDimension dim, bool mipMap)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    int bytes = GetRenderTextureFormatBytes(colorFormat);
    // A natively rendered depth format has no colour storage, so just the depth part below counts.
    if ((colorFormat == kRTFormatDepth && caps.hasDepthRenderTextures) ||
        (colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap))
        bytes = 0;
    int color = bytes * width * height;
    if (dim == kTexDim3D || dim == kTexDim2DArray)
        color *= volumeDepth;
    else if (dim == kTexDimCUBE)
        color *= 6;
    if (mipMap && caps.hasMipMappedRenderTextures)
        color += color / 3;
    // Depth is counted once, without slices, cube faces or mip levels.
    const int depth = DepthBytes(depthFormat) * width * height;
    return color + depth;
}

int64_t GetRenderTextureMemoryCounter() { return gRenderTextureMemory.load(); }

// Copies the struct, so the caller need not keep it alive. Passing null clears the hooks.
void SetRenderTextureCameraServices(const RenderTextureCameraServices* services)
{
    gCameraServices = services != nullptr ? *services : RenderTextureCameraServices{};
}

const RenderTextureCameraServices& GetRenderTextureCameraServices() { return gCameraServices; }

namespace
{
// Read and written under gOwnerLock; its `find` member is also published through gOwnerFind for
// lookups without the lock.
RenderSurfaceOwnerTable gOwnerTable = {};
// Readers on any thread look the registry up without this layer's lock.
std::atomic<RenderTexture* (*)(RenderSurfaceBase*)> gOwnerFind{nullptr};
}  // namespace

void SetRenderSurfaceOwnerTable(const RenderSurfaceOwnerTable* table)
{
    std::lock_guard<std::mutex> lock(gOwnerLock);
    gOwnerTable = table != nullptr ? *table : RenderSurfaceOwnerTable{};
    // The release store pairs with the acquire load in FindRenderTextureForSurface, so a thread
    // that sees the function also sees what was written before it was published.
    gOwnerFind.store(gOwnerTable.find, std::memory_order_release);
    // Surfaces registered before the table arrived are handed over, so their owners can still be
    // found through it.
    if (gOwnerTable.add != nullptr)
        for (const auto& entry : Owners())
            gOwnerTable.add(const_cast<RenderSurfaceBase*>(entry.first), entry.second);
    Owners().clear();
}

// An invalid handle is ignored, which lets Create pass m_ResolvedColorHandle without checking
// whether that surface was made. Registering a surface again in the local map replaces its owner.
void RegisterRenderSurfaceOwner(RenderSurfaceHandle surface, RenderTexture* owner)
{
    if (!surface.IsValid())
        return;
    std::lock_guard<std::mutex> lock(gOwnerLock);
    if (gOwnerTable.add != nullptr)
        gOwnerTable.add(surface.object, owner);
    else
        Owners()[surface.object] = owner;
}

// Must run while the handle still holds its object, since the object pointer is the key.
// DestroySurfaces therefore calls it before resetting the handles.
void UnregisterRenderSurfaceOwner(RenderSurfaceHandle surface)
{
    if (!surface.IsValid())
        return;
    std::lock_guard<std::mutex> lock(gOwnerLock);
    if (gOwnerTable.remove != nullptr)
        gOwnerTable.remove(surface.object);
    else
        Owners().erase(surface.object);
}

// Returns null for a surface that has no registered owner. An installed find function answers
// without this layer's lock; the local map is searched under the lock when there is none.
RenderTexture* FindRenderTextureForSurface(RenderSurfaceHandle surface)
{
    if (!surface.IsValid())
        return nullptr;
    if (const auto find = gOwnerFind.load(std::memory_order_acquire))
        return find(surface.object);
    std::lock_guard<std::mutex> lock(gOwnerLock);
    auto it = Owners().find(surface.object);
    return it != Owners().end() ? it->second : nullptr;
}

// --- object ---

RenderTexture::RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : Texture(label, mode),
      m_Width(256),
      m_Height(256),
      m_AntiAliasing(1),
      m_VolumeDepth(1),
      m_ColorFormat(kRTFormatRGBA32),
      m_DepthFormat(kDepthFormat24),
      m_Dimension(kTexDim2D),
      m_ShadowSamplingMode(2),
      m_VRUsage(0),
      m_MipMap(false),
      m_GenerateMips(true),
      m_SRGB(false),
      m_EnableRandomWrite(false),
      m_CreatedFromScript(false),
      m_SampleOnlyDepth(false),
      m_AllowVerticalFlip(true),
      m_SecondaryTexID(0),
      m_RegisteredSizeForStats(0),
      m_LiveNext(nullptr),
      m_LivePrev(nullptr),
      m_SecondaryTexIDUsed(false)
{
    // The secondary id is reserved at construction but serves only when Create makes a depth
    // surface that can be sampled next to the colour. Without a device it stays 0, and the
    // destructor then has nothing to free.
    if (GfxDevice* device = GetTextureIDDevice())
        m_SecondaryTexID = device->CreateTextureID();
    m_TextureSettings.m_WrapMode = 1;
}

// The surfaces are not destroyed here. MainThreadCleanup has to run first to release them and to
// take the object off the live list.
RenderTexture::~RenderTexture()
{
    // The threaded clean-up: only the secondary id goes back to the device.
    if (m_SecondaryTexID != 0)
        if (GfxDevice* device = GetThreadOrMainGfxDevice())
            device->FreeTextureID(m_SecondaryTexID);
    // Does nothing when MainThreadCleanup has already unlinked the object.
    UnlinkLive();
}

// Release comes first because it needs the owner registry to see whether this texture is bound.
// The camera hook runs after the surfaces are gone. The secondary id loses its map entry here,
// while the id itself goes back to the device in the destructor.
void RenderTexture::MainThreadCleanup()
{
    Release();
    if (gCameraServices.onRenderTextureDestroyed)
        gCameraServices.onRenderTextureDestroyed(this);
    UnlinkLive();
    TextureIDMapErase(m_SecondaryTexID);
    Super::MainThreadCleanup();
}

void RenderTexture::LinkLive()
{
    // Newest at the front; the list's last member is the oldest.
    if (gLive.first == nullptr)
    {
        // A single member points to itself in both directions, so the ring has no null links and
        // the code below needs no special case for its ends.
        m_LiveNext = m_LivePrev = this;
    }
    else
    {
        // Inserts between the oldest and the newest member. Linking B to a ring that holds just A
        // leaves each pointing at the other both ways, with `first` at B. The object must not be
        // on the list already, or the ring would break.
        RenderTexture* last = gLive.first->m_LivePrev;
        m_LiveNext = gLive.first;
        m_LivePrev = last;
        last->m_LiveNext = this;
        gLive.first->m_LivePrev = this;
    }
    gLive.first = this;
    ++gLive.count;
}

void RenderTexture::UnlinkLive()
{
    // A null m_LiveNext marks an object that is off the list, which makes repeated calls harmless.
    if (m_LiveNext == nullptr)
        return;
    if (m_LiveNext == this)
        gLive.first = nullptr;
    else
    {
        m_LivePrev->m_LiveNext = m_LiveNext;
        m_LiveNext->m_LivePrev = m_LivePrev;
        // If the newest member leaves, the next newest takes its place at the head.
        if (gLive.first == this)
            gLive.first = m_LiveNext;
    }
    // Clearing the links restores the mark that the test at the top relies on.
    m_LiveNext = m_LivePrev = nullptr;
    --gLive.count;
}

int RenderTexture::GetLiveRenderTextureCount() { return gLive.count; }

// There is one listener at a time: a new one replaces the old, and null turns the call off.
void RenderTexture::SetCreateListener(CreateListener listener) { gCreateListener = listener; }

// Scales colour and depth alike by m_AntiAliasing, which is the requested count and may be higher
// than what Create settled on.
int64_t RenderTexture::GetRuntimeMemorySize() const
{
    return static_cast<int64_t>(EstimateRenderTextureSize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat,
                                                          m_Dimension, m_MipMap)) *
           m_AntiAliasing;
}

int RenderTexture::GetTextureLayerCount() const
{
    if (m_Dimension == kTexDim3D || m_Dimension == kTexDim2DArray)
        return m_VolumeDepth;
    return m_Dimension == kTexDimCUBE ? 6 : 1;
}

// Loaded values bypass the setters, so this brings them into a range the rest of the code can work
// with before the mip count and texel size are derived from them.
void RenderTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    if (IsDepthFormat(m_ColorFormat))
        m_MipMap = false;
    // Cube faces are square, and Create refuses unequal sides, so the height follows the width.
    if (m_Dimension == kTexDimCUBE)
        m_Height = m_Width;
    // Repeat, wrap mode 0, is replaced by mode 1 for sizes that are not powers of two. Depth
    // formats get mode 1 whatever their size.
    if ((!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)) && m_TextureSettings.m_WrapMode == 0)
        m_TextureSettings.m_WrapMode = 1;
    if (IsDepthFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = 1;
    // Unlinking first keeps a repeated load from inserting the object twice; it moves to the front
    // as the newest instead.
    UnlinkLive();
    LinkLive();
    OnUpdateExtents(m_MipMap);
}

// --- settings ---

bool RenderTexture::GetSupportedMipMapFlag(bool mipmap) const
{
    // The capabilities can only turn a request down: the result is true just when the caller asked
    // for mips and the device offers them for this dimension.
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    if (!caps.hasMipMappedRenderTextures)
        return false;
    if (m_Dimension == kTexDimCUBE && !caps.hasMipMappedCubeRenderTextures)
        return false;
    if (m_Dimension == kTexDim3D && !caps.hasMipMapped3DRenderTextures)
        return false;
    return mipmap;
}

// Must follow a change of size or mip setting, as the mip count and texel size are derived here. A
// side of 0 leaves the texel size as it was, which avoids a division by 0, and the mip count is
// then 1.
void RenderTexture::OnUpdateExtents(bool mipFlag)
{
    m_MipCount = 1;
    if (m_Width != 0 && m_Height != 0)
    {
        SetTexelSize(1.0f / m_Width, 1.0f / m_Height);
        m_MipCount = mipFlag ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
    }
}

// The value is stored unchecked, and Create refuses sizes below 1. The change is rejected after
// creation because the surfaces already have their size.
void RenderTexture::SetWidth(int width)
{
    if (IsCreated())
    {
        ErrorStringObject("Setting width of already created render texture is not supported!", this);
        return;
    }
    m_Width = width;
    OnUpdateExtents(m_MipMap);
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreated())
    {
        ErrorStringObject("Setting height of already created render texture is not supported!", this);
        return;
    }
    m_Height = height;
    OnUpdateExtents(m_MipMap);
}

void RenderTexture::SetMipMap(bool mipmap)
{
    if (IsCreated())
    {
        ErrorStringObject("Setting mipmap mode of already created render texture is not supported!", this);
        return;
    }
    // Stores what the device supports for the current dimension, not the raw request, so a later
    // change of dimension does not bring back a request dropped here.
    m_MipMap = GetSupportedMipMapFlag(mipmap);
    OnUpdateExtents(m_MipMap);
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
    {
        ErrorStringObject("Invalid antiAliasing value (must be 1, 2, 4 or 8)", this);
        return;
    }
    // Tested before IsCreated, so setting the current value on a created texture passes silently
    // instead of logging an error.
    if (samples == m_AntiAliasing)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting anti-aliasing of already created render texture is not supported!", this);
        return;
    }
    m_AntiAliasing = samples;
}

// Not validated here. Create passes the value to the colour surface, and the memory estimate uses
// it for 3D and array textures.
void RenderTexture::SetVolumeDepth(int depth)
{
    if (depth == m_VolumeDepth)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting volume depth of already created render texture is not supported!", this);
        return;
    }
    m_VolumeDepth = depth;
}

void RenderTexture::SetGenerateMips(bool generate)
{
    // A mipmapped texture with a depth buffer must generate its mips automatically, so a request
    // for manual mips is turned into automatic with a warning, and the call then carries on with
    // that value.
    if (m_MipMap && m_DepthFormat != kDepthFormatNone && !generate)
    {
        WarningStringObject("Mipmapped RenderTextures with manual mip generation can't have depth buffer", this);
        generate = true;
    }
    if (generate == m_GenerateMips)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting mipmap generation of already created render texture is not supported!", this);
        return;
    }
    m_GenerateMips = generate;
}

void RenderTexture::SetSRGBReadWrite(bool srgb)
{
    GfxDevice* device = Device();
    const RenderTextureFormat hdr = device ? device->GetDefaultHDRRTFormat() : kRTFormatRGBAHalf;
    // sRGB takes effect only in the linear colour space and not with the device's default HDR
    // format. The decision uses the colour format of this moment, so set the format before calling
    // this.
    const bool value = srgb && GetActiveColorSpace() == kLinearColorSpace && m_ColorFormat != hdr;
    if (value == m_SRGB)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting sRGB mode of already created render texture is not supported!", this);
        return;
    }
    m_SRGB = value;
}

void RenderTexture::SetVRUsage(VRUsage usage)
{
    if (usage == m_VRUsage)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting VR usage of already created render texture is not supported!", this);
        return;
    }
    m_VRUsage = usage;
}

void RenderTexture::SetEnableRandomWrite(bool enable)
{
    if (enable == m_EnableRandomWrite)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting random write mode of already created render texture is not supported!", this);
        return;
    }
    m_EnableRandomWrite = enable;
}

void RenderTexture::SetDepthFormat(DepthBufferFormat format)
{
    // The range test comes first because the format is later compared by order and used as an
    // index into the anti-aliasing masks.
    if (format < kDepthFormatNone || format > kDepthFormat24)
    {
        ErrorString("Invalid DepthBufferFormat!");
        return;
    }
    if (format == m_DepthFormat)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting depth format of already created render texture is not supported!", this);
        return;
    }
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(RenderTextureFormat format)
{
    // Resolved at once, so m_ColorFormat does not keep the kRTFormatDefault placeholder and the
    // range check below sees the device's choice.
    if (format == kRTFormatDefault)
        format = Device() ? Device()->GetDefaultRTFormat() : kRTFormatRGBA32;
    if (format < 0 || format >= kRTFormatCount)
    {
        ErrorString("Invalid RenderTextureFormat!");
        return;
    }
    if (IsCreated())
    {
        ErrorStringObject("Setting color format of already created render texture is not supported!", this);
        return;
    }
    m_ColorFormat = format;
    // Anisotropic filtering is turned off for depth formats and VR textures. ApplySettings repeats
    // this, since the VR usage can change after the format.
    if (IsDepthFormat(m_ColorFormat) || m_VRUsage != 0)
        m_TextureSettings.m_Aniso = 0;
}

// Switching to a cube leaves the height alone, so the caller must make both sides equal before
// Create, which refuses anything else.
void RenderTexture::SetDimension(TextureDimension dim)
{
    if (dim < kTexDim2D || dim > kTexDim2DArray)
    {
        ErrorStringObject(Format("Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray are supported)", dim),
                          this);
        return;
    }
    if (dim == m_Dimension)
        return;
    if (IsCreated())
    {
        ErrorStringObject("Setting dimension of already created render texture is not supported!", this);
        return;
    }
    m_Dimension = dim;
}

void RenderTexture::SetShadowSamplingMode(ShadowSamplingMode mode)
{
    // The mode matters for shadow maps alone. It is sampler state, so unlike the other settings it
    // may change after creation. Create resets it to 0 for a shadow map, so a mode chosen by the
    // caller has to be set afterwards.
    if (mode == m_ShadowSamplingMode || m_ColorFormat != kRTFormatShadowMap)
        return;
    m_ShadowSamplingMode = mode;
    ApplySettings();
}

// Pushes the filter, wrap and shadow settings to the device. Create calls it once its surfaces
// exist, and the setters of such state can call it at any time.
void RenderTexture::ApplySettings()
{
    if (IsDepthFormat(m_ColorFormat) || m_SecondaryTexIDUsed || m_VRUsage != 0)
        m_TextureSettings.m_Aniso = 0;
    m_TextureSettings.ResolveFilterForRenderFormat(m_ColorFormat);
    // A render texture without surfaces has no device texture yet: its creation applies the settings.
    // (Setting them before would make the device a texture of that id that nothing ever deletes.)
    if (!IsCreated())
        return;
    // Outside the linear colour space the sampler gets 0, whatever the texture stores.
    const TextureColorSpace colorSpace = GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
    const bool npot = !IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height);
    m_TextureSettings.Apply(GetTextureID(), m_Dimension, HasMipMap(), colorSpace, m_ShadowSamplingMode, npot);
    // A sampleable depth texture has its own id on the device and needs the same settings as the
    // main one.
    if (m_SecondaryTexIDUsed)
        m_TextureSettings.Apply(m_SecondaryTexID, m_Dimension, HasMipMap(), colorSpace, m_ShadowSamplingMode, npot);
}

// --- creation ---

bool RenderTexture::Create(RenderSurfaceHandle colorToShare, RenderSurfaceHandle depthToShare)
{
    // Checks the settings against the device, decides on samples, mips and texture ids, makes the
    // surfaces, and registers them when both colour and depth succeeded. Several checks adjust
    // members instead of failing, so size and depth format can differ afterwards from what was
    // set.
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    GfxDevice* device = Device();
    if (!caps.hasRenderToTexture || device == nullptr)
        return false;
    // An existing texture counts as success, and the surfaces offered for sharing are then
    // ignored.
    if (IsCreated())
        return true;

    if (m_Width < 1 || m_Height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", this);
        return false;
    }
    if (m_Dimension == kTexDimCUBE && (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height) || m_Width != m_Height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height", this);
        return false;
    }
    if (!device->IsRenderTextureSizeSupported(m_Width, m_Height))
    {
        // An oversized texture is refused if a side is not a power of two; power-of-two sizes are
        // halved until the device accepts them.
        if (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height))
        {
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", this);
            return false;
        }
        // The loop below does not go under 4, so a smaller device limit could not be met.
        if (caps.maxRenderTextureSize < 4)
        {
            ErrorStringObject(Format("RenderTexture.Create failed: maxRenderTextureSize(%d) is too small", caps.maxRenderTextureSize),
                              this);
            return false;
        }
        // Halve down to 4x4 at most: a device that refuses even that fails the creation instead
        // of halving forever.
        do
        {
            if (m_Width <= 4 && m_Height <= 4)
            {
                ErrorStringObject("RenderTexture.Create failed: requested size is too large.", this);
                return false;
            }
            // Both sides shrink together with a floor of 4. If the device takes at most 4096,
            // 16384 x 8 becomes 8192 x 4 and then 4096 x 4. The members themselves change, so the
            // texture reports the reduced size from here on.
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        } while (!device->IsRenderTextureSizeSupported(m_Width, m_Height));
    }
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatCount || !caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        ErrorStringObject(Format("RenderTexture.Create failed: format unsupported - %d.", m_ColorFormat), this);
        return false;
    }
    const GfxDeviceRenderer renderer = device->GetRenderer();
    const bool glFamily = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
                          renderer == kGfxRendererOpenGLCore;
    // Random-write support of the format is tested for the OpenGL family only; on other renderers
    // a failure would show when the surface is created.
    if (glFamily && m_EnableRandomWrite && !caps.supportsRandomWriteFormat[m_ColorFormat])
    {
        ErrorStringObject(Format("RenderTexture.Create failed: format unsupported for random writes - %d.", m_ColorFormat), this);
        return false;
    }
    const bool npot = !IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height);
    if (npot && caps.npotRenderTextureSupport == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: non-power-of-two sizes not supported.", this);
        return false;
    }
    if (m_Dimension == kTexDimCUBE && (!caps.hasRenderToCubemap || IsDepthFormat(m_ColorFormat)))
    {
        ErrorStringObject("RenderTexture.Create failed: cubemap not supported.", this);
        return false;
    }
    if (m_Dimension == kTexDim3D && (!caps.has3DTextures || !caps.hasRenderTo3D))
    {
        ErrorStringObject("RenderTexture.Create failed: volume texture not supported.", this);
        return false;
    }
    if (m_Dimension == kTexDim2DArray && !caps.has2DArrayTextures)
    {
        ErrorStringObject("RenderTexture.Create failed: 2DArray textures are not supported.", this);
        return false;
    }

    // From here on the flag decides whether the main texture id belongs to the depth surface or to
    // a colour surface.
    const bool depthOnly = IsDepthOnly(m_ColorFormat);
    if (depthOnly && m_DepthFormat == kDepthFormatNone)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. "
                            "Changing to a 16 bit depth buffer.",
                            this);
        // Depth is the sole content of such a texture, so it cannot go without a depth buffer. The
        // member is changed, so the new format stays after Release.
        m_DepthFormat = kDepthFormat16;
    }
    // Mips are dropped without a message for sizes that are not powers of two. m_MipMap keeps the
    // request, and this local value decides what is built.
    bool mipmap = GetSupportedMipMapFlag(m_MipMap) && !npot;
    const RenderTextureFormat deviceFormat = MapRenderTextureFormat(m_ColorFormat);

    int samples = std::clamp(m_AntiAliasing, 1, 8);
    if (!caps.hasMultiSample)
        samples = 1;
    else
    {
        // In these masks the bit 1 << n stands for n samples, so bit 4 means 4 samples. sRGB
        // surfaces have a mask of their own.
        const uint32_t colorMask = deviceFormat >= 0 && deviceFormat < kRTFormatCount
                                       ? (m_SRGB ? caps.antiAliasingMaskSRGB[deviceFormat] : caps.antiAliasingMask[deviceFormat])
                                       : 0;
        const uint32_t depthMask = m_DepthFormat >= 0 && m_DepthFormat < kAntiAliasingDepthKindCount
                                       ? caps.antiAliasingDepthMask[m_DepthFormat]
                                       : 0;
        // Colour and depth must share one sample count. With a colour mask of 0x14 (2 and 4
        // samples) and a depth mask of 0x04 (2 samples), a request for 8 falls to 4 and then to 2.
        while (samples > 1 && ((colorMask & depthMask) & (1u << samples)) == 0)
            samples /= 2;
    }
    // Cube, 3D and array textures are made with a single sample, without a warning.
    if (m_Dimension != kTexDim2D)
        samples = 1;
    else if (samples != std::clamp(m_AntiAliasing, 1, 8))
    {
        // A texture that asked for more samples than the device makes for its formats draws with
        // fewer: say so, as its antiAliasing still reads what was asked.
        WarningStringObject(Format("RenderTexture's (%d x %d) anti-aliasing changed from %d to %d due hardware limitations.",
                                   m_Width, m_Height, std::clamp(m_AntiAliasing, 1, 8), samples),
                            this);
    }
    else if (samples > 1)
        mipmap = false;

    // An id ties a surface to a texture that shaders can sample. The main id must go to the
    // surface with the final, readable image, and the branches below pick which one that is.
    TextureID colorID = 0, resolvedID = 0, depthID = 0;
    if (depthOnly)
    {
        // A multisampled depth surface gets no id, so it is not bound to the main texture.
        depthID = samples <= 1 ? GetTextureID() : 0;
        m_SecondaryTexIDUsed = false;
    }
    else
    {
        // If the device resolves by itself, the multisampled surface can carry the main id.
        // Otherwise the id goes to the separate single-sample surface that
        // ResolveAntiAliasedSurface fills.
        if (samples <= 1 || caps.hasMultiSampleAutoResolve)
            colorID = GetTextureID();
        else
            resolvedID = GetTextureID();
        // Depth becomes readable under the secondary id only for single-sample 2D textures on
        // devices that allow it. The flag tells ApplySettings, the id map and
        // GetNativeDepthBufferPtr whether that id is in use.
        if (m_Dimension == kTexDim2D && m_DepthFormat != kDepthFormatNone && samples <= 1 && caps.hasSampleableDepthBuffer &&
            !caps.disableSampleableDepthBuffer)
        {
            depthID = m_SecondaryTexID;
            m_SecondaryTexIDUsed = true;
        }
        else
            m_SecondaryTexIDUsed = false;
    }

    uint32_t colorFlags = 0;
    if (mipmap)
        colorFlags |= kSurfaceCreateMipmap;
    if (m_GenerateMips)
        colorFlags |= kSurfaceCreateAutoGenMips;
    if (m_SRGB)
        colorFlags |= kSurfaceCreateSRGB;
    if (m_EnableRandomWrite)
        colorFlags |= kSurfaceCreateRandomWrite;
    // The colour surface is made even when nothing will use it, because creation counts as
    // successful only with two valid handles. The flag tells the device that it needs no real
    // storage.
    if (depthOnly || (colorID == 0 && samples <= 1))
        colorFlags |= kSurfaceCreateNeverUsed;
    if (m_VRUsage != 0)
        colorFlags |= kSurfaceCreateVRUsage;

    // Sharing clones the given surface under this texture's id instead of making a new one.
    if (colorToShare.IsValid())
        m_ColorHandle = RenderSurfaceHandle(device->CloneRenderSurfaceWithTexture(colorID, colorToShare.object));
    else
        m_ColorHandle = device->CreateRenderColorSurface(colorID, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension,
                                                         deviceFormat, colorFlags);
    // The resolve surface has one sample but otherwise matches the colour surface, and it takes
    // the main texture id.
    if (samples > 1 && !caps.hasMultiSampleAutoResolve)
        m_ResolvedColorHandle = device->CreateRenderColorSurface(resolvedID, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension,
                                                                 deviceFormat, colorFlags);

    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
    {
        depthFlags |= kSurfaceCreateShadowmap;
        m_ShadowSamplingMode = 0;
    }
    if (m_SampleOnlyDepth)
        depthFlags |= kSurfaceCreateSampleOnly;
    // The depth surface too is made without a depth format, flagged as unused, so that the handle
    // is valid.
    if (depthID == 0 && m_DepthFormat == kDepthFormatNone)
        depthFlags |= kSurfaceCreateNeverUsed;
    if (depthToShare.IsValid())
        m_DepthHandle = RenderSurfaceHandle(device->CloneRenderSurfaceWithTexture(depthID, depthToShare.object));
    else
        m_DepthHandle = device->CreateRenderDepthSurface(depthID, m_Width, m_Height, samples, m_Dimension, m_DepthFormat, depthFlags);

    if (m_ColorHandle.IsValid() && m_DepthHandle.IsValid())
    {
        // The amount is remembered because the settings can change before the surfaces are
        // destroyed, and the counter must drop by exactly what was added.
        m_RegisteredSizeForStats = static_cast<int32_t>(GetRuntimeMemorySize());
        gRenderTextureMemory += m_RegisteredSizeForStats;
        TextureIDMapInsert(GetTextureID(), this);
        if (m_SecondaryTexIDUsed)
            TextureIDMapInsert(m_SecondaryTexID, this);
        device->SetRenderSurfaceName(m_ColorHandle.object, GetName());
        device->SetRenderSurfaceName(m_DepthHandle.object, GetName());
        // Registration lets GetActive and the resolve step in SetActive get from a bound surface
        // back to this object.
        RegisterRenderSurfaceOwner(m_ColorHandle, this);
        RegisterRenderSurfaceOwner(m_DepthHandle, this);
        RegisterRenderSurfaceOwner(m_ResolvedColorHandle, this);
        SetStoredColorSpaceNoDirtyNoApply(m_SRGB ? 1 : 0);  // 1 sRGB, 0 linear
        // Uses the local mip decision, so the mip count matches the surfaces actually made and not
        // the request in m_MipMap.
        OnUpdateExtents(mipmap);
        // Has to follow the creation of the surfaces, as ApplySettings stops before reaching the
        // device when there are none.
        ApplySettings();
        if (gCreateListener)
            gCreateListener(*this);
        return true;
    }
    ErrorStringObject("RenderTexture.Create failed", this);
    // Frees whichever surface was made. Nothing has been added to the memory counter yet, and
    // m_RegisteredSizeForStats is 0, so the counter stays right.
    DestroySurfaces();
    return false;
}

void RenderTexture::DestroySurfaces()
{
    // Makes a second call harmless, since the handles are reset below.
    if (!m_ColorHandle.IsValid() && !m_DepthHandle.IsValid())
        return;
    UnregisterRenderSurfaceOwner(m_ColorHandle);
    UnregisterRenderSurfaceOwner(m_DepthHandle);
    UnregisterRenderSurfaceOwner(m_ResolvedColorHandle);
    gRenderTextureMemory -= m_RegisteredSizeForStats;
    m_RegisteredSizeForStats = 0;
    GfxDevice* device = Device();
    RenderSurfaceHandle* handles[3] = {&m_ColorHandle, &m_ResolvedColorHandle, &m_DepthHandle};
    for (RenderSurfaceHandle* handle : handles)
    {
        if (!handle->IsValid())
            continue;
        // The camera code is told while the handle is still valid, so it can drop its references
        // before the device destroys the surface.
        if (gCameraServices.onRenderSurfaceDestroyed)
            gCameraServices.onRenderSurfaceDestroyed(*handle, this);
        if (device != nullptr)
            device->DestroyRenderSurface(*handle);
        // Reset even without a device, so that the texture counts as having no surfaces.
        handle->Reset();
    }
}

// --- small operations ---

void RenderTexture::SetGlobalProperty(Tinctor::FastPropertyName name, ShaderPropertySheet& sheet)
{
    // The texel size is passed with its sign, so a flip made by CorrectVerticalTexelSize reaches
    // the shader.
    sheet.SetTextureWithSize(name, GetTextureID(), m_Width, m_Height, GetTexelSizeX(), GetTexelSizeY());
    sheet.SetTextureScaleAndOffset(name, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

// Sets the sign of the vertical texel size for devices that do not use OpenGL texture coordinates.
// The size is negated only if the sign differs, so repeating a call changes nothing: with
// `positive`, -1/256 becomes 1/256 and then stays.
void RenderTexture::CorrectVerticalTexelSize(bool positive)
{
    if (GetGraphicsCapabilities().usesOpenGLTextureCoords)
        return;
    const float y = GetTexelSizeY();
    if ((positive && y < 0.0f) || (!positive && y > 0.0f))
        SetTexelSize(GetTexelSizeX(), -y);
}

bool RenderTexture::CalculateNeedsInvertedProjection() const
{
    // The same conditions that SetActive applies to a bound texture when it sets the projection
    // inversion.
    return m_AllowVerticalFlip && !GetGraphicsCapabilities().usesOpenGLTextureCoords;
}

void RenderTexture::FitGivenRect(int& x, int& y, int& width, int& height) const
{
    if (x < 0)
    {
        // The part left of the edge is cut from the width, so the right edge stays in place: x =
        // -10 with width 100 becomes x = 0 with width 90.
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
}

intptr_t RenderTexture::GetNativeDepthBufferPtr()
{
    if (m_SecondaryTexIDUsed)
        if (GfxDevice* device = Device())
            return device->GetNativeTexturePointer(m_SecondaryTexID);
    // For a depth-only texture with one sample, the main id already belongs to the depth surface.
    return GetNativeTexturePtr();
}

// Stencil comes with the 24-bit depth format, so a 16-bit buffer or none gives false. A null
// texture asks about the back buffer.
bool RenderTexture::SupportsStencil(const RenderTexture* texture)
{
    if (!GetGraphicsCapabilities().hasStencil)
        return false;
    if (texture != nullptr)
        return texture->m_DepthFormat > kDepthFormat16;
    GfxDevice* device = Device();
    if (device == nullptr)
        return false;
    const RenderSurfaceHandle depth = device->GetBackBufferDepthSurface();
    // The back buffer's depth surface carries 24-bit depth with stencil unless it was made without.
    return depth.IsValid() && (depth.object->flags & kSurfaceCreateNeverUsed) == 0;
}

// --- surface operations ---

void RenderTexture::Release()
{
    // The target is unbound before its surfaces go, so the device is not left rendering into
    // destroyed ones. Binding null returns to the back buffer.
    if (GetActive(0) == this)
    {
        ErrorStringObject("Releasing render texture that is set to be RenderTexture.active!", this);
        SetActive(nullptr, 0, -1, 0, 0);
    }
    DestroySurfaces();
}

void RenderTexture::ReleaseAll()
{
    // Done up front so that Release does not find one of the textures active and log an error for
    // it.
    SetActive(nullptr, 0, -1, 0, 0);
    if (gLive.first == nullptr)
        return;
    // Oldest first: the last member of the list, walking towards the front. Collected first, as
    // releasing does not change membership.
    std::vector<RenderTexture*> textures;
    RenderTexture* texture = gLive.first->m_LivePrev;
    // Bounded by the count because the links form a ring and do not end in null.
    for (int i = 0; i < gLive.count; ++i, texture = texture->m_LivePrev)
        textures.push_back(texture);
    for (RenderTexture* each : textures)
        each->Release();
}

void RenderTexture::DiscardContents()
{
    if (!IsCreated())
        return;
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    RenderSurfaceHandle* handles[3] = {&m_ColorHandle, &m_ResolvedColorHandle, &m_DepthHandle};
    for (RenderSurfaceHandle* handle : handles)
        if (handle->IsValid())
            device->DiscardContents(*handle);
}

void RenderTexture::DiscardContents(bool discardColor, bool discardDepth)
{
    // Without surfaces there is nothing to discard. Returning here also keeps the request from
    // reaching the device with empty handles.
    if (!IsCreated())
        return;
    DiscardContentsOfSurfaces(this, discardColor, discardDepth);
}

// A null texture stands for the back buffer, which has no resolve surface here. The resolved copy
// is discarded together with the colour.
void RenderTexture::DiscardContentsOfSurfaces(RenderTexture* texture, bool discardColor, bool discardDepth)
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    RenderSurfaceHandle color = texture ? texture->m_ColorHandle : device->GetBackBufferColorSurface();
    RenderSurfaceHandle resolved = texture ? texture->m_ResolvedColorHandle : RenderSurfaceHandle();
    RenderSurfaceHandle depth = texture ? texture->m_DepthHandle : device->GetBackBufferDepthSurface();
    if (discardColor)
    {
        if (color.IsValid())
            device->DiscardContents(color);
        if (resolved.IsValid())
            device->DiscardContents(resolved);
    }
    if (discardDepth && depth.IsValid())
        device->DiscardContents(depth);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    // Without a separate resolve surface this does nothing: the texture has one sample, or the
    // device resolves by itself.
    if (m_ResolvedColorHandle.IsValid())
        if (GfxDevice* device = Device())
            device->ResolveColorSurface(m_ColorHandle, m_ResolvedColorHandle);
}

void RenderTexture::MarkRestoreExpected()
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    RenderSurfaceHandle handles[3] = {m_ColorHandle, m_DepthHandle, m_ResolvedColorHandle};
    for (RenderSurfaceHandle handle : handles)
        if (handle.IsValid())
            device->MarkSurfaceRestoreExpected(handle);
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    // Surfaces are made on demand; if that fails, the handle test below ends the call.
    if (!IsCreated())
        Create();
    RenderSurfaceHandle target = m_AntiAliasing < 2 ? m_ColorHandle : m_ResolvedColorHandle;
    if (!target.IsValid())
        return;
    if (x < 0)
    {
        // Trimmed as in FitGivenRect, with the right and top edges staying where they were.
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GrabPixels(target, m_DepthHandle, x, y, width, height);
}

void RenderTexture::GrabPixels(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height)
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    // The device grabs the colour target; the depth surface travels with it where the back end
    // copies depth too.
    (void)depth;
    device->GrabIntoRenderTexture(color, depth, x, y, width, height);
}

// --- binding ---

RenderTexture* RenderTexture::EnsureCreated(RenderTexture* texture)
{
    if (!GetGraphicsCapabilities().hasRenderToTexture || texture == nullptr)
        return nullptr;
    // Create returns at once for an existing texture, so this is cheap on repeated binds. If
    // creation fails the result is null, and SetActive then binds the back buffer.
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

void RenderTexture::SetActive(RenderTexture* texture, int mipLevel, CubemapFace face, int depthSlice, uint32_t flags)
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return;
    texture = EnsureCreated(texture);
    RenderSurfaceHandle color = texture ? texture->m_ColorHandle : device->GetBackBufferColorSurface();
    RenderSurfaceHandle depth = texture ? texture->m_DepthHandle : device->GetBackBufferDepthSurface();
    // A texture without mips, and the back buffer, have just level 0 to render into.
    if (texture == nullptr || !texture->HasMipMap())
        mipLevel = 0;
    RenderTexture* textures[1] = {texture};
    SetActive(1, &color, depth, textures, mipLevel, face, depthSlice, flags);
}

bool RenderTexture::SetActive(int count, const RenderSurfaceHandle* colorHandles, RenderSurfaceHandle depthHandle,
                              RenderTexture* const* textures, int mipLevel, CubemapFace face, int depthSlice, uint32_t flags)
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return false;
    GfxRenderTargetSetup setup;
    // Slots beyond `count` must read as empty, so the whole setup is zeroed before it is filled.
    std::memset(&setup, 0, sizeof(setup));
    const bool supported = GetGraphicsCapabilities().hasRenderToTexture;
    // At most the 8 colour slots of the setup.
    count = std::clamp(supported ? count : 1, 1, int(kMaxSupportedRenderTargets));
    for (int i = 0; i < count; ++i)
    {
        // An invalid handle, or a device that cannot render to textures, falls back to the back
        // buffer's surface.
        RenderSurfaceBase* surface = supported && colorHandles[i].IsValid() ? colorHandles[i].object
                                                                           : device->GetBackBufferColorSurface().object;
        setup.color[i] = surface;
        if (surface == nullptr)
            continue;
        // Load and store actions apply to one bind: they are read into the setup and then reset to
        // 0 on the surface. The flag overrides the load action with 2 for this bind.
        setup.colorLoadActions[i] = (flags & kFlagDontRestoreColor) ? 2 : surface->loadAction;
        setup.colorStoreActions[i] = surface->storeAction;
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    RenderSurfaceBase* depth = supported && depthHandle.IsValid() ? depthHandle.object : device->GetBackBufferDepthSurface().object;
    setup.depth = depth;
    if (depth != nullptr)
    {
        // Depth follows the colour rule, with a flag of its own.
        setup.depthLoadAction = (flags & kFlagDontRestoreDepth) ? 2 : depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        depth->loadAction = 0;
        depth->storeAction = 0;
    }
    setup.cubemapFace = face;
    setup.depthSlice = depthSlice;
    setup.colorCount = count;
    const RenderSurfaceBase* first = setup.color[0];
    const int levels = first == nullptr || first->backBuffer ? 1 : CalculateMipMapCount3D(first->width, first->height, 1);
    // The level is limited by the chain that the first surface's size allows, so the viewport
    // shift later stays in range. The back buffer counts as one level.
    setup.mipLevel = std::clamp(mipLevel, 0, std::max(levels - 1, 0));
    // Repacks the caller's flags for the setup: bits 2 and 3 move to 0 and 1, bit 1 moves to 3,
    // and bits 4 and 5 stay. So 0x26 becomes 0x01 | 0x08 | 0x20 = 0x29.
    setup.flags = ((flags >> 2) & 3) | ((flags & 2) << 2) | (flags & 0x30);
    // The next overload reads just the first texture, so a single null entry is enough when there
    // are none.
    RenderTexture* const* useTextures = supported ? textures : nullptr;
    RenderTexture* none[1] = {nullptr};
    return SetActive(setup, useTextures ? useTextures : none, flags);
}

bool RenderTexture::SetActive(const GfxRenderTargetSetup& setup, RenderTexture* const* textures, uint32_t flags)
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return false;
    const bool toBackBuffer = setup.color[0] == nullptr || IsBackBuffer(setup.color[0]);

    // Outgoing multisampled targets are resolved before the switch, while the device can still say
    // which surfaces are bound. Bit 0x20 of the setup skips this.
    if ((setup.flags & 0x20) == 0)
    {
        const int active = device->GetActiveRenderTargetCount();
        for (int i = 0; i < active; ++i)
        {
            RenderSurfaceHandle bound = device->GetActiveRenderColorSurface(i);
            // A surface that stays bound is still being drawn to, so its resolve is put off. Bit
            // 0x8 asks for the resolve regardless.
            if ((setup.flags & 0x8) == 0 && bound.IsValid())
            {
                bool stays = false;
                for (int j = 0; j < setup.colorCount; ++j)
                    stays |= setup.color[j] == bound.object;
                if (stays)
                    continue;
            }
            // When a slot has no colour surface, the owner is looked up through the depth surface.
            RenderSurfaceHandle surface = bound.IsValid() ? bound : device->GetActiveRenderDepthSurface();
            RenderTexture* owner = FindRenderTextureForSurface(surface);
            if (owner != nullptr && owner->m_AntiAliasing > 1 && owner->m_ResolvedColorHandle.IsValid())
                device->ResolveColorSurface(owner->m_ColorHandle, owner->m_ResolvedColorHandle);
        }
    }

    device->SetRenderTargets(setup);

    if ((flags & kFlagDontSetViewport) == 0)
    {
        RectInt viewport(0, 0, 0, 0);
        if (toBackBuffer)
        {
            // For the back buffer the viewport comes from the rendering camera, then from the
            // screen size, and last from the surface's own size.
            if (!gCameraServices.getRenderingCameraRect || !gCameraServices.getRenderingCameraRect(viewport))
            {
                int width = 0, height = 0;
                if (gCameraServices.getScreenSize && gCameraServices.getScreenSize(width, height))
                    viewport = RoundRect(0.0f, 0.0f, float(width), float(height));
                else if (setup.color[0] != nullptr)
                    viewport = RectInt(0, 0, setup.color[0]->width, setup.color[0]->height);
            }
        }
        else
        {
            const RenderSurfaceBase* first = setup.color[0];
            // The viewport covers the chosen mip level: a 256 x 2 surface at level 3 gives 32 x 1,
            // since the height would otherwise shift down to 0.
            viewport = RectInt(0, 0, std::max(first->width >> setup.mipLevel, 1), std::max(first->height >> setup.mipLevel, 1));
        }
        device->SetViewport(viewport);
    }

    // The projection is flipped only when rendering into a texture that allows it, on devices
    // without OpenGL texture coordinates.
    const bool invert = !toBackBuffer && textures != nullptr && textures[0] != nullptr && textures[0]->m_AllowVerticalFlip &&
                        !GetGraphicsCapabilities().usesOpenGLTextureCoords;
    device->SetInvertProjectionMatrix(invert);
    return true;
}

RenderTexture* RenderTexture::GetActive(int index)
{
    GfxDevice* device = Device();
    if (device == nullptr)
        return nullptr;
    // Falls back to the depth surface when no colour surface is bound at this index. A surface
    // without a registered owner gives null.
    RenderSurfaceHandle surface = device->GetActiveRenderColorSurface(index);
    if (!surface.IsValid())
        surface = device->GetActiveRenderDepthSurface();
    if (!surface.IsValid())
        return nullptr;
    return FindRenderTextureForSurface(surface);
}

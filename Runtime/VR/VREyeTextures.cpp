/*
 * Creates, selects, copies and mirrors the textures that the two eyes are rendered into. Describe
 * stores the wanted sizes and layouts, Build makes one device set per stage plus, when the device
 * cannot take the requested layout directly, a separate engine set, and SelectFrameSet picks the
 * stage for a frame. With an engine set, rendering goes there and CopyToDevice moves the result
 * into the stage; otherwise the stage is rendered to directly. The device callbacks in the record
 * supply and take back the native textures of the device sets. Release must come before a new
 * Build, since building overwrites the texture pointers.
 */
#include "VR/VREyeTextures.h"

#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Input/ScreenManager.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/ImageFilters.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Materials/Material.h"
#include "Textures/RenderTexture.h"
#include "Textures/TextureCopy.h"

#include <algorithm>
#include <cmath>

namespace
{
const int kEyeTextureHideFlags = 61;  // hidden, never saved, never unloaded
const int kTextureDimension2DArray = 5;

// Rounds halves up: 1001 at a scale of 0.5 gives 500.5 and becomes 501.
int Scaled(int size, float scale) { return static_cast<int>(std::floor(static_cast<float>(size) * scale + 0.5f)); }

void Blit(RenderTexture* source, RenderTexture* destination, const Vector2f& scale, const Vector2f& offset)
{
    Material* material = GetBlitCopyMaterial();
    // A null source is refused, but a null destination is let through, because MirrorToScreen uses
    // it to mean the screen.
    if (material == nullptr || source == nullptr)
        return;
    BlitWithMaterial(GetDefaultPassContext(), source, destination, *material, -1, true, -1, scale, offset);
}

// The size of a target texture, or of the screen for the back buffer.
void TargetSize(const RenderTexture* target, int& width, int& height)
{
    // With neither a target nor a screen manager both outputs keep their old values, which is why
    // callers start them at zero.
    if (target != nullptr)
    {
        width = target->GetWidth();
        height = target->GetHeight();
    }
    else if (const ScreenManager* screen = GetScreenManager())
    {
        width = screen->GetWidth();
        height = screen->GetHeight();
    }
}

// Takes the pointer by reference so that the owner's slot is cleared too, which makes a second
// release harmless and keeps the count to textures really destroyed.
void DestroyTexture(RenderTexture*& texture, int& count)
{
    if (texture == nullptr)
        return;
    DestroySingleObject(texture);
    texture = nullptr;
    ++count;
}
}  // namespace

VREyeTextures::~VREyeTextures() { Release(); }

// Only stores settings; textures already built do not change until they are released and built
// again.
void VREyeTextures::Describe(const VRDeviceRecord& record, int requestedLayout, bool linear, int samples, int screenWidth,
                             int screenHeight)
{
    m_RequestedLayout = requestedLayout;
    m_Linear = linear;
    // The sample count multiplies the memory estimate and is passed to the textures, so it is kept
    // at one or more.
    m_Samples = std::max(1, samples);
    m_DeviceLayouts = record.eyeTextureLayouts;
    m_AlwaysCopy = record.alwaysCopy != 0;
    m_Width = record.eyeTextureWidth;
    m_Height = record.eyeTextureHeight;
    // One missing dimension replaces both, so the aspect comes from a single source. A 1920 x 1080
    // screen gives 960 x 1080 for each eye.
    if (m_Width == 0 || m_Height == 0)
    {
        m_Width = screenWidth / 2;
        m_Height = screenHeight;
    }
    m_Count = record.eyeTextureCount;
    m_FlippedY = record.eyeTexturesFlippedY != 0;
    m_Format = record.eyeTextureFormat;
}

bool VREyeTextures::Build(float scale)
{
    m_Scale = std::clamp(scale, 0.01f, 10.0f);
    // The device sets are rendered to directly only if they share a layout bit with the request
    // and the device does not insist on a copy. A double-wide request on a device offering only
    // separate textures shares no bit, so an engine set is needed.
    m_UseEngineSet = !((m_RequestedLayout & m_DeviceLayouts) != 0 && !m_AlwaysCopy);
    for (int eye = 0; eye < 2; ++eye)
    {
        // The handles carry surfaces from one stage to the next within a single build. Clearing
        // them keeps a new build from attaching surfaces made at an earlier size.
        m_ColorHandles[eye] = RenderSurfaceHandle();
        m_DepthHandles[eye] = RenderSurfaceHandle();
    }
    const int count = std::max(0, m_Count);
    // A negative count has been turned into zero, which leaves no stages and makes SelectFrameSet
    // do nothing.
    m_DeviceSets.resize(count);
    bool built = true;
    if (m_UseEngineSet)
    {
        // With an engine set the stages are mere copy targets, so they get one sample and the
        // device's own layout, while the requested samples go to the engine set. The first failure
        // stops the building, and what was made so far stays in the sets for Release.
        for (int i = 0; i < count && built; ++i)
            built = BuildSet(m_DeviceSets[i], m_DeviceLayouts, true, 1, i);
        if (built)
            built = BuildSet(m_EngineSet, m_RequestedLayout, false, m_Samples, 0);
    }
    else
    {
        for (int i = 0; i < count && built; ++i)
            built = BuildSet(m_DeviceSets[i], m_RequestedLayout & m_DeviceLayouts, true, m_Samples, i);
    }

    // Every texture starts black, whatever its memory held.
    if (GfxDevice* device = GetGfxDevice())
    {
        // Clearing changes the active render texture, so the caller's one is put back afterwards.
        // This runs after a failed build too, which is why textures that were never created are
        // skipped.
        RenderTexture* previous = RenderTexture::GetActive(0);
        auto clear = [&](const VREyeTextureSet& set) {
            for (RenderTexture* texture : set.textures)
                if (texture != nullptr && texture->IsCreated())
                {
                    RenderTexture::SetActive(texture);
                    device->Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
                }
        };
        for (const VREyeTextureSet& set : m_DeviceSets)
            clear(set);
        if (m_UseEngineSet)
            clear(m_EngineSet);
        RenderTexture::SetActive(previous);
    }
    return built;
}

bool VREyeTextures::BuildSet(VREyeTextureSet& set, int layouts, bool share, int samples, int index)
{
    // The tests below set the preference when several layout bits are present: separate, then
    // double-wide, then array.
    const int w = Scaled(m_Width, m_Scale);
    const int h = Scaled(m_Height, m_Scale);
    if (layouts & kVRLayoutSeparate)
    {
        set.layout = kVRLayoutSeparate;
        const bool left = MakeEyeTexture(set, 0, share, 1, w, h, samples, false, Format("RTEyeTextureLeft%d", index).c_str());
        const bool right = left && MakeEyeTexture(set, 1, share, 1, w, h, samples, false, Format("RTEyeTextureRight%d", index).c_str());
        return left && right;
    }
    if (layouts & kVRLayoutDoubleWide)
    {
        set.layout = kVRLayoutDoubleWide;
        // Each eye's half is rounded up to a multiple of 128 before doubling. A width of 1000
        // becomes 1024 and the texture 2048 wide, so its width is not simply twice GetWidth().
        const int wide = ((w + 127) / 128) * 128 * 2;
        return MakeEyeTexture(set, 0, share, 2, wide, h, samples, false, Format("RTEyeTextureDoubleWide%d", index).c_str());
    }
    if (layouts & kVRLayoutArray)
    {
        set.layout = kVRLayoutArray;
        return MakeEyeTexture(set, 0, share, 2, w, h, samples, true, Format("RTEyeTextureArray%d", index).c_str());
    }
    // No known layout counts as success with an empty set; CopyToDevice and MirrorToScreen check
    // for this layout and do nothing.
    set.layout = kVRLayoutNone;
    return true;
}

// Makes one texture and stores it in the set's slot for the eye. The usage is 1 for a texture
// holding one eye and 2 for one holding both. With share set, the surfaces kept in the eye's
// handles are offered to the texture, so that stages can use them in common.
bool VREyeTextures::MakeEyeTexture(VREyeTextureSet& set, int eye, bool share, int vrUsage, int width, int height, int samples,
                                   bool array, const char* name)
{
    RenderTexture* texture = NewObject<RenderTexture>(kMemBaseObject);
    texture->Reset();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(m_Format);
    texture->SetDepthFormat(kDepthFormat24);
    texture->SetSRGBReadWrite(m_Linear);
    texture->SetAntiAliasing(samples);
    texture->SetHideFlags(kEyeTextureHideFlags);
    texture->SetVRUsage(vrUsage);
    texture->SetAllowVerticalFlip(!m_FlippedY);
    if (array)
    {
        texture->SetDimension(kTextureDimension2DArray);
        texture->SetVolumeDepth(2);
    }
    texture->SetName(name);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Stored before its surfaces exist: the device's creation asks whether this is an eye texture.
    set.textures[eye] = texture;

    // A texture that does not fit is left uncreated but already sits in the set, so Release still
    // destroys it.
    if (!EstimateFits(EstimateBytes(texture, m_Scale)))
        return false;
    if (!share)
        return texture->Create();
    if (!texture->Create(m_ColorHandles[eye], m_DepthHandles[eye]))
        return false;
    // The first stage leaves its depth surface here and later stages of the same eye are created
    // with it, so depth is not allocated for each stage.
    if (!m_DepthHandles[eye].IsValid())
        m_DepthHandles[eye] = texture->GetDepthSurfaceHandle();
    // Colour is shared only for multisampled textures that the hardware does not resolve by
    // itself; in other cases the handle stays invalid for the next stage.
    if (!m_ColorHandles[eye].IsValid() && samples > 1 && !GetGraphicsCapabilities().hasMultiSampleAutoResolve)
        m_ColorHandles[eye] = texture->GetColorSurfaceHandle();
    return true;
}

// Adds colour and depth bytes and multiplies by the samples. A plain 1000 x 1000 texture with 4
// bytes of colour, 24-bit depth and 4 samples gives (4,000,000 + 4,000,000) x 4 = 32,000,000
// bytes.
int64_t VREyeTextures::EstimateBytes(const RenderTexture* texture, float scale) const
{
    if (texture == nullptr)
        return 0;
    // The render-texture estimate, in 64 bits so that a large scale cannot wrap it.
    const int64_t width = static_cast<int64_t>(static_cast<float>(m_Width) * scale);
    const int64_t height = static_cast<int64_t>(static_cast<float>(m_Height) * scale);
    int64_t color = static_cast<int64_t>(GetRenderTextureFormatBytes(texture->GetColorFormat())) * width * height;
    const TextureDimension dim = texture->GetDimension();
    if (dim == 3 || dim == kTextureDimension2DArray)
        color *= texture->GetVolumeDepth();
    else if (dim == 4)
        color *= 6;
    // The smaller mip levels add 1/4 + 1/16 + and so on, which approaches one third of the base
    // level.
    if (texture->GetMipMap() && GetGraphicsCapabilities().hasMipMappedRenderTextures)
        color += color / 3;
    const DepthBufferFormat depthFormat = texture->GetDepthFormat();
    // 24-bit depth is counted as 4 bytes per pixel.
    const int64_t depthBytes = depthFormat == kDepthFormat16 ? 2 : depthFormat == kDepthFormat24 ? 4 : 0;
    return (color + depthBytes * width * height) * std::max(1, texture->GetAntiAliasing());
}

int VREyeTextures::Release()
{
    int count = 0;
    for (VREyeTextureSet& set : m_DeviceSets)
        for (RenderTexture*& texture : set.textures)
            DestroyTexture(texture, count);
    for (RenderTexture*& texture : m_EngineSet.textures)
        DestroyTexture(texture, count);
    // The sets go only after their textures are destroyed, so a ReleaseResource call made during
    // that destruction can still find its stage.
    m_DeviceSets.clear();
    m_EngineSet = VREyeTextureSet();
    // Both pointers aim into the sets just dropped; until the next SelectFrameSet there is no
    // current set and GetEyeTexture returns null.
    m_Current = nullptr;
    m_CurrentDevice = nullptr;
    return count;
}

void VREyeTextures::SelectFrameSet(uint32_t frameIndex)
{
    if (m_Count <= 0 || m_DeviceSets.empty())
        return;
    // Stages are used in turn: with three of them, frame 7 takes stage 1. The pointers taken below
    // stay valid only while m_DeviceSets is not resized.
    VREyeTextureSet& stage = m_DeviceSets[frameIndex % static_cast<uint32_t>(m_DeviceSets.size())];
    if (m_UseEngineSet)
    {
        m_Current = &m_EngineSet;
        m_CurrentDevice = &stage;
    }
    else
        m_Current = &stage;
}

RenderTexture* VREyeTextures::GetEyeTexture(int eye) const
{
    if (m_Current == nullptr || eye < 0 || eye > 1)
        return nullptr;
    // These layouts keep both eyes in the first slot, so either eye index gets the same texture.
    if (m_Current->layout == kVRLayoutDoubleWide || m_Current->layout == kVRLayoutArray)
        return m_Current->textures[0];
    return m_Current->textures[eye];
}

// The scaled size of one eye, without the padding or doubling of a double-wide texture.
int VREyeTextures::GetWidth() const { return Scaled(m_Width, m_Scale); }
int VREyeTextures::GetHeight() const { return Scaled(m_Height, m_Scale); }

// Finds the stage and eye that own the surface by its texture ID and lets the device make the
// native texture. False means the surface belongs to no device set, which includes the engine
// set's textures, or that the device has no callback or failed.
bool VREyeTextures::CreateResource(const VRDeviceRecord& record, void* nativeDevice, RenderSurfaceBase* surface, bool* flip,
                                   void** native)
{
    if (surface == nullptr || surface->textureID == 0)
        return false;
    for (size_t stage = 0; stage < m_DeviceSets.size(); ++stage)
        for (int eye = 0; eye < 2; ++eye)
        {
            RenderTexture* texture = m_DeviceSets[stage].textures[eye];
            if (texture == nullptr || texture->GetTextureID() != surface->textureID)
                continue;
            // Remembered before the callback runs, because ReleaseResource finds the stage and eye
            // by this pointer.
            m_DeviceSets[stage].surfaces[eye] = surface;
            if (flip != nullptr)
                *flip = !m_AlwaysCopy;
            if (record.createEyeTexture == nullptr)
                return false;
            // The first stage's layout stands for all of them, since Build gives every device set
            // the same layouts to choose from.
            return record.createEyeTexture(eye, static_cast<int>(stage), m_DeviceSets[0].layout, nativeDevice, surface->width,
                                           surface->height, surface->samples, (surface->flags & 0x4) != 0, nullptr, native);
        }
    return false;
}

void VREyeTextures::ReleaseResource(const VRDeviceRecord& record, RenderSurfaceBase* surface)
{
    if (surface == nullptr || record.destroyEyeTexture == nullptr)
        return;
    for (size_t stage = 0; stage < m_DeviceSets.size(); ++stage)
        for (int eye = 0; eye < 2; ++eye)
            if (m_DeviceSets[stage].surfaces[eye] == surface)
            {
                m_DeviceSets[stage].surfaces[eye] = nullptr;
                // If the runtime declines, the surface keeps its native pointer and the code below
                // is not reached.
                if (!record.destroyEyeTexture(eye, static_cast<int>(stage)))
                    return;
                // The runtime took its texture back: on Direct3D 11 and 12 the surface forgets it,
                // so that the back end does not release it again (their records keep the native
                // texture right after the common fields).
                GfxDevice* device = GetRealGfxDevice();
                const int renderer = device != nullptr ? device->GetRenderer() : -1;
                if (renderer == kGfxRendererD3D11 || renderer == kGfxRendererD3D12)
                    *reinterpret_cast<void**>(reinterpret_cast<char*>(surface) + sizeof(RenderSurfaceBase)) = nullptr;
                return;
            }
}

void VREyeTextures::CopyToDevice(float viewportScale)
{
    if (!m_UseEngineSet || m_CurrentDevice == nullptr || m_CurrentDevice->layout == kVRLayoutNone)
        return;
    const int a = m_CurrentDevice->layout, b = m_EngineSet.layout;
    const bool aWide = a == kVRLayoutDoubleWide, bWide = b == kVRLayoutDoubleWide;
    // Equal packing allows plain texture copies: one for two double-wide textures, otherwise one
    // per eye. From an engine array to separate device textures, the right eye goes from slice 1
    // of the first texture to slice 0 of the second.
    if (aWide == bWide)
    {
        const int eyes = (aWide && bWide) ? 1 : 2;
        for (int eye = 0; eye < eyes; ++eye)
        {
            RenderTexture* source = m_EngineSet.textures[(b == kVRLayoutDoubleWide || b == kVRLayoutArray) ? 0 : eye];
            RenderTexture* destination = m_CurrentDevice->textures[(a == kVRLayoutDoubleWide || a == kVRLayoutArray) ? 0 : eye];
            if (source != nullptr && destination != nullptr)
                CopyTexture(source, b == kVRLayoutArray ? eye : 0, 0, destination, a == kVRLayoutArray ? eye : 0, 0);
        }
    }
    else if (bWide)
    {
        for (int eye = 0; eye < 2; ++eye)
            Blit(m_EngineSet.textures[0], m_CurrentDevice->textures[eye], Vector2f(0.5f, 1.0f),
                 Vector2f(eye * 0.5f * viewportScale, 0.0f));
    }
    else
        DrawVREyesSideBySide(m_EngineSet.textures[0], m_EngineSet.textures[1], m_CurrentDevice->textures[0]);
}

void VREyeTextures::BlitEyesToTarget()
{
    if (m_Current != nullptr)
        Blit(m_Current->textures[0], m_Current->textures[1], Vector2f(1, 1), Vector2f(0, 0));
}

void VREyeTextures::MirrorToScreen(int mode, const Rectf& rect, float s)
{
    if (m_Current == nullptr || m_Current->layout == kVRLayoutNone)
        return;
    const bool wide = m_Current->layout == kVRLayoutDoubleWide;
    // Mode 3 shows both eyes, 1 the left and 2 the right; other values draw nothing.
    if (mode == 3)
    {
        if (wide)
            Blit(m_Current->textures[0], nullptr, Vector2f(1, 1), Vector2f(0, 0));
        else
            DrawVREyesSideBySide(m_Current->textures[0], m_Current->textures[1], nullptr);
        return;
    }
    if (mode != 1 && mode != 2)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const RenderTexture* eye = m_Current->textures[0];
    // Uses the size of one eye rather than the texture's own width, which in the double-wide
    // layout covers both eyes and their padding.
    const float textureAspect = eye != nullptr && eye->GetHeight() > 0 ? float(GetWidth()) / float(GetHeight()) : 1.0f;
    int width = 0, height = 0;
    TargetSize(nullptr, width, height);
    const float screenWidth = float(width), screenHeight = float(height);
    // Compares the screen's aspect with the eye's, so that the picture is cropped instead of
    // stretched. For a 1920 x 1080 screen and a square eye, r is 1.78 and only 1 / r = 0.5625 of
    // the rectangle's height is shown, at full width.
    const float r = screenHeight > 0.0f ? (screenWidth / screenHeight) / textureAspect : 1.0f;
    float sw, sh;
    if (r >= 1.0f)
    {
        sw = rect.width;
        sh = rect.height / r;
    }
    else
    {
        sw = rect.width * r;
        sh = rect.height;
    }
    Vector2f scale(sw * s, sh * s);
    // Centres the cropped part, and turns the rectangle's y over, as it counts from the opposite
    // edge. In the example above with a full rectangle, y starts at 0.4375 / 2 = 0.21875. The
    // factor s limits both values to the part of the texture in use.
    Vector2f offset(((rect.width - sw) * 0.5f + rect.x) * s, (1.0f - (rect.height + rect.y) + (rect.height - sh) * 0.5f) * s);
    RenderTexture* source = m_Current->textures[mode == 1 ? 0 : 1];
    if (wide)
    {
        // One eye is half of a double-wide texture, so horizontal values are halved, and the right
        // eye begins at half of the used width. With s at 1 and the full width shown, mode 2 reads
        // from 0.5 to 1.
        offset.x *= 0.5f;
        scale.x *= 0.5f;
        if (mode == 2)
            offset.x += s * 0.5f;
        source = m_Current->textures[0];
    }
    Blit(source, nullptr, scale, offset);
}

// Draws each eye as a quad over its half of the target, or of the screen when the target is null.
// Viewport, sRGB writing and matrices are put back at the end, but the target stays the active
// render texture.
void DrawVREyesSideBySide(RenderTexture* left, RenderTexture* right, RenderTexture* target)
{
    GfxDevice* device = GetGfxDevice();
    Material* material = GetBlitCopyMaterial();
    if (device == nullptr || material == nullptr)
        return;
    RenderTexture::SetActive(target);
    // The whole target (the screen's size for the back buffer) is the draw's (0, 1) x (0, 1).
    int width = 0, height = 0;
    TargetSize(target, width, height);
    const RectInt savedViewport = device->GetViewport();
    device->SetViewport(RectInt(0, 0, width, height));
    const bool sRGB = device->GetSRGBWrite();
    // With sRGB writing off, the eyes' values are stored without being encoded on output.
    device->SetSRGBWrite(false);
    DeviceMatrixScope matrices(*device);
    Matrix4x4f ortho;
    // The depth range from -1 to 100 keeps the quads, drawn at 0.1, inside it.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device->SetProjectionMatrix(ortho);
    device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    Shader* shader = material->GetShader();
    const int subShader = shader && shader->GetRuntimeShader() ? shader->GetRuntimeShader()->activeSubShader : 0;
    // Each eye covers its half of the target in the (0, 1) x (0, 1) projection.
    RenderTexture* eyes[2] = {left, right};
    for (int eye = 0; eye < 2; ++eye)
    {
        RenderTexture* texture = eyes[eye];
        // A missing eye leaves its half of the target untouched.
        if (texture == nullptr)
            continue;
        SetBlitSourceOnMaterial(material, texture);
        const bool flip = texture->GetTexelSizeY() < 0.0f;
        // The left eye spans x from 0 to 0.5 and the right from 0.5 to 1. A negative texel height
        // marks a texture stored upside down, so v then runs from 1 to 0.
        const float x0 = eye * 0.5f, x1 = x0 + 0.5f, v0 = flip ? 1.0f : 0.0f, v1 = flip ? 0.0f : 1.0f;
        for (int pass = 0; pass < material->GetPassCount(); ++pass)
        {
            const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), subShader);
            // A pass that yields no channels cannot be drawn, and the remaining passes are still
            // tried.
            if (channels == nullptr)
                continue;
            device->ImmediateBegin(kPrimitiveQuads, channels);
            device->ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
            device->ImmediateTexCoord(0.0f, v0, 0.0f);
            device->ImmediateVertex(x0, 0.0f, 0.1f);
            device->ImmediateTexCoord(0.0f, v1, 0.0f);
            device->ImmediateVertex(x0, 1.0f, 0.1f);
            device->ImmediateTexCoord(1.0f, v1, 0.0f);
            device->ImmediateVertex(x1, 1.0f, 0.1f);
            device->ImmediateTexCoord(1.0f, v0, 0.0f);
            device->ImmediateVertex(x1, 0.0f, 0.1f);
            device->ImmediateEnd();
        }
        static const Tinctor::FastPropertyName kMainTex("_MainTex");
        // The blit material is shared with other blits and outlives the eye textures, so it must
        // not keep a reference to one that Release may destroy.
        if (material->HasProperty(kMainTex))
            material->SetTexture(kMainTex, nullptr);
    }
    device->SetSRGBWrite(sRGB);
    device->SetViewport(savedViewport);
}

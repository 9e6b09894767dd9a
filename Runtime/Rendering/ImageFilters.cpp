/*
 * Draws textures into render targets with full-screen quads and runs the image filters of a
 * camera. Each blit picks its passes, binds the destination, loads its own matrices and draws one
 * quad per pass. A camera's filters sit in two ordered lists, one for after the opaque objects and
 * one for the end of the image; Prepare has to take the pooled temporaries before Render can read
 * from them, and Render swaps between source and spare texture from filter to filter. The global
 * chain state links both halves: a blit made inside a filter finds there whose depth surface to
 * attach.
 */
#include "Rendering/ImageFilters.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Mono/MonoBehaviour.h"
#include "Objects/GameObjects/GameObject.h"
#include "Textures/TempBufferPool.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceImmediate.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/RenderManager.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Materials/QorvaPropertySheet.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/RenderTexture.h"

namespace
{
// The copy material, by instance id so that a destroyed one is made again.
PPtr<Material> gBlitCopyMaterial;

// The name is built at the first call and kept, so nothing here depends on the order of static
// initialisation.
const Tinctor::FastPropertyName& MainTexName()
{
    static const Tinctor::FastPropertyName name("_MainTex");
    return name;
}

const Tinctor::FastPropertyName& BlurOffsetsName()
{
    static const Tinctor::FastPropertyName name("_BlurOffsets");
    return name;
}

// What a running filter chain tells the blits: a filter is running, the chain's current source and
// its final target. Saved and restored around every chain.
struct FilterChainState
{
    // True only from just before PrepareDestination until the filter's callback returns. Blits
    // outside that span therefore get the destination's own depth surface.
    bool inside = false;
    RenderTexture* source = nullptr;
    RenderTexture* finalTarget = nullptr;
};
// One unsynchronised global: the callbacks take no chain parameter, so the blits they make can
// learn of the running chain only from here.
FilterChainState gChain;

// No active texture counts as not multi-sampled, and so does an anti-aliasing value of 1.
bool ActiveTargetIsMultiSampled()
{
    const RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr && active->GetAntiAliasing() > 1;
}

// The destination's colour and depth surfaces, the back buffer's for none; false when the texture
// cannot be made on the device.
bool GetRenderSurfacesForTarget(RenderTexture* texture, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    // The back buffer case returns before the chain is looked at, so a null destination keeps the
    // back buffer's depth even when it is the chain's final target.
    if (texture == nullptr)
    {
        GfxDevice& device = *GetGfxDevice();
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        return true;
    }
    if (RenderTexture::EnsureCreated(texture) == nullptr)
        return false;
    color = texture->GetColorSurfaceHandle();
    depth = texture->GetDepthSurfaceHandle();
    // A filter writing into the chain's final target keeps the scene's depth of its source.
    RenderTexture* source = gChain.source;
    // Colour and depth are bound together, so the source's depth is borrowed only when both GPU
    // sizes match. A 1920x1080 source lends its depth to a 1920x1080 final target, while a 960x540
    // final target keeps its own.
    if (gChain.inside && texture == gChain.finalTarget && source != nullptr && source->GetGPUWidth() == texture->GetGPUWidth() &&
        source->GetGPUHeight() == texture->GetGPUHeight())
        depth = source->GetDepthSurfaceHandle();
    return true;
}

bool SetBlitRenderTarget(RenderTexture* destination, int cubeFace)
{
    RenderSurfaceHandle color, depth;
    if (!GetRenderSurfacesForTarget(destination, color, depth))
        return false;
    // Read before SetActive, because the test is about the target being left and not about the
    // destination.
    const uint32_t flags = ActiveTargetIsMultiSampled() ? 2u : 0u;
    RenderTexture::SetActive(1, &color, depth, &destination, 0, static_cast<CubemapFace>(cubeFace), 0, flags);
    return true;
}

// The texture-space rectangle of the source's image inside its device texture.
void SourceRectangle(const Texture* source, float rect[4])
{
    // Starts as the whole texture, which is also the answer for a null source. An axis shrinks
    // only when the device texture is larger than the image: a 1000x600 image in a 1024x1024
    // texture gives 0, 0, 0.977, 0.586, which keeps the unused border out of the quad.
    rect[0] = rect[1] = 0.0f;
    rect[2] = rect[3] = 1.0f;
    if (source == nullptr)
        return;
    const int gpuWidth = source->GetGPUWidth(), gpuHeight = source->GetGPUHeight();
    if (gpuWidth > source->GetDataWidth() && gpuWidth > 0)
        rect[2] = float(source->GetDataWidth()) / float(gpuWidth);
    if (gpuHeight > source->GetDataHeight() && gpuHeight > 0)
        rect[3] = float(source->GetDataHeight()) / float(gpuHeight);
}

// The full-screen 0..1 projection and an identity view and world.
void LoadBlitMatrices(GfxDevice& device)
{
    // This replaces the device's matrices, so each of the blits opens a DeviceMatrixScope before
    // calling it.
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
}

// The passes to draw: every pass for -1, the one pass when it is in range; false (after the log)
// otherwise.
bool SelectBlitPasses(int pass, int count, int& first, int& last)
{
    // With 3 passes, -1 gives 0 to 2, 2 gives 2 to 2, and 3 or -2 fails. With no passes, -1 still
    // succeeds but gives 0 to -1, so the caller's loop draws nothing and no error appears. The
    // callers write the error themselves.
    if (pass == -1)
    {
        first = 0, last = count - 1;
        return true;
    }
    if (pass < 0 || pass >= count)
        return false;
    first = last = pass;
    return true;
}
}  // namespace

// Made on first use. A missing mapper and an unknown shader are handled alike, and the failure is
// not remembered, so a later call tries again once the shader can be found.
Material* GetBlitCopyMaterial()
{
    if (Material* material = gBlitCopyMaterial.Dereference())
        return material;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = GetScriptMapperPtr())
        shader = mapper->FindShader("Hidden/BlitCopy");
    if (shader == nullptr)
    {
        ErrorString("Unable to use Blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(*shader, 61);
    gBlitCopyMaterial = material;
    return material;
}

// Writes into the material itself, unlike BlitWithMaterial, which uses a sheet per draw. The scale
// and offset go back to 1 and 0 so that values set earlier do not distort the new image. A null
// texture leaves the old one in place.
void SetBlitSourceOnMaterial(Material* material, Texture* texture)
{
    if (material == nullptr || texture == nullptr || !material->HasProperty(MainTexName()))
        return;
    material->SetTexture(MainTexName(), texture);
    material->SetTextureScaleAndOffset(MainTexName(), Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

void BlitCopy(ShaderPassContext& context, Texture* source, RenderTexture* destination)
{
    // Only a missing source together with a real destination goes to the screen grab below. When
    // both are null the copy material is still drawn, to the back buffer and without a source
    // texture.
    if (source != nullptr || destination == nullptr)
    {
        if (Material* material = GetBlitCopyMaterial())
            BlitWithMaterial(context, source, destination, *material, -1, true, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
        return;
    }
    // No source: the screen (the current camera's part of it) into the destination.
    Rectf rect(0.0f, 0.0f, float(destination->GetGPUWidth()), float(destination->GetGPUHeight()));
    if (Camera* camera = GetRenderManager().GetCurrentCamera())
        rect = camera->GetRenderRectangle();
    const RectInt r = RectfToRectInt(rect);
    destination->GrabPixels(r.x, r.y, r.width, r.height);
}

// The pass number is checked before the device is touched, so a bad one leaves targets and
// matrices as they were. A pass of -1 draws every pass of the material in order.
void BlitWithMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material, int pass,
                      bool bindDestination, int cubeFace, const Vector2f& scale, const Vector2f& offset)
{
    const int count = material.GetPassCount();
    int first = 0, last = -1;
    if (!SelectBlitPasses(pass, count, first, last))
    {
        ErrorString(Format("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, material.GetName(), count));
        return;
    }
    if (GetGfxDevice() == nullptr)
        return;
    // Without bindDestination the quad goes to whatever target is active. A multi-sampled active
    // target is the exception: the destination is then bound even though the caller did not ask
    // for it.
    if (bindDestination || ActiveTargetIsMultiSampled())
    {
        if (!SetBlitRenderTarget(destination, cubeFace))
            return;
    }
    GfxDevice& device = *GetGfxDevice();
    DeviceMatrixScope matrices(device);
    LoadBlitMatrices(device);

    // The source goes to the draws as "_MainTex" through a sheet of their own; the material keeps
    // its properties.
    ShaderPropertySheet perDraw;
    if (source != nullptr && material.HasProperty(MainTexName()))
    {
        SetSheetTexture(perDraw, MainTexName(), source);
        if (scale != Vector2f(1.0f, 1.0f) || offset != Vector2f(0.0f, 0.0f))
            perDraw.SetTextureScaleAndOffset(MainTexName(), scale, offset);
    }
    // A negative vertical texel size marks a source stored upside down. TakeTemporary and Render
    // make the size positive on the textures they reuse, so that this test does not turn them over
    // by mistake.
    const bool flip = source != nullptr && source->GetTexelSizeY() < 0.0f;
    float rect[4];
    SourceRectangle(source, rect);
    Shader* shader = material.GetShader();
    const int subShader = shader && shader->GetRuntimeShader() ? shader->GetRuntimeShader()->activeSubShader : 0;
    for (int p = first; p <= last; ++p)
    {
        // A pass that cannot be set is skipped, and the remaining ones are still drawn. The sheet
        // is handed to the device again for each pass that was set.
        const ChannelAssigns* channels = material.SetPassSlow(p, context, subShader);
        if (channels == nullptr)
            continue;
        device.SetShaderPropertiesCopied(perDraw);
        DrawScreenQuadImmediate(device, channels, flip, rect);
    }
}

// Draws from shared material data and always uses the shader's first sub-shader, where
// BlitWithMaterial follows the active one. The per-draw sheet stays empty: the source supplies
// only the flip and the rectangle, so the texture to sample has to be in the shared data already.
void BlitWithSharedMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, const SharedMaterialData& data,
                            Shader* shader, int pass, bool bindDestination, int cubeFace)
{
    Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    Tinctor::SubShader* sub = runtime != nullptr && !runtime->subShaders.empty() ? runtime->subShaders[0] : nullptr;
    const int count = sub != nullptr ? static_cast<int>(sub->passes.size()) : 0;
    int first = 0, last = -1;
    // A null shader counts as zero passes. Pass 0 then logs the error with an empty material name,
    // while -1 gets through here and ends quietly at the sub-shader test below.
    if (!SelectBlitPasses(pass, count, first, last))
    {
        ErrorString(Format("Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass, shader != nullptr ? shader->GetName() : "",
                           count));
        return;
    }
    if (GetGfxDevice() == nullptr || sub == nullptr)
        return;
    if (bindDestination || ActiveTargetIsMultiSampled())
    {
        if (!SetBlitRenderTarget(destination, cubeFace))
            return;
    }
    GfxDevice& device = *GetGfxDevice();
    DeviceMatrixScope matrices(device);
    LoadBlitMatrices(device);
    const bool flip = source != nullptr && source->GetTexelSizeY() < 0.0f;
    float rect[4];
    SourceRectangle(source, rect);
    ShaderPropertySheet perDraw;
    for (int p = first; p <= last; ++p)
    {
        // The material data's keywords join the context's for the pass.
        const ChannelAssigns* channels = data.SetPass(context, shader, sub->passes[p], p, true);
        if (channels == nullptr)
            continue;
        device.SetShaderPropertiesCopied(perDraw);
        DrawScreenQuadImmediate(device, channels, flip, rect);
    }
}

// Draws all passes of the material with one set of texture coordinates per offset, so that a
// shader can sample the source several times around each pixel. The offsets are in source texels.
// The destination is bound on every call, whatever target is active.
void BlitMultiTap(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material,
                  const std::vector<Vector2f>& offsets, int cubeFace)
{
    if (GetGfxDevice() == nullptr || !SetBlitRenderTarget(destination, cubeFace))
        return;
    GfxDevice& device = *GetGfxDevice();
    DeviceMatrixScope matrices(device);
    LoadBlitMatrices(device);

    ShaderPropertySheet perDraw;
    const bool assigned = source != nullptr && material.HasProperty(MainTexName());
    if (assigned)
        SetSheetTexture(perDraw, MainTexName(), source);
    const bool flip = source != nullptr && source->GetTexelSizeY() < 0.0f;
    const float w = source ? float(source->GetGPUWidth()) : 0.0f;
    const float h = source ? float(source->GetGPUHeight()) : 0.0f;
    // Turns texels into texture space: an offset of 1.5 on a source 512 wide moves u by 1.5 / 512,
    // about 0.0029. Without a source the steps are 0, which puts all taps on the corner itself.
    const float stepX = w > 0.0f ? 1.0f / w : 0.0f, stepY = h > 0.0f ? 1.0f / h : 0.0f;
    const Vector2f firstOffset = offsets.empty() ? Vector2f(0.0f, 0.0f) : offsets[0];
    static const float kCorners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    Shader* shader = material.GetShader();
    const int subShader = shader && shader->GetRuntimeShader() ? shader->GetRuntimeShader()->activeSubShader : 0;
    const int count = material.GetPassCount();
    for (int p = 0; p < count; ++p)
    {
        // Only the first offset reaches the shader as a property; the full set travels in the
        // texture coordinates. It is set before SetPassSlow so that the pass being set up sees it.
        material.SetColor(BlurOffsetsName(), ColorRGBAf(firstOffset.x, firstOffset.y, 0.0f, flip ? 1.0f : 0.0f));
        const ChannelAssigns* channels = material.SetPassSlow(p, context, subShader);
        if (channels == nullptr)
            continue;
        device.SetShaderPropertiesCopied(perDraw);
        device.ImmediateBegin(kPrimitiveQuads, channels);
        for (const auto& corner : kCorners)
        {
            const float u = corner[0], v = flip ? 1.0f - corner[1] : corner[1];
            for (size_t k = 0; k < offsets.size(); ++k)
            {
                // A flipped source turns v over, so the offset's sign turns too and the tap still
                // moves the same way in the image. For the corner (0, 1) and an offset of 2 on a
                // height of 256, v becomes 0 and the tap lands at -2 / 256. The vertex position
                // itself is not flipped.
                const float dy = flip ? -offsets[k].y : offsets[k].y;
                device.ImmediateTexCoordForUnit(int(k), u + offsets[k].x * stepX, v + dy * stepY, 0.0f);
            }
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }
    // After a call that assigned a source the material's own "_MainTex" is null, so a caller that
    // uses the material elsewhere has to set it again.
    if (assigned)
        material.SetTexture(MainTexName(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Image filters

namespace
{
const char kTemporaryName[] = "ImageEffects Temp";

// The owner's place among the components of its game object, which decides the filter order. An
// owner that is no component, or has no game object, gives -1 and so sorts ahead of the others.
int ComponentIndexOf(Object* owner)
{
    Qorva::Component* component = dynamic_cast<Qorva::Component*>(owner);
    GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    return go != nullptr ? go->GetComponentIndex(component) : -1;
}

// Packs the entries to keep towards the front in one pass, preserving their order: removing A from
// A, B, A, C leaves B, C with kept at 2. The resize can only shrink the list, so no uninitialised
// entry appears.
void RemoveEqual(dynamic_array<ImageFilter>& list, const ImageFilter& filter)
{
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (!(list[i] == filter))
            list[kept++] = list[i];
    list.resize_uninitialized(kept);
}

// A camera-sized temporary (the camera being the current one), named and with its vertical texel
// size made positive.
RenderTexture* TakeTemporary(bool depth, bool hdr, int antiAliasing)
{
    RenderTexture* texture = GetTempBufferPool().GetTempBuffer(-1, -1, depth ? kDepthFormat24 : kDepthFormatNone,
                                                               hdr ? kRTFormatDefaultHDR : kRTFormatDefault, 0, 0,
                                                               GetTempBufferPool().GetCurrentVRUsage(), antiAliasing);
    if (texture == nullptr)
        return nullptr;
    texture->SetName(kTemporaryName);
    texture->CorrectVerticalTexelSize(true);
    return texture;
}

// Takes the pointer by reference and clears it, so giving the same slot back twice releases the
// texture only once.
void GiveBack(RenderTexture*& texture)
{
    if (texture != nullptr)
        GetTempBufferPool().ReleaseTempBuffer(texture);
    texture = nullptr;
}

bool IsBackBufferSurface(const RenderSurfaceHandle& handle) { return handle.IsValid() && handle.object->backBuffer; }

// Before a filter writes into `destination`: the old contents it will not read are dropped.
void PrepareDestination(RenderTexture* destination, RenderTexture* source, RenderTexture* finalTarget)
{
    RenderSurfaceHandle color, depth;
    if (!GetRenderSurfacesForTarget(destination, color, depth))
        return;
    GfxDevice& device = *GetGfxDevice();
    // Colour survives in the back buffer and in a final target created by a script, whose old
    // contents may still matter to the script. Other destinations are about to be overwritten.
    const bool keepColor = IsBackBufferSurface(color) || (destination == finalTarget && destination != nullptr && destination->GetCreatedFromScript());
    if (!keepColor && color.IsValid())
        device.DiscardContents(color);
    // A final target may have been given the source's depth surface by GetRenderSurfacesForTarget.
    // Discarding it would lose the scene depth that later objects are tested against.
    const bool keepDepth = IsBackBufferSurface(depth) || (source != nullptr && depth.object == source->GetDepthSurfaceHandle().object);
    if (!keepDepth && depth.IsValid())
        device.DiscardContents(depth);
}
}  // namespace

bool CanRunImageFilters()
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    return caps.hasRenderToTexture && caps.npotRenderTextureSupport > 0;
}

ImageFilters::ImageFilters() : m_AfterOpaque(kMemRenderer), m_Final(kMemRenderer), m_Temporaries{nullptr, nullptr}, m_LastOutput(nullptr) {}

// The temporaries are pool entries the pool frees itself; they are given back on the main thread
// by ReleaseTemporaries, never from here (the loop is deleted where the camera's memory is freed).
ImageFilters::~ImageFilters() = default;

// Removing the filter first means that adding it again moves it instead of running it twice. The
// search goes backwards for the last entry whose index is not larger and inserts behind it: adding
// index 3 to 1, 3, 5 gives 1, 3, 3, 5 with the new one third. Indexes are compared only at this
// moment; a later reordering of components does not sort the list again.
void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    RemoveImageFilter(filter);
    dynamic_array<ImageFilter>& list = filter.afterOpaque ? m_AfterOpaque : m_Final;
    const int index = ComponentIndexOf(filter.owner);
    size_t at = 0;
    for (size_t i = list.size(); i > 0; --i)
        if (ComponentIndexOf(list[i - 1].owner) <= index)
        {
            at = i;
            break;
        }
    list.insert(list.begin() + at, filter);
}

// Searches both lists, because a caller such as RemoveBehaviourFilter does not say which one the
// filter was added to.
void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    RemoveEqual(m_AfterOpaque, filter);
    RemoveEqual(m_Final, filter);
}

void ImageFilters::ReleaseTemporaries()
{
    // Has to come before the slots are cleared, since afterwards there is no pointer left to
    // compare and m_LastOutput would keep naming a texture that is back in the pool.
    if (m_LastOutput == m_Temporaries[0] || m_LastOutput == m_Temporaries[1])
        m_LastOutput = nullptr;
    GiveBack(m_Temporaries[0]);
    GiveBack(m_Temporaries[1]);
}

void ImageFilters::Prepare(bool needsIntermediate, bool hdr, int antiAliasing)
{
    // Gives back what an earlier Prepare took, so calling it twice does not hold on to pool
    // entries. On each early return below both slots stay null.
    ReleaseTemporaries();
    if (IsEmpty() && !needsIntermediate)
        return;
    if (!CanRunImageFilters())
    {
        static bool logged = false;
        if (!logged)
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        logged = true;
        return;
    }
    // The second temporary receives the result of the after-opaque list, so one filter there that
    // turns the image to LDR is enough to make it LDR. With hdr set and such a filter, the first
    // is HDR and the second is not.
    bool secondLDR = !hdr;
    for (const ImageFilter& filter : m_AfterOpaque)
        secondLDR = secondLDR || filter.transformsToLDR;
    // Only this one has a depth buffer: it is where the scene's depth lives, and Render attaches
    // it again after a chain.
    m_Temporaries[0] = TakeTemporary(true, hdr, antiAliasing);
    m_Temporaries[1] = TakeTemporary(false, !secondLDR, antiAliasing);
}

RenderTexture* ImageFilters::GetTargetTexture(bool needsIntermediate, bool useSecond) const
{
    // A set useSecond leads to temporary 0, not 1, and counts only while needsIntermediate is off.
    // With filters in both lists and needsIntermediate off, a clear flag gives temporary 1 and a
    // set one gives temporary 0.
    const bool first = m_AfterOpaque.empty() || (m_Final.empty() && !needsIntermediate) || (useSecond && !needsIntermediate);
    return m_Temporaries[first ? 0 : 1];
}

RenderTexture* ImageFilters::GetChainSource(bool needsIntermediate, bool afterOpaquePass, bool compositeThroughScreen) const
{
    if (afterOpaquePass)
        return m_Temporaries[0];
    // The exact opposite of the condition in GetTargetTexture, with compositeThroughScreen in the
    // place of useSecond. Given equal flags, the final chain therefore reads the texture that
    // GetTargetTexture named; a change to one condition has to be made in the other.
    const bool second = !m_AfterOpaque.empty() && (!m_Final.empty() || needsIntermediate) && (!compositeThroughScreen || needsIntermediate);
    return m_Temporaries[second ? 1 : 0];
}

void ImageFilters::Render(ShaderPassContext& context, RenderTexture* finalTarget, bool needsIntermediate, bool afterOpaquePass,
                          bool compositeThroughScreen, bool hdr)
{
    if (!CanRunImageFilters() || GetGfxDevice() == nullptr)
        return;
    GfxDevice& device = *GetGfxDevice();
    // The answer when no filter runs and nothing is copied; otherwise it is replaced near the end.
    m_LastOutput = RenderTexture::GetActive(0);
    RenderTexture* source = GetChainSource(needsIntermediate, afterOpaquePass, compositeThroughScreen);
    RenderTexture* destination = finalTarget;
    // The after-opaque result goes to temporary 1 when something still has to read it. With
    // filters in both lists and no composite through the screen, this pass goes from 0 to 1 and
    // the final pass from 1 to finalTarget.
    if (afterOpaquePass && ((!m_Final.empty() && !compositeThroughScreen) || needsIntermediate))
        destination = m_Temporaries[1];
    RenderTexture* const initialSource = source;

    // Saved because a filter's callback may start another chain. No return stands between here and
    // the restore at the end.
    const FilterChainState saved = gChain;
    gChain.inside = false;
    gChain.source = source;
    gChain.finalTarget = destination;
    // A copy: filters may leave the chain while it runs.
    const dynamic_array<ImageFilter> filters(afterOpaquePass ? m_AfterOpaque : m_Final, kMemTempAlloc);
    dynamic_array<RenderTexture*> chainTemporaries(kMemTempAlloc);
    Camera* camera = GetRenderManager().GetCurrentCamera();
    const int antiAliasing = 1;
    bool chainHDR = hdr;
    RenderTexture* next = nullptr;
    bool ran = false;
    // Source and spare change places after each filter, so a long chain needs one extra texture.
    // Three filters starting from S take T once and run S to T, T to S, S to destination. The last
    // filter always writes to the destination.
    for (size_t i = 0; i < filters.size(); ++i)
    {
        const ImageFilter& filter = filters[i];
        // Happens at most once per chain, as chainHDR stays false afterwards, and never when the
        // chain starts without HDR.
        const bool switching = filter.transformsToLDR && chainHDR;
        if (switching)
            chainHDR = false;
        RenderTexture* target = destination;
        if (i + 1 < filters.size())
        {
            if (next == nullptr || switching)
            {
                // A filter that turns the image to LDR writes into an LDR temporary from here on.
                RenderTexture* fresh = TakeTemporary(false, chainHDR, antiAliasing);
                if (next != nullptr)
                {
                    // If the replaced spare was one of the camera's temporaries, the new texture
                    // takes over its slot and is released with it. Otherwise it is listed in
                    // chainTemporaries. Each texture has one owner, so it is not released twice.
                    for (RenderTexture*& kept : m_Temporaries)
                        if (kept == next)
                            kept = fresh;
                    for (RenderTexture*& taken : chainTemporaries)
                        if (taken == next)
                            taken = nullptr;
                    GetTempBufferPool().ReleaseTempBuffer(next);
                }
                if (m_Temporaries[0] != fresh && m_Temporaries[1] != fresh)
                    chainTemporaries.push_back(fresh);
                next = fresh;
            }
            target = next;
        }

        // Must be set before PrepareDestination, which looks up the same surfaces as the filter's
        // blits will and must see the borrowed depth to keep it.
        gChain.inside = true;
        gChain.source = source;
        PrepareDestination(target, source, destination);
        if (needsIntermediate && target == destination && camera != nullptr && GetGraphicsCapabilities().hasMultiSampledRenderTextures)
            camera->SetSurfaceUseResolvedBuffer(target);
        filter.callback(filter.owner, source, target);
        ran = true;
        gChain.inside = false;

        RenderTexture* previous = source;
        if (switching && previous != nullptr)
        {
            // The HDR image the LDR filter read is not read again. The camera's first temporary
            // stays until the render ends: it holds the scene's depth the later objects test against.
            if (previous != m_Temporaries[0])
            {
                if (m_Temporaries[1] == previous)
                    m_Temporaries[1] = nullptr;
                for (RenderTexture*& taken : chainTemporaries)
                    if (taken == previous)
                        taken = nullptr;
                GetTempBufferPool().ReleaseTempBuffer(previous);
            }
            // Leaves no spare, so the next filter that is not the last takes a fresh LDR texture
            // instead of writing into the HDR one.
            previous = nullptr;
        }
        else if (previous != nullptr)
            previous->CorrectVerticalTexelSize(true);
        if (target != destination)
        {
            source = target;
            next = previous;
        }
    }

    bool copied = false;
    // An intermediate image was asked for but no final filter exists to move it on, so a plain
    // copy brings it to finalTarget.
    if (!afterOpaquePass && needsIntermediate && m_Final.empty() && source != nullptr)
    {
        if (camera != nullptr && GetGraphicsCapabilities().hasMultiSampledRenderTextures)
            camera->SetSurfaceUseResolvedBuffer(source);
        BlitCopy(context, source, finalTarget);
        copied = true;
    }
    // The objects drawn after the chain test against the scene's depth again.
    if (initialSource != nullptr && initialSource->GetDepthSurfaceHandle().IsValid())
    {
        RenderSurfaceHandle depth = initialSource->GetDepthSurfaceHandle();
        RenderSurfaceHandle active = device.GetActiveRenderDepthSurface();
        RenderSurfaceHandle color = device.GetActiveRenderColorSurface(0);
        // Depth is swapped under the colour surface already bound, and only when width, height and
        // sample count all agree. If the right depth is active already, the target is not set
        // again.
        if (depth.object != active.object && color.IsValid() && depth.object->width == color.object->width &&
            depth.object->height == color.object->height && depth.object->samples == color.object->samples)
            RenderTexture::SetActive(1, &color, depth, &destination, 0, -1, 0, 0);
    }
    if (ran || copied)
        m_LastOutput = destination;
    // Entries already released in the loop are null here, and those the camera's slots own are
    // left to ReleaseTemporaries.
    for (RenderTexture*& taken : chainTemporaries)
        if (taken != nullptr && taken != m_Temporaries[0] && taken != m_Temporaries[1])
            GiveBack(taken);
    // After the opaque pass the temporaries must stay, because the final pass reads from one of
    // them.
    if (!afterOpaquePass)
        ReleaseTemporaries();
    gChain = saved;
}

// ---------------------------------------------------------------------------------------------
// Script image filters

namespace
{
void AddBehaviourFilter(Qorva::Component& camera, MonoBehaviour& behaviour, bool transformsToLDR, bool afterOpaque)
{
    // The behaviour becomes the owner, which is what lets RenderScriptImageFilter cast it back
    // without a check. The camera component must really be a Camera, as the cast below does not
    // test it.
    const ImageFilter filter = {&behaviour, RenderScriptImageFilter, transformsToLDR, afterOpaque};
    static_cast<Camera&>(camera).AddImageFilter(filter);
}

void RemoveBehaviourFilter(Qorva::Component& camera, MonoBehaviour& behaviour)
{
    // Both flags are false whatever the filter was added with, so a filter added with other flags
    // is found only as long as comparing two ImageFilters ignores them.
    const ImageFilter filter = {&behaviour, RenderScriptImageFilter, false, false};
    static_cast<Camera&>(camera).RemoveImageFilter(filter);
}
}  // namespace

void RenderScriptImageFilter(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    static_cast<MonoBehaviour*>(behaviour)->RenderImageFilter(source, destination);
}

// Hands MonoBehaviour the two functions through which its scripts enter and leave a camera's
// lists; false takes both away again.
void InstallScriptImageFilters(bool install)
{
    if (install)
        MonoBehaviour::SetImageFilterFunctions(AddBehaviourFilter, RemoveBehaviourFilter);
    else
        MonoBehaviour::SetImageFilterFunctions(nullptr, nullptr);
}

/*
 * Prepares the depth and depth-normals textures that later passes and image effects read. Leftover
 * forward objects can first be drawn into the camera's depth, then the depth is copied to a
 * texture where the device allows it, and depth and normals are combined by a full-screen blit.
 * The textures come from the temporary buffer pool at camera size and are published through
 * built-in slots, the depth-normals one also through global shader properties. Each step gives up
 * quietly when a target, shader or buffer is not there.
 */
#include "Rendering/RenderLoops/DeferredDepthTextures.h"

#include "GameManagers/BuildSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Rendering/Camera.h"
#include "Rendering/ImageFilters.h"
#include "Rendering/RenderLoops/DepthTexturePass.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Rendering/Shadows/ShadowMapJob.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/GraphicsClear.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

namespace
{
enum
{
    kDeferredDepthSlot = 5,
    kDepthNormalsSlot = 4
};

// One sub-shader with a shadow caster pass is enough. A negative pass index means that it has
// none.
bool HasShadowCasterSubShader(const Shader* shader)
{
    const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return false;
    for (const Tinctor::SubShader* sub : runtime->subShaders)
        if (sub->shadowCasterPass >= 0)
            return true;
    return false;
}
}  // namespace

void RenderForwardObjectsIntoDepth(RenderLoopContext& context, RenderTexture* cameraTarget, const RenderObjectList* leftovers,
                                   RenderTexture* colorTarget, bool depthRequested)
{
    if (leftovers == nullptr || leftovers->empty() || cameraTarget == nullptr)
        return;
    const RenderNodeQueue& queue = *context.queue;
    // Declared outside the branch because objects may point to it until the draw at the end.
    RenderObjectList kept(kMemTempAlloc);
    const RenderObjectList* objects = leftovers;
    if (!depthRequested)
    {
        // With no depth request, an object is kept only if it receives shadows and its shader can
        // cast them. If none remains, the function returns before any render target is changed.
        for (const RenderObjectEntry& o : *leftovers)
        {
            const RenderNode& node = queue.GetNode(o.nodeIndex);
            if ((node.rendererData.m_Flags & BaseRenderer::kReceiveShadowsBit) != 0 && HasShadowCasterSubShader(o.shader))
                kept.push_back(o);
        }
        if (kept.empty())
            return;
        objects = &kept;
    }
    RenderSurfaceHandle color = colorTarget != nullptr ? colorTarget->GetColorSurfaceHandle() : RenderSurfaceHandle();
    // Binds the camera's depth surface, so the objects are tested against and added to the depth
    // that is already there.
    RenderTexture::SetActive(1, &color, cameraTarget->GetDepthSurfaceHandle(), &colorTarget, 0, -1, 0, kFlagDontSetViewport);
    ShaderPassContext& pass = GetDefaultPassContext();
    const BuildSettings* build = GetBuildSettingsPtr();
    // Batching is left out when rendering is jobified, even if the build settings allow it.
    const bool dynamicBatching = build != nullptr && build->enableDynamicBatching && pass.jobifiedRendering == 0;
    GfxDevice& device = *GetGfxDevice();
    // The bias applies only to these draws. It is device-wide, so it has to be set back to zero
    // afterwards or later draws would be shifted too.
    device.SetGlobalDepthBias(1.0f, 0.0f);
    RenderDepthTextureObjectsFromList(queue, *objects, context.worldToCamera, GetShadowQualityValues().projection, dynamicBatching, pass);
    device.SetGlobalDepthBias(0.0f, 0.0f);
}

bool DeviceResolvesDepth(const GfxDevice& device)
{
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    switch (device.GetRenderer())
    {
        case kGfxRendererOpenGL: return !caps.cannotResolveDepth;
        // Direct3D 9 needs all three capabilities together; lacking one of them means no resolve.
        case kGfxRendererD3D9: return caps.hasDepthRenderTextures && caps.hasINTZ && caps.hasRESZ;
        case kGfxRendererD3D11:
        case kGfxRendererOpenGLES3x:
        case 14:  // Xbox One
        case kGfxRendererOpenGLCore:
        case kGfxRendererD3D12: return true;
        default: return false;
    }
}

// For the legacy GL device this is the exact opposite of DeviceResolvesDepth, so it takes one way
// or the other and never both.
bool DeviceDrawsOwnBasePassDepth(const GfxDevice& device)
{
    const int renderer = device.GetRenderer();
    return renderer == kGfxRendererOpenGLES20 || (renderer == kGfxRendererOpenGL && GetGraphicsCapabilities().cannotResolveDepth);
}

void ResolveDeferredDepthTexture(GfxDevice& device, RenderLoop& loop, DepthBufferFormat depthBits, RenderTexture*& outDepthTexture,
                                 TextureID& outDepthTextureID, bool& outFlag)
{
    // On each early return the three out parameters keep the caller's values, so they should be
    // set before the call.
    if (!DeviceResolvesDepth(device))
        return;
    TempBufferPool& pool = GetTempBufferPool();
    RenderTexture* depth = pool.GetTempBuffer(-1, -1, depthBits, (RenderTextureFormat)kRTFormatDepth, TempBufferPool::kTempBufferSampleOnlyDepth, 1,
                                              pool.GetCurrentVRUsage(), 1);
    if (depth == nullptr)
        return;
    depth->SetName("Deferred Depth");
    depth->SetFilterMode(0);
    if (!depth->IsCreated() && !depth->Create())
    {
        // The pool still counts the buffer as taken, so it has to go back when creation fails.
        pool.ReleaseTempBuffer(depth);
        return;
    }
    SetBuiltinRenderTexture(loop, kDeferredDepthSlot, depth);
    device.ResolveDepthIntoTexture(depth->GetColorSurfaceHandle(), depth->GetDepthSurfaceHandle());
    outDepthTexture = depth;
    outDepthTextureID = depth->GetTextureID();
    outFlag = true;
}

// Returns a pooled texture that is also bound to a built-in slot and to two global properties.
RenderTexture* CombineDepthNormals(RenderLoopContext& context)
{
    static PPtr<Material> material;
    // The material is kept between calls and made again only when the reference no longer resolves
    // to an object. The shader is looked up only in that case.
    if (material.Dereference() == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-CombineDepthNormals") : nullptr;
        if (shader == nullptr)
            return nullptr;
        material = PPtr<Material>(Material::CreateMaterial(*shader, 61));
    }
    Material* combine = material.Dereference();
    if (combine == nullptr)
        return nullptr;
    TempBufferPool& pool = GetTempBufferPool();
    RenderTexture* texture = pool.GetTempBuffer(-1, -1, kDepthFormatNone, (RenderTextureFormat)kRTFormatRGBA32, 0, 1, pool.GetCurrentVRUsage(), 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(0);
    texture->SetName("Camera DepthNormals");
    if (!texture->IsCreated())
        texture->Create();
    ShaderPassContext& pass = GetDefaultPassContext();
    RenderTexture::SetActive(texture, 0, -1, 0, 0);
    // Clears before the blit, so pixels the blit does not write hold this fixed colour and not the
    // pooled buffer's old contents.
    GraphicsClear(kGfxClearColor, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0, pass);
    BlitWithMaterial(pass, nullptr, texture, *combine, 0, false, -1, Vector2f(1, 1), Vector2f(0, 0));
    SetBuiltinRenderTexture(*context.loop, kDepthNormalsSlot, texture);
    static const Tinctor::FastPropertyName kDepthNormals("_CameraDepthNormalsTexture");
    static const Tinctor::FastPropertyName kLastDepthNormals("_LastCameraDepthNormalsTexture");
    texture->SetGlobalProperty(kDepthNormals, pass.properties);
    texture->SetGlobalProperty(kLastDepthNormals, pass.properties);
    return texture;
}

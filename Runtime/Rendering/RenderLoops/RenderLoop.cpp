/*
 * Turns one camera's culled node queue into opaque and transparent object lists and draws them
 * along the chosen rendering path. StartRenderLoop has to run first, because DoRenderLoop
 * dereferences the loop's context; CleanupAfterRendering then gives back the temporaries and the
 * loop's context reference. In between, the context carries the camera matrices, the cull results
 * and both lists to the forward and deferred loops. A deferred loop hands back the objects it did
 * not draw, and these go through the same installed forward function as the transparent objects,
 * which follow after the skybox and the after-opaque filters.
 */
#include "Rendering/RenderLoops/RenderLoop.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorUtility.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/CullResults.h"
#include "GameManagers/BuildSettings.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/RenderLoops/DeferredShadingLoop.h"
#include "Rendering/RenderLoops/DepthTexturePass.h"
#include "Rendering/RenderLoops/LegacyDeferredLoop.h"
#include "Rendering/RenderLoops/MotionVectorPass.h"
#include "Rendering/Shadows/ShadowMapJob.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Shaders/Services/GrabPass.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Textures/TempBufferPool.h"

namespace
{
// Until a forward renderer is installed: the clear the forward loop starts with, and a note that
// nothing is drawn.
void ForwardLoopStandIn(RenderLoopContext& context, RenderObjectList& objects, bool, bool, bool clearFirst, int)
{
    if (clearFirst)
        context.camera->ClearNoSkybox(false);
    if (!objects.empty())
        LogStringOnce("Rendering: no forward render loop is installed; visible objects are culled and listed but not drawn.",
                      kLogModeWarning);
}

ForwardRenderLoopFunction s_ForwardLoop = ForwardLoopStandIn;

// The limit is inclusive: an entry with queue 2500 lands in the opaque list, one with 2501 in the
// transparent list.
const int kOpaqueQueueLimit = 2500;
const int kDefaultShaderQueue = 2000;

// The queue a shader asks for when the material sets none. An index outside the sub-shader list,
// such as the -1 passed for a material's own shader, falls back to the active sub-shader; a shader
// without runtime data or sub-shaders counts as queue 2000.
int ShaderQueue(const Shader* shader, int subShader)
{
    const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return kDefaultShaderQueue;
    if (subShader < 0 || subShader >= (int)runtime->subShaders.size())
        subShader = runtime->activeSubShader;
    return runtime->GetSubShaderQueue(subShader);
}
}  // namespace

int ChooseReplacementSubShader(const Shader& replacement, int tag, const SharedMaterialData& material, const Shader* materialShader)
{
    if (tag < 0)
        return 0;
    const RenderMaterialFunctions& functions = GetRenderMaterialFunctions();
    // Stays -1 when neither the material nor its shader's active sub-shader has the tag, and then
    // the replacement is not searched at all and the material is skipped.
    int value = -1;
    if (!functions.getTagOverride(material, tag, &value))
    {
        const Tinctor::RuntimeShader* runtime = materialShader != nullptr ? materialShader->GetRuntimeShader() : nullptr;
        value = runtime != nullptr ? runtime->GetTag(tag, true) : -1;
    }
    if (value < 0)
        return -1;
    return replacement.FindSubShaderWithTagValue(tag, value);
}

void SetForwardRenderLoopFunction(ForwardRenderLoopFunction function) { s_ForwardLoop = function != nullptr ? function : ForwardLoopStandIn; }
ForwardRenderLoopFunction GetForwardRenderLoopFunction() { return s_ForwardLoop; }

// The count starts at 1 for the creator. StartRenderLoop passes that first reference on to
// loop.context, so no extra AddRef is needed there.
RenderLoopContext::RenderLoopContext()
    : refCount(1), camera(nullptr), cullingParameters(), shadowCache(nullptr), cullResults(nullptr), renderRect(), cameraPosition(0, 0, 0), renderingPath(1),
      sortByViewDepth(false), dontRenderCallbackNodes(false), hasReplacementShader(false), scene(nullptr), queue(nullptr),
      opaque(kMemTempJobAlloc), transparent(kMemTempJobAlloc), loop(nullptr)
{
    worldToCamera.SetIdentity();
}

void RenderLoopContext::Release()
{
    // fetch_sub returns the count before the decrement, so 1 marks the last holder. The
    // acquire-release order makes the writes of the other holders visible to the thread that frees
    // the context.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ReleaseSharedRendererScene(scene);
    QORVA_DELETE(this, kMemTempJobAlloc);
}

void StartRenderLoop(Camera& camera, SharedRendererScene& scene, RenderLoop& loop)
{
    // A context still attached from an earlier render loses only the loop's reference; another
    // holder keeps its copy alive.
    if (loop.context != nullptr)
        loop.context->Release();
    RenderLoopContext* context = QORVA_NEW(RenderLoopContext, kMemTempJobAlloc)();
    context->camera = &camera;
    context->loop = &loop;
    // This reference is the one Release gives back. It also keeps context->queue valid, since that
    // pointer leads into the scene object.
    scene.AddRef();
    context->scene = &scene;
    context->queue = &scene.queue;
    loop.context = context;
}

void CleanupAfterRendering(RenderLoop& loop)
{
    // Shaders whose programs failed while this camera drew switch now, on the main thread; the
    // grab passes' textures and the built-in slots' temporaries go back to the pool.
    ProcessPendingShaderFailures();
    // Both kinds of temporaries are returned while the context is still attached to the loop; the
    // context reference goes last.
    ReleaseGrabPassTextures();
    loop.imageFilters.ReleaseTemporaries();
    ReleaseBuiltinRenderTextures(loop);
    if (loop.context != nullptr)
    {
        // The context does not own the cull results and may outlive this call through another
        // reference, so the pointer is cut before the loop lets go.
        loop.context->cullResults = nullptr;
        loop.context->Release();
        loop.context = nullptr;
    }
}

// Puts a temporary into a slot, and the slot then owns it: a texture it displaces goes back to the
// pool. An unknown kind leaves every slot as it was, and null empties the slot.
void SetBuiltinRenderTexture(RenderLoop& loop, int kind, RenderTexture* texture)
{
    if (kind < 0 || kind >= kBuiltinRenderTextureCount)
        return;
    RenderTexture*& slot = loop.builtinRenderTextures[kind];
    // Setting the texture that is already there must not release it, or the slot would keep a
    // buffer the pool can hand to someone else.
    if (slot != nullptr && slot != texture)
        GetTempBufferPool().ReleaseTempBuffer(slot);
    slot = texture;
}

void ReleaseBuiltinRenderTextures(RenderLoop& loop)
{
    for (RenderTexture*& slot : loop.builtinRenderTextures)
        if (slot != nullptr)
        {
            GetTempBufferPool().ReleaseTempBuffer(slot);
            slot = nullptr;
        }
}

// Both sort modes give smaller values to farther objects, and a positive bias lowers the value
// further. By distance, a camera at the origin and a centre at (3, 0, 4) give -(9 + 16) = -25, or
// -27 with a bias of 2. The squared length keeps the order without a square root.
void CalculateSortDistances(const RenderLoopContext& context, const Vector3f& c, float sortingBias, float& sortDistance, float& negViewDepth)
{
    const float* m = context.worldToCamera.GetPtr();
    // The third row of the column-major matrix, that is, the point's view-space z. With an
    // identity matrix, (0, 0, -10) gives a view depth of -10 and a negative view depth of 10.
    const float viewDepth = c.x * m[2] + c.y * m[6] + c.z * m[10] + m[14];
    negViewDepth = -viewDepth;
    if (context.sortByViewDepth)
        sortDistance = viewDepth - sortingBias;
    else
    {
        const Vector3f d = c - context.cameraPosition;
        sortDistance = -(d.x * d.x + d.y * d.y + d.z * d.z) - sortingBias;
    }
}

// Rebuilds both lists from scratch, one entry per node and usable material. The context's matrix,
// camera position and sort mode must be set before this runs, because the distances are computed
// from them here.
void PrepareRenderObjects(RenderLoopContext& context, const CullResults& results)
{
    const RenderNodeQueue& queue = *context.queue;
    const RenderMaterialFunctions& functions = GetRenderMaterialFunctions();
    Shader* replacement = results.shaderReplace;
    const int tag = results.replacementTag;
    context.opaque.resize_uninitialized(0);
    context.transparent.resize_uninitialized(0);
    const uint32_t count = queue.GetRendererNodeCount();
    // A starting size only: a node with three materials adds up to three entries, so the list can
    // still grow past it.
    context.opaque.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // Nodes that exist only to cast shadows have nothing to draw in the camera's view.
        if (node.GetShadowCastingMode() == kShadowCastingShadowsOnly)
            continue;
        float sortDistance, negViewDepth;
        // Computed once per node from the centre of its world bounds, so entries of the same node
        // tie on distance whatever their sub-mesh.
        CalculateSortDistances(context, node.rendererData.m_TransformInfo.worldAABB.GetCenter(), node.sortingBias, sortDistance, negViewDepth);
        for (int m = 0; m < node.materialCount; ++m)
        {
            const SharedMaterialData* material = node.materials[m].sharedMaterialData;
            if (material == nullptr)
                continue;
            Shader* materialShader = functions.getShader(*material);
            int subShader = 0xFFFF;
            // -1 means the material leaves the queue to the shader. Any other value wins, even
            // while a replacement shader is active.
            int renderQueue = node.materials[m].customRenderQueue;
            if (replacement != nullptr)
            {
                subShader = ChooseReplacementSubShader(*replacement, tag, *material, materialShader);
                // No sub-shader of the replacement fits this material, so it gets no entry; the
                // node's other materials are still tried.
                if (subShader < 0)
                    continue;
                if (renderQueue == -1)
                    renderQueue = ShaderQueue(replacement, subShader);
            }
            else if (renderQueue == -1)
                renderQueue = ShaderQueue(materialShader, -1);
            RenderObjectEntry entry;
            entry.shader = replacement != nullptr ? replacement : materialShader;
            entry.materialID = functions.getInstanceID(*material);
            entry.nodeIndex = i;
            entry.renderQueue = (uint16_t)renderQueue;
            // A node with a subset table names the sub-mesh for each material slot; without one,
            // the slot number is the sub-mesh.
            entry.subMesh = (uint16_t)(node.subsets != nullptr ? node.subsets[m] : m);
            entry.subShader = (uint16_t)subShader;
            entry.materialIndex = (uint16_t)m;
            entry.sortDistance = sortDistance;
            entry.negViewDepth = negViewDepth;
            // Mesh id 5 with sub-mesh 2 gives 0x50002, so entries that draw the same part of the
            // same mesh share a key.
            entry.meshKey = (node.meshID << 16) | entry.subMesh;
            (renderQueue <= kOpaqueQueueLimit ? context.opaque : context.transparent).push_back(entry);
        }
    }
}

// Runs one of the two filter chains between its before and after camera events. Both events and
// the filter call happen even when the chain is empty; only the screen grab depends on there being
// a filter.
void RenderImageFilters(RenderLoop& loop, RenderTexture* target, bool afterOpaque)
{
    RenderLoopContext* context = loop.context;
    if (context == nullptr)
        return;
    Camera& camera = *context->camera;
    ShaderPassContext& pass = GetDefaultPassContext();
    // New temporaries follow the device's single-pass stereo layout while the filters run.
    TempBufferPool& pool = GetTempBufferPool();
    // Saved because the pool is shared: buffers requested after the filters must get the layout
    // that was set before.
    const VRUsage savedUsage = pool.GetCurrentVRUsage();
    GfxDevice* device = GetGfxDevice();
    const int stereo = device != nullptr ? (int)device->GetSinglePassStereo() : 0;
    if (stereo != 0)
        pool.SetCurrentVRUsage(stereo == 1 ? 2 : 0);
    // An empty queue of its own for the camera events, separate from the scene's node queue in the
    // context.
    RenderNodeQueue queue(kMemTempJobAlloc);
    const RenderCameraEventType before = afterOpaque ? kRenderCameraEventBeforeImageEffectsOpaque : kRenderCameraEventBeforeImageEffects;
    const RenderCameraEventType after = afterOpaque ? kRenderCameraEventAfterImageEffectsOpaque : kRenderCameraEventAfterImageEffects;
    camera.InvokeRenderEventCB(before, pass, queue);

    ImageFilters& filters = loop.imageFilters;
    const bool needsIntoRT = camera.CalculateNeedsToRenderIntoRT();
    const bool anyFilter = !(afterOpaque ? filters.GetAfterOpaqueFilters() : filters.GetFinalFilters()).empty();
    const bool usedScreen = camera.GetUsesScreenForCompositing(needsIntoRT);
    if (anyFilter && usedScreen)
    {
        // The camera drew on the screen: its rectangle of it becomes the chain's source.
        if (RenderTexture* source = filters.GetChainSource(needsIntoRT, afterOpaque, true))
        {
            const RectInt r = RectfToRectInt(camera.GetPhysicalViewportRect());
            source->GrabPixels(r.x, r.y, r.width, r.height);
            source->CorrectVerticalTexelSize(true);
        }
    }
    filters.Render(pass, target, needsIntoRT, afterOpaque, usedScreen, camera.GetUsingHDR());
    // Transparent objects are drawn after this chain, so the camera's target moves to the texture
    // that the final chain uses. A camera that drew on the screen keeps its target, as does one
    // for which no texture comes back.
    if (afterOpaque && !usedScreen)
        if (RenderTexture* next = filters.GetTargetTexture(needsIntoRT, false))
            camera.SetCurrentTargetTexture(next);

    camera.InvokeRenderEventCB(after, pass, queue);
    pool.SetCurrentVRUsage(savedUsage);
}

// Each link may be missing: settings, custom shader, runtime data or sub-shaders. The test for a
// non-negative active index must come before the cast to size_t, which would turn -1 into a huge
// index.
bool DeferredShadingShaderUsable()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Shader* shader = settings != nullptr ? settings->GetCustomShader(kBuiltinShaderDeferredShading).Dereference() : nullptr;
    const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr && !runtime->subShaders.empty() && runtime->activeSubShader >= 0 &&
           runtime->subShaders[(size_t)runtime->activeSubShader]->passCount >= 2;
}

namespace
{
// The deferred shading loop; false (after one warning) when the graphics settings give it no material.
bool DoDeferredShadingLoopOrWarn(RenderLoopContext& context, CullResults& results, RenderObjectList& leftovers, RenderTexture*& depthTexture,
                                 RenderTexture*& depthNormalsTexture, bool& depthFlag)
{
    // Returning here leaves the leftovers empty and both textures null, so the caller can go on
    // with the forward branch as if nothing had been tried.
    if (!DeferredShadingShaderUsable())
    {
        LogStringOnce("Deferred shading: the graphics settings have no deferred shading shader with two passes; opaque objects are drawn forward.",
                      kLogModeWarning);
        return false;
    }
    DoDeferredShadingLoop(context, context.opaque, leftovers, results, depthTexture, depthNormalsTexture, depthFlag);
    return true;
}
}  // namespace

// Mode bit 1 asks for depth and bit 2 for depth-normals: mode 3 runs both parts, mode 2 only the
// second. Deferred leftovers skip the depth part whatever the mode.
void RenderForwardObjectsIntoDepthTextures(RenderLoopContext& context, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                           const RenderObjectList& objects, bool depthFlag, bool leftoverVariant)
{
    if (depthTexture == nullptr || objects.empty())
        return;
    Camera& camera = *context.camera;
    ShaderPassContext& pass = GetDefaultPassContext();
    const int setupFlags =
        leftoverVariant ? Camera::kRenderFlagSetRenderTarget : (Camera::kRenderFlagSetRenderTarget | Camera::kRenderFlagUseSecondIntermediate);
    const int mode = camera.GetDepthTextureMode();
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const BuildSettings* build = GetBuildSettingsPtr();
    // Dynamic batching needs the build setting and is left off while rendering is jobified.
    const bool dynamicBatching = build != nullptr && build->enableDynamicBatching && pass.jobifiedRendering == 0;
    if (!leftoverVariant && caps.hasSampleableDepthBuffer && !caps.disableSampleableDepthBuffer && (mode & 1) != 0)
    {
        RenderTexture* target = camera.GetCurrentTargetTexture();
        // The resolved depth texture alone, or the placeholder as colour with the camera target's depth.
        RenderSurfaceHandle color = depthTexture->GetColorSurfaceHandle();
        RenderSurfaceHandle depth = depthFlag ? depthTexture->GetDepthSurfaceHandle()
                                              : (target != nullptr ? target->GetDepthSurfaceHandle() : RenderSurfaceHandle());
        RenderTexture::SetActive(1, &color, depth, &depthTexture, 0, -1, 0, 0);
        RenderDepthTextureObjectsFromList(*context.queue, objects, context.worldToCamera, GetShadowQualityValues().projection, dynamicBatching, pass);
        // SetActive above redirected drawing to the depth texture; this sets up the camera's own
        // target again before anything else is drawn.
        camera.SetupRender(pass, setupFlags);
    }
    if (depthNormalsTexture == nullptr || (mode & 2) == 0)
        return;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // A mode of 0 counts as having no shader, and the depth-normals texture then stays as the
    // deferred loop left it.
    Shader* shader = settings != nullptr && settings->GetShaderMode(kBuiltinShaderDepthNormals) != 0
                         ? settings->GetCustomShader(kBuiltinShaderDepthNormals).Dereference()
                         : nullptr;
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    // The forward objects join the combined G-buffer depth-normals, tested against the camera target's depth.
    RenderTexture* target = camera.GetCurrentTargetTexture();
    RenderSurfaceHandle color = depthNormalsTexture->GetColorSurfaceHandle();
    // A camera without a target texture draws to the back buffer, so that is where the depth to
    // test against lies.
    RenderSurfaceHandle depth = target != nullptr ? target->GetDepthSurfaceHandle() : GetGfxDevice()->GetBackBufferDepthSurface();
    RenderTexture::SetActive(1, &color, depth, &depthNormalsTexture, 0, -1, 0, 0);
    // The tag id is looked up on the first call and kept for later ones.
    static const int kRenderTypeTag = GetShaderTagID("RenderType");
    RenderDepthNormalsObjectsFromList(*context.queue, objects, context.worldToCamera, *shader, kRenderTypeTag, dynamicBatching, pass);
    camera.SetupRender(pass, setupFlags);
}

void RenderDeferredLeftovers(RenderLoopContext& context, RenderObjectList& leftovers, int renderingPath, RenderTexture* depthTexture,
                             RenderTexture* depthNormalsTexture, bool depthFlag)
{
    if (leftovers.empty())
        return;
    RenderSettings* settings = GetRenderSettingsPtr();
    const bool fog = settings != nullptr && settings->GetUseFog();
    // True only if fog was on, so the restore below cannot switch on fog that the scene had off.
    // Path 2 keeps its fog.
    const bool switchFog = renderingPath == 3 && fog;
    if (switchFog)
        settings->SetUseFog(false);
    s_ForwardLoop(context, leftovers, true, true, false, Camera::kRenderFlagDontCopyTarget);
    RenderForwardObjectsIntoDepthTextures(context, depthTexture, depthNormalsTexture, leftovers, depthFlag, true);
    // Restored before returning, because the transparent objects are drawn later and read the same
    // setting.
    if (switchFog)
        settings->SetUseFog(true);
}

// The renderingPath argument picks the branch, while the context records the path of the cull
// results. The order of steps matters: camera state, object lists, opaque objects, skybox, motion
// vectors, after-opaque filters, then transparent objects over the result.
void DoRenderLoop(RenderLoop& loop, int renderingPath, CullResults& results, ShadowMapCache* shadowCache, bool dontRenderCallbackNodes)
{
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    context.cullingParameters = results.sceneCullParameters;
    context.renderingPath = results.sceneCullParameters.renderPath;
    context.shadowCache = shadowCache;
    context.cullResults = &results;

    GfxDevice* device = GetGfxDevice();
    // Remembered here and put back at the end, so that passes in between may change the wireframe
    // state.
    const bool wireframe = device != nullptr && device->GetWireframe();

    context.worldToCamera = camera.GetWorldToCameraMatrix();
    context.cameraPosition = camera.GetPosition();
    context.renderRect = camera.GetRenderRectangle();
    const int sortMode = camera.GetTransparencySortMode();
    // An explicit sort mode wins; otherwise an orthographic camera sorts by view depth and a
    // perspective one by distance.
    context.sortByViewDepth = sortMode == Camera::kTransparencySortOrthographic
                                  ? true
                                  : (sortMode == Camera::kTransparencySortPerspective ? false : camera.GetOrthographic());
    context.dontRenderCallbackNodes = dontRenderCallbackNodes;
    context.hasReplacementShader = results.shaderReplace != nullptr;
    // The slots are only emptied here, not returned to the pool; CleanupAfterRendering does the
    // returning at the end of a render.
    for (RenderTexture*& slot : loop.builtinRenderTextures)
        slot = nullptr;

    PrepareRenderObjects(context, results);

    // Shader output is converted to sRGB on write only when the project works in linear colour.
    if (device != nullptr)
        device->SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);

    RenderTexture* depthTexture = nullptr;
    RenderTexture* depthNormalsTexture = nullptr;
    bool depthFlag = false;
    RenderObjectList leftovers(kMemTempJobAlloc);
    // The deferred loop runs inside this initializer, and only for path 3. False therefore covers
    // both another path and a missing shader, and path 3 without its shader ends in the forward
    // branch below.
    const bool deferredShading = renderingPath == 3 && DoDeferredShadingLoopOrWarn(context, results, leftovers, depthTexture, depthNormalsTexture, depthFlag);
    if (renderingPath == 2)
    {
        RenderObjectList legacyLeftovers(kMemTempAlloc);
        DoLegacyDeferredLoop(context, context.opaque, legacyLeftovers, results, depthTexture, depthNormalsTexture, depthFlag);
        RenderDeferredLeftovers(context, legacyLeftovers, renderingPath, depthTexture, depthNormalsTexture, depthFlag);
    }
    else if (deferredShading)
        RenderDeferredLeftovers(context, leftovers, renderingPath, depthTexture, depthNormalsTexture, depthFlag);
    else
    {
        // The forward path, and deferred shading without its shader: the opaque objects forward, fog as
        // the scene has it.
        // The forward loop pushes the scene's ambient values itself, after its clear.
        s_ForwardLoop(context, context.opaque, true, false, true, 0);
    }

    camera.RenderSkybox();
    RenderMotionVectors(context);
    RenderImageFilters(loop, camera.GetTargetTexture(), true);
    // Has to follow the filters, which may have switched the camera to another target texture.
    s_ForwardLoop(context, context.transparent, false, false, false, 0);
    // Does nothing after the forward branch, since depthTexture is still null there.
    RenderForwardObjectsIntoDepthTextures(context, depthTexture, depthNormalsTexture, context.transparent, depthFlag, false);

    if (device != nullptr)
        device->SetWireframe(wireframe);
}

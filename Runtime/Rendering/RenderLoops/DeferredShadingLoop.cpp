/*
 * Renders a camera's opaque objects with deferred shading: it sorts and classifies them, fills the
 * G-buffer, prepares the depth texture, applies reflections and lights and, in LDR, resolves the
 * result into the camera target. One reference-counted state object carries the objects, their
 * order, flags and lightmaps through these stages. Sorting must finish before classification, and
 * classification before the G-buffer draws, because the flags are stored by position in the sorted
 * order. Objects that can't be drawn deferred end up in the caller's leftovers list. In HDR the
 * fourth G-buffer target is the camera target itself, so light lands there directly and the final
 * blit is left out.
 */
#include "Rendering/RenderLoops/DeferredShadingLoop.h"

#include "Objects/Modules/ModuleInterfaces.h"
#include "Foundation/Jobs/JobQueue.h"
#include "Foundation/Log/Log.h"
#include "GameManagers/BuildSettings.h"
#include "GameManagers/PlayerSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Math/ColorUtility.h"
#include "Rendering/Camera.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/ShadowCulling.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/ImageFilters.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/RenderLoops/DeferredDepthTextures.h"
#include "Rendering/RenderLoops/DeferredLights.h"
#include "Rendering/RenderLoops/DeferredReflections.h"
#include "Rendering/RenderLoops/ForwardObjectLights.h"
#include "Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Rendering/RenderLoops/RenderNodeBatcher.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Math/ColorSpaceConversion.h"
#include "Rendering/Shadows/ShadowMapJob.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/Texture2D.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Textures/GraphicsClear.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const char* const kGBufferPropertyNames[kGBufferTargetCount] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2",
                                                                "_CameraGBufferTexture3"};

namespace
{
const int kMinObjectsPerGBufferJob = 128;
const int kDeferredPathGroup = 4;   // the render path group of the DEFERRED light mode

// Copies the bits with memcpy, since reading a float through an integer pointer would break the
// aliasing rules.
uint32_t DeferredFloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// The G-buffer targets' formats and read-write modes.
RenderTextureFormat GBufferFormat(int target)
{
    // Targets 0 and 1 use eight bits per channel; the later ones get ten bits per colour channel
    // where the device can render to it and otherwise fall back to the same eight.
    if (target < 2)
        return (RenderTextureFormat)kRTFormatRGBA32;
    return GetGraphicsCapabilities().supportsRenderTextureFormat[kRTFormatRGB10A2] ? (RenderTextureFormat)kRTFormatRGB10A2
                                                                                  : (RenderTextureFormat)kRTFormatRGBA32;
}

bool NodeIsProbeLit(const RenderNode& node, const LightProbeContext& probes) { return DeferredNodeIsProbeLit(node, probes); }

bool NodeReceivesShadows(const RenderNode& node) { return (node.rendererData.m_Flags & BaseRenderer::kReceiveShadowsBit) != 0; }

// One slice of the G-buffer work. Each job has its own pass context, so jobs running side by side
// can change keywords and properties without disturbing each other, and it holds a reference on
// the loop context from construction to destruction. first and end form a half-open range of
// positions in the sorted order, not of object indices.
class GBufferJobData : public GfxAsyncCommand
{
public:
    explicit GBufferJobData(RenderLoopContext& ctx) : passContext(kMemTempJobAlloc), context(&ctx) { ctx.AddRef(); }
    ~GBufferJobData() override { context->Release(); }

    ShaderPassContext passContext;
    RenderLoopContext* context;
    bool mixedMainLight = false;
    const DeviceStencilState* stencilState = nullptr;
    uint32_t first = 0;
    uint32_t end = 0;
};

void SortJob(void* data) { SortDeferredObjects(*static_cast<DeferredShadingState*>(data)); }
void ClassifyJob(void* data) { ClassifyDeferredObjects(*static_cast<DeferredShadingState*>(data)); }

// What the last applied pass was set up for. The pointers are compared and never owned, and valid
// starts false, so the first object of a job is bound to apply its pass.
struct GBufferAppliedState
{
    const SharedMaterialData* material = nullptr;
    const Shader* shader = nullptr;
    const Tinctor::Pass* pass = nullptr;
    uint32_t state = 0xFFFFFFFFu;
    uint32_t lightmapIndices = 0;
    uint32_t stencil = 0;
    bool valid = false;
};

// Walks its range of the sorted order, refreshes the per-node built-ins and adds each sub-mesh to
// a batcher. A pass is applied again only when something in GBufferAppliedState differs or the
// batcher refuses the node, which is why the sort groups objects by lightmap and material. The
// state is read as const, since several jobs may share it.
void RenderGBufferJob(GfxAsyncCommand* command, ThreadSharedObject* userData)
{
    GBufferJobData& job = *static_cast<GBufferJobData*>(command);
    const DeferredShadingState& state = *static_cast<const DeferredShadingState*>(userData);
    // A command without a device of its own draws through the global one.
    GfxDevice& device = command->device != nullptr ? *command->device : *GetGfxDevice();
    RenderLoopContext& context = *job.context;
    const RenderNodeQueue& queue = *context.queue;
    ShaderPassContext& passContext = job.passContext;
    const RenderMaterialFunctions& materials = GetRenderMaterialFunctions();

    SetLightmapDecodeValues(state.lightmapDecode, state.dynamicLightmapDecode, passContext);
    RenderNodeBatcher batcher(&passContext, queue, (state.flags & kDeferredDynamicBatching) != 0, false);
    BuiltinValueWriter writer(device, batcher);
    LightmapScaleOffsetState lightmapState(writer);
    LightmapKeywordState lightmapKeywords;
    LODFadeState lodState(writer);
    SHState shState(writer);
    ProxyVolumeState proxyState(writer);
    ReflectionProbeState reflectionState(writer);
    ReflectionProbeSampleData defaultReflection;
    // Without a scene the default is zeroed, so the per-node look-up below never reads
    // uninitialized data.
    if (context.scene != nullptr)
        defaultReflection = context.scene->defaultReflection;
    else
        std::memset(static_cast<void*>(&defaultReflection), 0, sizeof(defaultReflection));
    ReflectionProbeSampleData reflection;
    // With deferred reflections the objects' own probes are black: the reflections pass lights them.
    const bool deferredReflections = (state.flags & kDeferredReflectionsEnabled) != 0;
    if (deferredReflections)
    {
        std::memset(static_cast<void*>(&reflection), 0, sizeof(reflection));
        for (ReflectionProbeData& probe : reflection.probes)
        {
            probe.cubemap = GetBlackCubeTextureID();
            probe.decodeValues = GetTextureDecodeValues(0, false);
        }
        reflectionState.Set(reflection);
    }

    GBufferAppliedState last;
    for (uint32_t j = job.first; j < job.end; ++j)
    {
        const uint32_t index = state.order[j];
        const RenderObjectEntry& o = state.objects[index];
        const int subShader = DeferredSubShader(o);
        // Both tests are needed: classification puts objects without a deferred sub-shader in the
        // leftovers without flagging them, and flags those that have one but must be drawn
        // forward. The flag is indexed by j, the sorted position, and not by the object index.
        if (subShader < 0 || (state.objectFlags[j] & kDeferredObjectLeftover) != 0)
            continue;
        const RenderNode& node = queue.GetNode(o.nodeIndex);
        const SharedMaterialData* material = node.materials[o.materialIndex].sharedMaterialData;
        if (material == nullptr)
            continue;

        // Skipped when the identity transform is already set and the node wants it too, the common
        // case for objects without lightmaps.
        if (!lightmapState.IsIdentity() || !NodeUsesIdentityLightmapScaleOffset(node))
            lightmapState.Update(node);
        lodState.Update(node.lodFade);
        const bool probeLit = NodeIsProbeLit(node, state.probeContext);
        UpdateDeferredNodeSH(shState, node, state.probeContext);
        // Updates only when the volume index changes. An index outside the scene's list falls back
        // to the default record, so a bad index doesn't read past the end.
        if ((state.probeContext.flags & kLightProbesExist) != 0 && node.proxyVolumeIndex != proxyState.GetCurrentIndex())
        {
            const int volume = node.proxyVolumeIndex;
            proxyState.SetCurrentIndex(volume);
            const bool known = context.scene != nullptr && volume >= 0 && volume < (int)context.scene->proxyVolumes.size();
            proxyState.Update(known ? context.scene->proxyVolumes[(size_t)volume] : DefaultProxyVolumeRecord(), volume != -1);
        }
        if (!deferredReflections)
        {
            GetNodeReflectionProbeData(node, defaultReflection, reflection);
            reflectionState.SetIfChanged(reflection);
        }

        const uint16_t staticIndex = StaticLightmapIndex(GetNodeLightmapIndices(node));
        // The first argument is true just for objects with neither a static lightmap nor probe
        // lighting. The near flag comes from the classification step, so the reference is wrong if
        // that step hasn't finished.
        const uint32_t stencil = GBufferStencilReference(IsNoLightmap(staticIndex) && !probeLit,
                                                         (state.objectFlags[j] & kDeferredObjectNear) != 0, node.layer, state.lightLayers);
        // The sign of the fade selects the mode: negative gives 3, positive 1 and zero 0. Mode 3
        // stands for -1, which wouldn't fit the packed bits, and is turned back when the keyword
        // is set.
        const int lodMode = node.lodFade < 0.0f ? 3 : (node.lodFade > 0.0f ? 1 : 0);
        // Packs the sub-shader into bits 0 to 14, the mirror flag into bit 15 and the LOD mode
        // from bit 16 up, so that one compare covers all three. Example: sub-shader 2, mirrored,
        // with a fade of -0.3 gives 0x2 | 0x8000 | 0x30000 = 0x38002.
        const uint32_t packed = ((uint32_t)subShader & 0x7FFFu) | ((node.rendererData.m_TransformInfo.transformType & 4u) != 0 ? 1u << 15 : 0u) |
                                ((uint32_t)lodMode << 16);
        const uint32_t lightmapIndices = GetNodeLightmapIndices(node);
        Shader* shader = o.shader;
        const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || subShader >= (int)runtime->subShaders.size())
            continue;
        const Tinctor::SubShader& sub = *runtime->subShaders[(size_t)subShader];
        const uint32_t subMesh = o.subMesh;
        for (int p = 0; p < sub.passCount; ++p)
        {
            Tinctor::Pass* pass = sub.passes[(size_t)p];
            if (pass->lightMode != Tinctor::kLightModeDeferred)
                continue;
            const bool same = last.valid && last.material == material && last.shader == shader && last.pass == pass && last.state == packed &&
                              last.lightmapIndices == lightmapIndices && last.stencil == stencil && batcher.CanBatchWith(node);
            if (!same)
            {
                // Nodes already collected belong to the previous state, so they have to be drawn
                // before anything below changes it.
                batcher.Flush();
                last.material = material;
                last.shader = shader;
                last.pass = pass;
                last.state = packed;
                last.lightmapIndices = lightmapIndices;
                last.stencil = stencil;
                last.valid = true;
                SetLODFadeKeyword(passContext, lodMode == 3 ? -1 : lodMode);
                SetWorldTransformMirror(device, (packed & (1u << 15)) != 0);
                lightmapKeywords.Update(device, state.lightmapData, lightmapIndices, passContext);
                batcher.ApplyPass(passContext, *material, shader, pass, p, node.batchFlags, false, nullptr);
                // Set after ApplyPass, because the reference also takes in the shader stencil
                // value the device holds at that point.
                device.SetStencilState(job.stencilState, (int)(stencil | (uint32_t)device.GetShaderStencilRef()));
            }
            batcher.Add(o.nodeIndex, subMesh);
        }
        (void)materials;
    }
    // The last batch is still pending when the loop ends. The mirror flag is then reset, so a
    // mirrored last object doesn't affect later draws.
    batcher.Flush();
    SetWorldTransformMirror(device, false);
}

void RunCameraEvent(Camera& camera, RenderCameraEventType event, RenderNodeQueue& queue) { RunDeferredCameraEvent(camera, event, queue); }

// Allocates, binds and clears the targets and draws the G-buffer jobs. Returns the target count.
int RenderGBuffer(DeferredShadingState& state, RenderTexture* cameraTarget, RenderTexture* targets[kGBufferTargetCount], bool hdr,
                  JobFence& dependency, const GBufferJobData& templateJob)
{
    RenderLoopContext& context = *state.context;
    Camera& camera = *context.camera;
    GfxDevice& device = *GetGfxDevice();
    device.SetOddNegativeScale(false);
    const DeviceStencilState* stencil = CreateGBufferStencilState(device);

    TempBufferPool& pool = GetTempBufferPool();
    // HDR allocates three targets and uses the camera target as the fourth, so emission and light
    // accumulate there directly. LDR allocates all four and resolves the last one in the final
    // pass.
    const int allocated = hdr ? 3 : 4;
    for (int i = 0; i < kGBufferTargetCount; ++i)
        targets[i] = nullptr;
    for (int i = 0; i < allocated; ++i)
    {
        RenderTexture* target = pool.GetTempBuffer(-1, -1, kDepthFormatNone, GBufferFormat(i), 0, i < 2 ? 0 : 1, pool.GetCurrentVRUsage(), 1);
        if (target == nullptr)
            continue;
        target->SetName("Deferred GBuffer");
        target->SetFilterMode(0);
        if (!target->IsCreated())
            target->Create();
        targets[i] = target;
        SetBuiltinRenderTexture(*context.loop, kGBufferFirstSlot + i, target);
    }
    if (hdr)
        targets[3] = cameraTarget;

    RenderSurfaceHandle depth = cameraTarget != nullptr ? cameraTarget->GetDepthSurfaceHandle() : RenderSurfaceHandle();
    // The camera target is cleared on its own first, as it needs the camera's background and not
    // the zero colour the G-buffer gets.
    if (hdr)
    {
        RenderTexture::SetActive(cameraTarget, 0, -1, 0, kFlagDontSetViewport);
        camera.ClearNoSkybox(false);
    }
    // A camera that clears nothing keeps its earlier depth: the clear is then limited to colour,
    // and the bind no longer says that depth may be discarded.
    const bool keepAll = camera.GetClearFlags() == Camera::kDontClear;
    const uint32_t clearFlags = keepAll ? kGfxClearColor : kGfxClearAll;
    uint32_t bindFlags = keepAll ? kFlagDontRestoreColor : (kFlagDontRestoreColor | kFlagDontRestoreDepth);
    if (hdr)
        bindFlags |= kFlagDontSetViewport;
    RenderSurfaceHandle colors[kGBufferTargetCount];
    for (int i = 0; i < kGBufferTargetCount; ++i)
        colors[i] = targets[i] != nullptr ? targets[i]->GetColorSurfaceHandle() : RenderSurfaceHandle();
    ShaderPassContext& pass = GetDefaultPassContext();
    // Binds just the allocated targets for the clear. In HDR the camera target joins afterwards,
    // otherwise the zero clear would wipe the background drawn above.
    RenderTexture::SetActive(allocated, colors, depth, targets, 0, -1, 0, bindFlags);
    GraphicsClear(clearFlags, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, pass);
    if (hdr)
        RenderTexture::SetActive(kGBufferTargetCount, colors, depth, targets, 0, -1, 0, bindFlags);
    device.SetViewMatrix(context.worldToCamera);
    // The VR runtime's hidden-area mesh masks the freshly cleared G-buffer.
    if (IVRDevice* vr = GetIVRDevice())
        vr->DrawOcclusionMesh();

    RunCameraEvent(camera, kRenderCameraEventBeforeGBuffer, state.commandBufferQueue);
    state.AcquireLightmaps();
    const BuildSettings* build = GetBuildSettingsPtr();
    // Decided before the jobs start, since they read this flag. Batching is left off when the
    // default context is already rendering through jobs.
    if (build != nullptr && build->enableDynamicBatching && pass.jobifiedRendering == 0)
        state.flags |= kDeferredDynamicBatching;
    else
        state.flags &= ~kDeferredDynamicBatching;

    const PlayerSettings* player = GetPlayerSettingsPtr();
    const bool graphicsJobs = player != nullptr && player->graphicsJobs && JobSystemExists();
    // With one worker ConfigureGBufferJobs returns a single range, so the direct path below runs
    // exactly one job.
    const int workers = graphicsJobs ? std::max(1, (int)GetJobQueueThreadCount()) : 1;
    enum { kMaxJobs = 64 };
    int firsts[kMaxJobs], ends[kMaxJobs];
    const int jobCount = ConfigureGBufferJobs((int)state.objects.size(), workers, firsts, ends, kMaxJobs);
    GBufferJobData* jobs[kMaxJobs];
    for (int i = 0; i < jobCount; ++i)
    {
        GBufferJobData* job = QORVA_NEW(GBufferJobData, kMemGfxDevice)(context);
        // Copied from the template, which was filled before the G-buffer targets were bound, and
        // then adjusted: the job sets the stencil state itself, so the pass's own is switched off.
        job->passContext.CopyFrom(templateJob.passContext);
        job->passContext.usePassStencilState = 0;
        job->passContext.jobifiedRendering = workers > 1 ? 1 : 0;
        job->mixedMainLight = templateJob.mixedMainLight;
        job->stencilState = stencil;
        job->first = (uint32_t)firsts[i];
        job->end = (uint32_t)ends[i];
        job->AddRef();  // ours, dropped after the device has taken the jobs
        jobs[i] = job;
    }
    if (workers > 1)
        device.ExecuteAsync(jobCount, RenderGBufferJob, reinterpret_cast<GfxAsyncCommand**>(jobs), &state, dependency);
    else
        device.GfxDevice::ExecuteAsync(jobCount, RenderGBufferJob, reinterpret_cast<GfxAsyncCommand**>(jobs), &state, dependency);
    ClearFenceWithoutSync(dependency);
    RunCameraEvent(camera, kRenderCameraEventAfterGBuffer, state.commandBufferQueue);
    // DropRef is true for whoever lets go last, so a job is deleted here only if the device no
    // longer holds it.
    for (int i = 0; i < jobCount; ++i)
        if (jobs[i]->DropRef())
            QORVA_DELETE(jobs[i], kMemGfxDevice);
    return hdr ? kGBufferTargetCount : allocated;
}
}  // namespace

bool DeferredNodeIsProbeLit(const RenderNode& node, const LightProbeContext& probes)
{
    return RenderNodeUsesProbeLighting(node, (probes.flags & kLightProbesHaveCells) != 0, (probes.flags & kLightProbesExist) != 0);
}

void UpdateDeferredNodeSH(SHState& sh, const RenderNode& node, const LightProbeContext& probes)
{
    // A node that isn't probe lit, or whose probe usage isn't 1, gets the ambient probe. It is set
    // explicitly, because otherwise the values of the previous node would remain.
    if (DeferredNodeIsProbeLit(node, probes) && node.GetLightProbeUsage() == 1)
    {
        SphericalHarmonicsL2 probe;
        // An explicit index names one probe directly. Otherwise the node's four weights and its
        // hull parameter are copied into a sample and interpolated.
        if ((node.rendererData.m_Flags & BaseRenderer::kExplicitLightProbeIndexBit) != 0)
            probes.GetExplicitProbeSH(node.lightProbeIndex, probe);
        else
        {
            LightProbeSample sample;
            for (int i = 0; i < 4; ++i)
                sample.weights[i] = node.lightProbeWeights[i];
            sample.hullParameter = node.lightProbeExtra;
            sample.index = node.lightProbeIndex;
            probes.EvaluateSH(sample, probe);
        }
        sh.SetIfChanged(probe.sh);
    }
    else
        sh.SetIfChanged(probes.ambientProbe.sh);
}

void RunDeferredCameraEvent(Camera& camera, RenderCameraEventType event, RenderNodeQueue& queue)
{
    ShaderPassContext& pass = GetDefaultPassContext();
    camera.PrepareRenderEventCB(event, pass, queue);
    camera.InvokeRenderEventCB(event, pass, queue);
}

// Always with Replace stamps the reference on each pixel that passes the depth test. The write
// mask 0xEF leaves bit 0x10 as it was: a reference of 0xC0 over a stored 0x10 gives 0xD0.
const DeviceStencilState* CreateGBufferStencilState(GfxDevice& device)
{
    GfxStencilState desc;
    desc.stencilEnable = true;
    desc.readMask = 0xFF;
    desc.writeMask = 0xEF;
    desc.stencilFuncFront = desc.stencilFuncBack = 8;      // Always
    desc.stencilPassOpFront = desc.stencilPassOpBack = 2;  // Replace
    return device.CreateStencilState(desc);
}

// Sets the shadow fade sphere and the ambient colour on the device and returns the fade
// parameters, which the loop reuses for the lightmap fade and the lights. Without shadow data the
// result is all zero and the sphere built-in keeps its earlier value.
Vector4f SetDeferredShadowFadeAndAmbient(const CullResults& results, GfxDevice& device)
{
    Vector4f fade(0, 0, 0, 0);
    if (const ShadowCullData* shadows = results.shadowCullData)
    {
        Vector3f center;
        bool valid = false;
        float distance = 0.0f, radius = 0.0f;
        GetShadowCullingSphere(shadows->cameraPosition, shadows->viewDirection, shadows->orthographic, shadows->fieldOfView, shadows->shadowDistance,
                               GetShadowQualityValues().projection, center, valid, distance, radius);
        const int index = BuiltinVectorIndex("qorva_ShadowFadeCenterAndType");
        if (index >= 0)
            device.GetBuiltinParamValues().SetVectorParam(index, center.x, center.y, center.z, valid ? 1.0f : 0.0f);
        fade = CalculateShadowFadeParameters(shadows->cameraFar, 1.0f, distance, radius);
    }
    if (const RenderSettings* render = GetRenderSettingsPtr())
    {
        ColorRGBAf ambient = render->GetFlatAmbientColor();
        // The flat ambient colour is converted just for linear rendering; in gamma space it goes
        // out as stored.
        if (GetActiveColorSpace() == kLinearColorSpace)
            ambient = GammaToLinearSpace(ambient);
        const int index = BuiltinVectorIndex("qorva_Ambient");
        if (index >= 0)
            device.GetBuiltinParamValues().SetVectorParam(index, ambient.r, ambient.g, ambient.b, ambient.a);
    }
    return fade;
}

// Takes a reference on the context that the destructor gives back, since jobs may use the state
// and the context through it. Both decode values start at (1, 1, 0, 0) until AcquireLightmaps
// replaces them.
DeferredShadingState::DeferredShadingState(RenderLoopContext& ctx)
    : context(&ctx), objects(kMemTempJobAlloc), objectFlags(kMemTempJobAlloc), receiverBounds(), forwardReceivers(false), leftovers(nullptr),
      commandBufferQueue(kMemTempJobAlloc), order(kMemTempJobAlloc), lightLayers(), lightmapDecode(1, 1, 0, 0), dynamicLightmapDecode(1, 1, 0, 0),
      lightmapData(), lightmapSettingsData(nullptr), staticLightmapSets(kMemTempJobAlloc), dynamicLightmapSets(kMemTempJobAlloc), probeContext(),
      flags(0), distanceSort(false), mixedMainLight(false), shadowDistance(0.0f)
{
    ctx.AddRef();
}

DeferredShadingState::~DeferredShadingState()
{
    // The queued nodes and the lightmap data are released while the context is still referenced;
    // the context goes last.
    commandBufferQueue.ReleaseNodes();
    if (lightmapSettingsData != nullptr)
        lightmapSettingsData->Release();
    context->Release();
}

void DeferredShadingState::AcquireLightmaps()
{
    // Drops the data of an earlier call before taking new data, so repeated calls don't pile up
    // references. The destructor releases the last one.
    if (lightmapSettingsData != nullptr)
    {
        lightmapSettingsData->Release();
        lightmapSettingsData = nullptr;
    }
    AcquireSceneLightmaps(lightmapSettingsData, staticLightmapSets, dynamicLightmapSets, lightmapData);
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    lightmapDecode = settings != nullptr ? settings->GetLightmapDecodeValues() : Vector4f(1, 1, 0, 0);
    dynamicLightmapDecode = LightmapSettings::GetRealtimeLightmapDecodeValues();
}

// Returns from the calling function at the first key that differs. The do-while wrapper makes it
// one statement, which the unbraced if in the function below depends on.
#define QORVA_DEFERRED_KEY(a, b)      \
    do                                \
    {                                 \
        if ((a) != (b))               \
            return (a) < (b) ? -1 : 1; \
    } while (0)

// Compares from the most binding key to the least: layering and render queue come first, as they
// fix what must be drawn before what, and the rest group objects that share state. extraStreamID
// and meshKey run in descending order, the others ascending. A result of 0 means the keys tie.
int DeferredObjectOrderKeys(const RenderObjectEntry& a, const RenderObjectEntry& b, const RenderNode* nodes, bool distanceSort)
{
    const RenderNode& na = nodes[a.nodeIndex];
    const RenderNode& nb = nodes[b.nodeIndex];
    QORVA_DEFERRED_KEY(na.rendererData.m_GlobalLayeringData, nb.rendererData.m_GlobalLayeringData);
    QORVA_DEFERRED_KEY((int16_t)a.renderQueue, (int16_t)b.renderQueue);
    // The shift keeps the sign and the upper seven exponent bits, so each bucket spans a factor of
    // four. For negative values, -3 and -7 both give 192 and -10 gives 193, so smaller magnitudes
    // come first. Coarse buckets leave room for grouping by material within each one.
    if (distanceSort)
        QORVA_DEFERRED_KEY(DeferredFloatBits(a.sortDistance) >> 24, DeferredFloatBits(b.sortDistance) >> 24);
    QORVA_DEFERRED_KEY(GetNodeLightmapIndices(na), GetNodeLightmapIndices(nb));
    QORVA_DEFERRED_KEY((int32_t)nb.extraStreamID, (int32_t)na.extraStreamID);
    QORVA_DEFERRED_KEY(a.materialID, b.materialID);
    QORVA_DEFERRED_KEY(b.meshKey, a.meshKey);
    return 0;
}
#undef QORVA_DEFERRED_KEY

bool DeferredObjectOrder(const RenderObjectEntry& a, const RenderObjectEntry& b, const RenderNode* nodes, bool distanceSort)
{
    const int keys = DeferredObjectOrderKeys(a, b, nodes, distanceSort);
    // The exact distance decides only when all keys tie, with the larger value first. Among
    // negative distances that again puts the smaller magnitude first, in line with the buckets.
    return keys != 0 ? keys < 0 : b.sortDistance < a.sortDistance;
}

// Sorts indices and leaves the objects where they are, so an entry of the order stays a valid
// index into the object list.
void SortDeferredObjects(DeferredShadingState& state)
{
    const RenderNode* nodes = state.context->queue->GetNodes();
    const RenderObjectList& objects = state.objects;
    const bool distanceSort = state.distanceSort;
    std::sort(state.order.begin(), state.order.end(),
              [&](uint32_t a, uint32_t b) { return DeferredObjectOrder(objects[a], objects[b], nodes, distanceSort); });
}

// A value of 0xFFFF means the entry has no sub-shader chosen, so the shader's choice for the
// deferred path is used. A negative result means the object can't be drawn deferred; the
// classification and the G-buffer job both test for that.
int DeferredSubShader(const RenderObjectEntry& entry)
{
    if (entry.subShader != 0xFFFF)
        return entry.subShader;
    const Tinctor::RuntimeShader* runtime = entry.shader != nullptr ? entry.shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->pathSubShader[kDeferredPathGroup] : -1;
}

// Walks the sorted order once, marks objects within shadow distance, grows the bounds of the
// shadow receivers and copies objects for forward drawing into the leftovers, which thus keep the
// sorted order. It reads the order, so sorting must be finished first, and it writes to the
// caller's leftovers list.
void ClassifyDeferredObjects(DeferredShadingState& state)
{
    const size_t n = state.objects.size();
    RenderObjectList& leftovers = *state.leftovers;
    leftovers.resize_uninitialized(0);
    // Room for all objects up front, as in the worst case each one is left over.
    leftovers.reserve(n);
    state.forwardReceivers = false;
    state.objectFlags.resize_initialized(n, 0);
    const RenderNodeQueue& queue = *state.context->queue;
    const float* m = state.context->worldToCamera.GetPtr();
    // Absolute values of the view matrix's depth row. Their dot product with a box's extent is
    // half the box's depth as seen by the camera, whatever its rotation.
    const float rx = std::fabs(m[2]), ry = std::fabs(m[6]), rz = std::fabs(m[10]);
    const float d = state.shadowDistance;
    for (size_t i = 0; i < n; ++i)
    {
        const RenderObjectEntry& o = state.objects[state.order[i]];
        const RenderNode& node = queue.GetNode(o.nodeIndex);
        const AABB& bounds = node.rendererData.m_TransformInfo.worldAABB;
        const Vector3f& e = bounds.GetExtent();
        // An object is far only if both its centre depth and its nearest depth lie beyond the
        // shadow distance. Example: distance 50, centre depth 60 and projected extent 12 give a
        // nearest depth of 48, so the object still counts as near.
        const bool near = !(d < o.negViewDepth && d < o.negViewDepth - (rx * e.x + ry * e.y + rz * e.z));
        const bool receiver = near && NodeReceivesShadows(node);
        uint8_t flags = near ? (uint8_t)kDeferredObjectNear : (uint8_t)0;
        if (receiver)
        {
            state.receiverBounds.Encapsulate(bounds.GetMin());
            state.receiverBounds.Encapsulate(bounds.GetMax());
        }
        if (DeferredSubShader(o) < 0)
        {
            leftovers.push_back(o);
            if (receiver)
                state.forwardReceivers = true;
        }
        else if (state.mixedMainLight && (!IsNoLightmap(StaticLightmapIndex(GetNodeLightmapIndices(node))) || NodeIsProbeLit(node, state.probeContext)))
        {
            leftovers.push_back(o);
            flags |= kDeferredObjectLeftover;
            if (receiver)
                state.forwardReceivers = true;
        }
        state.objectFlags[i] = flags;
    }
}

// Splits the sorted objects into consecutive ranges, about one per worker. Example: 1000 objects
// for 4 workers give 251 per job, with ranges starting at 0, 251, 502 and 753. With 300 objects
// the share of 76 is raised to the minimum of 128, giving 0-128, 128-256 and 256-300.
int ConfigureGBufferJobs(int objectCount, int workerCount, int* firsts, int* ends, int maxJobs)
{
    const int w = std::max(1, workerCount);
    int per = objectCount / w + 1;
    if (per <= kMinObjectsPerGBufferJob)
        per = kMinObjectsPerGBufferJob;
    int count = 0;
    for (int start = 0; start < objectCount && count < maxJobs; start += per)
    {
        firsts[count] = start;
        ends[count] = std::min(start + per, objectCount);
        ++count;
    }
    // With no objects there is still one empty job, so the caller always has something to submit.
    if (count == 0 && maxJobs > 0)
    {
        firsts[0] = ends[0] = 0;
        count = 1;
    }
    // When the job limit cuts the loop short, the last job takes all that remains. Example: 100000
    // objects for 100 workers give 1001 per job; with 64 jobs the last one covers 63063 to 100000.
    ends[count - 1] = objectCount;
    return count;
}

// LDR only: draws the accumulated light from its own buffer into the camera target with the
// shading material's pass 1. The two camera events bracket the blit, and the G-buffer's stencil
// must still be intact when it runs.
void RenderDeferredFinalPass(DeferredShadingState& state, Material& material, RenderTexture* cameraTarget, RenderTexture* lightingBuffer)
{
    GfxDevice& device = *GetGfxDevice();
    Camera& camera = *state.context->camera;
    ShaderPassContext& pass = GetDefaultPassContext();
    device.SetOddNegativeScale(false);
    RenderTexture::SetActive(cameraTarget, 0, -1, 0, 0);
    // Wireframe is switched off for the full-screen blit, which would otherwise draw just the
    // edges of its triangles, and put back at the end.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    static const Tinctor::FastPropertyName kStencilNonBackground("_StencilNonBackground");
    pass.properties.SetFloat(kStencilNonBackground, 128.0f);
    // Colour only: the G-buffer's stencil marks the pixels the pass draws, and the depth stays for
    // the objects drawn after it.
    camera.ClearNoSkybox(true);
    static const Tinctor::FastPropertyName kLightBuffer("_LightBuffer");
    if (lightingBuffer != nullptr)
        lightingBuffer->SetGlobalProperty(kLightBuffer, pass.properties);
    else
    {
        // Without a lighting buffer a white texture takes its place, so the shader doesn't read
        // whatever was bound under that name before.
        const Texture* white = GetBuiltinWhiteTexture();
        if (white != nullptr)
            pass.properties.SetTextureProperty(kLightBuffer, white->GetTextureID(), kTexDim2D);
    }
    RunCameraEvent(camera, kRenderCameraEventBeforeFinalPass, state.commandBufferQueue);
    BlitWithMaterial(pass, nullptr, cameraTarget, material, 1, false, -1, Vector2f(1, 1), Vector2f(0, 0));
    RunCameraEvent(camera, kRenderCameraEventAfterFinalPass, state.commandBufferQueue);
    device.SetWireframe(wireframe);
}

// Runs the whole deferred path for one camera. Missing settings, device or shading material end it
// early with null outputs, and leftovers is then not touched. The order of the steps matters: each
// of them reads targets, stencil or properties that an earlier one has set.
void DoDeferredShadingLoop(RenderLoopContext& context, RenderObjectList& opaque, RenderObjectList& leftovers, CullResults& results,
                           RenderTexture*& outDepthTexture, RenderTexture*& outDepthNormalsTexture, bool& outFlag)
{
    outDepthTexture = nullptr;
    outDepthNormalsTexture = nullptr;
    outFlag = false;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    GfxDevice* device = GetGfxDevice();
    if (settings == nullptr || device == nullptr)
        return;
    // The slot is static, so it persists between calls and the look-up can reuse what it stored
    // there.
    static PPtr<Material> shadingSlot;
    Material* shading = GetBuiltinShaderMaterial(settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading), shadingSlot, 2, 61);
    if (shading == nullptr)
        return;

    Camera& camera = *context.camera;
    ShaderPassContext& pass = GetDefaultPassContext();
    DeferredShadingState* state = QORVA_NEW(DeferredShadingState, kMemTempJobAlloc)(context);
    // Works on a copy of the list, which stays valid for the jobs whatever the caller does with
    // its own.
    state->objects.assign(opaque.begin(), opaque.end());
    const size_t n = state->objects.size();
    state->order.resize_uninitialized(n);
    for (size_t i = 0; i < n; ++i)
        state->order[i] = (uint32_t)i;
    const int sortMode = camera.GetOpaqueSortMode();
    // Mode 1 forces sorting by distance, mode 0 leaves the choice to the device, and any other
    // mode turns it off.
    state->distanceSort = sortMode == 1 || (sortMode == 0 && !GetGraphicsCapabilities().prefersNoFrontToBackSorting);
    state->shadowDistance = results.shadowCullData != nullptr ? results.shadowCullData->shadowDistance : 0.0f;
    state->probeContext.Init();
    const dynamic_array<CameraLight>& lights = results.cameraLights.lights;
    const bool hasMain = results.cameraLights.hasMainLight && !lights.empty() && lights[0].data != nullptr;
    const LightData* mainLight = hasMain ? lights[0].data : nullptr;
    // Decides whether lightmapped and probe-lit objects are moved to the forward path. Area lights
    // are excluded. It has to be set before the classification is scheduled, because that step
    // reads it.
    state->mixedMainLight = mainLight != nullptr && mainLight->m_Type != kLightArea && mainLight->m_Lightmapping == 1;
    state->leftovers = &leftovers;

    JobFence sortFence, classifyFence;
    // What the two jobs read has been set by now. The fields filled in later, such as the light
    // layers, flags and lightmaps, aren't used by either of them. Classification is chained to the
    // sort, since it walks the sorted order.
    if (JobSystemExists())
    {
        ScheduleJobIntoFence(sortFence, SortJob, state);
        ScheduleJobIntoFenceDepends(classifyFence, ClassifyJob, state, sortFence);
    }
    else
    {
        SortDeferredObjects(*state);
        ClassifyDeferredObjects(*state);
    }

    GBufferJobData templateJob(context);
    templateJob.passContext.CopyFrom(pass);
    templateJob.mixedMainLight = state->mixedMainLight;

    // Shadow fade (the sphere of the shadow distance, the fade parameters of the later steps) and ambient.
    const Vector4f fade = SetDeferredShadowFadeAndAmbient(results, *device);
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    // The target must exist before the G-buffer step asks for its depth surface.
    if (cameraTarget != nullptr && !cameraTarget->IsCreated())
        cameraTarget->Create();
    BuildLightLayerStencilTable(results.cameraLights, state->lightLayers);
    static PPtr<Material> reflectionsSlot;
    const BuiltinShaderSettings& reflectionsEntry = settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredReflections);
    Material* reflections = reflectionsEntry.m_Mode != 0 ? GetBuiltinShaderMaterial(reflectionsEntry, reflectionsSlot, 1, 61) : nullptr;
    // The G-buffer jobs read this flag to give objects black reflection probes. It must match
    // whether the reflections pass runs below, or reflections would be counted twice or be
    // missing.
    state->flags = (uint8_t)((state->flags & ~kDeferredReflectionsEnabled) | (reflections != nullptr ? kDeferredReflectionsEnabled : 0));

    // Turned off while the deferred steps set stencil states of their own, and back on after the
    // lights.
    pass.usePassStencilState = 0;
    const int lightmapFade = BuiltinVectorIndex("qorva_LightmapFade");
    // The last two components stay at 1 while the G-buffer and the reflections are drawn; the real
    // fade values are put in place just before the lights.
    if (lightmapFade >= 0)
        device->GetBuiltinParamValues().SetVectorParam(lightmapFade, fade.x, fade.y, 1.0f, 1.0f);
    const bool hdr = camera.GetUsingHDR();
    RenderTexture* targets[kGBufferTargetCount];
    RenderGBuffer(*state, cameraTarget, targets, hdr, classifyFence, templateJob);
    outDepthTexture = targets[0];
    SyncFence(classifyFence);
    SyncFence(sortFence);
    if (state->receiverBounds.IsValid())
    {
        // Pads the bounds by 0.01 on each side, so receivers on one flat plane, such as a floor at
        // y = 0, still span a volume. Without receivers the bounds are invalid and stay as they
        // are.
        state->receiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
        state->receiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    }
    DeferredLightList lightList;
    BuildDeferredLightList(lightList, results, context.shadowCache, state->receiverBounds);

    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const bool depthTextures = caps.supportsRenderTextureFormat[kRTFormatDepth];
    TextureID depthID = cameraTarget != nullptr ? cameraTarget->GetSecondaryTextureID() : 0;
    const DepthBufferFormat depthBits = cameraTarget != nullptr ? cameraTarget->GetDepthFormat() : kDepthFormat24;
    if (depthTextures)
    {
        // Leftovers aren't in the G-buffer, so they are drawn into the depth separately when a
        // directional main light casts shadows or the camera asks for a depth texture.
        const bool mainShadows = mainLight != nullptr && mainLight->m_Type == kLightDirectional && mainLight->m_Shadows.m_Type != kShadowsNone;
        if (mainShadows || (camera.GetDepthTextureMode() & 1) != 0)
        {
            RenderForwardObjectsIntoDepth(context, cameraTarget, &leftovers, targets[0], (camera.GetDepthTextureMode() & 1) != 0);
            if (hdr)
                RenderTexture::SetActive(cameraTarget, 0, -1, 0, kFlagDontSetViewport);
        }
    }
    ResolveDeferredDepthTexture(*device, *context.loop, depthBits, outDepthTexture, depthID, outFlag);
    const int width = cameraTarget != nullptr ? cameraTarget->GetWidth() : 0, height = cameraTarget != nullptr ? cameraTarget->GetHeight() : 0;
    if (depthTextures && depthID != 0)
    {
        static const Tinctor::FastPropertyName kCameraDepthTexture("_CameraDepthTexture");
        static const Tinctor::FastPropertyName kLastCameraDepthTexture("_LastCameraDepthTexture");
        pass.properties.SetTextureProperty(kCameraDepthTexture, depthID, kTexDim2D);
        pass.properties.SetTextureProperty(kLastCameraDepthTexture, depthID, kTexDim2D);
    }
    (void)width;
    (void)height;
    // Publishes the targets under their shader names for the passes that follow. In HDR the fourth
    // name refers to the camera target.
    for (int i = 0; i < kGBufferTargetCount; ++i)
        if (targets[i] != nullptr)
            targets[i]->SetGlobalProperty(Tinctor::FastPropertyName(kGBufferPropertyNames[i]), pass.properties);

    if (reflections != nullptr)
    {
        RenderTexture* reflectionsTarget = nullptr;
        // Merged only if the first step could make its target; otherwise the lighting buffer stays
        // as the G-buffer pass left it.
        if (RenderDeferredReflections(context, *reflections, cameraTarget, hdr, reflectionsTarget))
            CombineDeferredReflections(context, *reflections, reflectionsTarget, targets[3], hdr);
    }
    if (lightmapFade >= 0)
        device->GetBuiltinParamValues().SetVectorParam(lightmapFade, fade.x, fade.y, fade.z, fade.w);
    RenderDeferredLights(context, lightList, *shading, cameraTarget, targets[3], targets[2], fade, state->lightLayers, hdr, state->forwardReceivers);
    pass.usePassStencilState = 1;

    // HDR light is already in the camera target, so there is nothing to blit. The two events still
    // run, so command buffers attached to them work in both modes.
    if (hdr)
    {
        RunCameraEvent(camera, kRenderCameraEventBeforeFinalPass, state->commandBufferQueue);
        RunCameraEvent(camera, kRenderCameraEventAfterFinalPass, state->commandBufferQueue);
    }
    else
        RenderDeferredFinalPass(*state, *shading, cameraTarget, targets[3]);
    if ((camera.GetDepthTextureMode() & 2) != 0)
        outDepthNormalsTexture = CombineDepthNormals(context);
    // Leaves the camera target bound, with the view matrix and both mirror settings restored, for
    // whatever is drawn after this loop.
    RenderTexture::SetActive(cameraTarget, 0, -1, 0, 0);
    if (camera.GetClearStencilAfterLightingPass())
        device->Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device->SetViewMatrix(context.worldToCamera);
    device->SetOddNegativeScale(false);
    SetWorldTransformMirror(*device, false);
    ReleaseDeferredLightList(lightList);
    // Gives up the loop's reference; the state is deleted here only if nobody else, such as a job,
    // still holds one.
    if (state->DropRef())
        QORVA_DELETE(state, kMemTempJobAlloc);
}

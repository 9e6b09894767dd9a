// The camera's side of drawing a frame: the rendering decisions, setting up the target, the device
// matrices and the built-in shader values, and the fixed order of one camera render with its
// messages, engine callbacks and command-buffer events.
#include "Rendering/Lighting/LightProbeProxyVolume.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Textures/GraphicsClear.h"
#include "Rendering/Camera.h"
#include "Rendering/GUILayer.h"
#include "Rendering/GraphicsSettings.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Tinctor/ShaderTags.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"
#include "Rendering/Shadows/ShadowMapJob.h"
#include "GameManagers/BuildSettings.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/RenderLoops/DepthTexturePass.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Textures/RenderTexture.h"
#include "Textures/TempBufferPool.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/TimeManager.h"
#include "Shaders/Services/BuiltinTimeValues.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "GameManagers/PlayerSettings.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/Lighting/Flare.h"
#include "Rendering/Lighting/Halo.h"
#include "Rendering/Lighting/Skybox.h"
#include "Rendering/CullResults.h"
#include "Rendering/RenderLoops/RenderLoop.h"
#include "Rendering/RenderManager.h"
#include "Rendering/RenderQuality.h"
#include "Rendering/Shadows/ShadowMapRendering.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"
#include "Rendering/RenderingDecisions.h"
#include "GfxDevice/BuiltinShaderParamNames.h"
#include "GfxDevice/GraphicsCaps.h"
#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Indices handed to the keyword set of a pass context. UpdateDepthTextures switches the first one
// and SetupRender the second, each turning it off explicitly when its condition fails, so the
// state one camera left behind does not reach the next.
enum { kKeywordSoftParticles = 22, kKeywordHDR = 23 };

// The current quality level's anti-aliasing, through the quality reads the renderers subsystem
// registers (0 while no quality settings are loaded).
int GetQualityAntiAliasing() { return GetRenderQualityValues().antiAliasing; }

// The index starts at -1 and stays there when the lookup finds nothing to write, which is how
// SetVector recognises an unknown name. MatrixIndex works the same way for SetMatrix.
int VectorIndex(const char* name)
{
    int index = -1;
    FindBuiltinVectorParam(name, &index);
    return index;
}
int MatrixIndex(const char* name)
{
    int index = -1;
    FindBuiltinMatrixParam(name, &index);
    return index;
}

// A name without an index is skipped silently, so a misspelt name shows up as a shader value that
// never changes, not as an error.
void SetVector(BuiltinShaderParamValues& values, const char* name, float x, float y, float z, float w)
{
    const int index = VectorIndex(name);
    if (index >= 0)
        values.SetVectorParam(index, x, y, z, w);
}
// Copies all 16 floats straight into the device's slot for the matrix. The source keeps its memory
// layout, so no transpose happens here.
void SetMatrix(BuiltinShaderParamValues& values, const char* name, const Matrix4x4f& m)
{
    const int index = MatrixIndex(name);
    if (index >= 0)
        std::memcpy(values.GetMatrixParam(index), m.GetPtr(), sizeof(float) * 16);
}

// The keyword is looked up by name on the first call and kept in a function static, as SetupRender
// asks for it on each setup.
ShaderKeyword GetGammaKeyword()
{
    static ShaderKeyword keyword = GetOrCreateShaderKeyword("QORVA_COLORSPACE_GAMMA");
    return keyword;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Decisions

namespace RenderingDecisions
{
// Resolves the setting to the path really used. -1 takes the player's setting; values other than 2
// and 3 pass through unchecked; 2 and 3 drop to 1 when the device or the projection can't support
// them. For example, -1 with a player setting of 3 on an orthographic camera gives 1. The other
// decisions take this resolved path, not the raw setting.
int RenderingPath(const RenderingDecisionInputs& in)
{
    const int path = in.renderingPath == -1 ? in.playerRenderingPath : in.renderingPath;
    if (path != 2 && path != 3)
        return path;
    const GraphicsCapabilities& caps = *in.caps;
    // Each of the two paths has its own capability, while the conditions on the next line apply to
    // both: a perspective projection without shear, and a device that can render to textures.
    const bool capable = path == 2 ? caps.hasPrePassRenderLoop : caps.hasDeferredShading;
    if (!capable || in.orthographic || !caps.hasRenderToTexture || in.obliqueProjection)
        return 1;
    return path;
}

// Quality anti-aliasing rules HDR out except on paths 2 and 3, where AntiAliasingForRT gives one
// sample anyway. With a quality value of 4, path 1 gets no HDR, while path 3 gets it if the device
// allows render targets of mixed bit depth.
bool UsingHDR(const RenderingDecisionInputs& in, int path)
{
    const GraphicsCapabilities& caps = *in.caps;
    return in.hdr && in.hdrFormatSupported && (in.qualityAntiAliasing == 0 || path == 2 || path == 3) &&
           (path != 3 || caps.hasMixedBitDepthMRTs);
}

// Each test stands alone, so several messages can come back at once. The camera's own HDR switch
// is not looked at: the list tells what would stop HDR if it were on, and a caller has to check
// the switch itself.
std::vector<QorvaStr> HDRWarnings(const RenderingDecisionInputs& in, int path)
{
    std::vector<QorvaStr> warnings;
    if (in.qualityAntiAliasing > 0 && path == 1)
        warnings.push_back("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera will render without HDR "
                           "buffers. Disable Antialiasing in the Quality settings if you want to use HDR.");
    if (!in.hdrFormatSupported)
        warnings.push_back("HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.");
    if (path == 3 && !in.caps->hasMixedBitDepthMRTs)
        warnings.push_back("HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, which are not available on "
                           "this platform. This camera will render without HDR buffers.");
    return warnings;
}

// Decides whether the camera must draw into an intermediate texture instead of its target. Paths 2
// and 3 need one in any case; otherwise it depends on the image filters and on whether the target
// is multisampled.
bool NeedsToRenderIntoRT(const RenderingDecisionInputs& in, int path)
{
    if (path == 2 || path == 3)
        return true;
    const GraphicsCapabilities& caps = *in.caps;
    // A multisampled target needs the intermediate for either kind of filter, and only if the
    // device has multisampled textures to replace it with. Without multisampling just the
    // after-opaque filters force it: final filters alone leave this false.
    if (caps.hasMultiSample && in.qualityAntiAliasing > 1 && !caps.noMultiSampledCameraTargets)
        return caps.hasMultiSampledRenderTextures && (in.hasAfterOpaqueFilters || in.hasFinalFilters);
    return in.hasAfterOpaqueFilters;
}

// Sample count for the intermediate texture, where 1 means no multisampling. The order of the
// tests matters: a target texture's own count wins over the quality level, so a target with 2
// samples under a quality value of 8 gives 2.
int AntiAliasingForRT(const RenderingDecisionInputs& in, int path)
{
    const GraphicsCapabilities& caps = *in.caps;
    if (!caps.hasMultiSample || path == 2 || path == 3)
        return 1;
    if (in.hasTargetTexture)
        return in.targetTextureAntiAliasing;
    if (!caps.hasMultiSampledRenderTextures)
        return 1;
    if (in.qualityAntiAliasing > 1 && !caps.noMultiSampledCameraTargets)
        return in.qualityAntiAliasing;
    return 1;
}

// True lets SetupRender leave the current target null, so that drawing goes to the camera's own
// buffers with no temporary between. A forced intermediate, a target texture or a first colour
// buffer other than the back buffer rules that out before anything else is considered.
bool UsesScreenForCompositing(const RenderingDecisionInputs& in, bool forceIntoRT)
{
    if (forceIntoRT || in.hasTargetTexture || (in.colorSurface0Set && !in.colorSurface0IsBackBuffer))
        return false;
    const GraphicsCapabilities& caps = *in.caps;
    // A multisampled back buffer is drawn into directly whatever the clear mode is; the clear mode
    // decides only when this test fails.
    if (in.qualityAntiAliasing > 1 && caps.hasMultiSample && !caps.noMultiSampledCameraTargets)
        return true;
    return in.clearMode != 1 && in.clearMode != 2;
}

// Mode 1 forces sorting, mode 0 leaves it to the device's preference, and other modes switch it
// off.
bool ShouldUseOpaqueDepthSorting(const RenderingDecisionInputs& in)
{
    if (in.opaqueSortMode == 1)
        return true;
    if (in.opaqueSortMode == 0)
        return !in.caps->prefersNoFrontToBackSorting;
    return false;
}
}  // namespace RenderingDecisions

namespace
{
// Collects everything the decision functions read into one plain struct, so they depend on no
// global state themselves. It tolerates a missing device and missing player settings by filling in
// defaults.
RenderingDecisionInputs GatherDecisionInputs(const Camera& camera, bool hdr, bool orthographic, int path, int sortMode, int clearMode,
                                             const Matrix4x4f& projection, RenderTexture* target, const RenderSurfaceHandle* colors,
                                             const ImageFilters& filters)
{
    RenderingDecisionInputs in = {};
    in.renderingPath = path;
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Without player settings a camera set to -1 ends up on path 1, the same path RenderingPath
    // falls back to.
    in.playerRenderingPath = settings != nullptr ? settings->GetRenderingPath() : 1;
    in.orthographic = orthographic;
    // Nonzero entries in the first two columns of the third row mean a sheared near plane.
    // RenderingPath refuses paths 2 and 3 for such a projection, and CalculateCanDoShadows applies
    // the same test.
    in.obliqueProjection = projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f;
    in.hdr = hdr;
    GfxDevice* device = GetGfxDevice();
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    const int hdrFormat = device != nullptr ? (int)device->GetDefaultHDRRTFormat() : 9;
    // The range check comes first because the format is used as an index into the capability
    // array.
    in.hdrFormatSupported = hdrFormat >= 0 && hdrFormat < kRenderTextureFormatCount && caps.supportsRenderTextureFormat[hdrFormat];
    in.qualityAntiAliasing = GetQualityAntiAliasing();
    in.hasTargetTexture = target != nullptr;
    in.targetTextureAntiAliasing = target != nullptr ? target->GetAntiAliasing() : 1;
    in.colorSurface0Set = colors[0].IsValid();
    // Surfaces are compared by the object behind the handle. An unset buffer gives false here, and
    // UsesScreenForCompositing tests the set flag before it reads this one.
    in.colorSurface0IsBackBuffer =
        in.colorSurface0Set && device != nullptr && device->GetBackBufferColorSurface().object == colors[0].object;
    in.clearMode = clearMode;
    in.hasAfterOpaqueFilters = !filters.GetAfterOpaqueFilters().empty();
    in.hasFinalFilters = !filters.GetFinalFilters().empty();
    in.opaqueSortMode = sortMode;
    // Only the address is stored. It refers to the global capabilities and not to a local, so the
    // struct can be returned by value and used after this function ends.
    in.caps = &caps;
    (void)camera;
    return in;
}
}  // namespace

// Shared argument list for the const decision methods below, undefined again after the last of
// them. It reads the camera's members at the moment of use and dereferences m_RenderLoop, so the
// render loop must exist before any of these methods is called.
#define CAMERA_DECISION_INPUTS()                                                                                                      \
    GatherDecisionInputs(*this, m_HDR, m_Orthographic, m_RenderingPath, m_OpaqueSortMode, (int)m_ClearFlags, GetProjectionMatrix(), \
                         GetTargetTexture(), m_TargetColorBuffer, m_RenderLoop->imageFilters)

int Camera::CalculateRenderingPath() const { return RenderingDecisions::RenderingPath(CAMERA_DECISION_INPUTS()); }

// One set of inputs serves both steps: the path is resolved first, because the raw setting may be
// -1 or unsupported and UsingHDR compares it with real path numbers. The three methods after this
// one follow the same pattern.
bool Camera::CalculateUsingHDR() const
{
    const RenderingDecisionInputs in = CAMERA_DECISION_INPUTS();
    return RenderingDecisions::UsingHDR(in, RenderingDecisions::RenderingPath(in));
}

std::vector<QorvaStr> Camera::GetHDRWarnings() const
{
    const RenderingDecisionInputs in = CAMERA_DECISION_INPUTS();
    return RenderingDecisions::HDRWarnings(in, RenderingDecisions::RenderingPath(in));
}

bool Camera::CalculateNeedsToRenderIntoRT() const
{
    const RenderingDecisionInputs in = CAMERA_DECISION_INPUTS();
    return RenderingDecisions::NeedsToRenderIntoRT(in, RenderingDecisions::RenderingPath(in));
}

int Camera::CalculateAntiAliasingForRT() const
{
    const RenderingDecisionInputs in = CAMERA_DECISION_INPUTS();
    return RenderingDecisions::AntiAliasingForRT(in, RenderingDecisions::RenderingPath(in));
}

bool Camera::GetUsesScreenForCompositing(bool forceIntoRT) const
{
    return RenderingDecisions::UsesScreenForCompositing(CAMERA_DECISION_INPUTS(), forceIntoRT);
}

bool Camera::CalculateCanDoShadows() const
{
    // Oblique and off-centre projections (a shear in the third row) get no shadows.
    const Matrix4x4f& projection = GetProjectionMatrix();
    return IsShadowRenderingAvailable(true) && projection.Get(2, 0) == 0.0f && projection.Get(2, 1) == 0.0f;
}

bool Camera::GetShouldUseOpaqueDepthSorting() const { return RenderingDecisions::ShouldUseOpaqueDepthSorting(CAMERA_DECISION_INPUTS()); }

#undef CAMERA_DECISION_INPUTS

// ---------------------------------------------------------------------------------------------
// Render

void Camera::Render(CullResults& results, ShaderPassContext* context, int renderFlags) { Render(results, context, nullptr, renderFlags); }

// Runs one whole camera render: pre-render callbacks and messages, depth textures, target setup,
// the render loop, post layers and image filters, then the GUI layer, the last event and the
// clean-up. The results must already be culled. The early returns come before any state is
// changed, so they need no clean-up.
void Camera::Render(CullResults& results, ShaderPassContext* passContext, const CameraRenderingParams* params, int renderFlags)
{
    if (!IsValidToRender() || !results.isCulled)
        return;
    // A callback or script message below may ask this same camera to render again. A nested render
    // would overwrite the target, depth textures and loop context in use, so it is turned away
    // with a warning.
    if (m_IsRendering)
    {
        WarningStringObject("Attempting to render from a camera that is currently rendering. Create a copy of the camera (Camera.CopyFrom) if "
                            "you wish to do this.",
                            this);
        return;
    }
    GfxDevice* device = GetGfxDevice();
    // A render can be requested outside the normal frame, so a frame is opened if none is running.
    // Nothing in this method ends it.
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();
    ShaderPassContext& context = passContext != nullptr ? *passContext : GetDefaultPassContext();

    m_IsRendering = true;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    // Probe volumes resample (when needed) before the renderers' nodes read them.
    if (LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManagerPtr())
        volumes->UpdateAll();
    GlobalCallbacks::Get().cameraPreRenderCallbacks.Invoke(*this);
    // The flag silences script messages only: the engine callbacks above have already run. The
    // same flag also holds back the post-render message in DoRender and the GUI layer further
    // down.
    if ((renderFlags & kRenderFlagNoScriptMessages) == 0)
    {
        MessageData none;
        GetGameObject().SendMessageAny(kPreRender, none);
        FireManagedCameraEvent(kCameraEventPreRender);
    }

    SharedRendererScene* scene = results.GetOrCreateSharedRendererScene();
    // The parameters are taken after the pre-render callbacks and messages, so changes these make
    // to the camera still count for this frame. Parameters passed in by the caller are used as
    // they are.
    const CameraRenderingParams renderingParams = params != nullptr ? *params : ExtractCameraRenderingParams();
    // The depth textures come before the main setup because their passes bind other targets and
    // call SetupRender with no flags. The SetupRender that follows prepares the filters and puts
    // the target and viewport of the main pass in place as the caller's flags ask.
    UpdateDepthTextures(results, scene, context, renderingParams, (renderFlags & kRenderFlagSinglePassStereo) != 0 && device != nullptr);
    SetupRender(context, renderingParams, renderFlags | kRenderFlagPrepareImageFilters);
    DoRender(results, scene, renderFlags, nullptr, nullptr);

    // A camera that is disabled and not rendered standalone stops after the loop, with no post
    // layers, filters, GUI or final event. The clean-up at the end still runs for it.
    const bool runPostSteps = (renderFlags & kRenderFlagStandalone) != 0 || GetEnabled();
    const bool singlePass = (renderFlags & kRenderFlagSinglePassStereo) != 0 && device != nullptr;
    if (runPostSteps)
    {
        // DoRender closed its own stereo section before returning, so the post steps open a second
        // one and close it after the filters.
        if (singlePass)
            BeginSinglePassStereo(*device, context, true);
        // A render with a replacement shader shows just what that shader draws, so halos, flares
        // and the render manager's post layers are left out. The image filters still run.
        if (results.shaderReplace == nullptr)
            DoRenderPostLayers(results, context, false);
        RenderImageFilters(*m_RenderLoop, GetTargetTexture(), false);
        if (singlePass)
            EndSinglePassStereo(*device, context, true);
    }

    // The current target may be a temporary of the image filters, which are done with it by now.
    // Pointing back at the camera's own target keeps later steps from using it after the clean-up.
    m_IsRendering = false;
    m_CurrentTargetTexture = GetTargetTexture();

    if (runPostSteps)
    {
        if ((renderFlags & kRenderFlagNoScriptMessages) == 0)
            DoRenderGUILayer();
        // The event receives an empty node queue, since the objects have been drawn by this point.
        RenderNodeQueue empty(kMemTempJobAlloc);
        InvokeRenderEventCB(kRenderCameraEventAfterEverything, context, empty);
    }
    // Jobs started for these results have to finish before the clean-up, which releases command
    // buffers, shadow maps and depth textures.
    results.SyncAllJobs();
    CleanupAfterRendering(&results);
}

namespace
{
// One function shared by all cameras; null means none is installed.
Camera::AfterRenderDebugFunction gAfterRenderDebug = nullptr;
}

// Draws the scene between StartRenderLoop and the post-render messages. A caller may supply its
// own draw function and queue; with a function but no queue, the scene's own queue is used.
// Without a function the standard loop runs, on the path stored with the culling parameters, so
// drawing matches what culling prepared for.
void Camera::DoRender(CullResults& results, SharedRendererScene* scene, int renderFlags, RenderFunction function, RenderNodeQueue* queue)
{
    if (!IsValidToRender() || scene == nullptr)
        return;
    StartRenderLoop(*this, *scene, *m_RenderLoop);
    GfxDevice* device = GetGfxDevice();
    const bool singlePass = (renderFlags & kRenderFlagSinglePassStereo) != 0 && device != nullptr;
    if (singlePass)
        BeginSinglePassStereo(*device, GetDefaultPassContext(), true);
    if (function != nullptr)
        function(*this, *m_RenderLoop, queue != nullptr ? *queue : scene->queue);
    else
        DoRenderLoop(*m_RenderLoop, results.sceneCullParameters.renderPath, results, m_ShadowCache, false);

    // Post-render messages go out while the target and any stereo section are still active, so
    // what scripts draw there lands in the camera's image. The debug function runs after them and
    // sees their output too.
    if ((renderFlags & kRenderFlagNoScriptMessages) == 0)
    {
        MessageData none;
        GetGameObject().SendMessageAny(kPostRender, none);
        FireManagedCameraEvent(kCameraEventPostRender);
    }
    if (gAfterRenderDebug != nullptr && ((renderFlags & kRenderFlagStandalone) != 0 || GetEnabled()))
        gAfterRenderDebug();
    if (singlePass)
        EndSinglePassStereo(*device, GetDefaultPassContext(), true);
    // Objects with mirrored scale may have flipped this flag during the loop. Clearing it gives
    // the draws that follow the normal winding.
    if (device != nullptr)
        device->SetOddNegativeScale(false);
}

void Camera::SetAfterRenderDebugFunction(AfterRenderDebugFunction function) { gAfterRenderDebug = function; }

namespace
{
// A replacement shader draws into the screen-space shadows' depth only when one of its sub-shaders
// has a pass of light mode 0, 2 or 3.
bool ReplacementAllowsShadowDepth(const Shader* replacement)
{
    // A null replacement means normal rendering and allows the depth, while a replacement without
    // a runtime shader has no passes to look at and refuses it. The two cases look alike in this
    // variable, so the replacement itself is tested first.
    const Tinctor::RuntimeShader* runtime = replacement != nullptr ? replacement->GetRuntimeShader() : nullptr;
    if (replacement == nullptr)
        return true;
    if (runtime == nullptr)
        return false;
    for (const Tinctor::SubShader* sub : runtime->subShaders)
        for (const Tinctor::Pass* pass : sub->passes)
        {
            const int mode = pass->lightMode;
            if (mode == Tinctor::kLightModeAlways || mode == Tinctor::kLightModeVertexLM || mode == Tinctor::kLightModeVertexLMRGBM)
                return true;
        }
    return false;
}
}  // namespace

// Works out which depth textures this render needs and draws them. It starts from the bits
// requested on the camera, adds depth for screen-space shadows, adjusts the bits for the deferred
// paths and then makes one texture for each remaining bit.
void Camera::UpdateDepthTextures(CullResults& results, SharedRendererScene* scene, ShaderPassContext& context, const CameraRenderingParams& params,
                                 bool singlePass)
{
    // Soft particles start switched off and are enabled again only where a depth texture will be
    // there to read. This comes before the early returns, so a camera that leaves early does not
    // inherit the keyword from another one.
    context.keywords.Disable(kKeywordSoftParticles);
    if (scene == nullptr)
        return;
    const int path = CalculateRenderingPath();
    const bool deferred = path == 2 || path == 3;
    const bool soft = !m_Orthographic && GetRenderQualityValues().softParticles;
    int mode = m_DepthTextureMode;
    // On paths 2 and 3 the keyword can't wait for the mode bits below: the depth bit may be
    // removed because the loop supplies the texture, and the method may then return early.
    if (soft && deferred)
        context.keywords.Enable(kKeywordSoftParticles);
    // On the other paths cascaded shadows are the only thing that adds the depth bit here, and the
    // cheaper conditions are tested before the lights are searched. One light with shadows is
    // enough.
    if (!deferred && GetShadowTierSettings().useCascadedShadowMaps && ReplacementAllowsShadowDepth(results.shaderReplace) &&
        CalculateCanDoShadows())
    {
        bool shadowedLight = false;
        for (const CameraLight& light : results.cameraLights.lights)
            shadowedLight = shadowedLight || (light.data != nullptr && light.data->m_Shadows.m_Type != kShadowsNone);
        if (shadowedLight)
            mode |= kDepthTexDepthBit;
    }
    // A deferred loop that resolves its G-buffer depth into the depth texture makes it itself; on the
    // other devices the depth pass makes it here. The deferred loops always make the normals.
    const GraphicsCapabilities& caps = GetGraphicsCapabilities();
    // For example, a camera asking for both textures on a device that provides deferred depth ends
    // with mode 0, so nothing is drawn here. On a device that does not, only the depth bit is
    // left.
    if (deferred)
    {
        if (caps.deferredProvidesDepthTexture)
            mode &= ~kDepthTexDepthBit;
        else
            mode |= kDepthTexDepthBit;
        mode &= ~kDepthTexDepthNormalsBit;
    }
    if (mode == 0 || !caps.hasRenderToTexture || !caps.supportsRenderTextureFormat[kRTFormatDepth] || !IsValidToRender())
        return;
    // Soft particles don't request the depth texture by themselves. On the other paths they work
    // only if the camera or the shadows asked for it, and otherwise the keyword stays off.
    if (soft && (mode & kDepthTexDepthBit) != 0)
        context.keywords.Enable(kKeywordSoftParticles);
    if ((mode & kDepthTexDepthBit) != 0)
        RenderDepthTexture(*scene, context, params, results.shaderReplace, results.replacementTag, singlePass);
    if ((mode & kDepthTexDepthNormalsBit) != 0)
        RenderDepthNormalsTexture(*scene, context, params, singlePass);
    // The GL devices bind the camera's target again after drawing into another one.
    ApplyRenderTexture();
}

// Draws the scene's depth into a pooled texture as large as the camera's render rectangle and
// publishes it to shaders. m_DepthTexture holds the texture until CleanupAfterRendering returns it
// to the pool.
void Camera::RenderDepthTexture(SharedRendererScene& scene, ShaderPassContext& context, const CameraRenderingParams& params, Shader* replacement,
                                int replacementTag, bool singlePass)
{
    TempBufferPool& pool = GetTempBufferPool();
    // A texture kept from an earlier call is handed back before the member is overwritten;
    // otherwise the pool would never get it back.
    if (m_DepthTexture != nullptr)
        pool.ReleaseTempBuffer(m_DepthTexture);
    const Rectf rect = GetRenderRectangle();
    // Sizes are rounded to the nearest pixel and kept at 1 or more, so a rectangle 0.4 pixels wide
    // still gives a valid texture. The viewport below uses the same rounded numbers.
    const int width = std::max(1, (int)std::lround(rect.width)), height = std::max(1, (int)std::lround(rect.height));
    m_DepthTexture = pool.GetTempBuffer(width, height, kDepthFormat24, (RenderTextureFormat)kRTFormatDepth, 0, 1, 0, 1);
    if (m_DepthTexture == nullptr)
        return;
    m_DepthTexture->SetName("Camera DepthTexture");
    m_DepthTexture->SetFilterMode(0);
    // A pooled texture may already exist on the device, so it is created only when needed. On
    // failure it goes back at once and the member is cleared, which keeps the clean-up from
    // releasing it twice.
    if (!m_DepthTexture->IsCreated() && !m_DepthTexture->Create())
    {
        pool.ReleaseTempBuffer(m_DepthTexture);
        m_DepthTexture = nullptr;
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture::SetActive(m_DepthTexture, 0, -1, 0, 0);
    // The whole texture starts at depth 1, so pixels that no object covers keep that value.
    device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    // With no flags this sets matrices, keywords and shader values but neither binds a target nor
    // prepares image filters, so the depth texture bound above stays bound.
    SetupRender(context, params, 0);
    // The texture covers just the camera's rectangle, so the viewport starts at 0,0 and not at the
    // camera's position on the screen.
    device->SetViewport(RectInt(0, 0, width, height));
    // In single-pass stereo each eye draws into its half of the texture with its own matrices.
    BeginSinglePassStereo(*device, context, singlePass);
    RenderNodeQueue empty(kMemTempJobAlloc);
    // The VR runtime's hidden-area mesh masks the depth texture's hidden pixels.
    if (IVRDevice* vr = GetIVRDevice())
        vr->DrawOcclusionMesh();
    InvokeRenderEventCB(kRenderCameraEventBeforeDepthTexture, context, empty);
    const BuildSettings* build = GetBuildSettingsPtr();
    // Dynamic batching is left out when the context renders through jobs, even if the build
    // settings enable it.
    const bool dynamicBatching = build != nullptr && build->enableDynamicBatching && context.jobifiedRendering == 0;
    RenderDepthTextureObjects(scene.queue, params.worldToCamera, GetShadowQualityValues().projection, dynamicBatching, context, replacement,
                              replacementTag);
    EndSinglePassStereo(*device, context, singlePass);
    device->SetOddNegativeScale(false);
    static const Tinctor::FastPropertyName kCameraDepthTexture("_CameraDepthTexture");
    static const Tinctor::FastPropertyName kLastCameraDepthTexture("_LastCameraDepthTexture");
    // The texture is published only after its objects are drawn, and before the after-event, so
    // command buffers attached to that event can already sample it. Both names receive the same
    // texture.
    context.properties.SetTextureProperty(kCameraDepthTexture, m_DepthTexture->GetTextureID(), m_DepthTexture->GetDimension());
    context.properties.SetTextureProperty(kLastCameraDepthTexture, m_DepthTexture->GetTextureID(), m_DepthTexture->GetDimension());
    InvokeRenderEventCB(kRenderCameraEventAfterDepthTexture, context, empty);
}

// Draws depth and normals with the shader chosen in the graphics settings. If that shader is
// turned off or not loaded, the method returns before it touches the texture, and shaders keep
// whatever was published before.
void Camera::RenderDepthNormalsTexture(SharedRendererScene& scene, ShaderPassContext& context, const CameraRenderingParams& params,
                                       bool singlePass)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || settings->GetShaderMode(kBuiltinShaderDepthNormals) == 0)
        return;
    Shader* shader = settings->GetCustomShader(kBuiltinShaderDepthNormals).Dereference();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    TempBufferPool& pool = GetTempBufferPool();
    if (m_DepthNormalsTexture != nullptr)
        pool.ReleaseTempBuffer(m_DepthNormalsTexture);
    const PlayerSettings* player = GetPlayerSettingsPtr();
    // The player setting for 16-bit depth buffers applies to this texture, but not to the separate
    // depth texture, which asks for 24 bits.
    const DepthBufferFormat depth = player != nullptr && player->uiUse16BitDepthBuffer ? kDepthFormat16 : kDepthFormat24;
    m_DepthNormalsTexture = pool.GetTempBuffer(-1, -1, depth, (RenderTextureFormat)0, 0, 1, 0, 1);
    if (m_DepthNormalsTexture == nullptr)
        return;
    m_DepthNormalsTexture->SetName("Camera DepthNormalsTexture");
    m_DepthNormalsTexture->SetFilterMode(0);
    // Same handling as for the depth texture: a failed creation returns the texture and clears the
    // member, so that it has one release at most.
    if (!m_DepthNormalsTexture->IsCreated() && !m_DepthNormalsTexture->Create())
    {
        pool.ReleaseTempBuffer(m_DepthNormalsTexture);
        m_DepthNormalsTexture = nullptr;
        return;
    }
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    RenderTexture::SetActive(m_DepthNormalsTexture, 0, -1, 0, 0);
    GraphicsClear(kGfxClearAll, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0, context);
    SetupRender(context, params, 0);
    // The size is read back from the texture because the pool chose it; the request above named no
    // dimensions of its own.
    const RectInt viewport(0, 0, m_DepthNormalsTexture->GetWidth(), m_DepthNormalsTexture->GetHeight());
    device->SetViewport(viewport);
    BeginSinglePassStereo(*device, context, singlePass);
    RenderNodeQueue empty(kMemTempJobAlloc);
    InvokeRenderEventCB(kRenderCameraEventBeforeDepthNormalsTexture, context, empty);
    const BuildSettings* build = GetBuildSettingsPtr();
    const bool dynamicBatching = build != nullptr && build->enableDynamicBatching && context.jobifiedRendering == 0;
    static const int kRenderTypeTag = GetShaderTagID("RenderType");
    RenderDepthNormalsObjects(scene.queue, params.worldToCamera, *shader, kRenderTypeTag, dynamicBatching, context);
    EndSinglePassStereo(*device, context, singlePass);
    device->SetOddNegativeScale(false);
    static const Tinctor::FastPropertyName kCameraDepthNormalsTexture("_CameraDepthNormalsTexture");
    static const Tinctor::FastPropertyName kLastCameraDepthNormalsTexture("_LastCameraDepthNormalsTexture");
    const TextureID id = m_DepthNormalsTexture->GetTextureID();
    context.properties.SetTextureProperty(kCameraDepthNormalsTexture, id, m_DepthNormalsTexture->GetDimension());
    context.properties.SetTextureProperty(kLastCameraDepthNormalsTexture, id, m_DepthNormalsTexture->GetDimension());
    InvokeRenderEventCB(kRenderCameraEventAfterDepthNormalsTexture, context, empty);
}

void Camera::SetupRender(ShaderPassContext& context, int renderFlags) { SetupRender(context, ExtractCameraRenderingParams(), renderFlags); }

// Brings keywords, current target, matrices and built-in values in line with this camera. The
// flags decide how far it goes: preparing the filters and binding the target each need their flag,
// while keywords and shader values are set on every call.
void Camera::SetupRender(ShaderPassContext& context, const CameraRenderingParams& params, int renderFlags)
{
    // New temporaries take the double-wide layout while both eyes render in one pass.
    GetTempBufferPool().SetCurrentVRUsage((renderFlags & kRenderFlagSinglePassStereo) != 0 ? 2 : 0);
    m_UsingHDR = CalculateUsingHDR();
    if (m_UsingHDR)
        context.keywords.Enable(kKeywordHDR);
    else
        context.keywords.Disable(kKeywordHDR);
    if (GetActiveColorSpace() == kLinearColorSpace)
        context.keywords.Disable(GetGammaKeyword());
    else
        context.keywords.Enable(GetGammaKeyword());

    // Evaluated once and used for preparing the filters as well as for choosing the target, so
    // both steps agree on whether there is an intermediate texture.
    const bool needsIntoRT = CalculateNeedsToRenderIntoRT();
    ImageFilters& filters = m_RenderLoop->imageFilters;
    // This has to come before the GetTemporary calls, which hand out what the filters have
    // prepared. Render passes the flag only for the main setup, so the depth passes don't prepare
    // them a second time.
    if ((renderFlags & kRenderFlagPrepareImageFilters) != 0)
        filters.Prepare(needsIntoRT, m_UsingHDR, CalculateAntiAliasingForRT());
    // Null stands for the camera's own buffers, and ApplyRenderTexture then binds those. It stays
    // null when the screen can be drawn into directly.
    m_CurrentTargetTexture = nullptr;
    if (!GetUsesScreenForCompositing(needsIntoRT))
    {
        if ((renderFlags & kRenderFlagUseSecondIntermediate) != 0)
            m_CurrentTargetTexture = filters.GetTemporary(1);
        else if (RenderTexture* temporary = filters.GetTemporary(0))
        {
            m_CurrentTargetTexture = temporary;
            if (needsIntoRT && GetGraphicsCapabilities().hasMultiSampledRenderTextures && filters.IsEmpty())
                SetSurfaceUseResolvedBuffer(temporary);
            // Cameras that keep their target's colour start from a copy of it.
            if (RenderTexture* target = GetTargetTexture())
                if ((m_ClearFlags == kDepthOnly || m_ClearFlags == kDontClear) && (renderFlags & kRenderFlagDontCopyTarget) == 0)
                    BlitCopy(context, target, temporary);
        }
        // Reached without a usable temporary, for example when no filter needs one. The camera
        // then draws straight into its target texture, if it has one.
        if (m_CurrentTargetTexture == nullptr)
            m_CurrentTargetTexture = GetTargetTexture();
    }

    GfxDevice* device = GetGfxDevice();
    if ((renderFlags & kRenderFlagSetRenderTarget) != 0 && device != nullptr)
    {
        // The texture is checked before it is bound. If the device can't render to textures or the
        // creation fails, the target becomes null and the camera falls back to its raw target
        // buffers.
        if (m_CurrentTargetTexture != nullptr)
        {
            if (!GetGraphicsCapabilities().hasRenderToTexture)
                m_CurrentTargetTexture = nullptr;
            else if (!m_CurrentTargetTexture->IsCreated() && !m_CurrentTargetTexture->Create())
                m_CurrentTargetTexture = nullptr;
        }
        const bool backBuffer = ApplyRenderTexture();
        // The rectangle follows what was really bound, not what was asked for, because
        // ApplyRenderTexture can end on the back buffer although a texture was requested.
        device->SetViewport(RectfToRectInt(backBuffer ? GetCameraRect(false) : GetRenderRectangle()));
    }
    if (device != nullptr)
    {
        // The matrices go to the device before SetCameraShaderProps, which updates the world clip
        // planes from the device and not from the parameters.
        device->SetProjectionMatrix(params.projection);
        device->SetViewMatrix(params.worldToCamera);
        SetCameraShaderProps(context, params);
        // Billboards face this camera (its position with the quality level's choice, else its view direction).
        SetBillboardCameraParams(context.keywords, device->GetBuiltinParamValues(), GetRenderQualityValues().billboardsFaceCameraPosition,
                                 params.worldToCamera, params.position);
    }
}

// Binds the current target and returns true when drawing now goes to the back buffer. SetupRender
// uses the answer to pick a viewport, and UpdateDepthTextures calls this to restore the camera's
// target after its passes.
bool Camera::ApplyRenderTexture()
{
    GfxDevice* device = GetGfxDevice();
    if (m_CurrentTargetTexture != nullptr)
    {
        // The first binding makes the texture's surfaces; when that fails the back buffer is bound.
        RenderTexture::SetActive(m_CurrentTargetTexture, 0, -1, 0, 0);
        return RenderTexture::GetActive(0) == nullptr;
    }
    if (device == nullptr)
        return true;
    // Raw target buffers (null entries and a null depth buffer mean the back buffer's).
    const int count = std::min(m_TargetColorBufferCount > 0 ? m_TargetColorBufferCount : 1, int(kMaxCameraTargets));
    RenderTexture::SetActive(count, m_TargetColorBuffer, m_TargetDepthBuffer, m_TargetBuffersOriginatedFrom, 0, -1, 0, 0);
    // The member now names the texture that the first buffer came from, or null if there is none,
    // so later steps see the target that is bound.
    m_CurrentTargetTexture = m_TargetBuffersOriginatedFrom[0];
    return device->GetActiveRenderColorSurface(0).object == device->GetBackBufferColorSurface().object;
}

// Writes the camera's values to three places: the device's built-in parameters, the context's
// property sheet for the reflection matrix, and the device's matrix slots for the mono eye. View,
// projection and position come from the parameters, while the clip distances, screen size and
// orthographic size are read from the camera.
void Camera::SetCameraShaderProps(ShaderPassContext& context, const CameraRenderingParams& params)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    const Matrix4x4f& W = params.worldToCamera;
    const Matrix4x4f& P = params.projection;
    const Vector3f& pos = params.position;

    SetShaderTimeAndColorSpaceValues(-1.0f);
    SetVector(values, "_WorldSpaceCameraPos", pos.x, pos.y, pos.z, 0.0f);

    Matrix4x4f worldToCamera, cameraToWorld;
    CalculateMatrixShaderProps(W, worldToCamera, cameraToWorld);
    SetMatrix(values, "qorva_WorldToCamera", worldToCamera);
    SetMatrix(values, "qorva_CameraToWorld", cameraToWorld);

    // "_Reflection" = (Scale(1,1,-1) x W, no translation) x Scale(1,-1,1).
    Matrix4x4f rotation = worldToCamera;
    // Without the translation the matrix depends only on the camera's orientation. If W is the
    // identity, the rotation is the diagonal 1, 1, -1 and the result is 1, -1, -1, wherever the
    // camera is moved.
    rotation.Get(0, 3) = rotation.Get(1, 3) = rotation.Get(2, 3) = 0.0f;
    Matrix4x4f flipY;
    flipY.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
    Matrix4x4f reflection;
    MultiplyMatrices4x4(rotation, flipY, reflection);
    static const Tinctor::FastPropertyName kReflection("_Reflection");
    context.properties.SetMatrix(kReflection, reflection);

    UpdateDeviceWorldClipPlanes(*device);

    const float nearPlane = GetProjectionNear();
    const float farPlane = GetProjectionFar();
    // A far distance of 0 gives 1 instead of a division by zero. A far distance of 1000 gives
    // 0.001.
    const float invFar = farPlane == 0.0f ? 1.0f : 1.0f / farPlane;
    SetVector(values, "_ProjectionParams", device->GetInvertProjectionMatrix() ? -1.0f : 1.0f, nearPlane, farPlane, invFar);

    const Rectf screen = GetCameraRect(true);
    // The last two values are one plus the size of a pixel in relative units: a width of 200 gives
    // 1.005 and a height of 100 gives 1.01.
    SetVector(values, "_ScreenParams", screen.width, screen.height, 1.0f + 1.0f / screen.width, 1.0f + 1.0f / screen.height);

    // In double precision; 1/x is 1 when x is 0.
    const double invNearD = nearPlane == 0.0f ? 1.0 : 1.0 / (double)nearPlane;
    const double invFarD = farPlane == 0.0f ? 1.0 : 1.0 / (double)farPlane;
    // With near 0.5 and far 100 this gives x = 1 - 200 = -199 and y = 200, and after dividing by
    // far z = -1.99 and w = 2. Shaders use them as 1 / (x * depth + y): depth 0 gives 1/200, which
    // is near over far, and depth 1 gives 1.
    const double zc0 = 1.0 - (double)farPlane * invNearD;
    const double zc1 = (double)farPlane * invNearD;
    SetVector(values, "_ZBufferParams", (float)zc0, (float)zc1, (float)(zc0 * invFarD), (float)(zc1 * invFarD));

    // A last row of 0, 0, 0, 1 leaves w at 1, which is what makes a projection orthographic.
    // Testing the matrix and not the camera's setting gives the right answer for custom
    // projections as well.
    const bool orthoRow = P.Get(3, 0) == 0.0f && P.Get(3, 1) == 0.0f && P.Get(3, 2) == 0.0f && P.Get(3, 3) == 1.0f;
    // An orthographic size of 5 with an aspect of 2 gives 10 and 5. These two are filled in for
    // perspective cameras too, so shaders must look at the last value to tell the cases apart.
    SetVector(values, "qorva_OrthoParams", m_OrthographicSize * GetAspect(), m_OrthographicSize, 0.0f, orthoRow ? 1.0f : 0.0f);

    Matrix4x4f invProjection;
    Matrix4x4f::Invert_Full(P, invProjection);
    SetMatrix(values, "qorva_CameraProjection", P);
    SetMatrix(values, "qorva_CameraInvProjection", invProjection);

    // The mono eye's slots receive the same matrices as the built-in parameters, so code that
    // reads matrices by eye agrees with code that reads them by name.
    device->SetStereoMatrix(kMonoEye, kStereoMatrixInvProj, invProjection);
    device->SetStereoMatrix(kMonoEye, kStereoMatrixWorldToCamera, worldToCamera);
    device->SetStereoMatrix(kMonoEye, kStereoMatrixCameraToWorld, cameraToWorld);
}

// ---------------------------------------------------------------------------------------------
// Clears and the skybox

Material* Camera::GetSkyboxMaterial() const { return FindSkyboxMaterial(*this); }

// Turns the camera's clear mode into device flags. Modes not listed in the switch clear
// everything.
uint32_t Camera::CalculateClearFlags(bool colorOnly) const
{
    uint32_t flags = kGfxClearAll;
    switch ((int)m_ClearFlags)
    {
        case kSkybox:
            // The sky will cover the colour, so only depth and stencil need clearing. Without a
            // sky material nothing would cover it, and some devices prefer a full clear, so both
            // of these cases clear the colour too.
            flags = (GetSkyboxMaterial() != nullptr && !GetGraphicsCapabilities().prefersFullClears) ? uint32_t(kGfxClearDepth | kGfxClearStencil)
                                                                                                      : uint32_t(kGfxClearAll);
            break;
        case kDepthOnly: flags = kGfxClearDepth | kGfxClearStencil; break;
        case kDontClear: flags = 0; break;
        default: break;
    }
    // This only removes bits: depth-only mode combined with colorOnly leaves 0, not a colour
    // clear.
    if (colorOnly)
        flags &= kGfxClearColor;
    return flags;
}

// Clears the camera's rectangle for a caller that draws the sky separately, unlike Clear, which
// draws it at the end.
void Camera::ClearNoSkybox(bool colorOnly)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const uint32_t flags = CalculateClearFlags(colorOnly);
    if ((int)m_ClearFlags == kDontClear)
        return;
    // When a sky will be drawn the colour is transparent black, as the sky replaces it. Otherwise
    // the background colour is used, converted first in linear colour space because it is stored
    // as a gamma value.
    ColorRGBAf color = m_BackGroundColor;
    if ((int)m_ClearFlags == kSkybox && GetSkyboxMaterial() != nullptr)
        color = ColorRGBAf(0, 0, 0, 0);
    else if (GetActiveColorSpace() == kLinearColorSpace)
        color = GammaToLinearSpace(m_BackGroundColor);
    const RectInt rect = RectfToRectInt(GetRenderRectangle());
    // The scissor keeps the clear inside the camera's rectangle, so other cameras sharing the
    // target keep their image. It is switched off afterwards, or later draws would be cut to the
    // same rectangle.
    device->SetScissorRect(rect);
    GraphicsClear(flags, color, 1.0f, 0, GetDefaultPassContext());
    device->DisableScissor();
}

// Clears and then draws the sky in one call. In the don't-clear mode it returns before the sky,
// which loses nothing because RenderSkybox draws only in skybox mode.
void Camera::Clear()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || (int)m_ClearFlags == kDontClear)
        return;
    const RectInt rect = RectfToRectInt(GetRenderRectangle());
    device->SetScissorRect(rect);
    GraphicsClear(CalculateClearFlags(false), m_BackGroundColor, 1.0f, 0, GetDefaultPassContext());
    device->DisableScissor();
    RenderSkybox();
}

// Both sky events depend on there being a material: without one, command buffers attached before
// or after the skybox don't run at all.
void Camera::RenderSkybox()
{
    Material* material = (int)m_ClearFlags == kSkybox ? GetSkyboxMaterial() : nullptr;
    if (material == nullptr)
        return;
    ShaderPassContext& context = GetDefaultPassContext();
    RenderNodeQueue queue(kMemTempJobAlloc);
    InvokeRenderEventCB(kRenderCameraEventBeforeSkybox, context, queue);
    DrawSkybox(material, *this);
    InvokeRenderEventCB(kRenderCameraEventAfterSkybox, context, queue);
}

// ---------------------------------------------------------------------------------------------
// After the loop

void Camera::DoRenderPostLayers(CullResults& results, ShaderPassContext& context, bool)
{
    // Halos and flares are drawn first, so the render manager's layers end up on top of them.
    RenderHaloAndLensFlare(results, context, GetWorldToCameraMatrix());
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RenderPostLayers();
}

void Camera::RenderHaloAndLensFlare(CullResults& results, ShaderPassContext& context, const Matrix4x4f& view)
{
    if (HaloManager* halos = GetHaloManagerPtr())
        halos->RenderHalos(results, context, view);
    // The component is queried by its class id, which is what makes the static cast valid. Flares
    // need an enabled flare layer on the camera's own game object, while halos are drawn without
    // one.
    const FlareLayer* layer = static_cast<const FlareLayer*>(GetGameObject().QueryComponentImplementation(kClassIDFlareLayer));
    if (layer != nullptr && layer->GetEnabled())
        GetFlareManager().RenderFlares(view);
}

void Camera::DoRenderGUILayer()
{
    GUILayer* layer = static_cast<GUILayer*>(GetGameObject().QueryComponentImplementation(kClassIDGUILayer));
    if (layer != nullptr && layer->GetEnabled())
        layer->RenderGUILayer();
}

// Gives back what one render borrowed. It accepts null results, in which case the lights' command
// buffers are left alone and only the camera's own state is released. The scoped call below names
// the free function for the render loop; without the two colons the name would resolve to this
// method.
void Camera::CleanupAfterRendering(CullResults* results)
{
    if (results != nullptr)
        for (CameraLight& light : results->cameraLights.lights)
            if (light.data != nullptr)
                light.data->GetCommandBuffers().CleanupAll();
    m_RenderEvents->CleanupAll();
    ForgetPendingShadowMapLight();
    ::CleanupAfterRendering(*m_RenderLoop);
    // While the camera renders in stereo the shadow maps are kept, so the render of the other eye
    // can find them in the cache. The first clean-up outside stereo returns them all to the pool.
    if (!m_IsRenderingStereo)
        ReleaseAll(*m_ShadowCache);
    // The depth textures of the render go back to the pool.
    for (RenderTexture** texture : {&m_DepthTexture, &m_DepthNormalsTexture})
        if (*texture != nullptr)
        {
            // The member is cleared along with the release, so the next render does not hand the
            // same texture back again.
            GetTempBufferPool().ReleaseTempBuffer(*texture);
            *texture = nullptr;
        }
}

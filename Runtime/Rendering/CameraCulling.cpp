// The camera's side of culling: guards, "OnPreCull", the culling parameters from the camera's
// matrices and layer settings, the renderer arrays of the scene and the camera, then scene culling.
#include "Rendering/Camera.h"

#include "Foundation/Log/Log.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/Culling/RendererUpdates.h"
#include "Rendering/Culling/SceneCulling.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderTags.h"

// Runs culling for one camera: the two entry points here turn a request into flags, and CustomCull
// does the work in a fixed order. It runs the pre-cull callbacks, derives parameters from the
// camera's matrices, refreshes the scene's renderers, gathers the renderer arrays, chooses the
// replacement shader and then culls the scene. All state for the run lives in the caller's
// CullResults, which ends up holding pointers into itself, so it has to stay in place while they
// are used.
void Camera::Cull(CullResults& results, bool stereo)
{
    CameraCullingParameters parameters = {};
    parameters.camera = this;
    // With the other fields zeroed and no replacement shader in the request,
    // ChooseReplacementShader falls through to the camera's own shader and tag; -1 stands for no
    // tag.
    parameters.replacementTag = -1;
    parameters.cullFlag = kCullFlagNeedsLighting | (GetUseOcclusionCulling() ? kCullFlagOcclusionCull : 0) | (stereo ? kCullFlagStereo : 0);
    CustomCull(parameters, results);
}

// Unlike Cull, this sets the flag that lets CustomCull go on for an inactive or disabled camera,
// and it never asks for stereo. The tag counts only together with a non-null shader.
void Camera::StandaloneCull(Shader* replacementShader, int replacementTag, CullResults& results)
{
    CameraCullingParameters parameters = {};
    parameters.camera = this;
    parameters.replacementShader = replacementShader;
    parameters.replacementTag = replacementTag;
    parameters.cullFlag = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | (GetUseOcclusionCulling() ? kCullFlagOcclusionCull : 0);
    CustomCull(parameters, results);
}

void Camera::CustomCull(const CameraCullingParameters& parameters, CullResults& results)
{
    if (m_IsCulling)
    {
        ErrorStringObject("Recursive culling with the same camera is not possible.", this);
        return;
    }
    // Checked before the callbacks, so a camera that cannot render sends no pre-cull message and
    // leaves the results untouched.
    if (!IsValidToRender())
        return;
    MessageData none;
    GetGameObject().SendMessageAny(kPreCull, none);
    FireManagedCameraEvent(kCameraEventPreCull);
    // Read after the callbacks because they may disable the camera or deactivate its object. The
    // matrices are also computed later, so changes a callback makes to the camera still count in
    // this cull.
    const bool active = GetGameObject().IsActive() && GetEnabled();
    if (!active && (parameters.cullFlag & kCullFlagForceEvenIfCameraIsNotActive) == 0)
        return;
    // Set only once the early returns are behind, as nothing past this point returns before the
    // flag is cleared at the end. An earlier return with the flag set would block every later cull
    // of this camera.
    m_IsCulling = true;

    PrepareCullingParameters(parameters, CalculateRenderingPath(), results);
    SceneCullingParameters& scene = results.sceneCullParameters;
    if (results.sceneCullingOutput.useOcclusionCulling)
        ScheduleOcclusionQueryJobs(results, scene);
    // Renderer updates and pending bounds must be applied before the renderer arrays are gathered
    // below, or culling would test stale bounds.
    UpdateAllRenderers(false);
    if (RendererScene* rendererScene = GetRendererScenePtr())
        rendererScene->ApplyPendingBoundsUpdates();
    // Terrains queue their patches for this camera before its renderer lists are gathered.
    if (ITerrainManager* terrains = GetITerrainManager(); terrains != nullptr && scene.cullingMask != 0)
        terrains->CullAllTerrains(*this, scene.cullingMask);
    PrepareCullingParametersRendererArrays(parameters, results);

    // A replacement shader given with the request wins over the camera's own.
    ChooseReplacementShader(parameters, results);

    CullScene(scene, this, results);
    // Callers can tell a finished cull from one that was refused, since the early returns above do
    // not touch this flag.
    results.isCulled = true;
    m_IsCulling = false;
}

void Camera::ChooseReplacementShader(const CameraCullingParameters& parameters, CullResults& results) const
{
    // Reset first, so a CullResults that is reused does not keep the shader or tag of its previous
    // cull.
    results.shaderReplace = nullptr;
    results.replacementTag = -1;
    if (parameters.replacementShader != nullptr)
    {
        results.shaderReplace = parameters.replacementShader;
        results.replacementTag = parameters.replacementTag;
        return;
    }
    Shader* own = GetReplacementShader();
    if (own == nullptr)
        return;
    results.shaderReplace = own;
    // An empty tag name becomes -1 rather than being looked up as a tag.
    results.replacementTag = m_ReplacementTag.empty() ? -1 : GetShaderTagID(m_ReplacementTag.c_str());
}

Shader* Camera::GetReplacementShader() const { return PPtr<Shader>::FromInstanceID(m_ReplacementShader).Dereference(); }

void Camera::PrepareCullingParameters(const CameraCullingParameters& parameters, int renderingPath, CullResults& results)
{
    RendererScene* scene = GetRendererScenePtr();
    OcclusionData* occlusionData = nullptr;
    if (scene != nullptr && (parameters.cullFlag & kCullFlagOcclusionCull) != 0)
        occlusionData = scene->GetOcclusionData();
    // Has to come before occlusionVisibility is read below. It also runs with null data when the
    // scene is missing or occlusion culling was not requested.
    results.PrepareOcclusionVisibility(occlusionData);

    SceneCullingParameters& p = results.sceneCullParameters;
    CalculateCullingParameters(p);
    p.cullingOutput = &results.sceneCullingOutput;
    p.occlusionSingleJob = parameters.occlusionSingleJob;
    p.occlusionQueryOption = parameters.occlusionQueryOption;
    // Occlusion data is passed on only if a visibility buffer exists for it. The
    // useOcclusionCulling flag set at the end follows from this pointer, and CustomCull uses that
    // flag to decide whether to schedule the query jobs.
    p.occlusionData = results.sceneCullingOutput.occlusionVisibility != nullptr ? occlusionData : nullptr;
    p.portalStates = scene != nullptr ? scene->GetPortalStates() : nullptr;
    p.cameraType = GetCameraType();
    p.cullLights = (parameters.cullFlag & kCullFlagNeedsLighting) != 0;
    p.filterMixedLightCasters = true;
    p.renderPath = renderingPath;
    p.stereo = (parameters.cullFlag & kCullFlagStereo) != 0;
    results.sceneCullingOutput.useOcclusionCulling = p.occlusionData != nullptr;
}

void Camera::PrepareCullingParametersRendererArrays(const CameraCullingParameters&, CullResults& results)
{
    SceneCullingParameters& p = results.sceneCullParameters;
    if (RendererScene* scene = GetRendererScenePtr())
    {
        p.renderers[kStaticRenderers] = scene->GetStaticCullData();
        p.renderers[kDynamicRenderers] = scene->GetDynamicCullData();
        p.renderers[kSceneIntermediateRenderers] = scene->GetIntermediateRenderers().GetCullData();
    }
    p.renderers[kCameraIntermediateRenderers] = GetIntermediateRenderers().GetCullData();
    // The near trees of the terrains this camera drew.
    results.treeSceneNodes.resize_uninitialized(0);
    results.treeBoundingBoxes.resize_uninitialized(0);
    if (ITerrainManager* terrains = GetITerrainManager(); terrains != nullptr && p.cullingMask != 0)
        terrains->AddTreeRenderersForCulling(*this, results.treeSceneNodes, results.treeBoundingBoxes);
    // Nodes and bounds are parallel arrays owned by the results. Their addresses are taken after
    // the terrains have appended, because growing an array can move its storage.
    RendererCullData trees;
    trees.nodes = results.treeSceneNodes.data();
    trees.bounds = results.treeBoundingBoxes.data();
    trees.count = results.treeSceneNodes.size();
    p.renderers[kTreeRenderers] = trees;
    results.AllocateVisibleLists();
    // The LOD sources decide which level of every LOD group this camera shows (without them every
    // level counts as active).
    results.lodDataArrays.resize_uninitialized(0);
    if (CameraLODDataFunction lod = GetCameraLODDataFunction())
        lod(*this, p.lodParams, results.lodDataArrays);
    // Taken after the callback has filled the array, for the same reason; an empty array is passed
    // as null.
    p.lodData = results.lodDataArrays.empty() ? nullptr : results.lodDataArrays.data();
}

// Builds the planes from the culling matrix, which may be overridden, while the position comes
// from the transform. The position must be set before the LOD parameters copy it.
void Camera::CalculateCullingParameters(CullingParameters& p) const
{
    const Matrix4x4f& cullingMatrix = GetCullingMatrix();
    p.worldToClipMatrix = cullingMatrix;
    p.position = GetCameraTransform().GetPosition();

    Plane planes[6];
    float farBase = 0.0f;
    // farBase receives the far plane's constant without the far distance, so that
    // CalculateFarCullDistances can add a separate distance for each layer.
    CalculateFrustumPlanes(planes, cullingMatrix, m_FarClip, farBase, false);

    LODParameters lod;
    lod.cameraPosition = p.position;
    lod.fieldOfView = GetFov();
    lod.orthoSize = m_OrthographicSize;
    lod.cameraPixelHeight = (int32_t)GetCameraRect(false).height;
    lod.isOrthographic = m_Orthographic ? 1 : 0;
    p.Init(m_Orthographic, lod, GetCullingMask(), planes, 6);

    // Spherical culling takes the plain layer distances, and a zero stays zero. Planar culling
    // needs plane constants instead, so there each distance is offset by farBase and a zero is
    // replaced by the far clip distance.
    if (m_LayerCullSpherical)
    {
        for (int i = 0; i < kNumLayers; ++i)
            p.layerFarCullDistances[i] = m_LayerCullDistances[i];
        p.layerCull = kLayerCullSpherical;
    }
    else
    {
        CalculateFarCullDistances(p.layerFarCullDistances, farBase);
        p.layerCull = kLayerCullPlanar;
    }
}

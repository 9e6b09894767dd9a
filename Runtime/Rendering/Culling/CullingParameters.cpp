/*
 * Fills and resets the parameter records a culling pass reads, and keeps the two process-wide LOD
 * hooks. A record starts cleared; Init then sets the camera values and hands the planes to
 * SetCullingPlanes, which stores a plain copy and a packed copy that must stay in step. The hooks
 * are plain globals, null until installed.
 */
#include "Rendering/Culling/CullingParameters.h"

#include "Math/Geometry/Intersection.h"

#include <cstring>

CullingParameters::CullingParameters()
{
    // Plain data: zero everything, as every culling pass starts from a cleared record.
    std::memset(static_cast<void*>(this), 0, sizeof(CullingParameters));
}

void CullingParameters::Init(bool orthographic, const LODParameters& lod, uint32_t mask, const Plane* planes, int planeCount)
{
    isOrthographic = orthographic;
    lodParams = lod;
    SetCullingPlanes(planes, planeCount);
    cullingMask = mask;
    layerCull = kLayerCullNone;
}

void CullingParameters::SetCullingPlanes(const Plane* planes, int planeCount)
{
    if (planeCount < 0)
        planeCount = 0;
    // Planes past the tenth are dropped: a count of 12 keeps the first 10.
    if (planeCount > kMaxCullingPlanes)
        planeCount = kMaxCullingPlanes;
    for (int i = 0; i < planeCount; ++i)
        cullingPlanes[i] = planes[i];
    cullingPlaneCount = planeCount;
    PackPlanesByFour(cullingPlanes, planeCount, optimizedCullingPlanes);
}

SceneCullingParameters::SceneCullingParameters()
{
    // The base constructor clears just the camera part, so a field added to the scene part needs
    // its own reset here.
    std::memset(static_cast<void*>(reservedMatrices), 0, sizeof(reservedMatrices));
    for (RendererCullData& array : renderers)
        array = RendererCullData();
    lodData = nullptr;
    filterMixedLightCasters = false;
    cullLights = false;
    stereo = false;
    renderPath = 0;
    cameraType = 0;
    cullingOutput = nullptr;
    occlusionData = nullptr;
    portalStates = nullptr;
    occlusionSingleJob = 0;
    occlusionQueryOption = 0;
    customCull = nullptr;
    customCullUserData = nullptr;
}

namespace
{
CameraLODDataFunction gCameraLODData = nullptr;
CameraLODCleanupFunction gCameraLODCleanup = nullptr;
}  // namespace

void SetCameraLODDataFunctions(CameraLODDataFunction get, CameraLODCleanupFunction cleanup)
{
    gCameraLODData = get;
    gCameraLODCleanup = cleanup;
}

CameraLODDataFunction GetCameraLODDataFunction() { return gCameraLODData; }
CameraLODCleanupFunction GetCameraLODCleanupFunction() { return gCameraLODCleanup; }

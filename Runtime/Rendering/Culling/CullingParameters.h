#pragma once
// The parameters of one culling pass: the camera-level part (planes, layers, distances, LOD
// inputs) and the scene part (the five renderer arrays, LOD data, occlusion and options).

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"
#include "Rendering/Culling/CullingTypes.h"

#include <cstdint>

struct CullingOutput;
struct OcclusionData;
struct OcclusionPortalStates;

enum
{
    kMaxCullingPlanes = 10,
    kMaxOptimizedCullingPlanes = 12,
    kCullingLayerCount = 32
};

enum LayerCullMode
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2
};

struct LODParameters
{
    Vector3f cameraPosition;
    float fieldOfView;
    float orthoSize;
    int32_t cameraPixelHeight;
    int32_t isOrthographic;
};

// One entry per LOD source: the active level mask byte and the fade value of each LOD group
// record (culling reads the masks, render-node preparation the fades).
struct LODDataArray
{
    const uint8_t* activeLODMask;
    const float* lodFades;
    uint32_t count;
};

class Camera;
// The LOD sources' data for a camera's culling, installed by the LOD group module (without it the
// camera has none and every level counts as active); the second function forgets a camera.
typedef void (*CameraLODDataFunction)(const Camera& camera, const LODParameters& parameters, dynamic_array<LODDataArray>& out);
typedef void (*CameraLODCleanupFunction)(const Camera& camera);
void SetCameraLODDataFunctions(CameraLODDataFunction get, CameraLODCleanupFunction cleanup);
CameraLODDataFunction GetCameraLODDataFunction();
CameraLODCleanupFunction GetCameraLODCleanupFunction();

struct CullingParameters
{
    bool isOrthographic;
    LODParameters lodParams;
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount;
    uint32_t cullingMask;
    float layerFarCullDistances[kCullingLayerCount];
    int32_t layerCull;
    Vector3f lightDir;
    PlanesByFour optimizedCullingPlanes[kMaxOptimizedCullingPlanes / 4];
    Matrix4x4f worldToClipMatrix;
    Vector3f position;

    CullingParameters();
    void Init(bool orthographic, const LODParameters& lod, uint32_t mask, const Plane* planes, int planeCount);
    // Copies the planes and packs them four at a time (the last plane fills the last group).
    void SetCullingPlanes(const Plane* planes, int planeCount);
    int GetOptimizedPlaneCount() const { return ((cullingPlaneCount + 3) / 4) * 4; }
};

// The optional extra test run on each range's survivors; it may shrink the list.
typedef void (*CustomCullFunction)(const SceneNode* nodes, const AABB* bounds, IndexList& visible, void* userData);

struct SceneCullingParameters : CullingParameters
{
    Matrix4x4f reservedMatrices[2];
    RendererCullData renderers[kRendererArrayCount];
    const LODDataArray* lodData;
    bool filterMixedLightCasters;
    bool cullLights;
    bool stereo;
    int32_t renderPath;
    int32_t cameraType;
    CullingOutput* cullingOutput;
    OcclusionData* occlusionData;
    OcclusionPortalStates* portalStates;
    intptr_t occlusionSingleJob;
    int32_t occlusionQueryOption;
    CustomCullFunction customCull;
    void* customCullUserData;

    SceneCullingParameters();
};

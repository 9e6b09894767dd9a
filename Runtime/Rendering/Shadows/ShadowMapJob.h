#pragma once
// The shadow map of one light for one camera render: whether the light gets a map, its size and
// format, which casters draw into it, and the view, projection and world-to-shadow matrices it is
// drawn and sampled with. Directional lights split the map into up to four cascades (tiles), spot
// lights use one perspective view, point lights six cube faces. A job is made on the main thread
// by `ScheduleShadowCulling` and finished on a worker (`ShadowMapJob::Run`); the render loops wait
// on its fence before they draw the map.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Rendering/Culling/ShadowCulling.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include <atomic>
#include <cstdint>

class BaseRenderer;
class LightData;
class Shader;
class SharedMaterialData;
struct CameraLight;
struct CullResults;

enum { kMaxShadowCascades = 4 };

struct ShadowCascadeInfo
{
    bool valid;
    Matrix4x4f lightToWorld;
    Matrix4x4f worldToLightView;
    Matrix4x4f projection;
    Matrix4x4f worldToClip;
    Matrix4x4f worldToShadowTexture;
    Vector3f sphereCenter;
    float sphereRadius;
    float texelSizeX, texelSizeY;
    float splitNear, splitFar;
    float projectionNear, projectionFar;
};

struct ShadowCasterRecord
{
    const AABB* bounds;      // the node's world bounds
    float lodFade;
    uint32_t nodeIndex;
    uint32_t visibilityMask;  // bit c: visible in cascade c (bit 0 per face for point lights)
    uint32_t firstDraw, endDraw;
};

// A renderer of the light's caster lists and its place in them (the lists one after another).
struct ShadowCasterSource
{
    const BaseRenderer* renderer;
    uint32_t position;
};

struct ShadowCasterDraw
{
    int32_t subsetIndex;
    int32_t subShaderIndex;  // whose shadow caster pass is drawn
    Shader* shader;
    SharedMaterialData* material;
};

// The quality values a job copies when it is made.
struct ShadowQualityValues
{
    int shadows = 0;
    int projection = 1;
    float distance = 0.0f;
    int resolution = 0;
    int cascades = 1;
    float cascade2Split = 1.0f / 3.0f;
    Vector3f cascade4Split = Vector3f(0.0667f, 0.2f, 0.467f);
    float nearPlaneOffset = 2.0f;
};

struct ShadowMapJob
{
    std::atomic<int32_t> refCount;
    LightData* light;                  // one reference held
    const MinMaxAABB* receiverBounds;  // the caller's
    int projectionMode;
    int width, height;
    bool cube;
    int resolutionShift;
    int explicitResolution;
    float nearPlaneOffset;
    int format;
    Matrix4x4f stableFitProjection;
    Matrix4x4f stableFitCameraToWorld;
    MinMaxAABB casterBounds;
    ShadowCullData camera;
    dynamic_array<ShadowCasterRecord> casters;
    dynamic_array<ShadowCasterDraw> draws;
    // The renderers of the light's caster lists in list order: the records follow that order,
    // whatever order the nodes were prepared in (worker count, renderers left to the main thread).
    dynamic_array<ShadowCasterSource> casterSources;
    // Light values copied when the job runs.
    int lightType;
    float range;
    int shadowType;
    float bias, normalBias;
    Vector3f lightPosition;
    Vector3f lightForward;
    float lightNearPlane;
    RenderNodeQueue nodes;
    JobFence fence;
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    ShadowCascadeInfo cascades[kMaxShadowCascades];
    Vector4f splitSpheres[kMaxShadowCascades];
    float splitDistances[kMaxShadowCascades + 1];
    float splitFractions[kMaxShadowCascades + 1];
    int columns, rows, tileWidth, tileHeight, cascadesDone, cascadeCount;
    Matrix4x4f faceViews[6];
    Matrix4x4f faceProjections[6];
    Vector3f faceDirections[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;
    bool cascadesAllowed;
    ShadowQualityValues quality;

    ShadowMapJob(LightData& light, const MinMaxAABB& receivers, const ShadowCullData& camera, const ShadowQualityValues& quality);
    ~ShadowMapJob();
    ShadowMapJob(const ShadowMapJob&) = delete;
    ShadowMapJob& operator=(const ShadowMapJob&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops a reference; the last one destroys the job.
    void Release();

    // The cascade count, split distances and fractions, projection mode and quality values.
    void SetupCascades();
    // Notes the renderers of the caster lists (one per renderer array) in their order.
    void SetCasterSources(const IndexList* casterLists, const RendererCullData* renderers);
    // The records of the nodes that draw a caster pass, in the order of the caster sources (node
    // order without them).
    void CollectCasters();
    void Run();
    // The step of Run after the casters: the six face views of a point light, the spot view and
    // world-to-shadow matrix of a spot light, the cascades of a directional light.
    void CalculateLightMatrices();
    // The directional step of Run: tile layout, cascades, world-to-shadow matrices and spheres.
    void CalculateCascades();
    bool CalculateCascade(int index, int tileWidth, int tileHeight, const MinMaxAABB& casterBounds, ShadowCascadeInfo& out);
};

// What the shadow code reads of the device and the graphics settings, set by the player at start.
struct ShadowDeviceInfo
{
    bool renderTextures = true;
    bool depthRenderTextures = true;
    bool cubeRenderTextures = true;
    bool nativeShadowMaps = true;
    bool pointShadowsAsARGB32 = false;
    bool rFloat = true, rgFloat = true, rHalf = true, argb32 = true;
    float videoMemoryMB = 512.0f;
    float usedMemoryBytes = 0.0f;
    int maxRenderTextureSize = 4096;
    int maxCubeMapSize = 4096;
    bool useCascadedShadowMaps = false;  // the graphics tier's setting
};
// The graphics tier's shadow settings, read from the loaded GraphicsSettings (tests install their own).
struct ShadowTierSettings
{
    bool useCascadedShadowMaps = false;
    Shader* screenSpaceShadows = nullptr;
};
typedef ShadowTierSettings (*ShadowTierSettingsFunction)();
// Null puts the reader of GraphicsSettings back.
void SetShadowTierSettingsFunction(ShadowTierSettingsFunction function);
ShadowTierSettings GetShadowTierSettings();

// The renderer-type culling callbacks for a light's casters (types without listeners are skipped).
void InvokeShadowCasterCullingCallbacks(const IndexList* casters, const SceneCullingParameters& scene, const LightData& light);

// The device's answers (from the graphics capabilities and the graphics settings).
ShadowDeviceInfo GetShadowDeviceInfo();
// The quality level's shadow values.
ShadowQualityValues GetShadowQualityValues();

// True when the device can draw shadow maps and the quality level has shadows (and, with the check,
// a positive shadow distance).
bool IsShadowRenderingAvailable(bool checkDistance);
bool DeviceSupportsShadows();

void CalculateShadowSplitDistances(float nearDistance, float farDistance, int count, const ShadowQualityValues& quality, float distances[5],
                                   float fractions[5]);

// Size of a light's map: light is the camera light entry (its screen rectangles and settings).
int CalculateShadowMapSize(const ShadowCullData& camera, const CameraLight& light, int resolutionShift, int explicitResolution,
                           const ShadowDeviceInfo& device);

// Makes and schedules the job of one shadowed light (its index in the results' shadowed lights);
// null when the light gets no map this frame.
ShadowMapJob* ScheduleShadowCulling(CullResults& results, int shadowedLightIndex, const MinMaxAABB& receiverBounds);

// The per-cascade caster masks of a directional light.
void ComputeCascadeCasterMasks(dynamic_array<ShadowCasterRecord>& casters, const ShadowCascadeInfo* cascades, int cascadeCount,
                               const Vector3f& lightRight, const Vector3f& lightUp, const Vector3f& lightDirection, const ShadowCullData& data,
                               int lightType);

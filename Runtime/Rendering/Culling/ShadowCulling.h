#pragma once
// The camera side of shadow culling: the lights whose shadows are culled, the camera data every shadow step
// reads (`ShadowCullData`), the shadow cull sphere, the shadow fade values, the shadow range
// test the forward loop uses for receivers, and the culling of every shadowed light's casters:
// the renderers that may throw a shadow into the view, culled in jobs against planes built from
// the view frustum's silhouette as the light sees it.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobFence.h"
#include "Math/Geometry/AABB.h"
#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"

#include "Rendering/Culling/CullingParameters.h"

#include <cstdint>

class Camera;
class CameraLightList;
class Shader;
struct CullResults;
struct RenderLightSet;
struct SceneCullingParameters;

struct ShadowCullData
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f clipToWorld;
    Matrix4x4f shadowCullWorldToClip;
    Matrix4x4f cameraWorldToClip;
    Matrix4x4f stereoWorldToClip[2];
    Matrix4x4f implicitProjection;
    Matrix4x4f cullingMatrix;
    uint32_t cullingMask;
    Vector3f cameraPosition;
    Vector3f viewDirection;
    float viewWidth, viewHeight;
    bool stereo, orthographic;
    float orthographicSize;
    int32_t viewHeightForLOD;
    float farPlaneOffset;
    Plane cameraCullPlanes[6];
    Plane shadowCullPlanes[6];
    Vector3f shadowCullCenter;
    float shadowCullRadius;
    float shadowCullSquareRadius;
    bool useSphereCulling;
    float shadowDistance, projectionNear, projectionFar, cameraNear, cameraFar, fieldOfView, aspect;
    float shadowDistanceOverProjectionFar;
    float layerCullDistances[32];
    bool layerCullSpherical;
    Shader* replacementShader;
    int replacementTag;
    const SceneCullingParameters* sceneParameters;

    // Whether a box can receive shadows: inside the shadow cull sphere when there is one, else not
    // wholly behind the shadow distance's far plane.
    bool IsInShadowRange(const AABB& box) const;
};

// One light whose shadow casters are culled: its entry in the camera light list, one caster list
// per renderer array (capacity = the array's length, memory of the results), the fence of its
// caster jobs and the culling parameters made for the light.
struct ShadowedLight
{
    int32_t activeLightIndex;
    IndexList casters[kRendererArrayCount];
    JobFence fence;
    CullingParameters cullingParameters;
    // What the caster jobs read of the light.
    int32_t lightType;
    uint32_t layerMask;       // light culling mask & camera culling mask
    bool mixedLightFilter;    // casters with a static lightmap are left to the baked shadows
    Vector3f lightPosition;
    float lightRange;
    float spotCotangent;
    Matrix4x4f lightWorldToLocal;
};

// Marks the shadowed lights among entries [first, end) of the list: each shadow candidate with
// a shadow type gets the next shadowed-light index, the others -1.
void AddShadowedLights(CameraLightList& lights, dynamic_array<ShadowedLight>& shadowed, int first, int end);

enum { kMaxShadowCasterPlanes = 10 };
// Planes that bound the space from which a light can throw a shadow into a frustum (given as left,
// right, bottom, top, near, far): the frustum planes facing the light and planes through the
// frustum's silhouette edges as the light sees them. `excludedPlanes` has bit i set for frustum
// plane i that must not be used. Returns the number of planes written (at most 10).
int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
                                       float nearFraction, float farFraction, int lightType, const Vector3f& lightPositionOrDirection,
                                       uint32_t excludedPlanes, Plane out[kMaxShadowCasterPlanes]);

// Whether a culled renderer may cast into the light's shadow map: it casts shadows, it is not
// left to baked shadows, its layer is lit by the light and seen by the camera, and it lies within
// its layer's cull distance.
bool IsShadowCaster(const SceneNode& node, const AABB& box, const ShadowCullData& data, const ShadowedLight& light);

// The shadow step of scene culling (after the lights are culled): the camera's shadow data, the
// shadowed directional lights and, when the quality level has shadows, the shadowed spot and point
// lights that touch the view, each with caster jobs scheduled into its fence.
void CullShadowCasters(const Camera& camera, SceneCullingParameters& parameters, CullResults& results);
// Waits for every shadowed light's caster jobs (the lists stay).
void SyncShadowCasterJobs(CullResults& results);
// Waits for every shadowed light's jobs and frees the caster lists and the shadow data.
void ReleaseShadowCasters(CullResults& results);

// The camera side of shadow culling (shadow distance, projection and culling from the quality level).
void PrepareShadowCullData(const Camera& camera, const SceneCullingParameters& parameters, Shader* replacement, int replacementTag,
                           float shadowDistance, int shadowProjection, ShadowCullData& out);

float ShadowSphereOffsetFraction(bool orthographic, float fieldOfView);
// Centre and radius of the shadow cull sphere; false when the projection is close fit (0).
bool CalculateShadowCullingSphere(const Vector3f& position, const Vector3f& forward, bool orthographic, float fieldOfView, float shadowDistance,
                                  int shadowProjection, Vector3f& center, float& radius);
// As above, for the loops: the radius is the shadow distance when no sphere is used.
void GetShadowCullingSphere(const Vector3f& position, const Vector3f& forward, bool orthographic, float fieldOfView, float shadowDistance,
                            int shadowProjection, Vector3f& center, bool& valid, float& distance, float& radius);
Vector4f CalculateShadowFadeParameters(float cameraFar, float strength, float shadowDistance, float fadeDistance);

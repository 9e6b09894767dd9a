#pragma once
// The camera side of shadow culling: the lights whose shadows are culled, the camera data every shadow step
// reads (`ShadowCullData`), the shadow cull sphere, the shadow fade values and the shadow range
// test the forward loop uses for receivers. Shadow caster culling joins here with the shadow maps.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Geometry/AABB.h"
#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector3.h"
#include "Math/Vector4.h"

#include <cstdint>

class Camera;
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

struct ShadowedLight
{
    int32_t activeLightIndex;
};

// Marks the shadowed lights among entries [first, end) of the set: each shadow candidate with
// a shadow type gets the next shadowed-light index, the others -1.
void AddShadowedLights(RenderLightSet& lights, dynamic_array<ShadowedLight>& shadowed, int first, int end);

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

/*
 * Collects the camera data that shadow culling reads into one ShadowCullData and derives the
 * shadow range from it. PrepareShadowCullData fills the struct and settles whether that range is a
 * sphere ahead of the camera or the space in front of a far plane; IsInShadowRange relies on that
 * choice, so the struct must be filled first. AddShadowedLights numbers the lights that get a
 * caster record. The sphere and fade functions are plain arithmetic on their arguments and keep no
 * state.
 */
#include "Rendering/Culling/ShadowCulling.h"

#include "Math/Geometry/Intersection.h"
#include "Rendering/Camera.h"
#include "Rendering/CullResults.h"
#include "Rendering/Lighting/LightCulling.h"
#include "Rendering/Lighting/LightData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Its square, 1e30, still fits in a float, so the squared radius stays finite too.
const float kNoSphereRadius = 1e15f;

// A vector no longer than 1e-5 comes back as zero, which avoids dividing by a length near zero.
Vector3f ShadowCullNormalized(const Vector3f& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 1e-5f ? Vector3f(v.x / len, v.y / len, v.z / len) : Vector3f(0, 0, 0);
}

float ShadowCullLengthSq(const Vector3f& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Adds the box's reach along the plane normal to the signed distance of its centre, so only a box
// with every corner behind counts. With normal (0, 0, -1), plane.d 50 and a centre at z = 52, d is
// -2: a half extent of 1 gives -1 (behind), one of 3 gives 1 (not behind).
bool ShadowCullBoxBehindPlane(const AABB& box, const Plane& plane)
{
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    const Vector3f& n = plane.normal;
    const float d = n.x * c.x + n.y * c.y + n.z * c.z + plane.d;
    const float r = std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
    return d + r < 0.0f;
}

// Whether the world-to-clip matrix is a plain perspective around the camera position: the far
// corner of each frustum edge lies within 10 % of the edge length of the near corner pushed out
// by projection far / projection near.
bool ShadowCullIsPlainPerspective(const Matrix4x4f& clipToWorld, const Vector3f& position, float projectionNear, float projectionFar)
{
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners)
    {
        Vector3f nearCorner, farCorner;
        clipToWorld.PerspectiveMultiplyPoint3(Vector3f(c[0], c[1], -1.0f), nearCorner);
        clipToWorld.PerspectiveMultiplyPoint3(Vector3f(c[0], c[1], 1.0f), farCorner);
        // Edges that meet at the camera position grow in proportion to depth, so scaling the near
        // corner's offset by far / near must land on the far corner.
        const Vector3f expected = position + (nearCorner - position) * (projectionFar / projectionNear);
        // Both lengths are squared, hence 0.01 for a tolerance of 10 %.
        if (ShadowCullLengthSq(farCorner - expected) > 0.01f * ShadowCullLengthSq(farCorner - nearCorner))
            return false;
    }
    return true;
}
}  // namespace

bool ShadowCullData::IsInShadowRange(const AABB& box) const
{
    if (!useSphereCulling)
        return !ShadowCullBoxBehindPlane(box, shadowCullPlanes[5]);
    // A centre inside the sphere settles the answer cheaply; the exact test is left for boxes that
    // may just reach in.
    if (ShadowCullLengthSq(box.GetCenter() - shadowCullCenter) < shadowCullSquareRadius)
        return true;
    return IntersectAABBSphere(box, Sphere(shadowCullCenter, shadowCullRadius));
}

void AddShadowedLights(CameraLightList& list, dynamic_array<ShadowedLight>& shadowed, int first, int end)
{
    for (int i = first; i < end && i < (int)list.lights.size(); ++i)
    {
        CameraLight& light = list.lights[(size_t)i];
        if (light.shadowRange && light.data != nullptr && light.data->m_Shadows.m_Type != kShadowsNone)
        {
            // Taken before the push, so the index equals the position of the new record. Records
            // are appended, so a second call for another range carries the numbering on.
            light.shadowedLightIndex = (int32_t)shadowed.size();
            ShadowedLight record{};
            record.activeLightIndex = i;
            shadowed.push_back(record);
        }
        else
            light.shadowedLightIndex = -1;
    }
}

// The field of view is in degrees: 60 gives 0.4 * (1 - 60 / 180) = 0.267, and 180 or more gives 0,
// which centres the sphere on the camera.
float ShadowSphereOffsetFraction(bool orthographic, float fov)
{
    if (orthographic)
        return 0.4f;
    return 0.4f * std::max(0.0f, std::min(1.0f, 1.0f - fov / 180.0f));
}

// Offset and radius add up to the shadow distance, so the sphere ends exactly there along a unit
// `forward`. For distance 100 and a fraction of 0.267 the centre lies 26.7 ahead and the radius is
// 73.3. On false, center and radius are left untouched and the caller must set them.
bool CalculateShadowCullingSphere(const Vector3f& position, const Vector3f& forward, bool orthographic, float fov, float shadowDistance,
                                  int shadowProjection, Vector3f& center, float& radius)
{
    if (shadowProjection == 0)
        return false;
    const float c = ShadowSphereOffsetFraction(orthographic, fov);
    center = position + forward * (c * shadowDistance);
    radius = (1.0f - c) * shadowDistance;
    return true;
}

void GetShadowCullingSphere(const Vector3f& position, const Vector3f& forward, bool orthographic, float fov, float shadowDistance,
                            int shadowProjection, Vector3f& center, bool& valid, float& distance, float& radius)
{
    distance = shadowDistance;
    valid = CalculateShadowCullingSphere(position, forward, orthographic, fov, shadowDistance, shadowProjection, center, radius);
    if (!valid)
    {
        center = Vector3f(0, 0, 0);
        radius = shadowDistance;
    }
}

Vector4f CalculateShadowFadeParameters(float cameraFar, float strength, float D, float F)
{
    const float x = 1.0f - strength;
    if (F > 0.0f)
    {
        const float z = 1.0f / (0.2f * D);
        // For a distance t, t * z + w rises from 0 at F - 0.2 * D to 1 at F. With D = F = 100, z
        // is 0.05 and w is -4: 80 gives 0 and 100 gives 1. The other branch makes the same sum a
        // constant 1.
        return Vector4f(x, cameraFar / D, z, -(F - 0.2f * D) * z);
    }
    return Vector4f(x, std::numeric_limits<float>::infinity(), 0.0f, 1.0f);
}

void PrepareShadowCullData(const Camera& camera, const SceneCullingParameters& parameters, Shader* replacement, int replacementTag,
                           float shadowDistance, int shadowProjection, ShadowCullData& d)
{
    d.cameraToWorld = camera.GetCameraToWorldMatrix();
    d.viewDirection = ShadowCullNormalized(d.cameraToWorld.GetAxisZ() * -1.0f);
    d.cameraPosition = camera.GetPosition();
    d.cullingMatrix = camera.GetCullingMatrix();
    d.cullingMask = parameters.cullingMask;
    d.stereo = parameters.stereo;
    d.orthographic = camera.GetOrthographic();
    d.orthographicSize = camera.GetOrthographicSize();
    const Rectf screen = camera.GetCameraRect(true);
    d.viewWidth = screen.width;
    d.viewHeight = screen.height;
    d.viewHeightForLOD = (int32_t)camera.GetCameraRect(false).height;
    // Clamped before anything below uses it, so the ratio, the planes and the sphere all work with
    // the same distance.
    d.shadowDistance = std::min(shadowDistance, camera.GetFar());
    d.projectionNear = camera.GetProjectionNear();
    d.projectionFar = camera.GetProjectionFar();
    d.cameraNear = camera.GetNear();
    d.cameraFar = camera.GetFar();
    d.fieldOfView = camera.GetFov();
    d.aspect = camera.GetAspect();
    d.shadowDistanceOverProjectionFar = d.shadowDistance / d.projectionFar;

    d.cameraWorldToClip = camera.GetWorldToClipMatrix();
    Matrix4x4f::Invert_Full(d.cameraWorldToClip, d.clipToWorld);
    d.shadowCullWorldToClip = d.cameraWorldToClip;
    // When the frustum edges don't meet at the camera position, culling uses a projection rebuilt
    // from near, far, field of view and aspect. clipToWorld is replaced with it, so the two stay
    // inverses, while cameraWorldToClip keeps the camera's own matrix.
    if (!ShadowCullIsPlainPerspective(d.clipToWorld, d.cameraPosition, d.projectionNear, d.projectionFar))
    {
        Matrix4x4f projection;
        camera.GetImplicitProjectionMatrix(d.cameraNear, d.cameraFar, d.fieldOfView, d.aspect, projection);
        MultiplyMatrices4x4(projection, camera.GetWorldToCameraMatrix(), d.shadowCullWorldToClip);
        Matrix4x4f::Invert_Full(d.shadowCullWorldToClip, d.clipToWorld);
    }
    d.stereoWorldToClip[0] = d.cameraWorldToClip;
    d.stereoWorldToClip[1] = d.cameraWorldToClip;
    camera.GetImplicitProjectionMatrix(d.projectionNear, d.projectionFar, d.fieldOfView, d.aspect, d.implicitProjection);

    float farBase = 0.0f;
    camera.CalculateFrustumPlanes(d.shadowCullPlanes, d.shadowCullWorldToClip, d.shadowDistance, farBase, false);
    d.farPlaneOffset = farBase;
    for (int i = 0; i < 6; ++i)
        d.cameraCullPlanes[i] = d.shadowCullPlanes[i];
    // The camera set differs from the shadow set only in its far plane, which keeps its normal and
    // moves from the shadow distance out to the camera's far distance.
    d.cameraCullPlanes[5].d = d.cameraFar + d.farPlaneOffset;

    float radius = kNoSphereRadius;
    Vector3f center(0, 0, 0);
    d.useSphereCulling = CalculateShadowCullingSphere(d.cameraPosition, d.viewDirection, d.orthographic, d.fieldOfView, d.shadowDistance,
                                                      shadowProjection, center, radius);
    if (!d.useSphereCulling)
    {
        center = Vector3f(0, 0, 0);
        radius = kNoSphereRadius;
    }
    d.shadowCullCenter = center;
    d.shadowCullRadius = radius;
    d.shadowCullSquareRadius = radius * radius;

    const float* distances = camera.GetLayerCullDistances();
    for (int i = 0; i < 32; ++i)
        d.layerCullDistances[i] = distances[i];
    d.layerCullSpherical = camera.GetLayerCullSpherical();
    d.replacementShader = replacement;
    d.replacementTag = replacementTag;
    // Only the address is kept, so `parameters` must outlive every use of this pointer.
    d.sceneParameters = &parameters;
}

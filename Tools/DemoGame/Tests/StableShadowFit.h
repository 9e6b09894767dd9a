#pragma once
// The engine's stable fit of a directional light's shadow cascades, computed apart from the engine
// with GLM for the plain GL reference programs.

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace stableshadowfit
{
// The bounding sphere the engine's stable fit puts around a frustum slice (corners 0..3 the near
// rectangle, 4..7 the far one, each (-1,-1), (1,-1), (1,1), (-1,1)): the sphere on the far
// diagonal's midpoint, or on the near one's, when it holds the other corners; else the sphere
// through corners 0, 3, 5 and 7.
inline void SliceSphere(const glm::vec3 c[8], glm::vec3& center, float& radius)
{
    auto sq = [](const glm::vec3& v) { return glm::dot(v, v); };
    center = (c[5] + c[7]) * 0.5f;
    float r2 = sq(c[5] - center);
    if (r2 >= sq(c[0] - center) && r2 >= sq(c[3] - center))
    {
        radius = std::sqrt(r2);
        return;
    }
    center = (c[0] + c[3]) * 0.5f;
    r2 = sq(c[0] - center);
    if (r2 >= sq(c[5] - center) && r2 >= sq(c[7] - center))
    {
        radius = std::sqrt(r2);
        return;
    }
    // Equal distances to the four points: 2 (p_i - p_0) . x = |p_i|^2 - |p_0|^2, solved in double.
    const glm::dvec3 p0(c[0]), p[3] = {glm::dvec3(c[3]), glm::dvec3(c[5]), glm::dvec3(c[7])};
    glm::dmat3 a;
    glm::dvec3 b;
    for (int i = 0; i < 3; ++i)
    {
        const glm::dvec3 row = 2.0 * (p[i] - p0);
        a[0][i] = row.x;
        a[1][i] = row.y;
        a[2][i] = row.z;
        b[i] = glm::dot(p[i], p[i]) - glm::dot(p0, p0);
    }
    const glm::dvec3 x = glm::inverse(a) * b;
    center = glm::vec3(x);
    radius = static_cast<float>(glm::length(x - p0));
}

// The light's view of one stable-fit cascade over the camera's view up to the shadow distance:
// the slice's bounding sphere, seen from the light's axes, its texels snapped to world positions;
// depth from the casters and the receivers (the casters grown by 0.01 unless given).
struct ShadowFit
{
    glm::mat4 worldToLightView{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 worldToShadow{1.0f};
    glm::vec3 sphereCenter{0.0f};  // the cascade's split sphere, world space
    float sphereRadius = 0.0f;
};

// One cascade covers the fractions [from, to] of the covered range; with more than one cascade the
// view grows by ten texels of its tile and the matrix lands in the cascade's tile of the map
// (columns x rows tiles of tileSize texels).
inline ShadowFit FitDirectionalShadow(const glm::mat4& cameraProjection, const glm::mat4& viewToWorld, float fieldOfView, float nearClip,
                               float farClip, float shadowDistance, const glm::quat& lightRotation, const glm::vec3& casterMin,
                               const glm::vec3& casterMax, int tileSize, float nearPlaneOffset, float from = 0.0f, float to = 1.0f,
                               int cascadeCount = 1, int column = 0, int row = 0, int columns = 1, int rows = 1,
                               const glm::vec3* receiverMin = nullptr, const glm::vec3* receiverMax = nullptr)
{
    const float distance = std::min(shadowDistance, farClip);
    const glm::mat4 inverseProjection = glm::inverse(cameraProjection);
    // How far the sphere of the shadow distance reaches along the frustum's corner edge.
    const glm::vec4 corner = inverseProjection * glm::vec4(1, 1, 1, 1);
    float v = glm::length(glm::vec3(corner) / corner.w) / farClip;
    const float s = 0.4f * std::clamp(1.0f - fieldOfView / 180.0f, 0.0f, 1.0f);
    v = v * v;
    const float h = (std::sqrt(v * (1.0f - s) * (1.0f - s) - v * s * s + s * s) + s) / v;
    const float t = (h * distance - nearClip) / (farClip - nearClip);
    const glm::vec3 device[8] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    glm::vec3 full[8], slice[8];
    for (int i = 0; i < 8; ++i)
    {
        const glm::vec4 p = inverseProjection * glm::vec4(device[i], 1.0f);
        full[i] = glm::vec3(p) / p.w;
    }
    for (int j = 0; j < 4; ++j)
    {
        slice[j] = full[j + 4] * (t * from) + full[j] * (1.0f - t * from);
        slice[j + 4] = full[j + 4] * (t * to) + full[j] * (1.0f - t * to);
    }
    glm::vec3 sphereCenter;
    float sphereRadius;
    SliceSphere(slice, sphereCenter, sphereRadius);
    sphereCenter = glm::vec3(viewToWorld * glm::vec4(sphereCenter, 1.0f));

    const glm::vec3 right = lightRotation * glm::vec3(1, 0, 0), up = lightRotation * glm::vec3(0, 1, 0),
                    forward = lightRotation * glm::vec3(0, 0, 1);
    const glm::vec3 casterCenter = (casterMin + casterMax) * 0.5f;
    const float casterRadius = glm::length((casterMax - casterMin) * 0.5f);
    glm::mat4 lightToWorld(glm::vec4(right, 0), glm::vec4(up, 0), glm::vec4(forward, 0),
                           glm::vec4(casterCenter - forward * (casterRadius * 1.2f), 1));
    const glm::mat4 worldToLight = glm::inverse(lightToWorld);
    // The depth range: the casters grown by the receivers (by default the casters themselves, grown
    // by 0.01 as the engine grows its receivers).
    const glm::vec3 depthMin = receiverMin != nullptr ? glm::min(casterMin, *receiverMin) : casterMin - glm::vec3(0.01f);
    const glm::vec3 depthMax = receiverMax != nullptr ? glm::max(casterMax, *receiverMax) : casterMax + glm::vec3(0.01f);
    float zMin = 1e30f, zMax = -1e30f;
    for (int i = 0; i < 8; ++i)
    {
        const glm::vec3 p((i & 1) ? depthMax.x : depthMin.x, (i & 2) ? depthMax.y : depthMin.y, (i & 4) ? depthMax.z : depthMin.z);
        const float z = (worldToLight * glm::vec4(p, 1.0f)).z;
        zMin = std::min(zMin, z);
        zMax = std::max(zMax, z);
    }
    const float halfDepth = (zMax - zMin) * 0.5f, midDepth = (zMax + zMin) * 0.5f;
    const glm::vec4 inLight = worldToLight * glm::vec4(sphereCenter, 1.0f);
    float size = 2.0f * sphereRadius;
    if (cascadeCount > 1)
        size += size / static_cast<float>(tileSize) * 10.0f;
    const float texel = size / static_cast<float>(tileSize);
    glm::vec3 center = glm::vec3(lightToWorld * glm::vec4(inLight.x, inLight.y, midDepth, 1.0f));
    center -= right * std::fmod(glm::dot(center, right), texel);
    center -= up * std::fmod(glm::dot(center, up), texel);
    center -= forward * (halfDepth * 1.1f);
    lightToWorld[3] = glm::vec4(center, 1.0f);

    ShadowFit fit;
    fit.projection = glm::ortho(-size * 0.5f, size * 0.5f, -size * 0.5f, size * 0.5f, halfDepth * 0.1f - std::max(0.0f, nearPlaneOffset),
                                halfDepth * 2.2f);
    fit.worldToLightView = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::inverse(lightToWorld);
    const glm::mat4 scaleBias = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    const glm::mat4 tile = glm::translate(glm::mat4(1.0f), glm::vec3(static_cast<float>(column) / columns, static_cast<float>(row) / rows, 0.0f)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / columns, 1.0f / rows, 1.0f));
    fit.worldToShadow = tile * scaleBias * fit.projection * fit.worldToLightView;
    fit.sphereCenter = sphereCenter;
    fit.sphereRadius = sphereRadius;
    return fit;
}
}  // namespace stableshadowfit

// Directional shadow cascades: the view range up to the shadow distance is cut into up to four
// slices, each covered by an orthographic light view fitted to it (stable fit: the slice's bounding
// sphere with the map's texels snapped to world positions, so the shadows do not crawl while the
// camera moves; close fit: the part of the slice where receivers can be), laid out as tiles of one
// map.

#include "Rendering/Shadows/ShadowMapJob.h"

#include "Math/Geometry/CullingGeometry.h"
#include "Math/Geometry/Intersection.h"
#include "Rendering/Lighting/LightData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Turns a light, a camera and the caster and receiver bounds into per-cascade light matrices,
// atlas matrices and caster masks. SetupCascades must run first: it fixes the cascade count, the
// split fractions and the fit, which CalculateCascades then reads. That method resets and fits the
// tiles one by one through CalculateCascade, has the casters marked with the cascades they can
// reach, and last squeezes the valid matrices into their tiles. A cascade that cannot be fitted is
// only flagged invalid, and its atlas matrix is replaced by that of a valid one.
Matrix4x4f CascadeScaleBias()
{
    Matrix4x4f m;
    m.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
    m.SetPosition(Vector3f(0.5f, 0.5f, 0.5f));
    return m;
}

// The radius stays at -1e9 unless a stable fit sets it. Both uses square it, so it acts as a huge
// sphere: the split sphere gets 1e18, and the caster test's distance check rejects nothing.
void ResetCascade(ShadowCascadeInfo& c)
{
    std::memset(static_cast<void*>(&c), 0, sizeof(c));
    c.worldToShadowTexture.SetIdentity();
    c.lightToWorld.SetIdentity();
    c.sphereRadius = -1e9f;
}

// Leaves finite matrices in a cascade that is reported as invalid.
void InvalidCascadeProjection(ShadowCascadeInfo& out)
{
    out.lightToWorld.SetIdentity();
    out.projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
}
}  // namespace

// Writes entries 0 to count, so count must be 1 to 4. The fractions are shares of the range, not
// distances: near 1, far 101 and a first fraction of 0.2 put the first split at 1 + 100 * 0.2 =
// 21.
void CalculateShadowSplitDistances(float nearDistance, float farDistance, int count, const ShadowQualityValues& quality, float distances[5],
                                   float fractions[5])
{
    distances[0] = nearDistance;
    distances[count] = farDistance;
    fractions[0] = 0.0f;
    fractions[count] = 1.0f;
    if (count == 2)
        fractions[1] = quality.cascade2Split;
    else if (count == 4)
    {
        fractions[1] = quality.cascade4Split.x;
        fractions[2] = quality.cascade4Split.y;
        fractions[3] = quality.cascade4Split.z;
    }
    // Other counts keep the inner fractions they hold (zeros in a new job: the near distance).
    for (int i = 1; i < count; ++i)
        distances[i] = nearDistance + (farDistance - nearDistance) * fractions[i];
}

void ShadowMapJob::SetupCascades()
{
    const bool cascaded = lightType == kLightDirectional && !camera.orthographic;
    if (cascaded)
    {
        // A quality setting of 0 or less still gives one cascade.
        cascadeCount = cascadesAllowed ? std::clamp(quality.cascades, 1, (int)kMaxShadowCascades) : 1;
        CalculateShadowSplitDistances(camera.cameraNear, camera.shadowDistance, cascadeCount, quality, splitDistances, splitFractions);
    }
    else
    {
        cascadeCount = 1;
        splitDistances[0] = camera.cameraNear;
        splitDistances[1] = camera.shadowDistance;
        splitFractions[0] = 0.0f;
        splitFractions[1] = 1.0f;
    }
    // Mode 1 is the stable fit and mode 0 the close fit to receivers; other values fit the whole
    // slice without clipping it.
    projectionMode = quality.projection;
    if (projectionMode == 1)
    {
        stableFitProjection = camera.implicitProjection;
        stableFitCameraToWorld = camera.cameraToWorld;
    }
    // The entries past the last cascade keep growing by 1% instead of holding stale values: an end
    // at 100 is followed by 101, then 102.01.
    for (int i = cascadeCount + 1; i <= kMaxShadowCascades; ++i)
    {
        splitDistances[i] = splitDistances[i - 1] * 1.01f;
        splitFractions[i] = splitFractions[i - 1] * 1.01f;
    }
    // No squared distance is below minus infinity, so an unused sphere contains no point.
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0, 0, 0, -std::numeric_limits<float>::infinity());
    for (int i = cascadeCount; i < kMaxShadowCascades; ++i)
        std::memset(static_cast<void*>(&worldToShadow[i]), 0, sizeof(Matrix4x4f));
    nearPlaneOffset = quality.nearPlaneOffset;
}

// Expects out to be freshly reset, because the early returns fill in little or nothing. Returns
// false when there are no casters, when the shadow distance does not reach past the near plane, or
// when the close fit finds no receivers in the slice.
bool ShadowMapJob::CalculateCascade(int index, int tileW, int tileH, const MinMaxAABB& casterBox, ShadowCascadeInfo& out)
{
    if (!casterBox.IsValid())
    {
        InvalidCascadeProjection(out);
        return false;
    }
    const float nearDistance = camera.projectionNear;
    const float farDistance = camera.projectionFar;
    const float depthRange = farDistance - nearDistance;

    // How far along the frustum the shadow distance reaches: a stable fit keeps a sphere of the
    // shadow distance, whose far end lies beyond the view axis' shadow distance.
    float h = 1.0f;
    bool unprojected = false;
    Matrix4x4f inverseProjection;
    if (projectionMode == 1)
    {
        Matrix4x4f::Invert_Full(stableFitProjection, inverseProjection);
        Vector3f corner;
        if (inverseProjection.PerspectiveMultiplyPoint3(Vector3f(1, 1, 1), corner))
        {
            unprojected = true;
            float v = Magnitude(corner) / farDistance;
            // The wanted sphere has its centre at s and its radius 1 - s, in units of the shadow
            // distance, so it ends exactly at that distance. h is the depth at which the frustum's
            // corner ray leaves it. With s = 0 and a far corner 1.25 times the far distance away,
            // v = 1.5625 and h = 0.8: the corner at depth 0.8 is then 0.8 * 1.25 = 1 away.
            const float s = ShadowSphereOffsetFraction(camera.orthographic, camera.fieldOfView);
            v = v * v;
            h = (std::sqrt(v * (1.0f - s) * (1.0f - s) - v * s * s + s * s) + s) / v;
        }
    }
    // The share of the near-to-far range that shadows cover, which scales the split fractions
    // below. Near 1, far 101, shadow distance 51 and h = 1 give t = 0.5, so a fraction of 0.2 ends
    // at 1 + 100 * 0.5 * 0.2 = 11.
    const float t = (h * camera.shadowDistance - nearDistance) / depthRange;
    if (t <= 1e-5f)
        return false;

    out.splitNear = nearDistance + depthRange * t * splitFractions[index];
    out.splitFar = nearDistance + depthRange * t * splitFractions[index + 1];
    Vector3f corners[8];
    // With the inverse projection the corners are in camera space, otherwise in world space; the
    // sphere code below depends on which it was.
    CalculateFrustumCorners(projectionMode == 1 && unprojected ? inverseProjection : camera.clipToWorld, corners);
    InterpolateFrustumCorners(corners, t * splitFractions[index], t * splitFractions[index + 1], corners);

    const LightData& d = *light;
    const Vector3f right = d.m_LocalToWorld.GetAxisX();
    const Vector3f up = d.m_LocalToWorld.GetAxisY();
    const Vector3f forward = d.m_LocalToWorld.GetAxisZ();

    std::vector<Vector3f> clipped;
    if (projectionMode == 0)
    {
        ClipFrustumToBoxAndExtrude(corners, forward, *receiverBounds, clipped);
        if (clipped.empty())
        {
            InvalidCascadeProjection(out);
            return false;
        }
    }

    // The light sits behind the casters, its axes those of the light.
    const Vector3f casterCenter = casterBox.GetCenter();
    const float casterRadius = Magnitude(casterBox.GetExtent());
    Matrix4x4f lightToWorld;
    // This position is only a reference for measuring in light space; the final one is set after
    // snapping.
    lightToWorld.SetPositionAndOrthoNormalBasis(casterCenter - forward * (casterRadius * 1.2f), right, up, forward);
    Matrix4x4f worldToLight;
    Matrix4x4f::Invert_General3D(lightToWorld, worldToLight);

    // Depth covers all casters and receivers, not just the slice, so casters outside the slice
    // still fall within the range.
    MinMaxAABB depthBox = casterBox;
    if (receiverBounds->IsValid())
    {
        depthBox.Encapsulate(receiverBounds->GetMin());
        depthBox.Encapsulate(receiverBounds->GetMax());
    }
    Vector3f boxCorners[8];
    depthBox.GetCorners(boxCorners);
    float zMin = std::numeric_limits<float>::infinity(), zMax = -std::numeric_limits<float>::infinity();
    for (const Vector3f& corner : boxCorners)
    {
        const float z = worldToLight.MultiplyPoint3(corner).z;
        zMin = std::min(zMin, z);
        zMax = std::max(zMax, z);
    }
    const float halfDepth = (zMax - zMin) * 0.5f;
    const float midDepth = (zMax + zMin) * 0.5f;

    Vector3f lightSpaceCenter;
    float sizeX, sizeY;
    if (projectionMode == 1)
    {
        Vector3f sphereCenter;
        float radius;
        CalculateSliceBoundingSphere(corners, sphereCenter, radius);
        if (unprojected)
        {
            // The centre is still in camera space here, where its z is the view depth, so this
            // must come before the move to world space.
            out.splitFar = std::min(std::fabs(sphereCenter.z) + radius, camera.shadowDistance);
            sphereCenter = stableFitCameraToWorld.MultiplyPoint3(sphereCenter);
        }
        out.sphereCenter = sphereCenter;
        out.sphereRadius = radius;
        const Vector3f inLight = worldToLight.MultiplyPoint3(sphereCenter);
        lightSpaceCenter = Vector3f(inLight.x, inLight.y, midDepth);
        // The size depends on the radius alone, so turning the camera does not change the texel
        // size that the snapping relies on.
        sizeX = sizeY = 2.0f * radius;
    }
    else
    {
        MinMaxAABB extent;
        auto grow = [&](const Vector3f& p) { extent.Encapsulate(worldToLight.MultiplyPoint3(p)); };
        if (projectionMode == 0)
            for (const Vector3f& p : clipped)
                grow(p);
        else
            for (const Vector3f& p : corners)
                grow(p);
        lightSpaceCenter = Vector3f((extent.m_Min.x + extent.m_Max.x) * 0.5f, (extent.m_Min.y + extent.m_Max.y) * 0.5f, midDepth);
        sizeX = extent.m_Max.x - extent.m_Min.x;
        sizeY = extent.m_Max.y - extent.m_Min.y;
    }
    if (cascadeCount > 1)
    {
        // Adds a border of ten texels, five on each side: a size of 100 on a 1000 texel tile
        // becomes 101. The texel size must be taken after this.
        sizeX += sizeX / (float)tileW * 10.0f;
        sizeY += sizeY / (float)tileH * 10.0f;
    }
    out.texelSizeX = sizeX / (float)tileW;
    out.texelSizeY = sizeY / (float)tileH;

    // Texel snapping: the view moves in whole texels of the map.
    Vector3f center = lightToWorld.MultiplyPoint3(lightSpaceCenter);
    // Removes the remainder along each light axis: with texels of 0.25, a coordinate of 3.6 loses
    // 0.1 and lands on 3.5. The axes are perpendicular, so one correction does not disturb the
    // other.
    center -= right * std::fmod(Dot(center, right), out.texelSizeX);
    center -= up * std::fmod(Dot(center, up), out.texelSizeY);
    // Backs off from the middle of the depth range by a little more than half of it. For a half
    // depth of 10 the view sits 11 behind the middle, the contents lie 1 to 21 ahead, and the
    // planes are at 1 and 22. A positive near plane offset pulls the near plane back, even behind
    // the view.
    center -= forward * (halfDepth * 1.1f);
    lightToWorld.SetPosition(center);
    out.lightToWorld = lightToWorld;

    out.projectionNear = halfDepth * 0.1f - std::max(0.0f, nearPlaneOffset);
    out.projectionFar = halfDepth * 2.2f;
    out.projection.SetOrtho(-sizeX * 0.5f, sizeX * 0.5f, -sizeY * 0.5f, sizeY * 0.5f, out.projectionNear, out.projectionFar);

    Matrix4x4f inverse, flip;
    Matrix4x4f::Invert_General3D(lightToWorld, inverse);
    // The projection looks down negative z while the light's axis points forward, hence the flip.
    flip.SetScale(Vector3f(1, 1, -1));
    MultiplyMatrices4x4(flip, inverse, out.worldToLightView);
    MultiplyMatrices4x4(out.projection, out.worldToLightView, out.worldToClip);
    MultiplyMatrices4x4(CascadeScaleBias(), out.worldToClip, out.worldToShadowTexture);
    return true;
}

void ShadowMapJob::CalculateCascades()
{
    columns = cascadeCount == 2 ? 2 : (cascadeCount == 4 ? 2 : 1);
    rows = cascadeCount == 4 ? 2 : 1;
    tileWidth = width / columns;
    tileHeight = height / rows;
    int index = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column, ++index)
        {
            ShadowCascadeInfo& cascade = cascades[index];
            ResetCascade(cascade);
            cascade.valid = CalculateCascade(index, tileWidth, tileHeight, casterBounds, cascade);
            worldToShadow[index] = cascade.worldToShadowTexture;
            splitSpheres[index] = Vector4f(cascade.sphereCenter.x, cascade.sphereCenter.y, cascade.sphereCenter.z,
                                           cascade.sphereRadius * cascade.sphereRadius);
        }
    cascadesDone = index;
    const LightData& d = *light;
    ComputeCascadeCasterMasks(casters, cascades, cascadeCount, d.m_LocalToWorld.GetAxisX(), d.m_LocalToWorld.GetAxisY(), d.GetForward(), camera,
                              kLightDirectional);

    // The tile transform waits until now, and invalid cascades are skipped, so that the first
    // valid matrix can stand in for them.
    int lowestValid = -1;
    bool filled[kMaxShadowCascades] = {};
    index = 0;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column, ++index)
        {
            if (!cascades[index].valid)
            {
                std::memset(static_cast<void*>(&worldToShadow[index]), 0, sizeof(Matrix4x4f));
                continue;
            }
            Matrix4x4f tile;
            // Maps the 0 to 1 range of a cascade into its tile: in a 2 x 2 layout, column 1 takes
            // u = 0.5 to 0.5 * 0.5 + 0.5 = 0.75.
            tile.SetScale(Vector3f(1.0f / (float)columns, 1.0f / (float)rows, 1.0f));
            tile.SetPosition(Vector3f((float)column / (float)columns, (float)row / (float)rows, 0.0f));
            MultiplyMatrices4x4(tile, cascades[index].worldToShadowTexture, worldToShadow[index]);
            filled[index] = true;
            if (lowestValid < 0)
                lowestValid = index;
        }
    // Without a valid cascade the source is the last entry, which is zero by then, so all the
    // matrices end up zero.
    const Matrix4x4f source = worldToShadow[lowestValid >= 0 ? lowestValid : kMaxShadowCascades - 1];
    for (int i = 0; i < kMaxShadowCascades; ++i)
        if (!filled[i])
            worldToShadow[i] = source;
}

// Sets one bit per cascade a caster may throw a shadow into. Bits start set and are cleared only
// when a test proves the caster out of reach, so doubt costs extra drawing, not a missing shadow.
// A single spot light cascade returns early and leaves the masks as they were.
void ComputeCascadeCasterMasks(dynamic_array<ShadowCasterRecord>& casters, const ShadowCascadeInfo* cascades, int cascadeCount,
                               const Vector3f& lightRight, const Vector3f& lightUp, const Vector3f& lightDirection, const ShadowCullData& data,
                               int lightType)
{
    if (cascadeCount == 1 && lightType == kLightSpot)
        return;
    const bool directional = lightType == kLightDirectional;
    float sphereX[kMaxShadowCascades] = {}, sphereY[kMaxShadowCascades] = {};
    Plane planes[kMaxShadowCascades][kMaxShadowCasterPlanes];
    int planeCount[kMaxShadowCascades] = {};
    for (int c = 0; c < cascadeCount; ++c)
    {
        if (!cascades[c].valid)
            continue;
        if (directional)
        {
            sphereX[c] = Dot(cascades[c].sphereCenter, lightRight);
            sphereY[c] = Dot(cascades[c].sphereCenter, lightUp);
        }
        if (cascadeCount > 1)
        {
            Plane frustum[6];
            std::copy(data.shadowCullPlanes, data.shadowCullPlanes + 6, frustum);
            // The near and far planes moved to the cascade's splits along the view direction.
            frustum[4].d = -(Dot(frustum[4].normal, data.cameraPosition) + cascades[c].splitNear);
            // The far normal points back at the camera, so the split enters with the opposite sign
            // to the near plane's.
            frustum[5].d = -(Dot(frustum[5].normal, data.cameraPosition) - cascades[c].splitFar);
            // Bits 0 to 3 stand for the side planes, 4 for near and 5 for far. The first cascade
            // adds near and the last adds far, so of four cascades the first passes 0x1F, the
            // middle ones 0x0F and the last 0x2F.
            uint32_t excluded = 0x0Fu;
            if (c == 0)
                excluded |= 1u << 4;
            if (c == cascadeCount - 1)
                excluded |= 1u << 5;
            planeCount[c] = CalculateShadowCasterCullingPlanes(data.orthographic, frustum, data.clipToWorld, data.cameraPosition,
                                                               cascades[c].splitNear / data.projectionNear, cascades[c].splitFar / data.projectionFar,
                                                               kLightDirectional, lightDirection, excluded, planes[c]);
        }
    }
    for (ShadowCasterRecord& caster : casters)
    {
        uint32_t mask = (1u << cascadeCount) - 1u;
        const Vector3f center = caster.bounds->GetCenter();
        const float radius = Magnitude(caster.bounds->GetExtent());
        const float x = Dot(center, lightRight), y = Dot(center, lightUp);
        for (int c = 0; c < cascadeCount; ++c)
        {
            // An invalid cascade keeps its bit set.
            if (!cascades[c].valid)
                continue;
            if (directional)
            {
                // Distances are measured across the light direction only, since a caster anywhere
                // along it can shadow the sphere.
                const float dx = x - sphereX[c], dy = y - sphereY[c];
                const float reach = radius + cascades[c].sphereRadius;
                if (dx * dx + dy * dy > reach * reach)
                    mask &= ~(1u << c);
            }
            if (cascadeCount > 1)
                for (int p = 0; p < planeCount[c]; ++p)
                {
                    const Plane& plane = planes[c][p];
                    const Vector3f& e = caster.bounds->GetExtent();
                    // The box's reach along the plane normal. A centre at -3 with a reach of 2
                    // stays at -1, fully outside, and one such plane is enough to drop the
                    // cascade.
                    const float reachOut = std::fabs(plane.normal.x) * e.x + std::fabs(plane.normal.y) * e.y + std::fabs(plane.normal.z) * e.z;
                    if (plane.GetDistanceToPoint(center) + reachOut < 0.0f)
                    {
                        mask &= ~(1u << c);
                        break;
                    }
                }
        }
        caster.visibilityMask = mask;
    }
}

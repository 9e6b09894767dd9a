/*
 * Builds the list of lights that matter to one camera. CullLightsForScene derives the inputs, and
 * CullCameraLights filters the manager's lights, adds the directional ones, tests the bounding
 * spheres of spots and points against the culling planes in ranges that may run as jobs, and fills
 * the remaining entries once the fence is synced. The list is ordered as directional, visible
 * spot, visible point, offscreen spot and offscreen point lights, and its counts mark the group
 * borders. Each entry holds a reference to its light data, which Release gives back.
 */
#include "Rendering/Lighting/LightCulling.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Log/Log.h"
#include "Math/ColorUtility.h"
#include "Math/Geometry/CullingGeometry.h"
#include "Math/Geometry/Intersection.h"
#include "Rendering/Camera.h"
#include "Rendering/CullResults.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/LightManager.h"
#include "Rendering/RenderQuality.h"
#include "GfxDevice/Formats/ImageConversion.h"
#include "Textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------------------------------------
// The list

CameraLightList::CameraLightList()
    : lights(kMemTempJobAlloc), hasMainLight(false), directionalCount(0), visibleSpotCount(0), visiblePointCount(0),
      offscreenSpotCount(0), offscreenPointCount(0), anyDirectionalShadows(false)
{
}

CameraLightList::~CameraLightList() { Release(); }

void CameraLightList::Release()
{
    // The references taken by FillCommon or CopyFrom must be dropped before the entries are
    // cleared, because clearing discards the pointers needed to do it.
    for (CameraLight& light : lights)
        if (light.data != nullptr)
            light.data->Release();
    lights.clear();
    hasMainLight = false;
    directionalCount = visibleSpotCount = visiblePointCount = offscreenSpotCount = offscreenPointCount = 0;
    anyDirectionalShadows = false;
}

void CameraLightList::CopyFrom(const CameraLightList& other)
{
    // Copying a list onto itself would otherwise release its entries first and then copy an empty
    // list.
    if (&other == this)
        return;
    Release();
    lights.assign(other.lights.begin(), other.lights.end());
    // The assignment duplicated the data pointers, so this list takes references of its own. Both
    // lists can then be released in either order.
    for (CameraLight& light : lights)
        if (light.data != nullptr)
            light.data->AddRef();
    hasMainLight = other.hasMainLight;
    directionalCount = other.directionalCount;
    visibleSpotCount = other.visibleSpotCount;
    visiblePointCount = other.visiblePointCount;
    offscreenSpotCount = other.offscreenSpotCount;
    offscreenPointCount = other.offscreenPointCount;
    anyDirectionalShadows = other.anyDirectionalShadows;
}

// ---------------------------------------------------------------------------------------------
// Gathering and the main light

namespace
{
bool PassesGatherFilter(const LightData& d, uint32_t cameraMask)
{
    if (d.m_Type == kLightArea)
        return false;
    // A negative baked index marks a light without baked data, which passes. A baked light passes
    // only when it is mixed, since a fully baked one has no realtime part to render.
    if (d.m_BakedIndex >= 0 && d.m_Lightmapping != kLightmappingMixed)
        return false;
    // One shared layer is enough: light mask 6 and camera mask 4 overlap in 4 and pass, while 6
    // and 1 do not.
    if ((d.m_CullingMask & cameraMask) == 0)
        return false;
    if (d.m_Intensity < 0.001f)
        return false;
    return d.IsValidToRender();
}

float Brightness(const LightData& d)
{
    // The weights add up to 1, so a white light's brightness equals its intensity. Pure green at
    // intensity 2 gives 1.18.
    return (0.3f * d.m_Color.r + 0.59f * d.m_Color.g + 0.11f * d.m_Color.b) * d.m_Intensity;
}
}  // namespace

// Appends to the arrays without clearing them. The arrays local, spheres and shadowFlags grow
// together, so one index means the same light in all three; later steps depend on that.
void GatherCullableLights(uint32_t cameraCullingMask, dynamic_array<const Light*>& directional, dynamic_array<const Light*>& local,
                          dynamic_array<Sphere>& spheres, dynamic_array<uint8_t>& shadowFlags)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    for (const Light& light : *manager)
    {
        const LightData& d = light.GetLightData();
        if (!PassesGatherFilter(d, cameraCullingMask))
            continue;
        switch (d.m_Type)
        {
            case kLightSpot:
            case kLightPoint:
            {
                // A spot's range is measured along its axis, and the rim of the cone lies farther
                // from the apex. The secant stretches the radius to reach it: range 10 with secant
                // 1.25 gives 12.5.
                const float radius = d.m_Type == kLightSpot ? d.m_Range * d.m_SpotSecant : d.m_Range;
                local.push_back(&light);
                spheres.push_back(Sphere(d.GetWorldPosition(), radius));
                shadowFlags.push_back(d.m_Shadows.m_Type != kShadowsNone ? 1 : 0);
                break;
            }
            case kLightDirectional: directional.push_back(&light); break;
            // Area lights were rejected by the filter, so only an unknown type value arrives here;
            // it is reported and left out of every array.
            default: ErrorStringObject("Unsupported light type", &light); break;
        }
    }
}

// Picks the brightest light that is not forced to vertex rendering, and returns -1 when the list
// is empty or holds only forced ones.
int FindMainLightIndex(const Light* const* lights, int count)
{
    int best = -1;
    float bestBrightness = -1.0f;
    for (int i = 0; i < count; ++i)
    {
        const LightData& d = lights[i]->GetLightData();
        if (d.m_RenderMode == kLightRenderModeForceVertex)
            continue;
        float brightness = Brightness(d);
        // Casting shadows outweighs a moderate lead in brightness: a shadowed light of 0.1 scores
        // 1.6 and beats an unshadowed one of 1.5.
        if (d.m_Shadows.m_Type != kShadowsNone)
            brightness *= 16.0f;
        // The strict comparison keeps the earlier light on a tie, so the result depends on the
        // order of the input.
        if (brightness > bestBrightness)
        {
            bestBrightness = brightness;
            best = i;
        }
    }
    return best;
}

Light* FindBrightestDirectionalLight(bool filter)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return nullptr;
    dynamic_array<const Light*> candidates(kMemTempAlloc);
    for (const Light& light : *manager)
    {
        const LightData& d = light.GetLightData();
        if (d.m_Type != kLightDirectional)
            continue;
        // With the filter on, a light must pass the same test as for a camera that sees all
        // layers. With it off, even a light of zero intensity can be chosen.
        if (filter && (d.m_CullingMask == 0 || !PassesGatherFilter(d, 0xFFFFFFFFu)))
            continue;
        candidates.push_back(&light);
    }
    const int index = FindMainLightIndex(candidates.data(), (int)candidates.size());
    // The index refers to the candidates array, not to the manager's order.
    return index >= 0 ? const_cast<Light*>(candidates[index]) : nullptr;
}

void GetLightCookieInfo(const Texture* texture, bool useGPUSize, LightCookieInfo& out)
{
    // Everything is zeroed first, so a null texture yields an all-zero description.
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    if (texture == nullptr)
        return;
    // The same flag selects the texture ID here and the dimensions below, so the two describe the
    // same form of the texture.
    out.textureID = useGPUSize ? texture->GetTextureID() : texture->GetUnscaledTextureID();
    out.dimension = texture->GetDimension();
    out.texelSizeX = texture->GetTexelSizeX();
    out.texelSizeY = texture->GetTexelSizeY();
    out.width = (float)(useGPUSize ? texture->GetGPUWidth() : texture->GetDataWidth());
    out.height = (float)(useGPUSize ? texture->GetGPUHeight() : texture->GetDataHeight());
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    // The colour space flag is set only when rendering is linear and the texture's stored colour
    // space is nonzero.
    out.decodeValues = GetTextureDecodeValues((int)texture->GetUsageMode(), linear && texture->GetStoredColorSpace() != 0);
}

// ---------------------------------------------------------------------------------------------
// Screen rectangles

namespace
{
// Encloses a spot light in a pyramid: point 0 is the apex, and points 1 to 4 run around the base
// at full range, so neighbouring numbers share an edge.
void SpotPyramid(const LightData& d, Vector3f points[5])
{
    const Vector3f position = d.GetWorldPosition();
    const Vector3f forward = d.m_LocalToWorld.GetAxisZ();
    const Vector3f right = d.m_LocalToWorld.GetAxisX();
    const Vector3f up = d.m_LocalToWorld.GetAxisY();
    const float r = d.m_Range;
    // Dividing by the cotangent multiplies by the tangent: range 10 with cotangent 2 gives 5, so
    // the base measures 10 by 10. A zero cotangent collapses the base onto the axis instead of
    // dividing by zero.
    const float side = d.m_SpotCotangent != 0.0f ? r / d.m_SpotCotangent : 0.0f;
    const Vector3f centre = position + forward * r;
    points[0] = position;
    points[1] = centre - right * side - up * side;
    points[2] = centre + right * side - up * side;
    points[3] = centre + right * side + up * side;
    points[4] = centre - right * side + up * side;
}
}  // namespace

// Wraps the light in a convex hull, a cube for points and a pyramid for every other type, clips it
// near the camera and takes the projected bounds for each eye.
void ComputeLightScreenRects(const LightData& d, const LightCullingInputs& inputs, LightScreenRect rects[2])
{
    // Sized for the cube, with six faces of four corners. The pyramid needs 16 vertices: four for
    // the base and three for each of its four sides.
    Vector3f vertices[24];
    uint8_t counts[6];
    int polygonCount = 0;
    if (d.m_Type == kLightPoint)
    {
        const Vector3f c = d.GetWorldPosition();
        const float r = d.m_Range;
        Vector3f k[8];
        // The bits of i choose the signs of x, y and z. Corner 5, binary 101, is (+r, -r, +r) from
        // the centre.
        for (int i = 0; i < 8; ++i)
            k[i] = Vector3f(c.x + ((i & 1) ? r : -r), c.y + ((i & 2) ? r : -r), c.z + ((i & 4) ? r : -r));
        // Each row walks around the edge of one face, so neighbouring corners differ in a single
        // bit. Swapping entries would produce a self-crossing polygon.
        static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (int f = 0; f < 6; ++f)
        {
            for (int j = 0; j < 4; ++j)
                vertices[f * 4 + j] = k[kFaces[f][j]];
            counts[f] = 4;
        }
        polygonCount = 6;
    }
    else
    {
        Vector3f p[5];
        SpotPyramid(d, p);
        Vector3f* v = vertices;
        v[0] = p[1];
        v[1] = p[2];
        v[2] = p[3];
        v[3] = p[4];
        counts[0] = 4;
        v += 4;
        for (int i = 0; i < 4; ++i)
        {
            v[0] = p[0];
            v[1] = p[1 + i];
            // The modulo closes the ring: the last side, i = 3, joins base points 4 and 1.
            v[2] = p[1 + (i + 1) % 4];
            v += 3;
            counts[1 + i] = 3;
        }
        polygonCount = 5;
    }

    Plane plane;
    plane.SetNormalAndPosition(inputs.forward, inputs.position + inputs.forward * inputs.projectionNear);
    // The shift grows with the size of the numbers involved, so it is not lost to float rounding
    // in large scenes. Range 10 with a plane offset of -90 moves it by 0.01.
    plane.d -= (d.m_Range + std::fabs(plane.d)) * 1e-4f;

    const int eyes = inputs.stereo ? 2 : 1;
    // Both rectangles are reset even without stereo, which leaves the second one invalid in that
    // case.
    for (int eye = 0; eye < 2; ++eye)
        rects[eye] = LightScreenRect{0, 0, 0, 0, false};
    for (int eye = 0; eye < eyes; ++eye)
    {
        MinMaxAABB box;
        CalculateClippedHullScreenRect(vertices, counts, polygonCount, plane, inputs.worldToClip[eye], box);
        // A hull that is clipped away or projects to no area leaves the rectangle invalid, and
        // BuildLocalCameraLights then treats the light as offscreen.
        if (box.m_Max.x > box.m_Min.x && box.m_Max.y > box.m_Min.y)
        {
            // Maps clip coordinates from -1..1 to 0..1. A box from -0.5 to 0.5 in x becomes x =
            // 0.25 with width 0.5.
            rects[eye].x = (box.m_Min.x + 1.0f) * 0.5f;
            rects[eye].y = (box.m_Min.y + 1.0f) * 0.5f;
            rects[eye].width = (box.m_Max.x - box.m_Min.x) * 0.5f;
            rects[eye].height = (box.m_Max.y - box.m_Min.y) * 0.5f;
            rects[eye].valid = true;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Entries

namespace
{
// Returns 0 for a light without baked data, 1 for mixed and 2 for fully baked. Lights that passed
// the gather filter can only give 0 or 1.
int LightmapModeOf(const LightData& d)
{
    if (d.m_Type == kLightArea)
        return 2;
    if (d.m_BakedIndex < 0)
        return 0;
    return d.m_Lightmapping == kLightmappingMixed ? 1 : 2;
}

void FillCommon(const Light& light, CameraLight& entry)
{
    // The fill functions set only some of the remaining fields, so what they skip, such as the
    // rectangle of an invalid eye, must already be zero.
    std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
    const LightData& d = light.GetLightData();
    // Takes the reference that CameraLightList::Release returns. It has to follow the memset,
    // which would erase the pointer.
    entry.data = light.AcquireLightData();
    entry.index = -1;
    entry.lightmapMode = LightmapModeOf(d);
    entry.cullingMask = d.m_CullingMask;
    entry.hasCookie = d.m_HasCookie;
    GetLightCookieInfo(d.m_HasCookie ? d.GetCookie() : nullptr, true, entry.cookie);
    entry.renderMode = d.m_RenderMode;
    entry.type = d.m_Type;
    entry.luminance = Brightness(d);
    // Directional entries keep -1 here; for local lights FillLocalCameraLight puts in the index
    // into the gathered arrays.
    entry.lightIndex = -1;
    entry.shadowedLightIndex = -1;
}

void FillDirectionalCameraLight(const Light& light, CameraLight& entry)
{
    FillCommon(light, entry);
    entry.shadowRange = true;
    entry.visible = true;
    const float inf = std::numeric_limits<float>::infinity();
    // A directional light reaches everywhere, so its extents are infinite and its rectangle below
    // covers the whole view.
    entry.bounds = AABB(Vector3f(0, 0, 0), Vector3f(inf, inf, inf));
    for (int eye = 0; eye < 2; ++eye)
    {
        entry.screenRects[eye][0] = 0.0f;
        entry.screenRects[eye][1] = 0.0f;
        entry.screenRects[eye][2] = 1.0f;
        entry.screenRects[eye][3] = 1.0f;
    }
    entry.offScreen = false;
    entry.fade = 1.0f;
}

// The main light goes in first, so entry 0 is the main light whenever hasMainLight is set. With
// three lights and main index 2, the order becomes 2, 0, 1.
void AddDirectionalCameraLights(const dynamic_array<const Light*>& directional, CameraLightList& list)
{
    const int main = FindMainLightIndex(directional.data(), (int)directional.size());
    bool anyShadows = false;
    if (main >= 0)
    {
        list.lights.push_back(CameraLight());
        FillDirectionalCameraLight(*directional[main], list.lights.back());
        list.hasMainLight = true;
    }
    for (int i = 0; i < (int)directional.size(); ++i)
    {
        // Checked before the skip so that the main light's shadows count too.
        anyShadows |= directional[i]->GetLightData().m_Shadows.m_Type != kShadowsNone;
        if (i == main)
            continue;
        list.lights.push_back(CameraLight());
        FillDirectionalCameraLight(*directional[i], list.lights.back());
    }
    list.anyDirectionalShadows = anyShadows;
    // The list size equals the directional count only because this runs on an emptied list, before
    // local lights are added.
    list.directionalCount = (int)list.lights.size();
}

// ---- The range job ----

struct LocalLightCullingJob
{
    // Ranges share this struct without locks: inputs, lights and spheres are only read, and each
    // range writes just the slots of its own lights and its own counters.
    const LightCullingInputs* inputs;
    const Light* const* lights;
    const Sphere* spheres;
    int count;
    BlockRange ranges[kMaxBlockRanges];
    int rangeCount;
    int* visible;          // per range, from the range's start
    int visibleCounts[kMaxBlockRanges];
    int* nearLights;       // per range, from the range's start
    // Parallel to nearLights: the same slot holds the fade of that light.
    float* nearFades;
    int nearCounts[kMaxBlockRanges];
    LightScreenRect* rects;  // two per light
    int visibleTotal;
    int nearTotal;
};

// Sorts the lights of one range into visible, near or neither. A range can write no more results
// than it has lights, so starting at its first index keeps it out of its neighbours' slots.
void CullLocalLightRange(void* userData, unsigned rangeIndex)
{
    LocalLightCullingJob& job = *static_cast<LocalLightCullingJob*>(userData);
    const BlockRange& range = job.ranges[rangeIndex];
    const int start = (int)range.startIndex;
    const int end = start + (int)range.rangeSize;
    int visibleCount = 0, nearCount = 0;
    const LightCullingInputs& inputs = *job.inputs;
    for (int i = start; i < end; ++i)
    {
        LightScreenRect* rects = job.rects + i * 2;
        rects[0] = LightScreenRect{0, 0, 0, 0, false};
        rects[1] = LightScreenRect{0, 0, 0, 0, false};
        const Sphere& sphere = job.spheres[i];
        const float d = NearestOutsidePlaneDistance(sphere.center, inputs.cullingPlanes, inputs.cullingPlaneCount);
        // A distance below the radius means the sphere still reaches into the culled volume. From
        // one up to two radii the light counts as near, and beyond that it is dropped.
        if (sphere.radius > d)
        {
            job.visible[start + visibleCount++] = i;
            ComputeLightScreenRects(job.lights[i]->GetLightData(), inputs, rects);
        }
        else if (d < 2.0f * sphere.radius)
        {
            job.nearLights[start + nearCount] = i;
            // Falls from 1 at one radius to 0 at two: radius 4 and distance 5 give 0.75.
            job.nearFades[start + nearCount] = 1.0f - (d - sphere.radius) / sphere.radius;
            ++nearCount;
        }
    }
    job.visibleCounts[rangeIndex] = visibleCount;
    job.nearCounts[rangeIndex] = nearCount;
}

// Closes the gaps between the ranges' results in place, which needs all ranges to be finished.
// Copying forward works because the write position never passes the read position: with ranges
// starting at 0 and 4 that hold 2 and 3 hits, slots 4 to 6 move to 2 to 4. The lights keep their
// order.
void CombineLocalLightRanges(void* userData)
{
    LocalLightCullingJob& job = *static_cast<LocalLightCullingJob*>(userData);
    int visible = 0, nearCount = 0;
    for (int r = 0; r < job.rangeCount; ++r)
    {
        const int start = (int)job.ranges[r].startIndex;
        for (int k = 0; k < job.visibleCounts[r]; ++k)
            job.visible[visible++] = job.visible[start + k];
        for (int k = 0; k < job.nearCounts[r]; ++k)
        {
            job.nearLights[nearCount] = job.nearLights[start + k];
            job.nearFades[nearCount] = job.nearFades[start + k];
            ++nearCount;
        }
    }
    job.visibleTotal = visible;
    job.nearTotal = nearCount;
}

void ScheduleLocalLightCulling(LocalLightCullingJob& job, JobFence& fence)
{
    job.rangeCount = ConfigureBlockRanges(job.ranges, job.count, 1);
    if (job.rangeCount == 0)
        return;
    // Without a job system the same two functions run on the calling thread, and the fence is left
    // with nothing to wait for.
    if (!JobSystemExists())
    {
        for (int r = 0; r < job.rangeCount; ++r)
            CullLocalLightRange(&job, (unsigned)r);
        CombineLocalLightRanges(&job);
        return;
    }
    // The combine step is scheduled along with the ranges and runs after them. The job struct is
    // passed by address, so it must stay alive until the fence is synced.
    ScheduleJobForEachIntoFence(fence, CullLocalLightRange, &job, job.rangeCount, CombineLocalLightRanges, kJobFlagNoDependency);
}

// Fills the entry of one spot or point light. Offscreen lights pass null rectangles, which leaves
// the screen area at zero.
void FillLocalCameraLight(const Light& light, const Sphere& sphere, const LightCullingInputs& inputs, const Plane& cameraPlane,
                          bool shadowsPossible, bool visible, bool stereo, const LightScreenRect* rects, float fade, bool offScreen,
                          int lightIndex, CameraLight& entry)
{
    FillCommon(light, entry);
    const LightData& d = light.GetLightData();
    entry.visible = visible;
    entry.stereo = stereo;
    for (int eye = 0; eye < 2; ++eye)
    {
        if (rects != nullptr && rects[eye].valid)
        {
            entry.screenRects[eye][0] = rects[eye].x;
            entry.screenRects[eye][1] = rects[eye].y;
            entry.screenRects[eye][2] = rects[eye].width;
            entry.screenRects[eye][3] = rects[eye].height;
        }
    }
    entry.fade = fade;
    entry.offScreen = offScreen;
    entry.lightIndex = lightIndex;
    entry.position = d.GetWorldPosition();
    entry.range = d.m_Range;

    const Vector3f c = sphere.center;
    const float r = sphere.radius;
    const float depth = cameraPlane.GetDistanceToPoint(c);
    const float nearClip = inputs.nearClip;
    const float farClip = inputs.farClip;
    float nearest;
    if (d.m_Type == kLightPoint)
    {
        entry.bounds = AABB(c, Vector3f(r, r, r));
        // The near and far tests widen the radius by 1.27 and add a small tolerance, while the
        // nearest depth uses the plain radius. At depth 10 with radius 8 the widened reach is
        // -0.16, which crosses a near plane at 0.3, although the plain sphere starts at 2.
        entry.crossesNearPlane = depth - 1.27f * r <= nearClip * 1.001f;
        entry.crossesFarPlane = depth + 1.27f * r >= farClip * 0.999f;
        nearest = depth - r;
    }
    else
    {
        Vector3f points[5];
        SpotPyramid(d, points);
        float minDepth = cameraPlane.GetDistanceToPoint(points[0]);
        float maxDepth = minDepth;
        MinMaxAABB box;
        box.Encapsulate(points[0]);
        for (int i = 1; i < 5; ++i)
        {
            const float z = cameraPlane.GetDistanceToPoint(points[i]);
            minDepth = std::min(minDepth, z);
            maxDepth = std::max(maxDepth, z);
            box.Encapsulate(points[i]);
        }
        entry.crossesNearPlane = minDepth <= nearClip * 1.001f;
        entry.crossesFarPlane = maxDepth >= farClip * 0.999f;
        // The sphere and the pyramid each give a lower limit for the nearest depth; the larger one
        // is the tighter fit.
        nearest = std::max(depth - r, minDepth);
        entry.bounds = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    }
    // A light that starts beyond the far plane is hidden but keeps its entry, so the group counts
    // still include it.
    if (nearest > farClip)
    {
        entry.visible = false;
        std::memset(entry.screenRects, 0, sizeof(entry.screenRects));
    }
    bool shadowRange = nearest < inputs.shadowDistance && shadowsPossible;
    if (shadowRange && inputs.shadowCullSphereEnabled)
    {
        const Vector3f delta = c - inputs.shadowCullSphereCenter;
        const float reach = r + inputs.shadowCullSphereRadius;
        // Comparing squares avoids a square root. Spheres that do not touch settle the matter, and
        // the callback is asked only when they do.
        if (Dot(delta, delta) > reach * reach)
            shadowRange = false;
        else if (inputs.shadowBoundsTest != nullptr && !inputs.shadowBoundsTest(entry.bounds, inputs.shadowBoundsUserData))
            shadowRange = false;
    }
    entry.shadowRange = shadowRange;
    // A mixed light outside the shadow distance is left to its baked lighting.
    if (entry.lightmapMode == 1 && !shadowRange)
    {
        entry.visible = false;
        std::memset(entry.screenRects, 0, sizeof(entry.screenRects));
    }
}

// Turns the job results into entries, spots before points in both the visible and the offscreen
// part. It appends to the list, so the directional lights must already be there.
void BuildLocalCameraLights(const LocalLightCullingJob& job, const LightCullingInputs& inputs, CameraLightList& list)
{
    Plane cameraPlane;
    // This plane passes through the camera position, so distances to it are depths along the view
    // direction and can be compared with the clip distances.
    cameraPlane.SetNormalAndPosition(inputs.forward, inputs.position);
    const bool shadowsPossible = inputs.shadowDistance > inputs.nearClip;

    // Visible lights without a valid rectangle join the near list with fade 1.
    dynamic_array<int> movedToNear(kMemTempAlloc);
    int* visibleCounts[2] = {&list.visibleSpotCount, &list.visiblePointCount};
    const int types[2] = {kLightSpot, kLightPoint};
    for (int t = 0; t < 2; ++t)
    {
        int added = 0;
        for (int k = 0; k < job.visibleTotal; ++k)
        {
            const int i = job.visible[k];
            const Light& light = *job.lights[i];
            if (light.GetLightData().m_Type != types[t])
                continue;
            const LightScreenRect* rects = job.rects + i * 2;
            // The second rectangle matters only in stereo, where being seen by one eye is enough.
            const bool valid = rects[0].valid || (inputs.stereo && rects[1].valid);
            if (!valid)
            {
                // The sphere touched the culled volume but the tighter hull has no screen area.
                // The light goes into the offscreen groups instead of being lost.
                movedToNear.push_back(i);
                continue;
            }
            list.lights.push_back(CameraLight());
            FillLocalCameraLight(light, job.spheres[i], inputs, cameraPlane, shadowsPossible, true, inputs.stereo, rects, 1.0f, false, i,
                                 list.lights.back());
            ++added;
        }
        *visibleCounts[t] = added;
    }
    int* offscreenCounts[2] = {&list.offscreenSpotCount, &list.offscreenPointCount};
    for (int t = 0; t < 2; ++t)
    {
        int added = 0;
        auto add = [&](int i, float fade) {
            const Light& light = *job.lights[i];
            if (light.GetLightData().m_Type != types[t])
                return;
            list.lights.push_back(CameraLight());
            FillLocalCameraLight(light, job.spheres[i], inputs, cameraPlane, shadowsPossible, false, false, nullptr, fade, true, i,
                                 list.lights.back());
            ++added;
        };
        // Within each type the near lights come first, then the moved ones. The lambda skips the
        // other type, so each light is added in just one of the two passes.
        for (int k = 0; k < job.nearTotal; ++k)
            add(job.nearLights[k], job.nearFades[k]);
        for (int i : movedToNear)
            add(i, 1.0f);
        *offscreenCounts[t] = added;
    }
}
}  // namespace

void CullCameraLights(const LightCullingInputs& inputs, CameraLightList& list, dynamic_array<Sphere>& lightSpheres)
{
    // Emptying the list first means that every early return below leaves a valid, empty result.
    list.Release();
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr || manager->IsEmpty())
        return;

    const size_t lightCount = manager->GetLightCount();
    dynamic_array<const Light*> directional(kMemTempAlloc);
    dynamic_array<const Light*> local(kMemTempAlloc);
    dynamic_array<Sphere> spheres(kMemTempAlloc);
    dynamic_array<uint8_t> shadowFlags(kMemTempAlloc);
    directional.reserve(lightCount);
    local.reserve(lightCount);
    spheres.reserve(lightCount);
    shadowFlags.reserve(lightCount);
    GatherCullableLights(inputs.cullingMask, directional, local, spheres, shadowFlags);
    // Spheres are appended in gathering order. If the array was empty on entry, an entry's
    // lightIndex is also its index here.
    for (const Sphere& sphere : spheres)
        lightSpheres.push_back(sphere);

    // Each gathered light yields at most one entry, so this capacity covers all the additions
    // below.
    list.lights.reserve(directional.size() + local.size());
    AddDirectionalCameraLights(directional, list);

    if (local.empty())
        return;
    const int count = (int)local.size();
    dynamic_array<int> indices(kMemTempJobAlloc);
    // One buffer serves two lists, visible lights in the first half and near lights in the second.
    // Either could hold every light, hence twice the count. It may stay uninitialised because only
    // slots written by the ranges are read.
    indices.resize_uninitialized((size_t)count * 2);
    dynamic_array<float> fades(kMemTempJobAlloc);
    fades.resize_uninitialized((size_t)count);
    dynamic_array<LightScreenRect> rects(kMemTempJobAlloc);
    rects.resize_uninitialized((size_t)count * 2);

    LocalLightCullingJob job;
    // Zeroed totals make the result empty if no ranges are configured, since the combine step does
    // not run then.
    std::memset(static_cast<void*>(&job), 0, sizeof(job));
    job.inputs = &inputs;
    job.lights = local.data();
    job.spheres = spheres.data();
    job.count = count;
    job.visible = indices.data();
    job.nearLights = indices.data() + count;
    job.nearFades = fades.data();
    job.rects = rects.data();
    JobFence fence;
    ScheduleLocalLightCulling(job, fence);
    // The jobs use arrays and a struct local to this function, so they must finish before the
    // results are read and before these go out of scope.
    SyncFence(fence);
    BuildLocalCameraLights(job, inputs, list);
}

void PrepareLightCullingInputs(const Camera& camera, const SceneCullingParameters& parameters, LightCullingInputs& inputs)
{
    inputs.position = parameters.position;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    // The view looks down -z of camera space.
    Vector3f forward = -cameraToWorld.GetAxisZ();
    const float length = Magnitude(forward);
    // A degenerate camera matrix with a zero axis falls back to +z, which avoids a division by
    // zero.
    inputs.forward = length > 0.0f ? forward / length : Vector3f(0, 0, 1);
    inputs.cullingMask = parameters.cullingMask;
    inputs.cullingPlanes = parameters.cullingPlanes;
    inputs.cullingPlaneCount = parameters.cullingPlaneCount;
    inputs.nearClip = camera.GetNear();
    inputs.farClip = camera.GetFar();
    inputs.projectionNear = camera.GetProjectionNear();
    const RenderQualityValues quality = GetRenderQualityValues();
    // Distance 0 stands for no shadows: with a positive near clip, BuildLocalCameraLights then
    // finds shadows impossible and leaves local lights out of shadow range.
    inputs.shadowDistance = quality.shadows != 0 ? camera.CalculateShadowDistance() : 0.0f;
    inputs.stereo = parameters.stereo;
    if (parameters.stereo)
    {
        inputs.worldToClip[0] = camera.GetStereoWorldToClipMatrix(kStereoscopicEyeLeft);
        inputs.worldToClip[1] = camera.GetStereoWorldToClipMatrix(kStereoscopicEyeRight);
    }
    else
    {
        // Without stereo only the first matrix is used for rectangles; the second is filled so
        // that it holds a defined value.
        inputs.worldToClip[0] = parameters.worldToClipMatrix;
        inputs.worldToClip[1] = parameters.worldToClipMatrix;
    }
    // With the sphere switched off, the shadow range of local lights depends on distance alone,
    // and the bounds callback is not consulted.
    inputs.shadowCullSphereEnabled = false;
    inputs.shadowCullSphereCenter = Vector3f(0, 0, 0);
    inputs.shadowCullSphereRadius = 0.0f;
    inputs.shadowBoundsTest = nullptr;
    inputs.shadowBoundsUserData = nullptr;
}

void CullLightsForScene(const SceneCullingParameters& parameters, const Camera* camera, CullResults& results)
{
    // Old results are cleared before the early return, so a null camera or disabled light culling
    // gives empty lists rather than those of an earlier call.
    results.cameraLights.Release();
    results.lightCullingSpheres.clear();
    if (camera == nullptr || !parameters.cullLights)
        return;
    LightCullingInputs inputs;
    PrepareLightCullingInputs(*camera, parameters, inputs);
    CullCameraLights(inputs, results.cameraLights, results.lightCullingSpheres);
}

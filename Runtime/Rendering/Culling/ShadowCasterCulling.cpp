// Shadow caster culling: for every shadowed light of a culled view, the renderers of the five
// renderer arrays that may throw a shadow into the view. The casters of one light are culled in
// range jobs (at least 4096 nodes each) into the light's fence; each range writes its survivors at
// its own start in the light's list and a combine step compacts the ranges.

#include "Rendering/Culling/ShadowCulling.h"
#include "Rendering/Culling/BaseRenderer.h"

#include "Foundation/Jobs/JobQueue.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Rendering/Camera.h"
#include "Rendering/CullResults.h"
#include "Rendering/Lighting/LightData.h"
#include "Rendering/RenderQuality.h"

#include <cmath>
#include <cstring>

namespace
{
const int kMinCastersPerJob = 4096;
const float kLightOnPlane = 0.01f;

// Clip-space direction of each frustum plane (left, right, bottom, top, near, far).
const Vector3f kCasterPlaneAxes[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0),
                                      Vector3f(0, 1, 0),  Vector3f(0, 0, -1), Vector3f(0, 0, 1)};
// The side planes in cyclic order: left, bottom, right, top.
const int kCasterSideCycle[4] = {0, 2, 1, 3};

// Input no longer than 1e-5 gives the zero vector instead of a division by almost zero. A plane
// built from a zero normal rejects no box in CasterBoxBehindPlane, so a degenerate edge culls
// nothing.
Vector3f CasterNormalized(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

// Tests the box corner farthest along the normal, so a box that only touches the plane is kept.
// With normal (0,1,0), d = -5 and centre y = 3, an extent of 1 gives -1 (behind) and an extent of
// 2 gives 0 (kept).
bool CasterBoxBehindPlane(const AABB& box, const Plane& plane)
{
    const Vector3f& c = box.GetCenter();
    const Vector3f& e = box.GetExtent();
    const Vector3f& n = plane.normal;
    return n.x * c.x + n.y * c.y + n.z * c.z + plane.d + std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z < 0.0f;
}

// One corner of a silhouette edge in world space, its depth scaled by the fraction of its end.
Vector3f CasterEdgeCorner(bool orthographic, const Vector3f& clip, const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
                          float nearFraction, float farFraction)
{
    const float fraction = clip.z < 0.0f ? nearFraction : farFraction;
    Vector3f world;
    if (orthographic)
    {
        // Depth is scaled from the near side: clip z = 1 with fraction 0.5 becomes 0, halfway
        // through the volume, while z = -1 stays -1 whatever the fraction.
        clipToWorld.PerspectiveMultiplyPoint3(Vector3f(clip.x, clip.y, (clip.z + 1.0f) * fraction - 1.0f), world);
        return world;
    }
    clipToWorld.PerspectiveMultiplyPoint3(clip, world);
    // Scaling about the camera position keeps the corner on its own view ray, so a shortened far
    // end still lies on the side planes.
    return cameraPosition + (world - cameraPosition) * fraction;
}
}  // namespace

// Builds the volume that can hold casters: the frustum planes on the light's side, plus one plane
// through each silhouette edge, extended along the light. Returns the number written to out, at
// most kMaxShadowCasterPlanes. The light argument is a direction for type 1 and a world position
// for other types.
int CalculateShadowCasterCullingPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition,
                                       float nearFraction, float farFraction, int lightType, const Vector3f& light, uint32_t excluded,
                                       Plane out[kMaxShadowCasterPlanes])
{
    const bool directional = lightType == 1;
    Plane planes[6];
    bool lightSide[6], usable[6];
    int count = 0;
    for (int i = 0; i < 6; ++i)
    {
        planes[i] = frustum[i];
        if (directional)
        {
            // The light travels out through this plane, so a caster beyond it throws its shadow
            // further away from the view. Normal (1,0,0) with light direction (-1,0,0) gives -1,
            // and the plane is kept.
            lightSide[i] = Dot(planes[i].normal, light) < 0.0f;
            usable[i] = true;
        }
        else
        {
            // Signed distance of the light from the plane. A light on the inner side cannot be
            // blocked by something outside that plane, so the plane can cull.
            const float a = Dot(planes[i].normal, light) + planes[i].d;
            lightSide[i] = a > -kLightOnPlane;
            // With the light on the plane, a silhouette plane through one of its edges and the
            // light would be that same plane again, so its edges are left out.
            usable[i] = !(a > -kLightOnPlane && a < kLightOnPlane);
            // A light just behind the plane: the plane is moved to pass through it.
            if (a > -kLightOnPlane && a < 0.0f)
                planes[i].d -= a;
        }
        if (lightSide[i] && (excluded & (1u << i)) == 0 && count < kMaxShadowCasterPlanes)
            out[count++] = planes[i];
    }

    // The twelve edges: each side plane with its successor (the far plane picks the corners), then
    // the near and the far plane with each side plane (the side plane's successor picks them).
    struct Edge { int first, second, third; };
    Edge edges[12];
    int edgeCount = 0;
    for (int s = 0; s < 4; ++s)
        edges[edgeCount++] = Edge{kCasterSideCycle[s], kCasterSideCycle[(s + 1) & 3], 5};
    for (int cap = 4; cap <= 5; ++cap)
        for (int s = 0; s < 4; ++s)
            edges[edgeCount++] = Edge{cap, kCasterSideCycle[s], kCasterSideCycle[(s + 1) & 3]};

    for (int e = 0; e < edgeCount && count < kMaxShadowCasterPlanes; ++e)
    {
        const Edge& edge = edges[e];
        // An edge is on the silhouette when exactly one of its two planes is on the light's side.
        // The other edges add no bound.
        if ((excluded & (1u << edge.first)) != 0 || !usable[edge.first] || !usable[edge.second] ||
            lightSide[edge.first] == lightSide[edge.second])
            continue;
        const Vector3f along = kCasterPlaneAxes[edge.first] + kCasterPlaneAxes[edge.second];
        // The two corners differ only along the third axis. For left, bottom and far, they are
        // (-1,-1,-1) and (-1,-1,1), the two ends of that side edge.
        const Vector3f c0 = CasterEdgeCorner(orthographic, along - kCasterPlaneAxes[edge.third], clipToWorld, cameraPosition, nearFraction, farFraction);
        const Vector3f c1 = CasterEdgeCorner(orthographic, along + kCasterPlaneAxes[edge.third], clipToWorld, cameraPosition, nearFraction, farFraction);
        Vector3f normal;
        if (directional)
        {
            const Vector3f cross = Cross(CasterNormalized(c1 - c0), light);
            // An edge parallel to the light spans no plane with it, so there is no usable normal.
            if (Magnitude(cross) < 0.001f)
                continue;
            normal = CasterNormalized(cross);
        }
        else
            normal = CasterNormalized(Cross(c1 - c0, light - c0));
        // The sum of the two frustum normals points from the edge into the volume. The order of
        // the cross product does not settle the side, so the normal is flipped to agree with that
        // sum.
        if (Dot(normal, planes[edge.first].normal + planes[edge.second].normal) < 0.0f)
            normal = -normal;
        Plane plane;
        plane.SetNormalAndPosition(normal, c0);
        out[count++] = plane;
    }
    return count;
}

// The tests that depend on the renderer and its layer, run by the range job after the caster
// planes. A true result still leaves the light's own shape to be tested there.
bool IsShadowCaster(const SceneNode& node, const AABB& box, const ShadowCullData& data, const ShadowedLight& light)
{
    const BaseRenderer& renderer = *node.renderer;
    if (renderer.GetShadowCastingMode() == kShadowCastingOff)
        return false;
    // With the mixed light filter on, renderers that have a static lightmap are left out of this
    // light's casters.
    if (light.mixedLightFilter && renderer.GetLightmapIndices().indices[kStaticLightmap] != kLightmapIndexNone)
        return false;
    if ((light.layerMask & (1u << ((uint32_t)node.layer & 31u))) == 0)
        return false;
    const float distance = data.layerCullDistances[(uint32_t)node.layer & 31u];
    // Zero means the layer has no cull distance of its own.
    if (distance == 0.0f)
        return true;
    if (data.layerCullSpherical)
    {
        const Vector3f d = box.GetCenter() - data.cameraPosition;
        // Compares squares, which saves the square root. Only the box centre counts here, not its
        // extent.
        return Dot(d, d) <= distance * distance;
    }
    // Reuses the far plane's normal with the layer distance in its offset: raising the distance by
    // 10 moves the plane 10 units outward. Unlike the spherical test, this one takes the box
    // extent into account.
    return !CasterBoxBehindPlane(box, Plane(data.shadowCullPlanes[5].normal, distance + data.farPlaneOffset));
}

namespace
{
// The jobs of one light: every range of every non-empty renderer array.
struct ShadowCasterJobData
{
    // Borrowed pointers: the view data, the light and the scene parameters must stay alive and in
    // place until the light's fence has been waited for.
    const ShadowCullData* data;
    ShadowedLight* light;
    const SceneCullingParameters* scene;
    Plane spotPlanes[6];
    bool useCustomCull;
    int itemCount;
    // Maps a job item to its renderer array. Items are numbered array by array, and
    // ShadowCasterRangeJob relies on that order to recover the range.
    uint8_t itemArray[kRendererArrayCount * kMaxBlockRanges];
    BlockRange ranges[kRendererArrayCount][kMaxBlockRanges];
    int rangeCount[kRendererArrayCount];
    // Each range job writes only its own slot, so no lock is needed. The combine step reads them
    // afterwards.
    int survivors[kRendererArrayCount][kMaxBlockRanges];
};

bool CasterPassesLayerAndLOD(const SceneNode& node, uint32_t mask, const LODDataArray* lodData)
{
    if (((mask >> ((uint32_t)node.layer & 31u)) & 1u) == 0 || node.renderer == nullptr || node.pendingRemoval)
        return false;
    if (node.lodIndexMask == 0 || lodData == nullptr)
        return true;
    // One shared bit among the low eight is enough. A node mask of 2 passes an active mask of 6
    // and fails an active mask of 4.
    return (node.lodIndexMask & lodData[node.lodDataIndex].activeLODMask[node.lodGroupIndex] & 0xFFu) != 0;
}

void ShadowCasterRangeJob(void* userData, unsigned item)
{
    ShadowCasterJobData& job = *static_cast<ShadowCasterJobData*>(userData);
    int arrayIndex = job.itemArray[item];
    int range = (int)item;
    // Subtracting the ranges of the earlier arrays leaves the range within this one. With counts 2
    // and 1, item 2 belongs to array 1 and becomes range 0.
    for (int a = 0; a < arrayIndex; ++a)
        range -= job.rangeCount[a];
    const RendererCullData& array = job.scene->renderers[arrayIndex];
    ShadowedLight& light = *job.light;
    const CullingParameters& p = light.cullingParameters;
    const BlockRange& block = job.ranges[arrayIndex][range];
    const int start = (int)block.startIndex;
    const int end = start + (int)block.rangeSize;
    // Survivors never outnumber the nodes read, so the output stays inside this range's part of
    // the list and parallel jobs do not overlap.
    int* out = light.casters[arrayIndex].indices + start;
    int kept = 0;
    for (int i = start; i < end; ++i)
    {
        const SceneNode& node = array.nodes[i];
        const AABB& box = array.bounds[i];
        if (!CasterPassesLayerAndLOD(node, p.cullingMask, job.scene->lodData))
            continue;
        bool behind = false;
        for (int k = 0; k < p.cullingPlaneCount && !behind; ++k)
            behind = CasterBoxBehindPlane(box, p.cullingPlanes[k]);
        if (behind || !IsShadowCaster(node, box, *job.data, light))
            continue;
        // The sphere and spot tests come last, after the layer, plane and caster tests have
        // thinned out the nodes.
        if (light.lightType == kLightPoint && !IntersectAABBSphere(box, Sphere(light.lightPosition, light.lightRange)))
            continue;
        if (light.lightType == kLightSpot && !IntersectAABBPlanes(box, job.spotPlanes, 6))
            continue;
        // Stores the index into the whole renderer array, not one relative to the range.
        out[kept++] = i;
    }
    if (job.useCustomCull && job.scene->customCull != nullptr)
    {
        // The callback sees only this range's survivors and edits them in place. It may run on
        // several ranges at the same time.
        IndexList survivors(out, kept, end - start);
        job.scene->customCull(array.nodes, array.bounds, survivors, job.scene->customCullUserData);
        // The callback may only shrink the list: with 10 kept, a returned size of 12 becomes 10
        // and -1 becomes 0.
        kept = std::min(std::max(survivors.size, 0), kept);
    }
    job.survivors[arrayIndex][range] = kept;
}

void ShadowCasterCombineJob(void* userData)
{
    ShadowCasterJobData& job = *static_cast<ShadowCasterJobData*>(userData);
    for (int a = 0; a < kRendererArrayCount; ++a)
    {
        IndexList& list = job.light->casters[a];
        int size = 0;
        for (int r = 0; r < job.rangeCount[a]; ++r)
        {
            const int start = (int)job.ranges[a][r].startIndex;
            const int kept = job.survivors[a][r];
            // Source and target may overlap, hence memmove. With starts 0 and 4096 and survivors
            // 100 and 50, the second block moves to 100 and the list ends at 150.
            if (start != size)
                std::memmove(list.indices + size, list.indices + start, sizeof(int) * (size_t)kept);
            size += kept;
        }
        // The list size stays 0 until this point, so readers must wait for the fence first.
        list.size = size;
    }
}

// The light's caster planes, culling parameters and lists, then its jobs (run at once without a
// job system). The job records live with the results until the fence has been waited for.
void ScheduleLightCasterCulling(const ShadowCullData& data, const CameraLight& entry, SceneCullingParameters& scene, ShadowedLight& light,
                                bool directionalJobs, dynamic_array<void*>& jobRecords)
{
    const LightData& d = *entry.data;
    light.lightType = d.m_Type;
    light.layerMask = d.m_CullingMask & data.cullingMask;
    light.mixedLightFilter = scene.filterMixedLightCasters && entry.lightmapMode == 1;
    light.lightPosition = d.GetWorldPosition();
    light.lightRange = d.GetRange();
    light.spotCotangent = d.m_SpotCotangent;
    light.lightWorldToLocal = d.m_WorldToLocal;

    int total = 0;
    for (int a = 0; a < kRendererArrayCount; ++a)
        total += (int)scene.renderers[a].count;
    // With no renderers the light keeps empty lists and gets no storage or job record.
    if (total == 0)
        return;
    // One block sized for the worst case, where every node survives. The first list always starts
    // at its beginning, even when that array is empty, so ReleaseShadowCasters can free the block
    // through it.
    int* storage = static_cast<int*>(QORVA_MALLOC(kMemTempJobAlloc, sizeof(int) * (size_t)total));
    int offset = 0;
    for (int a = 0; a < kRendererArrayCount; ++a)
    {
        const int count = (int)scene.renderers[a].count;
        light.casters[a] = IndexList(storage + offset, 0, count);
        offset += count;
    }

    const Vector3f lightVector = light.lightType == kLightDirectional ? d.GetForward() : light.lightPosition;
    Plane planes[kMaxShadowCasterPlanes];
    // The near corners stay where they are and the far corners are pulled in to the shadow
    // distance: a ratio of 0.1 puts them at a tenth of the depth. No plane is excluded.
    const int planeCount = CalculateShadowCasterCullingPlanes(data.orthographic, data.shadowCullPlanes, data.clipToWorld, data.cameraPosition, 1.0f,
                                                              data.shadowDistanceOverProjectionFar, light.lightType, lightVector, 0, planes);
    LODParameters lod;
    lod.cameraPosition = data.cameraPosition;
    lod.fieldOfView = data.fieldOfView;
    lod.orthoSize = data.orthographicSize;
    lod.cameraPixelHeight = data.viewHeightForLOD;
    lod.isOrthographic = data.orthographic ? 1 : 0;
    // Takes the view's culling mask. The light's own mask is applied separately in IsShadowCaster.
    light.cullingParameters.Init(data.orthographic, lod, data.cullingMask, planes, planeCount);
    light.cullingParameters.worldToClipMatrix = data.cullingMatrix;
    light.cullingParameters.position = data.cameraPosition;
    if (light.lightType == kLightDirectional)
        light.cullingParameters.lightDir = -d.GetForward();

    // Allocated on the heap because scheduled jobs can still be using it after this function
    // returns.
    ShadowCasterJobData* job = QORVA_NEW(ShadowCasterJobData, kMemTempJobAlloc)();
    jobRecords.push_back(job);
    job->data = &data;
    job->light = &light;
    job->scene = &scene;
    // Only directional lights run the custom cull callback on their casters.
    job->useCustomCull = directionalJobs;
    if (light.lightType == kLightSpot)
    {
        Matrix4x4f projection, flip, spotMatrix;
        projection.SetPerspectiveCotan(light.spotCotangent, 0.0001f, light.lightRange);
        // Negates z between the light's local space and the projection. The tiny near distance
        // above keeps the perspective matrix valid while starting almost at the light.
        flip.SetScale(Vector3f(1, 1, -1));
        MultiplyMatrices4x4(projection, flip, spotMatrix);
        MultiplyMatrices4x4(spotMatrix, light.lightWorldToLocal, spotMatrix);
        ExtractProjectionPlanes(spotMatrix, job->spotPlanes);
    }
    job->itemCount = 0;
    for (int a = 0; a < kRendererArrayCount; ++a)
    {
        job->rangeCount[a] = ConfigureBlockRanges(job->ranges[a], (int)scene.renderers[a].count, kMinCastersPerJob);
        for (int r = 0; r < job->rangeCount[a]; ++r)
            job->itemArray[job->itemCount++] = (uint8_t)a;
    }
    if (job->itemCount == 0)
        return;
    // The combine job runs after the ranges, and the fence covers both. The branch without a job
    // system keeps the same order.
    if (JobSystemExists())
        ScheduleJobForEachIntoFence(light.fence, ShadowCasterRangeJob, job, job->itemCount, ShadowCasterCombineJob);
    else
    {
        for (int i = 0; i < job->itemCount; ++i)
            ShadowCasterRangeJob(job, (unsigned)i);
        ShadowCasterCombineJob(job);
    }
}

// The job records of the results' lights (freed after their fences).
dynamic_array<void*>& ShadowCasterJobRecords(CullResults& results)
{
    return results.shadowJobRecords;
}
}  // namespace

// Entry point for one view. It only starts the work: parameters and results must outlive the jobs,
// and the caster lists are ready after SyncShadowCasterJobs.
void CullShadowCasters(const Camera& camera, SceneCullingParameters& parameters, CullResults& results)
{
    // Waits for jobs of an earlier pass and frees their data before anything they point to is
    // replaced.
    ReleaseShadowCasters(results);
    CameraLightList& list = results.cameraLights;
    // Clears indices left from an earlier pass, so the early returns below leave no light pointing
    // at a removed entry.
    for (CameraLight& entry : list.lights)
        entry.shadowedLightIndex = -1;
    if (!parameters.cullLights || list.lights.empty())
        return;

    const RenderQualityValues quality = GetRenderQualityValues();
    results.shadowCullData = QORVA_NEW(ShadowCullData, kMemTempJobAlloc)();
    ShadowCullData& data = *results.shadowCullData;
    PrepareShadowCullData(camera, parameters, results.shaderReplace, results.replacementTag, quality.shadowDistance, quality.shadowProjection, data);

    // Reserved once: the jobs hold pointers into the array.
    results.shadowedLights.reserve(list.lights.size());
    const int directionalEnd = list.directionalCount;
    AddShadowedLights(list, results.shadowedLights, 0, directionalEnd);
    // Marks where the directional lights end in the shadowed array, so the second loop below does
    // not schedule them twice.
    const size_t directionalShadowed = results.shadowedLights.size();
    // On this path the directional lights are recorded but their caster lists stay empty.
    if (parameters.renderPath == 0)
        return;
    dynamic_array<void*>& records = ShadowCasterJobRecords(results);
    for (size_t i = 0; i < directionalShadowed; ++i)
    {
        ShadowedLight& light = results.shadowedLights[i];
        ScheduleLightCasterCulling(data, list.lights[(size_t)light.activeLightIndex], parameters, light, true, records);
    }
    // Spot and point lights are dropped here, while the directional jobs already started carry on.
    if (quality.shadows == 0)
        return;
    // The visible spot and point lights follow the directional ones.
    AddShadowedLights(list, results.shadowedLights, directionalEnd, directionalEnd + list.visibleSpotCount + list.visiblePointCount);
    for (size_t i = directionalShadowed; i < results.shadowedLights.size(); ++i)
    {
        ShadowedLight& light = results.shadowedLights[i];
        ScheduleLightCasterCulling(data, list.lights[(size_t)light.activeLightIndex], parameters, light, false, records);
    }
}

// Only waits and frees nothing, so the finished lists stay readable until ReleaseShadowCasters.
void SyncShadowCasterJobs(CullResults& results)
{
    for (ShadowedLight& light : results.shadowedLights)
        SyncFence(light.fence);
}

// Can be called again without harm: the arrays are emptied and the pointer is reset, so a second
// call finds nothing to free.
void ReleaseShadowCasters(CullResults& results)
{
    for (ShadowedLight& light : results.shadowedLights)
    {
        // The wait has to come before the frees, since running jobs write to the index block and
        // read the job record and view data.
        SyncFence(light.fence);
        // One block holds all five lists, starting with the first.
        if (light.casters[0].indices != nullptr)
            QORVA_FREE(kMemTempJobAlloc, light.casters[0].indices);
        for (IndexList& list : light.casters)
            list = IndexList();
    }
    results.shadowedLights.clear();
    for (void* record : results.shadowJobRecords)
    {
        // The cast restores the real type, which the records lost when stored as void pointers, so
        // the right type is deleted.
        ShadowCasterJobData* job = static_cast<ShadowCasterJobData*>(record);
        QORVA_DELETE(job, kMemTempJobAlloc);
    }
    results.shadowJobRecords.clear();
    if (results.shadowCullData != nullptr)
    {
        QORVA_DELETE(results.shadowCullData, kMemTempJobAlloc);
        results.shadowCullData = nullptr;
    }
}

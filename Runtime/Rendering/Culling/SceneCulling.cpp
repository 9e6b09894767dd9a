/*
 * Finds the renderers a camera sees in jobs, then runs the callbacks that depend on the result on
 * the calling thread. An optional occlusion query fills the static list first; range jobs test
 * blocks of nodes, each writing to its own part of a shared index list, and a combine job closes
 * the gaps. Further jobs gather the renderers that want a callback. CullResults holds the job data
 * and the fences that order these stages, so it and the parameters must stay in place until
 * InvokeCullingCallbacks has waited. CullScene runs the sequence, but the occlusion query has to
 * be scheduled before it.
 */
#include "Rendering/Culling/SceneCulling.h"
#include "Rendering/Culling/ShadowCulling.h"
#include "Rendering/Lighting/LightCulling.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Jobs/JobFence.h"
#include "Math/Geometry/Intersection.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Rendering/Camera.h"
#include "Rendering/CullResults.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/Culling/CullingGroup.h"
#include "Rendering/Culling/OcclusionInterface.h"
#include "Rendering/Culling/RendererScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// ---- Per-node tests ---------------------------------------------------------------------------------

inline uint8_t ActiveLODMaskOf(const LODDataArray* lodData, const SceneNode& node)
{
    // Without LOD data every level counts as active.
    return lodData != nullptr ? lodData[node.lodDataIndex].activeLODMask[node.lodGroupIndex] : 0xFF;
}

// Rejects layers outside the mask, empty static slots and nodes waiting for removal. A
// lodIndexMask of 0 means no LOD restriction; otherwise one of the node's levels must be active,
// so levels 0110 pass with active levels 0100 and fail with 0001.
inline bool PassesLayerAndLOD(const SceneNode& node, uint32_t cullingMask, const LODDataArray* lodData)
{
    // The mask with 31 keeps the shift within the 32 bits of the culling mask.
    if (((cullingMask >> ((uint32_t)node.layer & 31u)) & 1u) == 0 || node.renderer == nullptr || node.pendingRemoval)
        return false;
    return node.lodIndexMask == 0 || (node.lodIndexMask & ActiveLODMaskOf(lodData, node) & 0xFFu) != 0;
}

// The same as a 0/1 value, without branches for the common case (no LOD group).
inline int PassesLayerAndLODBits(const SceneNode& node, uint32_t cullingMask, const LODDataArray* lodData)
{
    // The single & evaluates each operand and yields a 0 or 1 that can be shifted into a lane
    // mask. The conditions must stay equal to those of PassesLayerAndLOD, because other culling
    // paths use that one.
    int keep = (int)((cullingMask >> ((uint32_t)node.layer & 31u)) & 1u) & (int)(node.renderer != nullptr) & (int)(node.pendingRemoval == 0);
    if (node.lodIndexMask != 0)
        keep &= (int)((node.lodIndexMask & ActiveLODMaskOf(lodData, node) & 0xFFu) != 0);
    return keep;
}

// The scalar form of the distance test in CullNodes4; both must give the same answer, since the
// path taken depends on occlusion and the platform.
inline bool PassesLayerDistance(const CullingParameters& p, const SceneNode& node, const AABB& box)
{
    const float distance = p.layerFarCullDistances[(uint32_t)node.layer & 31u];
    if (p.layerCull == kLayerCullPlanar)
    {
        // Here the layer's value is the d term of a plane with the far plane's normal, not a
        // range. With normal (0, 0, -1) and value 50, a box at z 60 with extent 5 gives -10 + 5 =
        // -5 and is culled, while one at z 53 gives -3 + 5 = 2 and stays.
        const Vector3f& n = p.cullingPlanes[5].normal;
        const Vector3f& c = box.m_Center;
        const Vector3f& e = box.m_Extent;
        const float dist = n.x * c.x + n.y * c.y + n.z * c.z + distance;
        const float radius = std::fabs(n.x) * e.x + std::fabs(n.y) * e.y + std::fabs(n.z) * e.z;
        // Written as a negation so that a box with NaN values is kept, as a comparison with NaN is
        // false.
        return !(dist + radius < 0.0f);
    }
    // A distance of 0 means no limit for the layer. The box centre alone is measured, by squares:
    // with distance 10, a centre at offset (6, 8, 1) gives 101 > 100 and is culled whatever its
    // extent.
    if (p.layerCull == kLayerCullSpherical && distance != 0.0f)
    {
        const Vector3f d = box.m_Center - p.position;
        return !(d.x * d.x + d.y * d.y + d.z * d.z > distance * distance);
    }
    return true;
}

// Keeps, in order, the listed nodes that pass the basic test and the distance test.
int CullIndexListByLayerLODAndDistance(const CullingParameters& p, const LODDataArray* lodData, const RendererCullData& array,
                                       int* indices, int count)
{
    // Compacts in place: kept never gets ahead of i, so no unread index is overwritten.
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        const int index = indices[i];
        // The indices come from the occlusion query and not from a walk over this array, so one
        // outside it is dropped before it is used.
        if (index < 0 || (size_t)index >= array.count)
            continue;
        const SceneNode& node = array.nodes[index];
        if (PassesLayerAndLOD(node, p.cullingMask, lodData) && PassesLayerDistance(p, node, array.bounds[index]))
            indices[kept++] = index;
    }
    return kept;
}

// ---- Frustum and distance, four boxes at a time --------------------------------------------------

#if defined(__SSE2__)
struct PlaneConstants
{
    // Each register repeats one component of a plane in its four lanes. ax, ay and az are the
    // absolute normal, which gives a box's reach towards the plane.
    __m128 nx, ny, nz, d, ax, ay, az;
};

// Tests nodes start .. start + count - 1 (basic test, planes, layer distance) and writes the
// survivors' indices to list, which has room for count. Sets wantsCallback when a survivor's game
// object receives "OnWillRenderObject".
template<int Mode>
int CullNodes4(const SceneCullingParameters& p, const RendererCullData& array, int start, int* list, int count, bool& wantsCallback)
{
    // Must not exceed kMaxCullingPlanes, the size of the array below.
    const int planeCount = p.cullingPlaneCount;
    PlaneConstants planes[kMaxCullingPlanes];
    for (int i = 0; i < planeCount; ++i)
    {
        // The planes are stored in blocks of four, so plane 5 is lane 1 of block 1.
        const PlanesByFour& block = p.optimizedCullingPlanes[i / 4];
        const int j = i % 4;
        planes[i].nx = _mm_set1_ps(block.nx[j]);
        planes[i].ny = _mm_set1_ps(block.ny[j]);
        planes[i].nz = _mm_set1_ps(block.nz[j]);
        planes[i].d = _mm_set1_ps(block.d[j]);
        planes[i].ax = _mm_set1_ps(std::fabs(block.nx[j]));
        planes[i].ay = _mm_set1_ps(std::fabs(block.ny[j]));
        planes[i].az = _mm_set1_ps(std::fabs(block.nz[j]));
    }
    const Vector3f& farNormal = p.cullingPlanes[5].normal;
    const __m128 fx = _mm_set1_ps(farNormal.x), fy = _mm_set1_ps(farNormal.y), fz = _mm_set1_ps(farNormal.z);
    const __m128 fax = _mm_set1_ps(std::fabs(farNormal.x)), fay = _mm_set1_ps(std::fabs(farNormal.y)), faz = _mm_set1_ps(std::fabs(farNormal.z));
    const __m128 px = _mm_set1_ps(p.position.x), py = _mm_set1_ps(p.position.y), pz = _mm_set1_ps(p.position.z);
    const __m128 zero = _mm_setzero_ps();
    const AABB* bounds = array.bounds;
    const SceneNode* nodes = array.nodes;
    const float* layerDistances = p.layerFarCullDistances;
    const uint32_t cullingMask = p.cullingMask;
    const LODDataArray* lodData = p.lodData;

    int kept = 0;
    int wants = 0;
    for (int k = 0; k < count; k += 4)
    {
        // A count of 10 gives groups of 4, 4 and 2 lanes.
        const int lanes = std::min(4, count - k);
        int idx[4];
        int basic = 0;
        int callbacks = 0;
        if (lanes == 4)
        {
            for (int j = 0; j < 4; ++j)
            {
                idx[j] = start + k + j;
                basic |= PassesLayerAndLODBits(nodes[idx[j]], cullingMask, lodData) << j;
                callbacks |= (int)(nodes[idx[j]].needsCullCallback != 0) << j;
            }
        }
        else
        {
            for (int j = 0; j < 4; ++j)
            {
                // Unused lanes repeat the last node of the range, so that four boxes can be read
                // without leaving the array. For k = 8 with 2 lanes the offsets are 8, 9, 9, 9,
                // and the 0 put into basic below keeps the copies from surviving.
                idx[j] = start + k + std::min(j, lanes - 1);
                basic |= (j < lanes ? PassesLayerAndLODBits(nodes[idx[j]], cullingMask, lodData) : 0) << j;
                // The copies may set a bit here too, but it is masked with the surviving lanes
                // later.
                callbacks |= (int)(nodes[idx[j]].needsCullCallback != 0) << j;
            }
        }
        // Nothing passes the cheap test: the boxes are not even read.
        if (basic == 0)
            continue;
        // The loads below need AABB to be six consecutive floats, centre then extent: four floats
        // from m_Center.x take in m_Extent.x, and a pair from m_Extent.y supplies the rest.
        const AABB& b0 = bounds[idx[0]];
        const AABB& b1 = bounds[idx[1]];
        const AABB& b2 = bounds[idx[2]];
        const AABB& b3 = bounds[idx[3]];
        // (cx, cy, cz, ex) rows transposed into one register per component; (ey, ez) pairs shuffled.
        __m128 cx = _mm_loadu_ps(&b0.m_Center.x);
        __m128 cy = _mm_loadu_ps(&b1.m_Center.x);
        __m128 cz = _mm_loadu_ps(&b2.m_Center.x);
        __m128 ex = _mm_loadu_ps(&b3.m_Center.x);
        _MM_TRANSPOSE4_PS(cx, cy, cz, ex);
        const __m128 e01 = _mm_loadh_pi(_mm_loadl_pi(zero, (const __m64*)&b0.m_Extent.y), (const __m64*)&b1.m_Extent.y);
        const __m128 e23 = _mm_loadh_pi(_mm_loadl_pi(zero, (const __m64*)&b2.m_Extent.y), (const __m64*)&b3.m_Extent.y);
        // e01 holds ey0, ez0, ey1, ez1 and e23 the same for boxes 2 and 3, so the even elements
        // give ey and the odd ones ez.
        const __m128 ey = _mm_shuffle_ps(e01, e23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 ez = _mm_shuffle_ps(e01, e23, _MM_SHUFFLE(3, 1, 3, 1));

        // Collects the smallest value of distance plus radius over the planes, of which only the
        // sign matters. For normal (1, 0, 0) with d = 0 and centre x -3, an extent of 2 gives -1,
        // wholly behind the plane, while an extent of 4 gives 1 and the box stays.
        __m128 nearest = _mm_set1_ps(0.0f);
        for (int i = 0; i < planeCount; ++i)
        {
            const PlaneConstants& pl = planes[i];
            __m128 dist = _mm_mul_ps(pl.nx, cx);
            dist = _mm_add_ps(dist, _mm_mul_ps(pl.ny, cy));
            dist = _mm_add_ps(dist, _mm_mul_ps(pl.nz, cz));
            dist = _mm_add_ps(dist, pl.d);
            __m128 radius = _mm_mul_ps(pl.ax, ex);
            radius = _mm_add_ps(radius, _mm_mul_ps(pl.ay, ey));
            radius = _mm_add_ps(radius, _mm_mul_ps(pl.az, ez));
            nearest = _mm_min_ps(nearest, _mm_add_ps(dist, radius));
        }
        __m128 outside = _mm_cmplt_ps(nearest, zero);
        // Mode is a template argument, so the choice of distance test is settled at compile time
        // and not made for each group.
        if (Mode != kLayerCullNone)
        {
            // The four nodes may be on different layers, so each lane gets the distance of its own
            // layer.
            const __m128 layerDistance = _mm_setr_ps(layerDistances[(uint32_t)nodes[idx[0]].layer & 31u], layerDistances[(uint32_t)nodes[idx[1]].layer & 31u],
                                                     layerDistances[(uint32_t)nodes[idx[2]].layer & 31u], layerDistances[(uint32_t)nodes[idx[3]].layer & 31u]);
            if (Mode == kLayerCullPlanar)
            {
                __m128 dist = _mm_mul_ps(fx, cx);
                dist = _mm_add_ps(dist, _mm_mul_ps(fy, cy));
                dist = _mm_add_ps(dist, _mm_mul_ps(fz, cz));
                dist = _mm_add_ps(dist, layerDistance);
                __m128 radius = _mm_mul_ps(fax, ex);
                radius = _mm_add_ps(radius, _mm_mul_ps(fay, ey));
                radius = _mm_add_ps(radius, _mm_mul_ps(faz, ez));
                outside = _mm_or_ps(outside, _mm_cmplt_ps(_mm_add_ps(dist, radius), zero));
            }
            else
            {
                const __m128 dx = _mm_sub_ps(cx, px), dy = _mm_sub_ps(cy, py), dz = _mm_sub_ps(cz, pz);
                __m128 sq = _mm_mul_ps(dx, dx);
                sq = _mm_add_ps(sq, _mm_mul_ps(dy, dy));
                sq = _mm_add_ps(sq, _mm_mul_ps(dz, dz));
                // The second comparison switches the limit off for lanes whose layer distance is
                // 0; without it nearly any centre would count as too far.
                const __m128 far = _mm_and_ps(_mm_cmpgt_ps(sq, _mm_mul_ps(layerDistance, layerDistance)),
                                              _mm_cmpneq_ps(layerDistance, zero));
                outside = _mm_or_ps(outside, far);
            }
        }
        // The complement also sets bits above lane 3, which the mask with basic removes. With
        // outside 0010 and basic 1011 the result is 1001: nodes 0 and 3 survive.
        const int inside = ~_mm_movemask_ps(outside) & basic;
        wants |= inside & callbacks;
        // Branch-free compaction: lane j lands at most at k + j, inside the list for every lane
        // that holds a node of the range.
        if (lanes == 4)
        {
            // Each index is written, but kept advances only for a survivor, so the next write
            // replaces a rejected one. For inside 1001, idx[1], idx[2] and idx[3] go to the same
            // place in turn, and the last one stays.
            list[kept] = idx[0];
            kept += inside & 1;
            list[kept] = idx[1];
            kept += (inside >> 1) & 1;
            list[kept] = idx[2];
            kept += (inside >> 2) & 1;
            list[kept] = idx[3];
            kept += (inside >> 3) & 1;
        }
        else
        {
            // Writes just the lanes in use: storing the repeated ones as well could run past the
            // end of this range's part of the list, where the next range's job writes.
            for (int j = 0; j < lanes; ++j)
            {
                list[kept] = idx[j];
                kept += (inside >> j) & 1;
            }
        }
    }
    // Set from survivors only, so a culled renderer that wants a callback does not cause its list
    // to be walked.
    wantsCallback = wants != 0;
    return kept;
}
#endif

int CullNodes(const SceneCullingParameters& p, const RendererCullData& array, int start, int* list, int count, bool& wantsCallback)
{
#if defined(__SSE2__)
    switch (p.layerCull)
    {
    case kLayerCullPlanar: return CullNodes4<kLayerCullPlanar>(p, array, start, list, count, wantsCallback);
    case kLayerCullSpherical: return CullNodes4<kLayerCullSpherical>(p, array, start, list, count, wantsCallback);
    default: return CullNodes4<kLayerCullNone>(p, array, start, list, count, wantsCallback);
    }
#else
    // This path does not look at the callback flags, so it reports true. That may cost a needless
    // walk over the list but loses no callback.
    wantsCallback = true;
    const int optimized = p.GetOptimizedPlaneCount();
    int kept = 0;
    for (int index = start; index < start + count; ++index)
    {
        const SceneNode& node = array.nodes[index];
        if (PassesLayerAndLOD(node, p.cullingMask, p.lodData) && IntersectAABBPackedPlanes(array.bounds[index], p.optimizedCullingPlanes, optimized) &&
            PassesLayerDistance(p, node, array.bounds[index]))
            list[kept++] = index;
    }
    return kept;
#endif
}

// ---- Range jobs ------------------------------------------------------------------------------------

int CullSceneRange(const SceneCullingParameters& p, const CullingOutput& output, int arrayIndex, int start, int count, int* out,
                   bool& wantsCallback)
{
    // Stays true unless CullNodes finds out otherwise; the occlusion branch does not look at the
    // flags.
    wantsCallback = true;
    const RendererCullData& array = p.renderers[arrayIndex];
    const SceneNode* nodes = array.nodes;
    int kept;
    if (output.useOcclusionCulling && GetIUmbra() != nullptr)
    {
        // Reached for the dynamic array, as the range job returns early for static nodes under
        // occlusion. The cheap test comes first to shorten the list for the occlusion buffer, and
        // the distance test runs on what is left. No planes are tested in this branch.
        kept = 0;
        for (int i = start, end = start + count; i < end; ++i)
        {
            // Written before the test is known; kept is at most i - start, so the write stays
            // inside this range's part.
            out[kept] = i;
            kept += PassesLayerAndLOD(nodes[i], p.cullingMask, p.lodData) ? 1 : 0;
        }
        // Shares its storage with out: the call shrinks survivors.size, and the indices that
        // remain are read back through out.
        IndexList survivors(out, kept, count);
        GetIUmbra()->CullIndexListWithOcclusion(array.bounds, GetIUmbra()->GetOcclusionBuffer(output.occlusionVisibility), survivors);
        kept = 0;
        for (int i = 0; i < survivors.size; ++i)
            if (PassesLayerDistance(p, nodes[out[i]], array.bounds[out[i]]))
                out[kept++] = out[i];
    }
    else
        kept = CullNodes(p, array, start, out, count, wantsCallback);
    // The hook runs inside the range jobs, so it can be called for several ranges at the same time
    // with the same user data.
    if (p.customCull != nullptr)
    {
        IndexList survivors(out, kept, count);
        p.customCull(nodes, array.bounds, survivors, p.customCullUserData);
        // The hook may only remove entries. With 40 kept, a returned size of 55 counts as 40 and
        // one of -1 as 0.
        kept = std::min(std::max(survivors.size, 0), kept);
    }
    return kept;
}

void SceneCullingRangeJob(void* userData, unsigned item)
{
    // The item number is looked up in itemArray and itemRange, which ScheduleSceneCullingJobs
    // filled, so ranges of both arrays share one job batch.
    SceneCullingJobData& job = *static_cast<SceneCullingJobData*>(userData);
    const int arrayIndex = job.itemArray[item];
    const int range = job.itemRange[item];
    const SceneCullingParameters& p = *job.parameters;
    const CullingOutput& output = *p.cullingOutput;
    int& survivors = job.survivors[arrayIndex][range];
    // The occlusion query has written the static list.
    if (arrayIndex == kStaticRenderers && output.useOcclusionCulling)
    {
        // Nothing is tested here: the combine job filters the occlusion query's list. The callback
        // flag is set because no node has been looked at yet.
        survivors = 0;
        job.rangeWantsCallback[arrayIndex][range] = 1;
        return;
    }
    const BlockRange& r = job.ranges[arrayIndex][range];
    bool wantsCallback = true;
    // The output begins at the range's own start index, so the jobs write to separate parts of the
    // list without locking. The list therefore needs room for the whole array, not just for the
    // survivors.
    survivors = CullSceneRange(p, output, arrayIndex, (int)r.startIndex, (int)r.rangeSize, output.visible[arrayIndex].indices + r.startIndex,
                               wantsCallback);
    job.rangeWantsCallback[arrayIndex][range] = wantsCallback ? 1 : 0;
}

// The ranges over each visible list for the callback jobs; a list none of whose renderers wants a
// callback, with no renderer type callbacks registered, is not walked at all.
void PrepareCullingCallbackRanges(SceneCullingJobData& job)
{
    // The callback ranges cover positions in the visible lists, so this must run after the combine
    // job has set the final sizes.
    const CullingOutput& output = *job.parameters->cullingOutput;
    for (int a = 0; a < kRendererArrayCount; ++a)
    {
        bool wanted = job.typeCallbackMask != 0;
        for (int r = 0; r < job.rangeCount[a] && !wanted; ++r)
            wanted = job.rangeWantsCallback[a][r] != 0;
        job.callbackRangeCount[a] = wanted ? ConfigureBlockRanges(job.callbackRanges[a], output.visible[a].size, kMinCullingCallbackRangeSize) : 0;
    }
}

// Runs once the range jobs are done and packs their survivors without changing the order. With
// ranges starting at 0, 100 and 200 that kept 30, 0 and 20, the first part stays, the last moves
// from 200 to 30 and the size becomes 50.
void SceneCullingCombineJob(void* userData)
{
    SceneCullingJobData& job = *static_cast<SceneCullingJobData*>(userData);
    const SceneCullingParameters& p = *job.parameters;
    CullingOutput& output = *p.cullingOutput;
    for (int a = 0; a < kRendererArrayCount; ++a)
    {
        IndexList& list = output.visible[a];
        if (a == kStaticRenderers && output.useOcclusionCulling)
        {
            // The query knows nothing of later changes to layers, LOD or pending removals, so its
            // objects still go through those tests here.
            list.size = CullIndexListByLayerLODAndDistance(p, p.lodData, p.renderers[a], list.indices, list.size);
            continue;
        }
        int size = 0;
        for (int r = 0; r < job.rangeCount[a]; ++r)
        {
            const int kept = job.survivors[a][r];
            const int start = (int)job.ranges[a][r].startIndex;
            // A part already in place is not copied. Source and destination can overlap when few
            // nodes were culled, hence memmove.
            if (start != size && kept > 0)
                std::memmove(list.indices + size, list.indices + start, sizeof(int) * (size_t)kept);
            size += kept;
        }
        list.size = size;
    }
    PrepareCullingCallbackRanges(job);
}

// ---- Culling callbacks -----------------------------------------------------------------------------

void CullingCallbackGatherJob(void* userData, unsigned item)
{
    SceneCullingJobData& job = *static_cast<SceneCullingJobData*>(userData);
    // Items are numbered as array times kMaxBlockRanges plus range. The batch is scheduled before
    // the real range counts are known, so surplus items return at once.
    const int a = (int)item / kMaxBlockRanges;
    const int r = (int)item % kMaxBlockRanges;
    if (r >= job.callbackRangeCount[a])
        return;
    const SceneCullingParameters& p = *job.parameters;
    const IndexList& list = p.cullingOutput->visible[a];
    const SceneNode* nodes = p.renderers[a].nodes;
    const uint32_t typeMask = job.typeCallbackMask;
    const BlockRange& range = job.callbackRanges[a][r];
    // The same offsets as the range in the visible list, so the jobs write to separate parts of
    // the buffer.
    int* out = job.collectedPositions[a] + range.startIndex;
    int collected = 0;
    for (int pos = (int)range.startIndex, end = (int)(range.startIndex + range.rangeSize); pos < end; ++pos)
    {
        const SceneNode& node = nodes[list.indices[pos]];
        bool wanted = node.needsCullCallback != 0;
        // The renderer itself is read only if the flag in the node has not settled the matter and
        // some type has listeners.
        if (typeMask != 0 && !wanted)
            wanted = ((typeMask >> node.renderer->GetRendererType()) & 1u) != 0;
        // Stores the position in the visible list and not the node index; the combine job looks
        // the node up again through the list.
        out[collected] = pos;
        collected += wanted ? 1 : 0;
    }
    job.collected[a][r] = collected;
}

// Runs as the completion of the gather jobs, so it can append to the shared lists without a lock.
// Static renderers come first, then dynamic ones, each in the order of the visible list. A
// renderer can end up both in needsCullCallback and in the list of its type.
void CullingCallbackCombineJob(void* userData)
{
    SceneCullingJobData& job = *static_cast<SceneCullingJobData*>(userData);
    CullResults& results = *job.results;
    const SceneCullingParameters& p = *job.parameters;
    for (int a = 0; a < kRendererArrayCount; ++a)
    {
        const IndexList& list = p.cullingOutput->visible[a];
        const SceneNode* nodes = p.renderers[a].nodes;
        for (int r = 0; r < job.callbackRangeCount[a]; ++r)
        {
            const int* positions = job.collectedPositions[a] + job.callbackRanges[a][r].startIndex;
            for (int i = 0; i < job.collected[a][r]; ++i)
            {
                const SceneNode& node = nodes[list.indices[positions[i]]];
                if (node.needsCullCallback)
                    results.needsCullCallback.push_back(node.renderer);
                const int type = node.renderer->GetRendererType();
                if ((job.typeCallbackMask >> type) & 1u)
                    results.rendererCullCallbacks[type].push_back(node.renderer);
            }
        }
    }
}

// ---- Occlusion query -------------------------------------------------------------------------------

void OcclusionQueryJob(void* userData, unsigned index)
{
    SceneCullingJobData& job = *static_cast<SceneCullingJobData*>(userData);
    // Each job has its own visibility record and failure flag, so the jobs share no output here.
    job.occlusionFailed[index] = GetIUmbra()->QueryPortalVisibility(job.occlusionVisibilities[index], *job.parameters,
                                                                    job.parameters->occlusionQueryOption, (int)index, job.occlusionJobCount)
                                     ? 1
                                     : 0;
}

void OcclusionQueryCombineJob(void* userData)
{
    SceneCullingJobData& job = *static_cast<SceneCullingJobData*>(userData);
    IUmbra* umbra = GetIUmbra();
    CullingOutput& output = *job.parameters->cullingOutput;
    bool failed = false;
    for (int i = 0; i < job.occlusionJobCount; ++i)
        failed = failed || job.occlusionFailed[i] != 0;
    // One failed job spoils the whole query, because its share of the objects would be missing.
    // With the flag off, the range jobs cull the static array like the dynamic one.
    if (failed)
        output.useOcclusionCulling = false;
    else
    {
        umbra->MergeVisibility(job.occlusionVisibilities[0], job.parameters->occlusionData, job.occlusionVisibilities, job.occlusionJobCount);
        const IndexList& objects = job.occlusionVisibilities[0]->visibleObjects;
        // Just the count is copied: the indices must already be in the static list's own buffer,
        // which the first visibility is expected to use. The clamp keeps the size within what that
        // list has reserved.
        output.visible[kStaticRenderers].size = std::min(objects.size, output.visible[kStaticRenderers].reservedSize);
    }
    // Starts at 1 because visibility 0 is the camera's own, whose occlusion buffer the range jobs
    // still read. The temporary ones are destroyed after a failure too.
    for (int i = 1; i < job.occlusionJobCount; ++i)
    {
        umbra->DestroyVisibility(job.occlusionVisibilities[i], true, kMemTempJobAlloc);
        job.occlusionVisibilities[i] = nullptr;
    }
}

void ScheduleForEach(JobFence& fence, JobForEachFunc func, void* data, int count, JobFence dependency, JobFunc completion)
{
    // Run in place, the earlier stages have already finished when this is called, so the
    // dependency can be ignored and the fence stays as it was.
    if (!JobSystemExists())
    {
        // No job system (tools, early start-up): run in place.
        for (int i = 0; i < count; ++i)
            func(data, (unsigned)i);
        if (completion != nullptr)
            completion(data);
        return;
    }
    ScheduleJobForEachIntoFenceDepends(fence, func, data, count, dependency, completion, kJobFlagNoDependency);
}
}  // namespace

void ScheduleOcclusionQueryJobs(CullResults& results, SceneCullingParameters& parameters)
{
    IUmbra* umbra = GetIUmbra();
    CullingOutput& output = results.sceneCullingOutput;
    SceneCullingJobData& job = results.jobData;
    if (umbra == nullptr || !output.useOcclusionCulling || output.occlusionVisibility == nullptr)
    {
        // Tells the later stages to cull the static array by planes, even if the caller asked for
        // occlusion.
        output.useOcclusionCulling = false;
        return;
    }
    job.results = &results;
    job.parameters = &parameters;
    // The query is split only with three or more job threads and when the parameters do not ask
    // for a single job.
    job.occlusionJobCount = (GetJobQueueThreadCount() < 3 || parameters.occlusionSingleJob != 0) ? 1 : SceneCullingJobData::kMaxOcclusionJobs;
    job.occlusionVisibilities[0] = output.occlusionVisibility;
    // A null buffer gives each extra visibility its own object list; OcclusionQueryCombineJob
    // frees it together with the record.
    for (int i = 1; i < job.occlusionJobCount; ++i)
        job.occlusionVisibilities[i] = umbra->CreateVisibility(parameters.occlusionData, nullptr, kMemTempJobAlloc);
    ScheduleForEach(results.occlusionBufferIsReady, OcclusionQueryJob, &job, job.occlusionJobCount, JobFence(), OcclusionQueryCombineJob);
}

void ScheduleSceneCullingJobs(SceneCullingParameters& parameters, CullResults& results)
{
    SceneCullingJobData& job = results.jobData;
    // The occlusion query jobs may be running and read these: written only when not yet set, and
    // the query's outcome is not read here (a failed query culls the static array in its range).
    if (job.parameters != &parameters)
    {
        job.results = &results;
        job.parameters = &parameters;
    }
    job.itemCount = 0;
    // Taken from the job count and not from useOcclusionCulling, which the query's combine job may
    // be changing at this moment.
    const bool occlusion = job.occlusionJobCount > 0;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Worked out once here, so that the jobs need not read the callback registry. Listeners for
    // types 1 and 3 give binary 1010. The shift requires fewer than 33 renderer types.
    job.typeCallbackMask = 0;
    for (int type = 0; type < kRendererTypeListCount; ++type)
        if (callbacks.rendererTypeCullingCallbacks[type].GetNumRegistered() != 0)
            job.typeCallbackMask |= 1u << type;
    for (int a = 0; a < kRendererArrayCount; ++a)
    {
        const int count = (int)parameters.renderers[a].count;
        int ranges;
        // One range is enough, since it has nothing to do when the query succeeds. After a failure
        // that single job culls the whole static array.
        if (a == kStaticRenderers && occlusion && count > 0)
            ranges = ConfigureBlockRangesWithJobCount(job.ranges[a], count, 1);
        else
            ranges = ConfigureBlockRanges(job.ranges[a], count, kMinSceneCullingRangeSize);
        job.rangeCount[a] = ranges;
        for (int r = 0; r < ranges; ++r)
        {
            job.survivors[a][r] = 0;
            job.itemArray[job.itemCount] = (uint8_t)a;
            job.itemRange[job.itemCount] = (uint8_t)r;
            ++job.itemCount;
        }
    }
    if (job.itemCount == 0)
    {
        // Nothing to test, but the static list may still hold the occlusion query's objects.
        SyncFence(results.occlusionBufferIsReady);
        // Called directly, as there is no range job whose completion could run it. It also sets
        // the list sizes and the callback ranges that the next stage reads.
        SceneCullingCombineJob(&job);
        return;
    }
    // Waits for the occlusion fence, so useOcclusionCulling is final and the occlusion buffer
    // complete when the range jobs read them.
    ScheduleForEach(results.sceneCullingOutputIsReady, SceneCullingRangeJob, &job, job.itemCount, results.occlusionBufferIsReady,
                    SceneCullingCombineJob);
}

void ScheduleCullingCallbackJobs(CullResults& results)
{
    SceneCullingJobData& job = results.jobData;
    // The visible counts are not known yet, so there is room for each node of both arrays to be
    // visible.
    size_t total = 0;
    for (int a = 0; a < kRendererArrayCount; ++a)
        total += job.parameters->renderers[a].count;
    // One block serves both arrays: with 100 static and 300 dynamic nodes it holds 400 positions
    // and the dynamic part starts at 100. With no nodes it stays null, which
    // InvokeCullingCallbacks checks before freeing.
    int* positions = total > 0 ? static_cast<int*>(QORVA_MALLOC(kMemTempJobAlloc, sizeof(int) * total)) : nullptr;
    for (int a = 0; a < kRendererArrayCount; ++a)
    {
        job.collectedPositions[a] = positions;
        for (int r = 0; r < kMaxBlockRanges; ++r)
            job.collected[a][r] = 0;
        if (positions != nullptr)
            positions += job.parameters->renderers[a].count;
    }
    // Schedules the largest number of items, because the callback ranges are only worked out by
    // the scene culling combine job that this batch waits for.
    ScheduleForEach(results.cullingCallbacksReady, CullingCallbackGatherJob, &job, SceneCullingJobData::kMaxJobs,
                    results.sceneCullingOutputIsReady, CullingCallbackCombineJob);
}

// Has to be called on the thread that may run scripts, with the culling jobs done. The scene lock
// and the ban on immediate destruction cover the whole loop and are both undone at the end.
void SendWillRenderObject(const dynamic_array<BaseRenderer*>& renderers)
{
    if (renderers.empty())
        return;
    // The owners are taken by instance id before the first script runs: a script that destroys
    // another renderer of the list leaves an id that no longer resolves, never a dangling pointer.
    dynamic_array<int> owners(kMemTempAlloc);
    owners.reserve(renderers.size());
    for (BaseRenderer* renderer : renderers)
        owners.push_back(renderer->GetRendererInstanceID());

    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr)
        scene->SetPreventAddRemoveRenderer(true);
    // The camera's visible lists, its shadow casters and the renderer-type lists hold the renderers
    // by pointer until it has drawn: while the scripts run, a destruction waits for the frame's end
    // (Destroy); an immediate one is refused with its error.
    const bool immediateDestructionWasOff = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    for (int owner : owners)
    {
        // Looked up afresh for each owner, because an earlier script may have destroyed it. An id
        // of 0 stands for a renderer without an owner.
        Object* object = owner != 0 ? Object::IDToPointer(owner) : nullptr;
        if (object != nullptr && object->IsDerivedFrom(kClassIDComponent))
            static_cast<Qorva::Component*>(object)->SendMessageA(kOnWillRenderObject);
    }
    // Puts back the earlier value instead of false, so that a ban set by the caller survives.
    SetDisableImmediateDestruction(immediateDestructionWasOff);
    if (scene != nullptr)
        scene->SetPreventAddRemoveRenderer(false);
}

void InvokeCullingCallbacks(const Camera* camera, CullResults& results)
{
    // The callback and shadow caster jobs read the renderers' flag words and lightmap indices,
    // which the listeners' visibility messages and the scripts they run write: all their fences are
    // waited for before any listener runs (the main thread helps with the jobs while it waits).
    SyncFence(results.sceneCullingOutputIsReady);
    SyncFence(results.cullingCallbacksReady);
    SyncShadowCasterJobs(results);
    SceneCullingParameters& p = *results.jobData.parameters;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // RendererScene listens here and sends its visibility messages. This comes before the scripts
    // below, while the lists still match the table they index.
    callbacks.cullingFinishedCallbacks.Invoke(p.cullingOutput->visible, p.renderers);
    // Element 0 is the start of the single block, so this one call frees the positions of both
    // arrays. The gather and combine jobs that used it were waited for above.
    if (results.jobData.collectedPositions[0] != nullptr)
        QORVA_FREE(kMemTempJobAlloc, results.jobData.collectedPositions[0]);
    for (int a = 0; a < kRendererArrayCount; ++a)
        results.jobData.collectedPositions[a] = nullptr;

    SendWillRenderObject(results.needsCullCallback);

    // Without a camera the type listeners get a null camera and an identity matrix.
    const Matrix4x4f worldToCamera = camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f(Matrix4x4f::kIdentity);
    for (int type = 0; type < kRendererTypeListCount; ++type)
    {
        dynamic_array<BaseRenderer*>& list = results.rendererCullCallbacks[type];
        if (!list.empty())
            callbacks.rendererTypeCullingCallbacks[type].Invoke(list.data(), (uint64_t)list.size(), camera, worldToCamera);
    }
}

// Blocks until the scene's culling is complete. On return the visible lists are final and their
// callbacks have run.
void CullScene(SceneCullingParameters& parameters, const Camera* camera, CullResults& results)
{
    // Scripts' culling groups get their states (and events) before the renderers are culled; their
    // jobs follow the occlusion query.
    if (CullingGroupManager* groups = GetCullingGroupManagerPtr())
        groups->CullAndSendEvents(parameters, camera != nullptr ? camera->GetInstanceID() : 0, &results.sceneCullingOutput,
                                  results.occlusionBufferIsReady);
    // Must come before the callback jobs, which depend on the fence and on the job parameters set
    // here.
    ScheduleSceneCullingJobs(parameters, results);
    ScheduleCullingCallbackJobs(results);
    // The camera's lights are culled while the scene culling jobs run.
    CullLightsForScene(parameters, camera, results);
    // Shadow casters are culled for a camera only; without one this step is skipped.
    if (camera != nullptr)
        CullShadowCasters(*camera, parameters, results);
    InvokeCullingCallbacks(camera, results);
}

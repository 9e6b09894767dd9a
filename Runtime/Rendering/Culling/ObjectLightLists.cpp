/*
 * Builds for each render node the list of lights that touch it, most important first.
 * ScheduleObjectLightListJobs empties the old lists, marks the nodes that need lights and cuts the
 * nodes into ranges; each range fills its own entry array and writes offsets relative to it.
 * CombineLightLists then joins the arrays in range order and shifts the offsets, so node i's
 * entries run from offset i to offset i + 1, flag bit masked off. Scheduled results are ready once
 * the scene's perObjectLightsFence is done; until then the queue and lights must stay unchanged.
 */
#include "Rendering/Culling/ObjectLightLists.h"

#include "Foundation/Jobs/JobQueue.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Geometry/ProjectionPlanes.h"
#include "Rendering/RenderLoops/ForwardObjectLights.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/Shader.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kImportantBias = 1000.0f;
// The shaders' render path groups of the PREPASSBASE / PREPASSFINAL and of the DEFERRED light modes.
const int kLegacyDeferredPathGroup = 3;
const int kDeferredShadingPathGroup = 4;

bool BoxesOverlapStrictly(const AABB& a, const AABB& b)
{
    // Boxes that just touch do not overlap: with extents 1 and 1 and centres 2 apart, 2 < 2 fails.
    const Vector3f d = a.GetCenter() - b.GetCenter();
    const Vector3f e = a.GetExtent() + b.GetExtent();
    return std::fabs(d.x) < e.x && std::fabs(d.y) < e.y && std::fabs(d.z) < e.z;
}

// The node's local box under its local-to-world matrix against the sphere: the closest point of
// the oriented box to the centre.
bool OrientedBoxIntersectsSphere(const AABB& local, const Matrix4x4f& localToWorld, const Vector3f& center, float radius)
{
    const Vector3f c = localToWorld.MultiplyPoint3(local.GetCenter());
    const Vector3f d = center - c;
    Vector3f closest = c;
    const float extents[3] = {local.GetExtent().x, local.GetExtent().y, local.GetExtent().z};
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f axis = localToWorld.GetAxis(i);
        const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        // An axis scaled to zero has no direction to normalize; the box is flat along it.
        if (len <= 0.0f)
            continue;
        const Vector3f u(axis.x / len, axis.y / len, axis.z / len);
        // The axis length carries the scale: extent 0.5 under scale 4 gives half 2. A sphere
        // centre 5 along this axis is clamped to 2, leaving a distance of 3, which a radius of 3
        // still reaches.
        const float half = extents[i] * len;
        float t = d.x * u.x + d.y * u.y + d.z * u.z;
        t = std::max(-half, std::min(half, t));
        closest = closest + Vector3f(u.x * t, u.y * t, u.z * t);
    }
    const Vector3f r = center - closest;
    return r.x * r.x + r.y * r.y + r.z * r.z <= radius * radius;
}

bool SpotTouchesNode(const RenderLight& light, const RenderNode& node)
{
    const TransformInfo& info = node.rendererData.m_TransformInfo;
    if (!BoxesOverlapStrictly(light.bounds, info.worldAABB))
        return false;
    Matrix4x4f projection;
    // The near plane follows the range but has a floor: range 100 gives 0.001, while range 5 would
    // give 0.00005 and is raised to 0.0001.
    projection.SetPerspectiveCotan(light.spotCotangent, std::max(light.range * 0.00001f, 0.0001f), light.range);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    // The light looks down its +z: the flip turns that into the projection's -z.
    Matrix4x4f a, b, m;
    MultiplyMatrices4x4(projection, flip, a);
    MultiplyMatrices4x4(a, light.worldToLocal, b);
    // With the node's own matrix included, the extracted planes lie in the node's local space, so
    // its local box is tested as it stands.
    MultiplyMatrices4x4(b, info.worldMatrix, m);
    Plane planes[kPlaneFrustumCount];
    ExtractProjectionPlanes(m, planes);
    return IntersectAABBPlanes(info.localAABB, planes, kPlaneFrustumCount);
}

bool PointTouchesNode(const RenderLight& light, const RenderNode& node)
{
    const TransformInfo& info = node.rendererData.m_TransformInfo;
    if (!IntersectAABBSphere(info.worldAABB, Sphere(light.position, light.range)))
        return false;
    return OrientedBoxIntersectsSphere(info.localAABB, info.worldMatrix, light.position, light.range);
}

struct LightListJob
{
    SharedRendererScene* scene;
    int renderingPath;
    bool probeCells;
    bool probes;
    uint32_t nodeCount;
    std::vector<uint8_t> needs;
    BlockRange ranges[kMaxBlockRanges];
    int rangeCount;
    dynamic_array<PerObjectLightEntry> entries[kMaxBlockRanges];
};

void ComputeRange(LightListJob& job, int r)
{
    SharedRendererScene& scene = *job.scene;
    const RenderNodeQueue& queue = scene.queue;
    const BlockRange& range = job.ranges[r];
    dynamic_array<PerObjectLightEntry>& out = job.entries[r];
    out.reserve((size_t)range.rangeSize * 5);
    int32_t* offsets = scene.perObjectLightOffsets.data();
    for (uint64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        // Taken before any light is added, so it is the node's start; a node that needs no lights
        // shares its start with the next one, which makes its list empty.
        int32_t offset = (int32_t)out.size();
        if (job.needs[(size_t)i])
        {
            const RenderNode& node = queue.GetNode((uint32_t)i);
            // Lights of baking mode 1 are left out for a node whose static lightmap index is below
            // 0xFFFE on any path, and for a probe-lit node on every path but 0.
            const bool skipMixed = node.rendererData.m_LightmapIndex.indices[kStaticLightmap] < 0xFFFE ||
                                   (job.renderingPath != 0 && RenderNodeUsesProbeLighting(node, job.probeCells, job.probes));
            if (AddLightsForNode(scene.renderLights, node, 1u << (node.layer & 31), skipMixed, out))
                offset = (int32_t)((uint32_t)offset | kObjectLightOffsetHasOffscreen);
        }
        offsets[i] = offset;
    }
}

void LightListRangeJob(void* data, unsigned index) { ComputeRange(*static_cast<LightListJob*>(data), (int)index); }

void CombineLightLists(void* data)
{
    LightListJob* job = static_cast<LightListJob*>(data);
    SharedRendererScene& scene = *job->scene;
    size_t total = 0;
    for (int r = 0; r < job->rangeCount; ++r)
        total += job->entries[r].size();
    scene.perObjectLights.reserve(total);
    int32_t* offsets = scene.perObjectLightOffsets.data();
    for (int r = 0; r < job->rangeCount; ++r)
    {
        const uint32_t base = (uint32_t)scene.perObjectLights.size();
        const BlockRange& range = job->ranges[r];
        for (uint64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        {
            const uint32_t v = (uint32_t)offsets[i];
            // The flag is masked off before the shift and put back after: with base 40, a flagged
            // offset 3 becomes a flagged 43.
            offsets[i] = (int32_t)(((v & kObjectLightOffsetMask) + base) | (v & kObjectLightOffsetHasOffscreen));
        }
        scene.perObjectLights.insert(scene.perObjectLights.end(), job->entries[r].begin(), job->entries[r].end());
    }
    offsets[job->nodeCount] = (int32_t)scene.perObjectLights.size();
    // The job ends here on both the scheduled and the direct path; nothing may use it afterwards.
    QORVA_DELETE(job, kMemTempJobAlloc);
}
}  // namespace

float ComputeLightImportance(const RenderLight& light, const Vector3f& p)
{
    float attenuation;
    if (light.type == kRenderLightDirectional)
        attenuation = light.shadowType != 0 ? 16.0f : 1.0f;
    else
    {
        const Vector3f d = p - light.position;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        // Falls from 1 at the light's position to 1 / 7.25 (about 0.14) at half range and 1 / 26
        // (about 0.04) at full range.
        attenuation = 1.0f / (1.0f + 25.0f * d2 / (light.range * light.range));
    }
    float bias = 0.0f;
    if (light.renderMode == kRenderLightModeImportant)
        bias = kImportantBias;
    else if (light.renderMode == kRenderLightModeNotImportant)
        bias = -kImportantBias;
    // The bias is added after the attenuation, so distance does not weaken it: base 2 at
    // attenuation 0.5 scores 1001 when important, 1 by default and -999 when not important.
    return light.importanceBase * attenuation + bias;
}

bool AddLightsForNode(const RenderLightSet& set, const RenderNode& node, uint32_t layerBit, bool skipMixed, dynamic_array<PerObjectLightEntry>& out)
{
    const size_t first = out.size();
    const Vector3f position = node.rendererData.m_TransformInfo.worldAABB.GetCenter();
    bool offscreen = false;
    int index = 0;
    for (int group = 0; group < kLightGroupCount; ++group)
    {
        const int count = set.groupCounts[group];
        // The index also advances past skipped lights, as it is the position in set.lights; the
        // lights must lie there group by group in enum order, matching groupCounts.
        for (int k = 0; k < count; ++k, ++index)
        {
            const RenderLight& light = set.lights[(size_t)index];
            if ((skipMixed && light.bakingMode == 1) || (light.cullingMask & layerBit) == 0)
                continue;
            bool touches;
            switch (group)
            {
                case kLightGroupDirectional: touches = true; break;
                case kLightGroupSpot:
                case kLightGroupOffscreenSpot: touches = SpotTouchesNode(light, node); break;
                default: touches = PointTouchesNode(light, node); break;
            }
            if (!touches)
                continue;
            out.push_back(PerObjectLightEntry{index, ComputeLightImportance(light, position)});
            if (group >= kLightGroupOffscreenSpot)
                offscreen = true;
        }
    }
    // Sorts just this node's entries, as out may already hold those of earlier nodes. Lights of
    // equal importance can come in either order.
    std::sort(out.begin() + first, out.end(),
              [](const PerObjectLightEntry& a, const PerObjectLightEntry& b) { return a.importance > b.importance; });
    return offscreen;
}

void MarkNodesNeedingLightLists(const RenderNodeQueue& queue, uint32_t nodeCount, int renderingPath, std::vector<uint8_t>& needs)
{
    needs.assign(nodeCount, 0);
    const uint32_t renderers = std::min(nodeCount, queue.GetRendererNodeCount());
    if (renderingPath != 2 && renderingPath != 3)
    {
        for (uint32_t i = 0; i < renderers; ++i)
            needs[i] = 1;
        return;
    }
    // A deferred loop draws an opaque material whose shader has a sub-shader for its path; the
    // transparent ones and the others go forward and need their lights.
    const RenderMaterialFunctions& materials = GetRenderMaterialFunctions();
    const int pathGroup = renderingPath == 2 ? kLegacyDeferredPathGroup : kDeferredShadingPathGroup;
    for (uint32_t i = 0; i < renderers; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        for (int m = 0; m < node.materialCount && !needs[i]; ++m)
        {
            const SharedMaterialData* material = node.materials[m].sharedMaterialData;
            if (material == nullptr)
                continue;
            const Shader* shader = materials.getShader(*material);
            const Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
            int queueValue = node.materials[m].customRenderQueue;
            // A negative custom queue means the shader's own, or 2000 without a runtime shader.
            if (queueValue < 0)
                queueValue = runtime != nullptr ? runtime->queue : 2000;
            const bool hasDeferred = runtime != nullptr && runtime->pathSubShader[pathGroup] >= 0;
            // Queue 2500 still counts as opaque, 2501 does not. One such material marks the whole
            // node and ends the loop.
            if (queueValue > 2500 || !hasDeferred)
                needs[i] = 1;
        }
    }
}

void ScheduleObjectLightListJobs(int renderingPath, SharedRendererScene& scene, bool probeCells, bool probes)
{
    const uint32_t n = scene.queue.GetSize();
    const uint32_t lightCount = (uint32_t)scene.renderLights.lights.size();
    // Cleared before the early return, so with no nodes or no lights both arrays are empty,
    // without even the closing offset.
    scene.perObjectLights.resize_uninitialized(0);
    scene.perObjectLightOffsets.resize_uninitialized(0);
    if (n == 0 || lightCount == 0)
        return;
    LightListJob* job = QORVA_NEW(LightListJob, kMemTempJobAlloc)();
    job->scene = &scene;
    job->renderingPath = renderingPath;
    job->probeCells = probeCells;
    job->probes = probes;
    job->nodeCount = n;
    // Aims at about 500 node-light pairs per job: 2000 nodes and 10 lights make 20000 pairs, so 40
    // jobs of 50 nodes. With 10 nodes and 1000 lights the division gives 0, raised to 1 node.
    const uint64_t pairs = (uint64_t)n * lightCount;
    const uint64_t jobsWanted = (pairs + 499) / 500;
    const int perJob = std::max(1, (int)(n / std::max<uint64_t>(1, jobsWanted)));
    job->rangeCount = ConfigureBlockRanges(job->ranges, (int)n, perJob);
    for (auto& entries : job->entries)
        entries.set_memory_label(kMemTempJobAlloc);
    // The offsets hold n + 1 entries: the closing one is the total entry count.
    scene.perObjectLightOffsets.resize_uninitialized(n + 1);
    // Has to finish before the jobs start, as they read these marks without locking.
    MarkNodesNeedingLightLists(scene.queue, n, renderingPath, job->needs);
    // Without a job system, or with a single range, the same steps run on the calling thread and
    // the fence is not touched.
    if (JobSystemExists() && job->rangeCount > 1)
        ScheduleJobForEachIntoFence(scene.perObjectLightsFence, LightListRangeJob, job, job->rangeCount, CombineLightLists);
    else
    {
        for (int r = 0; r < job->rangeCount; ++r)
            ComputeRange(*job, r);
        CombineLightLists(job);
    }
}

/*
 * Turns visible renderers into a flat array of render nodes that draw code can read without
 * touching the renderers. BeginPrepareRenderNodes releases the old nodes, splits the visible items
 * into jobs and starts them; each job fills its own range of the array, and CombineJob closes the
 * holes between ranges. EndPrepareRenderNodes waits, runs on the calling thread what the jobs
 * deferred, trims the array and adds projector nodes. A node owns references on its property sheet
 * and material data, which ReleaseRenderNode gives back, while its material and subset arrays live
 * in the queue's pages.
 */
#include "Rendering/RenderNodes/RenderNodeQueue.h"

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/Object.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/CullResults.h"
#include "Rendering/Lighting/LightProbeProxyVolume.h"
#include "Rendering/Lighting/Projector.h"
#include "Rendering/Lighting/ReflectionProbes.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
// Flag in the top bit of m_Capacity: while it is set, the node array is not freed here. Mask it
// off before using the capacity as a number.
const uint32_t kNotOwnedBit = 0x80000000u;
const uint32_t kNoNode = 0xFFFFFFFFu;

// Per renderer type, the functions that make its nodes. The job function is used only when a
// main-thread function is registered too, because that one handles whatever the job defers.
struct PrepareEntry
{
    RenderNodeCreateContext create;
    RenderNodeDestroyContext destroy;
    RenderNodePrepareFunction mainThread;
    RenderNodePrepareJobFunction job;
};
PrepareEntry s_PrepareRegistry[16];
}  // namespace

// ---------------------------------------------------------------------------------------------
// Queue

RenderNodeQueue::RenderNodeQueue(MemLabelIdentifier label)
    : m_Nodes(nullptr), m_Label(label), m_Size(0), m_Capacity(0), m_PageAllocator(label, "RenderNodeQueue"), m_RendererNodeCount(0),
      m_CallbackNodeCount(0)
{
}

// Nodes go first: their material arrays lie in the pages, and releasing a node still reads them.
RenderNodeQueue::~RenderNodeQueue()
{
    ReleaseNodes();
    m_PageAllocator.DeallocateAll();
}

// Grows to exactly count, with no slack, and never shrinks. Slots past m_Size are raw memory, so
// whoever fills a node must set each field that is read later.
void RenderNodeQueue::Reserve(uint32_t count)
{
    const uint32_t capacity = m_Capacity & ~kNotOwnedBit;
    if (count <= capacity)
        return;
    Node* nodes = static_cast<Node*>(QORVA_MALLOC_ALIGNED(m_Label, sizeof(Node) * (size_t)count, 16));
    // Nodes move bitwise and their references move with them, so the old array is freed without
    // releasing any node.
    if (m_Size != 0)
        std::memcpy(static_cast<void*>(nodes), m_Nodes, sizeof(Node) * (size_t)m_Size);
    if (m_Nodes != nullptr && (m_Capacity & kNotOwnedBit) == 0)
        QORVA_FREE(m_Label, m_Nodes);
    m_Nodes = nodes;
    // Storing the plain count also clears the not-owned bit, since the new array belongs to the
    // queue.
    m_Capacity = count;
}

void RenderNodeQueue::Resize(uint32_t count)
{
    Reserve(count);
    m_Size = count;
}

// Gives back what one node holds, leaving the slot itself in place. Each pointer is cleared once
// released, so a second call on the same node finds nothing to do. The cleanup callback runs
// first, while properties and materials are still there for it to read.
void ReleaseRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    if (node.cleanup != nullptr)
        node.cleanup(queue, nodeIndex);
    node.cleanup = nullptr;
    if (node.rendererData.m_CustomProperties != nullptr)
    {
        node.rendererData.m_CustomProperties->Release();
        node.rendererData.m_CustomProperties = nullptr;
    }
    if (node.materials != nullptr)
    {
        const RenderMaterialFunctions& materials = GetRenderMaterialFunctions();
        for (int m = 0; m < node.materialCount; ++m)
            if (node.materials[m].sharedMaterialData != nullptr)
                materials.release(node.materials[m].sharedMaterialData);
        // Only the pointer is dropped; the array is page memory and goes when the pages do.
        node.materials = nullptr;
    }
    node.materialCount = 0;
}

void RenderNodeQueue::ReleaseNodes()
{
    for (uint32_t i = 0; i < m_Size; ++i)
        ReleaseRenderNode(*this, i);
    if (m_Nodes != nullptr && (m_Capacity & kNotOwnedBit) == 0)
        QORVA_FREE(m_Label, m_Nodes);
    m_Nodes = nullptr;
    m_Size = 0;
    m_Capacity = 0;
    m_RendererNodeCount = 0;
    m_CallbackNodeCount = 0;
}

void* DeprecatedSourceData::AllocateAligned8(size_t n)
{
    // Rounds the size up to a multiple of 8: 13 bytes become (13 + 7) & ~7 = 16. Null without an
    // allocator.
    return allocator != nullptr ? allocator->Allocate((n + 7) & ~(size_t)7) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Flattening

void ClearProbes(RenderNode& node)
{
    node.rendererData.m_Flags &= ~(uint32_t)(BaseRenderer::kReflectionProbeUsageMask | BaseRenderer::kLightProbeUsageMask);
    node.proxyVolumeIndex = -1;
    node.reflectionProbeIndices[0] = -1;
}

// Fills the fields that do not depend on materials or probes. It takes a reference on the custom
// property sheet, so a caller that gives up on the node afterwards must release it, as
// FlattenRendererNode does.
void FlattenCommonData(BaseRenderer& renderer, const TransformInfo& info, float lodFade, RenderNode& node)
{
    node.secondaryOrder = 0;
    node.meshID = 0;
    node.staticBatchIndex = 0;
    node.extraStreamID = 0;
    node.sortingBias = 0.0f;
    node.proxyVolumeIndex = -1;
    node.reflectionProbeIndices[0] = -1;
    node.reflectionProbeIndices[1] = -1;
    node.rendererData = renderer.GetSharedRendererData();
    // Must follow the copy of the shared data, which would otherwise overwrite the caller's
    // transform.
    node.rendererData.m_TransformInfo = info;
    if (ShaderPropertySheet* sheet = node.rendererData.m_CustomProperties)
    {
        // Copying the shared data copied only the sheet's pointer; this reference is what the node
        // later releases.
        sheet->AddRef();
        node.customPropertiesHash = sheet->GetHash();
        node.customPropertiesKey = sheet->GetLayoutHash();
    }
    else
    {
        node.customPropertiesHash = 0;
        node.customPropertiesKey = 0;
    }
    node.lodFade = lodFade;
    node.nodeKind = kRenderNodeRenderer;
    node.layer = renderer.GetLayer();
    node.instanceID = renderer.IsRenderer() ? renderer.GetRendererInstanceID() : 0;
    node.renderer = &renderer;
}

// Picks the probes for a node. It works on the flags FlattenCommonData copied into the node, so it
// has to run after it; changing the usage there leaves the renderer's own setting alone.
void FlattenProbeData(BaseRenderer& renderer, const TransformInfo& info, RenderNode& node, const LightProbeContext* probes)
{
    // The anchor is looked up without loading; it may be missing.
    Transform* anchor = nullptr;
    if (const int anchorID = renderer.GetProbeAnchor().GetInstanceID())
        anchor = dynamic_cast<Transform*>(Object::IDToPointerThreadSafe(anchorID));

    // Reflection probes: the selection box, and the anchor probe's index and importance when the
    // anchor is a cube probe.
    int anchorIndex = -1, anchorImportance = -1;
    ResolveProbeAnchor(anchor, info.worldAABB, node.reflectionProbeBounds, anchorIndex, anchorImportance);
    node.reflectionProbeIndices[0] = (int16_t)anchorIndex;
    node.reflectionProbeIndices[1] = (int16_t)anchorImportance;

    // The proxy volume on the renderer's object (or its override object) while volumes are active.
    node.proxyVolumeIndex = (int16_t)FindProxyVolumeIndex(renderer);
    int usage = renderer.GetLightProbeUsage();
    if (usage == 2 && node.proxyVolumeIndex == -1)
    {
        // Usage 2 without a volume is interpolated like usage 1 (the renderer keeps 2).
        usage = 1;
        node.rendererData.m_Flags = (node.rendererData.m_Flags & ~(uint32_t)BaseRenderer::kLightProbeUsageMask) |
                                    (1u << BaseRenderer::kLightProbeUsageShift);
    }
    // Cleared before the early returns below, because the slot may be raw memory or hold an
    // earlier frame's node.
    for (float& w : node.lightProbeWeights)
        w = 0.0f;
    node.lightProbeExtra = 0.0f;
    node.lightProbeIndex = -1;
    if (usage == 0 || usage == 3)
        return;
    if (renderer.IsUsingExplicitLightProbeIndex())
    {
        node.lightProbeIndex = renderer.GetSpecifiedLightProbeIndex();
        return;
    }
    // The search starts from the tetrahedron found last time and leaves the renderer on the one
    // it finds. Without baked light probes the index stays -1.
    if (probes == nullptr || (probes->flags & kLightProbesHaveCells) == 0)
        return;
    // An anchor moves the sampling point away from the centre of the world bounds, so several
    // renderers sharing one anchor are lit from the same point.
    const Vector3f position = anchor != nullptr ? anchor->GetPosition() : info.worldAABB.GetCenter();
    LightProbeSample sample;
    if (!probes->InterpolateProbe(position, renderer.GetLastLightProbeTetIndex(), sample))
        return;
    for (int i = 0; i < 4; ++i)
        node.lightProbeWeights[i] = sample.weights[i];
    node.lightProbeExtra = sample.hullParameter;
    node.lightProbeIndex = sample.index;
    renderer.SetLastLightProbeTetIndex(sample.index);
}

// Builds the node's material and subset arrays in page memory and takes one reference per material
// found. The node's fields are set only at the end, so on false it has no materials and holds no
// material reference. A renderer without materials succeeds with a count of 0.
bool FlattenMaterials(BaseRenderer& renderer, PerThreadPageAllocator& allocator, RenderNode& node, bool fromJob)
{
    const int count = renderer.GetMaterialCount();
    node.materialCount = 0;
    node.materials = nullptr;
    node.subsets = nullptr;
    if (count <= 0)
        return true;
    RenderNodeMaterial* materials = static_cast<RenderNodeMaterial*>(allocator.Allocate(sizeof(RenderNodeMaterial) * (size_t)count));
    // The subset array's size is kept a multiple of 8: three subsets take 12 bytes, rounded to 16.
    int32_t* subsets = static_cast<int32_t*>(allocator.Allocate(((sizeof(int32_t) * (size_t)count) + 7) & ~(size_t)7));
    if (materials == nullptr || subsets == nullptr)
        return false;
    const RenderMaterialFunctions& functions = GetRenderMaterialFunctions();
    for (int i = 0; i < count; ++i)
    {
        SharedMaterialData* data = nullptr;
        int queue = -1;
        const MaterialAcquireResult result = functions.acquire(renderer.GetMaterial(i).GetInstanceID(), fromJob, &data, &queue);
        if (result == kMaterialNotReady)
        {
            // Hands back what earlier slots acquired: if slot 2 is not ready, slots 0 and 1 are
            // released. The renderer can then be flattened again from the start without counting
            // references twice.
            for (int k = 0; k < i; ++k)
                if (materials[k].sharedMaterialData != nullptr)
                    functions.release(materials[k].sharedMaterialData);
            return false;
        }
        if (result == kMaterialMissing)
        {
            // The default may itself be null. The slot is kept anyway, so material and subset
            // indices still line up, and readers must check for null data.
            data = functions.acquireDefault();
            queue = -1;
        }
        materials[i].sharedMaterialData = data;
        materials[i].customRenderQueue = queue;
        subsets[i] = renderer.GetSubsetIndex(i);
    }
    node.materials = materials;
    node.subsets = subsets;
    node.materialCount = count;
    return true;
}

namespace
{
// Flattens the renderer into node nodeIndex; false (the node holding no reference) when the
// materials could not be flattened.
bool FlattenRendererNode(RenderNodeQueue& queue, BaseRenderer& renderer, float lodFade, uint32_t nodeIndex,
                         PerThreadPageAllocator& allocator, bool fromJob, const LightProbeContext& probes)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    // Cleared before anything can fail, since the slot may be raw memory and its old pointers mean
    // nothing.
    node.materials = nullptr;
    node.materialCount = 0;
    node.cleanup = nullptr;
    // Reads the cached transform without refreshing it, so the caller must have brought it up to
    // date, as FlattenToRenderQueue does.
    FlattenCommonData(renderer, renderer.GetTransformInfoDoNotUpdate(), lodFade, node);
    FlattenProbeData(renderer, node.rendererData.m_TransformInfo, node, &probes);
    node.drawData = nullptr;
    node.drawSingle = nullptr;
    node.drawMotion = nullptr;
    node.drawMultiple = nullptr;
    node.cleanup = nullptr;
    node.batchFlags = 0;
    if (!FlattenMaterials(renderer, allocator, node, fromJob))
    {
        // A failed node is not counted and its slot gets reused, so nobody would release this
        // reference later.
        if (node.rendererData.m_CustomProperties != nullptr)
            node.rendererData.m_CustomProperties->Release();
        node.rendererData.m_CustomProperties = nullptr;
        return false;
    }
    return true;
}
}  // namespace

// Main-thread path for one renderer: writes the node at source.nodeIndex and returns that index,
// or kNoNode when nothing was added. The material lookup is told it is not on a job.
uint32_t FlattenToRenderQueue(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    BaseRenderer& renderer = *source.renderer;
    renderer.GetTransformInfo();  // refreshes when dirty
    LightProbeContext ownProbes;
    // Without a shared context this call builds its own, which costs an Init per renderer; runs
    // pass theirs in to avoid that.
    if (source.probeContext == nullptr)
        ownProbes.Init();
    const LightProbeContext& probes = source.probeContext != nullptr ? *source.probeContext : ownProbes;
    if (source.allocator == nullptr || !FlattenRendererNode(queue, renderer, source.lodFade, source.nodeIndex, *source.allocator, false, probes))
        return kNoNode;  // no page could be had: the renderer adds no node this frame
    return source.nodeIndex;
}

// ---------------------------------------------------------------------------------------------
// Preparation

void RegisterRenderNodePrepareFunctions(int rendererType, RenderNodePrepareFunction mainThread, RenderNodePrepareJobFunction job,
                                        RenderNodeCreateContext create, RenderNodeDestroyContext destroy)
{
    if (rendererType < 0 || rendererType >= 16)
        return;
    // The initialiser follows the field order of PrepareEntry, not the parameter order.
    // Registering a type again replaces its functions; do not do so between Begin and End, which
    // create and destroy the type contexts through this table.
    s_PrepareRegistry[rendererType] = PrepareEntry{create, destroy, mainThread, job};
}

// Names a renderer by its list and its position in that visible list, so the main thread can look
// it up again.
struct DeferredRenderNodeItem
{
    uint32_t list;
    uint32_t item;
};

// One job's share of the work. Its node range starts at startIndex and has room for itemCount
// nodes, so jobs write side by side without locks as long as no item yields more than one node.
struct RenderNodePrepareContext
{
    RenderNodePreparation* preparation;
    uint32_t firstItem;    // position in the concatenated lists
    uint32_t itemCount;
    uint32_t startIndex;   // node index of the first item
    uint32_t produced;
    PerThreadPageAllocator allocator;
    dynamic_array<DeferredRenderNodeItem> deferred;
};

// State of one preparation, shared by its jobs; allocated by BeginPrepareRenderNodes and deleted
// by EndPrepareRenderNodes.
struct RenderNodePreparation
{
    RenderNodeQueue* queue;
    IndexList visible[kRendererArrayCount];
    RendererCullData renderers[kRendererArrayCount];
    const LODDataArray* lodData;
    uint32_t flags;
    uint32_t totalItems;
    uint32_t previousSize;
    void* typeContexts[16];
    int jobCount;
    RenderNodePrepareContext jobs[kMaxBlockRanges];
    JobFence fence;
    LightProbeContext probeContext;  // built once; the jobs read it
};

// For job functions only, with i counted within the run: a run starting at position 105 defers its
// item 2 as 107. Main-thread runs carry a firstItemInList of -1 and cannot be deferred again.
void DeferRenderNodeToMainThread(RenderNodePrepareContext& job, const RenderNodeRun& run, int i)
{
    job.deferred.push_back(DeferredRenderNodeItem{(uint32_t)run.listIndex, (uint32_t)(run.firstItemInList + i)});
}

namespace
{
// The default main-thread function: each renderer's own AddAsRenderNode.
uint32_t DefaultMainThreadPrepare(const RenderNodeRun& run, uint32_t nodeIndex)
{
    for (int i = 0; i < run.count; ++i)
    {
        BaseRenderer* renderer = run.nodes[run.items[i]].renderer;
        if (renderer == nullptr)
            continue;
        if ((run.flags & kPrepareShadowCastersOnly) != 0 && renderer->GetShadowCastingMode() == kShadowCastingOff)
            continue;
        DeprecatedSourceData source{renderer, 0.0f, nodeIndex, run.allocator, run.probeContext};
        const uint32_t added = renderer->AddAsRenderNode(*run.queue, source);
        // Advances only when a node was added, so the next renderer reuses the slot of one that
        // added none.
        if (added != kNoNode)
            ++nodeIndex;
    }
    return nodeIndex;
}

RendererType ItemType(const RenderNodeRun& run, int i)
{
    const BaseRenderer* renderer = run.nodes[run.items[i]].renderer;
    return renderer != nullptr ? renderer->GetRendererType() : kRendererUnknown;
}

// Walks the job's slice of the concatenated visible lists, cuts it into runs of one renderer type
// and passes each run to that type's job function. Nodes are written densely from startIndex;
// types without a job function are deferred whole.
void PrepareJob(void* userData, unsigned jobIndex)
{
    RenderNodePreparation& prep = *static_cast<RenderNodePreparation*>(userData);
    RenderNodePrepareContext& job = prep.jobs[jobIndex];
    uint32_t nodeIndex = job.startIndex;
    uint32_t listStart = 0;
    const uint32_t jobEnd = job.firstItem + job.itemCount;
    for (int list = 0; list < kRendererArrayCount; ++list)
    {
        const uint32_t listSize = (uint32_t)prep.visible[list].size;
        // Clips the job's range to this list. With lists of 100 and 50 items and a job covering 75
        // to 150, the first list gives its items 75 to 99 and the second all 50, starting at its
        // index 0.
        const uint32_t from = std::max(listStart, job.firstItem);
        const uint32_t to = std::min(listStart + listSize, jobEnd);
        if (from < to)
        {
            RenderNodeRun run;
            run.queue = prep.queue;
            run.nodes = prep.renderers[list].nodes;
            run.lodData = prep.lodData;
            run.flags = prep.flags;
            run.allocator = &job.allocator;
            run.probeContext = &prep.probeContext;
            run.listIndex = list;
            const int* items = prep.visible[list].indices + (from - listStart);
            const int total = (int)(to - from);
            int k = 0;
            while (k < total)
            {
                // A run of consecutive items of one renderer type.
                run.items = items + k;
                run.firstItemInList = (int)(from - listStart) + k;
                run.count = total - k;
                const RendererType type = ItemType(run, 0);
                int n = 1;
                while (n < run.count && ItemType(run, n) == type)
                    ++n;
                run.count = n;
                const PrepareEntry& entry = s_PrepareRegistry[type];
                run.typeContext = prep.typeContexts[type];
                if (entry.mainThread != nullptr && entry.job != nullptr)
                    nodeIndex = entry.job(run, nodeIndex, job);
                else
                    for (int i = 0; i < n; ++i)
                        DeferRenderNodeToMainThread(job, run, i);
                k += n;
            }
        }
        listStart += listSize;
    }
    job.produced = nodeIndex - job.startIndex;
}

// Fills the holes between the jobs' outputs with the last nodes of the last job that still has
// nodes (the order of nodes is not kept); the renderer node count becomes the nodes produced.
void CombineJob(void* userData)
{
    RenderNodePreparation& prep = *static_cast<RenderNodePreparation*>(userData);
    RenderNode* nodes = prep.queue->GetNodes();
    uint32_t ends[kMaxBlockRanges];
    uint32_t total = 0;
    for (int j = 0; j < prep.jobCount; ++j)
    {
        ends[j] = prep.jobs[j].startIndex + prep.jobs[j].produced;
        total += prep.jobs[j].produced;
    }
    int last = prep.jobCount - 1;
    for (int j = 0; j + 1 < prep.jobCount; ++j)
    {
        uint32_t gap = ends[j];
        const uint32_t gapEnd = prep.jobs[j + 1].startIndex;
        bool exhausted = false;
        while (gap < gapEnd)
        {
            // Steps back over jobs whose nodes have all been moved or that produced none.
            while (last > j && ends[last] == prep.jobs[last].startIndex)
                --last;
            // No later job has nodes left, so everything up to gap is dense and the remaining
            // holes lie past the end.
            if (last <= j)
            {
                exhausted = true;
                break;
            }
            --ends[last];
            // The references move with the bytes. The source slot keeps a stale copy that must not
            // be released; it is later overwritten or cut off by the Resize in
            // EndPrepareRenderNodes.
            std::memcpy(static_cast<void*>(&nodes[gap]), &nodes[ends[last]], sizeof(RenderNode));
            ++gap;
        }
        ends[j] = gap;
        if (exhausted)
            break;
    }
    prep.queue->SetNodeCounts(total, 0);
}

void RunPreparationInPlace(RenderNodePreparation& prep)
{
    for (int j = 0; j < prep.jobCount; ++j)
        PrepareJob(&prep, (unsigned)j);
    CombineJob(&prep);
}
}  // namespace

// Starts filling the queue and returns the handle that EndPrepareRenderNodes must receive exactly
// once. The queue and lodData are held by pointer, so both must stay alive, and the queue
// untouched, until then. Null means no item was visible and no work was started.
RenderNodePreparation* BeginPrepareRenderNodes(RenderNodeQueue& queue, const IndexList* visible, const RendererCullData* renderers,
                                               const LODDataArray* lodData, uint32_t flags)
{
    uint32_t n = 0;
    for (int list = 0; list < kRendererArrayCount; ++list)
        n += (uint32_t)std::max(visible[list].size, 0);
    if (n == 0)
        return nullptr;

    RenderNodePreparation* prep = QORVA_NEW(RenderNodePreparation, kMemTempJobAlloc)();
    prep->queue = &queue;
    for (int list = 0; list < kRendererArrayCount; ++list)
    {
        prep->visible[list] = visible[list];
        prep->renderers[list] = renderers[list];
    }
    prep->lodData = lodData;
    prep->flags = flags;
    prep->probeContext.Init();
    prep->totalItems = n;
    prep->previousSize = queue.GetSize();
    // Nodes of an earlier preparation give their references back before the array is refilled.
    for (uint32_t i = 0; i < queue.GetSize(); ++i)
        ReleaseRenderNode(queue, i);
    // Created before any job starts, because all runs of a type share the one context.
    for (int type = 0; type < 16; ++type)
        prep->typeContexts[type] = s_PrepareRegistry[type].create != nullptr ? s_PrepareRegistry[type].create() : nullptr;

    // Projectors add their callback nodes after the renderer nodes (none exist in this player yet).
    queue.Resize(n);

    const unsigned workers = JobSystemExists() ? GetJobQueueThreadCount() : 0;
    int jobCount = 1;
    // About 128 items per job, capped by the worker count and at 16. With one worker and 257 items
    // the cap is 4 and the size asks for 3 jobs; they get 86, 86 and 85 items.
    if (workers > 0)
        jobCount = (int)std::min<uint32_t>(std::min<uint32_t>(16u, 2u * workers + 2u), (n + 127u) / 128u);
    const uint32_t perJob = (n + (uint32_t)jobCount - 1u) / (uint32_t)jobCount;
    jobCount = (int)((n + perJob - 1u) / perJob);
    prep->jobCount = jobCount;
    for (int j = 0; j < jobCount; ++j)
    {
        RenderNodePrepareContext& job = prep->jobs[j];
        job.preparation = prep;
        job.firstItem = (uint32_t)j * perJob;
        job.itemCount = std::min(perJob, n - job.firstItem);
        // Node slots mirror item positions, which reserves one slot per item even if fewer nodes
        // come out.
        job.startIndex = job.firstItem;
        job.produced = 0;
        job.allocator = PerThreadPageAllocator(queue.GetPageAllocator());
        job.deferred = dynamic_array<DeferredRenderNodeItem>(kMemTempJobAlloc);
    }

    if (!JobSystemExists())
        RunPreparationInPlace(*prep);
    else
        ScheduleJobForEachIntoFence(prep->fence, PrepareJob, prep, jobCount, CombineJob, kJobFlagNoDependency);
    return prep;
}

// Finishes a preparation and frees it. Returns whether the queue's size differs from before, so a
// new set of nodes with the same count returns false. A null handle also returns false.
bool EndPrepareRenderNodes(RenderNodePreparation* prep)
{
    if (prep == nullptr)
        return false;
    // Until this returns, the jobs may still be writing nodes and deferred lists, and the node
    // count is not final.
    SyncFence(prep->fence);
    RenderNodeQueue& queue = *prep->queue;

    // Renderers the jobs deferred, in job order, after the compacted job output.
    uint32_t nodeIndex = queue.GetRendererNodeCount();
    PerThreadPageAllocator mainAllocator(queue.GetPageAllocator());
    dynamic_array<int> runItems(kMemTempJobAlloc);
    for (int j = 0; j < prep->jobCount; ++j)
    {
        const dynamic_array<DeferredRenderNodeItem>& deferred = prep->jobs[j].deferred;
        size_t k = 0;
        while (k < deferred.size())
        {
            const uint32_t list = deferred[k].list;
            const SceneNode* nodes = prep->renderers[list].nodes;
            auto typeOf = [&](size_t i) {
                const BaseRenderer* r = nodes[prep->visible[list].indices[deferred[i].item]].renderer;
                return r != nullptr ? r->GetRendererType() : kRendererUnknown;
            };
            const RendererType type = typeOf(k);
            runItems.resize_uninitialized(0);
            size_t e = k;
            // Collects neighbouring deferred items of the same list and type into one run. The
            // entries are scene node indices, as in a job's run, but no longer a contiguous piece
            // of the visible list.
            while (e < deferred.size() && deferred[e].list == list && typeOf(e) == type)
                runItems.push_back(prep->visible[list].indices[deferred[e++].item]);
            RenderNodeRun run;
            run.queue = &queue;
            run.nodes = nodes;
            run.items = runItems.data();
            run.count = (int)runItems.size();
            run.lodData = prep->lodData;
            run.flags = prep->flags;
            run.allocator = &mainAllocator;
            run.probeContext = &prep->probeContext;
            run.typeContext = prep->typeContexts[type];
            run.listIndex = (int)list;
            run.firstItemInList = -1;
            const RenderNodePrepareFunction function =
                s_PrepareRegistry[type].mainThread != nullptr ? s_PrepareRegistry[type].mainThread : DefaultMainThreadPrepare;
            // Appends from nodeIndex on and returns the next free index. There is room, because
            // each deferred item left its reserved slot unused.
            nodeIndex = function(run, nodeIndex);
            k = e;
        }
    }
    queue.SetNodeCounts(nodeIndex, 0);
    // Cuts off unfilled slots and stale copies from compaction; a later release pass over them
    // would give references back twice.
    queue.Resize(nodeIndex);
    // The projectors' nodes follow the scene's.
    if (prep->flags & kPrepareAddProjectorNodes)
        queue.SetNodeCounts(nodeIndex, AddProjectorNodes(queue));

    // Only now are the contexts free to go, as the deferred runs above still used them.
    for (int type = 0; type < 16; ++type)
        if (prep->typeContexts[type] != nullptr && s_PrepareRegistry[type].destroy != nullptr)
            s_PrepareRegistry[type].destroy(prep->typeContexts[type]);
    const bool changed = queue.GetSize() != prep->previousSize;
    QORVA_DELETE(prep, kMemTempJobAlloc);
    return changed;
}

// Begins and finishes in one call, so the caller blocks until all nodes are ready.
bool PrepareRenderNodes(RenderNodeQueue& queue, const IndexList* visible, const RendererCullData* renderers, const LODDataArray* lodData,
                        uint32_t flags)
{
    return EndPrepareRenderNodes(BeginPrepareRenderNodes(queue, visible, renderers, lodData, flags));
}

bool PrepareRenderNodes(RenderNodeQueue& queue, const CullResults& results)
{
    return PrepareRenderNodes(queue, results.sceneCullingOutput.visible, results.sceneCullParameters.renderers,
                              results.sceneCullParameters.lodData, kPrepareAddProjectorNodes | kPrepareFillProbeData);
}

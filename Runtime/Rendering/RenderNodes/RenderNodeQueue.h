#pragma once
// Render nodes: every renderer that survives culling is flattened into a plain, self-contained
// record before anything is drawn. The loops, the shadow and depth passes and the command buffers
// read nodes, never renderer components. The queue owns the node array and the pages the nodes'
// payloads (material and subset arrays, renderer-specific draw data) are carved from.
//
// Preparation builds a whole queue from the visible lists of a culling result in jobs: each
// renderer type may register a job function (thread-safe flattening) and a main-thread function;
// renderers a job cannot flatten (a material not ready on a job thread, or a type with no job
// function) are deferred to the main thread and added after the jobs' compacted output.

#include "Foundation/Memory/PageAllocator.h"
#include "Math/Geometry/AABB.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/Culling/CullingTypes.h"

#include <cstdint>

class RenderNodeQueue;
class SharedMaterialData;
struct ChannelAssigns;
struct ShaderPassContext;
struct LODDataArray;
struct InstancedPropertySet;

// One (node, sub-mesh) pair of a batch.
struct BatchInstanceData
{
    uint32_t nodeIndex;
    uint32_t subMeshIndex;
};

// The argument of a node's draw-multiple callback.
struct RenderMultipleData
{
    const BatchInstanceData* instances;
    uint32_t count;
    uint8_t dynamicBatching;                            // batching enabled and not forbidden for the pass
    const InstancedPropertySet* instancedProperties;    // null when the batch is not instanced
};

typedef void (*RenderNodeDrawSingle)(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int subMesh);
typedef void (*RenderNodeDrawMultiple)(const RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns* channels);
typedef void (*RenderNodeCleanup)(RenderNodeQueue& queue, uint32_t nodeIndex);
// A callback node's function: run by the loops before the render queue in the node's layer field.
typedef void (*RenderNodeCallback)(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& context);

// A material of a node: its shared data (a reference held by the node) and its custom render queue
// (-1: the shader's).
struct RenderNodeMaterial
{
    SharedMaterialData* sharedMaterialData;
    int32_t customRenderQueue;
};

enum RenderNodeKind : uint32_t
{
    kRenderNodeRenderer = 0,
    kRenderNodeCallback = 1
};

enum RenderNodeBatchFlags : uint32_t
{
    kRenderNodeBatchable = 1u << 0,
    kRenderNodeNoExtraStream = 1u << 1
};

struct RenderNode
{
    SharedRendererData rendererData;
    uint32_t nodeKind;
    int32_t layer;               // callback nodes: the render queue before which the callback runs
    int32_t materialCount;
    uint32_t meshID;
    uint32_t staticBatchIndex;   // statically batched mesh renderers: the combined mesh's instance id; 0 otherwise
    uint32_t extraStreamID;
    float lodFade;
    float sortingBias;
    uint32_t customPropertiesHash;
    uint32_t customPropertiesKey;
    int16_t proxyVolumeIndex;
    uint16_t secondaryOrder;
    int16_t reflectionProbeIndices[2];
    AABB reflectionProbeBounds;
    float lightProbeWeights[4];
    float lightProbeExtra;
    int32_t lightProbeIndex;
    RenderNodeMaterial* materials;
    int32_t* subsets;
    void* drawData;
    union
    {
        RenderNodeDrawSingle drawSingle;
        RenderNodeCallback callback;  // callback nodes
    };
    RenderNodeDrawSingle drawMotion;
    RenderNodeDrawMultiple drawMultiple;
    RenderNodeCleanup cleanup;
    uint32_t batchFlags;
    int32_t instanceID;
    BaseRenderer* renderer;

    int GetShadowCastingMode() const
    {
        return (int)((rendererData.m_Flags & BaseRenderer::kShadowCastingMask) >> BaseRenderer::kShadowCastingShift);
    }
    int GetLightProbeUsage() const
    {
        return (int)((rendererData.m_Flags & BaseRenderer::kLightProbeUsageMask) >> BaseRenderer::kLightProbeUsageShift);
    }
};

class RenderNodeQueue
{
public:
    typedef RenderNode Node;

    explicit RenderNodeQueue(MemLabelIdentifier label);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    void Reserve(uint32_t count);
    // Grows or shrinks the array (new entries are not initialised).
    void Resize(uint32_t count);
    // Runs every node's cleanup callback, releases its property sheet and material references,
    // then frees the array. The pages stay until destruction.
    void ReleaseNodes();

    Node* GetNodes() { return m_Nodes; }
    const Node* GetNodes() const { return m_Nodes; }
    Node& GetNode(uint32_t i) { return m_Nodes[i]; }
    const Node& GetNode(uint32_t i) const { return m_Nodes[i]; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetRendererNodeCount() const { return m_RendererNodeCount; }
    uint32_t GetCallbackNodeCount() const { return m_CallbackNodeCount; }
    void SetNodeCounts(uint32_t rendererNodes, uint32_t callbackNodes)
    {
        m_RendererNodeCount = rendererNodes;
        m_CallbackNodeCount = callbackNodes;
    }
    PageAllocator& GetPageAllocator() { return m_PageAllocator; }
    MemLabelIdentifier GetLabel() const { return m_Label; }

private:
    Node* m_Nodes;
    MemLabelIdentifier m_Label;
    uint32_t m_Size;
    uint32_t m_Capacity;  // top bit: the array is not owned
    PageAllocator m_PageAllocator;
    uint32_t m_RendererNodeCount;
    uint32_t m_CallbackNodeCount;
};

struct LightProbeContext;

// The argument of BaseRenderer::AddAsRenderNode.
struct DeprecatedSourceData
{
    BaseRenderer* renderer;
    float lodFade;
    uint32_t nodeIndex;
    PerThreadPageAllocator* allocator;
    // The preparation's light probes; null builds one for this renderer.
    const LightProbeContext* probeContext = nullptr;

    // n bytes, 8-byte aligned, from the caller's pages; null when no page can be had.
    void* AllocateAligned8(size_t n);
};

// Preparation registry, indexed by RendererType. The functions add nodes for a run of `count`
// renderers of their type, starting at node index `nodeIndex`, and return the next free index.
struct RenderNodePrepareContext;
struct RenderNodeRun
{
    const LightProbeContext* probeContext = nullptr;  // built once per preparation
    RenderNodeQueue* queue;
    const SceneNode* nodes;     // renderer array entries
    const int* items;           // indices into `nodes`
    int count;
    const LODDataArray* lodData;
    uint32_t flags;             // the preparation flags
    PerThreadPageAllocator* allocator;
    void* typeContext;          // the type's per-preparation context (null without one)
    int listIndex;              // which of the five lists the items come from
    int firstItemInList;        // position of items[0] in its list (-1 on the main thread)
};
typedef uint32_t (*RenderNodePrepareFunction)(const RenderNodeRun& run, uint32_t nodeIndex);
// Job functions may defer an item to the main thread by recording it and not writing a node.
typedef uint32_t (*RenderNodePrepareJobFunction)(const RenderNodeRun& run, uint32_t nodeIndex, RenderNodePrepareContext& job);
typedef void* (*RenderNodeCreateContext)();
typedef void (*RenderNodeDestroyContext)(void* context);

void RegisterRenderNodePrepareFunctions(int rendererType, RenderNodePrepareFunction mainThread, RenderNodePrepareJobFunction job,
                                        RenderNodeCreateContext create, RenderNodeDestroyContext destroy);
// Defers item i of the run to the main thread (job functions only).
void DeferRenderNodeToMainThread(RenderNodePrepareContext& job, const RenderNodeRun& run, int i);

enum RenderNodePrepareFlags
{
    kPrepareAddProjectorNodes = 1,
    kPrepareFillProbeData = 2,
    kPrepareShadowCastersOnly = 4
};

struct RenderNodePreparation;
struct CullResults;

// Builds the queue's nodes from the five visible lists and their renderer arrays. Begin returns
// null when the lists are empty; End waits and returns true when the node count changed.
RenderNodePreparation* BeginPrepareRenderNodes(RenderNodeQueue& queue, const IndexList* visible, const RendererCullData* renderers,
                                               const LODDataArray* lodData, uint32_t flags);
bool EndPrepareRenderNodes(RenderNodePreparation* preparation);
bool PrepareRenderNodes(RenderNodeQueue& queue, const IndexList* visible, const RendererCullData* renderers, const LODDataArray* lodData,
                        uint32_t flags);
// The queue of a culling result (flags 3).
bool PrepareRenderNodes(RenderNodeQueue& queue, const CullResults& results);

// Flattening steps of BaseRenderer (also used by the renderer kinds' own node functions).
void FlattenCommonData(BaseRenderer& renderer, const TransformInfo& info, float lodFade, RenderNode& node);
// Without a probe context (or without baked probe cells) the node's probe index stays -1.
void FlattenProbeData(BaseRenderer& renderer, const TransformInfo& info, RenderNode& node, const LightProbeContext* probes = nullptr);
// Carves the material and subset arrays and takes a reference on every material's shared data.
// The job variant returns false (having released what it took) when a material is not ready.
bool FlattenMaterials(BaseRenderer& renderer, PerThreadPageAllocator& allocator, RenderNode& node, bool fromJob);
void ClearProbes(RenderNode& node);
// The default node function: refresh, common, probe and material flattening; draw callbacks zero.
// Returns the node index, 0xFFFFFFFF when no node was added (no page could be had).
uint32_t FlattenToRenderQueue(RenderNodeQueue& queue, DeprecatedSourceData& source);

// Releases the references a node holds (property sheet, materials) and runs its cleanup.
void ReleaseRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex);

/*
 * Resolves the renderer's mesh references to cached pointers, derives its bounds from them and
 * builds its render nodes. UpdateCachedMesh is the one place that takes up a new mesh; it also
 * links the renderer into the mesh's user list, and the message handlers react to a mesh that
 * changes or is deleted. Nodes are built on jobs where the mesh and transform are ready and
 * otherwise on the main thread, and both paths share BuildMeshNode and FinishMeshNode.
 * AddAsRenderNode takes a shorter path that ends in the same FinishMeshNode.
 */
#include "Renderers/MeshRenderer.h"

#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/LODGroupManager.h"
#include "Renderers/MeshRenderingData.h"

#include <limits>

IMPLEMENT_OBJECT_CLASS(MeshRenderer, "MeshRenderer", false, true)

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode),
      m_CachedMesh(nullptr),
      m_CachedAdditionalMesh(nullptr),
      m_TreeFlag(0),
      m_MeshNode(this),
      m_AdditionalMeshNode(this)
{
}

MeshRenderer::~MeshRenderer() {}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(mesh);
    UpdateCachedMesh();
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams; }

// Works on the resolved pointers, so calling it again without a change does nothing. Going from no
// mesh to a mesh keeps the subset indices, which lets stored indices survive the first resolve
// after loading.
void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        // Subset indices name sub-meshes of the old (combined) mesh.
        if (m_CachedMesh != nullptr)
            ClearSubsetIndices();
        m_CachedMesh = mesh;
        SetTransformDirty();
        BoundsChanged();
        // The node sits in one user list at a time, so it leaves the old mesh's list before it
        // enters the new one.
        m_MeshNode.RemoveFromList();
        if (mesh != nullptr)
            m_MeshNode.InsertBefore(mesh->GetObjectUserList().First());
    }
    Mesh* additional = m_AdditionalVertexStreams;
    if (additional != m_CachedAdditionalMesh)
    {
        // The bounds come from the main mesh alone, so a change of the additional streams does not
        // touch them.
        m_CachedAdditionalMesh = additional;
        m_AdditionalMeshNode.RemoveFromList();
        if (additional != nullptr)
            m_AdditionalMeshNode.InsertBefore(additional->GetObjectUserList().First());
    }
}

void MeshRenderer::UpdateLocalAABB()
{
    AABB& local = m_RendererData.m_TransformInfo.localAABB;
    if (m_CachedMesh == nullptr)
    {
        local = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    if (!HasSubsetIndices())
    {
        local = m_CachedMesh->GetLocalAABB();
        return;
    }
    // Inside a static batch: the sub-meshes this renderer draws. A stored index past the last
    // sub-mesh draws the last one, so its bounds are the last one's too; a mesh without sub-meshes
    // has no bounds to give.
    const size_t subMeshCount = m_CachedMesh->GetSubMeshCount();
    if (subMeshCount == 0)
    {
        local = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    auto subMeshBounds = [&](int slot) -> const AABB& {
        // The cast through an unsigned type turns a negative index into a huge one, so it too is
        // clamped to the last sub-mesh: with 3 sub-meshes both 7 and -1 give 2.
        const size_t index = std::min(static_cast<size_t>(static_cast<uint32_t>(GetSubsetIndex(slot))), subMeshCount - 1);
        return m_CachedMesh->GetBounds(index);
    };
    const int materials = GetMaterialCount();
    if (materials == 1)
    {
        local = subMeshBounds(0);
        return;
    }
    // Starting from an inverted infinite box lets the first sub-mesh's bounds replace both
    // corners.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf);
    Vector3f maximum(-inf, -inf, -inf);
    for (int slot = 0; slot < materials; ++slot)
    {
        const AABB& bounds = subMeshBounds(slot);
        minimum = Min(minimum, bounds.GetMin());
        maximum = Max(maximum, bounds.GetMax());
    }
    local = AABB((maximum + minimum) * 0.5f, (maximum - minimum) * 0.5f);
}

// The mesh's instance id serves as the batch number, so renderers that share a combined mesh get
// the same one; 0 means no static batch.
int MeshRenderer::GetStaticBatchIndex() const
{
    return m_CachedMesh != nullptr && HasSubsetIndices() ? m_CachedMesh->GetInstanceID() : 0;
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::MainThreadCleanup()
{
    // Unlinks from both meshes first, so that their user lists do not keep nodes of a renderer
    // that is going away.
    m_MeshNode.RemoveFromList();
    m_AdditionalMeshNode.RemoveFromList();
    Super::MainThreadCleanup();
}

// The cached pointer is still the same when a mesh changes in place, so UpdateCachedMesh would see
// no difference; the transform data and bounds are marked here instead.
void MeshRenderer::OnMeshModified(void* receiver, int, MessageData&)
{
    MeshRenderer* renderer = static_cast<MeshRenderer*>(receiver);
    renderer->SetTransformDirty();
    renderer->BoundsChanged();
}

void MeshRenderer::OnMeshDeleted(void* receiver, int, MessageData& data)
{
    // Only the deleted one goes: the additional streams' mesh dying leaves the drawn mesh drawn.
    MeshRenderer* renderer = static_cast<MeshRenderer*>(receiver);
    const Mesh* deleted = static_cast<const Mesh*>(data.pointer);
    if (renderer->m_CachedMesh == deleted)
    {
        renderer->m_CachedMesh = nullptr;
        renderer->m_MeshNode.RemoveFromList();
    }
    // Tested apart from the first case, since one mesh can serve in both roles and then both links
    // must go.
    if (renderer->m_CachedAdditionalMesh == deleted)
    {
        renderer->m_CachedAdditionalMesh = nullptr;
        renderer->m_AdditionalMeshNode.RemoveFromList();
    }
}

// ---------------------------------------------------------------------------------------------
// Render nodes

namespace
{
const uint32_t kNoNode = 0xFFFFFFFFu;

// The mesh part of a node whose common, probe and material data are in: the payload (counted
// references on the meshes' shared blocks), the callbacks and the batching flags. False, with
// every reference the node took given back, when no page can be had for the payload.
bool FinishMeshNode(RenderNodeQueue& queue, uint32_t nodeIndex, MeshRenderer& renderer, void* payloadMemory)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    // Cleared before the payload is checked, so a node that is given back carries no old payload
    // or callback.
    node.drawData = nullptr;
    node.cleanup = nullptr;
    node.drawSingle = nullptr;
    node.drawMotion = nullptr;
    node.drawMultiple = nullptr;
    node.batchFlags = 0;
    if (payloadMemory == nullptr)
    {
        ReleaseRenderNode(queue, nodeIndex);
        return false;
    }
    // The cached mesh must not be null here; both ways into this function check that beforehand.
    Mesh& mesh = *renderer.GetCachedMesh();
    MeshRenderingData* payload = static_cast<MeshRenderingData*>(payloadMemory);
    payload->Init(mesh, renderer.GetCachedAdditionalMesh(), renderer.GetInstanceID());
    const int staticBatch = renderer.HasSubsetIndices() ? mesh.GetInstanceID() : 0;
    node.meshID = mesh.GetInternalMeshID();
    node.staticBatchIndex = static_cast<uint32_t>(staticBatch);
    node.drawData = payload;
    node.drawSingle = DrawUtil::DrawMeshRawFromNodeQueue;
    node.drawMultiple = DrawUtil::DrawMeshMultipleFromNodeQueue;
    node.cleanup = DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    // A renderer the tree component drives is never drawn together with its neighbours.
    node.batchFlags = (renderer.IsTreeRenderer() ? 0u : (uint32_t)kRenderNodeBatchable) | (staticBatch == 0 ? (uint32_t)kRenderNodeNoExtraStream : 0u);
    return true;
}

bool SkippedForRun(const RenderNodeRun& run, MeshRenderer& renderer)
{
    // In a run for shadow casters only, a renderer that casts no shadow needs no node.
    if ((run.flags & kPrepareShadowCastersOnly) != 0 && renderer.GetShadowCastingMode() == kShadowCastingOff)
        return true;
    return renderer.GetCachedMesh() == nullptr;
}

// Flattens one prepared renderer into node nodeIndex; false when it added no node (the node then
// holds no reference).
bool BuildMeshNode(const RenderNodeRun& run, int item, MeshRenderer& renderer, uint32_t nodeIndex, bool fromJob)
{
    RenderNode& node = run.queue->GetNode(nodeIndex);
    // A slot whose renderer failed is filled again by the next one, so leftovers of the earlier
    // attempt are wiped first.
    node.materials = nullptr;
    node.materialCount = 0;
    node.cleanup = nullptr;
    node.drawData = nullptr;
    // The LOD fade of the culled entry: its group's cross-fade or percentage value for this camera.
    FlattenCommonData(renderer, renderer.GetTransformInfoDoNotUpdate(), GetSceneNodeLODFade(run.lodData, run.nodes[run.items[item]]), node);
    if ((run.flags & kPrepareFillProbeData) != 0)
        FlattenProbeData(renderer, node.rendererData.m_TransformInfo, node, run.probeContext);
    else
    {
        ClearProbes(node);
        node.lightProbeIndex = -1;
    }
    if (!FlattenMaterials(renderer, *run.allocator, node, fromJob))
    {
        // The node is dropped without going through ReleaseRenderNode, so its reference to the
        // custom properties is given back here, and the pointer is cleared to keep it from being
        // released twice.
        if (node.rendererData.m_CustomProperties != nullptr)
            node.rendererData.m_CustomProperties->Release();
        node.rendererData.m_CustomProperties = nullptr;
        return false;
    }
    // A failed allocation is passed on as null; FinishMeshNode then releases the node and returns
    // false.
    return FinishMeshNode(*run.queue, nodeIndex, renderer, run.allocator->Allocate(sizeof(MeshRenderingData)));
}

// Returns the next free node index, which moves only when a node was built: starting at 10 with
// three renderers, the second of them skipped, fills 10 and 11 and returns 12. The first null or
// non-mesh entry ends the loop.
uint32_t PrepareMeshNodesOnMainThread(const RenderNodeRun& run, uint32_t nodeIndex)
{
    for (int i = 0; i < run.count; ++i)
    {
        BaseRenderer* base = run.nodes[run.items[i]].renderer;
        if (base == nullptr || base->GetRendererType() != kRendererMesh)
            break;
        MeshRenderer& renderer = static_cast<MeshRenderer&>(*base);
        if (SkippedForRun(run, renderer))
            continue;
        // Both meshes are created before the node is built, because the payload is initialised
        // from them.
        renderer.GetCachedMesh()->CreateMeshIfNeeded();
        if (Mesh* additional = renderer.GetCachedAdditionalMesh())
            additional->CreateMeshIfNeeded();
        renderer.GetTransformInfo();  // refreshes a dirty cache
        if (BuildMeshNode(run, i, renderer, nodeIndex, false))
            ++nodeIndex;
    }
    return nodeIndex;
}

uint32_t PrepareMeshNodesOnJob(const RenderNodeRun& run, uint32_t nodeIndex, RenderNodePrepareContext& job)
{
    for (int i = 0; i < run.count; ++i)
    {
        BaseRenderer* base = run.nodes[run.items[i]].renderer;
        if (base == nullptr || base->GetRendererType() != kRendererMesh)
            break;
        MeshRenderer& renderer = static_cast<MeshRenderer&>(*base);
        if (SkippedForRun(run, renderer))
            continue;
        // Device buffers and the transform cache are made on the main thread only.
        const Mesh* additional = renderer.GetCachedAdditionalMesh();
        // The order matters: the node is built only after the meshes and transform prove ready,
        // because BuildMeshNode reads the transform cache without refreshing it. A failed build is
        // deferred as well.
        if (!renderer.GetCachedMesh()->IsMeshPrepared() || (additional != nullptr && !additional->IsMeshPrepared()) ||
            renderer.NeedsToUpdateTransformInfo() || !BuildMeshNode(run, i, renderer, nodeIndex, true))
        {
            // The node index stays where it is, so the next renderer takes the slot.
            DeferRenderNodeToMainThread(job, run, i);
            continue;
        }
        ++nodeIndex;
    }
    return nodeIndex;
}
}  // namespace

uint32_t MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    if (m_CachedMesh == nullptr)
        return kNoNode;
    m_CachedMesh->CreateMeshIfNeeded();
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoNode)
        return kNoNode;
    // On failure FinishMeshNode has already given the node back, so only the missing index is
    // reported.
    return FinishMeshNode(queue, index, *this, source.AllocateAligned8(sizeof(MeshRenderingData))) ? index : kNoNode;
}

void MeshRenderer::InitializeClass()
{
    RegisterRenderNodePrepareFunctions(kRendererMesh, PrepareMeshNodesOnMainThread, PrepareMeshNodesOnJob, nullptr, nullptr);
    // Changed bounds and changed mesh data share one handler, since both call for the same
    // refresh.
    GameObject::RegisterMessageHandler(kClassIDMeshRenderer, kDidModifyBounds, &MeshRenderer::OnMeshModified, kMessageParameterNone);
    GameObject::RegisterMessageHandler(kClassIDMeshRenderer, kDidModifyMesh, &MeshRenderer::OnMeshModified, kMessageParameterNone);
    // Registered with the mesh class as its parameter, which matches the handler reading the
    // message's pointer as a Mesh.
    GameObject::RegisterMessageHandler(kClassIDMeshRenderer, kDidDeleteMesh, &MeshRenderer::OnMeshDeleted, kClassIDMesh);
}

/*
 * Connects a particle system's prepared geometry to the renderer queue and turns it into draw
 * calls. Mesh references are resolved into a compact cache, rebuilt on load and whenever a
 * referenced mesh is edited or deleted; the links in each mesh's user list tie the renderer to
 * those meshes. World bounds are handed in from outside and turned into local bounds on demand.
 * For a view, the current draw data and cached matrices are copied into a render node, and the
 * static draw functions later work from that copy alone, issuing mesh particles first and merged
 * billboard ranges after them.
 */
#include "Particles/Rendering/ParticleSystemRenderer.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "GfxDevice/DynamicVBO.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Math/Geometry/Intersection.h"
#include "Meshes/MeshVertexFormat.h"
#include "Meshes/VertexData.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Particles/ParticleSystem.h"
#include "Particles/ParticleSystemManager.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Renderers/LODGroupManager.h"
#include "Serialization/TransferRedirects.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_OBJECT_CLASS(ParticleSystemRenderer, "ParticleSystemRenderer", false, true)

namespace
{
// Marks "no node": AddAsRenderNode both tests FlattenToRenderQueue's result against it and returns
// it on failure, so callers must check before using the index.
const uint32_t kNoParticleNode = 0xFFFFFFFFu;

// Null while there is no format manager, so the caller has to test the result before asking it for
// a declaration.
MeshVertexFormat* BillboardFormat()
{
    if (GetMeshVertexFormatManagerPtr() == nullptr)
        return nullptr;
    return static_cast<MeshVertexFormat*>(const_cast<void*>(ResolveMeshVertexFormat(kBillboardChannelMask)));
}
}  // namespace

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode), m_WorldParticleAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
      m_CachedViewMatrix(Matrix4x4f::identity), m_CachedWorldToClipMatrix(Matrix4x4f::identity), m_CachedCullingMask(0)
{
    SetShadowCastingMode(kShadowCastingOff);
    SetReceiveShadows(false);
    SetReflectionProbeUsage(0);
    // Invisible until UpdateRenderer finds a particle system on the game object.
    SetVisible(false);
}

ParticleSystemRenderer::~ParticleSystemRenderer() {}

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    // The cached mesh pointers and the largest mesh extent are part of the settings, so they are
    // replaced here as well and are filled again only by the next RebuildCachedMeshes.
    m_Settings = ParticleRendererSettings();
    for (PPtr<Mesh>& mesh : m_Mesh)
        mesh = PPtr<Mesh>();
    m_WorldParticleAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void ParticleSystemRenderer::SmartReset() { Super::SmartReset(); }

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    ParticleRendererSettings& s = m_Settings;
    // Written as "greater than, else zero" so that a NaN, which fails every comparison, also
    // becomes 0.
    s.minParticleSize = s.minParticleSize > 0.0f ? s.minParticleSize : 0.0f;
    // Needs the minimum already clamped. A minimum of 0.5 with a maximum of 0.2 gives 0.5 for
    // both, so the range is never inverted.
    s.maxParticleSize = s.maxParticleSize > s.minParticleSize ? s.maxParticleSize : s.minParticleSize;
    if (s.normalDirection < 0.0f)
        s.normalDirection = 0.0f;
    else if (s.normalDirection > 1.0f)
        s.normalDirection = 1.0f;
}

void ParticleSystemRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The cache is derived from the mesh references, so it is rebuilt once the base class has
    // finished its own load step.
    UpdateCachedMeshes();
}

void ParticleSystemRenderer::UpdateCachedMeshes() { RebuildCachedMeshes(nullptr); }

// Works in two stages: first the user list links are brought in line with the references, then the
// cache is refilled without gaps. Passing the mesh being deleted makes every slot that refers to
// it count as empty; null means no mesh is excluded.
void ParticleSystemRenderer::RebuildCachedMeshes(const Mesh* dying)
{
    Mesh* referenced[4];
    for (int i = 0; i < 4; ++i)
    {
        Mesh* mesh = m_Mesh[i];
        // A reference can still resolve to the mesh while its deletion is being announced, so it
        // is filtered out by pointer here.
        referenced[i] = mesh != dying ? mesh : nullptr;
    }
    // One user node per referenced mesh. While the references stay the same no node moves, so an
    // edit's message, sent while the mesh walks its user list, leaves that list as it is.
    for (int i = 0; i < 4; ++i)
    {
        // Only the first slot holding a given mesh is linked. References A, A, B, none give nodes
        // 0 and 2 a list and leave nodes 1 and 3 unlinked, so one edit of A reaches this renderer
        // through one node.
        Mesh* listed = referenced[i];
        for (int j = 0; j < i && listed != nullptr; ++j)
            if (referenced[j] == listed)
                listed = nullptr;
        ListNode<Object>& node = m_MeshUserNodes[i];
        // Both tests matter: the remembered mesh may be the same while the node has been taken out
        // of its list, and then it has to be linked again.
        if (listed == m_MeshUserOf[i] && node.IsInList() == (listed != nullptr))
            continue;
        node.RemoveFromList();
        m_MeshUserOf[i] = listed;
        if (listed != nullptr)
            node.InsertBefore(listed->GetObjectUserList().First());
    }
    m_Settings.maxMeshExtent = 0.0f;
    int k = 0;
    for (int i = 0; i < 4; ++i)
        m_Settings.cachedMeshes[i] = nullptr;
    for (int i = 0; i < 4; ++i)
    {
        Mesh* mesh = referenced[i];
        // Meshes with another sub-mesh count are left out of the cache, yet stay linked above, so
        // an edit that brings them to one sub-mesh triggers a rebuild and lets them in.
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        // A strip is drawn as its triangle list; a list is drawn from the mesh's own indices.
        m_MeshTriangleIndices[k].resize_uninitialized(0);
        if (mesh->GetSubMesh(0).topology == kPrimitiveTriangleStrip)
        {
            SharedMeshData* data = mesh->AcquireSharedMeshData();
            // A failed build may leave part of a list behind; it is emptied so that no partial
            // triangles remain.
            if (!BuildMeshParticleTriangles(*data, m_MeshTriangleIndices[k]))
                m_MeshTriangleIndices[k].resize_uninitialized(0);
            data->Release();
        }
        // k advances only for accepted meshes, which keeps cachedMeshes and m_MeshTriangleIndices
        // parallel. If slot 0 is empty and slots 1 and 3 are usable, they land at 0 and 1.
        m_Settings.cachedMeshes[k++] = mesh;
        // The length of the extent vector bounds the mesh under any rotation about its box centre:
        // an extent of (1, 2, 2) counts as 3.
        m_Settings.maxMeshExtent = std::max(m_Settings.maxMeshExtent, Magnitude(mesh->GetLocalAABB().GetExtent()));
    }
    // Slots past the last cached mesh give their memory back, while those in use keep theirs for
    // the next rebuild.
    for (int i = k; i < 4; ++i)
        m_MeshTriangleIndices[i].clear_dealloc();
}

void ParticleSystemRenderer::OnDidDeleteMesh(void* receiver, int, MessageData& data)
{
    ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(receiver);
    const Mesh* mesh = static_cast<const Mesh*>(data.pointer);
    // The other meshes move up in the cached list; the reference stays, and finds no mesh later.
    renderer.RebuildCachedMeshes(mesh);
}

void ParticleSystemRenderer::OnDidModifyMesh(void* receiver, int, MessageData&)
{
    // A script's edit may change the sub-mesh count, the topology, the indices or the bounds.
    static_cast<ParticleSystemRenderer*>(receiver)->UpdateCachedMeshes();
}

void ParticleSystemRenderer::MainThreadCleanup()
{
    for (int i = 0; i < 4; ++i)
    {
        // The nodes sit in lists owned by the meshes, so they must be unlinked before this object
        // goes away, or those lists would point into freed memory.
        m_MeshUserNodes[i].RemoveFromList();
        m_MeshUserOf[i] = nullptr;
        m_Settings.cachedMeshes[i] = nullptr;
    }
    Super::MainThreadCleanup();
}

// Counts slots that resolve to a mesh, so a mesh used twice counts twice and one kept out of the
// cache for its sub-mesh count is still included.
int ParticleSystemRenderer::GetMeshCount() const
{
    int n = 0;
    for (const PPtr<Mesh>& mesh : m_Mesh)
        n += mesh.Dereference() != nullptr ? 1 : 0;
    return n;
}

ParticleSystem* ParticleSystemRenderer::FindParticleSystem() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<ParticleSystem*>(go->QueryComponentImplementation(kClassIDParticleSystem)) : nullptr;
}

void ParticleSystemRenderer::GetLocalParticleAABB(AABB& out)
{
    if (GetGameObjectPtr() == nullptr || GetGameObject().QueryComponentTransform() == nullptr)
    {
        // With no transform there is no local space to convert to, and the world box is returned
        // unchanged.
        out = m_WorldParticleAABB;
        return;
    }
    TransformAABBByCorners(m_WorldParticleAABB, GetTransform().GetWorldToLocalMatrix(), out);
}

void ParticleSystemRenderer::SetWorldParticleAABB(const AABB& box)
{
    m_WorldParticleAABB = box;
    UpdateManagerState(true);
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    AABB local;
    GetLocalParticleAABB(local);
    m_RendererData.m_TransformInfo.localAABB = local;
}

void ParticleSystemRenderer::UpdateRenderer()
{
    if (FindParticleSystem() != nullptr)
    {
        SetVisible(true);
        BoundsChanged();
    }
    else
    {
        UpdateManagerState(false);
    }
    Super::UpdateRenderer();
}

void ParticleSystemRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_RendererData.m_TransformInfo;
    // The matrix is refreshed only when the transform changed and the local box only when the
    // bounds did, whereas the world box is copied on every call.
    if (m_TransformDirty)
    {
        Transform& transform = GetTransform();
        info.transformType = static_cast<uint32_t>(transform.GetTransformType());
        info.worldMatrix = transform.GetLocalToWorldMatrix();
    }
    if (m_BoundsDirty)
        UpdateLocalAABB();
    // The particles' bounds are world bounds already.
    info.worldAABB = m_WorldParticleAABB;
}

void ParticleSystemRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    if (ParticleSystem* system = FindParticleSystem())
        system->RendererBecameVisible();
}

void ParticleSystemRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    if (ParticleSystem* system = FindParticleSystem())
        system->RendererBecameInvisible(IsInScene());
}

// Compares all 16 floats of each matrix bit by bit, so 0.0 and -0.0 count as different. The cost
// of such a mismatch is a miss, never a false hit.
bool ParticleSystemRenderer::HasCachedView(uint32_t cullingMask, const Matrix4x4f& view, const Matrix4x4f& worldToClip) const
{
    return cullingMask == m_CachedCullingMask && std::memcmp(view.GetPtr(), m_CachedViewMatrix.GetPtr(), 64) == 0 &&
           std::memcmp(worldToClip.GetPtr(), m_CachedWorldToClipMatrix.GetPtr(), 64) == 0;
}

void ParticleSystemRenderer::SetCachedView(uint32_t cullingMask, const Matrix4x4f& view, const Matrix4x4f& worldToClip)
{
    m_CachedCullingMask = cullingMask;
    m_CachedViewMatrix = view;
    m_CachedWorldToClipMatrix = worldToClip;
}

// Draw data and the cached view must be current before this runs, because the node takes a copy of
// both and later changes to the renderer do not reach it.
uint32_t ParticleSystemRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoParticleNode)
        return kNoParticleNode;
    ParticleRenderNodeData* data = static_cast<ParticleRenderNodeData*>(source.AllocateAligned8(sizeof(ParticleRenderNodeData)));
    if (data == nullptr)
    {
        // The node is already in the queue at this point, so it is given back rather than left
        // without draw data.
        ReleaseRenderNode(queue, index);
        return kNoParticleNode;
    }
    // The allocation is raw memory; the constructor has to run before the fields are assigned.
    new (data) ParticleRenderNodeData();
    Matrix4x4f::Invert_General3D(m_CachedViewMatrix, data->cameraToWorld);
    data->drawData = m_DrawData;
    data->cachedViewMatrix = m_CachedViewMatrix;
    data->cachedWorldToClipMatrix = m_CachedWorldToClipMatrix;
    data->cachedCullingMask = m_CachedCullingMask;
    data->renderMode = int32_t(m_Settings.renderMode);
    RenderNode& node = queue.GetNode(index);
    node.drawData = data;
    node.sortingBias = m_Settings.sortingFudge;
    node.drawSingle = DrawParticleSystemNode;
    node.drawMultiple = DrawParticleSystemNodes;
    node.cleanup = nullptr;
    node.batchFlags = kRenderNodeBatchable;
    return index;
}

void ParticleSystemRenderer::DrawParticleSystemNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int)
{
    // Lives on the stack, which is enough because the batch is consumed before the call returns.
    const BatchInstanceData instance = {nodeIndex, 0};
    RenderMultipleData batch = {};
    batch.instances = &instance;
    batch.count = 1;
    DrawParticleSystemNodes(queue, batch, channels);
}

void ParticleSystemRenderer::DrawParticleSystemNodes(const RenderNodeQueue& queue, const RenderMultipleData& batch, const ChannelAssigns* channels)
{
    if (batch.count == 0 || channels == nullptr)
        return;
    GfxDevice& device = *GetThreadOrMainGfxDevice();
    // Mesh nodes first, each with its own world matrix and one draw per batch.
    for (uint32_t i = 0; i < batch.count; ++i)
    {
        const RenderNode& node = queue.GetNode(batch.instances[i].nodeIndex);
        const ParticleRenderNodeData* data = static_cast<const ParticleRenderNodeData*>(node.drawData);
        if (data == nullptr || data->renderMode != kParticleRenderModeMesh || data->drawData.particleCount == 0)
            continue;
        const ParticleDrawData& draw = data->drawData;
        const MeshParticleBatchInfo& info = draw.meshBatchInfo;
        if (info.batchCount == 0 || info.stride == 0)
            continue;
        device.SetWorldMatrixAndType(draw.drawMatrix, 0);
        if (node.rendererData.m_CustomProperties != nullptr)
            device.SetShaderPropertiesShared(*node.rendererData.m_CustomProperties);
        VertexDeclaration* declaration =
            info.vertexFormat != nullptr ? info.vertexFormat->GetVertexDeclaration(channels->sourceMask, nullptr) : info.vertexDeclaration;
        uint32_t firstVertex = 0, firstIndex = 0;
        for (uint32_t j = 0; j < info.batchCount && j < kMaxMeshParticleBatches; ++j)
        {
            // Each batch's indices restart at 0: the batch's first vertex is its base.
            DrawBuffersRange range = {};
            range.topology = kPrimitiveTriangles;
            // Offsets are in bytes and the draw wants vertices. With a byte offset of 640, a
            // stride of 32 and a first batch ending at vertex 100, the second batch starts at 20 +
            // 100 = 120. The byte offset must be a multiple of the stride, since the division
            // drops any remainder.
            range.baseVertex = draw.vertexByteOffset / info.stride + firstVertex;
            range.vertexCount = info.batchVertexEnd[j] - firstVertex;
            // Indices are 16 bits wide, hence two bytes each.
            range.firstIndexByte = draw.indexByteOffset + 2 * firstIndex;
            range.indexCount = info.batchIndexEnd[j] - firstIndex;
            if (range.indexCount != 0)
                device.GetDynamicVBO().DrawChunk(draw.geometryChunk, *channels, info.channelMask, declaration, &range, 1);
            // The end values are cumulative over the node, so each batch starts where the previous
            // one ended, including when an empty batch was skipped.
            firstVertex = info.batchVertexEnd[j];
            firstIndex = info.batchIndexEnd[j];
        }
    }
    // Replaces the matrix left by the last mesh node. Billboards share this one matrix, which is
    // what allows ranges of several nodes to go into a single draw.
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    dynamic_array<DrawBuffersRange> ranges(kMemTempAlloc);
    const bool nativeQuads = GetGraphicsCapabilities().hasNativeQuads;
    const DynamicVBOChunkHandle* chunk = nullptr;
    MeshVertexFormat* format = BillboardFormat();
    VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(channels->sourceMask & kBillboardChannelMask, nullptr) : nullptr;
    // Draws the ranges gathered so far from the current chunk and empties the list; with nothing
    // gathered it does nothing.
    auto flush = [&]() {
        if (chunk != nullptr && !ranges.empty())
            device.GetDynamicVBO().DrawChunk(*chunk, *channels, kBillboardChannelMask, declaration, ranges.data(), int(ranges.size()));
        ranges.resize_uninitialized(0);
    };
    for (uint32_t i = 0; i < batch.count; ++i)
    {
        const RenderNode& node = queue.GetNode(batch.instances[i].nodeIndex);
        const ParticleRenderNodeData* data = static_cast<const ParticleRenderNodeData*>(node.drawData);
        if (data == nullptr || data->renderMode == kParticleRenderModeMesh || data->drawData.particleCount == 0)
            continue;
        // A node kept by the preparation's view cache may lie in an earlier chunk of the frame: a
        // new chunk starts a new draw.
        const DynamicVBOChunkHandle& nodeChunk = data->drawData.geometryChunk;
        if (chunk != nullptr && (chunk->chunkNumber != nodeChunk.chunkNumber || chunk->frameNumber != nodeChunk.frameNumber))
            flush();
        // Set only after the flush above, which still has to draw from the previous chunk.
        chunk = &nodeChunk;
        if (node.rendererData.m_CustomProperties != nullptr)
            device.SetShaderPropertiesShared(*node.rendererData.m_CustomProperties);
        uint32_t left = data->drawData.particleCount;
        uint32_t offset = data->drawData.vertexByteOffset;
        while (left > 0)
        {
            // Splits large systems: were the limit 1000, 2500 particles would give ranges of 1000,
            // 1000 and 500, the last with 2000 vertices and, without native quads, 3000 indices.
            const uint32_t n = std::min<uint32_t>(left, kMaxParticlesPerBillboardRange);
            // Quads drawn natively take the vertices alone; otherwise every range starts at the
            // shared quad index list and is moved to its first vertex.
            DrawBuffersRange range = {};
            range.topology = nativeQuads ? kPrimitiveQuads : kPrimitiveTriangles;
            range.indexCount = nativeQuads ? 0 : 6 * n;
            range.baseVertex = nativeQuads ? 0 : offset / kParticleBillboardVertexStride;
            range.firstVertex = nativeQuads ? offset / kParticleBillboardVertexStride : 0;
            range.vertexCount = 4 * n;
            ranges.push_back(range);
            // The bytes per particle must equal four vertex strides, or the next range would start
            // off its first quad.
            offset += kBillboardBytesPerParticle * n;
            left -= n;
        }
    }
    // The last run has no following node to trigger its draw.
    flush();
}

void InstallParticleGraphicsFenceWait();

void ParticleSystemRenderer::InitializeClass()
{
    InstallParticleGraphicsFenceWait();
    RegisterRenderNodePrepareFunctions(kRendererParticleSystem, PrepareRenderNodesWithLODFade, nullptr, nullptr, nullptr);
    GameObject::RegisterMessageHandler(kClassIDParticleSystemRenderer, kDidDeleteMesh, &ParticleSystemRenderer::OnDidDeleteMesh, kClassIDMesh);
    GameObject::RegisterMessageHandler(kClassIDParticleSystemRenderer, kDidModifyMesh, &ParticleSystemRenderer::OnDidModifyMesh,
                                       kMessageParameterNone);
    // Changed bounds alone also need a rebuild, as the largest mesh extent is taken from them.
    GameObject::RegisterMessageHandler(kClassIDParticleSystemRenderer, kDidModifyBounds, &ParticleSystemRenderer::OnDidModifyMesh,
                                       kMessageParameterNone);
}

void ParticleSystemRenderer::CleanupClass() {}

namespace
{
void RegisterRendererClass()
{
    ParticleSystemRenderer::RegisterClassA();
    RegisterTransferRedirects<ParticleSystemRenderer>();
}
}  // namespace

void RegisterParticleSystemRendererClass()
{
    RegisterInitializeClassCallback(kClassIDParticleSystemRenderer, RegisterRendererClass, ParticleSystemRenderer::InitializeClass, nullptr,
                                    ParticleSystemRenderer::CleanupClass);
}

/*
 * Places billboards in the world and turns them into vertices for the shader. Loading or assigning
 * an asset fills a cached pointer and links the renderer into the asset's user list, through which
 * messages of changed bounds or deletion come back. AddAsRenderNode copies the placement and a
 * counted reference to the asset's data into a render node, and the static draw functions work
 * from that node without the renderer. Nodes drawn singly take position and scale from the
 * device's world matrix; merged ones carry both in their vertices, written by jobs that share one
 * instance array.
 */
#include "Renderers/BillboardRenderer.h"

#include "GfxDevice/GeometryJobs.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Rotations.h"
#include "Meshes/MeshVertexFormat.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Renderers/LODGroupManager.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

IMPLEMENT_OBJECT_CLASS(BillboardRenderer, "BillboardRenderer", false, true)

namespace
{
const uint32_t kNoBillboardNode = 0xFFFFFFFFu;
const float kTwoPi = 6.28318530717958647692f;

struct BillboardVertex
{
    Vector3f position;
    Vector2f corner;
    float scaleX, scaleY, angle, fourth;
};
// 12 bytes of position, 8 of corner and 16 for the last four floats make 36;
// GetBillboardVertexFormat repeats these offsets and has to change together with the struct.
static_assert(sizeof(BillboardVertex) == kBillboardVertexStride, "a billboard vertex is 36 bytes");

// The instances of one merged drawing, shared by its jobs.
struct SharedBillboardInstances
{
    // Starts at 1 for DrawBillboardNodes and gains one for each job, so whichever lets go last
    // deletes the array.
    std::atomic<int32_t> refCount;
    dynamic_array<BillboardInstance> instances;
    explicit SharedBillboardInstances(size_t n) : refCount(1), instances(kMemTempJobAlloc) { instances.resize_uninitialized(n); }
    void Release()
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            QORVA_DELETE(this, kMemTempJobAlloc);
    }
};

struct BillboardJob
{
    GeometryJobOutput output;  // first: the instruction's output finds the record
    const BillboardData* data;
    SharedBillboardInstances* instances;
    int first;
    int end;
    int groupFirst;  // indices count from the group's first instance
};

void FillBillboardJob(const GeometryJobInstruction& instruction)
{
    // Works because output is the first member, so its address is also the address of the record.
    BillboardJob* job = reinterpret_cast<BillboardJob*>(instruction.output);
    if (job->output.vertexPointer != nullptr && job->output.indexPointer != nullptr)
    {
        // Each job writes its own range; its indices still count from the group's first instance.
        const BillboardInstance* group = job->instances->instances.data() + job->groupFirst;
        WriteBillboardGeometry(job->output.vertexPointer, static_cast<uint16_t*>(job->output.indexPointer), *job->data, group,
                               job->first - job->groupFirst, job->end - job->groupFirst);
    }
    // Runs even if no output memory was provided, otherwise the job's two references and its
    // record would leak.
    job->data->Release();
    job->instances->Release();
    QORVA_DELETE(job, kMemTempJobAlloc);
}

MeshVertexFormat* gBillboardFormat = nullptr;

void ApplyAssetProperties(GfxDevice& device, const BillboardData& data)
{
    ShaderPropertySheet sheet(kMemTempAlloc);
    SetBillboardAssetProperties(sheet, data);
    // The sheet is local to this function, so the device has to take a copy that outlives it.
    device.SetShaderPropertiesCopied(sheet);
}

VertexDeclaration* BillboardDeclaration(const ChannelAssigns& channels)
{
    MeshVertexFormat* format = GetBillboardVertexFormat();
    return format != nullptr ? format->GetVertexDeclaration(channels.sourceMask & kBillboardChannels, nullptr) : nullptr;
}

// Draws one instance (the device's world matrix places it) through its own chunk.
void DrawOneBillboard(GfxDevice& device, const BillboardRenderNodeData& node, const ChannelAssigns& channels)
{
    if (node.scaleX <= 0.0f || node.scaleY <= 0.0f || node.data == nullptr)
        return;
    const BillboardData& data = *node.data;
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (data.vertices.empty() || data.indices.empty() ||
        !vbo.GetChunk(kBillboardVertexStride, (uint32_t)data.vertices.size(), (uint32_t)data.indices.size(), kPrimitiveTriangles, &chunk) ||
        chunk.vertexPointer == nullptr || chunk.indexPointer == nullptr)
        return;
    // Position 0 and scale 1 because the world matrix already applies both; passing the node's
    // scale as well would apply it twice. The angle is not in the matrix and so comes from the
    // node.
    const BillboardInstance instance{&data, Vector3f(0, 0, 0), 1.0f, 1.0f, node.angle, node.fourth};
    WriteBillboardGeometry(chunk.vertexPointer, static_cast<uint16_t*>(chunk.indexPointer), data, &instance, 0, 1);
    vbo.ReleaseChunk(chunk, (uint32_t)data.vertices.size(), (uint32_t)data.indices.size());
    ApplyAssetProperties(device, data);
    vbo.DrawChunk(chunk, channels, kBillboardChannels, BillboardDeclaration(channels), nullptr, 0);
}
}  // namespace

MeshVertexFormat* GetBillboardVertexFormat()
{
    // Built on first use. While the manager does not exist the pointer stays null, so a later call
    // tries again.
    if (gBillboardFormat == nullptr && GetMeshVertexFormatManagerPtr() != nullptr)
    {
        VertexChannelsLayout layout;
        std::memset(&layout, 0, sizeof(layout));
        layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
        layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 12, 0, 2};
        layout.channels[kShaderChannelTexCoord1] = ChannelInfo{0, 20, 0, 4};
        gBillboardFormat = GetMeshVertexFormatManager().GetVertexFormat(layout);
    }
    return gBillboardFormat;
}

// Writes the instances from first up to, but not including, end to the start of the given output,
// while the instance array and the index base count from the group's start. With 4 vertices, first
// 2 and end 4, the bases are 8 and 12 although the first vertex goes to slot 0 of vertexOut. This
// lets jobs fill separate ranges of one drawing independently.
void WriteBillboardGeometry(void* vertexOut, uint16_t* indexOut, const BillboardData& data, const BillboardInstance* instances, int first,
                            int end)
{
    const int vertexCount = static_cast<int>(data.vertices.size());
    const size_t indexCount = data.indices.size();
    BillboardVertex* v = static_cast<BillboardVertex*>(vertexOut);
    for (int i = first; i < end; ++i)
    {
        // DrawBillboardNodes limits merged groups so that the sums fit 16 bits: 8192 instances of
        // 8 vertices end at index 65535.
        const uint16_t base = static_cast<uint16_t>(i * vertexCount);
        for (size_t k = 0; k < indexCount; ++k)
            *indexOut++ = static_cast<uint16_t>(data.indices[k] + base);
        const BillboardInstance& instance = instances[i];
        for (int k = 0; k < vertexCount; ++k)
            *v++ = BillboardVertex{instance.position, data.vertices[static_cast<size_t>(k)], instance.scaleX, instance.scaleY, instance.angle,
                                   instance.fourth};
    }
}

void SetBillboardAssetProperties(ShaderPropertySheet& sheet, const BillboardData& data)
{
    static const Tinctor::FastPropertyName kInfo("qorva_BillboardInfo");
    static const Tinctor::FastPropertyName kSize("qorva_BillboardSize");
    static const Tinctor::FastPropertyName kImages("qorva_BillboardImageTexCoords");
    const int images = static_cast<int>(data.imageTexCoords.size());
    sheet.ReserveProperties(images + 2);
    // The second value is pictures per radian, which turns an angle into a picture number: 8
    // pictures give about 1.273, and half a turn, 3.1416, times that is 4.
    sheet.SetVector(kInfo, Vector4f(float(images), float(images) / kTwoPi, 0.0f, 0.0f));
    sheet.SetVector(kSize, Vector4f(data.width, data.height, data.bottom, 0.0f));
    if (images > 0)
        sheet.SetArray(kShaderPropVector, kImages.index, reinterpret_cast<const float*>(data.imageTexCoords.data()), images);
}

// ---------------------------------------------------------------------------------------------

BillboardRenderer::BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererBillboard, label, mode), m_UserNode(this), m_CachedAsset(nullptr), m_CachedMaterial(0), m_ScaleX(1.0f),
      m_ScaleY(1.0f), m_Angle(0.0f), m_Fourth(0.0f)
{
    SetShadowCastingMode(kShadowCastingOff);
    SetBits(1u << 8, 0);  // receives no shadows
    SetLightProbeUsage(0);
    SetReflectionProbeUsage(0);
}

BillboardRenderer::~BillboardRenderer() {}

void BillboardRenderer::SetBillboard(PPtr<BillboardAsset> billboard)
{
    if (billboard.GetInstanceID() == m_Billboard.GetInstanceID())
        return;
    m_Billboard = billboard;
    RefreshBillboardCache();
}

// Compares object pointers, not ids, so an asset that was deleted and loaded again under the same
// id is picked up here once OnBillboardDeleted has cleared the cache.
void BillboardRenderer::RefreshBillboardCache()
{
    BillboardAsset* asset = m_Billboard;
    if (asset == m_CachedAsset)
        return;
    m_CachedAsset = asset;
    m_CachedMaterial = asset != nullptr ? asset->GetMaterial().GetInstanceID() : 0;
    SetTransformDirty();
    BoundsChanged();
    // The old link goes first, since the node can sit in just one list at a time; with a null
    // asset the renderer ends up in none.
    m_UserNode.RemoveFromList();
    if (asset != nullptr)
        m_UserNode.InsertBefore(asset->GetUsers().First());
}

void BillboardRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    RefreshBillboardCache();
    // Needed even if the asset pointer is the same, because RefreshBillboardCache then returns
    // before marking the bounds.
    BoundsChanged();
}

void BillboardRenderer::MainThreadCleanup()
{
    m_UserNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void BillboardRenderer::UpdateLocalAABB()
{
    m_RendererData.m_TransformInfo.localAABB = m_CachedAsset != nullptr ? m_CachedAsset->GetBounds() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void BillboardRenderer::UpdateTransformInfo()
{
    // Sampled before the base call, so the test below uses the state on entry even if that call
    // changes the flag.
    const bool transformDirty = m_TransformDirty;
    Super::UpdateTransformInfo();
    if (!transformDirty)
        return;
    // No rotation in the placement: the shader turns the polygon; the rotation about Y travels in
    // the vertices.
    Transform& transform = GetTransform();
    const Vector3f scale = transform.GetLossyScale();
    const Vector3f position = transform.GetPosition();
    m_ScaleX = scale.x;
    m_ScaleY = scale.y;
    float angle = QuaternionToEuler(transform.GetRotation(), math::kOrderZXY).y;
    // Wraps the angle into one turn starting at 0: -1.5708 divided by a turn is -0.25, its floor
    // is -1, and subtracting -1 turn gives 4.7124.
    angle -= std::floor(angle / kTwoPi) * kTwoPi;
    m_Angle = angle;
    TransformInfo& info = m_RendererData.m_TransformInfo;
    Matrix4x4f matrix;
    // The x scale serves for z as well, matching GetBounds, where depth equals width; the
    // transform's own z scale has no effect.
    matrix.SetTRS(position, Quaternionf::identity(), Vector3f(m_ScaleX, m_ScaleY, m_ScaleX));
    info.worldMatrix = matrix;
    TransformAABB(info.localAABB, matrix, info.worldAABB);
}

// Returns the node's index, or kNoBillboardNode if there is no asset, its material does not
// resolve, or the node or its payload cannot be obtained. The reference from AcquireData keeps the
// block alive and makes a later setter call on the asset copy it first, so the node draws the
// values it was queued with. ReleaseBillboardNode gives that reference back.
uint32_t BillboardRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    if (m_CachedAsset == nullptr || PPtr<Material>::FromInstanceID(m_CachedMaterial).Dereference() == nullptr)
        return kNoBillboardNode;
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoBillboardNode)
        return kNoBillboardNode;
    BillboardRenderNodeData* data = static_cast<BillboardRenderNodeData*>(source.AllocateAligned8(sizeof(BillboardRenderNodeData)));
    if (data == nullptr)
    {
        ReleaseRenderNode(queue, index);
        return kNoBillboardNode;
    }
    *data = BillboardRenderNodeData{m_CachedAsset->AcquireData(), m_ScaleX, m_ScaleY, m_Angle, m_Fourth, GetInstanceID()};
    RenderNode& node = queue.GetNode(index);
    node.drawData = data;
    node.drawSingle = DrawBillboardNode;
    node.drawMultiple = DrawBillboardNodes;
    node.cleanup = ReleaseBillboardNode;
    node.batchFlags = kRenderNodeBatchable;
    return index;
}

void BillboardRenderer::ReleaseBillboardNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    BillboardRenderNodeData* data = static_cast<BillboardRenderNodeData*>(node.drawData);
    if (data != nullptr && data->data != nullptr)
    {
        data->data->Release();
        // Cleared so that a second cleanup of the node does not release the reference twice.
        data->data = nullptr;
    }
}

void BillboardRenderer::DrawBillboardNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const BillboardRenderNodeData* data = static_cast<const BillboardRenderNodeData*>(node.drawData);
    if (data == nullptr || channels == nullptr)
        return;
    GfxDevice& device = *GetThreadOrMainGfxDevice();
    if (node.rendererData.m_CustomProperties != nullptr)
        device.SetShaderPropertiesShared(*node.rendererData.m_CustomProperties);
    DrawOneBillboard(device, *data, *channels);
}

// Draws the nodes one by one when merging is off or there is a single node. Otherwise each pass of
// the outer loop forms and draws one group of nodes that share a data block, until every node is
// handled. The handled array lets different blocks alternate in the batch: A B A B comes out as
// two groups, A A and then B B.
void BillboardRenderer::DrawBillboardNodes(const RenderNodeQueue& queue, const RenderMultipleData& batch, const ChannelAssigns* channels)
{
    if (batch.count == 0 || channels == nullptr)
        return;
    GfxDevice& device = *GetThreadOrMainGfxDevice();
    const RenderNode& firstNode = queue.GetNode(batch.instances[0].nodeIndex);
    if (firstNode.rendererData.m_CustomProperties != nullptr)
        device.SetShaderPropertiesShared(*firstNode.rendererData.m_CustomProperties);
    if (batch.dynamicBatching == 0 || batch.count == 1)
    {
        for (uint32_t i = 0; i < batch.count; ++i)
        {
            const RenderNode& node = queue.GetNode(batch.instances[i].nodeIndex);
            device.SetWorldMatrixAndType(node.rendererData.m_TransformInfo.worldMatrix, node.rendererData.m_TransformInfo.transformType);
            if (const BillboardRenderNodeData* data = static_cast<const BillboardRenderNodeData*>(node.drawData))
                DrawOneBillboard(device, *data, *channels);
        }
        return;
    }

    // Merged: positions and scales travel in the vertices, the world matrix stays the identity.
    device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
    VertexDeclaration* declaration = BillboardDeclaration(*channels);
    // Sized for the whole batch: a node joins at most one group, so filled cannot pass batch.count
    // and the array never has to move while earlier jobs read it.
    SharedBillboardInstances* shared = QORVA_NEW(SharedBillboardInstances, kMemTempJobAlloc)(batch.count);
    BillboardInstance* instances = shared->instances.data();
    dynamic_array<uint8_t> handled(kMemTempAlloc);
    handled.resize_initialized(batch.count, 0);
    int filled = 0;
    uint32_t next = 0;
    while (true)
    {
        // The group: the first node not handled yet and every later node of the same data, while
        // the group's vertices stay addressable by 16-bit indices.
        while (next < batch.count && handled[next])
            ++next;
        if (next >= batch.count)
            break;
        const BillboardRenderNodeData* lead = static_cast<const BillboardRenderNodeData*>(queue.GetNode(batch.instances[next].nodeIndex).drawData);
        if (lead == nullptr || lead->data == nullptr || lead->scaleX <= 0.0f || lead->scaleY <= 0.0f)
        {
            handled[next] = 1;
            continue;
        }
        const BillboardData& data = *lead->data;
        const uint32_t vertexCount = (uint32_t)data.vertices.size();
        const uint32_t indexCount = (uint32_t)data.indices.size();
        const int groupFirst = filled;
        for (uint32_t i = next; i < batch.count; ++i)
        {
            if (handled[i])
                continue;
            const RenderNode& node = queue.GetNode(batch.instances[i].nodeIndex);
            const BillboardRenderNodeData* payload = static_cast<const BillboardRenderNodeData*>(node.drawData);
            if (payload == nullptr || payload->scaleX <= 0.0f || payload->scaleY <= 0.0f)
            {
                handled[i] = 1;  // never drawn
                continue;
            }
            // Compares blocks, not assets: nodes queued before and after a change to one asset can
            // hold different blocks and then go into separate groups.
            if (payload->data != lead->data)
                continue;
            // The lead always joins; the limits end a group only after its first member, so an
            // asset past 65536 vertices is drawn alone rather than never.
            const uint32_t members = (uint32_t)(filled - groupFirst);
            // With 8 vertices, 8191 members leave room for one more (8192 * 8 = 65536), but 8192
            // do not. Nodes left over stay unhandled and start a later group.
            if (members > 0 && (members >= 65535u || (uint64_t)(members + 1) * vertexCount > 65536u))
                break;
            handled[i] = 1;
            instances[filled++] = BillboardInstance{payload->data, node.rendererData.m_TransformInfo.worldMatrix.GetPosition(), payload->scaleX,
                                                    payload->scaleY, payload->angle, payload->fourth};
        }
        const int n = filled - groupFirst;
        if (n == 0 || vertexCount == 0 || indexCount == 0)
            continue;
        // A small group still gets one job, and the last job takes the remainder. For n = 10 and 3
        // jobs, perJob is 3 and the ranges are 0 to 3, 3 to 6 and 6 to 10, ends excluded.
        const int jobs = std::max(1, n / kBillboardJobSize);
        const int perJob = n / jobs;
        const uint32_t fence = device.AllocateGeometryJobFence();
        dynamic_array<GeometryJobInstruction> instructions(kMemTempAlloc);
        instructions.reserve((size_t)jobs);
        for (int k = 0; k < jobs; ++k)
        {
            BillboardJob* job = QORVA_NEW(BillboardJob, kMemTempJobAlloc)();
            job->output = GeometryJobOutput{};
            job->data = &data;
            data.AddRef();
            job->instances = shared;
            shared->refCount.fetch_add(1, std::memory_order_relaxed);
            job->groupFirst = groupFirst;
            job->first = groupFirst + k * perJob;
            job->end = k == jobs - 1 ? groupFirst + n : groupFirst + (k + 1) * perJob;
            GeometryJobInstruction instruction = {};
            instruction.fence = fence;
            instruction.output = &job->output;
            instruction.stride = kBillboardVertexStride;
            instruction.vertexCount = (uint32_t)(job->end - job->first) * vertexCount;
            instruction.indexCount = (uint32_t)(job->end - job->first) * indexCount;
            instructions.push_back(instruction);
        }
        DynamicVBOChunkHandle chunk;
        device.ScheduleDynamicVBOGeometryJobs(FillBillboardJob, instructions.data(), (uint32_t)instructions.size(), kPrimitiveTriangles, &chunk);
        device.EndGeometryJob(fence);
        ApplyAssetProperties(device, data);
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        // The counts cover the whole group, not one job: 10 instances of 4 vertices and 6 indices
        // draw 60 indices over 40 vertices in one call.
        range.indexCount = (uint32_t)n * indexCount;
        range.vertexCount = (uint32_t)n * vertexCount;
        device.GetDynamicVBO().DrawChunk(chunk, *channels, kBillboardChannels, declaration, &range, 1);
    }
    shared->Release();
}

// From here on AddAsRenderNode queues nothing and UpdateLocalAABB gives an empty box, until a new
// asset is cached. The link is left in place, as BillboardAsset::MainThreadCleanup removes the
// nodes itself after the message.
void BillboardRenderer::OnBillboardDeleted(void* receiver, int, MessageData&)
{
    BillboardRenderer* renderer = static_cast<BillboardRenderer*>(receiver);
    renderer->m_CachedAsset = nullptr;
    renderer->m_CachedMaterial = 0;
}

// Both marks are needed: the local box has changed, and UpdateTransformInfo rebuilds the
// billboard's world box from it only if the transform is dirty.
void BillboardRenderer::OnBillboardBoundsChanged(void* receiver, int, MessageData&)
{
    BillboardRenderer* renderer = static_cast<BillboardRenderer*>(receiver);
    renderer->SetTransformDirty();
    renderer->BoundsChanged();
}

void BillboardRenderer::InitializeClass()
{
    RegisterRenderNodePrepareFunctions(kRendererBillboard, PrepareRenderNodesWithLODFade, nullptr, nullptr, nullptr);
    GameObject::RegisterMessageHandler(kClassIDBillboardRenderer, kDidDeleteBillboard, &BillboardRenderer::OnBillboardDeleted,
                                       kClassIDBillboardAsset);
    GameObject::RegisterMessageHandler(kClassIDBillboardRenderer, kDidModifyBillboardBounds, &BillboardRenderer::OnBillboardBoundsChanged,
                                       kClassIDBillboardAsset);
}

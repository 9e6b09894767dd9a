/*
 * Collects nodes that share a pass into batches and draws them with one call where the pass and
 * nodes allow it, with per-draw shader properties sent alongside. ApplyPass fixes the vertex
 * channels and instancing layout, CanBatchWith tells whether a node fits the current batch,
 * AddNode queues or draws it, and DrawPending issues the queued ones. AddNode does not ask
 * CanBatchWith itself, so the caller must do so and flush on false. The property sheet of the last
 * draw is kept and overwritten in place while the next draw writes the same properties in the same
 * order.
 */
#include "Rendering/RenderLoops/RenderNodeBatcher.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/Instancing.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Tinctor/ShaderPass.h"

#include <cstring>

namespace
{
enum { kKeywordInstancingOn = 26 };
enum : uint32_t
{
    kPassAllowsBatching = 1u << 0,   // RenderNodeBatcher::kPassAllowsBatchingFlag
    kPassNoDynamicBatching = 1u << 1
};
}  // namespace

// The layout's first word carries a pointer to the instancing info, which is kept and not copied,
// so the info must outlive this set. Three properties plus both matrices make five entries;
// without info there are none.
void InstancedPropertySet::Build(const InstancingLayout& layout)
{
    info = reinterpret_cast<const InstancingInfo*>(static_cast<uintptr_t>(layout.words[0]));
    entryCount = info != nullptr ? (uint32_t)info->properties.size() + (info->hasObjectToWorld ? 1u : 0u) + (info->hasWorldToObject ? 1u : 0u) : 0u;
}

bool InstancedPropertySet::CanTakeValuesOf(const ShaderPropertySheet* sheet) const
{
    return info != nullptr && IsPropertyBlockInstancingCompatible(*info, sheet);
}

void SetWorldMatrixAndTypeOnDevice(GfxDevice& device, const RenderNode& node, uint32_t transformType)
{
    device.SetWorldMatrixAndType(node.rendererData.m_TransformInfo.worldMatrix, transformType);
}

// Instancing needs both the caller's wish and the device capability; without either, passes run
// with the instancing keyword off.
RenderNodeBatcher::RenderNodeBatcher(void* context, const RenderNodeQueue& queue, bool dynamicBatching, bool instancing)
    : m_Device(GetGfxDevice()), m_BuiltinParams(m_Device != nullptr ? &m_Device->GetBuiltinParamValues() : nullptr),
      m_PendingProperties(kMemTempJobAlloc), m_PerDrawOrder(kMemTempJobAlloc), m_PerDrawRebuilt(kMemTempJobAlloc), m_PerDrawScratch(kMemTempJobAlloc), m_PerDrawValues(nullptr), m_PerDrawRewritten(0),
      m_ReusePerDrawSheet(false), m_PerDrawExternal(false), m_Pending(kMemTempJobAlloc), m_DynamicBatching(dynamicBatching),
      m_Instancing(instancing && GetGraphicsCapabilities().hasInstancing), m_Context(context), m_Queue(queue), m_BatchDrawSingle(nullptr),
      m_BatchDrawMultiple(nullptr), m_Channels(nullptr), m_PassFlags(0), m_BatchPropertiesHash(0), m_Layout(), m_MaterialProperties(nullptr),
      m_InstancingActive(false), m_RequiredExtraStreamFlag(0), m_CachedKey(0), m_CachedCompatible(true)
{
    m_Pending.reserve(128);
}

// Nodes still queued are drawn here, so the device and the node queue must still be usable when
// the batcher goes out of scope.
RenderNodeBatcher::~RenderNodeBatcher() { Flush(); }

// While m_ReusePerDrawSheet is set, m_PendingProperties still holds the last draw's merged sheet,
// m_PerDrawOrder lists its properties, and m_PerDrawRewritten counts how many of them, from the
// front, this draw has written again. With three listed, three rewritten sends the sheet as it is,
// while two rewritten rebuilds it with those two, so the stale third value is not sent.
void RenderNodeBatcher::SendPerDrawProperties()
{
    if (m_ReusePerDrawSheet)
    {
        if (m_PerDrawRewritten == m_PerDrawOrder.size())
        {
            // Every property of the sheet was written again, in the same order: the sheet is the
            // one a new build would give.
            if (m_Device != nullptr)
                m_Device->SetShaderPropertiesCopied(m_PendingProperties);
            // Starts the count again for the next draw; the sheet and its order stay in place.
            m_PerDrawRewritten = 0;
            return;
        }
        RebuildPerDrawSheet();
    }
    // Also reached after a rebuild that kept nothing, that is, when this draw wrote no properties.
    if (m_PendingProperties.IsEmpty())
    {
        ForgetPerDrawOrder();
        return;
    }
    m_PendingProperties.MergePendingProperties();
    if (m_Device != nullptr)
        m_Device->SetShaderPropertiesCopied(m_PendingProperties);
    // Reuse needs an order that covers the whole sheet. Properties written directly through
    // GetPendingProperties are not recorded, and then a draw that leaves one out could not be
    // noticed.
    if (!m_PerDrawExternal && m_PerDrawOrder.size() == (size_t)m_PendingProperties.GetPropertyCount())
    {
        // Kept for the next draw, which most often writes the same properties again.
        m_ReusePerDrawSheet = true;
        m_PerDrawRewritten = 0;
        // Points into m_PendingProperties, so it holds only until that sheet is cleared or built
        // again.
        m_PerDrawValues = m_PendingProperties.GetValuesForRewrite();
        return;
    }
    m_PendingProperties.Clear(true);
    ForgetPerDrawOrder();
}

// The value bytes of a property while the last draw's sheet is reused: the next one in its order,
// or one this draw has written already; null when the draw departs from the order.
uint8_t* RenderNodeBatcher::RewritablePerDrawValue(Tinctor::FastPropertyName name, ShaderPropertyType type)
{
    if (m_PerDrawRewritten < m_PerDrawOrder.size())
    {
        // With the order A, B, C, writing A and then B advances the count to 2. Writing C before B
        // matches neither here nor below and gives null, which makes the caller rebuild.
        const PerDrawEntry& next = m_PerDrawOrder[m_PerDrawRewritten];
        if (next.name == name.index && next.type == (uint32_t)type)
        {
            ++m_PerDrawRewritten;
            return m_PerDrawValues + next.offset;
        }
    }
    // Searches only the part already rewritten. A match further on would mean a property was
    // skipped, and its old value would stay in the sheet.
    for (uint32_t i = 0; i < m_PerDrawRewritten; ++i)
        if (m_PerDrawOrder[i].name == name.index && m_PerDrawOrder[i].type == (uint32_t)type)
            return m_PerDrawValues + m_PerDrawOrder[i].offset;
    return nullptr;
}

// Leaves the reuse: the sheet is built anew from the properties this draw has written so far, in
// the order it wrote them (their values read back from the old sheet first).
void RenderNodeBatcher::RebuildPerDrawSheet()
{
    // Cleared first, so that the setters at the end add to a new sheet instead of looking for
    // values to rewrite or coming back here.
    m_ReusePerDrawSheet = false;
    const uint32_t kept = m_PerDrawRewritten;
    m_PerDrawRewritten = 0;
    static const int kBytes[3] = {4, 16, 64};   // by type; only vectors and matrices are recorded
    size_t bytes = 0;
    for (uint32_t i = 0; i < kept; ++i)
        bytes += (size_t)kBytes[m_PerDrawOrder[i].type];
    // The values are packed here because clearing the sheet below discards the bytes they are read
    // from. One vector and one matrix take 16 + 64 = 80 bytes.
    m_PerDrawScratch.resize_uninitialized(bytes);
    const uint8_t* values = m_PerDrawValues;
    size_t at = 0;
    for (uint32_t i = 0; i < kept; ++i)
    {
        std::memcpy(m_PerDrawScratch.data() + at, values + m_PerDrawOrder[i].offset, (size_t)kBytes[m_PerDrawOrder[i].type]);
        at += (size_t)kBytes[m_PerDrawOrder[i].type];
    }
    // Moves the old order aside to read from, since the setters in the loop append to
    // m_PerDrawOrder, which has to start empty.
    m_PerDrawOrder.swap(m_PerDrawRebuilt);
    m_PendingProperties.Clear(true);
    m_PerDrawOrder.resize_uninitialized(0);
    at = 0;
    for (uint32_t i = 0; i < kept; ++i)
    {
        const PerDrawEntry e = m_PerDrawRebuilt[i];
        Tinctor::FastPropertyName name;
        name.index = e.name;
        // Walks the packed copy in write order; the entry's own offset refers to the old sheet and
        // no longer applies.
        const float* v = reinterpret_cast<const float*>(m_PerDrawScratch.data() + at);
        at += (size_t)kBytes[e.type];
        if (e.type == kShaderPropVector)
            SetVectorPerDraw(name, Vector4f(v[0], v[1], v[2], v[3]));
        else
        {
            Matrix4x4f m;
            std::memcpy(m.GetPtr(), v, sizeof(float) * 16);
            SetMatrixPerDraw(name, m);
        }
    }
}

void RenderNodeBatcher::RecordPerDrawAddition(Tinctor::FastPropertyName name, ShaderPropertyType type, int pendingBefore, int offset)
{
    // An unchanged count means the property was already pending and only its value was replaced.
    // It must not be listed twice, or the order would be longer than the sheet.
    if (m_PendingProperties.GetPendingCount() != pendingBefore)
        m_PerDrawOrder.push_back(PerDrawEntry{name.index, (uint32_t)type, (uint32_t)offset});
}

void RenderNodeBatcher::SetVectorPerDrawSlow(Tinctor::FastPropertyName name, const Vector4f& value)
{
    if (m_ReusePerDrawSheet)
    {
        if (uint8_t* target = RewritablePerDrawValue(name, kShaderPropVector))
        {
            const float values[4] = {value.x, value.y, value.z, value.w};
            std::memcpy(target, values, sizeof(values));
            return;
        }
        RebuildPerDrawSheet();
    }
    // Both are read before the write: the data size at this moment is where the new value will
    // begin.
    const int before = m_PendingProperties.GetPendingCount(), offset = m_PendingProperties.GetDataSize();
    m_PendingProperties.SetVectorPending(name, value);
    RecordPerDrawAddition(name, kShaderPropVector, before, offset);
}

void RenderNodeBatcher::SetMatrixPerDraw(Tinctor::FastPropertyName name, const Matrix4x4f& value)
{
    if (m_ReusePerDrawSheet)
    {
        if (uint8_t* target = RewritablePerDrawValue(name, kShaderPropMatrix))
        {
            std::memcpy(target, value.GetPtr(), sizeof(float) * 16);
            return;
        }
        RebuildPerDrawSheet();
    }
    const int before = m_PendingProperties.GetPendingCount(), offset = m_PendingProperties.GetDataSize();
    m_PendingProperties.SetMatrixPending(name, value);
    RecordPerDrawAddition(name, kShaderPropMatrix, before, offset);
}

void RenderNodeBatcher::ReservePerDrawProperties(int count)
{
    // A reused sheet is overwritten in place and gains nothing, so it needs no further room.
    if (!m_ReusePerDrawSheet)
        m_PendingProperties.ReserveProperties(count);
}

// Gives the caller the sheet to write into directly. A reused sheet is rebuilt first, so it holds
// only what this draw has written, and the flag then keeps SendPerDrawProperties from reusing it,
// because these writes are not in the order list.
PendingPropertySheet& RenderNodeBatcher::GetPendingProperties()
{
    if (m_ReusePerDrawSheet)
        RebuildPerDrawSheet();
    m_PerDrawExternal = true;
    return m_PendingProperties;
}

void RenderNodeBatcher::ApplyPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader, Tinctor::Pass* pass,
                                  int passIndex, uint32_t nodeBatchFlags, bool noDynamicBatching, GrabPassCache* grabCache)
{
    // Nodes drawn with the previous pass go first.
    Flush();
    // The pass must have an instancing variant too; otherwise its nodes go the ordinary way even
    // with instancing allowed.
    m_InstancingActive = m_Instancing && pass != nullptr && pass->hasInstancingVariant;
    m_RequiredExtraStreamFlag = nodeBatchFlags & kRenderNodeNoExtraStream;
    // The keyword has to be settled before applyPass below, which receives this context.
    if ((nodeBatchFlags & kRenderNodeNoExtraStream) != 0 && m_InstancingActive)
        passContext.keywords.Enable(kKeywordInstancingOn);
    else
        passContext.keywords.Disable(kKeywordInstancingOn);

    bool allowsBatching = false;
    InstancingLayout layout = {};
    m_Channels =
        GetRenderMaterialFunctions().applyPass(material, passContext, shader, pass, passIndex, grabCache, &allowsBatching, &layout);
    // Null channels mean the pass could not be applied: batching is then off and AddNode ignores
    // every node until another pass is applied.
    m_PassFlags = (m_Channels != nullptr && allowsBatching ? kPassAllowsBatching : 0u) | (noDynamicBatching ? kPassNoDynamicBatching : 0u);

    if (m_Channels != nullptr && passContext.keywords.IsEnabled(kKeywordInstancingOn))
    {
        // Consecutive materials with the same layout keep the instanced set instead of building it
        // again.
        if (std::memcmp(&layout, &m_Layout, sizeof(layout)) != 0 || m_InstancedProperties.IsEmpty())
        {
            m_InstancedProperties.Build(layout);
            m_Layout = layout;
        }
        m_MaterialProperties = GetRenderMaterialFunctions().getProperties(material);
    }
    else
    {
        // Resetting the layout along with the set leaves no trace of the last instanced pass for
        // later comparisons.
        m_InstancedProperties.Clear();
        m_Layout = InstancingLayout{};
    }
    // Key 0 stands for a node without custom properties, which is compatible with any layout, so
    // this pair is a true starting entry.
    m_CachedKey = 0;
    m_CachedCompatible = true;
}

// Caches this node's own result but answers with the previous one joined in. After an incompatible
// node with key 5, a compatible node with key 7 gets false once, which ends the old batch; asked
// again, the same node gets true.
bool RenderNodeBatcher::ComputeCompatibility(const RenderNode& node)
{
    m_CachedKey = node.customPropertiesKey;
    const bool result = node.customPropertiesKey == 0 || m_InstancedProperties.CanTakeValuesOf(node.rendererData.m_CustomProperties);
    const bool answer = m_CachedCompatible && result;
    m_CachedCompatible = result;
    return answer;
}

bool RenderNodeBatcher::CanBatchWith(const RenderNode& node)
{
    if (m_InstancingActive && (node.batchFlags & kRenderNodeNoExtraStream) != m_RequiredExtraStreamFlag)
        return false;
    // Equal hashes count as equal custom properties, so the values already set for the batch fit.
    // Different ones can share a batch only as per-instance values, which needs an instanced set.
    if (node.customPropertiesHash == m_BatchPropertiesHash)
        return true;
    if (m_InstancedProperties.IsEmpty())
        return false;
    if (node.customPropertiesKey == m_CachedKey)
        return m_CachedCompatible;
    return ComputeCompatibility(node);
}

// With an instanced set even a lone node goes through drawMultiple, since drawSingle has no
// parameter to take the set.
void RenderNodeBatcher::DrawSingle(uint32_t nodeIndex, uint32_t subMesh)
{
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    if (m_InstancedProperties.IsEmpty())
    {
        if (m_Device != nullptr)
            SetWorldMatrixAndTypeOnDevice(*m_Device, node, node.rendererData.m_TransformInfo.transformType);
        if (node.drawSingle != nullptr)
            node.drawSingle(m_Queue, nodeIndex, m_Channels, (int)subMesh);
    }
    else if (node.drawMultiple != nullptr)
    {
        const BatchInstanceData one{nodeIndex, subMesh};
        const RenderMultipleData data{&one, 1u, (uint8_t)(m_DynamicBatching && (m_PassFlags & kPassNoDynamicBatching) == 0), &m_InstancedProperties};
        node.drawMultiple(m_Queue, data, m_Channels);
    }
}

void RenderNodeBatcher::AddNode(uint32_t nodeIndex, uint32_t subMesh)
{
    if (m_Channels == nullptr)
        return;
    FlushProperties();
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    // A batch is drawn through the functions of its first node, so a node with other functions
    // must start a new one.
    if (node.drawSingle != m_BatchDrawSingle || node.drawMultiple != m_BatchDrawMultiple)
    {
        Flush();
        m_BatchDrawSingle = node.drawSingle;
        m_BatchDrawMultiple = node.drawMultiple;
    }
    // An instanced set lets nodes in without the batchable flag, but the pass must allow batching
    // in both cases.
    const bool batchable = (!m_InstancedProperties.IsEmpty() || (node.batchFlags & kRenderNodeBatchable) != 0) && (m_PassFlags & kPassAllowsBatching) != 0;
    if (batchable)
    {
        if (m_Pending.empty())
        {
            // The first node decides for the batch. If its custom properties cannot become
            // per-instance values, they are set on the device for the whole batch.
            m_BatchPropertiesHash = node.customPropertiesHash;
            if (!m_InstancedProperties.IsEmpty() && !ComputeCompatibility(node) && m_Device != nullptr &&
                node.rendererData.m_CustomProperties != nullptr)
                m_Device->SetShaderPropertiesShared(*node.rendererData.m_CustomProperties);
        }
        m_Pending.push_back(BatchInstanceData{nodeIndex, subMesh});
        return;
    }
    // Queued nodes go first to keep the order in which they were added.
    Flush();
    DrawSingle(nodeIndex, subMesh);
}

// Needs at least one queued node, because it reads the first entry unconditionally. The queue is
// emptied only after the draw, as the data passed on points into it.
void RenderNodeBatcher::DrawPending()
{
    if (m_Pending.size() == 1 && m_InstancedProperties.IsEmpty())
        DrawSingle(m_Pending[0].nodeIndex, m_Pending[0].subMeshIndex);
    else
    {
        const RenderNode& first = m_Queue.GetNode(m_Pending[0].nodeIndex);
        if (first.drawMultiple != nullptr)
        {
            const RenderMultipleData data{m_Pending.data(), (uint32_t)m_Pending.size(),
                                          (uint8_t)(m_DynamicBatching && (m_PassFlags & kPassNoDynamicBatching) == 0),
                                          m_InstancedProperties.IsEmpty() ? nullptr : &m_InstancedProperties};
            first.drawMultiple(m_Queue, data, m_Channels);
        }
    }
    m_Pending.resize_uninitialized(0);
}

// Draws one node at once, outside any batch and without instancing. It leaves m_Channels at this
// pass, so ApplyPass has to run again before more nodes are added.
void RenderNodeBatcher::DrawNodeWithPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader,
                                         Tinctor::Pass* pass, int passIndex, GrabPassCache* grabCache, uint32_t nodeIndex, uint32_t subMesh,
                                         bool useMotionDraw)
{
    Flush();
    passContext.keywords.Disable(kKeywordInstancingOn);
    m_Layout = InstancingLayout{};
    // An empty set also sends DrawSingle below down its plain path, with the world matrix set on
    // the device.
    m_InstancedProperties.Clear();
    bool allowsBatching = false;
    InstancingLayout layout = {};
    m_Channels =
        GetRenderMaterialFunctions().applyPass(material, passContext, shader, pass, passIndex, grabCache, &allowsBatching, &layout);
    FlushProperties();
    if (m_Channels == nullptr)
        return;
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    // A node without a motion function falls through to the ordinary single draw.
    if (useMotionDraw && node.drawMotion != nullptr)
    {
        if (m_Device != nullptr)
            SetWorldMatrixAndTypeOnDevice(*m_Device, node, node.rendererData.m_TransformInfo.transformType);
        node.drawMotion(m_Queue, nodeIndex, m_Channels, (int)subMesh);
        return;
    }
    DrawSingle(nodeIndex, subMesh);
}

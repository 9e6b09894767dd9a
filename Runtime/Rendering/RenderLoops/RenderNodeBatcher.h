#pragma once
// The small state machine every loop draws render nodes through: the loop applies a material pass
// and adds (node, sub-mesh) pairs; the batcher collects consecutive nodes that may be drawn
// together and hands them to the nodes' own draw callbacks, one at a time or as a batch (dynamic
// batching or instancing, the renderer kind's business). Per-draw values wait in a pending
// property sheet (their entries merged once) that is applied before the next draw. A draw whose
// per-draw values are the same properties, written in the same order, as the previous draw's
// rewrites the values of the sheet already merged instead of building it again (the sheet handed
// to the device is the same either way).

#include "Foundation/Containers/DynamicArray.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "GfxDevice/ShaderPropertySheet.h"

#include <cstring>

class GfxDevice;
class BuiltinShaderParamValues;
struct InstancingInfo;

// The per-instance values a batch is drawn with: the instancing description of the applied pass
// (its layout's first word names it). An entry count above 0 draws the batch instanced.
struct InstancedPropertySet
{
    const InstancingInfo* info = nullptr;
    uint32_t entryCount = 0;

    bool IsEmpty() const { return entryCount == 0; }
    void Clear()
    {
        info = nullptr;
        entryCount = 0;
    }
    void Build(const InstancingLayout& layout);
    bool CanTakeValuesOf(const ShaderPropertySheet* sheet) const;
};

class RenderNodeBatcher
{
public:
    RenderNodeBatcher(void* context, const RenderNodeQueue& queue, bool dynamicBatching, bool instancing);
    ~RenderNodeBatcher();
    RenderNodeBatcher(const RenderNodeBatcher&) = delete;
    RenderNodeBatcher& operator=(const RenderNodeBatcher&) = delete;

    void ApplyPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader, Tinctor::Pass* pass, int passIndex,
                   uint32_t nodeBatchFlags, bool noDynamicBatching, GrabPassCache* grabCache);
    bool CanBatchWith(const RenderNode& node);
    void Add(uint32_t nodeIndex, uint32_t subMesh)
    {
        // The common case inline: one more node for the batch being collected (its pass has
        // channels), drawn by the same callbacks, with no per-draw values written since the batch
        // began (those are sent first).
        if (!m_Pending.empty() && NoPerDrawValuesToSend())
        {
            const RenderNode& node = m_Queue.GetNode(nodeIndex);
            const bool batchable =
                (!m_InstancedProperties.IsEmpty() || (node.batchFlags & kRenderNodeBatchable) != 0) && (m_PassFlags & kPassAllowsBatchingFlag) != 0;
            if (batchable && node.drawSingle == m_BatchDrawSingle && node.drawMultiple == m_BatchDrawMultiple)
            {
                m_Pending.push_back(BatchInstanceData{nodeIndex, subMesh});
                return;
            }
        }
        AddNode(nodeIndex, subMesh);
    }
    // Draws the nodes added since the last draw.
    void Flush()
    {
        if (!m_Pending.empty())
            DrawPending();
    }
    void DrawNodeWithPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader, Tinctor::Pass* pass,
                          int passIndex, GrabPassCache* grabCache, uint32_t nodeIndex, uint32_t subMesh, bool useMotionDraw);
    void FlushProperties()
    {
        // Nothing written since the last draw: nothing to send.
        if (m_ReusePerDrawSheet ? m_PerDrawRewritten != 0 : !m_PendingProperties.IsEmpty())
            SendPerDrawProperties();
        else if (!m_ReusePerDrawSheet)
            ForgetPerDrawOrder();
    }

    // Per-draw values written by the per-object state trackers.
    void SetVectorPerDraw(Tinctor::FastPropertyName name, const Vector4f& value)
    {
        // The common case: the next property of the last draw's order, rewritten in place.
        if (m_ReusePerDrawSheet && m_PerDrawRewritten < m_PerDrawOrder.size())
        {
            const PerDrawEntry& next = m_PerDrawOrder[m_PerDrawRewritten];
            if (next.name == name.index && next.type == (uint32_t)kShaderPropVector)
            {
                ++m_PerDrawRewritten;
                static_assert(sizeof(Vector4f) == 4 * sizeof(float), "a vector is its four floats");
                std::memcpy(m_PerDrawValues + next.offset, &value, sizeof(Vector4f));
                return;
            }
        }
        SetVectorPerDrawSlow(name, value);
    }
    void SetMatrixPerDraw(Tinctor::FastPropertyName name, const Matrix4x4f& value);
    void ReservePerDrawProperties(int count);
    // The sheet of this draw's per-draw values, for writers of their own (the next draw builds its
    // sheet anew).
    PendingPropertySheet& GetPendingProperties();
    const ChannelAssigns* GetChannels() const { return m_Channels; }
    bool IsInstancingActive() const { return m_InstancingActive; }
    const InstancedPropertySet& GetInstancedProperties() const { return m_InstancedProperties; }

private:
    enum : uint32_t { kPassAllowsBatchingFlag = 1u << 0 };   // in m_PassFlags
    // FlushProperties would neither send nor forget anything.
    bool NoPerDrawValuesToSend() const
    {
        return m_ReusePerDrawSheet ? m_PerDrawRewritten == 0 : m_PendingProperties.IsEmpty() && m_PerDrawOrder.empty() && !m_PerDrawExternal;
    }
    void AddNode(uint32_t nodeIndex, uint32_t subMesh);
    void DrawSingle(uint32_t nodeIndex, uint32_t subMesh);
    void DrawPending();
    bool ComputeCompatibility(const RenderNode& node);
    void SetVectorPerDrawSlow(Tinctor::FastPropertyName name, const Vector4f& value);
    uint8_t* RewritablePerDrawValue(Tinctor::FastPropertyName name, ShaderPropertyType type);
    void RecordPerDrawAddition(Tinctor::FastPropertyName name, ShaderPropertyType type, int pendingBefore, int offset);
    void RebuildPerDrawSheet();
    void SendPerDrawProperties();
    void ForgetPerDrawOrder()
    {
        m_PerDrawOrder.resize_uninitialized(0);
        m_PerDrawExternal = false;
    }

    // A per-draw property in the order the draw first wrote it, with its value's offset.
    struct PerDrawEntry
    {
        int32_t name;
        uint32_t type;
        uint32_t offset;
    };

    GfxDevice* m_Device;
    BuiltinShaderParamValues* m_BuiltinParams;
    PendingPropertySheet m_PendingProperties;
    dynamic_array<PerDrawEntry> m_PerDrawOrder;   // the sheet's properties in first-write order
    dynamic_array<PerDrawEntry> m_PerDrawRebuilt;   // while rebuilding: the order being replayed
    dynamic_array<uint8_t> m_PerDrawScratch;
    uint8_t* m_PerDrawValues;      // while reusing: the sheet's value bytes
    uint32_t m_PerDrawRewritten;   // while reusing: how many of m_PerDrawOrder this draw has written
    bool m_ReusePerDrawSheet;      // the sheet holds the last draw's merged properties, already sent
    bool m_PerDrawExternal;        // written through GetPendingProperties: the order is not known
    dynamic_array<BatchInstanceData> m_Pending;
    bool m_DynamicBatching;
    bool m_Instancing;
    void* m_Context;
    const RenderNodeQueue& m_Queue;
    RenderNodeDrawSingle m_BatchDrawSingle;
    RenderNodeDrawMultiple m_BatchDrawMultiple;
    const ChannelAssigns* m_Channels;
    uint32_t m_PassFlags;  // bit 0: the pass allows batching; bit 1: dynamic batching forbidden
    uint32_t m_BatchPropertiesHash;
    InstancingLayout m_Layout;
    InstancedPropertySet m_InstancedProperties;
    const ShaderPropertySheet* m_MaterialProperties;
    bool m_InstancingActive;
    uint32_t m_RequiredExtraStreamFlag;
    uint32_t m_CachedKey;
    bool m_CachedCompatible;
};

// The node's world matrix and the given transform type to the device.
void SetWorldMatrixAndTypeOnDevice(GfxDevice& device, const RenderNode& node, uint32_t transformType);

#pragma once
// The small state machine every loop draws render nodes through: the loop applies a material pass
// and adds (node, sub-mesh) pairs; the batcher collects consecutive nodes that may be drawn
// together and hands them to the nodes' own draw callbacks, one at a time or as a batch (dynamic
// batching or instancing, the renderer kind's business). Per-draw values wait in a pending
// property sheet (their entries merged once) that is applied before the next draw.

#include "Foundation/Containers/DynamicArray.h"
#include "Rendering/RenderNodes/RenderMaterialAccess.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "GfxDevice/ShaderPropertySheet.h"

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
    void Add(uint32_t nodeIndex, uint32_t subMesh);
    void Flush();
    void DrawNodeWithPass(ShaderPassContext& passContext, const SharedMaterialData& material, Shader* shader, Tinctor::Pass* pass,
                          int passIndex, GrabPassCache* grabCache, uint32_t nodeIndex, uint32_t subMesh, bool useMotionDraw);
    void FlushProperties();

    // Per-draw values written by the per-object state trackers.
    PendingPropertySheet& GetPendingProperties() { return m_PendingProperties; }
    const ChannelAssigns* GetChannels() const { return m_Channels; }
    bool IsInstancingActive() const { return m_InstancingActive; }
    const InstancedPropertySet& GetInstancedProperties() const { return m_InstancedProperties; }

private:
    void DrawSingle(uint32_t nodeIndex, uint32_t subMesh);
    bool ComputeCompatibility(const RenderNode& node);

    GfxDevice* m_Device;
    BuiltinShaderParamValues* m_BuiltinParams;
    PendingPropertySheet m_PendingProperties;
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

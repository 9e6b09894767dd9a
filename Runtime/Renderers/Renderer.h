#pragma once
// Renderer: the abstract component every renderer component derives from (class id 25). It is a
// component and a renderer base at once: it owns the material list and the static-batch subset
// indices, sorting, lightmap and probe settings, the stored layout of these fields, and the
// renderer's membership in the renderer scene, through which culling finds it. Entering the scene
// is deferred (the renderer is queued and enters when the queue is processed before culling);
// leaving is immediate. Main thread only.

#include "Foundation/Containers/DynamicArray.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Culling/BaseRenderer.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Shaders/Materials/Material.h"
#include "Serialization/TransferPPtr.h"

class LODGroup;
class ShaderPropertySheet;

class Renderer : public Qorva::Component, public BaseRenderer
{
    DECLARE_OBJECT_CLASS(Renderer, Qorva::Component)
public:
    typedef dynamic_array<PPtr<Material> > MaterialArray;
    typedef dynamic_array<uint32_t> IndexArray;

    Renderer(RendererType type, MemLabelIdentifier label, ObjectCreationMode mode);
    ~Renderer() override;

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void SmartReset() override;
    void SupportedMessagesDidChange(int supported) override;
    void Deactivate(DeactivateOperation operation) override;

    // Recomputes the local bounds into the renderer data (each concrete renderer from its own data).
    virtual void UpdateLocalAABB() {}
    virtual void SetSubsetIndex(int slot, int submesh);
    // Enters or leaves the scene as ShouldBeInScene says; run for each queued renderer.
    virtual void UpdateRenderer();
    virtual void AddToScene();
    virtual void RemoveFromScene();

    // Renderer base.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int GetLayer() const override;
    int GetMaterialCount() const override { return static_cast<int>(m_Materials.size()); }
    PPtr<Material> GetMaterial(int index) const override { return m_Materials[static_cast<size_t>(index)]; }
    int GetSubsetIndex(int index) const override
    {
        return m_SubsetIndices.empty() ? index : static_cast<int>(m_SubsetIndices[static_cast<size_t>(index)]);
    }
    void UpdateTransformInfo() override;
    int GetRendererInstanceID() const override { return GetInstanceID(); }
    SceneHandle GetSceneHandle() const override { return m_SceneHandle; }
    void NotifySceneHandleChange(SceneHandle handle) override { m_SceneHandle = handle; }

    // Membership.
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    bool GetVisible() const { return m_Visible; }
    void SetVisible(bool visible);
    bool IsInScene() const { return m_SceneHandle != kInvalidSceneHandle; }
    bool ShouldBeInScene() const;
    bool IsQueuedForUpdate() const { return m_UpdateNode.IsInList(); }
    void UpdateManagerState(bool active);
    // Processes the queue of renderers waiting to enter or leave the scene. With includePending the
    // renderers queued during an earlier processing go first.
    static void UpdateAllRenderersInternal(bool includePending);
    void UpdateSceneHandle();
    void UpdateLODGroup();

    // Cached data.
    void TransformChanged(int mask);
    void BoundsChanged();
    void LayerChanged();
    Transform& GetTransform();
    Matrix4x4f GetLocalToWorldMatrix() { return GetTransform().GetLocalToWorldMatrix(); }
    Matrix4x4f GetWorldToLocalMatrix() { return GetTransform().GetWorldToLocalMatrix(); }
    Vector3f GetLightProbeInterpolationPosition();

    // Materials and static batching.
    const MaterialArray& GetMaterialArray() const { return m_Materials; }
    const IndexArray& GetSubsetIndices() const { return m_SubsetIndices; }
    bool HasSubsetIndices() const { return !m_SubsetIndices.empty(); }
    bool IsPartOfStaticBatch() const { return HasSubsetIndices(); }
    // Sets slot `index`, adding slots up to it when the renderer has fewer (a renderer whose material
    // count comes from elsewhere, a billboard's from its asset, may have none); a negative index is ignored.
    void SetMaterial(PPtr<Material> material, int index);
    void SetMaterialCount(int count);
    void SetMaterialArray(const MaterialArray& materials, const IndexArray& subsetIndices);
    void ClearSubsetIndices();
    PPtr<Transform> GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(PPtr<Transform> root) { m_StaticBatchRoot = root; }
    LODGroup* GetLODGroup() const { return m_LODGroup; }
    void SetLODGroup(LODGroup* group) { m_LODGroup = group; }

    // Sorting.
    int GetSortingLayerID() const { return m_SortingLayerID; }
    void SetSortingLayerID(int id);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    int GetCachedSortingLayer() const { return m_CachedSortingLayer; }
    QorvaStr GetSortingLayerName() const;
    void SetSortingLayerName(const QorvaStr& name);
    void SetupSortingOverride();

    // Lightmaps.
    void SetLightmapIndexInt(int index, LightmapType type);
    void SetLightmapST(const Vector4f& st, LightmapType type);

    // Per-renderer shader properties: a sheet only this renderer holds (copied when shared, made
    // when missing). The caller recomputes its hash after changing it.
    ShaderPropertySheet& GetCustomPropertiesRememberToUpdateHash();
    void CopyCustomPropertiesFrom(const ShaderPropertySheet& sheet);
    void ClearCustomProperties();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

protected:
    // The queue of renderers waiting for UpdateRenderer.
    ListNode<Renderer> m_UpdateNode;
    MaterialArray m_Materials;
    IndexArray m_SubsetIndices;

private:
    static void OnTransformChanged(void* receiver, int messageIndex, MessageData& data);
    static void OnLayerChanged(void* receiver, int messageIndex, MessageData& data);
    void HealSubsetIndices();
    void MarkBoundsDirtyAndQueue();
    void SetSortingKey(int layerValue, int order);
    template<class TransferFunction> void TransferFlagBits(TransferFunction& transfer, const char* name, int shift, uint32_t mask, int metaFlags);

    SceneHandle m_SceneHandle;
    PPtr<Transform> m_StaticBatchRoot;
    LODGroup* m_LODGroup;
    bool m_Enabled;
    bool m_Visible;
    int m_SortingLayerID;
    int16_t m_SortingOrder;
    int16_t m_CachedSortingLayer;
};

// Enters Renderer, MeshFilter and MeshRenderer into the class registry with their hooks.
void RegisterRendererClasses();

template<class TransferFunction>
void Renderer::TransferFlagBits(TransferFunction& transfer, const char* name, int shift, uint32_t mask, int metaFlags)
{
    // One byte each in the stored form; a read keeps the other bits of the flag word.
    uint8_t value = static_cast<uint8_t>((m_RendererData.m_Flags >> shift) & mask);
    transfer.Transfer(value, name, metaFlags);
    if (transfer.IsReading())
        SetBits(mask << shift, (static_cast<uint32_t>(value) & mask) << shift);
}

template<class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    const int kHidden = 0x1;
    const int kNotEditable = 0x100;
    const int kHiddenDebug = 0x800001;
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHidden);
    TransferFlagBits(transfer, "m_CastShadows", kShadowCastingShift, 3, 0);
    TransferFlagBits(transfer, "m_ReceiveShadows", 8, 1, kNotEditable);
    TransferFlagBits(transfer, "m_MotionVectors", 10, 1, kNotEditable);
    TransferFlagBits(transfer, "m_LightProbeUsage", kLightProbeUsageShift, 3, 0);
    TransferFlagBits(transfer, "m_ReflectionProbeUsage", kReflectionProbeUsageShift, 3, 0);
    transfer.Align();
    transfer.Transfer(m_RendererData.m_LightmapIndex.indices[kStaticLightmap], "m_LightmapIndex", kHiddenDebug);
    transfer.Transfer(m_RendererData.m_LightmapIndex.indices[kDynamicLightmap], "m_LightmapIndexDynamic", kHiddenDebug);
    transfer.Transfer(m_RendererData.m_LightmapST[kStaticLightmap], "m_LightmapTilingOffset", kHiddenDebug);
    transfer.Transfer(m_RendererData.m_LightmapST[kDynamicLightmap], "m_LightmapTilingOffsetDynamic", kHiddenDebug);
    transfer.Transfer(m_Materials, "m_Materials");
    transfer.Transfer(m_SubsetIndices, "m_SubsetIndices", kHidden);
    transfer.Transfer(m_StaticBatchRoot, "m_StaticBatchRoot", kHidden);
    transfer.Transfer(m_ProbeAnchor, "m_ProbeAnchor");
    transfer.Transfer(m_LightProbeVolumeOverride, "m_LightProbeVolumeOverride");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHidden);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHidden);
    transfer.Align();
}

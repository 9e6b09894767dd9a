#pragma once
// BillboardRenderer (class id 227, renderer type 8): places one BillboardAsset at its game object.
// The polygon is not turned on the CPU: every vertex carries the instance position, the polygon
// corner and (scale x, scale y, rotation about Y, 0); the asset's pictures go to the shader per
// draw and the camera's vectors per camera, and the billboard shader turns and picks. Nodes of one
// asset drawn together are written into one chunk by jobs and drawn in one call.

#include "Renderers/BillboardAsset.h"
#include "Renderers/Renderer.h"
#include "Rendering/CameraUtil.h"  // ComputeBillboardCameraVectors

class ShaderPropertySheet;
struct RenderMultipleData;
class MeshVertexFormat;
struct ShaderKeywordSet;

class BillboardRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(BillboardRenderer, Renderer)
public:
    BillboardRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardRenderer() override;

    static void InitializeClass();

    void Reset() override {}
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void UpdateLocalAABB() override;
    void UpdateTransformInfo() override;
    int GetMaterialCount() const override { return m_CachedMaterial != 0 ? 1 : 0; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>::FromInstanceID(m_CachedMaterial); }
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;

    PPtr<BillboardAsset> GetBillboard() const { return m_Billboard; }
    void SetBillboard(PPtr<BillboardAsset> billboard);
    BillboardAsset* GetCachedAsset() const { return m_CachedAsset; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }
    float GetAngle() const { return m_Angle; }
    // The per-instance wind value its vertices carry (a tree's own wind clock; 0 without wind).
    float GetWindValue() const { return m_Fourth; }
    void SetWindValue(float value) { m_Fourth = value; }

    static void DrawBillboardNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int subMesh);
    static void DrawBillboardNodes(const RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns* channels);
    static void ReleaseBillboardNode(RenderNodeQueue& queue, uint32_t nodeIndex);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    static void OnBillboardDeleted(void* receiver, int messageIndex, MessageData& data);
    static void OnBillboardBoundsChanged(void* receiver, int messageIndex, MessageData& data);
    void RefreshBillboardCache();

    PPtr<BillboardAsset> m_Billboard;
    ListNode<Object> m_UserNode;
    BillboardAsset* m_CachedAsset;
    int m_CachedMaterial;
    float m_ScaleX;
    float m_ScaleY;
    float m_Angle;
    float m_Fourth;
};

template<class TransferFunction>
void BillboardRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Billboard, "m_Billboard");
}

// The payload of a billboard node.
struct BillboardRenderNodeData
{
    const BillboardData* data;  // one reference
    float scaleX, scaleY, angle, fourth;
    int32_t instanceID;
};

// One billboard of a drawing.
struct BillboardInstance
{
    const BillboardData* data;
    Vector3f position;
    float scaleX, scaleY, angle, fourth;
};

enum { kBillboardVertexStride = 36, kBillboardChannels = 25, kBillboardJobSize = 512 };

// The vertices (position, corner, (scale x, scale y, angle, fourth)) and 16-bit indices of
// instances [first, end) of one group, indices counted from the group's first instance.
void WriteBillboardGeometry(void* vertexOut, uint16_t* indexOut, const BillboardData& data, const BillboardInstance* instances,
                            int first, int end);
// "qorva_BillboardInfo", "qorva_BillboardSize" and "qorva_BillboardImageTexCoords" of the data.
void SetBillboardAssetProperties(ShaderPropertySheet& sheet, const BillboardData& data);
// The billboard vertex format (position, uv0, uv1 of four floats; 36 bytes).
MeshVertexFormat* GetBillboardVertexFormat();

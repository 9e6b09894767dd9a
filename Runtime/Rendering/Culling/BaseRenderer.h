#pragma once
// The renderer base shared by every renderer component (as its second base) and by the
// intermediate renderers: the block of data copied into every render node (transform, bounds,
// layering, lightmaps, probes and the flag word), the dirty flags that say when that block must be
// refreshed, and the operations culling and rendering call on a renderer.

#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector4.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Rendering/Culling/CullingTypes.h"

#include <cstdint>

class GameObject;
class Material;
class RenderNodeQueue;
struct DeprecatedSourceData;
class ShaderPropertySheet;
class Transform;

enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererSprite = 3,
    kRendererLegacyParticle = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticleSystem = 7,
    kRendererBillboard = 8,
    kRendererIntermediate = 9,
    kRendererTypeCount = 10
};

enum ShadowCastingMode
{
    kShadowCastingOff = 0,
    kShadowCastingOn = 1,
    kShadowCastingTwoSided = 2,
    kShadowCastingShadowsOnly = 3
};

enum LightmapType
{
    kStaticLightmap = 0,
    kDynamicLightmap = 1,
    kLightmapTypeCount = 2
};

enum : uint16_t
{
    kLightmapIndexNone = 0xFFFF,
    kLightmapIndexNotLightmapped = 0xFFFE
};

struct TransformInfo
{
    Matrix4x4f worldMatrix;
    Matrix4x4f prevWorldMatrix;
    AABB worldAABB;
    AABB localAABB;
    uint32_t transformType;  // bit 2: the matrix mirrors (odd negative scale)
};

struct LightmapIndices
{
    uint16_t indices[kLightmapTypeCount];  // static, then dynamic
};

// Copied verbatim into every render node of the renderer.
struct SharedRendererData
{
    TransformInfo m_TransformInfo;
    uint32_t m_GlobalLayeringData;
    ShaderPropertySheet* m_CustomProperties;
    Vector4f m_LightmapST[kLightmapTypeCount];
    LightmapIndices m_LightmapIndex;
    int32_t m_LightProbeIndex;
    uint32_t m_Flags;
    uint32_t m_Reserved;
};

class BaseRenderer
{
public:
    // Flag word layout.
    enum
    {
        kRendererTypeMask = 0x3F,
        kShadowCastingShift = 6,
        kShadowCastingMask = 3u << kShadowCastingShift,
        kReceiveShadowsBit = 1u << 8,
        kLastFrameVertexPositionsBit = 1u << 9,
        kMotionVectorsBit = 1u << 10,
        kVisibleBit = 1u << 11,
        kExplicitLightProbeIndexBit = 1u << 12,
        kReflectionProbeUsageShift = 13,
        kReflectionProbeUsageMask = 3u << kReflectionProbeUsageShift,
        kLightProbeUsageShift = 15,
        kLightProbeUsageMask = 3u << kLightProbeUsageShift
    };

    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    // Copies the shared data, both dirty flags, the probe proxy volume override and the anchor.
    BaseRenderer& operator=(const BaseRenderer& other);

    // Flattens the renderer into node source.nodeIndex of the queue; returns that index, or
    // 0xFFFFFFFF when the renderer adds no node. The renderer kinds add their own draw data.
    virtual uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source);

    // Runs the renderer-culling listeners of the renderer's type for this one renderer, with the
    // render manager's current camera and its world-to-camera matrix (a command buffer that draws
    // this renderer calls it first).
    virtual void RendererCullingCallback();
    virtual void RendererBecameVisible() { m_RendererData.m_Flags |= kVisibleBit; }
    virtual void RendererBecameInvisible() { m_RendererData.m_Flags &= ~(uint32_t)kVisibleBit; }
    virtual int GetLayer() const = 0;
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    virtual int GetStaticBatchIndex() const { return 0; }
    // The current world matrix becomes the previous frame's.
    virtual void UpdatePreviousFrameData() { m_RendererData.m_TransformInfo.prevWorldMatrix = m_RendererData.m_TransformInfo.worldMatrix; }
    // Refreshes the world matrix and transform type when the transform is dirty, the local and
    // world bounds when the bounds are dirty.
    virtual void UpdateTransformInfo() = 0;
    // Components keep their scene handle; the renderer scene reports every move of the node.
    virtual SceneHandle GetSceneHandle() const { return kInvalidSceneHandle; }
    virtual void NotifySceneHandleChange(SceneHandle handle) { (void)handle; }
    // The owning component's instance id (renderer components; intermediate renderers have none).
    virtual int GetRendererInstanceID() const { return 0; }

    uint32_t GetLayerMask() const { return 1u << ((uint32_t)GetLayer() & 31u); }

    const AABB& GetLocalAABB() { return GetTransformInfo().localAABB; }
    const AABB& GetWorldAABB() { return GetTransformInfo().worldAABB; }
    const TransformInfo& GetTransformInfo();
    const TransformInfo& GetTransformInfoDoNotUpdate() const { return m_RendererData.m_TransformInfo; }
    const SharedRendererData& GetSharedRendererData() const { return m_RendererData; }
    bool NeedsToUpdateTransformInfo() const { return m_TransformDirty || m_BoundsDirty; }
    const Matrix4x4f& GetPreviousWorldMatrix() const { return m_RendererData.m_TransformInfo.prevWorldMatrix; }
    void SetTransformDirty() { m_TransformDirty = true; }
    void SetBoundsDirty() { m_BoundsDirty = true; }

    // Flag word.
    uint32_t GetFlags() const { return m_RendererData.m_Flags; }
    RendererType GetRendererType() const { return (RendererType)(m_RendererData.m_Flags & kRendererTypeMask); }
    bool IsRenderer() const { return GetRendererType() < kRendererIntermediate; }
    bool IsIntermediateRenderer() const { return GetRendererType() > kRendererBillboard; }
    ShadowCastingMode GetShadowCastingMode() const { return (ShadowCastingMode)((m_RendererData.m_Flags & kShadowCastingMask) >> kShadowCastingShift); }
    void SetShadowCastingMode(ShadowCastingMode mode) { SetBits(kShadowCastingMask, (uint32_t)mode << kShadowCastingShift); }
    bool GetReceiveShadows() const { return (m_RendererData.m_Flags & kReceiveShadowsBit) != 0; }
    void SetReceiveShadows(bool receive) { SetBits(kReceiveShadowsBit, receive ? kReceiveShadowsBit : 0); }
    bool GetMotionVectors() const { return (m_RendererData.m_Flags & kMotionVectorsBit) != 0; }
    void SetMotionVectors(bool on) { SetBits(kMotionVectorsBit, on ? kMotionVectorsBit : 0); }
    bool HasLastFrameVertexPositions() const { return (m_RendererData.m_Flags & kLastFrameVertexPositionsBit) != 0; }
    bool IsVisibleInScene() const { return (m_RendererData.m_Flags & kVisibleBit) != 0; }
    bool IsUsingExplicitLightProbeIndex() const { return (m_RendererData.m_Flags & kExplicitLightProbeIndexBit) != 0; }
    int GetReflectionProbeUsage() const { return (int)((m_RendererData.m_Flags & kReflectionProbeUsageMask) >> kReflectionProbeUsageShift); }
    void SetReflectionProbeUsage(int usage) { SetBits(kReflectionProbeUsageMask, ((uint32_t)usage << kReflectionProbeUsageShift) & kReflectionProbeUsageMask); }
    int GetLightProbeUsage() const { return (int)((m_RendererData.m_Flags & kLightProbeUsageMask) >> kLightProbeUsageShift); }
    void SetLightProbeUsage(int usage) { SetBits(kLightProbeUsageMask, ((uint32_t)usage << kLightProbeUsageShift) & kLightProbeUsageMask); }

    // Light probes: the user's explicit index, or the tetrahedron found last time.
    int GetLastLightProbeTetIndex() const { return m_RendererData.m_LightProbeIndex; }
    int GetSpecifiedLightProbeIndex() const { return IsUsingExplicitLightProbeIndex() ? m_RendererData.m_LightProbeIndex : -1; }
    // Where the next search starts (each renderer is flattened by one job at a time).
    void SetLastLightProbeTetIndex(int index) { m_RendererData.m_LightProbeIndex = index; }

    // Lightmaps. The "NoDirty" setters change nothing else.
    uint16_t GetLightmapIndex(LightmapType type) const { return m_RendererData.m_LightmapIndex.indices[type]; }
    int GetLightmapIndexInt(LightmapType type) const;
    const LightmapIndices& GetLightmapIndices() const { return m_RendererData.m_LightmapIndex; }
    void SetLightmapIndices(const LightmapIndices& indices) { m_RendererData.m_LightmapIndex = indices; }
    // -1 and values above 65535 store none (the latter with an error); true when the value changed.
    bool SetLightmapIndexIntNoDirty(int index, LightmapType type);
    const Vector4f& GetLightmapST(LightmapType type) const { return m_RendererData.m_LightmapST[type]; }
    const Vector4f* GetLightmapSTArray() const { return m_RendererData.m_LightmapST; }
    void SetLightmapSTNoDirty(const Vector4f& st, LightmapType type) { m_RendererData.m_LightmapST[type] = st; }

    uint32_t GetGlobalLayeringData() const { return m_RendererData.m_GlobalLayeringData; }
    void SetGlobalLayeringData(uint32_t data) { m_RendererData.m_GlobalLayeringData = data; }
    ShaderPropertySheet* GetCustomProperties() const { return m_RendererData.m_CustomProperties; }

    PPtr<GameObject> GetLightProbeProxyVolumeOverride() const { return m_LightProbeVolumeOverride; }
    void SetLightProbeProxyVolumeOverride(PPtr<GameObject> volume) { m_LightProbeVolumeOverride = volume; }
    PPtr<Transform> GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetProbeAnchor(PPtr<Transform> anchor) { m_ProbeAnchor = anchor; }

protected:
    void SetBits(uint32_t mask, uint32_t value) { m_RendererData.m_Flags = (m_RendererData.m_Flags & ~mask) | (value & mask); }

    SharedRendererData m_RendererData;
    bool m_TransformDirty;
    bool m_BoundsDirty;
    PPtr<GameObject> m_LightProbeVolumeOverride;
    PPtr<Transform> m_ProbeAnchor;
};

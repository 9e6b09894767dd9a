#pragma once
// SkinnedMeshRenderer (class id 137, renderer type 2): draws a mesh deformed by its bones and blend
// shapes. The component keeps the mesh and bone references, the blend-shape weights, the bounds in
// root-bone space and its membership in the list of visible skinned renderers. Once a frame, after
// the late update, every visible one is skinned on the processor into a vertex buffer of its own,
// which its render node draws in place of the mesh's first vertex stream.

#include "Foundation/Jobs/JobFence.h"
#include "Meshes/Mesh.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/Renderer.h"

#include <cstdint>

class Cloth;
class GPUSkinningInfo;
struct CalculateSkinMatricesTask;
class GeometryBuffer;
class GfxDevice;
struct GeometryJobInstruction;
struct SkinMeshInfo;

class SkinnedMeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer)
public:
    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void UpdateRenderer() override;
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;
    void UpdatePreviousFrameData() override;
    void UpdateTransformInfo() override;

    // Mesh.
    void SetMesh(Mesh* mesh);
    Mesh* GetMesh() const { return m_Mesh; }
    void Setup(Mesh* mesh, const dynamic_array<PPtr<Transform> >& bones);
    void UpdateCachedMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    int GetBindposeCount() const;

    // Bones.
    void SetBones(const dynamic_array<PPtr<Transform> >& bones);
    const dynamic_array<PPtr<Transform> >& GetBones() const { return m_Bones; }
    int GetBoneCount() const { return static_cast<int>(m_Bones.size()); }
    void SetRootBone(PPtr<Transform> root) { m_RootBone = root; }
    PPtr<Transform> GetRootBone() const { return m_RootBone; }
    // The root bone when it is loaded (looked up without loading), else the renderer's transform.
    Transform& GetActualRootBone();
    // No bone transforms but bind poses: the skeleton would come from an Animator.
    bool IsOptimized() const { return m_Bones.empty() && GetBindposeCount() > 0; }

    // The binding to an Animator whose transform hierarchy was optimised away: the skeleton index
    // of each bind pose's bone and of this renderer's own transform, found by the mesh's bone path
    // hashes. The getters make the binding when it is missing (an empty index list: none).
    struct OptBones
    {
        explicit OptBones(MemLabelIdentifier label) : skeletonIndices(label) {}
        dynamic_array<uint16_t> skeletonIndices;
        uint16_t rootIndex = 0;
    };
    Object* GetAnimator();
    const OptBones& GetOptBones();
    // Waits for the pending skin-matrix job first: it reads the indices.
    OptBones& GetOptBonesWritable();
    void CreateCachedAnimatorBinding();
    void ClearCachedAnimatorBinding();
    bool HasCachedAnimatorBinding() const { return m_CachedAnimator != nullptr; }
    // Registered in the Animator's event list: the Animator tearing down its bindings (or going
    // away) drops this renderer's binding.
    static void AnimatorModifiedCallback(void* userData, void* sender, int eventCode);
    // A skin-matrix request to the animation module for `count` matrices into `output`, or null
    // without a binding or without the module's callback. `takeMeshData`: the mesh's bind poses
    // are applied; `worldSpace`: the bones' global matrices without root or bind-pose correction.
    CalculateSkinMatricesTask* CreateSkinMatricesTask(Matrix4x4f* output, int count, bool takeMeshData, bool worldSpace);
    // The job group of the last skin-matrix job scheduled for this renderer.
    JobFence& GetSkinMatricesFence() { return m_SkinMatricesFence; }

    // Settings.
    void SetQuality(int quality) { m_Quality = quality; }
    int GetQuality() const { return m_Quality; }
    void SetUpdateWhenOffscreen(bool on);
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetSkinnedMeshMotionVectors(bool on);
    bool GetSkinnedMeshMotionVectors() const { return m_SkinnedMotionVectors; }
    void SetLocalAABB(const AABB& bounds);
    const AABB& GetSkinnedMeshLocalAABB();
    bool IsAABBDirty() const { return m_DirtyAABB; }
    // The bounds in root-bone space as stored (computed from the bones or set).
    const AABB& GetStoredAABB() const { return m_AABB; }

    // Blend shapes.
    void SetBlendShapeWeight(int index, float weight);
    float GetBlendShapeWeight(int index) const;
    int GetValidBlendShapeWeightCount() const;
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    uint32_t GetCachedBlendShapeCount() const { return m_CachedBlendShapeCount; }

    // Poses and bounds.
    bool CalculateAnimatedPoses(Matrix4x4f* output, int count);
    bool CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* output, int count);
    bool CalculateBoneBasedBounds(const Matrix4x4f* matrices, int count, MinMaxAABB& output);
    bool CalculateRootLocalSpaceBounds(MinMaxAABB& output);
    bool ShouldRecalculateBoundingVolumeEveryFrame() const { return m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0; }

    // Visibility and the per-frame skinning list.
    bool IsInVisibleSkinnedList() const { return m_VisibleNode.IsInList(); }
    bool NeedsImmediateSkin() const { return m_NeedsImmediateSkin; }
    void UpdateVisibleSkinnedMeshQueue(bool active);
    static size_t GetVisibleSkinnedMeshCount();

    // Skinning.
    enum PrepareFlags
    {
        kPrepareSkinNoVertexBuffer = 1,
        kPrepareSkinClothOutput = 2,
        kPrepareSkinAllowGPU = 8
    };
    enum UpdateType
    {
        kUpdateCloth = 0,
        kUpdateNonCloth = 1
    };
    int GetBonesPerVertexCount() const;
    // Every output i = root × pose i × bind pose i.
    bool CalculateSkinningMatrices(const Matrix4x4f& root, Matrix4x4f* output, int count);
    // A skin description for the mesh's current pose and weights, or null when nothing is skinned.
    SkinMeshInfo* PrepareSkinCommon(int flags);
    // Skins now into the renderer's vertex buffer; false when there was nothing to skin.
    bool SkinMeshImmediate();
    // No cloth, the player setting "gpuSkinning" on and a GPU skinning record from the device (made
    // here at the first ask; a device that cannot skin on the GPU gives none).
    bool DoesQualifyForGPUSkinning();
    // Skins by bones alone on the GPU into the renderer's vertex buffer (a stream-output buffer):
    // the bone matrices go to the device's record, then one skin of the mesh's first stream, run
    // with the ones queued before it when `lastOfFrame`. False (nothing done) when the renderer
    // does not qualify, has blend-shape weights or no bones: the processor skins it then.
    bool SkinOnGPU(bool lastOfFrame);
    // Skins the renderers of the visible list of the pass's kind: those without a cloth for
    // kUpdateNonCloth (the player loop's step after the late update), those linked to a cloth for
    // kUpdateCloth (the cloth step); each one skinned is appended to `skinned` when given.
    static void UpdateAllSkinnedMeshes(UpdateType type, dynamic_array<SkinnedMeshRenderer*>* skinned = nullptr);
    // The cloth that simulates this renderer's mesh (set and cleared by the cloth), or null.
    void SetCloth(Cloth* cloth) { m_Cloth = cloth; }
    Cloth* GetCloth() const { return m_Cloth; }
    // The cloth's simulated box in world space, set after each read-back; the upload makes it the
    // renderer's local bounds (in the root bone's frame).
    void SetClothWorldBounds(const AABB& bounds)
    {
        m_ClothWorldBounds = bounds;
        m_HasClothWorldBounds = true;
    }
    // For each renderer of the cloth pass: its cloth-written vertices into its vertex buffer.
    static void UploadCloths(const dynamic_array<SkinnedMeshRenderer*>& renderers);
    // The current pose in the renderer's own space (without its scale) into `target`, which takes
    // the source's vertices, indices and sub-meshes and no bone weights.
    void BakeMesh(Mesh& target);
    GfxBuffer* GetSkinnedVertexBuffer() const;
    GfxBuffer* GetPreviousSkinnedVertexBuffer() const;
    uint32_t GetSourceChannels() const { return m_SourceChannels; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    static void OnBecameVisible(void* receiver, int messageIndex, MessageData& data);
    static void OnBecameInvisible(void* receiver, int messageIndex, MessageData& data);
    static void OnDidDeleteMesh(void* receiver, int messageIndex, MessageData& data);
    static void OnDidModifyMesh(void* receiver, int messageIndex, MessageData& data);
    bool IsActiveForSkinning() const;
    bool IsGPUSkinCandidate();
    // The renderer's vertex buffer made private (unshared) and sized for `bytes` in device mode
    // `mode`, recreated empty when its mode, size or contents do not fit; null without a device.
    GfxBuffer* PrepareSkinnedVertexBuffer(GfxDevice& device, int mode, uint64_t bytes);
    // Fills a geometry-job instruction that skins `info` into the renderer's mapped vertex buffer
    // (the job owns the info); false (info released) without a buffer.
    bool AddSkinJob(SkinMeshInfo* info, GfxDevice& device, GeometryJobInstruction& instruction);
    // Skins on this thread into a copy uploaded to the renderer's vertex buffer (no job workers).
    void SkinNow(SkinMeshInfo* info, GfxDevice& device);
    // Waits for the renderer's pending skin job and unmaps its buffer.
    void SyncSkinJob();
    // The cloth pass: skins into the cloth copy and gives it to the cloth; false when nothing was skinned.
    bool SkinForCloth();
    void ReleaseVertexBuffers();

    JobFence m_SkinMatricesFence;
    Mesh* m_CachedMesh;
    PPtr<Mesh> m_Mesh;
    dynamic_array<PPtr<Transform> > m_Bones;
    PPtr<Transform> m_RootBone;
    OptBones m_OptBones;
    Object* m_CachedAnimator = nullptr;
    uint32_t m_CachedBlendShapeCount;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int m_Quality;
    bool m_UpdateWhenOffscreen;
    bool m_SkinnedMotionVectors;
    bool m_DirtyAABB;
    bool m_SkinVisible;
    bool m_NeedsImmediateSkin;
    uint32_t m_SourceChannels;
    GeometryBuffer* m_SkinnedVertexBuffer;
    GeometryBuffer* m_PreviousSkinnedVertexBuffer;
    Cloth* m_Cloth = nullptr;
    // The cloth pass's skinned vertices, which the cloth overwrites with its simulation.
    dynamic_array<uint8_t> m_ClothVertices{kMemGeometry};
    AABB m_ClothWorldBounds;
    bool m_HasClothWorldBounds = false;
    GPUSkinningInfo* m_GPUSkinning = nullptr;
    uint32_t m_SkinJobFence = 0;  // the geometry job writing the vertex buffer, 0 for none
    ListNode<Object> m_MeshNode;
    ListNode<SkinnedMeshRenderer> m_VisibleNode;
};

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    const int kHidden = 0x1;
    const int kDontAnimate = 0x800;
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", kDontAnimate);
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", kDontAnimate);
    transfer.Transfer(m_SkinnedMotionVectors, "m_SkinnedMotionVectors", kDontAnimate);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", kHidden);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", kHidden);
    transfer.Align();
}

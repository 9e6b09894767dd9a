#pragma once
// ParticleSystemRenderer (class id 199, renderer type 7): draws the particles of the
// ParticleSystem on its game object. It keeps the drawing settings, the world bounds the system
// publishes each frame, and what the last render preparation left for its render nodes: where its
// geometry lies in the dynamic vertex buffer's chunk of the frame.

#include "GfxDevice/GfxDeviceTypes.h"
#include "Meshes/Mesh.h"
#include "Particles/Rendering/MeshParticleGeometry.h"
#include "Particles/Rendering/ParticleRenderData.h"
#include "Renderers/Renderer.h"

class Camera;
class ParticleSystem;
struct RenderMultipleData;

// What a preparation produced for one renderer; copied into its render nodes.
struct ParticleDrawData
{
    DynamicVBOChunkHandle geometryChunk;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    uint32_t particleCount = 0;
    // The world matrix of mesh particles (their vertices are in the system's simulation space).
    Matrix4x4f drawMatrix = Matrix4x4f::identity;
    // Mesh mode: the batches and their layout (the mesh references in it belong to the job).
    MeshParticleBatchInfo meshBatchInfo;
};

// The payload of a particle render node.
struct ParticleRenderNodeData
{
    Matrix4x4f cameraToWorld;
    ParticleDrawData drawData;
    Matrix4x4f cachedViewMatrix;
    Matrix4x4f cachedWorldToClipMatrix;
    uint32_t cachedCullingMask;
    int32_t renderMode;
};

class ParticleSystemRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(ParticleSystemRenderer, Renderer)
public:
    ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void UpdateLocalAABB() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    int GetStaticBatchIndex() const override { return 0; }
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void GetLocalParticleAABB(AABB& out);
    const AABB& GetWorldParticleAABB() const { return m_WorldParticleAABB; }
    void SetWorldParticleAABB(const AABB& box);
    float GetSortingFudge() const { return m_Settings.sortingFudge; }

    // Resolves the four mesh references: the usable meshes (one sub-mesh each) packed to the front
    // of the cached list, their strip indices converted, the largest extent; the renderer joins the
    // user list of every referenced mesh, so that it hears of the mesh's edits and destruction.
    void UpdateCachedMeshes();
    int GetMeshCount() const;
    // The mesh whose user list node `slot` is in (null when it is in none).
    const Mesh* GetMeshUserListOf(int slot) const { return slot >= 0 && slot < 4 && m_MeshUserNodes[slot].IsInList() ? m_MeshUserOf[slot] : nullptr; }
    // Stores the reference of mesh slot 0 to 3 (others are ignored); UpdateCachedMeshes resolves it.
    void SetMesh(int slot, PPtr<Mesh> mesh)
    {
        if (slot >= 0 && slot < 4)
            m_Mesh[slot] = mesh;
    }
    // The reference of mesh slot 0 to 3 (none for other slots).
    PPtr<Mesh> GetMesh(int slot) const { return slot >= 0 && slot < 4 ? m_Mesh[slot] : PPtr<Mesh>(); }

    // Mesh mode: the used meshes with a reference each, the layout, the vertex format and the
    // batches of the system's particles (main thread, during the preparation).
    void SetupMeshBatches(MeshParticleBatchInfo& info, const ParticleSystem& system);
    // Cached mesh k's triangle list converted from its strip (empty: the mesh's own indices).
    const dynamic_array<uint16_t>& GetMeshTriangleIndices(int k) const { return m_MeshTriangleIndices[k]; }

    ParticleRendererSettings& GetSettings() { return m_Settings; }
    const ParticleRendererSettings& GetSettings() const { return m_Settings; }
    ParticleDrawData& GetDrawData() { return m_DrawData; }
    const ParticleDrawData& GetDrawData() const { return m_DrawData; }

    // The preparation's view cache: same culling mask and matrices in one frame reuse the geometry.
    bool HasCachedView(uint32_t cullingMask, const Matrix4x4f& view, const Matrix4x4f& worldToClip) const;
    void SetCachedView(uint32_t cullingMask, const Matrix4x4f& view, const Matrix4x4f& worldToClip);

    static void DrawParticleSystemNode(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns* channels, int subMesh);
    static void DrawParticleSystemNodes(const RenderNodeQueue& queue, const RenderMultipleData& data, const ChannelAssigns* channels);

private:
    ParticleSystem* FindParticleSystem() const;
    // UpdateCachedMeshes with `dying` (a mesh being destroyed) taken as missing.
    void RebuildCachedMeshes(const Mesh* dying);
    static void OnDidDeleteMesh(void* receiver, int, MessageData& data);
    static void OnDidModifyMesh(void* receiver, int, MessageData& data);

    ParticleRendererSettings m_Settings;
    PPtr<Mesh> m_Mesh[4];
    // Node i is in the user list of slot i's mesh, unless an earlier slot names the same mesh.
    ListNode<Object> m_MeshUserNodes[4] = {ListNode<Object>(this), ListNode<Object>(this), ListNode<Object>(this), ListNode<Object>(this)};
    Mesh* m_MeshUserOf[4] = {nullptr, nullptr, nullptr, nullptr};
    dynamic_array<uint16_t> m_MeshTriangleIndices[4] = {dynamic_array<uint16_t>(kMemParticles), dynamic_array<uint16_t>(kMemParticles),
                                                        dynamic_array<uint16_t>(kMemParticles), dynamic_array<uint16_t>(kMemParticles)};
    AABB m_WorldParticleAABB;
    ParticleDrawData m_DrawData;
    Matrix4x4f m_CachedViewMatrix;
    Matrix4x4f m_CachedWorldToClipMatrix;
    uint32_t m_CachedCullingMask;
};

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Settings.renderMode, "m_RenderMode");
    transfer.Transfer(m_Settings.sortMode, "m_SortMode");
    transfer.Transfer(m_Settings.minParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_Settings.maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_Settings.cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_Settings.velocityScale, "m_VelocityScale");
    transfer.Transfer(m_Settings.lengthScale, "m_LengthScale");
    transfer.Transfer(m_Settings.sortingFudge, "m_SortingFudge");
    transfer.Transfer(m_Settings.normalDirection, "m_NormalDirection");
    transfer.Transfer(m_Settings.renderAlignment, "m_RenderAlignment");
    transfer.Transfer(m_Settings.pivot, "m_Pivot");
    transfer.Transfer(m_Mesh[0], "m_Mesh");
    transfer.Transfer(m_Mesh[1], "m_Mesh1");
    transfer.Transfer(m_Mesh[2], "m_Mesh2");
    transfer.Transfer(m_Mesh[3], "m_Mesh3");
}

// Prepares every visible particle renderer of one camera together: geometry jobs through the
// device into one chunk per kind (the culling's before-render entry of renderer type 7).
void PrepareParticleSystemRenderers(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& worldToCamera);

// What a geometry job does for one system, on the calling thread: the render arrays (colour and
// size modules), the job's part of `params` (its preparation part filled by the caller), the sort
// when asked, and the billboards of every particle written to `out` (208 bytes a particle).
void WriteParticleBillboards(ParticleSystem& system, ParticleRenderParams& params, const ParticleRendererSettings& settings,
                             BillboardVertex* out);

// Sorts the buffer in place for drawing (distance or age order).
void SortParticlesForRendering(const Matrix4x4f& modelView, const Matrix4x4f& inverseModelView, ParticleBuffer& particles, int sortMode);

void RegisterParticleSystemRendererClass();

#pragma once
// MeshRenderer (class id 23, renderer type 1): draws the mesh its game object's MeshFilter names
// with the renderer's materials. It resolves the mesh, hears the mesh's changes as one of its users,
// and takes its local bounds from the mesh (or from the sub-meshes it draws inside a static batch).
// An optional second mesh, "m_AdditionalVertexStreams", adds vertex streams after the mesh's own.

#include "Meshes/Mesh.h"
#include "Renderers/Renderer.h"

class MeshRenderer : public Renderer
{
    DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)
public:
    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void UpdateLocalAABB() override;
    int GetStaticBatchIndex() const override;
    // One node for this renderer (command buffers and the default preparation); 0xFFFFFFFF and no
    // node without a mesh or when no page can be had.
    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;

    // The mesh reference given by the game object's MeshFilter (not stored with the renderer).
    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetAdditionalVertexStreams(Mesh* mesh);
    Mesh* GetAdditionalVertexStreams() const;
    // Resolves both references; a new mesh clears the static-batch subset indices and dirties the
    // bounds, and the renderer becomes a user of each resolved mesh.
    void UpdateCachedMesh();
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalMesh() const { return m_CachedAdditionalMesh; }
    // Set while the tree component drives this renderer's wind properties (never drawn together).
    void SetIsTreeRenderer(bool tree) { m_TreeFlag = tree ? 1 : 0; }
    bool IsTreeRenderer() const { return m_TreeFlag != 0; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    static void OnMeshModified(void* receiver, int messageIndex, MessageData& data);
    static void OnMeshDeleted(void* receiver, int messageIndex, MessageData& data);

    Mesh* m_CachedMesh;
    Mesh* m_CachedAdditionalMesh;
    uint8_t m_TreeFlag;
    ListNode<Object> m_MeshNode;
    ListNode<Object> m_AdditionalMeshNode;
    PPtr<Mesh> m_Mesh;
    PPtr<Mesh> m_AdditionalVertexStreams;
};

template<class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", 0x1);
}

#include "Renderers/MeshRenderer.h"

#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/ClassIDs.h"

#include <limits>

IMPLEMENT_OBJECT_CLASS(MeshRenderer, "MeshRenderer", false, true)

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode),
      m_CachedMesh(nullptr),
      m_CachedAdditionalMesh(nullptr),
      m_TreeFlag(0),
      m_MeshNode(this),
      m_AdditionalMeshNode(this)
{
}

MeshRenderer::~MeshRenderer() {}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(mesh);
    UpdateCachedMesh();
}

Mesh* MeshRenderer::GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams; }

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        // Subset indices name sub-meshes of the old (combined) mesh.
        if (m_CachedMesh != nullptr)
            ClearSubsetIndices();
        m_CachedMesh = mesh;
        SetTransformDirty();
        BoundsChanged();
        m_MeshNode.RemoveFromList();
        if (mesh != nullptr)
            m_MeshNode.InsertBefore(mesh->GetObjectUserList().First());
    }
    Mesh* additional = m_AdditionalVertexStreams;
    if (additional != m_CachedAdditionalMesh)
    {
        m_CachedAdditionalMesh = additional;
        m_AdditionalMeshNode.RemoveFromList();
        if (additional != nullptr)
            m_AdditionalMeshNode.InsertBefore(additional->GetObjectUserList().First());
    }
}

void MeshRenderer::UpdateLocalAABB()
{
    AABB& local = m_RendererData.m_TransformInfo.localAABB;
    if (m_CachedMesh == nullptr)
    {
        local = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    if (!HasSubsetIndices())
    {
        local = m_CachedMesh->GetLocalAABB();
        return;
    }
    // Inside a static batch: the sub-meshes this renderer draws. A stored index past the last
    // sub-mesh draws the last one, so its bounds are the last one's too; a mesh without sub-meshes
    // has no bounds to give.
    const size_t subMeshCount = m_CachedMesh->GetSubMeshCount();
    if (subMeshCount == 0)
    {
        local = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    auto subMeshBounds = [&](int slot) -> const AABB& {
        const size_t index = std::min(static_cast<size_t>(static_cast<uint32_t>(GetSubsetIndex(slot))), subMeshCount - 1);
        return m_CachedMesh->GetBounds(index);
    };
    const int materials = GetMaterialCount();
    if (materials == 1)
    {
        local = subMeshBounds(0);
        return;
    }
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf);
    Vector3f maximum(-inf, -inf, -inf);
    for (int slot = 0; slot < materials; ++slot)
    {
        const AABB& bounds = subMeshBounds(slot);
        minimum = Min(minimum, bounds.GetMin());
        maximum = Max(maximum, bounds.GetMax());
    }
    local = AABB((maximum + minimum) * 0.5f, (maximum - minimum) * 0.5f);
}

int MeshRenderer::GetStaticBatchIndex() const
{
    return m_CachedMesh != nullptr && HasSubsetIndices() ? m_CachedMesh->GetInstanceID() : 0;
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateCachedMesh();
}

void MeshRenderer::MainThreadCleanup()
{
    m_MeshNode.RemoveFromList();
    m_AdditionalMeshNode.RemoveFromList();
    Super::MainThreadCleanup();
}

void MeshRenderer::OnMeshModified(void* receiver, int, MessageData&)
{
    MeshRenderer* renderer = static_cast<MeshRenderer*>(receiver);
    renderer->SetTransformDirty();
    renderer->BoundsChanged();
}

void MeshRenderer::OnMeshDeleted(void* receiver, int, MessageData&)
{
    MeshRenderer* renderer = static_cast<MeshRenderer*>(receiver);
    renderer->m_CachedMesh = nullptr;
    renderer->m_CachedAdditionalMesh = nullptr;
}

void MeshRenderer::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDMeshRenderer, kDidModifyBounds, &MeshRenderer::OnMeshModified, kMessageParameterNone);
    GameObject::RegisterMessageHandler(kClassIDMeshRenderer, kDidModifyMesh, &MeshRenderer::OnMeshModified, kMessageParameterNone);
    GameObject::RegisterMessageHandler(kClassIDMeshRenderer, kDidDeleteMesh, &MeshRenderer::OnMeshDeleted, kClassIDMesh);
}

/*
 * Turns a queued mesh draw into a renderer and later into a render node. DrawMeshIntermediate
 * creates the renderer, fills it through Initialize and appends it to a camera's list or the
 * scene's. While it waits there, callbacks from the mesh refresh its bounds or drop its mesh
 * pointer. AddAsRenderNode then flattens it into the queue and attaches the mesh payload.
 */
#include "Renderers/IntermediateRenderer.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Math/Geometry/Intersection.h"
#include "Meshes/Mesh.h"
#include "Renderers/DrawUtil.h"
#include "Renderers/MeshRenderingData.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraOwnedObjects.h"
#include "Rendering/Culling/RendererScene.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "GfxDevice/ShaderPropertySheet.h"

namespace
{
// AddAsRenderNode returns this when it leaves no node behind; the result of FlattenToRenderQueue
// is tested against the same value.
const uint32_t kNoIntermediateNode = 0xFFFFFFFFu;
}

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate), m_Layer(0) {}

IntermediateRenderer::~IntermediateRenderer()
{
    // Pairs with the RendererBecameVisible call in Initialize.
    RendererBecameInvisible();
    if (m_RendererData.m_CustomProperties != nullptr)
        m_RendererData.m_CustomProperties->Release();
    m_RendererData.m_CustomProperties = nullptr;
}

void* IntermediateRenderer::operator new(size_t size)
{
    // The label must match the one in operator delete, which hands the memory back to
    // kMemPoolAlloc.
    return QORVA_MALLOC(kMemPoolAlloc, size);
}

void IntermediateRenderer::operator delete(void* memory) { QORVA_FREE(kMemPoolAlloc, memory); }

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material, int layer,
                                      ShadowCastingMode castShadows, bool receiveShadows)
{
    m_Material = material;
    // 31 is kept, while 32 and -1 both become 0.
    m_Layer = layer >= 0 && layer < 32 ? layer : 0;
    SetShadowCastingMode(castShadows);
    SetReceiveShadows(receiveShadows);
    SetBits(kLastFrameVertexPositionsBit | kMotionVectorsBit, 0);
    TransformInfo& info = m_RendererData.m_TransformInfo;
    info.worldMatrix = matrix;
    // The draw has no earlier frame, so the previous matrix equals the current one and the motion
    // bits above are cleared.
    info.prevWorldMatrix = matrix;
    info.transformType = uint32_t(ClassifyMatrixScale(matrix, 1e-5f));
    info.localAABB = localBounds;
    TransformAABB(localBounds, matrix, info.worldAABB);
    RendererBecameVisible();
    // The transform and both boxes were filled in above, and UpdateTransformInfo is empty in this
    // class, so nothing is left to recompute.
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

void IntermediateRenderer::CopyCustomPropertiesFrom(const ShaderPropertySheet& sheet)
{
    ShaderPropertySheet* current = m_RendererData.m_CustomProperties;
    // Only the hashes are compared, so both must be up to date when this runs.
    if (current != nullptr && current->GetHash() == sheet.GetHash())
        return;
    if (current == nullptr)
        current = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    else if (current->GetRefCount() != 1)
    {
        // A count other than 1 means that someone else also holds the sheet, and writing into it
        // would change their properties too. The copy is made before the release because it reads
        // from the sheet being given up.
        ShaderPropertySheet* copy = QORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader, *current);
        current->Release();
        current = copy;
    }
    current->CopyFrom(sheet);
    m_RendererData.m_CustomProperties = current;
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, PPtr<Material> material, int layer,
                                          ShadowCastingMode castShadows, bool receiveShadows, int subsetIndex)
{
    m_Mesh = mesh;
    // Being in the mesh's user list is what brings OnAssetBoundsChanged and OnAssetDeleted to this
    // renderer.
    if (mesh != nullptr)
        mesh->AddIntermediateUser(m_MeshUserNode);
    // With 3 sub-meshes, 2 is kept, while 3 and -1 become 0. The sign is tested before the cast,
    // which would turn -1 into a huge index.
    m_SubsetIndex = mesh != nullptr && subsetIndex >= 0 && size_t(subsetIndex) < mesh->GetSubMeshCount() ? subsetIndex : 0;
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, castShadows, receiveShadows);
}

// Recomputes the world box from the mesh's new local box and the matrix stored at queue time. The
// list's copy is overwritten only if the remembered index is in range and that entry still names
// this renderer, so another renderer's bounds are not touched.
void MeshIntermediateRenderer::OnAssetBoundsChanged()
{
    if (m_Mesh == nullptr)
        return;
    TransformInfo& info = m_RendererData.m_TransformInfo;
    info.localAABB = m_Mesh->GetLocalAABB();
    TransformAABB(info.localAABB, info.worldMatrix, info.worldAABB);
    // Culling reads the list's copy of the bounds.
    if (m_QueuedList != nullptr && m_QueuedIndex < m_QueuedList->boundingBoxes.size() &&
        m_QueuedList->sceneNodes[m_QueuedIndex].renderer == this)
        m_QueuedList->boundingBoxes[m_QueuedIndex] = info.worldAABB;
}

void MeshIntermediateRenderer::OnAssetDeleted()
{
    // Once unlinked and without a mesh, the renderer makes AddAsRenderNode return early.
    m_MeshUserNode.RemoveFromList();
    m_Mesh = nullptr;
}

uint32_t MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source)
{
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr)
        return kNoIntermediateNode;
    mesh->CreateMeshIfNeeded();
    const uint32_t index = FlattenToRenderQueue(queue, source);
    if (index == kNoIntermediateNode)
        return kNoIntermediateNode;
    // On failure the node has already been released by SetMeshNodePayload, so there is nothing to
    // undo here.
    if (!DrawUtil::SetMeshNodePayload(queue, index, source, *mesh))
        return kNoIntermediateNode;
    RenderNode& node = queue.GetNode(index);
    node.batchFlags = uint32_t(kRenderNodeBatchable) | uint32_t(kRenderNodeNoExtraStream);
    return index;
}

MeshIntermediateRenderer* DrawMeshIntermediate(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material, int layer,
                                               ShadowCastingMode castShadows, bool receiveShadows, int subsetIndex, Camera* camera)
{
    const AABB bounds = mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    MeshIntermediateRenderer* renderer = new MeshIntermediateRenderer();
    renderer->Initialize(matrix, mesh, bounds, material, layer, castShadows, receiveShadows, subsetIndex);
    IntermediateRenderers& list = camera != nullptr ? camera->GetIntermediateRenderers() : GetRendererScene().GetIntermediateRenderers();
    // Add appends, so the count before the call is the index the new entry gets: with 5 renderers
    // queued, this one is entry 5. Reading it after Add would be one too high.
    renderer->SetQueuedEntry(&list, list.GetRendererCount());
    list.Add(renderer, renderer->GetLayer(), renderer->GetCachedWorldAABB());
    return renderer;
}

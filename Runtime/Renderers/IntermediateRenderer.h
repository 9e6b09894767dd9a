#pragma once
// Renderers that belong to no game object: a script's queued mesh draw lives for one frame in a
// camera's list (or the scene-wide one for every camera), is culled and turned into a render node
// like any renderer, and is deleted when the list is cleared after rendering.

#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Rendering/Culling/BaseRenderer.h"

#include <cstddef>

class Camera;
class Material;
struct IntermediateRenderers;
class ShaderPropertySheet;

class IntermediateRenderer : public BaseRenderer
{
public:
    IntermediateRenderer();
    ~IntermediateRenderer() override;

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // Layers outside 0..31 draw in layer 0; the renderer is visible at once and not dirty.
    void Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Material> material, int layer, ShadowCastingMode castShadows,
                    bool receiveShadows);

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return m_Material; }
    void UpdateTransformInfo() override {}
    // The world bounds computed when the draw was queued (and again when its mesh's bounds change).
    AABB& GetCachedWorldAABB() { return m_RendererData.m_TransformInfo.worldAABB; }

    // Draws with a private copy of the sheet; a sheet equal (by hash) to the copy already held is
    // not copied again. The caller computes the sheet's hash first.
    void CopyCustomPropertiesFrom(const ShaderPropertySheet& sheet);

private:
    PPtr<Material> m_Material;
    int m_Layer;
};

// Draws one sub-mesh of a mesh. The renderer is one of the mesh's intermediate users: bounds the
// mesh gets after the draw was queued (it grows, is recalculated or set) replace the queued
// bounds, and a mesh destroyed before the frame is rendered leaves a renderer that adds no node.
class MeshIntermediateRenderer : public IntermediateRenderer, public IntermediateMeshUser
{
public:
    MeshIntermediateRenderer() : m_MeshUserNode(this) {}

    // A sub-mesh index outside the mesh's sub-meshes draws sub-mesh 0.
    void Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, PPtr<Material> material, int layer,
                    ShadowCastingMode castShadows, bool receiveShadows, int subsetIndex);

    uint32_t AddAsRenderNode(RenderNodeQueue& queue, DeprecatedSourceData& source) override;
    int GetSubsetIndex(int) const override { return m_SubsetIndex; }
    Mesh* GetMesh() const { return m_Mesh; }
    void OnAssetBoundsChanged() override;
    void OnAssetDeleted() override;
    // The culling list entry that carries the renderer's world bounds (set when it is queued).
    void SetQueuedEntry(IntermediateRenderers* list, size_t index)
    {
        m_QueuedList = list;
        m_QueuedIndex = index;
    }

private:
    ListNode<IntermediateMeshUser> m_MeshUserNode;
    Mesh* m_Mesh = nullptr;
    int m_SubsetIndex = 0;
    IntermediateRenderers* m_QueuedList = nullptr;
    size_t m_QueuedIndex = 0;
};

// Queues a mesh draw for this frame: on the camera only, or on every camera when camera is null.
// Without a mesh the bounds are an empty box at the origin (and the renderer adds no node).
MeshIntermediateRenderer* DrawMeshIntermediate(const Matrix4x4f& matrix, Mesh* mesh, PPtr<Material> material, int layer,
                                               ShadowCastingMode castShadows, bool receiveShadows, int subsetIndex, Camera* camera);

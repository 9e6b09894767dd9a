#pragma once
// Projector: projects its material onto the objects inside its frustum (blob shadows, decals,
// cookies). While enabled it is in the render manager's projector list by render queue; when a
// camera's render nodes are built, each projector the camera sees adds one callback node that
// redraws its receivers with the projector's material and per-object projector matrices.

#include "Math/Geometry/Plane.h"
#include "Math/Matrix4x4.h"
#include "Objects/GameObjects/Behaviour.h"
#include "Rendering/SerializeRenderingTypes.h"
#include "Serialization/TransferPPtr.h"
#include "Shaders/Materials/Material.h"

#include <vector>

class RenderNodeQueue;

struct ProjectorMatrices
{
    Matrix4x4f projector;  // world to 0…1 texture coordinates
    Matrix4x4f distance;   // first row: view depth / far
    Matrix4x4f clip;       // first row: (depth - near) / (far - near)
    Matrix4x4f worldToClip;
};

class Projector : public Behaviour
{
    DECLARE_OBJECT_CLASS(Projector, Behaviour)
public:
    Projector(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Projector() override;

    static void InitializeClass();
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        transfer.Transfer(m_NearClipPlane, "m_NearClipPlane", 0x800);
        transfer.Transfer(m_FarClipPlane, "m_FarClipPlane", 0x800);
        transfer.Transfer(m_FieldOfView, "m_FieldOfView", 0x800);
        transfer.Transfer(m_AspectRatio, "m_AspectRatio");
        transfer.Transfer(m_Orthographic, "m_Orthographic");
        transfer.Align();
        transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
        transfer.Transfer(m_Material, "m_Material", 0x800);
        transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
    }

    float GetNearClipPlane() const { return m_NearClipPlane; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    float GetFieldOfView() const { return m_FieldOfView; }
    float GetAspectRatio() const { return m_AspectRatio; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    Material* GetMaterial() const { return m_Material.Dereference(); }
    // These run CheckConsistency after storing.
    void SetNearClipPlane(float value);
    void SetFarClipPlane(float value);
    void SetFieldOfView(float value);
    void SetAspectRatio(float value);
    void SetOrthographic(bool value);
    void SetOrthographicSize(float value);
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers.m_Bits = layers; }
    void SetMaterial(Material* material) { m_Material.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0); }

    // The render queue the projector is filed under: the material's, 2000 taken as 2501; 2501
    // without a material.
    int CalculateRenderQueue() const;
    void ComputeMatrices(ProjectorMatrices& out) const;
    // Adds the projector's callback node for the camera being rendered when it has receivers.
    bool AddRenderNode(RenderNodeQueue& queue, uint32_t cameraCullingMask);

private:
    float m_NearClipPlane;
    float m_FarClipPlane;
    float m_FieldOfView;
    float m_AspectRatio;
    bool m_Orthographic;
    float m_OrthographicSize;
    LayerBitField m_IgnoreLayers;
    PPtr<Material> m_Material;
};

// The scene nodes of the queue whose bounds touch the frustum and whose layer is not ignored.
void CollectProjectorReceivers(const RenderNodeQueue& queue, const Plane planes[6], uint32_t ignoreLayers, std::vector<uint32_t>& receivers);
// Adds the nodes of every projector of the render manager, in queue order, after the scene's
// nodes; returns how many were added.
uint32_t AddProjectorNodes(RenderNodeQueue& queue);
void RegisterProjectorClass();

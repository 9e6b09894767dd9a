#pragma once
// MeshFilter (class id 33): names the mesh a game object draws. It pushes its mesh reference into
// the game object's MeshRenderer whenever either side changes.

#include "Meshes/Mesh.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/TransferPPtr.h"

// Set by the legacy particles module: writes the mesh into a mesh particle emitter's "m_Mesh".
extern void (*gSetMeshParticleEmitterMesh)(Qorva::Component& emitter, PPtr<Mesh> mesh);

class MeshFilter : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(MeshFilter, Qorva::Component)
public:
    MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshFilter() override;

    static void InitializeClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetSharedMesh(PPtr<Mesh> mesh);
    void SetInstantiatedMesh(Mesh* mesh);
    // A copy of the mesh owned by this filter, made on first use, which then becomes the filter's mesh.
    Mesh* GetInstantiatedMesh();

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    static void OnDidAddComponent(void* receiver, int messageIndex, MessageData& data);
    void AssignMeshToRenderer();
    void PushMesh(bool onlyWhenDifferent);

    PPtr<Mesh> m_Mesh;
};

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh", 0x800);
}

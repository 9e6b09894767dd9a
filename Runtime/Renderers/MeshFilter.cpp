/*
 * Keeps the mesh reference of a game object and hands it on to the components that use it. Setting
 * a mesh pushes it to the MeshRenderer and, when the hook is set, to a mesh particle emitter;
 * loading and added components push it to the renderer only, and only when it differs.
 */
#include "Renderers/MeshFilter.h"

#include "Meshes/Mesh.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Renderers/MeshRenderer.h"
#include "Serialization/SafeBinaryRead.h"

IMPLEMENT_OBJECT_CLASS(MeshFilter, "MeshFilter", false, false)

MeshFilter::MeshFilter(MemLabelIdentifier label, ObjectCreationMode mode) : Qorva::Component(label, mode) {}

MeshFilter::~MeshFilter() {}

void (*gSetMeshParticleEmitterMesh)(Qorva::Component& emitter, PPtr<Mesh> mesh) = nullptr;

// Pushes m_Mesh to the game object's MeshRenderer (exact class).
void MeshFilter::PushMesh(bool onlyWhenDifferent)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    // Matches the exact class, so a renderer of a derived class does not get the mesh.
    if (Qorva::Component* component = go->QueryComponentExactTypeImplementation(kClassIDMeshRenderer))
    {
        MeshRenderer* renderer = static_cast<MeshRenderer*>(component);
        if (!onlyWhenDifferent || renderer->GetSharedMesh() != m_Mesh)
            renderer->SetSharedMesh(m_Mesh);
    }
}

void MeshFilter::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    // Pushes even an equal reference, so the renderer resolves it to a mesh pointer again.
    PushMesh(false);
    // A mesh particle emitter on the game object emits from the filter's new mesh.
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && gSetMeshParticleEmitterMesh != nullptr)
        if (Qorva::Component* emitter = go->QueryComponentImplementation(kClassIDMeshParticleEmitter))
            gSetMeshParticleEmitterMesh(*emitter, m_Mesh);
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh) { SetSharedMesh(PPtr<Mesh>(mesh)); }

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* instantiated = Mesh::GetInstantiatedMesh(m_Mesh, *this);
    const int id = instantiated != nullptr ? instantiated->GetInstanceID() : 0;
    // Comparing ids means that only a call that yields another mesh pushes it; a null result
    // counts as id 0 and clears the reference.
    if (id != m_Mesh.GetInstanceID())
        SetSharedMesh(PPtr<Mesh>::FromInstanceID(id));
    return instantiated;
}

void MeshFilter::AssignMeshToRenderer() { PushMesh(true); }

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::OnDidAddComponent(void* receiver, int, MessageData&)
{
    // Whichever component came first, the renderer gets the mesh: one added after the filter is
    // served here.
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

void MeshFilter::InitializeClass()
{
    // Older files named the field after the level-of-detail mesh it once was.
    RegisterAllowNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
    GameObject::RegisterMessageHandler(kClassIDMeshFilter, kDidAddComponent, &MeshFilter::OnDidAddComponent, kClassIDComponent);
}

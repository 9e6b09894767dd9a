#pragma once
// MeshCollider (class id 64): a collision shape made from a Mesh, as its convex hull or as the
// triangle mesh itself. Where the kit's mesh scale can express the world scale the shape holds
// the mesh's shared kit mesh; otherwise the collider cooks a private, pre-scaled one and releases
// it with the shape. Concave meshes take no non-kinematic body and are never triggers.

#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Objects/BaseClasses/LinkedList.h"
#include "Physics/Collider.h"

class Mesh;

class MeshCollider : public Collider
{
    DECLARE_OBJECT_CLASS(MeshCollider, Collider)
public:
    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshCollider() override;
    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Create(Rigidbody* ignore) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int mask) override;
    void SetIsTrigger(bool trigger) override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void SetSharedMesh(int meshInstanceID);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    // Whether the shape holds the mesh's shared kit mesh (false for a private one or none).
    bool UsesSharedKitMesh() const { return m_Shape != nullptr && m_SharedMesh; }
    // The kit mesh of the shape's geometry and its scale; false without a mesh shape.
    bool GetShapeMesh(void*& kitMesh, PxVec3& scale) const;

private:
    static void OnDidDeleteMesh(void* receiver, int messageIndex, MessageData& data);
    static void OnDidModifyMesh(void* receiver, int messageIndex, MessageData& data);
    void* GetKitMesh(PxVec3& scale);
    void CreateMeshShape(void* kitMesh, Rigidbody* ignore, const PxVec3& scale);
    void UnlinkMesh();
    static void ReleaseKitMesh(bool convex, void* kitMesh);

    bool m_Convex;
    PPtr<Mesh> m_Mesh;
    int m_BuiltMeshID;
    bool m_SharedMesh;
    bool m_MeshModified;
    ListNode<Object> m_MeshUser;
    PendingShapeReport m_Report;
};

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Convex, "m_Convex");
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

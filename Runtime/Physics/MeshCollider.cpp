/*
 * Builds and maintains the collision shape of a mesh. Create is the centre: it drops the old
 * shape, GetKitMesh picks the mesh's shared kit mesh or cooks a private one, and CreateMeshShape
 * turns that into a shape or posts a refusal. AwakeFromLoad, SetSharedMesh, SetConvex and
 * TransformChanged lead into it, while ScaleChanged swaps the geometry of an existing shape.
 * m_SharedMesh records which kind of kit mesh is held, so that Cleanup and ScaleChanged release
 * private ones only.
 */
#include "Physics/MeshCollider.h"

#include "Foundation/Log/Log.h"
#include "Math/Matrix3x3.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Physics/MeshCooking.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"
#include "Renderers/MeshFilter.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(MeshCollider, "MeshCollider", false, true)

namespace
{
const char* const kConcaveBodyMessage =
    "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Qorva 5.\nIf you want to use a non-convex mesh either make "
    "the Rigidbody kinematic or remove the Rigidbody component.";
const char* const kConcaveTriggerMessage =
    "Non-convex MeshCollider cannot be used as a trigger in Qorva 5.\nIf you want to use this mesh as a trigger you have to make the "
    "MeshCollider convex.";
const char* const kConcaveTriggerError = "Triggers on concave MeshColliders are not supported";
}  // namespace

// m_MeshModified starts true, so a collider that was never built does not count as up to date.
MeshCollider::MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Convex(false), m_BuiltMeshID(0), m_SharedMesh(false), m_MeshModified(true), m_MeshUser(this),
      m_Report(this, kConcaveBodyMessage, false)
{
}

MeshCollider::~MeshCollider() {}

void MeshCollider::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDMeshCollider, kDidDeleteMesh, &MeshCollider::OnDidDeleteMesh, kClassIDMesh);
    GameObject::RegisterMessageHandler(kClassIDMeshCollider, kDidModifyMesh, &MeshCollider::OnDidModifyMesh, 0);
}

void MeshCollider::OnDidDeleteMesh(void* receiver, int, MessageData&) { static_cast<MeshCollider*>(static_cast<Object*>(receiver))->Cleanup(); }

// Only marks the change; the shape stays as it is until AwakeFromLoad, or SetSharedMesh with the
// same mesh, sees the flag and rebuilds.
void MeshCollider::OnDidModifyMesh(void* receiver, int, MessageData&) { static_cast<MeshCollider*>(static_cast<Object*>(receiver))->m_MeshModified = true; }

void MeshCollider::Reset()
{
    Super::Reset();
    if (GameObject* go = GetGameObjectPtr())
        if (MeshFilter* filter = static_cast<MeshFilter*>(go->QueryComponentExactTypeImplementation(kClassIDMeshFilter)))
            if (m_Mesh.GetInstanceID() == 0)
            {
                const PPtr<Mesh> mesh = filter->GetSharedMesh();
                // m_Mesh is still empty here, so this asks whether the filter has a mesh at all.
                if (mesh.GetInstanceID() != m_Mesh.GetInstanceID())
                {
                    m_Mesh = mesh;
                    if (go->IsActive())
                        Create(nullptr);
                }
            }
    m_Convex = false;
    m_MeshModified = true;
}

void MeshCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        // Loading writes m_Convex directly, so the flag can disagree with the geometry already
        // built; SetConvex then rebuilds the shape.
        if (m_Convex != (m_Shape->getGeometryType() == PxGeometryType::eCONVEXMESH))
            SetConvex(m_Convex);
        // The shape is tested again because SetConvex may have left none. After a successful
        // rebuild the ID matches and the flag is clear, so Create does not run twice.
        if (m_Shape != nullptr && (m_Mesh.GetInstanceID() != m_BuiltMeshID || m_MeshModified) && IsActive())
            Create(nullptr);
    }
    Super::AwakeFromLoad(mode);
}

// Both list nodes are members of this object, so they must leave the mesh's user list and the
// pending reports before the object goes away.
void MeshCollider::UnlinkMesh()
{
    m_MeshUser.RemoveFromList();
    m_Report.link.RemoveFromList();
}

void MeshCollider::MainThreadCleanup()
{
    UnlinkMesh();
    Super::MainThreadCleanup();
}

// The pointer carries no type, so convex must say which class it really is. Once the kit is down
// nothing is released.
void MeshCollider::ReleaseKitMesh(bool convex, void* kitMesh)
{
    if (kitMesh == nullptr || !IsPhysicsKitUp())
        return;
    if (convex)
        static_cast<PxConvexMesh*>(kitMesh)->release();
    else
        static_cast<PxTriangleMesh*>(kitMesh)->release();
}

// On false, kitMesh is null and scale is left as the caller had it.
bool MeshCollider::GetShapeMesh(void*& kitMesh, PxVec3& scale) const
{
    kitMesh = nullptr;
    if (m_Shape == nullptr)
        return false;
    PxConvexMeshGeometry convex;
    PxTriangleMeshGeometry triangles;
    if (m_Shape->getConvexMeshGeometry(convex))
    {
        kitMesh = convex.convexMesh;
        scale = convex.scale.scale;
    }
    else if (m_Shape->getTriangleMeshGeometry(triangles))
    {
        kitMesh = triangles.triangleMesh;
        scale = triangles.scale.scale;
    }
    return kitMesh != nullptr;
}

void MeshCollider::Cleanup()
{
    UnlinkMesh();
    if (m_Shape != nullptr)
    {
        // The kit mesh, its kind and the shared flag are read before Collider::Cleanup, since the
        // shape cannot be asked afterwards. A private mesh is released last, when the shape no
        // longer uses it.
        void* kitMesh = nullptr;
        PxVec3 scale;
        GetShapeMesh(kitMesh, scale);
        const bool convex = m_Shape->getGeometryType() == PxGeometryType::eCONVEXMESH;
        const bool shared = m_SharedMesh;
        Collider::Cleanup();
        if (!shared)
            ReleaseKitMesh(convex, kitMesh);
    }
    m_MeshModified = false;
}

// Returns null for a missing or empty mesh, an unreadable one that needs baking, or a failed cook.
// On the way it sets m_SharedMesh, so a caller that keeps its old shape must restore that flag.
void* MeshCollider::GetKitMesh(PxVec3& scale)
{
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() <= 0)
        return nullptr;
    Transform& transform = *GetGameObject().QueryComponentTransform();
    const Matrix3x3f w = transform.GetWorldScale();
    const int type = transform.GetTransformType();
    bool plain = (type & 0x2) == 0;
    // Without bit 0x2 the matrix is not examined. With it, the kit's per-axis scale serves only if
    // the axes stay unskewed and unmirrored: a diagonal of (2, 1, 0.5) with zeros elsewhere stays
    // plain, while a diagonal of (-1, 1, 1) or an off-diagonal of 0.02 leads to baking.
    if (!plain)
    {
        plain = true;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                if (row != col ? std::fabs(w.Get(row, col)) > 0.01f : w.Get(row, col) < 0.0f)
                    plain = false;
    }
    if (plain && !mesh->GetCollisionMeshData().IsSharedPhysicsMeshDirty())
    {
        scale = PxVec3(w.Get(0, 0), w.Get(1, 1), w.Get(2, 2));
        m_SharedMesh = true;
        return m_Convex ? mesh->GetSharedPxConvexMesh() : mesh->GetSharedPxMesh();
    }
    if (!mesh->GetIsReadable())
    {
        ErrorStringObject("This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform.", this);
        return nullptr;
    }
    // Only the upper 3x3 part is filled, so no translation is baked in; position is left to the
    // shape's pose. The shape scale is then 1, or the scale would count twice.
    Matrix4x4f baked = Matrix4x4f::identity;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            baked.Get(row, col) = w.Get(row, col);
    m_SharedMesh = false;
    scale = PxVec3(1, 1, 1);
    return CreateKitMesh(*mesh, m_Convex, baked, type);
}

void MeshCollider::Create(Rigidbody* ignore)
{
    if (m_Shape != nullptr)
        Cleanup();
    m_BuiltMeshID = m_Mesh.GetInstanceID();
    PxVec3 scale;
    void* kitMesh = GetKitMesh(scale);
    if (kitMesh == nullptr)
        return;
    Mesh* mesh = m_Mesh;
    // Cleanup runs only when there was a shape. After a refused concave mesh the node may still be
    // linked, so it is taken out before being added again.
    m_MeshUser.RemoveFromList();
    mesh->AddObjectUser(m_MeshUser);
    CreateMeshShape(kitMesh, ignore, scale);
    m_MeshModified = false;
    // A private mesh that found no shape is not kept.
    if (m_Shape == nullptr && !m_SharedMesh)
        ReleaseKitMesh(m_Convex, kitMesh);
}

// A convex mesh goes straight to a shape. A concave one is refused on a non-kinematic body or as a
// trigger, the body message winning when both apply; m_Shape then stays null and Create releases a
// private mesh.
void MeshCollider::CreateMeshShape(void* kitMesh, Rigidbody* ignore, const PxVec3& scale)
{
    // Withdraws a report still pending from an earlier attempt, which this attempt may have made
    // untrue.
    m_Report.link.RemoveFromList();
    if (m_Convex)
    {
        CreateShape(PxConvexMeshGeometry(static_cast<PxConvexMesh*>(kitMesh), PxMeshScale(scale)), ignore);
        return;
    }
    Rigidbody* body = FindAttachedRigidbody(ignore);
    const char* refusal = nullptr;
    if (body != nullptr && !body->GetIsKinematic())
        refusal = kConcaveBodyMessage;
    else if (m_IsTrigger)
        refusal = kConcaveTriggerMessage;
    if (refusal != nullptr)
    {
        m_Report.message = refusal;
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->PostShapeReport(m_Report);
        return;
    }
    CreateShape(PxTriangleMeshGeometry(static_cast<PxTriangleMesh*>(kitMesh), PxMeshScale(scale)), ignore);
}

// Swaps mesh and scale inside the existing shape instead of building a new one.
void MeshCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    void* oldMesh = nullptr;
    PxVec3 oldScale;
    GetShapeMesh(oldMesh, oldScale);
    const bool oldShared = m_SharedMesh;
    PxVec3 scale;
    void* kitMesh = GetKitMesh(scale);
    if (kitMesh == nullptr)
    {
        WarningStringObject("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.", this);
        // GetKitMesh may have changed the flag before failing. The shape still holds the old mesh,
        // so the old flag must come back or Cleanup would release wrongly.
        m_SharedMesh = oldShared;
        return;
    }
    if (m_Convex)
    {
        PxConvexMeshGeometry geometry;
        m_Shape->getConvexMeshGeometry(geometry);
        geometry.convexMesh = static_cast<PxConvexMesh*>(kitMesh);
        geometry.scale.scale = scale;
        m_Shape->setGeometry(geometry);
    }
    else
    {
        PxTriangleMeshGeometry geometry;
        m_Shape->getTriangleMeshGeometry(geometry);
        geometry.triangleMesh = static_cast<PxTriangleMesh*>(kitMesh);
        geometry.scale.scale = scale;
        m_Shape->setGeometry(geometry);
    }
    // Only now has the shape let go of the old mesh.
    if (!oldShared)
        ReleaseKitMesh(m_Convex, oldMesh);
}

void MeshCollider::TransformChanged(int mask)
{
    Collider::TransformChanged(mask);
    // A collider without a shape gets another try on each transform change, since a new scale can
    // make a failed cook succeed.
    if (m_Shape == nullptr)
    {
        if (IsActive() && m_Enabled)
            Create(nullptr);
        return;
    }
    if (mask & kChangeScale)
        ScaleChanged();
    PxRigidActor& actor = *m_Shape->getActor();
    if (Rigidbody* body = static_cast<Rigidbody*>(actor.userData))
    {
        PxTransform pose;
        if (ComputeShapePoseOnBody(*body, pose))
            SetShapeLocalPose(actor, pose);
        // A collider on a child object shifts the body's mass whenever it moves; one on the body's
        // own object matters only when its scale changes.
        if (&body->GetGameObject() != &GetGameObject() || (mask & kChangeScale))
            body->UpdateMassDistribution();
    }
    else
        SetStaticPose();
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    if (trigger && !m_Convex)
    {
        ErrorStringObject(kConcaveTriggerError, this);
        return;
    }
    Collider::SetIsTrigger(trigger);
}

void MeshCollider::SetSharedMesh(int meshInstanceID)
{
    if (meshInstanceID == m_BuiltMeshID && !m_MeshModified)
        return;
    m_Mesh = PPtr<Mesh>::FromInstanceID(meshInstanceID);
    if (IsActive() && m_Enabled)
        Create(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    // A trigger cannot turn concave, the mirror of the check in SetIsTrigger, so the order in
    // which the two are set matters.
    if (m_IsTrigger && !convex)
    {
        ErrorStringObject(kConcaveTriggerError, this);
        return;
    }
    m_Convex = convex;
    if (IsActive() && m_Enabled)
        Create(nullptr);
}

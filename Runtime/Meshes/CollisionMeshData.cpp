/*
 * Creates a mesh's two physics meshes on first request and caches them, so later requests get the
 * same handle. Loading can build them ahead of time through the same getters.
 */
#include "Meshes/CollisionMeshData.h"


void* CollisionMeshData::GetSharedNxMesh(Mesh& mesh)
{
    // A failed creation leaves the pointer null, so the next request tries again.
    if (m_TriangleMesh == nullptr && GetIPhysics() != nullptr)
        m_TriangleMesh = GetIPhysics()->CreateKitMesh(mesh, false, Matrix4x4f::identity, 0);
    return m_TriangleMesh;
}

void* CollisionMeshData::GetSharedNxConvexMesh(Mesh& mesh)
{
    if (m_ConvexMesh == nullptr && GetIPhysics() != nullptr)
        m_ConvexMesh = GetIPhysics()->CreateKitMesh(mesh, true, Matrix4x4f::identity, 0);
    return m_ConvexMesh;
}

void CollisionMeshData::AwakeFromLoadThreaded(Mesh& mesh, int usageFlags)
{
    if (GetIPhysics() == nullptr)
        return;
    if (m_TriangleMesh == nullptr && (usageFlags & 4) != 0)
        GetSharedNxMesh(mesh);
    if (m_ConvexMesh == nullptr && (usageFlags & 2) != 0)
        GetSharedNxConvexMesh(mesh);
}

void CollisionMeshData::Cleanup()
{
    if (m_TriangleMesh != nullptr)
    {
        // The handle is cleared even when no physics module is there to release it, so a repeated
        // Cleanup does nothing.
        if (GetIPhysics())
            GetIPhysics()->ReleaseTriangleMesh(m_TriangleMesh);
        m_TriangleMesh = nullptr;
    }
    if (m_ConvexMesh != nullptr)
    {
        if (GetIPhysics())
            GetIPhysics()->ReleaseConvexMesh(m_ConvexMesh);
        m_ConvexMesh = nullptr;
    }
}

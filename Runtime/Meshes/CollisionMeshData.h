#pragma once
// The physics meshes cooked from a mesh for mesh colliders, cached per mesh and shared by every
// collider that uses it. The physics module makes and releases them through IPhysics; without a
// physics module nothing here is ever asked for.

#include "Math/Matrix4x4.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <cstddef>

class Mesh;

// The physics module is IPhysics (GetIPhysics) of the module interfaces; null in this player.

class CollisionMeshData
{
public:
    CollisionMeshData() : m_ConvexMesh(nullptr), m_TriangleMesh(nullptr), m_Dirty(false) {}
    ~CollisionMeshData() { Cleanup(); }
    CollisionMeshData(const CollisionMeshData&) = default;
    CollisionMeshData& operator=(const CollisionMeshData&) = default;

    void* GetSharedNxMesh(Mesh& mesh);
    void* GetSharedNxConvexMesh(Mesh& mesh);
    // Loading thread: cooks what the usage flags ask for (4 triangle mesh, 2 convex mesh).
    void AwakeFromLoadThreaded(Mesh& mesh, int usageFlags);
    void VertexDataHasChanged()
    {
        if (m_ConvexMesh != nullptr || m_TriangleMesh != nullptr)
            m_Dirty = true;
    }
    bool IsSharedPhysicsMeshDirty() const { return m_Dirty; }
    void Cleanup();

    // Fills a handle from baked bytes (the readers).
    void SetBakedTriangleMesh(void* mesh) { m_TriangleMesh = mesh; }
    void SetBakedConvexMesh(void* mesh) { m_ConvexMesh = mesh; }
    void* GetTriangleMesh() const { return m_TriangleMesh; }
    void* GetConvexMesh() const { return m_ConvexMesh; }

private:
    void* m_ConvexMesh;
    void* m_TriangleMesh;
    bool m_Dirty;
};

#pragma once
// The kit's cooked meshes over Bullet (internal to the kit): the cooked byte form, the triangle mesh
// with its bounding-volume tree, the convex hull, and the services of the kit they use.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <LinearMath/btAlignedObjectArray.h>

class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;
struct btTriangleInfoMap;
class btManifoldPoint;
struct btCollisionObjectWrapper;

// The kit's allocator, error reports, operation recorder and object numbers (BulletKit.cpp).
void* BulletKitAllocate(size_t size);
void BulletKitFree(void* block);
void BulletKitReport(PxErrorCode::Enum code, const char* message, int line, const char* file = __builtin_FILE());
void BulletKitRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
unsigned BulletKitNextId();

// Shared by the shapes that use it: released when its owner and every shape have let it go.
class BulletMeshReferences
{
public:
    void Acquire() { ++m_References; }
    // True when the last reference went.
    bool Drop() { return --m_References == 0; }
private:
    int m_References = 1;
};

class BulletTriangleMesh : public PxTriangleMesh, public BulletMeshReferences
{
public:
    explicit BulletTriangleMesh(unsigned id);
    ~BulletTriangleMesh() override;
    void release() override;
    PxU32 getNbVertices() const override { return (PxU32)vertices.size(); }
    const PxVec3* getVertices() const override { return vertices.size() ? &vertices[0] : nullptr; }
    PxU32 getNbTriangles() const override { return (PxU32)(triangles.size() / 3); }
    const void* getTriangles() const override { return triangles.size() ? &triangles[0] : nullptr; }
    PxU32 getTriangleMeshFlags() const override { return PxTriangleMeshFlag::e16_BIT_INDICES; }
    const PxU32* getTrianglesRemap() const override { return remap.size() ? &remap[0] : nullptr; }
    PxBounds3 getLocalBounds() const override { return bounds; }
    // Builds the tree once the arrays are filled, and the angles at the triangles' shared edges
    // (with them, a shape sliding or rolling over an inner edge of a flat part meets no bump).
    void Build();
    btBvhTriangleMeshShape* Tree() const { return m_Tree; }
    unsigned Id() const { return m_Id; }

    btAlignedObjectArray<PxVec3> vertices;
    btAlignedObjectArray<uint16_t> triangles;
    btAlignedObjectArray<PxU32> remap;
    PxBounds3 bounds;

private:
    unsigned m_Id;
    btTriangleIndexVertexArray* m_Arrays = nullptr;
    btBvhTriangleMeshShape* m_Tree = nullptr;
    btTriangleInfoMap* m_EdgeAngles = nullptr;
};

class BulletConvexMesh : public PxConvexMesh, public BulletMeshReferences
{
public:
    explicit BulletConvexMesh(unsigned id);
    ~BulletConvexMesh() override;
    void release() override;
    PxU32 getNbVertices() const override { return (PxU32)vertices.size(); }
    const PxVec3* getVertices() const override { return vertices.size() ? &vertices[0] : nullptr; }
    PxU32 getNbTriangles() const override { return (PxU32)(triangles.size() / 3); }
    const uint16_t* getTriangles() const override { return triangles.size() ? &triangles[0] : nullptr; }
    PxBounds3 getLocalBounds() const override { return bounds; }
    unsigned Id() const { return m_Id; }
    // The mass properties of the hull scaled along its axes at unit density: the enclosed volume,
    // its centroid and the inertia tensor about the centroid (row-major 3x3), all in mesh space.
    float MassProperties(const PxVec3& scale, PxVec3& centroid, double inertia[9]) const;

    btAlignedObjectArray<PxVec3> vertices;
    btAlignedObjectArray<uint16_t> triangles;
    PxBounds3 bounds;

private:
    unsigned m_Id;
};

// A contact point was made: one against a triangle of a triangle mesh takes the normal of the
// face it touches where it lies on an inner edge, instead of the edge's. Always true.
bool BulletMeshContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* a, int partA, int indexA,
                            const btCollisionObjectWrapper* b, int partB, int indexB);

// Reads cooked bytes (every count and index checked against what follows); null after a report.
BulletTriangleMesh* BulletReadTriangleMesh(PxInputStream& stream);
BulletConvexMesh* BulletReadConvexMesh(PxInputStream& stream);
// The physics object's end: every mesh still alive goes.
void BulletReleaseAllMeshes();
// A mesh's use by a shape ends (it goes when nothing else holds it).
void BulletReleaseMeshUse(PxConvexMesh* convex, PxTriangleMesh* triangles);

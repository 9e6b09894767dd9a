/*
 * Cooks point and triangle descriptions into a byte stream, reads such streams back into live
 * meshes, and corrects contacts made against mesh triangles. Both cooking methods end in WriteMesh
 * and both readers go through ReadMesh, so those two must agree on the layout byte for byte. A
 * triangle mesh becomes usable to Bullet only after Build, which follows a successful read and
 * leaves Bullet pointing into the mesh's own arrays. Meshes enter a global list in their
 * constructor and leave it in their destructor; they go when Drop returns true, or when
 * BulletReleaseAllMeshes empties the lists. The contact code at the end relies on the edge angles
 * that Build generates.
 */
#include "Platform/PhysicsKit/BulletMeshes.h"
#include "Platform/PhysicsKit/BulletHeightFields.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btManifoldPoint.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstring>
#include <new>

// The cooked form, little-endian: magic "QKMS", version, kind (1 triangles, 2 convex), the vertex
// and triangle counts, the vertices (three floats each), the triangles (three 16-bit indices each,
// padded to 4 bytes), and for a triangle mesh the source triangle of each.
namespace
{
const PxU32 kMagic = 0x534D4B51u;
// ReadMesh accepts this exact number only, so a change to the layout in WriteMesh needs a new
// value here, and streams cooked before it must then be cooked again.
const PxU32 kVersion = 1;
const PxU32 kKindTriangles = 1, kKindConvex = 2;
// 268,435,456 bytes. The bound also keeps sizes and index counts within the int that Bullet's
// arrays count with.
const size_t kMaxCookedBytes = 256u << 20;

// Every live mesh, so that the physics object takes those left along when it goes.
btAlignedObjectArray<BulletTriangleMesh*> gTriangleMeshes;
btAlignedObjectArray<BulletConvexMesh*> gConvexMeshes;

// Pairs with MeshDelete: the memory comes from the kit's allocator, so a plain delete on such an
// object would hand it to the wrong heap.
template<class T, class... Args>
T* MeshNew(Args&&... args)
{
    return new (BulletKitAllocate(sizeof(T))) T(static_cast<Args&&>(args)...);
}

// T must be the object's full type, since its address is what goes back to the allocator. When an
// object passes itself, nothing may touch it afterwards.
template<class T>
void MeshDelete(T* object)
{
    object->~T();
    BulletKitFree(object);
}

// Failure is sticky: after one short write m_Ok stays false and later calls write nothing, so
// WriteMesh can issue all its writes and check once at the end.
class Writer
{
public:
    explicit Writer(PxOutputStream& out) : m_Out(out) {}
    void Bytes(const void* data, size_t size)
    {
        if (m_Ok && size > 0)
            m_Ok = m_Out.write(data, (PxU32)size) == size;
    }
    void U32(PxU32 v) { Bytes(&v, 4); }
    bool Ok() const { return m_Ok; }
private:
    PxOutputStream& m_Out;
    bool m_Ok = true;
};

// A cursor over bytes it does not own; they must outlive it. A read that asks for more than is
// left fails without moving the cursor.
class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool Bytes(void* out, size_t size)
    {
        // m_At never passes m_Size, so the subtraction cannot wrap; adding size to m_At instead
        // could overflow for a huge size.
        if (size > m_Size - m_At)
            return false;
        std::memcpy(out, m_Data + m_At, size);
        m_At += size;
        return true;
    }
    bool U32(PxU32& v) { return Bytes(&v, 4); }
    size_t Left() const { return m_Size - m_At; }
private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

PxBounds3 BoundsOf(const btAlignedObjectArray<PxVec3>& points)
{
    PxBounds3 b;
    // The box starts inside out, so the first point sets both corners. With no points it would
    // stay inverted; ReadMesh rejects a vertex count of zero before it gets here.
    b.minimum = PxVec3(3.4e38f);
    b.maximum = PxVec3(-3.4e38f);
    for (int i = 0; i < points.size(); ++i)
    {
        const PxVec3& p = points[i];
        b.minimum = PxVec3(std::fmin(b.minimum.x, p.x), std::fmin(b.minimum.y, p.y), std::fmin(b.minimum.z, p.z));
        b.maximum = PxVec3(std::fmax(b.maximum.x, p.x), std::fmax(b.maximum.y, p.y), std::fmax(b.maximum.z, p.z));
    }
    return b;
}

PxVec3 PointAt(const PxBoundedData& points, PxU32 i)
{
    // The stride is in bytes and may exceed 12 when points are interleaved with other data. The
    // product is taken in size_t so that it does not wrap at 32 bits.
    const float* f = reinterpret_cast<const float*>(static_cast<const uint8_t*>(points.data) + (size_t)i * points.stride);
    return PxVec3(f[0], f[1], f[2]);
}

// A null remap leaves that section out, as for convex meshes. One triangle on three vertices with
// a remap takes 20 bytes of header, 36 of vertices, 6 of indices, 2 of padding and 4 of remap, 68
// in all.
bool WriteMesh(PxOutputStream& stream, PxU32 kind, const btAlignedObjectArray<PxVec3>& vertices, const btAlignedObjectArray<uint16_t>& triangles,
               const btAlignedObjectArray<PxU32>* remap)
{
    Writer w(stream);
    w.U32(kMagic);
    w.U32(kVersion);
    w.U32(kind);
    w.U32((PxU32)vertices.size());
    w.U32((PxU32)(triangles.size() / 3));
    for (int i = 0; i < vertices.size(); ++i)
        w.Bytes(&vertices[i], 12);
    if (triangles.size() > 0)
        w.Bytes(&triangles[0], triangles.size() * 2);
    // Two indices fill four bytes, so only an odd index count leaves a gap: 3 triangles are 9
    // indices, 18 bytes, padded to 20.
    if (triangles.size() % 2)
    {
        const uint16_t pad = 0;
        w.Bytes(&pad, 2);
    }
    if (remap != nullptr && remap->size() > 0)
        w.Bytes(&(*remap)[0], remap->size() * 4);
    return w.Ok();
}

// Everything the stream holds, bounded.
bool ReadAll(PxInputStream& stream, btAlignedObjectArray<uint8_t>& bytes)
{
    uint8_t chunk[4096];
    for (;;)
    {
        const PxU32 n = stream.read(chunk, sizeof(chunk));
        // A read of zero bytes is the end of the stream. A stream that returned an error as zero
        // would look merely short, and the size check in ReadMesh would then refuse it.
        if (n == 0)
            return true;
        // A count larger than the chunk would make the copy below read past the buffer, so such a
        // stream is refused.
        if (n > sizeof(chunk) || bytes.size() + n > kMaxCookedBytes)
            return false;
        const int at = bytes.size();
        bytes.resize(at + (int)n);
        std::memcpy(&bytes[at], chunk, n);
    }
}

// Fills the mesh in place and may return false with it half filled, so the caller must discard the
// mesh on failure. The remap argument decides whether a remap section is expected.
template<class Mesh>
bool ReadMesh(PxInputStream& stream, PxU32 wantedKind, Mesh& mesh, btAlignedObjectArray<PxU32>* remap)
{
    btAlignedObjectArray<uint8_t> bytes;
    if (!ReadAll(stream, bytes))
        return false;
    Reader r(bytes.size() ? &bytes[0] : nullptr, bytes.size());
    PxU32 magic = 0, version = 0, kind = 0, vertexCount = 0, triangleCount = 0;
    if (!r.U32(magic) || !r.U32(version) || !r.U32(kind) || !r.U32(vertexCount) || !r.U32(triangleCount))
        return false;
    // The vertex limit is what a 16-bit index can address, 0 to 65535. Refusing zero counts lets
    // the code below and Build take the address of the first element.
    if (magic != kMagic || version != kVersion || kind != wantedKind || vertexCount == 0 || vertexCount > 65536 || triangleCount == 0)
        return false;
    const size_t indexBytes = (size_t)triangleCount * 6;
    // The index bytes are a multiple of 6, so the remainder by 4 is 0 or 2, and adding it rounds
    // up to a multiple of 4: 6 becomes 8, 12 stays 12.
    const size_t padded = indexBytes + (indexBytes % 4);
    const size_t needed = (size_t)vertexCount * 12 + padded + (remap != nullptr ? (size_t)triangleCount * 4 : 0);
    // The sizes must match exactly, trailing bytes included. This check comes before any resize,
    // so a false count cannot cause a large allocation, and it is why the results of the reads
    // below need no test.
    if (needed != r.Left())
        return false;
    mesh.vertices.resize((int)vertexCount);
    for (PxU32 i = 0; i < vertexCount; ++i)
    {
        r.Bytes(&mesh.vertices[(int)i], 12);
        if (!mesh.vertices[(int)i].isFinite())
            return false;
    }
    mesh.triangles.resize((int)(triangleCount * 3));
    r.Bytes(&mesh.triangles[0], indexBytes);
    uint8_t pad[2];
    r.Bytes(pad, padded - indexBytes);
    // Bullet and MassProperties index the vertices with these values without a check of their own,
    // so one out of range must stop the read here.
    for (int i = 0; i < mesh.triangles.size(); ++i)
        if (mesh.triangles[i] >= vertexCount)
            return false;
    if (remap != nullptr)
    {
        remap->resize((int)triangleCount);
        r.Bytes(&(*remap)[0], (size_t)triangleCount * 4);
    }
    mesh.bounds = BoundsOf(mesh.vertices);
    return true;
}

class BulletCooking : public PxCooking
{
public:
    explicit BulletCooking(const PxCookingParams& params) : m_Params(params) {}
    void release() override { MeshDelete(this); }
    void setParams(const PxCookingParams& params) override { m_Params = params; }
    const PxCookingParams& getParams() override { return m_Params; }
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) override;
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) override;
private:
    PxCookingParams m_Params;
};

// Shared by both cooking methods. A stride under 12 would make points overlap, and a point that is
// not finite would spoil the bounds and the hull.
bool ValidPoints(const PxBoundedData& points)
{
    if (points.data == nullptr || points.count == 0 || points.count > 65536 || points.stride < 12)
        return false;
    for (PxU32 i = 0; i < points.count; ++i)
        if (!PointAt(points, i).isFinite())
            return false;
    return true;
}

bool BulletCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream)
{
    BulletKitRecord("cooking.cookTriangleMesh(%u points, %u triangles, flags %u)", desc.points.count, desc.triangles.count, desc.flags);
    if (!ValidPoints(desc.points) || desc.triangles.data == nullptr || desc.triangles.count == 0 || !(desc.flags & PxMeshFlag::e16_BIT_INDICES) ||
        desc.triangles.stride < 6)
    {
        BulletKitReport(PxErrorCode::eINVALID_PARAMETER, "invalid triangle mesh description", __LINE__);
        return false;
    }
    btAlignedObjectArray<PxVec3> vertices;
    vertices.resize((int)desc.points.count);
    for (PxU32 i = 0; i < desc.points.count; ++i)
        vertices[(int)i] = PointAt(desc.points, i);
    btAlignedObjectArray<uint16_t> triangles;
    btAlignedObjectArray<PxU32> remap;
    // Flipping swaps a triangle's last two corners, so (0, 1, 2) is stored as (0, 2, 1) and its
    // normal turns over while its first corner stays.
    const bool flip = (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0;
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
    {
        const uint16_t* tri = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(desc.triangles.data) + (size_t)t * desc.triangles.stride);
        if (tri[0] >= desc.points.count || tri[1] >= desc.points.count || tri[2] >= desc.points.count)
        {
            BulletKitReport(PxErrorCode::eINVALID_PARAMETER, "a triangle index is not below the point count", __LINE__);
            return false;
        }
        // Degenerate triangles are dropped; the remap keeps where the others came from.
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
            continue;
        triangles.push_back(tri[0]);
        triangles.push_back(flip ? tri[2] : tri[1]);
        triangles.push_back(flip ? tri[1] : tri[2]);
        // One entry per kept triangle, pushed in step with its three indices. With triangles 0, 1
        // and 2 of which 1 repeats an index, the remap is {0, 2}.
        remap.push_back(t);
    }
    if (triangles.size() == 0)
    {
        BulletKitReport(PxErrorCode::eINVALID_PARAMETER, "the triangle mesh has no triangle with an area", __LINE__);
        return false;
    }
    return WriteMesh(stream, kKindTriangles, vertices, triangles, &remap);
}

// The hull of the points: its vertices and its faces as fans of triangles.
bool ComputeHull(const btAlignedObjectArray<btVector3>& points, btAlignedObjectArray<PxVec3>& vertices, btAlignedObjectArray<uint16_t>& triangles)
{
    btConvexHullComputer hull;
    // The first element's address is taken, so points must not be empty. No solid has fewer than
    // four faces; flat or collinear input fails here.
    if (hull.compute(&points[0].x(), sizeof(btVector3), points.size(), 0.0f, 0.0f) < 0 || hull.faces.size() < 4)
        return false;
    vertices.resize(hull.vertices.size());
    for (int i = 0; i < hull.vertices.size(); ++i)
        vertices[i] = PxVec3(hull.vertices[i].x(), hull.vertices[i].y(), hull.vertices[i].z());
    triangles.clear();
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        // A face is given as the index of one of its edges; following the next edge of the face
        // from there comes back to the first, which ends the loop below.
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const int a = first->getSourceVertex();
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        int b = edge->getSourceVertex();
        // Each further corner closes a triangle with the first corner and the one before: a face
        // a, b, c, d gives (a, b, c) and (a, c, d). A cube's six faces so become 12 triangles.
        for (edge = edge->getNextEdgeOfFace(); edge != first; edge = edge->getNextEdgeOfFace())
        {
            const int c = edge->getSourceVertex();
            triangles.push_back((uint16_t)a);
            triangles.push_back((uint16_t)b);
            triangles.push_back((uint16_t)c);
            b = c;
        }
    }
    return triangles.size() >= 12;
}

bool BulletCooking::cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream)
{
    BulletKitRecord("cooking.cookConvexMesh(%u points, flags %u, limit %u)", desc.points.count, desc.flags, (unsigned)desc.vertexLimit);
    // Four points are the fewest that can span a volume, so neither the input nor the vertex limit
    // may be lower.
    if (!ValidPoints(desc.points) || desc.points.count < 4 || !(desc.flags & PxConvexFlag::eCOMPUTE_CONVEX) || desc.vertexLimit < 4)
    {
        BulletKitReport(PxErrorCode::eINVALID_PARAMETER, "invalid convex mesh description", __LINE__);
        return false;
    }
    btAlignedObjectArray<btVector3> points;
    for (PxU32 i = 0; i < desc.points.count; ++i)
    {
        const PxVec3 p = PointAt(desc.points, i);
        points.push_back(btVector3(p.x, p.y, p.z));
    }
    btAlignedObjectArray<PxVec3> vertices;
    btAlignedObjectArray<uint16_t> triangles;
    if (!ComputeHull(points, vertices, triangles))
    {
        BulletKitReport(PxErrorCode::eINVALID_PARAMETER, "the points span no volume", __LINE__);
        return false;
    }
    if (vertices.size() > desc.vertexLimit)
    {
        // Too many hull points: keep the limit's worth, each the farthest from those kept so far,
        // and take their hull.
        btAlignedObjectArray<btVector3> kept;
        btAlignedObjectArray<float> nearest;
        // For each hull vertex, the squared distance to the closest vertex kept so far; the large
        // start value lets the first kept vertex replace it.
        nearest.resize(vertices.size(), 3.4e38f);
        int next = 0;
        for (int k = 0; k < desc.vertexLimit; ++k)
        {
            const btVector3 p(vertices[next].x, vertices[next].y, vertices[next].z);
            kept.push_back(p);
            float farthest = -1;
            for (int i = 0; i < vertices.size(); ++i)
            {
                const float d = (btVector3(vertices[i].x, vertices[i].y, vertices[i].z) - p).length2();
                // Once kept, a vertex has distance 0 and loses to any vertex apart from the kept
                // ones. For vertices at 0, 1 and 10 on a line, keeping 0 gives 0, 1, 100, so 10 is
                // next; then 0, 1, 0, so 1 follows.
                nearest[i] = std::fmin(nearest[i], d);
                if (nearest[i] > farthest)
                {
                    farthest = nearest[i];
                    next = i;
                }
            }
        }
        // The kept points are copies, so the hull may overwrite vertices and triangles. Being a
        // hull of some of the corners, the result lies within the full hull and can be smaller
        // than it.
        if (!ComputeHull(kept, vertices, triangles))
        {
            BulletKitReport(PxErrorCode::eINVALID_PARAMETER, "the reduced hull spans no volume", __LINE__);
            return false;
        }
    }
    return WriteMesh(stream, kKindConvex, vertices, triangles, nullptr);
}
}  // namespace

PxCooking* PxCreateCooking(PxU32 version, PxFoundation&, const PxCookingParams& params)
{
    if (version != PX_PHYSICS_VERSION)
        return nullptr;
    return MeshNew<BulletCooking>(params);
}

BulletTriangleMesh::BulletTriangleMesh(unsigned id) : m_Id(id) { gTriangleMeshes.push_back(this); }

BulletTriangleMesh::~BulletTriangleMesh()
{
    // The tree refers to the arrays and the angle map, so it goes first. A mesh whose read failed
    // is destroyed without Build having run, so all three pointers must start out null.
    delete m_Tree;
    delete m_EdgeAngles;
    delete m_Arrays;
    gTriangleMeshes.remove(this);
}

BulletConvexMesh::BulletConvexMesh(unsigned id) : m_Id(id) { gConvexMeshes.push_back(this); }

BulletConvexMesh::~BulletConvexMesh() { gConvexMeshes.remove(this); }

void BulletReleaseAllMeshes()
{
    // The destructor takes the mesh out of the list, which is what ends the loop. Drop is not
    // asked here: meshes still in use go as well, so nothing may use a mesh after this call.
    while (gTriangleMeshes.size() > 0)
        MeshDelete(gTriangleMeshes[gTriangleMeshes.size() - 1]);
    while (gConvexMeshes.size() > 0)
        MeshDelete(gConvexMeshes[gConvexMeshes.size() - 1]);
    gTriangleMeshes.clear();
    gConvexMeshes.clear();
}

void BulletTriangleMesh::release()
{
    BulletKitRecord("triangleMesh%u.release()", m_Id);
    if (Drop())
        MeshDelete(this);
}

// Runs once, after ReadMesh has succeeded. Bullet keeps the addresses of the vertex and index data
// instead of copying them, so neither array may be resized or changed while the tree lives.
void BulletTriangleMesh::Build()
{
    btIndexedMesh indexed;
    indexed.m_numTriangles = triangles.size() / 3;
    indexed.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(&triangles[0]);
    indexed.m_triangleIndexStride = 6;
    indexed.m_numVertices = vertices.size();
    indexed.m_vertexBase = reinterpret_cast<const unsigned char*>(&vertices[0]);
    indexed.m_vertexStride = 12;
    indexed.m_indexType = PHY_SHORT;
    indexed.m_vertexType = PHY_FLOAT;
    m_Arrays = new btTriangleIndexVertexArray();
    // The index type is passed again because addIndexedMesh overwrites the one in the struct with
    // its argument, whose default is 32-bit integers.
    m_Arrays->addIndexedMesh(indexed, PHY_SHORT);
    m_Tree = new btBvhTriangleMeshShape(m_Arrays, true, true);
    m_EdgeAngles = new btTriangleInfoMap();
    // Stores for each triangle the angles to its neighbours and attaches the map to the tree,
    // where btAdjustInternalEdgeContacts later looks for it.
    btGenerateInternalEdgeInfo(m_Tree, m_EdgeAngles);
}

namespace
{
// A triangle of a kit triangle-mesh or height-field shape (the child of a body's compound).
bool IsMeshTriangle(const btCollisionObjectWrapper* wrap)
{
    if (wrap == nullptr || wrap->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE || wrap->m_parent == nullptr)
        return false;
    const btCollisionShape* parent = wrap->m_parent->getCollisionShape();
    return parent->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE ||
           BulletIsKitHeightField(parent);
}

// Bullet's correction with the mesh on the point's B side. It looks for the edge angles through the
// wrapper's collision object, which here holds the body's compound: a stand-in object holds the
// mesh shape instead, at the mesh's own pose, and the point's local B position is taken in it.
void AdjustOnMeshB(btManifoldPoint& point, const btCollisionObjectWrapper* triangle, const btCollisionObjectWrapper* other, int part, int index)
{
    // A height field's triangles keep their angles under keys of their own.
    if (triangle->m_parent->getCollisionShape()->getShapeType() == TERRAIN_SHAPE_PROXYTYPE)
        BulletHeightFieldEdgeKey(triangle->m_parent->getCollisionShape(), part, index);
    const btTransform& meshPose = triangle->getWorldTransform();
    // Lives on the stack for this one correction; the wrapper below points to it, so neither may
    // be kept beyond this function.
    btCollisionObject standIn;
    standIn.setCollisionShape(const_cast<btCollisionShape*>(triangle->m_parent->getCollisionShape()));
    standIn.setWorldTransform(meshPose);
    const btCollisionObjectWrapper wrap(triangle->m_parent, triangle->getCollisionShape(), &standIn, meshPose, part, index);
    const btVector3 before = point.m_normalWorldOnB;
    // Bullet's correction reads the local B point as lying in the mesh's frame, whereas the
    // manifold keeps it in the body's frame; the last line of this function puts it back.
    point.m_localPointB = meshPose.invXform(point.m_positionWorldOnB);
    btAdjustInternalEdgeContacts(point, &wrap, other, part, index);
    const btVector3 normal = point.m_normalWorldOnB;
    if (normal != before && other->getCollisionShape()->isConvex())
    {
        // The point was found against the edge, from the side of the other shape. With the face's
        // normal its gap is measured to the face's plane, as a point on the face itself would be,
        // and from the other shape's deepest point along the normal (a ball's lowest point, not the
        // side point that faced the edge): so the point neither holds the shape off the face nor
        // leaves it without support where the manifold keeps it instead of the face's own point. A
        // box's corner already as deep as any stays where it is (its face's corners keep apart).
        const btConvexShape* convex = static_cast<const btConvexShape*>(other->getCollisionShape());
        const btTransform& otherPose = other->getWorldTransform();
        // The transpose of a rotation is its inverse, so it turns the direction into the shape's
        // own frame for the support query; the pose then brings the answer back to the world.
        const btVector3 deepest = otherPose * convex->localGetSupportingVertex(otherPose.getBasis().transpose() * -normal);
        const int kind = convex->getShapeType();
        const bool round = kind == SPHERE_SHAPE_PROXYTYPE || kind == CAPSULE_SHAPE_PROXYTYPE;
        btVector3 onOther = point.m_positionWorldOnA;
        // Spheres and capsules always take the deepest point. Other convex shapes take it only
        // when their own point lies more than 1e-5 above it along the normal.
        if (round || (onOther - deepest).dot(normal) > 1e-5f)
            onOther = deepest;
        btVector3 corner;
        static_cast<const btTriangleShape*>(triangle->getCollisionShape())->getVertex(0, corner);
        // Negative when the shapes overlap. A ball of radius 0.5 centred 0.4 above a floor at
        // height 0 has its deepest point at -0.1: the gap is -0.1, and the point on the mesh,
        // moved back by it, lands at height 0.
        const float gap = (onOther - meshPose * corner).dot(normal);
        point.m_positionWorldOnA = onOther;
        point.m_positionWorldOnB = onOther - normal * gap;
        point.m_distance1 = gap;
        point.m_localPointA = other->getCollisionObject()->getWorldTransform().invXform(onOther);
    }
    point.m_localPointB = triangle->getCollisionObject()->getWorldTransform().invXform(point.m_positionWorldOnB);
}

// Its own inverse, so a second call restores the order. The distance needs no change, being the
// same from either side.
void SwapSides(btManifoldPoint& point)
{
    std::swap(point.m_localPointA, point.m_localPointB);
    std::swap(point.m_positionWorldOnA, point.m_positionWorldOnB);
    std::swap(point.m_partId0, point.m_partId1);
    std::swap(point.m_index0, point.m_index1);
    point.m_normalWorldOnB = -point.m_normalWorldOnB;
}
}  // namespace

// Corrects a contact when exactly one side is a mesh triangle; with none or two of them the point
// is left as found.
bool BulletMeshContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* a, int partA, int indexA,
                            const btCollisionObjectWrapper* b, int partB, int indexB)
{
    if (IsMeshTriangle(b) && !IsMeshTriangle(a))
        AdjustOnMeshB(point, b, a, partB, indexB);
    else if (IsMeshTriangle(a) && !IsMeshTriangle(b))
    {
        // AdjustOnMeshB expects the mesh on the B side, so the point is turned round for it and
        // turned back after; the wrappers are passed in swapped order to match.
        SwapSides(point);
        AdjustOnMeshB(point, a, b, partA, indexA);
        SwapSides(point);
    }
    return true;
}

void BulletConvexMesh::release()
{
    BulletKitRecord("convexMesh%u.release()", m_Id);
    if (Drop())
        MeshDelete(this);
}

// Returns the volume, with the centroid in scaled mesh space and the inertia about that centroid
// for a density of one, row by row. The scale is applied to the vertices first, so uneven and
// mirroring scales need no separate formula. No vertices, or almost no volume, gives 0 and a zero
// inertia.
float BulletConvexMesh::MassProperties(const PxVec3& scale, PxVec3& centroid, double inertia[9]) const
{
    for (int i = 0; i < 9; ++i)
        inertia[i] = 0;
    centroid = PxVec3(0, 0, 0);
    if (vertices.size() == 0)
        return 0.0f;
    // Tetrahedra from a point amid the vertices to each hull triangle, summed with their signs: the
    // volume, the first moment and the second moment (sum of x x^T over the solid) about that point.
    auto scaled = [&](int i) {
        const PxVec3 v = vertices[i];
        return PxVec3(v.x * scale.x, v.y * scale.y, v.z * scale.z);
    };
    // Measuring from the vertices' mean keeps the terms small for a mesh far from its origin,
    // where large products would cancel and lose digits.
    double ox = 0, oy = 0, oz = 0;
    for (int i = 0; i < vertices.size(); ++i)
    {
        const PxVec3 v = scaled(i);
        ox += v.x;
        oy += v.y;
        oz += v.z;
    }
    ox /= vertices.size();
    oy /= vertices.size();
    oz /= vertices.size();
    double volume = 0, first[3] = {0, 0, 0}, second[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (int t = 0; t + 2 < triangles.size(); t += 3)
    {
        double p[3][3];
        for (int k = 0; k < 3; ++k)
        {
            const PxVec3 v = scaled(triangles[t + k]);
            p[k][0] = v.x - ox;
            p[k][1] = v.y - oy;
            p[k][2] = v.z - oz;
        }
        // Six times the signed volume of the tetrahedron from the mean to this triangle.
        const double det = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                           p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
        volume += det / 6.0;
        double sum[3];
        for (int r = 0; r < 3; ++r)
        {
            sum[r] = p[0][r] + p[1][r] + p[2][r];
            // Volume times the tetrahedron's centroid: det / 6 times sum / 4, as its fourth corner
            // is the origin and adds nothing to the sum.
            first[r] += det / 24.0 * sum[r];
        }
        // Over a tetrahedron of corners q0..q3: the integral of x x^T is V/20 (sum q q^T + s s^T), s the
        // corners' sum; here q0 is the origin and V = det / 6.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                second[r][c] += det / 120.0 * (p[0][r] * p[0][c] + p[1][r] * p[1][c] + p[2][r] * p[2][c] + sum[r] * sum[c]);
    }
    // A flat hull or a zero scale would make the divisions below blow up, so the vertices' mean
    // serves as the centroid.
    if (std::fabs(volume) < 1e-12)
    {
        centroid = PxVec3((float)ox, (float)oy, (float)oz);
        return 0.0f;
    }
    // A mirroring scale turns the triangles' winding over: every signed term changes sign alike.
    const double sign = volume < 0 ? -1.0 : 1.0;
    // Relative to the vertices' mean. Under a mirroring scale both the moment and the volume
    // change sign, so the quotient is right without a correction; only the covariance needs the
    // sign.
    const double c[3] = {first[0] / volume, first[1] / volume, first[2] / volume};
    double covariance[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            covariance[r][k] = sign * (second[r][k] - volume * c[r] * c[k]);
    // Inertia is the trace on the diagonal minus the covariance. For a cube of side 2 each
    // diagonal covariance is 8 * 4 / 12 = 2.67, the trace is 8, and each moment is 5.33, the same
    // as 8 * (4 + 4) / 12.
    const double trace = covariance[0][0] + covariance[1][1] + covariance[2][2];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            inertia[r * 3 + k] = (r == k ? trace : 0.0) - covariance[r][k];
    centroid = PxVec3((float)(ox + c[0]), (float)(oy + c[1]), (float)(oz + c[2]));
    return (float)std::fabs(volume);
}

BulletTriangleMesh* BulletReadTriangleMesh(PxInputStream& stream)
{
    BulletTriangleMesh* mesh = MeshNew<BulletTriangleMesh>(BulletKitNextId());
    // The mesh is made before the bytes are checked, so a failed read still uses up an id. Build
    // must wait for success, as it relies on the checked counts and indices.
    if (!ReadMesh(stream, kKindTriangles, *mesh, &mesh->remap))
    {
        MeshDelete(mesh);
        BulletKitReport(PxErrorCode::eINVALID_PARAMETER, "the bytes are not a cooked triangle mesh", __LINE__);
        return nullptr;
    }
    mesh->Build();
    BulletKitRecord("physics.createTriangleMesh(triangleMesh%u, %u vertices, %u triangles)", mesh->Id(), mesh->getNbVertices(),
                    mesh->getNbTriangles());
    return mesh;
}

BulletConvexMesh* BulletReadConvexMesh(PxInputStream& stream)
{
    BulletConvexMesh* mesh = MeshNew<BulletConvexMesh>(BulletKitNextId());
    // ReadMesh asks for one triangle at least; a closed hull needs four.
    if (!ReadMesh(stream, kKindConvex, *mesh, nullptr) || mesh->getNbTriangles() < 4)
    {
        MeshDelete(mesh);
        BulletKitReport(PxErrorCode::eINVALID_PARAMETER, "the bytes are not a cooked convex mesh", __LINE__);
        return nullptr;
    }
    BulletKitRecord("physics.createConvexMesh(convexMesh%u, %u vertices)", mesh->Id(), mesh->getNbVertices());
    return mesh;
}

// Either pointer may be null. This goes through the same Drop as release, so whichever call gets
// true from it destroys the mesh, and the caller must not use the pointer again.
void BulletReleaseMeshUse(PxConvexMesh* convex, PxTriangleMesh* triangles)
{
    if (convex != nullptr && static_cast<BulletConvexMesh*>(convex)->Drop())
        MeshDelete(static_cast<BulletConvexMesh*>(convex));
    if (triangles != nullptr && static_cast<BulletTriangleMesh*>(triangles)->Drop())
        MeshDelete(static_cast<BulletTriangleMesh*>(triangles));
}

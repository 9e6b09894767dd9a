/*
 * Turns a mesh into cooked kit bytes and those bytes into kit meshes. CookMeshToStream does the
 * shared work of extracting welded triangles, baking a transform and cooking into a stream;
 * CreateKitMesh reads that stream back at once, while CookMesh hands the bytes out for
 * CreateKitMeshFromCookedData to load later. PhysicsMemoryStream keeps separate write and read
 * positions, so one stream can be written and then read from its start.
 */
#include "Physics/MeshCooking.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Meshes/Mesh.h"
#include "Physics/CollisionMeshExtraction.h"
#include "Physics/PhysicsModule.h"

#include <cstring>

PhysicsMemoryStream::PhysicsMemoryStream(size_t capacity)
    : m_Data(capacity > 0 ? static_cast<uint8_t*>(QORVA_MALLOC(kMemPhysics, capacity)) : nullptr), m_Size(0), m_Capacity(capacity),
      m_ReadPosition(0), m_OwnsBuffer(true)
{
}

// Size equals capacity here, so the first non-empty write moves the content to an owned buffer and
// the caller's bytes are never written to, despite the const_cast.
PhysicsMemoryStream::PhysicsMemoryStream(const void* data, size_t size)
    : m_Data(static_cast<uint8_t*>(const_cast<void*>(data))), m_Size(size), m_Capacity(size), m_ReadPosition(0), m_OwnsBuffer(false)
{
}

PhysicsMemoryStream::~PhysicsMemoryStream()
{
    if (m_OwnsBuffer && m_Data != nullptr)
        QORVA_FREE(kMemPhysics, m_Data);
}

PxU32 PhysicsMemoryStream::write(const void* src, PxU32 count)
{
    if (m_Size + count > m_Capacity)
    {
        // The growth is at least count, so one step is enough. An empty stream given 100 bytes
        // gets a capacity of 4096; a further 5000 bytes do not fit, add 10000 and make it 14096.
        const size_t grow = count > 4096 ? 2 * (size_t)count : 4096;
        uint8_t* grown = static_cast<uint8_t*>(QORVA_MALLOC(kMemPhysics, m_Capacity + grow));
        if (m_Size > 0)
            std::memcpy(grown, m_Data, m_Size);
        if (m_OwnsBuffer && m_Data != nullptr)
            QORVA_FREE(kMemPhysics, m_Data);
        m_Data = grown;
        m_Capacity += grow;
        m_OwnsBuffer = true;
    }
    if (count > 0)
        std::memcpy(m_Data + m_Size, src, count);
    m_Size += count;
    return count;
}

PxU32 PhysicsMemoryStream::read(void* dest, PxU32 count)
{
    // Up to the bytes written: what lies beyond them in the buffer was never written.
    const size_t left = m_Size - m_ReadPosition;
    // With 10 bytes written and 8 read, a request for 4 yields 2, and the next one 0.
    const size_t n = count < left ? count : left;
    if (n > 0)
        std::memcpy(dest, m_Data + m_ReadPosition, n);
    m_ReadPosition += n;
    return (PxU32)n;
}

bool CookMeshToStream(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformType, PxOutputStream& stream)
{
    PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (!ExtractCollisionTriangles(mesh, vertices, triangles, remap))
        return false;
    // Type 0 means there is nothing to bake and the matrix is ignored. Each vertex is passed as a
    // copy because the result is written over the original.
    if (transformType != 0)
        for (Vector3f& v : vertices)
            transform.MultiplyVector3(Vector3f(v), v);
    if (convex)
    {
        PxConvexMeshDesc desc;
        desc.points.count = (PxU32)vertices.size();
        desc.points.stride = 12;
        desc.points.data = vertices.data();
        // The kit computes the hull from the points alone, so the triangles are not passed.
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = 256;
        return cooking->cookConvexMesh(desc, stream);
    }
    PxTriangleMeshDesc desc;
    desc.points.count = (PxU32)vertices.size();
    desc.points.stride = 12;
    desc.points.data = vertices.data();
    desc.triangles.count = (PxU32)(triangles.size() / 3);
    // Three 16-bit indices per triangle make 6 bytes, as three floats per point make 12.
    desc.triangles.stride = 6;
    desc.triangles.data = triangles.data();
    // Mirroring reverses the winding of each triangle, so bit 0x4 has the kit flip the normals
    // back.
    desc.flags = PxMeshFlag::e16_BIT_INDICES | ((transformType & 4) ? PxMeshFlag::eFLIPNORMALS : 0);
    return cooking->cookTriangleMesh(desc, stream);
}

void* CreateKitMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformType)
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return nullptr;
    PhysicsMemoryStream stream(0);
    if (!CookMeshToStream(mesh, convex, transform, transformType, stream))
        return nullptr;
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}

void CookMesh(Mesh& mesh, bool convex, bool targetFlag, dynamic_array<uint8_t>& bytes)
{
    PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
    {
        bytes.clear();
        return;
    }
    // The cooking object is shared, so its parameters are saved and put back at the end. Success
    // and failure both reach that restore; a return added in between would leave the target
    // platform set for later cooks.
    const PxCookingParams previous = cooking->getParams();
    PxCookingParams params = previous;
    params.targetPlatform = targetFlag ? 1 : 0;
    cooking->setParams(params);
    PhysicsMemoryStream stream(0);
    if (CookMeshToStream(mesh, convex, Matrix4x4f::identity, 0, stream))
    {
        bytes.resize_uninitialized(stream.GetSize());
        if (stream.GetSize() > 0)
            std::memcpy(bytes.data(), stream.GetData(), stream.GetSize());
    }
    else
        bytes.clear();
    cooking->setParams(previous);
}

void* CreateKitMeshFromCookedData(bool convex, const void* data, size_t size)
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr || data == nullptr)
        return nullptr;
    // The bytes are read in place and stay the caller's. The convex flag must match the one they
    // were cooked with.
    PhysicsMemoryStream stream(data, size);
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}

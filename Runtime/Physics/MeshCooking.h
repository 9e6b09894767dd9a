#pragma once
// The module's mesh cooking for the rest of the engine (through IPhysics): a mesh's welded
// triangles cooked into kit bytes, optionally with a transform baked in, kit meshes made from them,
// and the memory stream that carries the bytes both ways.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Matrix4x4.h"
#include "Platform/PhysicsKit/PhysicsKit.h"

class Mesh;

// One buffer the kit writes into and reads from. Over given bytes it reads them in place and owns
// nothing; made empty it owns what it allocates. A write that does not fit grows the buffer by
// 4096 bytes, or by twice the write when that is longer. Reads end at the bytes written.
class PhysicsMemoryStream : public PxOutputStream, public PxInputStream
{
public:
    explicit PhysicsMemoryStream(size_t capacity);
    PhysicsMemoryStream(const void* data, size_t size);
    ~PhysicsMemoryStream() override;
    PhysicsMemoryStream(const PhysicsMemoryStream&) = delete;
    PhysicsMemoryStream& operator=(const PhysicsMemoryStream&) = delete;

    PxU32 write(const void* src, PxU32 count) override;
    PxU32 read(void* dest, PxU32 count) override;
    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return m_Size; }
    size_t GetCapacity() const { return m_Capacity; }

private:
    uint8_t* m_Data;
    size_t m_Size;
    size_t m_Capacity;
    size_t m_ReadPosition;
    bool m_OwnsBuffer;
};

// Transform types: bit 0x2 a scale that is not uniform, bit 0x4 a mirroring one (0 none).
bool CookMeshToStream(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformType, PxOutputStream& stream);
// A kit mesh (PxConvexMesh or PxTriangleMesh) of the mesh, or null.
void* CreateKitMesh(Mesh& mesh, bool convex, const Matrix4x4f& transform, int transformType);
// The cooked bytes for the target flag's platform; emptied on failure.
void CookMesh(Mesh& mesh, bool convex, bool targetFlag, dynamic_array<uint8_t>& bytes);
void* CreateKitMeshFromCookedData(bool convex, const void* data, size_t size);

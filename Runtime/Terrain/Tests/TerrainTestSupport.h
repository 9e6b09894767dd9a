#pragma once
// Fakes the terrain parts are tested against: the terrain asset's user notification, a terrain
// collider, a physics module that records the height fields it is asked for, and the log.

#include "Foundation/Log/Log.h"
#include "Foundation/Tests/LogLineRecord.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Serialization/MemoryStream.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"
#include "Serialization/TransferPPtr.h"
#include "Terrain/TerrainServices.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace terraintest
{
class FakeTerrainData : public TerrainDataUsers
{
public:
    int GetInstanceID() const override { return 4242; }
    void NotifyUsers(TerrainChangedFlags flags) override { notified.push_back(flags); }
    std::vector<int> notified;
};

class FakeCollider : public TerrainColliderLink
{
public:
    void RecreateShape(void* argument) override
    {
        ++rebuilt;
        lastArgument = argument;
    }
    int rebuilt = 0;
    void* lastArgument = reinterpret_cast<void*>(1);
};

// Records each height field description (with a copy of its samples) and each release.
class FakePhysics : public IPhysics
{
public:
    struct Created
    {
        TerrainHeightFieldDescription description;
        std::vector<uint32_t> samples;
    };
    void SetRigidbodyState(Rigidbody&, const RigidbodyState&) override {}
    void GetRigidbodyState(Rigidbody&, RigidbodyState&) override {}
    Vector3f GetRigidbodyVelocity(Rigidbody&) override { return Vector3f(); }
    Vector3f GetGravity() override { return Vector3f(); }
    void SetCapsuleHeight(Object&, float) override {}
    MonoObject* CreateScriptCollision(CollisionReport&) override { return nullptr; }
    int GetFirstReference(Object&) override { return 0; }
    int GetMeshColliderMesh(MeshCollider&) override { return 0; }
    void* CreateKitMesh(Mesh&, bool, const Matrix4x4f&, int) override { return nullptr; }
    void CookMesh(Mesh&, bool, bool, dynamic_array<uint8_t>&) override {}
    void SetClothSkinnedData(Cloth&, const Vector3f*, const Vector3f*, const void*, size_t, bool) override {}
    void ReleaseKitObject(void* object) override { released.push_back(object); }
    void* CreateHeightField(const void* description) override
    {
        const TerrainHeightFieldDescription& d = *static_cast<const TerrainHeightFieldDescription*>(description);
        Created entry;
        entry.description = d;
        const uint32_t* samples = static_cast<const uint32_t*>(d.samples);
        entry.samples.assign(samples, samples + static_cast<size_t>(d.rows) * d.columns);
        created.push_back(entry);
        return &created;  // any non-null handle
    }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void* CreateKitMeshFromCookedData(bool, const void*, size_t) override { return nullptr; }
    void FreeMemory(void*) override {}

    std::vector<Created> created;
    std::vector<void*> released;
};

// Installs the fake physics module for the scope.
class ScopedPhysics
{
public:
    explicit ScopedPhysics(IPhysics* physics) : m_Previous(GetIPhysics()) { SetIPhysics(physics); }
    ~ScopedPhysics() { SetIPhysics(m_Previous); }

private:
    IPhysics* m_Previous;
};

// One record written in native byte order by the streamed writer.
template<class T>
dynamic_array<uint8_t> Write(T& value)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter out(bytes);
    StreamedBinaryWrite<false> writer;
    writer.Init(0, BuildTargetSelection::NoTarget()).BeginWrite(&out);
    value.Transfer(writer);
    writer.GetCachedWriter().FinishWriting();
    return bytes;
}

// One record read by the streamed reader, swapping byte order when asked.
template<bool kSwap = false, class T>
void Read(T& value, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamReader provider(bytes);
    StreamedBinaryRead<kSwap> reader;
    reader.Init(0).BeginRead(&provider, 0, bytes.size());
    value.Transfer(reader);
    reader.GetCachedReader().EndRead();
}
}  // namespace terraintest

class GameObject;
namespace terraintest
{
// Test-only class id of a component that records the terrain-changed flags it hears.
enum { kClassIDTerrainChangeRecorder = 323 };
// Registers the recorder and its message handler (before the message handlers are initialised).
void RegisterTerrainChangeRecorder();
// Adds a recorder to the game object; its log lists the flags in order.
struct TerrainChangeLog
{
    std::vector<int> flags;
};
TerrainChangeLog& AddTerrainChangeRecorder(GameObject& gameObject);
}  // namespace terraintest

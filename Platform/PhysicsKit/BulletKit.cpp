// The physics kit over Bullet: the foundation, the physics object's releases and the kit's entry points.

#include "Platform/PhysicsKit/BulletKitPhysics.h"

#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

namespace bulletkit
{
// Null while nothing records; BulletKitRecord tests it on each call, and the kit keeps only the
// pointer, so the recorder must outlive its registration.
PxKitRecorder* gRecorder = nullptr;

// Set by PxCreateFoundation and cleared by release(). The allocation, report and id helpers below
// dereference it unchecked, so they may run only between those two calls.
BulletFoundation* gFoundation = nullptr;
class BulletPhysics;
BulletPhysics* gPhysics = nullptr;

// Bullet's allocations (its objects and arrays) go to the foundation's allocator, 16-byte aligned.
void* BulletAlignedAlloc(size_t size, int alignment)
{
    (void)alignment;  // Bullet asks for 16 at most; the allocator gives 16
    return gFoundation->getAllocatorCallback().allocate(size, "Bullet", __FILE__, __LINE__);
}
void BulletAlignedFree(void* block)
{
    // A null block stops here and never reaches the client's allocator.
    if (block != nullptr)
        gFoundation->getAllocatorCallback().deallocate(block);
}

void BulletFoundation::release()
{
    // Bullet's hooks go first because they read gFoundation. Blocks Bullet took through them must
    // be freed before this point, since later frees go to Bullet's default allocator.
    btAlignedAllocSetCustomAligned(nullptr, nullptr);
    gFoundation = nullptr;
    // Taken before the destructor runs, as the object's own memory still has to be handed back
    // through it afterwards.
    PxAllocatorCallback& allocator = m_Allocator;
    this->~BulletFoundation();
    allocator.deallocate(this);
}


void ForgetActor(PxActor* actor)
{
    if (gPhysics != nullptr)
        gPhysics->Forget(actor);
}

void BulletMaterial::release()
{
    // Recording and forgetting both need the live object, so they precede KitDelete.
    BulletKitRecord("material%u.release()", m_Id);
    m_Physics.Forget(this);
    KitDelete(this);
}
}  // namespace bulletkit

using namespace bulletkit;

void PxSetKitRecorder(PxKitRecorder* recorder) { gRecorder = recorder; }

void* BulletKitAllocate(size_t size) { return gFoundation->getAllocatorCallback().allocate(size, "Kit", __FILE__, __LINE__); }
void BulletKitFree(void* block) { gFoundation->getAllocatorCallback().deallocate(block); }
void BulletKitReport(PxErrorCode::Enum code, const char* message, int line, const char* file) { gFoundation->Report(code, message, line, file); }
unsigned BulletKitNextId() { return gFoundation->NextId(); }
void BulletKitRecord(const char* format, ...)
{
    if (gRecorder == nullptr)
        return;
    // vsnprintf cuts a longer line to 511 characters and its terminator.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    gRecorder->record(line);
}

btDefaultCollisionConstructionInfo BulletKitCollisionConstruction()
{
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    return info;
}

btDiscreteDynamicsWorld* BulletKitGetWorld(PxScene& scene) { return static_cast<BulletScene&>(scene).World(); }

const btTriangleInfoMap* BulletKitHeightFieldEdges(PxShape& shape) { return BulletHeightFieldAllEdges(static_cast<BulletShape&>(shape).Collision()); }

int BulletKitHeightFieldEdgesKept(PxShape& shape) { return BulletHeightFieldEdgesKept(static_cast<BulletShape&>(shape).Collision()); }

int BulletKitHeightFieldEdgeKey(PxShape& shape, int row, int column, int half)
{
    // With 10 cells along a row, (row 3, column 5, half 1) gives part 7, index 5, triangle number
    // (5 * 10 + 3) * 2 + 1 = 107 and so key 107. The shape must be a kit height field, as the cast
    // behind this call is unchecked. The call also works out the tile's angles, which can raise
    // the count of edges kept.
    int part = 2 * row + half, index = column;
    BulletHeightFieldEdgeKey(static_cast<BulletShape&>(shape).Collision(), part, index);
    return BulletEdgeHash(part, index);
}

PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    // Recorded ahead of the checks, so refused calls show up too; the recorder needs no
    // foundation.
    BulletKitRecord("PxCreateFoundation(0x%08x)", version);
    if (version != PX_PHYSICS_VERSION)
    {
        // Reported straight to the caller's callback, because BulletKitReport would go through
        // gFoundation, which may still be null.
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, "wrong kit version", "BulletKit.cpp", __LINE__);
        return nullptr;
    }
    if (gFoundation != nullptr)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION, "a foundation already exists", "BulletKit.cpp", __LINE__);
        return nullptr;
    }
    void* memory = allocator.allocate(sizeof(BulletFoundation), "Foundation", __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    // Must be set before the hooks are installed, since BulletAlignedAlloc allocates through it.
    gFoundation = new (memory) BulletFoundation(allocator, errorCallback);
    btAlignedAllocSetCustomAligned(BulletAlignedAlloc, BulletAlignedFree);
    return gFoundation;
}

PxFoundation* PxGetFoundation() { return gFoundation; }
PxPhysics* PxGetPhysics() { return gPhysics; }

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale, bool)
{
    BulletKitRecord("PxCreatePhysics(0x%08x, length %g, mass %g, speed %g)", version, scale.length, scale.mass, scale.speed);
    if (version != PX_PHYSICS_VERSION || &foundation != gFoundation)
        return nullptr;
    // A second physics object is refused with null and no report; the first stays in place.
    if (gPhysics != nullptr)
        return nullptr;
    gPhysics = KitNew<BulletPhysics>(*gFoundation, scale);
    return gPhysics;
}

bool PxInitExtensions(PxPhysics&)
{
    BulletKitRecord("PxInitExtensions()");
    return true;
}

void PxCloseExtensions() { BulletKitRecord("PxCloseExtensions()"); }

PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes a0, PxFilterData, PxFilterObjectAttributes a1, PxFilterData,
                                              PxPairFlags& pairFlags, const void*, PxU32)
{
    // One trigger is enough: the pair then reports touches but has no contact solved. The flags
    // are overwritten, and the filter data plays no part.
    if (PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1))
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    return PxFilterFlag::eDEFAULT;
}

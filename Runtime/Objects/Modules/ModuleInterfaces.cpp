/*
 * Holds the process-wide pointers through which engine code reaches optional modules, plus the few
 * interface bodies that need complete math types. A published object is handed from setter to
 * getter through one atomic per interface. The matrix defaults live here because the header only
 * forward-declares Matrix4x4f.
 */
#include "Objects/Modules/ModuleInterfaces.h"

#include "Math/Geometry/Intersection.h"
#include "Math/Matrix4x4.h"

#include <atomic>
#include <cmath>

// The release store pairs with the acquire load, so a thread that reads a new pointer also sees
// the writes made to the object before it was published. Only pointers are handled, so an
// incomplete type such as IUmbra works.
#define DEFINE_INTERFACE_SLOT(Type, Getter, Setter)                                               \
    namespace { std::atomic<Type*> g##Type##Slot{nullptr}; }                                      \
    Type* Getter() { return g##Type##Slot.load(std::memory_order_acquire); }                      \
    void Setter(Type* value) { g##Type##Slot.store(value, std::memory_order_release); }

DEFINE_INTERFACE_SLOT(IAnimation, GetIAnimation, SetIAnimation)

// Without a device the eyes and the culling frustum are the identity.
Matrix4x4f IVRDevice::GetEyeViewMatrix(Camera*, int) { return Matrix4x4f(Matrix4x4f::kIdentity); }
Matrix4x4f IVRDevice::GetEyeProjectionMatrix(Camera*, int) { return Matrix4x4f(Matrix4x4f::kIdentity); }
// All three outputs are written unconditionally, so none may be null.
void IVRDevice::GetCullingParameters(Camera*, Matrix4x4f* view, Matrix4x4f* projection, float* separation)
{
    view->SetIdentity();
    projection->SetIdentity();
    *separation = 0.0f;
}
void (*gCalculateAnimatorSkinMatricesFunc)(CalculateSkinMatricesTask* task) = nullptr;
DEFINE_INTERFACE_SLOT(IAnimationStateNetworkProvider, GetIAnimationStateNetworkProvider, SetIAnimationStateNetworkProvider)
DEFINE_INTERFACE_SLOT(IApplication, GetIApplication, SetIApplication)
DEFINE_INTERFACE_SLOT(IEnlighten, GetIEnlighten, SetIEnlighten)
DEFINE_INTERFACE_SLOT(IIMGUI, GetIIMGUI, SetIIMGUI)
DEFINE_INTERFACE_SLOT(IPhysics2D, GetIPhysics2D, SetIPhysics2D)
DEFINE_INTERFACE_SLOT(IPhysics, GetIPhysics, SetIPhysics)
DEFINE_INTERFACE_SLOT(ITextRendering, GetITextRendering, SetITextRendering)
DEFINE_INTERFACE_SLOT(IRaycast, GetRaycastInterface, SetRaycastInterface)
DEFINE_INTERFACE_SLOT(ITerrainManager, GetITerrainManager, SetITerrainManager)
DEFINE_INTERFACE_SLOT(ITerrainPhysics, GetITerrainPhysics, SetITerrainPhysics)
DEFINE_INTERFACE_SLOT(IAudio, GetIAudio, SetIAudio)
DEFINE_INTERFACE_SLOT(IUmbra, GetIUmbra, SetIUmbra)
DEFINE_INTERFACE_SLOT(IClusterRenderer, GetIClusterRenderer, SetIClusterRenderer)
DEFINE_INTERFACE_SLOT(INetwork, GetINetwork, SetINetwork)
DEFINE_INTERFACE_SLOT(IParticleSystem, GetIParticleSystem, SetIParticleSystem)
DEFINE_INTERFACE_SLOT(IVRDevice, GetIVRDevice, SetIVRDevice)

bool IRaycast::IntersectAny(const BatchedRaycast& ray, const AABB* boxes, uint64_t count)
{
    Vector3f half = (ray.end - ray.start) * 0.5f;
    // Half the segment can be negative on an axis, hence fabs: from (0,0,0) to (4,-2,0) with
    // radius 1, the centre is (2,-1,0) and the extent (3,2,1).
    Vector3f extent(std::fabs(half.x) + ray.radius, std::fabs(half.y) + ray.radius, std::fabs(half.z) + ray.radius);
    AABB query(ray.start + half, extent);
    // The test is conservative: a diagonal segment's box also covers corners the sweep never
    // reaches. With count 0 the boxes are not read and the answer is false.
    for (uint64_t i = 0; i < count; ++i)
        if (IntersectAABBAABBInclusive(query, boxes[i]))
            return true;
    return false;
}

#pragma once
// The world's queries against the main kit scene: rays (closest, any, all), capsule and box casts,
// sphere, box and capsule overlaps and checks, and the sweeps of a body's own shapes. Every query
// filters shapes by a layer mask and a trigger interaction (0 the manager's setting, 1 never hit
// triggers, 2 hit them too). Results come in the kit's order; the all-hits and overlap-all lists
// are shared by their kind of query and stay valid until the next one.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Geometry/Plane.h"
#include "Math/Quaternion.h"
#include "Math/Vector2.h"
#include "Math/Vector3.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstddef>

class Collider;

static_assert(sizeof(RaycastHit) == 48 && offsetof(RaycastHit, collider) == 40, "the managed RaycastHit layout");

// Half the square root of the largest float: the largest sphere radius a query hands the kit.
extern const float kMaxQuerySphereRadius;

// A capsule from its two end-sphere centres: the kit capsule along its local X axis.
void MakeCapsulePose(const Vector3f& p1, const Vector3f& p2, float radius, PxCapsuleGeometry& geometry, PxTransform& pose);

// Whether a query with the trigger interaction (0 the manager's setting, 1 never, 2 always; other
// values as 0) hits trigger shapes.
bool QueryHitsTriggers(int triggerInteraction);

// The kit filter of every query: the actor to ignore, trigger shapes, bodies that detect no
// collisions, colliders that ignore each other, and the layer mask (a shape's layer is the low 5 bits
// of its query word 0). The post-filter drops hits at distance 0 or less.
class QueryFilter : public PxQueryFilterCallback
{
public:
    QueryFilter(PxQueryHitType::Enum kind, const PxRigidActor* ignore, int mask, bool hitTriggers);
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor, PxHitFlags&) override;
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override;

private:
    PxQueryHitType::Enum m_Kind;
    const PxRigidActor* m_Ignore;
    uint32_t m_Mask;
    bool m_HitTriggers;
};

class SceneQueries
{
public:
    enum { kTouchCapacity = 128 };
    SceneQueries();

    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, int mask, int triggerInteraction);
    bool RaycastTest(const Ray& ray, float maxDistance, int mask, int triggerInteraction);
    const dynamic_array<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, int mask, int triggerInteraction);
    int RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int count, float maxDistance, int mask, int triggerInteraction);

    bool CapsuleCast(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction, float maxDistance, RaycastHit& hit,
                     int mask, int triggerInteraction);
    const dynamic_array<RaycastHit>& CapsuleCastAll(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction,
                                                    float maxDistance, int mask, int triggerInteraction);
    int CapsuleCastNonAlloc(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction, RaycastHit* hits, int count,
                            float maxDistance, int mask, int triggerInteraction);
    bool BoxCast(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction, const Quaternionf& orientation,
                 float maxDistance, RaycastHit& hit, int mask, int triggerInteraction);
    const dynamic_array<RaycastHit>& BoxCastAll(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                                                const Quaternionf& orientation, float maxDistance, int mask, int triggerInteraction);
    int BoxCastNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit* hits, int count,
                        const Quaternionf& orientation, float maxDistance, int mask, int triggerInteraction);

    const dynamic_array<Collider*>& OverlapSphere(const Vector3f& center, float radius, int mask, int triggerInteraction);
    int OverlapSphereNonAlloc(const Vector3f& center, float radius, Collider** results, int count, int mask, int triggerInteraction);
    const dynamic_array<Collider*>& OverlapBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, int mask,
                                               int triggerInteraction);
    int OverlapBoxNonAlloc(const Vector3f& center, const Vector3f& halfExtents, Collider** results, int count, const Quaternionf& orientation,
                           int mask, int triggerInteraction);
    const dynamic_array<Collider*>& OverlapCapsule(const Vector3f& p1, const Vector3f& p2, float radius, int mask, int triggerInteraction);
    int OverlapCapsuleNonAlloc(const Vector3f& p1, const Vector3f& p2, float radius, Collider** results, int count, int mask,
                               int triggerInteraction);
    bool CheckSphere(const Vector3f& center, float radius, int mask, int triggerInteraction);
    bool CheckBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, int mask, int triggerInteraction);
    bool CheckCapsule(const Vector3f& p1, const Vector3f& p2, float radius, int mask, int triggerInteraction);

    bool SweepTest(PxRigidActor* actor, const Vector3f& direction, float maxDistance, RaycastHit& hit, int mask, int triggerInteraction);
    const dynamic_array<RaycastHit>& SweepTestAll(PxRigidActor* actor, const Vector3f& direction, float maxDistance, int mask,
                                                  int triggerInteraction);

    // Scratch room for the scripting layer's non-allocating forms; it grows and is kept.
    RaycastHit* ScratchHits(int count);
    Collider** ScratchColliders(int count);

private:
    template<class Collector> bool RunRay(const Ray& ray, float maxDistance, Collector& collector, PxQueryFlags flags, int kind, int mask,
                                          int triggerInteraction);
    template<class Collector> bool RunSweep(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance,
                                            Collector& collector, PxQueryFlags flags, PxHitFlags hitFlags, int kind, int mask,
                                            int triggerInteraction);
    template<class Collector> bool RunOverlap(const PxGeometry& geometry, const PxTransform& pose, Collector& collector, PxQueryFlags flags,
                                              int kind, int mask, int triggerInteraction);
    bool CastSingle(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance, RaycastHit& hit,
                    int mask, int triggerInteraction);
    const dynamic_array<RaycastHit>& CastAll(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance,
                                             int mask, int triggerInteraction);
    int CastNonAlloc(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, RaycastHit* hits, int count,
                     float maxDistance, int mask, int triggerInteraction);
    const dynamic_array<Collider*>& OverlapAll(const PxGeometry& geometry, const PxTransform& pose, int mask, int triggerInteraction);
    int OverlapNonAlloc(const PxGeometry& geometry, const PxTransform& pose, Collider** results, int count, int mask, int triggerInteraction);
    bool Check(const PxGeometry& geometry, const PxTransform& pose, int mask, int triggerInteraction);

    PxSweepHit m_SweepTouches[kTouchCapacity];
    PxRaycastHit m_RayTouches[kTouchCapacity];
    PxOverlapHit m_OverlapTouches[kTouchCapacity];
    dynamic_array<Collider*> m_Colliders;
    dynamic_array<RaycastHit> m_Hits;
    dynamic_array<RaycastHit> m_ScratchHits;
    dynamic_array<Collider*> m_ScratchColliders;
};

// The kit hit as the engine's record: the collider is the shape's user data; -1 for the triangle of
// anything but a mesh. Ray hits add the kit's barycentric (u, v).
void ConvertHit(const PxLocationHit& hit, RaycastHit& out);
void ConvertRaycastHit(const PxRaycastHit& hit, RaycastHit& out);

// The texture coordinate at a hit: interpolated on a mesh collider's triangle, from the position on a
// terrain collider, (0, 0) on every other collider (and without one).
Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point, int triangleIndex,
                                  int textureCoordinateSet);

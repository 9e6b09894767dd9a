/*
 * Answers ray queries for other modules through one IRaycast object, made and destroyed together
 * with the query lock. Single rays pass to PhysicsManager's scene queries under that lock. Batches
 * work in two stages: one box around all rays picks the candidate shapes, then each ray that meets
 * a candidate's box is swept as a sphere against the shapes themselves. BatchClosestHits gathers
 * its candidates from the main scene and keeps the nearest contact per ray, while BatchAnyHit
 * takes a given set of colliders and stops at the first hit.
 */
#include "Physics/PhysicsRaycast.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Mutex.h"
#include "Math/Geometry/Intersection.h"
#include "Physics/Collider.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"
#include "Physics/SceneQueries.h"

#include <cmath>
#include <limits>

namespace
{
// Null outside the span between CreatePhysicsRaycast and DestroyPhysicsRaycast.
Mutex* gQueryLock = nullptr;

inline PxVec3 KitVector(const Vector3f& v) { return PxVec3(v.x, v.y, v.z); }
inline Vector3f EngineVector(const PxVec3& v) { return Vector3f(v.x, v.y, v.z); }

// A candidate shape of a batch with its world pose.
struct ShapeEntry
{
    PxRigidActor* actor;
    PxShape* shape;
};

// The shape's local pose is relative to its actor, so the actor's pose goes on the left; swapping
// the two would misplace shapes with an offset.
PxTransform ShapePose(const ShapeEntry& entry) { return entry.actor->getGlobalPose() * entry.shape->getLocalPose(); }

AABB WorldBox(const ShapeEntry& entry)
{
    // The factor 1.0 leaves the kit's bounds unscaled; the 1e-5 added below keeps flat shapes from
    // having a box without thickness.
    const PxBounds3 bounds = PxGeometryQuery::getWorldBounds(entry.shape->getGeometry().any(), ShapePose(entry), 1.0f);
    const PxVec3 c = bounds.getCenter(), e = bounds.getExtents();
    return AABB(Vector3f(c.x, c.y, c.z), Vector3f(e.x + 1e-5f, e.y + 1e-5f, e.z + 1e-5f));
}

// The box of all the rays' end points grown by the largest radius, then by 1e-5.
AABB BatchBox(const BatchedRaycast* rays, size_t count)
{
    // Starts inside out so that the first point sets both corners, which makes at least one ray a
    // precondition. Rays (0,0,0)-(10,0,0) with radius 0.5 and (0,4,0)-(0,6,0) with radius 1 give
    // center (5,3,0) and extents (6.00001, 4.00001, 1.00001).
    Vector3f lo(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
    Vector3f hi = -lo;
    float radius = 0;
    for (size_t i = 0; i < count; ++i)
        for (const Vector3f& p : {rays[i].start, rays[i].end})
        {
            lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
            radius = std::max(radius, rays[i].radius);
        }
    const float grow = radius + 1e-5f;
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(grow, grow, grow));
}

// Gathers the shapes the query filter lets through instead of reporting them.
class GatherFilter : public PxQueryFilterCallback
{
public:
    // The capacity holds for each list on its own, so together they may carry twice that many
    // until BatchClosestHits merges them.
    GatherFilter(QueryFilter& filter, int capacity, dynamic_array<ShapeEntry>& shapes, dynamic_array<ShapeEntry>& heightFields)
        : m_Filter(filter), m_Capacity((size_t)capacity), m_Shapes(shapes), m_HeightFields(heightFields) {}
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor* actor, PxHitFlags& flags) override
    {
        if (m_Filter.preFilter(data, shape, actor, flags) == PxQueryHitType::eNONE)
            return PxQueryHitType::eNONE;
        dynamic_array<ShapeEntry>& list = shape->getGeometryType() == PxGeometryType::eHEIGHTFIELD ? m_HeightFields : m_Shapes;
        if (list.size() < m_Capacity)
            list.push_back(ShapeEntry{const_cast<PxRigidActor*>(actor), const_cast<PxShape*>(shape)});
        // Refusing every shape leaves the overlap without a hit to store or stop at, so it goes on
        // through all the shapes in the box.
        return PxQueryHitType::eNONE;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eNONE; }

private:
    QueryFilter& m_Filter;
    size_t m_Capacity;
    dynamic_array<ShapeEntry>& m_Shapes;
    dynamic_array<ShapeEntry>& m_HeightFields;
};

// A shape without a collider in its userData does not count as a trigger.
bool IsTriggerCollider(const PxShape& shape)
{
    const Collider* collider = static_cast<const Collider*>(shape.userData);
    return collider != nullptr && const_cast<Collider*>(collider)->SupportsIsTrigger() && collider->GetIsTrigger();
}

class PhysicsRaycast : public IRaycast
{
public:
    // Returns the number of results written, which needs room for one per ray. They are packed and
    // name their ray by index: if ray 1 of 0, 1 and 2 misses, two entries come back, with index 0
    // and 2.
    int BatchClosestHits(const dynamic_array<BatchedRaycast>& rays, BatchedRaycastResult* results, int layerMask, bool includeDynamic,
                         int shapeCapacity, int triggerInteraction, bool reportInitialOverlaps) override
    {
        if (shapeCapacity <= 0 || rays.empty())
            return 0;
        PxScene* scene = GetMainScene();
        if (scene == nullptr)
            return 0;
        const AABB batch = BatchBox(rays.data(), rays.size());
        dynamic_array<ShapeEntry> shapes(kMemTempAlloc), heightFields(kMemTempAlloc);
        shapes.reserve((size_t)shapeCapacity);
        {
            QueryFilter filter(PxQueryHitType::eTOUCH, nullptr, layerMask, QueryHitsTriggers(triggerInteraction));
            GatherFilter gather(filter, shapeCapacity, shapes, heightFields);
            const PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER | (includeDynamic ? PxQueryFlag::eDYNAMIC : 0);
            PxOverlapBuffer none;
            // The hit buffer stays empty; what the overlap finds arrives through gather.
            scene->overlap(PxBoxGeometry(KitVector(batch.GetExtent())), PxTransform(KitVector(batch.GetCenter())), none,
                           PxQueryFilterData(PxFilterData(), flags), &gather);
        }
        // Height fields follow the other shapes (last found first), taking the places of the last
        // others when both together exceed the capacity.
        for (size_t i = 0; i < heightFields.size(); ++i)
        {
            // With capacity 4, shapes a, b, c and height fields h0, h1, the first round appends h1
            // and the second puts h0 in slot 4 - 1 - 1 = 2, giving a, b, h0, h1. The slot cannot
            // go below zero, as there are at most capacity height fields.
            const size_t slot = (size_t)shapeCapacity - 1 - i;
            if (shapes.size() < (size_t)shapeCapacity)
                shapes.push_back(heightFields[heightFields.size() - 1 - i]);
            else
                shapes[slot] = heightFields[heightFields.size() - 1 - i];
        }
        dynamic_array<AABB> boxes(kMemTempAlloc);
        boxes.reserve(shapes.size());
        // boxes runs parallel to shapes, and ClosestSweep relies on equal indices, so build it
        // only after the merge above.
        for (const ShapeEntry& entry : shapes)
            boxes.push_back(WorldBox(entry));

        int written = 0;
        for (size_t r = 0; r < rays.size(); ++r)
        {
            const BatchedRaycast& ray = rays[r];
            const Vector3f delta = ray.end - ray.start;
            const float lengthSq = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
            // A ray no longer than 1e-6 has no usable direction and yields no result.
            if (lengthSq <= 1e-12f || !IRaycast::IntersectAny(ray, boxes.data(), boxes.size()))
                continue;
            const float length = std::sqrt(lengthSq);
            const Vector3f dir = delta * (1.0f / length);
            // ClosestSweep fills the next free entry only on a hit, so after a miss the following
            // ray uses the same entry.
            if (ClosestSweep(ray.start, dir, length, ray.radius, shapes, boxes, reportInitialOverlaps, results[written]))
                results[written++].index = (int)r;
        }
        return written;
    }

    // Takes the colliders as given, with no layer or trigger test of its own.
    void BatchAnyHit(dynamic_array<BatchedRaycastAnyHit>& rays, Collider* const* colliders, int colliderCount) override
    {
        if (rays.empty() || colliderCount <= 0)
            return;
        dynamic_array<BatchedRaycast> plain(kMemTempAlloc);
        plain.reserve(rays.size());
        for (const BatchedRaycastAnyHit& element : rays)
            plain.push_back(element.ray);
        const AABB batch = BatchBox(plain.data(), plain.size());
        dynamic_array<ShapeEntry> kept(kMemTempAlloc);
        dynamic_array<AABB> boxes(kMemTempAlloc);
        for (int i = 0; i < colliderCount; ++i)
        {
            Collider* collider = colliders[i];
            // Skips empty entries, inactive game objects and colliders that have no kit shape at
            // present.
            if (collider == nullptr || collider->GetGameObjectPtr() == nullptr || !collider->GetGameObject().IsActive() ||
                collider->GetShape() == nullptr)
                continue;
            const ShapeEntry entry{collider->GetShape()->getActor(), collider->GetShape()};
            const AABB box = WorldBox(entry);
            if (!IntersectAABBAABBInclusive(box, batch))
                continue;
            kept.push_back(entry);
            boxes.push_back(box);
        }
        for (BatchedRaycastAnyHit& element : rays)
        {
            // A ray that meets no box keeps the hit value it came in with.
            if (!IRaycast::IntersectAny(element.ray, boxes.data(), boxes.size()))
                continue;
            const Vector3f delta = element.ray.end - element.ray.start;
            const float lengthSq = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
            // Unlike in BatchClosestHits, a ray without length still counts: it becomes a sweep of
            // length 0 along an arbitrary up axis, which tests the sphere at its start.
            const float length = lengthSq > 1e-12f ? std::sqrt(lengthSq) : 0.0f;
            const Vector3f dir = lengthSq > 1e-12f ? delta * (1.0f / length) : Vector3f(0, 1, 0);
            bool hit = false;
            for (size_t s = 0; s < kept.size() && !hit; ++s)
            {
                PxSweepHit sweepHit;
                // The hit flags are 0 because only the yes or no is used, not the contact's
                // position or normal.
                hit = PxGeometryQuery::sweep(KitVector(dir), length, PxSphereGeometry(element.ray.radius), PxTransform(KitVector(element.ray.start)),
                                             kept[s].shape->getGeometry().any(), ShapePose(kept[s]), sweepHit, 0);
            }
            element.hit = hit;
        }
    }

    bool Raycast(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction, RaycastHit& hit) override
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager == nullptr)
            return false;
        Mutex::AutoLock lock(*gQueryLock);
        return manager->GetSceneQueries().Raycast(ray, maxDistance, hit, layerMask, triggerInteraction);
    }

    int RaycastAll(const Ray& ray, float maxDistance, int layerMask, int triggerInteraction, dynamic_array<RaycastHit>& hits) override
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager == nullptr)
            return 0;
        Mutex::AutoLock lock(*gQueryLock);
        // The hits are copied while the lock is held and go after whatever the caller's array
        // already contains; the return value counts the new ones only.
        const dynamic_array<RaycastHit>& found = manager->GetSceneQueries().RaycastAll(ray, maxDistance, layerMask, triggerInteraction);
        hits.reserve(hits.size() + found.size());
        for (const RaycastHit& h : found)
            hits.push_back(h);
        return (int)found.size();
    }

    GameObject* GetHitGameObject(const RaycastHit& hit) override
    {
        if (hit.collider == nullptr)
            return nullptr;
        // A collider attached to a body reports the body's game object, which need not be the one
        // the collider sits on.
        if (Rigidbody* body = hit.collider->GetRigidbody())
            return body->GetGameObjectPtr();
        return hit.collider->GetGameObjectPtr();
    }

private:
    // Expects dir to have length 1. Leaves out untouched when it returns false.
    static bool ClosestSweep(const Vector3f& origin, const Vector3f& dir, float length, float radius, const dynamic_array<ShapeEntry>& shapes,
                             const dynamic_array<AABB>& boxes, bool reportInitialOverlaps, BatchedRaycastResult& out)
    {
        // A cheap box around this one sweep. From the origin along x with length 10 and radius 0.5
        // it has center (5,0,0) and extents (5.50001, 0.50001, 0.50001).
        const Vector3f half = dir * (length * 0.5f);
        const AABB segment(origin + half, Vector3f(std::fabs(half.x) + radius + 1e-5f, std::fabs(half.y) + radius + 1e-5f,
                                                   std::fabs(half.z) + radius + 1e-5f));
        const PxHitFlags flags = reportInitialOverlaps ? 515u : 519u;
        float best = std::numeric_limits<float>::infinity();
        for (size_t i = 0; i < shapes.size(); ++i)
        {
            if (!IntersectAABBAABBInclusive(boxes[i], segment))
                continue;
            PxSweepHit hit;
            if (!PxGeometryQuery::sweep(KitVector(dir), length, PxSphereGeometry(radius), PxTransform(KitVector(origin)),
                                        shapes[i].shape->getGeometry().any(), ShapePose(shapes[i]), hit, flags))
                continue;
            // With initial overlaps reported, distances above -1 pass, so -0.2 counts and -1 does
            // not; otherwise only those above 0 do. The negated comparison also drops a NaN.
            if (!(hit.distance > (reportInitialOverlaps ? -1.0f : 0.0f)))
                continue;
            const Vector3f position = EngineVector(hit.position);
            const Vector3f offset = position - origin;
            const float distanceSq = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
            // Nearest means the straight distance from the ray's start to the contact point, not
            // the sweep distance: a contact at offset (3,0,4) scores 25. On a tie the earlier
            // shape stays. Triggers are dropped here even if the gather let them in.
            if (!(distanceSq < best) || IsTriggerCollider(*shapes[i].shape))
                continue;
            best = distanceSq;
            const Collider* collider = static_cast<const Collider*>(shapes[i].shape->userData);
            const Rigidbody* body = collider != nullptr ? const_cast<Collider*>(collider)->GetRigidbody() : nullptr;
            out.colliderInstanceID = collider != nullptr ? collider->GetInstanceID() : 0;
            // Without a body the collider's ID stands in for it; both are 0 when the shape has no
            // collider.
            out.bodyInstanceID = body != nullptr ? body->GetInstanceID() : out.colliderInstanceID;
            if (hit.distance <= 0)
            {
                // Started inside: a point one radius from the origin against the way out.
                const Vector3f away = origin - position;
                // With origin (0,0,0), position (0,-0.2,0) and radius 0.5, the normal is (0,1,0)
                // and the point (0,-0.5,0). When position and origin all but coincide there is no
                // direction to normalise, and up is used.
                const float awayLength = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
                out.normal = awayLength > 1e-5f ? away * (1.0f / awayLength) : Vector3f(0, 1, 0);
                out.point = origin - out.normal * radius;
            }
            else
            {
                out.normal = EngineVector(hit.normal);
                out.point = position;
            }
        }
        return best < std::numeric_limits<float>::infinity();
    }
};
}  // namespace

void CreatePhysicsRaycast()
{
    // The lock comes first, so it exists by the time the interface can be reached. A lock or
    // interface already there is kept.
    if (gQueryLock == nullptr)
        gQueryLock = QORVA_NEW(Mutex, kMemPhysics)();
    if (GetRaycastInterface() == nullptr)
        SetRaycastInterface(QORVA_NEW(PhysicsRaycast, kMemPhysics)());
}

void DestroyPhysicsRaycast()
{
    IRaycast* raycast = GetRaycastInterface();
    // Unset before the object is deleted, so the getter does not hand out a dead pointer; the lock
    // its methods use goes last.
    SetRaycastInterface(nullptr);
    if (raycast != nullptr)
        QORVA_DELETE(raycast, kMemPhysics);
    QORVA_DELETE(gQueryLock, kMemPhysics);
    gQueryLock = nullptr;
}

// Call only while the lock exists, as the pointer is not checked.
Mutex& GetPhysicsQueryLock() { return *gQueryLock; }

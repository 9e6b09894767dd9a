/*
 * Runs ray, cast, overlap and body sweep queries on the main PhysX scene and turns the kit's hits
 * into engine records. Shape queries build a geometry and a pose and end in RunRay, RunSweep or
 * RunOverlap, which fetch the scene, set up a QueryFilter and pass the kit a buffer or a
 * collector. Single queries have the filter report blocking hits and read the nearest; listing
 * queries report touches, which collectors convert batch by batch. The touch buffers and result
 * lists are members reused between calls, so a returned list holds until the next query that fills
 * it. Body sweeps bypass the three Run helpers and use the kit's rigid body extension.
 */
#include "Physics/SceneQueries.h"

#include "Meshes/Mesh.h"
#include "Physics/Collider.h"
#include "Physics/MeshCollider.h"
#include "Physics/PhysicsManager.h"
#include "Physics/PhysicsModule.h"
#include "Physics/Rigidbody.h"

#include <cfloat>
#include <cmath>

// Half the square root of the largest float, about 9.2e18, so that the squared diameter still fits
// a float. QuerySphere caps radii at this.
const float kMaxQuerySphereRadius = 0.5f * std::sqrt(FLT_MAX);

namespace
{
// The two filter flags make the kit call both functions of QueryFilter. The post filter is what
// drops colliders that the query already touches at its start.
const PxQueryFlags kClosest = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;  // 15
// Any hit will do, so the kit may stop at the first one it finds, which need not be the nearest.
const PxQueryFlags kAnyRay = kClosest | PxQueryFlag::eANY_HIT;                                                                    // 31
// Has no post filter, so colliders in contact at the start are kept. Overlaps depend on this too,
// since their hits have no distance to test.
const PxQueryFlags kTouchCast = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;                           // 7
const PxQueryFlags kCheck = kTouchCast | PxQueryFlag::eANY_HIT | PxQueryFlag::eNO_BLOCK;                                          // 55
const PxHitFlags kRayHitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;                // 15
// Adds the back faces of mesh triangles, which single casts do not ask for.
const PxHitFlags kTouchCastHitFlags = kRayHitFlags | PxHitFlag::eMESH_BOTH_SIDES;                                                 // 143

// Rays and body sweeps take +infinity as the largest finite float.
float FiniteDistance(float distance) { return distance == INFINITY ? FLT_MAX : distance; }

// Relies on a shape's userData holding its Collider; a hit without a shape gives null.
Collider* ColliderOfHit(const PxQueryHit& hit) { return hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr; }

// Cast hits: no barycentric coordinate, and the point (0, 0, 0) for a start in contact.
void ConvertCastHit(const PxLocationHit& hit, RaycastHit& out)
{
    ConvertHit(hit, out);
    out.barycentricCoordinate = Vector2f(0, 0);
    if (!(out.distance > 0))
        out.point = Vector3f(0, 0, 0);
}

// Collectors of touching hits: into a growing list, or into the caller's array until it is full.
struct RayHitList : PxRaycastCallback
{
    // The collector owns neither the buffer nor the list. The buffer must have room for
    // kTouchCapacity hits, as that is the size the kit is told.
    RayHitList(PxRaycastHit* buffer, dynamic_array<RaycastHit>& hits) : PxRaycastCallback(buffer, SceneQueries::kTouchCapacity), out(hits) {}
    // The kit calls this whenever the buffer fills and once more for the remainder, so the number
    // of results is not bounded by the buffer. Returning true asks it to go on.
    bool processTouches(const PxRaycastHit* buffer, PxU32 count) override
    {
        out.reserve(out.size() + count);
        for (PxU32 i = 0; i < count; ++i)
        {
            RaycastHit& hit = out.emplace_back();
            ConvertHit(buffer[i], hit);
            // Must follow ConvertHit, which resets the barycentric coordinate to zero.
            ConvertRaycastHit(buffer[i], hit);
        }
        return true;
    }
    dynamic_array<RaycastHit>& out;
};

struct RayHitArray : PxRaycastCallback
{
    // The kit's buffer is limited to the smaller of its real size and the caller's array, so an
    // array of 3 has the kit deliver 3 touches at a time when kTouchCapacity is larger. The
    // capacity must be positive, since the cast would turn a negative one into a huge number;
    // RaycastNonAlloc tests for this.
    RayHitArray(PxRaycastHit* buffer, RaycastHit* hits, int capacity)
        : PxRaycastCallback(buffer, (PxU32)SceneQueries::kTouchCapacity < (PxU32)capacity ? (PxU32)SceneQueries::kTouchCapacity : (PxU32)capacity), out(hits),
          room(capacity) {}
    bool processTouches(const PxRaycastHit* buffer, PxU32 count) override
    {
        for (PxU32 i = 0; i < count && written < room; ++i)
        {
            ConvertHit(buffer[i], out[written]);
            ConvertRaycastHit(buffer[i], out[written]);
            ++written;
        }
        // Returning false ends the query once the array is full. Touches arrive in no order of
        // distance, so a full array need not hold the nearest hits.
        return written < room;
    }
    RaycastHit* out;
    int room;
    int written = 0;
};

// The sweep counterpart of RayHitList. It converts with ConvertCastHit, so a start in contact is
// stored with a zero point.
struct CastHitList : PxSweepCallback
{
    CastHitList(PxSweepHit* buffer, dynamic_array<RaycastHit>& hits) : PxSweepCallback(buffer, SceneQueries::kTouchCapacity), out(hits) {}
    bool processTouches(const PxSweepHit* buffer, PxU32 count) override
    {
        out.reserve(out.size() + count);
        for (PxU32 i = 0; i < count; ++i)
            ConvertCastHit(buffer[i], out.emplace_back());
        return true;
    }
    dynamic_array<RaycastHit>& out;
};

struct CastHitArray : PxSweepCallback
{
    CastHitArray(PxSweepHit* buffer, RaycastHit* hits, int capacity)
        : PxSweepCallback(buffer, (PxU32)SceneQueries::kTouchCapacity < (PxU32)capacity ? (PxU32)SceneQueries::kTouchCapacity : (PxU32)capacity), out(hits),
          room(capacity) {}
    bool processTouches(const PxSweepHit* buffer, PxU32 count) override
    {
        // Both limits are needed: the batch may end before the array is full, or the array may
        // fill in the middle of a batch.
        for (PxU32 i = 0; i < count && written < room; ++i)
            ConvertCastHit(buffer[i], out[written++]);
        return written < room;
    }
    RaycastHit* out;
    int room;
    int written = 0;
};

struct ColliderList : PxOverlapCallback
{
    ColliderList(PxOverlapHit* buffer, dynamic_array<Collider*>& colliders) : PxOverlapCallback(buffer, SceneQueries::kTouchCapacity), out(colliders) {}
    bool processTouches(const PxOverlapHit* buffer, PxU32 count) override
    {
        out.reserve(out.size() + count);
        // A shape without a Collider adds a null entry, so the list has one entry for each touch
        // reported.
        for (PxU32 i = 0; i < count; ++i)
            out.push_back(ColliderOfHit(buffer[i]));
        return true;
    }
    dynamic_array<Collider*>& out;
};

struct ColliderArray : PxOverlapCallback
{
    // Unlike the hit arrays, the buffer keeps its full size whatever the caller's room, because
    // room may be 0 here and the kit still needs space to report touches.
    ColliderArray(PxOverlapHit* buffer, Collider** colliders, int capacity)
        : PxOverlapCallback(buffer, SceneQueries::kTouchCapacity), out(colliders), room(capacity) {}
    bool processTouches(const PxOverlapHit* buffer, PxU32 count) override
    {
        for (PxU32 i = 0; i < count && written < room; ++i)
            out[written++] = ColliderOfHit(buffer[i]);
        // With room 0 the first batch writes nothing and ends the query.
        return written < room;
    }
    Collider** out;
    int room;
    int written = 0;
};
}  // namespace

bool QueryHitsTriggers(int triggerInteraction)
{
    // Values other than 1 and 2 follow the manager's setting, as 0 does.
    if (triggerInteraction == 1)
        return false;
    if (triggerInteraction == 2)
        return true;
    // Without a manager (yet), a new manager's setting: queries hit triggers.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager == nullptr || manager->GetQueriesHitTriggers();
}

// The kind is what an accepted shape is reported as: blocking for the single and yes-or-no
// queries, touching for the lists. A null ignore excludes no actor. The mask becomes unsigned, so
// -1 means all 32 layers and bit 31 can be tested like the others.
QueryFilter::QueryFilter(PxQueryHitType::Enum kind, const PxRigidActor* ignore, int mask, bool hitTriggers)
    : m_Kind(kind), m_Ignore(ignore), m_Mask((uint32_t)mask), m_HitTriggers(hitTriggers)
{
}

PxQueryHitType::Enum QueryFilter::preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor, PxHitFlags&)
{
    // Keeps a swept body from hitting its own shapes.
    if (actor == m_Ignore)
        return PxQueryHitType::eNONE;
    if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) && !m_HitTriggers)
        return PxQueryHitType::eNONE;
    // An actor with no userData has no Rigidbody and goes on to the layer test. The cast is
    // unchecked, so an actor's userData must never hold another type.
    if (const Rigidbody* body = static_cast<const Rigidbody*>(actor->userData))
        if (!body->GetDetectCollisions())
            return PxQueryHitType::eNONE;
    const PxFilterData shapeData = shape->getQueryFilterData();
    if (Collider::IgnoresPair(filterData, shapeData))
        return PxQueryHitType::eNONE;
    // The low five bits of word0 hold the shape's layer. Layer 8 tests bit 256, so a mask of 256
    // accepts it and a mask of 255 does not.
    return (m_Mask & (1u << (shapeData.word0 & 31))) ? m_Kind : PxQueryHitType::eNONE;
}

PxQueryHitType::Enum QueryFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    // Refuses a hit at distance 0, that is, a shape the query starts in, so a ray from inside a
    // collider does not report that collider. The cast is valid because the flag sets that enable
    // this function go to rays and sweeps, whose hits carry a distance; overlaps run without it.
    return static_cast<const PxLocationHit&>(hit).distance > 0 ? m_Kind : PxQueryHitType::eNONE;
}

void ConvertHit(const PxLocationHit& hit, RaycastHit& out)
{
    out.point = FromKit(hit.position);
    out.normal = FromKit(hit.normal);
    out.distance = hit.distance;
    out.collider = ColliderOfHit(hit);
    // A triangle mesh's hit names the source triangle of the kit's face.
    out.triangleIndex = -1;
    PxTriangleMeshGeometry mesh;
    // Cooking may reorder a mesh's triangles, and the remap table leads back: if entry 5 holds 12,
    // face 5 is reported as triangle 12. Shapes that are not triangle meshes, meshes without the
    // table and face numbers out of range keep -1.
    if (hit.shape != nullptr && hit.shape->getTriangleMeshGeometry(mesh) && mesh.triangleMesh->getTrianglesRemap() != nullptr &&
        hit.faceIndex < mesh.triangleMesh->getNbTriangles())
        out.triangleIndex = (int)mesh.triangleMesh->getTrianglesRemap()[hit.faceIndex];
    out.barycentricCoordinate = Vector2f(0, 0);
}

// Must run after ConvertHit, which clears the coordinate this sets.
void ConvertRaycastHit(const PxRaycastHit& hit, RaycastHit& out) { out.barycentricCoordinate = Vector2f(hit.u, hit.v); }

// Builds the kit's capsule, whose axis lies along X, from the centres of its two end spheres. For
// p1 (0, 0, 0) and p2 (0, 4, 0) the half height is 2, the centre (0, 2, 0) and the rotation about
// (0, 0, 0.707, 0.707), a quarter turn about Z that takes +X to +Y.
void MakeCapsulePose(const Vector3f& p1, const Vector3f& p2, float radius, PxCapsuleGeometry& geometry, PxTransform& pose)
{
    // In double: a long capsule's rotation near -X is a small difference of its large length.
    const double dx = double(p2.x) - p1.x, dy = double(p2.y) - p1.y, dz = double(p2.z) - p1.z;
    const double side = dy * dy + dz * dz;
    const double length = std::sqrt(dx * dx + side);
    geometry = PxCapsuleGeometry(radius, float(0.5 * length));
    pose.p = PxVec3(float(0.5 * (double(p1.x) + p2.x)), float(0.5 * (double(p1.y) + p2.y)), float(0.5 * (double(p1.z) + p2.z)));
    // The shortest arc from +X to d, (0, -d.z, d.y, |d| + d.x) normalised. Where d leans towards -X,
    // |d| + d.x is (d.y² + d.z²) / (|d| - d.x), free of the cancellation; exactly along -X the arc
    // is the half turn about Z, and a capsule without length (a sphere) is not turned.
    if (length == 0)
    {
        pose.q = PxQuat(0, 0, 0, 1);
        return;
    }
    // Without this case w and m would both be 0 for a capsule along -X, and the divisions below
    // would give NaN.
    if (side == 0 && dx < 0)
    {
        pose.q = PxQuat(0, 0, 1, 0);
        return;
    }
    // Both forms give the same value. For dx = -3 and dy = 4 the length is 5 and side is 16, so w
    // is 16 / 8 = 2, which equals 5 - 3 without subtracting two nearly equal numbers when side is
    // small.
    const double w = dx >= 0 ? length + dx : side / (length - dx);
    // The length of the unnormalised quaternion (0, -dz, dy, w); dividing by it makes the rotation
    // unit length.
    const double m = std::sqrt(side + w * w);
    pose.q = PxQuat(0.0f, float(-dz / m), float(dy / m), float(w / m));
}

Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point, int triangleIndex, int set)
{
    // A terrain collider's coordinate comes from the point; boxes, spheres and capsules have none.
    Vector2f own;
    if (collider != nullptr && collider->GetHitTextureCoordinate(point, own))
        return own;
    // Also covers a null collider, for which the cast yields null and the result is (0, 0).
    const MeshCollider* meshCollider = dynamic_cast<const MeshCollider*>(collider);
    if (meshCollider == nullptr)
        return Vector2f(0, 0);
    Mesh* mesh = meshCollider->GetSharedMesh();
    uint32_t corners[3];
    // The index must be the source triangle that ConvertHit stored, not the kit's face number. Its
    // -1 for a hit without a triangle is refused before the conversion to unsigned.
    if (mesh == nullptr || triangleIndex < 0 || !mesh->ExtractTriangle((uint32_t)triangleIndex, corners))
        return Vector2f(0, 0);
    // Set 1 falls back to the first channel when the mesh has no second one, and any other number
    // means the first channel.
    int channel = set == 1 && mesh->HasChannel(kShaderChannelTexCoord1) ? 1 : 0;
    if (channel == 0 && !mesh->HasChannel(kShaderChannelTexCoord0))
        return Vector2f(0, 0);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    uvs.resize_uninitialized(mesh->GetVertexCount());
    mesh->ExtractUvArray(channel, &uvs.data()->x, 2);
    // Checked before the blend, since a corner beyond the vertex count would read outside the
    // array.
    for (uint32_t corner : corners)
        if (corner >= uvs.size())
            return Vector2f(0, 0);
    const float u = barycentric.x, v = barycentric.y;
    // The weights add up to 1 and match the kit's u and v, which belong to the second and third
    // corner. For u = 0.25 and v = 0.5 the corners weigh 0.25, 0.25 and 0.5.
    return uvs[corners[0]] * (1.0f - u - v) + uvs[corners[1]] * u + uvs[corners[2]] * v;
}

// Hands out a reusable array that grows but never shrinks. New entries are uninitialised, and a
// later, larger request may move the array, so earlier pointers must not be kept across calls. The
// count must not be negative, as it is converted to an unsigned size.
RaycastHit* SceneQueries::ScratchHits(int count)
{
    if (m_ScratchHits.size() < (size_t)count)
        m_ScratchHits.resize_uninitialized((size_t)count);
    return m_ScratchHits.data();
}

// Follows the same rules as ScratchHits, with separate storage, so the two can be in use together.
Collider** SceneQueries::ScratchColliders(int count)
{
    if (m_ScratchColliders.size() < (size_t)count)
        m_ScratchColliders.resize_uninitialized((size_t)count);
    return m_ScratchColliders.data();
}

SceneQueries::SceneQueries() : m_Colliders(kMemPhysics), m_Hits(kMemPhysics), m_ScratchHits(kMemPhysics), m_ScratchColliders(kMemPhysics)
{
    // Room for one full batch up front, so small results do not allocate during a query.
    m_Colliders.reserve(kTouchCapacity);
    m_Hits.reserve(kTouchCapacity);
}

// Runs a ray with a plain buffer or a collector. Without a scene it returns false and the
// collector is never called, so lists stay empty and counts stay 0. The direction goes to the kit
// as it is and must have unit length.
template<class Collector>
bool SceneQueries::RunRay(const Ray& ray, float maxDistance, Collector& collector, PxQueryFlags flags, int kind, int mask, int triggerInteraction)
{
    PxScene* scene = GetMainScene();
    if (scene == nullptr)
        return false;
    QueryFilter filter((PxQueryHitType::Enum)kind, nullptr, mask, QueryHitsTriggers(triggerInteraction));
    // A yes-or-no ray reads no hit details, so none are requested.
    const PxHitFlags hitFlags = (flags & PxQueryFlag::eANY_HIT) ? 0 : kRayHitFlags;
    return scene->raycast(ToKit(ray.origin), ToKit(ray.direction), FiniteDistance(maxDistance), collector, hitFlags,
                          PxQueryFilterData(PxFilterData(), flags), &filter);
}

// The shared path of the casts. The hit flags are a parameter because listing casts include mesh
// back faces and single casts do not.
template<class Collector>
bool SceneQueries::RunSweep(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance, Collector& collector,
                            PxQueryFlags flags, PxHitFlags hitFlags, int kind, int mask, int triggerInteraction)
{
    PxScene* scene = GetMainScene();
    if (scene == nullptr)
        return false;
    QueryFilter filter((PxQueryHitType::Enum)kind, nullptr, mask, QueryHitsTriggers(triggerInteraction));
    return scene->sweep(geometry, pose, ToKit(direction), maxDistance, collector, hitFlags, PxQueryFilterData(PxFilterData(), flags), &filter);
}

// The shared path of the overlaps. There are no hit flags, as an overlap reports which shape was
// met but no point, normal or distance.
template<class Collector>
bool SceneQueries::RunOverlap(const PxGeometry& geometry, const PxTransform& pose, Collector& collector, PxQueryFlags flags, int kind, int mask,
                              int triggerInteraction)
{
    PxScene* scene = GetMainScene();
    if (scene == nullptr)
        return false;
    QueryFilter filter((PxQueryHitType::Enum)kind, nullptr, mask, QueryHitsTriggers(triggerInteraction));
    return scene->overlap(geometry, pose, collector, PxQueryFilterData(PxFilterData(), flags), &filter);
}

// --- rays ---
bool SceneQueries::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, int mask, int triggerInteraction)
{
    PxRaycastBuffer result;
    // On a miss the caller's hit is left untouched.
    if (!RunRay(ray, maxDistance, result, kClosest, PxQueryHitType::eBLOCK, mask, triggerInteraction) || !result.hasBlock)
        return false;
    ConvertHit(result.block, hit);
    ConvertRaycastHit(result.block, hit);
    return true;
}

bool SceneQueries::RaycastTest(const Ray& ray, float maxDistance, int mask, int triggerInteraction)
{
    PxRaycastBuffer result;
    return RunRay(ray, maxDistance, result, kAnyRay, PxQueryHitType::eBLOCK, mask, triggerInteraction) && result.hasBlock;
}

const dynamic_array<RaycastHit>& SceneQueries::RaycastAll(const Ray& ray, float maxDistance, int mask, int triggerInteraction)
{
    // Cleared before the query, so a missing scene yields an empty list and not the previous
    // result. CastAll and SweepTestAll fill this same list.
    m_Hits.clear();
    RayHitList collector(m_RayTouches, m_Hits);
    // The flags are those of the closest query, but the touching kind makes the kit report each
    // accepted shape instead of stopping at the nearest. The post filter still applies, so
    // colliders around the origin are left out.
    RunRay(ray, maxDistance, collector, kClosest, PxQueryHitType::eTOUCH, mask, triggerInteraction);
    return m_Hits;
}

int SceneQueries::RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int count, float maxDistance, int mask, int triggerInteraction)
{
    // An empty array has nothing to receive, and the collector's capacity must be positive.
    if (count <= 0)
        return 0;
    RayHitArray collector(m_RayTouches, hits, count);
    RunRay(ray, maxDistance, collector, kClosest, PxQueryHitType::eTOUCH, mask, triggerInteraction);
    return collector.written;
}

// --- casts ---
bool SceneQueries::CastSingle(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance, RaycastHit& hit,
                              int mask, int triggerInteraction)
{
    PxSweepBuffer result;
    // Uses the flags with the post filter, so a collider already touched at the start is passed
    // over and the nearest one ahead is returned.
    if (!RunSweep(geometry, pose, direction, maxDistance, result, kClosest, kRayHitFlags, PxQueryHitType::eBLOCK, mask, triggerInteraction) ||
        !result.hasBlock)
        return false;
    ConvertCastHit(result.block, hit);
    return true;
}

const dynamic_array<RaycastHit>& SceneQueries::CastAll(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction,
                                                       float maxDistance, int mask, int triggerInteraction)
{
    m_Hits.clear();
    CastHitList collector(m_SweepTouches, m_Hits);
    // Unlike CastSingle this runs without the post filter, so colliders touched at the start are
    // listed, with distance 0 and the point (0, 0, 0).
    RunSweep(geometry, pose, direction, maxDistance, collector, kTouchCast, kTouchCastHitFlags, PxQueryHitType::eTOUCH, mask, triggerInteraction);
    return m_Hits;
}

int SceneQueries::CastNonAlloc(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, RaycastHit* hits, int count,
                               float maxDistance, int mask, int triggerInteraction)
{
    if (count <= 0)
        return 0;
    CastHitArray collector(m_SweepTouches, hits, count);
    RunSweep(geometry, pose, direction, maxDistance, collector, kTouchCast, kTouchCastHitFlags, PxQueryHitType::eTOUCH, mask, triggerInteraction);
    return collector.written;
}

bool SceneQueries::CapsuleCast(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction, float maxDistance, RaycastHit& hit,
                               int mask, int triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    // Fills both the geometry and the pose, so it has to run before the cast; the other capsule
    // queries follow the same order.
    MakeCapsulePose(p1, p2, radius, capsule, pose);
    return CastSingle(capsule, pose, direction, maxDistance, hit, mask, triggerInteraction);
}

const dynamic_array<RaycastHit>& SceneQueries::CapsuleCastAll(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction,
                                                              float maxDistance, int mask, int triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    MakeCapsulePose(p1, p2, radius, capsule, pose);
    return CastAll(capsule, pose, direction, maxDistance, mask, triggerInteraction);
}

int SceneQueries::CapsuleCastNonAlloc(const Vector3f& p1, const Vector3f& p2, float radius, const Vector3f& direction, RaycastHit* hits, int count,
                                      float maxDistance, int mask, int triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    MakeCapsulePose(p1, p2, radius, capsule, pose);
    return CastNonAlloc(capsule, pose, direction, hits, count, maxDistance, mask, triggerInteraction);
}

bool SceneQueries::BoxCast(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction, const Quaternionf& orientation,
                           float maxDistance, RaycastHit& hit, int mask, int triggerInteraction)
{
    // The box is given by half its size: half extents of (1, 1, 1) make a cube with sides of 2.
    return CastSingle(PxBoxGeometry(ToKit(halfExtents)), PxTransform(ToKit(center), ToKit(orientation)), direction, maxDistance, hit, mask,
                      triggerInteraction);
}

const dynamic_array<RaycastHit>& SceneQueries::BoxCastAll(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                                                          const Quaternionf& orientation, float maxDistance, int mask, int triggerInteraction)
{
    return CastAll(PxBoxGeometry(ToKit(halfExtents)), PxTransform(ToKit(center), ToKit(orientation)), direction, maxDistance, mask,
                   triggerInteraction);
}

// The orientation follows the array and its count here, while BoxCast and BoxCastAll take it right
// after the direction.
int SceneQueries::BoxCastNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction, RaycastHit* hits, int count,
                                  const Quaternionf& orientation, float maxDistance, int mask, int triggerInteraction)
{
    return CastNonAlloc(PxBoxGeometry(ToKit(halfExtents)), PxTransform(ToKit(center), ToKit(orientation)), direction, hits, count, maxDistance,
                        mask, triggerInteraction);
}

// --- overlaps ---
const dynamic_array<Collider*>& SceneQueries::OverlapAll(const PxGeometry& geometry, const PxTransform& pose, int mask, int triggerInteraction)
{
    // Colliders have a list of their own, so an overlap does not disturb a hit list returned
    // earlier.
    m_Colliders.clear();
    ColliderList collector(m_OverlapTouches, m_Colliders);
    RunOverlap(geometry, pose, collector, kTouchCast, PxQueryHitType::eTOUCH, mask, triggerInteraction);
    return m_Colliders;
}

int SceneQueries::OverlapNonAlloc(const PxGeometry& geometry, const PxTransform& pose, Collider** results, int count, int mask,
                                  int triggerInteraction)
{
    // The query runs even for an empty array; it writes nothing then.
    ColliderArray collector(m_OverlapTouches, results, count < 0 ? 0 : count);
    RunOverlap(geometry, pose, collector, kTouchCast, PxQueryHitType::eTOUCH, mask, triggerInteraction);
    return collector.written;
}

bool SceneQueries::Check(const PxGeometry& geometry, const PxTransform& pose, int mask, int triggerInteraction)
{
    PxOverlapBuffer result;
    // An any-hit query delivers what it finds as the block, so hasBlock is the answer; no collider
    // is reported.
    return RunOverlap(geometry, pose, result, kCheck, PxQueryHitType::eBLOCK, mask, triggerInteraction) && result.hasBlock;
}

namespace
{
// Written so that a radius that fails the comparison, such as infinity or NaN, also becomes the
// maximum.
PxSphereGeometry QuerySphere(float radius) { return PxSphereGeometry(radius < kMaxQuerySphereRadius ? radius : kMaxQuerySphereRadius); }
}  // namespace

const dynamic_array<Collider*>& SceneQueries::OverlapSphere(const Vector3f& center, float radius, int mask, int triggerInteraction)
{
    // A sphere needs no rotation, so the pose is built from the centre alone.
    return OverlapAll(QuerySphere(radius), PxTransform(ToKit(center)), mask, triggerInteraction);
}

int SceneQueries::OverlapSphereNonAlloc(const Vector3f& center, float radius, Collider** results, int count, int mask, int triggerInteraction)
{
    return OverlapNonAlloc(QuerySphere(radius), PxTransform(ToKit(center)), results, count, mask, triggerInteraction);
}

const dynamic_array<Collider*>& SceneQueries::OverlapBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, int mask,
                                                         int triggerInteraction)
{
    return OverlapAll(PxBoxGeometry(ToKit(halfExtents)), PxTransform(ToKit(center), ToKit(orientation)), mask, triggerInteraction);
}

// As in BoxCastNonAlloc, the orientation comes after the array and its count.
int SceneQueries::OverlapBoxNonAlloc(const Vector3f& center, const Vector3f& halfExtents, Collider** results, int count,
                                     const Quaternionf& orientation, int mask, int triggerInteraction)
{
    return OverlapNonAlloc(PxBoxGeometry(ToKit(halfExtents)), PxTransform(ToKit(center), ToKit(orientation)), results, count, mask,
                           triggerInteraction);
}

const dynamic_array<Collider*>& SceneQueries::OverlapCapsule(const Vector3f& p1, const Vector3f& p2, float radius, int mask, int triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    // The points are the centres of the end spheres, so the capsule reaches one radius beyond each
    // of them.
    MakeCapsulePose(p1, p2, radius, capsule, pose);
    return OverlapAll(capsule, pose, mask, triggerInteraction);
}

int SceneQueries::OverlapCapsuleNonAlloc(const Vector3f& p1, const Vector3f& p2, float radius, Collider** results, int count, int mask,
                                         int triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    MakeCapsulePose(p1, p2, radius, capsule, pose);
    return OverlapNonAlloc(capsule, pose, results, count, mask, triggerInteraction);
}

bool SceneQueries::CheckSphere(const Vector3f& center, float radius, int mask, int triggerInteraction)
{
    return Check(QuerySphere(radius), PxTransform(ToKit(center)), mask, triggerInteraction);
}

bool SceneQueries::CheckBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, int mask, int triggerInteraction)
{
    return Check(PxBoxGeometry(ToKit(halfExtents)), PxTransform(ToKit(center), ToKit(orientation)), mask, triggerInteraction);
}

bool SceneQueries::CheckCapsule(const Vector3f& p1, const Vector3f& p2, float radius, int mask, int triggerInteraction)
{
    PxCapsuleGeometry capsule;
    PxTransform pose;
    MakeCapsulePose(p1, p2, radius, capsule, pose);
    return Check(capsule, pose, mask, triggerInteraction);
}

// --- body sweeps ---
bool SceneQueries::SweepTest(PxRigidActor* actor, const Vector3f& direction, float maxDistance, RaycastHit& hit, int mask, int triggerInteraction)
{
    PxScene* scene = GetMainScene();
    // The type test is what makes the cast to PxRigidBody below valid; a static actor counts as a
    // miss.
    if (actor == nullptr || scene == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return false;
    // Passing the actor as the one to ignore matters here, as its own shapes lie at the start of
    // the sweep.
    QueryFilter filter(PxQueryHitType::eBLOCK, actor, mask, QueryHitsTriggers(triggerInteraction));
    PxSweepHit closest;
    PxU32 shapeIndex = 0;
    // The extension sweeps the body's shapes one by one and keeps the nearest hit. With empty
    // filter data it uses each shape's own, so the pair test in the pre filter sees the shape
    // being swept. The shape index is required by the call but not used.
    if (!PxRigidBodyExt::linearSweepSingle(*static_cast<PxRigidBody*>(actor), *scene, ToKit(direction), FiniteDistance(maxDistance), kRayHitFlags,
                                           closest, shapeIndex, PxQueryFilterData(PxFilterData(), kClosest), &filter))
        return false;
    ConvertCastHit(closest, hit);
    return true;
}

const dynamic_array<RaycastHit>& SceneQueries::SweepTestAll(PxRigidActor* actor, const Vector3f& direction, float maxDistance, int mask,
                                                            int triggerInteraction)
{
    // Cleared before the tests below, so a refused sweep returns an empty list.
    m_Hits.clear();
    PxScene* scene = GetMainScene();
    if (actor == nullptr || scene == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return m_Hits;
    // With the touching kind nothing blocks, so no hit cuts the sweep short and block stays
    // unused.
    QueryFilter filter(PxQueryHitType::eTOUCH, actor, mask, QueryHitsTriggers(triggerInteraction));
    PxSweepHit block;
    int32_t blockIndex = -1;
    bool overflow = false;
    // Writes straight into the touch buffer without a collector, so at most kTouchCapacity hits
    // come back, where CastAll can go on batch after batch. The closest-query flags bring in the
    // post filter, so colliders touched at the start are left out.
    const PxU32 count = PxRigidBodyExt::linearSweepMultiple(*static_cast<PxRigidBody*>(actor), *scene, ToKit(direction), FiniteDistance(maxDistance),
                                                            kRayHitFlags, m_SweepTouches, nullptr, kTouchCapacity, block, blockIndex, overflow,
                                                            PxQueryFilterData(PxFilterData(), kClosest), &filter);
    m_Hits.reserve(count);
    for (PxU32 i = 0; i < count; ++i)
        ConvertCastHit(m_SweepTouches[i], m_Hits.emplace_back());
    return m_Hits;
}

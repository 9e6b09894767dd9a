// The 2D physics module's particle slots: the collision module's segments as circle casts through
// the world, and the trigger module's shapes and tests. The particle jobs call them under their
// physics query lock; the world is only read.
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Particles/ParticleTriggerQuery.h"
#include "Physics2D/Collider2D.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Physics2D/Physics2DSettings.h"
#include "Physics2D/Rigidbody2D.h"

#include <cmath>
#include <limits>

// The buffers arrive as untyped pointers and are cast back below, so the compiler cannot compare
// the types; a size that drifts from the expected field count stops the build here.
static_assert(sizeof(BatchedRaycast) == 8 * 4, "a particle segment is eight 32-bit fields");
static_assert(sizeof(BatchedRaycastResult) == 9 * 4, "a particle collision record is nine 32-bit fields");
static_assert(sizeof(TriggerQuery) == 9 * 4, "a particle trigger test is nine 32-bit fields");

int PhysicsManager2D::CollideParticles(const void* segments, void* collisions, int layerMask, int lastIndex)
{
    // lastIndex is inclusive: 0 means one segment and -1 means none.
    if (segments == nullptr || collisions == nullptr || lastIndex < 0)
        return 0;
    const BatchedRaycast* in = static_cast<const BatchedRaycast*>(segments);
    BatchedRaycastResult* out = static_cast<BatchedRaycastResult*>(collisions);
    const float lowest = -std::numeric_limits<float>::infinity(), highest = std::numeric_limits<float>::infinity();
    const float skin = gPhysics2DSolver.polygonRadius;
    int written = 0;
    for (int i = 0; i <= lastIndex; ++i)
    {
        const BatchedRaycast& segment = in[i];
        const Vector2f start(segment.start.x, segment.start.y);
        const Vector2f motion(segment.end.x - segment.start.x, segment.end.y - segment.start.y);
        RaycastHit2D hit;
        // There is room for one hit, so a segment yields at most one record. The infinite limits
        // leave the depth range open.
        if (CircleCast(start, segment.radius, motion, Magnitude(motion), uint32_t(layerMask), lowest, highest, nullptr, false, &hit, 1) != 1 ||
            hit.collider == nullptr)
            continue;
        // Records are packed: if segments 0 and 2 hit and 1 misses, they fill slots 0 and 1. The
        // index copied from the segment is what ties a record back to its source.
        BatchedRaycastResult& record = out[written++];
        record.index = int(segment.reserved);
        // The point is pushed out along the normal by the polygon radius: with normal (0, 1) and a
        // radius of 0.01, y = 2 becomes 2.01. The 2D hit has no z, so the segment's end supplies
        // it.
        record.point = Vector3f(hit.point.x + hit.normal.x * skin, hit.point.y + hit.normal.y * skin, segment.end.z);
        record.normal = Vector3f(hit.normal.x, hit.normal.y, 0.0f);
        record.colliderInstanceID = hit.collider->GetInstanceID();
        const Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false);
        // A collider without a body puts its own id in both fields.
        record.bodyInstanceID = body != nullptr ? body->GetInstanceID() : record.colliderInstanceID;
    }
    return written;
}

// An id may name any component; the Collider2D found on its game object is returned. Ids that lead
// to none are skipped, so the output is packed and its positions need not match the input's. The
// output needs room for count entries.
int PhysicsManager2D::GetCollidersFromInstanceIDs(const int* instanceIDs, Collider2D** colliders, int count)
{
    if (instanceIDs == nullptr || colliders == nullptr)
        return 0;
    int found = 0;
    for (int i = 0; i < count; ++i)
    {
        // Only objects already loaded: nothing is read from disk on a particle job. The loading
        // thread may be adding objects to the map meanwhile: the lookup takes its lock.
        Object* object = instanceIDs[i] != 0 ? Object::IDToPointerThreadSafe(instanceIDs[i]) : nullptr;
        // This check is what makes the cast to Component below valid.
        if (object == nullptr || !object->IsDerivedFrom(kClassIDComponent))
            continue;
        GameObject* go = static_cast<Qorva::Component*>(object)->GetGameObjectPtr();
        if (go == nullptr)
            continue;
        if (Qorva::Component* collider = go->QueryComponentImplementation(kClassIDCollider2D))
            colliders[found++] = static_cast<Collider2D*>(collider);
    }
    return found;
}

void PhysicsManager2D::TestParticlesInColliders(void* particles, Collider2D* const* colliders, int count)
{
    if (particles == nullptr || colliders == nullptr || count <= 0)
        return;
    dynamic_array<TriggerQuery>& queries = *static_cast<dynamic_array<TriggerQuery>*>(particles);
    for (TriggerQuery& query : queries)
    {
        const b2Vec2 from(query.previousPosition.x, query.previousPosition.y), to(query.position.x, query.position.y);
        b2RayCastInput ray;
        ray.p1 = from;
        ray.p2 = to;
        ray.maxFraction = 1.0f;
        // The flag is only ever set here, so a query that arrives with it true keeps it and skips
        // the geometry tests.
        for (int c = 0; c < count && !query.inside; ++c)
        {
            if (colliders[c] == nullptr)
                continue;
            for (const b2Fixture* fixture : colliders[c]->GetFixtures())
            {
                const b2Shape& shape = *fixture->GetShape();
                const b2Transform& xf = fixture->GetBody()->GetTransform();
                b2RayCastOutput crossing;
                // Box2D's ray casts miss a solid shape that contains the start, so the previous
                // position is tested as a point first. The ray then catches a particle that
                // entered, or passed right through, during the step.
                if (shape.TestPoint(xf, from) || shape.RayCast(&crossing, ray, xf, 0))
                {
                    query.inside = true;
                    break;
                }
            }
        }
    }
}

// The collision module: particles bounce off, lose lifetime on, or die at up to six planes given by
// transforms, or the colliders of the physics worlds (3D through the physics module's closest-hit
// batches, 2D through the 2D physics module's particle casts, at medium and low quality under a
// per-frame ray budget with a voxel cache answering the others). Per sub-step each particle finds a
// candidate plane, the collision is resolved (reflection with bounce and dampen, energy loss, collision
// sub-emitter requests, the event for scripts) and too slow, too fast or spent particles die.
#include "Particles/ParticleSystem.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Threads/Mutex.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Particles/ParticleSystemManager.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleSystemState.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

void CollisionModule::PreparePlanes(ParticleSystemState& state) const
{
    ReleasePlanes(state);
    if (type != kCollisionPlanes)
        return;
    Transform* transforms[6] = {};
    int count = 0;
    for (const PPtr<Transform>& slot : planes)
        if (Transform* t = slot)
            transforms[count++] = t;
    if (count == 0)
        return;
    state.collisionPlanes = static_cast<CollisionPlane*>(QORVA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CollisionPlane) * size_t(count), 16));
    for (int i = 0; i < count; ++i)
    {
        const Vector3f normal = RotateVectorByQuat(transforms[i]->GetRotation(), Vector3f(0, 1, 0));
        Plane plane(normal, -Dot(normal, transforms[i]->GetPosition()));
        // A rotation's axis is a unit vector up to rounding: the plane is made unit again.
        const float length = Magnitude(plane.normal);
        if (length > 0.0f)
        {
            plane.normal /= length;
            plane.d /= length;
        }
        state.collisionPlanes[i] = CollisionPlane{plane, transforms[i]->GetInstanceID()};
    }
    state.collisionPlaneCount = count;
}

void CollisionModule::PrepareStep(const ParticleSystemParameters& parameters, ParticleSystemState& state) const
{
    if (type != kCollisionPlanes || !parameters.moveWithTransform)
        return;
    const Matrix4x4f& m = state.worldToLocal;
    for (int i = 0; i < state.collisionPlaneCount; ++i)
    {
        Plane& plane = state.collisionPlanes[i].plane;
        const Vector3f point = m.MultiplyPoint3(plane.normal * -plane.d);
        Vector3f normal = m.MultiplyVector3(plane.normal);
        const float length = Magnitude(normal);
        normal = length > 0.00001f ? normal / length : Vector3f(0, 0, 1);
        plane = Plane(normal, -Dot(normal, point));
    }
}

void CollisionModule::ReleasePlanes(ParticleSystemState& state)
{
    if (state.collisionPlanes != nullptr)
        QORVA_FREE(kMemTempJobAlloc, state.collisionPlanes);
    state.collisionPlanes = nullptr;
    state.collisionPlaneCount = 0;
}

namespace
{
float CollisionRadius(const ParticleBuffer& b, size_t i, float radiusScale)
{
    float size = b.Channel(kParticleSizeX)[i];
    if (b.Uses3DSize())
        size = std::max(size, std::max(b.Channel(kParticleSizeY)[i], b.Channel(kParticleSizeZ)[i]));
    return size * 0.5f * radiusScale;
}

inline Vector3f Read3(const ParticleBuffer& b, int channel, size_t i)
{
    return Vector3f(b.Channel(channel)[i], b.Channel(channel + 1)[i], b.Channel(channel + 2)[i]);
}

inline void Write3(ParticleBuffer& b, int channel, size_t i, const Vector3f& v)
{
    b.Channel(channel)[i] = v.x;
    b.Channel(channel + 1)[i] = v.y;
    b.Channel(channel + 2)[i] = v.z;
}

inline float CurveDraw(const MinMaxCurve& curve, Rand& random) { return curve.Evaluate(0.0f, Rand::GetFloatFromInt(random.Get())); }
}  // namespace

Mutex& GetParticlePhysicsQueryLock()
{
    static Mutex lock;
    return lock;
}

namespace
{
const float kNoCandidate = FLT_MAX;

// A particle's collision candidate of one sub-step: the plane it may hit, the collider's id in bits
// 1..31 of `word` (read back with an arithmetic shift) with bit 0 set when the plane came from a
// sweep of this very step, and the id of the component that receives the message.
struct CollisionCandidate
{
    Vector3f normal;
    float distance;
    int32_t word;
    int32_t receiverInstanceID;

    int32_t ColliderInstanceID() const { return word >> 1; }
    bool Swept() const { return (word & 1) != 0; }
    void SetCollider(int32_t id, bool swept) { word = int32_t((uint32_t(id) << 1) | (swept ? 1u : 0u)); }
    void Reset(bool swept)
    {
        distance = kNoCandidate;
        SetCollider(-1, swept);
        receiverInstanceID = -1;
    }
};

struct CollisionCounts
{
    uint64_t queried = 0, cached = 0, planes = 0;
};

// The world queries of one sub-step: the window [queryStart, end) is swept against the world, the
// rest asks the cache (when there is one).
struct WorldQuery
{
    WorldCollisionCache* cache;
    IRaycast* raycast;
    IPhysics2D* physics2D;
    uint64_t queryStart;
    float voxelSize;
    float radiusScale;
    float dt;
    bool local;
    bool dynamic;
    int layerMask;
    int maxShapes;
    bool interior;
};

inline Vector3f PreviousPosition(const ParticleBuffer& b, size_t i, float dt)
{
    return Read3(b, kParticlePositionX, i) - (Read3(b, kParticleVelocityX, i) + Read3(b, kParticleAnimatedVelocityX, i)) * dt;
}

void LookupCachedCandidates(const ParticleBuffer& b, size_t from, size_t to, const WorldQuery& q, const Matrix4x4f& localToWorld,
                            CollisionCandidate* candidates)
{
    for (size_t i = from; i < to; ++i)
    {
        CollisionCandidate& c = candidates[i];
        c.Reset(false);
        Vector3f origin = PreviousPosition(b, i, q.dt), position = Read3(b, kParticlePositionX, i);
        if (q.local)
        {
            origin = localToWorld.MultiplyPoint3(origin);
            position = localToWorld.MultiplyPoint3(position);
        }
        CachedCollisionPlane entry;
        if (q.cache->Lookup(WorldCollisionCache::Key(origin, position - origin, q.voxelSize), entry))
        {
            c.normal = entry.plane.normal;
            c.distance = entry.plane.d;
            c.SetCollider(entry.colliderInstanceID, false);
            c.receiverInstanceID = entry.receiverInstanceID;
        }
    }
}

void QueryWorldCandidates(const ParticleBuffer& b, size_t first, const WorldQuery& q, int64_t budget, const ParticleSystemState& s,
                          CollisionCandidate* candidates, CollisionCounts& counts)
{
    const size_t count = b.GetCount();
    size_t queryStart = first, end = count;
    if (q.cache != nullptr)
    {
        queryStart = size_t(q.queryStart);
        end = size_t(std::min<uint64_t>(count, q.queryStart + uint64_t(std::max<int64_t>(budget, 0))));
    }
    counts.queried = end - queryStart;
    counts.cached = (count - end) + (queryStart - first);
    if (end > queryStart)
    {
        const size_t n = end - queryStart;
        dynamic_array<BatchedRaycast> rays(kMemTempJobAlloc);
        rays.resize_uninitialized(n);
        for (size_t i = queryStart; i < end; ++i)
        {
            BatchedRaycast& ray = rays[i - queryStart];
            ray.reserved = uint32_t(i - queryStart);
            ray.start = PreviousPosition(b, i, q.dt);
            ray.end = Read3(b, kParticlePositionX, i);
            ray.radius = CollisionRadius(b, i, q.radiusScale);
            if (q.cache != nullptr)
            {
                // One answer serves the whole cell: the ray reaches four cells' lengths on.
                const Vector3f motion = ray.end - ray.start;
                const float length = Magnitude(motion);
                if (length > 0.0f)
                    ray.end = ray.start + motion * (std::max(4.0f * q.voxelSize, q.voxelSize) / length);
                else
                    ray.end = ray.start;
            }
            candidates[i].Reset(q.cache == nullptr);
            if (q.local)
            {
                ray.start = s.localToWorld.MultiplyPoint3(ray.start);
                ray.end = s.localToWorld.MultiplyPoint3(ray.end);
            }
        }
        dynamic_array<BatchedRaycastResult> hits(kMemTempJobAlloc);
        hits.resize_uninitialized(n);
        int written = 0;
        // The 3D world's batches only read the scene, so several jobs cast at once.
        if (q.raycast != nullptr)
            written = q.raycast->BatchClosestHits(rays, hits.data(), q.layerMask, q.dynamic, q.maxShapes, 0, q.interior);
        else if (q.physics2D != nullptr)
        {
            Mutex::AutoLock lock(GetParticlePhysicsQueryLock());
            written = q.physics2D->CollideParticles(rays.data(), hits.data(), q.layerMask, int(n) - 1);
        }
        written = std::max(0, std::min(written, int(n)));
        // Every hit is checked: its ray inside the batch, at most one per ray (the first).
        dynamic_array<uint8_t> answered(kMemTempJobAlloc);
        answered.resize_initialized(n, uint8_t(0));
        for (int h = 0; h < written; ++h)
        {
            const BatchedRaycastResult& hit = hits[size_t(h)];
            if (hit.index < 0 || size_t(hit.index) >= n || answered[size_t(hit.index)])
                continue;
            answered[size_t(hit.index)] = 1;
            Vector3f point = hit.point, normal = hit.normal;
            if (q.local)
            {
                point = s.worldToLocal.MultiplyPoint3(point);
                normal = s.worldToLocal.MultiplyVector3(normal);
            }
            CollisionCandidate& c = candidates[queryStart + size_t(hit.index)];
            c.normal = normal;
            c.distance = -Dot(point, normal);
            c.SetCollider(hit.colliderInstanceID, c.Swept());
            c.receiverInstanceID = hit.bodyInstanceID;
            if (q.cache != nullptr)
            {
                const BatchedRaycast& ray = rays[size_t(hit.index)];
                q.cache->Insert(WorldCollisionCache::Key(ray.start, ray.end - ray.start, q.voxelSize),
                                CachedCollisionPlane{Plane(c.normal, c.distance), hit.colliderInstanceID, hit.bodyInstanceID});
            }
        }
    }
    if (q.cache != nullptr)
    {
        LookupCachedCandidates(b, first, queryStart, q, s.localToWorld, candidates);
        LookupCachedCandidates(b, end, count, q, s.localToWorld, candidates);
    }
}
}  // namespace

void ParticleSystem::UpdateCollisions(size_t first, float dt)
{
    ParticleBuffer& b = *m_Particles;
    CollisionModule& module = *m_CollisionModule;
    ParticleSystemState& s = *m_State;
    if (first >= b.GetCount())
        return;
    b.SetUsesCollisionEvents(module.collisionMessages);
    const size_t total = b.GetCount();
    const bool world = module.type == kCollisionWorld;
    const uint64_t queryStart = s.raycastCursor >= total ? uint64_t(first) : std::max<uint64_t>(s.raycastCursor, first);
    const int64_t budget = s.raycastBudget;
    // World candidates: one per slot (those before `first` unused), temporary memory of the job.
    // Plane candidates are found as each particle is examined: a particle's candidate depends on
    // nothing but its own state, which no other particle's collision changes.
    dynamic_array<CollisionCandidate> candidates(kMemTempJobAlloc);
    CollisionCounts counts;
    if (!world)
        counts.planes = uint64_t(s.collisionPlaneCount);
    else
    {
        candidates.resize_uninitialized(total);
        WorldQuery q;
        q.cache = module.quality >= kCollisionQualityMedium ? &module.cache : nullptr;
        q.raycast = module.collisionMode == kCollision3D ? GetRaycastInterface() : nullptr;
        q.physics2D = module.collisionMode == kCollision2D ? GetIPhysics2D() : nullptr;
        q.queryStart = queryStart;
        q.voxelSize = module.voxelSize;
        q.radiusScale = module.radiusScale;
        q.dt = dt;
        q.local = m_Parameters->moveWithTransform;
        q.dynamic = module.collidesWithDynamic && module.quality < kCollisionQualityLow;
        q.layerMask = int(module.collidesWith.m_Bits);
        q.maxShapes = module.maxCollisionShapes;
        q.interior = module.interiorCollisions;
        if (q.raycast != nullptr || q.physics2D != nullptr)
            QueryWorldCandidates(b, first, q, budget, s, candidates.data(), counts);
    }
    // Several sub-steps of one frame share the frame's budget.
    s.raycastCursor = queryStart + uint64_t(std::max<int64_t>(budget, 0));
    s.raycastBudget = std::max<int64_t>(budget - int64_t(counts.queried), 0);
    if (counts.queried + counts.cached + counts.planes == 0)
        return;

    const float minKill = module.minKillSpeed * module.minKillSpeed;
    const float maxKill = module.maxKillSpeed * module.maxKillSpeed;
    const CollisionPlane* planes = s.collisionPlanes;
    const int planeCount = s.collisionPlaneCount;
    size_t count = total;
    for (size_t i = first; i < count;)
    {
        const Vector3f position = Read3(b, kParticlePositionX, i);
        const float radius = CollisionRadius(b, i, module.radiusScale);
        CollisionCandidate planeCandidate;
        const CollisionCandidate* found = nullptr;
        if (world)
            found = candidates[i].distance != kNoCandidate ? &candidates[i] : nullptr;
        else
            for (int k = 0; k < planeCount; ++k)
                if (planes[k].plane.GetDistanceToPoint(position) <= radius)
                {
                    planeCandidate.normal = planes[k].plane.normal;
                    planeCandidate.distance = planes[k].plane.d;
                    planeCandidate.word = planes[k].transformInstanceId;
                    planeCandidate.receiverInstanceID = planes[k].transformInstanceId;
                    found = &planeCandidate;
                    break;
                }
        if (found == nullptr)
        {
            ++i;
            continue;
        }
        const CollisionCandidate& candidate = *found;
        const Vector3f n = candidate.normal;
        const float d = candidate.distance;
        const Vector3f animated = Read3(b, kParticleAnimatedVelocityX, i);
        const Vector3f v = Read3(b, kParticleVelocityX, i) + animated;
        Vector3f hit;
        if (world)
        {
            const Vector3f step = v * dt;
            const Vector3f from = position - step;
            const float k = Dot(step, n);
            const bool swept = candidate.Swept();
            if (std::fabs(k) < 1.1920929e-7f || (!swept && k >= 0.0f))
            {
                ++i;
                continue;
            }
            const float t = -(Dot(from, n) + d - radius) / k;
            if (!swept && !(t >= 0.0f && t <= 1.0f))
            {
                ++i;
                continue;
            }
            hit = from + step * t;
        }
        else
        {
            const float e = Dot(position, n) + d;
            const float along = Dot(v, n);
            // A particle moving away from the plane (or along it) is left alone, so that one inside
            // the radius on its way out is not turned back into the plane.
            if (e > radius || !(along <= -1.1920929e-7f))
            {
                ++i;
                continue;
            }
            hit = position + v * (-(e - radius) / along);
        }
        const float bounce = CurveDraw(module.m_Bounce, module.random);
        const float loss = CurveDraw(module.m_EnergyLossOnCollision, module.random);
        const float dampen = CurveDraw(module.m_Dampen, module.random);
        const Vector3f r = position - hit;
        const Vector3f reflected = (r - n * (2.0f * Dot(r, n))) * (1.0f - dampen);
        Write3(b, kParticlePositionX, i, reflected - n * (Dot(reflected, n) * (1.0f - bounce)) + hit);
        const Vector3f w = (v - n * (2.0f * Dot(v, n))) * (1.0f - dampen);
        Write3(b, kParticleVelocityX, i, w - n * (Dot(w, n) * (1.0f - bounce)) - animated);
        for (int32_t c = 0; c < s.subEmitterCounts[1]; ++c)
        {
            EmissionState emission;
            RecordSubEmitterRequest(emission, s.subEmitters[1][c], 1, c, i, 0.0001f, 0.0001f, 1.0f);
        }
        float* age = b.Channel(kParticleAgePercent);
        age[i] += loss * 100.0f;
        const int32_t collider = world ? candidate.ColliderInstanceID() : candidate.word;
        if (b.UsesCollisionEvents() && collider != 0)
        {
            ParticleCollisionEvent event = {hit, n, v, collider, candidate.receiverInstanceID};
            if (m_Parameters->moveWithTransform)
            {
                event.intersection = s.localToWorld.MultiplyPoint3(hit);
                event.normal = s.localToWorld.MultiplyVector3(n);
                event.velocity = s.localToWorld.MultiplyVector3(v);
            }
            b.GetCollisionEvents().push_back(event);
        }
        const float speed = SqrMagnitude(v);
        if (age[i] > 100.0f || speed < minKill || speed > maxKill)
        {
            if (world)
                candidates[i] = candidates[count - 1];
            KillParticle(i, count);
            continue;
        }
        ++i;
    }
    b.Resize(count);
    if (b.UsesCollisionEvents())
    {
        dynamic_array<ParticleCollisionEvent>& events = b.GetCollisionEvents();
        // Stable, so that each receiver's events keep the order of the particles.
        std::stable_sort(events.begin(), events.end(),
                  [](const ParticleCollisionEvent& x, const ParticleCollisionEvent& y) { return x.receiverInstanceID < y.receiverInstanceID; });
    }
}

// The collision module: particles bounce off, lose lifetime on, or die at up to six planes given by
// transforms (or the colliders of the physics world). Per sub-step each particle finds a candidate
// plane, the collision is resolved (reflection with bounce and dampen, energy loss, collision
// sub-emitter requests, the event for scripts) and too slow, too fast or spent particles die.
#include "Particles/ParticleSystem.h"

#include "Foundation/Memory/MemoryManager.h"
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

void ParticleSystem::UpdateCollisions(size_t first, float dt)
{
    (void)dt;  // the world queries' sweep length
    ParticleBuffer& b = *m_Particles;
    CollisionModule& module = *m_CollisionModule;
    ParticleSystemState& s = *m_State;
    if (first >= b.GetCount())
        return;
    b.SetUsesCollisionEvents(module.collisionMessages);
    const size_t total = b.GetCount();
    // The candidate plane of each particle from `first` (-1: none).
    dynamic_array<int8_t> candidates(kMemTempJobAlloc);
    candidates.resize_initialized(total - first, int8_t(-1));
    size_t found = 0;
    if (module.type == kCollisionPlanes)
    {
        for (size_t i = first; i < total; ++i)
        {
            const Vector3f p = Read3(b, kParticlePositionX, i);
            const float radius = CollisionRadius(b, i, module.radiusScale);
            for (int k = 0; k < s.collisionPlaneCount; ++k)
                if (s.collisionPlanes[k].plane.GetDistanceToPoint(p) <= radius)
                {
                    candidates[i - first] = int8_t(k);
                    ++found;
                    break;
                }
        }
    }
    // World collisions need the physics queries of their mode (not wired to particles here).
    if (found == 0)
        return;

    const float minKill = module.minKillSpeed * module.minKillSpeed;
    const float maxKill = module.maxKillSpeed * module.maxKillSpeed;
    size_t count = total;
    for (size_t i = first; i < count;)
    {
        const int k = candidates[i - first];
        if (k < 0)
        {
            ++i;
            continue;
        }
        const CollisionPlane& candidate = s.collisionPlanes[k];
        const Vector3f n = candidate.plane.normal;
        const Vector3f position = Read3(b, kParticlePositionX, i);
        const Vector3f animated = Read3(b, kParticleAnimatedVelocityX, i);
        const Vector3f v = Read3(b, kParticleVelocityX, i) + animated;
        const float radius = CollisionRadius(b, i, module.radiusScale);
        const float e = candidate.plane.GetDistanceToPoint(position);
        const float along = Dot(v, n);
        // A particle moving away from the plane (or along it) is left alone, so that one inside
        // the radius on its way out is not turned back into the plane.
        if (e > radius || !(along <= -1.1920929e-7f))
        {
            ++i;
            continue;
        }
        const float t = -(e - radius) / along;
        const Vector3f hit = position + v * t;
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
        if (b.UsesCollisionEvents() && candidate.transformInstanceId != 0)
        {
            ParticleCollisionEvent event = {hit, n, v, candidate.transformInstanceId, candidate.transformInstanceId};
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
            candidates[i - first] = candidates[count - 1 - first];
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

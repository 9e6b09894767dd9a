// The trigger module: every particle is tested against up to six colliders (3D through the physics
// world's queries, 2D through the 2D physics module), and the particles inside, outside, entering
// or leaving them are ignored, killed (their age set to the end; the trigger callback removes
// them) or listed for the script callback.
#include "Particles/ParticleSystem.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Particles/ParticleBuffer.h"
#include "Particles/ParticleSystemManager.h"
#include "Particles/ParticleSystemState.h"

#include <algorithm>

int TriggerModule::GatherColliders(Collider* colliders[6], int32_t ids[6]) const
{
    int count = 0;
    for (int i = 0; i < 6; ++i)
    {
        ids[i] = collisionShapes[i].GetInstanceID();
        // Only objects already loaded: nothing is read from disk here. This runs in a particle job
        // while the loading thread may be adding objects to the map: the lookup takes its lock.
        Object* object = ids[i] != 0 ? Object::IDToPointerThreadSafe(ids[i]) : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(kClassIDComponent))
            continue;
        GameObject* go = static_cast<Qorva::Component*>(object)->GetGameObjectPtr();
        Qorva::Component* collider = go != nullptr ? go->QueryComponentImplementation(kClassIDCollider) : nullptr;
        // The physics module takes its colliders by their component (a collider is a component).
        if (collider != nullptr)
            colliders[count++] = reinterpret_cast<Collider*>(collider);
    }
    return count;
}

void ParticleSystem::UpdateTriggers(size_t first, float dt)
{
    ParticleBuffer& b = *m_Particles;
    const TriggerModule& m = *m_TriggerModule;
    const size_t count = b.GetCount();
    b.GetTriggerIndices(kTriggerEventInside).resize_uninitialized(0);
    b.GetTriggerIndices(kTriggerEventOutside).resize_uninitialized(0);
    if (first >= count || (m.inside == kTriggerIgnore && m.outside == kTriggerIgnore && m.enter == kTriggerIgnore && m.exit == kTriggerIgnore))
        return;
    const bool tracksInside = m.enter == kTriggerCallback || m.exit == kTriggerCallback || m.exit == kTriggerKill;
    b.SetUsesInsideTrigger(tracksInside);
    Collider* colliders[6] = {};
    int32_t ids[6] = {};
    const int count3D = GetRaycastInterface() != nullptr ? m.GatherColliders(colliders, ids) : 0;
    Collider2D* colliders2D[6] = {};
    int count2D = 0;
    if (IPhysics2D* physics2D = GetIPhysics2D())
    {
        if (count3D == 0)
            for (int i = 0; i < 6; ++i)
                ids[i] = m.collisionShapes[i].GetInstanceID();
        Mutex::AutoLock lock(GetParticlePhysicsQueryLock());
        count2D = std::max(0, std::min(6, physics2D->GetCollidersFromInstanceIDs(ids, colliders2D, 6)));
    }
    float* age = b.Channel(kParticleAgePercent);
    if (count3D == 0 && count2D == 0)
    {
        // No collider: the particles that were inside have left.
        for (size_t i = 0; i < count; ++i)
        {
            if (!b.GetInsideTriggerBit(i))
                continue;
            if (m.exit == kTriggerCallback)
                b.GetTriggerIndices(kTriggerEventExit).push_back(int32_t(i));
            else if (m.exit == kTriggerKill)
                age[i] = 100.0f;
        }
        for (size_t i = 0; i < b.GetInsideTriggerBitCount(); ++i)
            b.SetInsideTriggerBit(i, false);
        return;
    }
    const size_t n = count - first;
    dynamic_array<TriggerQuery> queries(kMemTempJobAlloc);
    queries.resize_uninitialized(n);
    const bool local = m_Parameters->moveWithTransform;
    const Matrix4x4f& toWorld = m_State->localToWorld;
    for (size_t k = 0; k < n; ++k)
    {
        const size_t i = first + k;
        TriggerQuery& q = queries[k];
        q.particleIndex = uint32_t(i);
        q.position = Vector3f(b.Channel(kParticlePositionX)[i], b.Channel(kParticlePositionY)[i], b.Channel(kParticlePositionZ)[i]);
        const Vector3f v(b.Channel(kParticleVelocityX)[i] + b.Channel(kParticleAnimatedVelocityX)[i],
                         b.Channel(kParticleVelocityY)[i] + b.Channel(kParticleAnimatedVelocityY)[i],
                         b.Channel(kParticleVelocityZ)[i] + b.Channel(kParticleAnimatedVelocityZ)[i]);
        q.previousPosition = q.position - v * dt;
        float size = b.Channel(kParticleSizeX)[i];
        if (b.Uses3DSize())
            size = std::max(size, std::max(b.Channel(kParticleSizeY)[i], b.Channel(kParticleSizeZ)[i]));
        q.radius = size * 0.5f * m.radiusScale;
        q.inside = false;
        if (local)
        {
            q.position = toWorld.MultiplyPoint3(q.position);
            q.previousPosition = toWorld.MultiplyPoint3(q.previousPosition);
        }
    }
    if (count3D > 0)
    {
        // One thick ray a particle, from where it was to where it is.
        dynamic_array<BatchedRaycastAnyHit> rays(kMemTempJobAlloc);
        rays.resize_uninitialized(n);
        for (size_t k = 0; k < n; ++k)
            rays[k] = BatchedRaycastAnyHit{BatchedRaycast{0, queries[k].previousPosition, queries[k].position, queries[k].radius}, false};
        GetRaycastInterface()->BatchAnyHit(rays, colliders, count3D);
        for (size_t k = 0; k < n; ++k)
            queries[k].inside = rays[k].hit;
    }
    if (count2D > 0)
    {
        // The 2D test only sets flags, so a particle the 3D test found stays inside: inside either
        // kind is inside.
        Mutex::AutoLock lock(GetParticlePhysicsQueryLock());
        GetIPhysics2D()->TestParticlesInColliders(&queries, colliders2D, count2D);
    }
    auto each = [&](auto&& f) {
        for (const TriggerQuery& q : queries)
            f(q.particleIndex, q.inside, b.GetInsideTriggerBit(q.particleIndex));
    };
    if (m.inside == kTriggerCallback)
        each([&](uint32_t i, bool in, bool) { if (in) b.GetTriggerIndices(kTriggerEventInside).push_back(int32_t(i)); });
    if (m.outside == kTriggerCallback)
        each([&](uint32_t i, bool in, bool) { if (!in) b.GetTriggerIndices(kTriggerEventOutside).push_back(int32_t(i)); });
    if (m.enter == kTriggerCallback)
        each([&](uint32_t i, bool in, bool was) { if (in && !was) b.GetTriggerIndices(kTriggerEventEnter).push_back(int32_t(i)); });
    if (m.exit == kTriggerCallback)
        each([&](uint32_t i, bool in, bool was) { if (!in && was) b.GetTriggerIndices(kTriggerEventExit).push_back(int32_t(i)); });
    if (m.exit == kTriggerKill)
        each([&](uint32_t i, bool in, bool was) { if (!in && was) age[i] = 100.0f; });
    if (tracksInside)
        each([&](uint32_t i, bool in, bool) { b.SetInsideTriggerBit(i, in); });
    if (m.inside == kTriggerKill || m.enter == kTriggerKill)
        each([&](uint32_t i, bool in, bool) { if (in) age[i] = 100.0f; });
    if (m.outside == kTriggerKill)
        each([&](uint32_t i, bool in, bool) { if (!in) age[i] = 100.0f; });
}

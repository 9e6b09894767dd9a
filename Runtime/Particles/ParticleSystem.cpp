// The component: construction, the stored form's registration, awake, reset, deactivation and
// destruction, and the transform the system simulates with.
#include "Particles/ParticleSystem.h"

#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Particles/ParticleSystemManager.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <xmmintrin.h>

IMPLEMENT_OBJECT_CLASS(ParticleSystem, "ParticleSystem", false, true)

namespace
{
#define QORVA_PARTICLE_INFO(Type, Storage, Use) {#Type, QORVA_PARTICLE_IS_##Storage, QORVA_PARTICLE_IS_##Use},
#define QORVA_PARTICLE_IS_Embedded true
#define QORVA_PARTICLE_IS_Heap false
#define QORVA_PARTICLE_IS_RenderTime true
#define QORVA_PARTICLE_IS_Simulation false
const ParticleModuleInfo kParticleModuleTable[kParticleModuleCount] = {QORVA_PARTICLE_MODULES(QORVA_PARTICLE_INFO)};
#undef QORVA_PARTICLE_INFO
}  // namespace

const ParticleModuleInfo* GetParticleModuleTable() { return kParticleModuleTable; }

ParticleSystem::ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_JobDeltaTime(1.0f), m_CachedCollisionQuality(0), m_RaycastInterval(0), m_RaycastCountdown(0),
      m_RaycastBudget(0), m_ManagerIndex(-1)
{
    m_State = QORVA_NEW(ParticleSystemState, kMemParticles)();
    m_Parameters = QORVA_NEW(ParticleSystemParameters, kMemParticles)();
#define QORVA_PARTICLE_CREATE_Heap(Type) m_##Type = QORVA_NEW(Type, kMemParticles)();
#define QORVA_PARTICLE_CREATE_Embedded(Type)
#define QORVA_PARTICLE_CREATE(Type, Storage, Use) QORVA_PARTICLE_CREATE_##Storage(Type)
    QORVA_PARTICLE_MODULES(QORVA_PARTICLE_CREATE)
#undef QORVA_PARTICLE_CREATE
#undef QORVA_PARTICLE_CREATE_Heap
#undef QORVA_PARTICLE_CREATE_Embedded
    m_Particles = QORVA_NEW(ParticleBuffer, kMemParticles)();
}

namespace
{
// The parts a draw may still read after the system is gone: freed by whoever drops the buffer's
// last reference.
struct ParticleRenderTimeParts
{
    ParticleBuffer* buffer;
#define QORVA_PARTICLE_RENDER_PART_RenderTime(Type) Type* Type##Part;
#define QORVA_PARTICLE_RENDER_PART_Simulation(Type)
#define QORVA_PARTICLE_RENDER_PART(Type, Storage, Use) QORVA_PARTICLE_RENDER_PART_##Use(Type)
    QORVA_PARTICLE_MODULES(QORVA_PARTICLE_RENDER_PART)
#undef QORVA_PARTICLE_RENDER_PART
#undef QORVA_PARTICLE_RENDER_PART_RenderTime
#undef QORVA_PARTICLE_RENDER_PART_Simulation
};
}  // namespace

void ParticleSystem::ReleaseRenderTimeParts()
{
    ParticleRenderTimeParts* parts = QORVA_NEW(ParticleRenderTimeParts, kMemParticles)();
    parts->buffer = m_Particles;
#define QORVA_PARTICLE_HAND_RenderTime(Type) parts->Type##Part = m_##Type;
#define QORVA_PARTICLE_HAND_Simulation(Type)
#define QORVA_PARTICLE_HAND(Type, Storage, Use) QORVA_PARTICLE_HAND_##Use(Type)
    QORVA_PARTICLE_MODULES(QORVA_PARTICLE_HAND)
#undef QORVA_PARTICLE_HAND
#undef QORVA_PARTICLE_HAND_RenderTime
#undef QORVA_PARTICLE_HAND_Simulation
    m_Particles->SetReleaseCallback(
        [](void* data) {
            ParticleRenderTimeParts* p = static_cast<ParticleRenderTimeParts*>(data);
#define QORVA_PARTICLE_FREE_RenderTime(Type) QORVA_DELETE(p->Type##Part, kMemParticles);
#define QORVA_PARTICLE_FREE_Simulation(Type)
#define QORVA_PARTICLE_FREE(Type, Storage, Use) QORVA_PARTICLE_FREE_##Use(Type)
            QORVA_PARTICLE_MODULES(QORVA_PARTICLE_FREE)
#undef QORVA_PARTICLE_FREE
#undef QORVA_PARTICLE_FREE_RenderTime
#undef QORVA_PARTICLE_FREE_Simulation
            QORVA_DELETE(p, kMemParticles);
        },
        parts);
    ReleaseParticleBuffer(m_Particles);
    m_Particles = nullptr;
}

ParticleSystem::~ParticleSystem()
{
    RemoveFromManager();
    QORVA_DELETE(m_State, kMemParticles);
    QORVA_DELETE(m_Parameters, kMemParticles);
#define QORVA_PARTICLE_DESTROY_Simulation_Heap(Type) QORVA_DELETE(m_##Type, kMemParticles);
#define QORVA_PARTICLE_DESTROY_Simulation_Embedded(Type)
#define QORVA_PARTICLE_DESTROY_RenderTime_Heap(Type)
#define QORVA_PARTICLE_DESTROY_RenderTime_Embedded(Type)
#define QORVA_PARTICLE_DESTROY(Type, Storage, Use) QORVA_PARTICLE_DESTROY_##Use##_##Storage(Type)
    QORVA_PARTICLE_MODULES(QORVA_PARTICLE_DESTROY)
#undef QORVA_PARTICLE_DESTROY
#undef QORVA_PARTICLE_DESTROY_Simulation_Heap
#undef QORVA_PARTICLE_DESTROY_Simulation_Embedded
#undef QORVA_PARTICLE_DESTROY_RenderTime_Heap
#undef QORVA_PARTICLE_DESTROY_RenderTime_Embedded
    ReleaseRenderTimeParts();
}

void ParticleSystem::MainThreadCleanup()
{
    RemoveFromManager();
    Super::MainThreadCleanup();
}

void ParticleSystem::SmartReset()
{
    Super::SmartReset();
    GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->QueryComponentImplementation(kClassIDParticleSystemRenderer) == nullptr)
    {
        QorvaStr error;
        if (go->AddComponentWithChecks(kClassIDParticleSystemRenderer, nullptr, &error) == nullptr)
            LogString(error.c_str());
    }
    *m_Parameters = ParticleSystemParameters();
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        m_Parameters->randomSeed = int32_t(manager->random.Get());
    ForEachModule([](const char*, auto& module) {
        typedef typename std::remove_reference<decltype(module)>::type M;
        module = M();
    });
}

void ParticleSystem::ComputeTransform(Matrix4x4f& localToWorld, Vector3f& shapeScale, Vector3f& systemScale) const
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform == nullptr)
    {
        localToWorld = Matrix4x4f::identity;
        shapeScale = systemScale = Vector3f(1, 1, 1);
        return;
    }
    if (m_ShapeModule.enabled && m_ShapeModule.type == kShapeMeshRenderer)
        if (MeshRenderer* renderer = m_ShapeModule.m_MeshRenderer)
            if (Transform* t = renderer->GetGameObject().QueryComponentTransform())
                transform = t;
    switch (m_Parameters->scalingMode)
    {
    case 0:
    {
        shapeScale = Vector3f(1, 1, 1);
        localToWorld = transform->GetLocalToWorldMatrix();
        systemScale = Vector3f(Magnitude(localToWorld.GetAxisX()), Magnitude(localToWorld.GetAxisY()), Magnitude(localToWorld.GetAxisZ()));
        break;
    }
    case 1:
        systemScale = transform->GetLocalScale();
        shapeScale = Vector3f(1, 1, 1);
        localToWorld = transform->GetLocalToWorldMatrixNoScale();
        localToWorld.Scale(systemScale);
        break;
    default:
        systemScale = Vector3f(1, 1, 1);
        localToWorld = transform->GetLocalToWorldMatrixNoScale();
        shapeScale = transform->GetLossyScale();
        break;
    }
}

void ParticleSystem::UpdateStateTransform()
{
    ComputeTransform(m_State->localToWorld, m_State->shapeScale, m_State->systemScale);
    Matrix4x4f::Invert_General3D(m_State->localToWorld, m_State->worldToLocal);
}

void ParticleSystem::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (mode == AwakeFromLoadMode(16))
        return;
    const uint32_t seed = uint32_t(m_Parameters->randomSeed);
    m_InitialModule->ResetSeed(seed);
    m_EmissionModule.ResetSeed(seed);
    m_ShapeModule.ResetSeed(seed);
    m_CollisionModule->ResetSeed(seed);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || mode == AwakeFromLoadMode(0))
        return;
    UpdateStateTransform();
    m_State->maxParticleSize = 0.0f;
    m_State->proceduralInvalid = false;
    if (IsWorldPlaying() && m_Parameters->playOnAwake)
        Play(true);
    if (m_Particles->GetCount() > 0 || m_State->playing)
        AddToManager();
}

void ParticleSystem::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    SyncParticleJobs(true);
    Stop();
    EmptyParticles();
    RemoveFromManager();
}

void ParticleSystem::EmptyParticles()
{
    m_Particles->Clear();
    m_State->emissionBatches.resize_uninitialized(0);
    m_State->culledAt = 0.0;
    m_State->stoppedAt = 0.0;
    if (m_State->stopEmitting)
        m_State->playing = false;
}

void ParticleSystem::ComputeBounds()
{
    // The particles' positions, widened by half the largest size (the render-time modules refine
    // this when drawing is built).
    const size_t count = m_Particles->GetCount();
    MinMaxAABB box(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (count > 0)
    {
        // One straight pass per channel.
        float lo[3], hi[3];
        const size_t quads = count & ~size_t(3);
        for (int axis = 0; axis < 3; ++axis)
        {
            const float* __restrict p = m_Particles->Channel(kParticlePositionX + axis);
            __m128 a4 = _mm_set1_ps(p[0]), b4 = a4;
            for (size_t i = 0; i < quads; i += 4)
            {
                const __m128 v = _mm_load_ps(p + i);
                a4 = _mm_min_ps(a4, v);
                b4 = _mm_max_ps(b4, v);
            }
            float a[4], b[4];
            _mm_storeu_ps(a, a4);
            _mm_storeu_ps(b, b4);
            float lowest = std::min(std::min(a[0], a[1]), std::min(a[2], a[3]));
            float highest = std::max(std::max(b[0], b[1]), std::max(b[2], b[3]));
            for (size_t i = quads; i < count; ++i)
            {
                lowest = std::min(lowest, p[i]);
                highest = std::max(highest, p[i]);
            }
            lo[axis] = lowest;
            hi[axis] = highest;
        }
        const float* __restrict sx = m_Particles->Channel(kParticleSizeX);
        __m128 s4 = _mm_set1_ps(m_State->maxParticleSize);
        for (size_t i = 0; i < quads; i += 4)
            s4 = _mm_max_ps(s4, _mm_load_ps(sx + i));
        float s[4];
        _mm_storeu_ps(s, s4);
        float largest = std::max(std::max(s[0], s[1]), std::max(s[2], s[3]));
        for (size_t i = quads; i < count; ++i)
            largest = std::max(largest, sx[i]);
        const float half = largest * 0.5f;
        box = MinMaxAABB(Vector3f(lo[0] - half, lo[1] - half, lo[2] - half), Vector3f(hi[0] + half, hi[1] + half, hi[2] + half));
    }
    m_State->bounds = box;
}

void ParticleSystem::SetUpChannels()
{
    ParticleBuffer& b = *m_Particles;
    const bool want3DRotation = (m_InitialModule->enabled && m_InitialModule->rotation3D) ||
                                (m_RotationModule->enabled && m_RotationModule->separateAxes) ||
                                (m_RotationBySpeedModule->enabled && m_RotationBySpeedModule->separateAxes);
    const bool want3DSize = (m_InitialModule->enabled && m_InitialModule->size3D) || (m_SizeModule->enabled && m_SizeModule->separateAxes) ||
                            (m_SizeBySpeedModule->enabled && m_SizeBySpeedModule->separateAxes);
    if (want3DRotation && !b.Uses3DRotation())
        b.SetUses3DRotation();
    if (want3DSize && !b.Uses3DSize())
        b.SetUses3DSize();
    if ((m_RotationModule->enabled || m_RotationBySpeedModule->enabled) && !b.UsesRotationalSpeed())
        b.SetUsesRotationalSpeed();
    const int inheritMode = m_InheritVelocityModule->m_Curve.minMaxState;
    if (m_InheritVelocityModule->enabled && m_InheritVelocityModule->m_Mode == kInheritVelocityInitial &&
        (inheritMode == kMinMaxCurve || inheritMode == kMinMaxRandomCurves) && !b.UsesEmitterVelocity())
        b.SetUsesEmitterVelocity();
    if (!want3DSize)
        b.ClearUses3DSize();
    if (!want3DRotation)
        b.ClearUses3DRotation();
}


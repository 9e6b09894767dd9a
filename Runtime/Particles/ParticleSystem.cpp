// The component: construction, the stored form's registration, awake, reset, deactivation and
// destruction, and the transform the system simulates with.
#include "Particles/ParticleSystem.h"

#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Particles/ParticleSystemManager.h"
#include "Particles/Rendering/ParticleSystemRenderer.h"
#include "Math/Geometry/Intersection.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <xmmintrin.h>

IMPLEMENT_OBJECT_CLASS(ParticleSystem, "ParticleSystem", false, true)

namespace
{
// Each module in QORVA_PARTICLE_MODULES becomes one row: its name, whether it is embedded in the
// component, and whether drawing reads it. An entry listed as Heap and Simulation gives its name,
// false, false. Rows follow the order of the list.
#define QORVA_PARTICLE_INFO(Type, Storage, Use) {#Type, QORVA_PARTICLE_IS_##Storage, QORVA_PARTICLE_IS_##Use},
#define QORVA_PARTICLE_IS_Embedded true
#define QORVA_PARTICLE_IS_Heap false
#define QORVA_PARTICLE_IS_RenderTime true
#define QORVA_PARTICLE_IS_Simulation false
const ParticleModuleInfo kParticleModuleTable[kParticleModuleCount] = {QORVA_PARTICLE_MODULES(QORVA_PARTICLE_INFO)};
#undef QORVA_PARTICLE_INFO
}  // namespace

const ParticleModuleInfo* GetParticleModuleTable() { return kParticleModuleTable; }

// Allocates the state, the parameters, the heap modules and the particle buffer, which the other
// methods use without null checks. The manager index starts at -1, which is no valid position.
ParticleSystem::ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode)
    : Qorva::Component(label, mode), m_JobDeltaTime(1.0f), m_CachedCollisionQuality(0), m_RaycastInterval(0), m_RaycastCountdown(0),
      m_RaycastBudget(0), m_ManagerIndex(-1)
{
    m_State = QORVA_NEW(ParticleSystemState, kMemParticles)();
    m_Parameters = QORVA_NEW(ParticleSystemParameters, kMemParticles)();
// Pastes the storage word onto the macro name, so Heap modules get an allocation and Embedded ones
// expand to nothing, being members already.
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
// One pointer for each module marked RenderTime; Simulation modules add no field.
#define QORVA_PARTICLE_RENDER_PART_RenderTime(Type) Type* Type##Part;
#define QORVA_PARTICLE_RENDER_PART_Simulation(Type)
#define QORVA_PARTICLE_RENDER_PART(Type, Storage, Use) QORVA_PARTICLE_RENDER_PART_##Use(Type)
    QORVA_PARTICLE_MODULES(QORVA_PARTICLE_RENDER_PART)
#undef QORVA_PARTICLE_RENDER_PART
#undef QORVA_PARTICLE_RENDER_PART_RenderTime
#undef QORVA_PARTICLE_RENDER_PART_Simulation
};
}  // namespace

// Moves ownership of the render-time modules to a block tied to the particle buffer, then gives up
// this system's reference. The module members still hold their old pointers afterwards, so this
// has to remain the last use of them, as it is in the destructor.
void ParticleSystem::ReleaseRenderTimeParts()
{
    ParticleRenderTimeParts* parts = QORVA_NEW(ParticleRenderTimeParts, kMemParticles)();
    parts->buffer = m_Particles;
// The field is a pointer, so a module marked RenderTime has to be stored on the heap; an embedded
// one would not compile here.
#define QORVA_PARTICLE_HAND_RenderTime(Type) parts->Type##Part = m_##Type;
#define QORVA_PARTICLE_HAND_Simulation(Type)
#define QORVA_PARTICLE_HAND(Type, Storage, Use) QORVA_PARTICLE_HAND_##Use(Type)
    QORVA_PARTICLE_MODULES(QORVA_PARTICLE_HAND)
#undef QORVA_PARTICLE_HAND
#undef QORVA_PARTICLE_HAND_RenderTime
#undef QORVA_PARTICLE_HAND_Simulation
    m_Particles->SetReleaseCallback(
        [](void* data) {
            // Runs when the last reference to the buffer goes, possibly long after the component
            // is gone. It therefore works from the block alone and frees that block last.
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
    // The callback has to be set before this call, because this may be the last reference.
    ReleaseParticleBuffer(m_Particles);
    m_Particles = nullptr;
}

// Frees what only the simulation uses and leaves the render-time modules to
// ReleaseRenderTimeParts, because a draw may still be reading them.
ParticleSystem::~ParticleSystem()
{
    RemoveFromManager();
    QORVA_DELETE(m_State, kMemParticles);
    QORVA_DELETE(m_Parameters, kMemParticles);
// The macro name joins use and storage, giving four cases, and only Simulation with Heap deletes
// here. Deleting a RenderTime module here as well would free it twice.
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
    // A running job may read this system as another's sub-emitter: the jobs finish first.
    SyncParticleJobs(false);
    // Deactivate and the destructor make the same call, so one system can reach it more than once.
    RemoveFromManager();
    Super::MainThreadCleanup();
}

// Returns the component to its defaults, adding a renderer to the object if it has none. If the
// renderer cannot be added, the error is logged and the reset goes on.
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
    // Gives each reset system its own seed. Without a manager the default seed stays. The modules
    // receive it later, in AwakeFromLoad.
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        m_Parameters->randomSeed = int32_t(manager->random.Get());
    // Each module is assigned over in place, so the heap modules keep their addresses. decltype
    // gives a reference type here, which has to be stripped before a default value can be built.
    ForEachModule([](const char*, auto& module) {
        typedef typename std::remove_reference<decltype(module)>::type M;
        module = M();
    });
}

// Splits the object's scale between the matrix, the shape and the system according to the scaling
// mode. For a parent scaled by 2 and an object scaled by 3, mode 0 gives a system scale of 6, mode
// 1 gives 3, and the default gives 1 with a shape scale of 6. Without a transform the results are
// identity and ones.
void ParticleSystem::ComputeTransform(Matrix4x4f& localToWorld, Vector3f& shapeScale, Vector3f& systemScale) const
{
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform == nullptr)
    {
        localToWorld = Matrix4x4f::identity;
        shapeScale = systemScale = Vector3f(1, 1, 1);
        return;
    }
    // A shape that emits from a mesh renderer follows that renderer's transform; if any link is
    // missing, the system's own transform is kept.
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
        // Axis lengths carry no sign, so a mirrored axis still yields a positive scale here.
        systemScale = Vector3f(Magnitude(localToWorld.GetAxisX()), Magnitude(localToWorld.GetAxisY()), Magnitude(localToWorld.GetAxisZ()));
        break;
    }
    case 1:
        systemScale = transform->GetLocalScale();
        shapeScale = Vector3f(1, 1, 1);
        // The parents' scale is left out of the matrix and only the object's own scale is put back
        // in.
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

void ParticleSystem::PrepareTransformForJob()
{
    // The transforms ComputeTransform reads get their hierarchies here (a lazy build is a write).
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    transform->EnsureTransformHierarchyExists();
    // These conditions mirror the choice in ComputeTransform. If a new case there reads another
    // transform, it has to be prepared here too, or a job would build its hierarchy.
    if (m_ShapeModule.enabled && m_ShapeModule.type == kShapeMeshRenderer)
        if (MeshRenderer* renderer = m_ShapeModule.m_MeshRenderer)
            if (Transform* t = renderer->GetGameObject().QueryComponentTransform())
                t->EnsureTransformHierarchyExists();
}

// Refreshes the matrix and its inverse together, so they describe the same pose. UpdateBounds
// hands the inverse to the velocity and force modules.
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
    // Seeding comes before the activity check, so an inactive system has its modules seeded as
    // well.
    const uint32_t seed = uint32_t(m_Parameters->randomSeed);
    m_InitialModule->ResetSeed(seed);
    m_EmissionModule.ResetSeed(seed);
    m_ShapeModule.ResetSeed(seed);
    m_CollisionModule->ResetSeed(seed);
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || mode == AwakeFromLoadMode(0))
        return;
    UpdateStateTransform();
    // UpdateBounds uses this as a lower limit for the size margin, so an old value would keep the
    // bounds too wide.
    m_State->maxParticleSize = 0.0f;
    m_State->proceduralInvalid = false;
    if (IsWorldPlaying() && m_Parameters->playOnAwake)
        Play(true);
    // A system with no particles that is not playing stays out of the manager.
    if (m_Particles->GetCount() > 0 || m_State->playing)
        AddToManager();
}

// Jobs are finished first, because the steps after it change state and buffers that a running job
// may be using.
void ParticleSystem::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    SyncParticleJobs(true);
    Stop();
    EmptyParticles();
    RemoveFromManager();
}

// The recorded batches have to go along with the particles; otherwise GenerateFromBatches would
// bring the particles back.
void ParticleSystem::EmptyParticles()
{
    m_Particles->Clear();
    m_State->emissionBatches.resize_uninitialized(0);
    m_State->culledAt = 0.0;
    m_State->stoppedAt = 0.0;
    // Playing ends here only if emission had already stopped. A system that still emits keeps
    // playing with an empty buffer.
    if (m_State->stopEmitting)
        m_State->playing = false;
}

ParticleSystemRenderer* ParticleSystem::FindRenderer() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? static_cast<ParticleSystemRenderer*>(go->QueryComponentImplementation(kClassIDParticleSystemRenderer)) : nullptr;
}

// Computes the box in the particles' own space and leaves it in the state for PublishBounds. The
// closed-form case derives it from the settings, the other from the positions in the buffer; both
// are then widened by the largest particle size.
void ParticleSystem::UpdateBounds()
{
    const ParticleSystemRenderer* renderer = FindRenderer();
    const ParticleRendererSettings* settings = renderer != nullptr ? &renderer->GetSettings() : nullptr;
    // Without a renderer the mode falls back to billboard, so the stretch and mesh branches below
    // can use settings without a null check.
    const int renderMode = settings != nullptr ? int(settings->renderMode) : int(kParticleRenderModeBillboard);
    ParticleBuffer& b = *m_Particles;
    const size_t count = b.GetCount();
    const float inf = std::numeric_limits<float>::infinity();
    MinMaxAABB box(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    // Stretched particles are excluded because their tails depend on each particle's actual
    // velocity.
    if (renderMode != kParticleRenderModeStretch && m_State->supportsProcedural && !m_State->proceduralInvalid)
    {
        // From the settings alone: the farthest a particle can travel in its longest life.
        const float L = m_InitialModule->startLifetime.FindValueRange().second;
        const ParticleValueRange speed = m_InitialModule->startSpeed.FindValueRange();
        box = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        // Particles travel along z unless the shape says otherwise. With a 5 second life and
        // speeds from 2 to 4, the box reaches from 0 to 20. Both ends are added because a speed
        // may be negative.
        box.Encapsulate(Vector3f(0, 0, L * speed.first));
        box.Encapsulate(Vector3f(0, 0, L * speed.second));
        if (m_ShapeModule.enabled)
            m_ShapeModule.AddToBounds(box, m_State->shapeScale, L * speed.first, L * speed.second);
        // The distance gravity covers in a whole life: -10 over 2 seconds gives -20. Only the side
        // that gravity pulls towards grows, since young particles have hardly moved yet.
        const Vector3f d = m_InitialModule->GetGravity(*m_Parameters, *m_State) * (L * L * 0.5f);
        for (int a = 0; a < 3; ++a)
        {
            box.m_Max[a] += std::max(d[a], 0.0f);
            box.m_Min[a] += std::min(d[a], 0.0f);
        }
        MinMaxAABB moved;
        if (m_VelocityModule->enabled)
        {
            // The module's reach is added side by side to the box, because its movement comes on
            // top of whatever the particle already does.
            m_VelocityModule->GetProceduralBounds(moved, m_State->worldToLocal, L);
            box.m_Min += moved.m_Min;
            box.m_Max += moved.m_Max;
        }
        if (m_ForceModule->enabled)
        {
            m_ForceModule->GetProceduralBounds(moved, m_State->worldToLocal, L);
            box.m_Min += moved.m_Min;
            box.m_Max += moved.m_Max;
        }
    }
    else if (count == 0)
    {
        box = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    else
    {
        // The slots up to the next multiple of 4 take copies of the last particle, so that the
        // passes work four at a time.
        const size_t padded = RoundUpToMultiple(count, 4);
        const int copied[] = {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX, kParticleVelocityY,
                              kParticleVelocityZ, kParticleAnimatedVelocityX, kParticleAnimatedVelocityY, kParticleAnimatedVelocityZ,
                              kParticleSizeX, kParticleSizeY, kParticleSizeZ};
        for (int c : copied)
            if (b.IsChannelPresent(c))
                for (size_t i = count; i < padded; ++i)
                    b.Channel(c)[i] = b.Channel(c)[count - 1];
        for (int axis = 0; axis < 3; ++axis)
        {
            // Adding the axis to the X channel relies on the X, Y and Z position channels having
            // consecutive numbers.
            const float* __restrict p = b.Channel(kParticlePositionX + axis);
            // This load needs a 16-byte aligned channel. It can read four values at once because
            // count is at least 1 here, so padded is at least 4.
            __m128 lo = _mm_load_ps(p), hi = lo;
            for (size_t i = 4; i < padded; i += 4)
            {
                const __m128 v = _mm_load_ps(p + i);
                lo = _mm_min_ps(lo, v);
                hi = _mm_max_ps(hi, v);
            }
            float l[4], h[4];
            _mm_storeu_ps(l, lo);
            _mm_storeu_ps(h, hi);
            box.m_Min[axis] = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
            box.m_Max[axis] = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
        }
        if (renderMode == kParticleRenderModeStretch)
        {
            // The tail of every streak: p - unit(v) × size × lengthScale - v × velocityScale.
            const float lengthScale = settings->lengthScale, velocityScale = settings->velocityScale;
            const float* sx = b.Channel(kParticleSizeX);
            for (size_t i = 0; i < count; ++i)
            {
                const Vector3f p(b.Channel(kParticlePositionX)[i], b.Channel(kParticlePositionY)[i], b.Channel(kParticlePositionZ)[i]);
                const Vector3f v(b.Channel(kParticleVelocityX)[i] + b.Channel(kParticleAnimatedVelocityX)[i],
                                 b.Channel(kParticleVelocityY)[i] + b.Channel(kParticleAnimatedVelocityY)[i],
                                 b.Channel(kParticleVelocityZ)[i] + b.Channel(kParticleAnimatedVelocityZ)[i]);
                const float q = SqrMagnitude(v);
                // Nearly still particles get a zero direction, which avoids dividing by zero. For
                // size 0.5, length scale 2, velocity scale 0.1 and a velocity of 3 along x, the
                // tail lies 1 + 0.3 = 1.3 behind the particle.
                const Vector3f unit = q > 0.00001f ? v / std::sqrt(q) : Vector3f(0, 0, 0);
                box.Encapsulate(p - unit * (sx[i] * lengthScale) - v * velocityScale);
            }
        }
    }
    // The size margin.
    const bool threeD = b.Uses3DSize();
    // The margin starts from the largest start size and is multiplied by the peak of each enabled
    // size module. A start size of 2 and a size curve peaking at 1.5 give 2 × 0.71 × 1.5 = 2.13.
    float m = m_InitialModule->startSize.FindValueRange().second;
    if (threeD)
        m = std::max(m, std::max(m_InitialModule->startSizeY.FindValueRange().second, m_InitialModule->startSizeZ.FindValueRange().second));
    m *= 0.71f;
    // The y and z curves count only when the buffer holds three sizes and the module uses separate
    // axes; otherwise x alone sets the size.
    auto largestFactor = [threeD](const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, bool separate) {
        float f = x.FindValueRange().second;
        if (threeD && separate)
            f = std::max(f, std::max(y.FindValueRange().second, z.FindValueRange().second));
        return f;
    };
    if (m_SizeModule->enabled)
        m *= largestFactor(m_SizeModule->curve, m_SizeModule->y, m_SizeModule->z, m_SizeModule->separateAxes);
    if (m_SizeBySpeedModule->enabled)
        m *= largestFactor(m_SizeBySpeedModule->curve, m_SizeBySpeedModule->y, m_SizeBySpeedModule->z, m_SizeBySpeedModule->separateAxes);
    m = std::max(m, m_State->maxParticleSize);
    // An extent of zero is skipped, since multiplying by it would remove the margin altogether.
    if (renderMode == kParticleRenderModeMesh && settings->maxMeshExtent != 0.0f)
        m *= settings->maxMeshExtent;
    float widen = m;
    // The pivot shifts what is drawn away from the particle's position, so its largest component
    // is added on all sides: (0.5, -2, 0) widens the box by 2.
    if (settings != nullptr)
        widen += std::max(std::fabs(settings->pivot.x), std::max(std::fabs(settings->pivot.y), std::fabs(settings->pivot.z)));
    box.m_Min -= Vector3f(widen, widen, widen);
    box.m_Max += Vector3f(widen, widen, widen);
    m_State->bounds = box;
}

// Hands the box from UpdateBounds to the renderer as centre and half size: -1 to 3 on an axis
// becomes centre 1 and extent 2. Without a renderer nothing happens.
void ParticleSystem::PublishBounds()
{
    ParticleSystemRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    const MinMaxAABB& bounds = m_State->bounds;
    AABB box((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
    // Particles that move with the transform have local bounds, which are converted with the
    // matrix in the state. The others are in world space already.
    if (m_Parameters->moveWithTransform)
    {
        AABB world;
        TransformAABB(box, m_State->localToWorld, world);
        box = world;
    }
    renderer->SetWorldParticleAABB(box);
}

// Matches the buffer's optional channels to the enabled modules. A channel that is already on is
// left alone. Size and rotation go back to a single axis when no module needs three, while this
// method does not turn rotational speed or emitter velocity off again.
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
    // Asks for the channel in the same mode and for the same curves as ApplyStartSpeed. The two
    // conditions have to agree: where the channel is absent, ApplyStartSpeed skips the store
    // without any notice.
    const int inheritMode = m_InheritVelocityModule->m_Curve.minMaxState;
    if (m_InheritVelocityModule->enabled && m_InheritVelocityModule->m_Mode == kInheritVelocityInitial &&
        (inheritMode == kMinMaxCurve || inheritMode == kMinMaxRandomCurves) && !b.UsesEmitterVelocity())
        b.SetUsesEmitterVelocity();
    if (!want3DSize)
        b.ClearUses3DSize();
    if (!want3DRotation)
        b.ClearUses3DRotation();
}

